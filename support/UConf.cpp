// The per-user settings file conf.ini (section App) and the boolean reading rule of INI files.
#include "support/UConf.h"

#include "platform/base/Error.h"

#include "support/USysInfo.h"
#include "support/USettingsFile.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/FormatSettings.h"
#include "platform/text/Paths.h"
#include "support/UTextList.h"

#include <optional>

static const char* const kAppSection = "App";

std::string ConfFileName() {
    return ProductDataFolder("Kestrova") + "conf.ini";
}

const std::vector<TConfOnOffKey>& ConfOnOffKeys() {
    static const std::vector<TConfOnOffKey> Keys = {{"ShowTaskListOnLaunch", true},
                                                    {"NotNotifyUpdate", false},
                                                    {"CmdLineCheckUpdate", false},
                                                    {"CmdLineErrorReport", false}};
    return Keys;
}

/// Warns of each on/off setting whose value is no on/off word: the file is per-user and a run is
/// not refused for it, but "maybe" read as off without a word would hide what the user wrote.
static void NoteOnOffValues(IniFile& Ini) {
    for (const TConfOnOffKey& Setting : ConfOnOffKeys()) {
        const std::string Value = Ini.ReadString(kAppSection, Setting.Key);
        if (Value.empty() || IsIniBoolSetting(Value))
            continue;
        NoteSettingsFileOnce(ConfFileName() + "\n" + Setting.Key + "\n" + Value,
                             "The settings file " + ConfFileName() + ": " +
                                 IniBoolRefusal(Setting.Key, Value) + "; " + Setting.Key +
                                 " takes its default, " + (Setting.Default ? "on" : "off"));
    }
}

/// Warns of each key given twice: the first value counts, which a later edit below it would not
/// show.
static void NoteRepeatedKeys(IniFile& Ini) {
    for (const IniFile::RepeatedKey& Key : Ini.ReadRepeatedKeys(kAppSection))
        NoteSettingsFileOnce(ConfFileName() + "\n" + Key.Name + "\ntwice",
                             "The settings file " + ConfFileName() + ": the key " +
                                 IniNameForMessage(Key.Name) + " is given twice, on line " +
                                 std::to_string(Key.FirstLine) + " and on line " +
                                 std::to_string(Key.SecondLine) + "; the value on line " +
                                 std::to_string(Key.FirstLine) + " counts: remove the other line");
}

std::string ReadConf(const std::string& Key) {
    const std::unique_ptr<IniFile> Ini = OpenSettingsFile(ConfFileName());
    if (!Ini)
        return "";
    NoteOnOffValues(*Ini);
    NoteRepeatedKeys(*Ini);
    return Ini->ReadString(kAppSection, Key);
}

bool ReadConfOnOff(const std::string& Key) {
    bool Default = false;
    for (const TConfOnOffKey& Setting : ConfOnOffKeys())
        if (Key == Setting.Key)
            Default = Setting.Default;
    const std::string Value = ReadConf(Key);
    if (!IsIniBoolSetting(Value))
        return Default;
    return IniBoolWord(Value).value_or(Default);
}

void WriteConf(const std::string& Key, const std::string& Value) {
    EnsureProductDataFolder();
    // The user was told the file is set aside; what the program remembers is not kept then.
    if (IsSettingsFileSetAside(ConfFileName()))
        return;
    IniFile Ini(ConfFileName());
    Ini.WriteString(kAppSection, Key, Value);
    Ini.UpdateFile();
}

std::string ReadLastOpenFolder() {
    std::string Folder = ReadConf("LastOpenFolder");
    if (Folder.empty() || !DirectoryExists(Folder))
        return GetUserDocumentsFolder();
    return Folder;
}

void WriteLastOpenFolder(const std::string& Folder) {
    WriteConf("LastOpenFolder", Folder);
}

bool TryStrToBool(const std::string& Text, bool& Value) {
    if (const std::optional<bool> Word = IniBoolWord(Text)) {
        Value = *Word;
        return true;
    }
    if (SameTextIgnoringCase(Text, "true")) {
        Value = true;
        return true;
    }
    if (SameTextIgnoringCase(Text, "false")) {
        Value = false;
        return true;
    }
    std::optional<double> Number = ParseDouble(Text, '.');
    if (!Number)
        Number = ParseDouble(Text);
    if (!Number)
        return false;
    Value = *Number != 0;
    return true;
}

bool StrToBoolDef(const std::string& Text, bool Default) {
    bool Value = Default;
    return TryStrToBool(Text, Value) ? Value : Default;
}

bool ReadIniBool(IniFile& Ini, const std::string& Section, const std::string& Key, bool Default) {
    if (Ini.ReadBool(Section, Key, Default))
        return true;
    return StrToBoolDef(Ini.ReadString(Section, Key), Default);
}

bool StrToBoolStrict(const std::string& Text) {
    bool Value = false;
    if (!TryStrToBool(Text, Value))
        throw EKestrova("'" + Text + "' is not a valid boolean value");
    return Value;
}
