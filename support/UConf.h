// The per-user settings file conf.ini (section App) and the boolean reading rule of INI files.
#pragma once

#include <string>
#include <vector>

class IniFile;

/// ProductDataFolder("Kestrova") + "conf.ini".
std::string ConfFileName();
/// Value of Key in section "App" of conf.ini; empty when the file, section or key is missing.
/// Reading the file warns once per process of each on/off setting (ConfOnOffKeys) whose value is
/// none of the on/off words, naming the file, the key, the value and the default it then takes.
std::string ReadConf(const std::string& Key);

/// An on/off setting of conf.ini and what it is when missing or not an on/off word.
struct TConfOnOffKey {
    const char* Key;
    bool Default;
};
/// Every on/off setting of conf.ini.
const std::vector<TConfOnOffKey>& ConfOnOffKeys();
/// The on/off setting Key of conf.ini (one of ConfOnOffKeys): 1, 0, -1, true, false, yes, no, on,
/// off in any letter case; its default when missing or anything else (warned of by ReadConf).
bool ReadConfOnOff(const std::string& Key);
/// Stores Value under Key in section "App" and writes the file at once; creates the product folder
/// (mode 0700) when missing; writes nothing while conf.ini is set aside (IsSettingsFileSetAside).
/// Throws EInOutError when the file cannot be written.
void WriteConf(const std::string& Key, const std::string& Value);
/// The stored "LastOpenFolder" when it names an existing folder (links followed), else
/// GetUserDocumentsFolder().
std::string ReadLastOpenFolder();
/// WriteConf("LastOpenFolder", Folder).
void WriteLastOpenFolder(const std::string& Folder);

/// Text-to-boolean rule of the settings: "True"/"False", "Yes"/"No", "On"/"Off", "Y"/"N" in any
/// letter case, or a number (0 false,
/// any other true; "." or the format settings' decimal separator accepted). False when the text
/// fits neither (Value is then untouched).
[[nodiscard]] bool TryStrToBool(const std::string& Text, bool& Value);
/// TryStrToBool, or Default when the text fits neither form.
bool StrToBoolDef(const std::string& Text, bool Default);

/// Boolean key of option models: true when the value begins with "1"; otherwise the text-to-boolean
/// rule with Default. So "1", "-1", "True", "5" give true, "0", "False" false, "yes" or a missing
/// or empty key Default.
bool ReadIniBool(IniFile& Ini, const std::string& Section, const std::string& Key, bool Default);

/// The text-to-boolean rule, strict: any other text raises EKestrova
/// "'<text>' is not a valid boolean value".
bool StrToBoolStrict(const std::string& Text);
