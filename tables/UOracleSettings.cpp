// Process-wide Oracle settings, kept in section [Oracle] of config.ini.
#include "tables/UOracleSettings.h"

#include "tables/UDBImportSettings.h"

#include "support/USettingsFile.h"
#include "support/USysInfo.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"

// One static language text is shared by the whole process: loading replaces it from an ini file,
// and saving writes its current value back.
std::string TOracleSettings::NlsDateLanguage;

void TOracleSettings::Load() {
    LoadFrom(TDBImportSettings::ConfigFileName());
}

void TOracleSettings::Save() {
    // Runs before SaveTo, which does no folder preparation of its own.
    EnsureProductDataFolder();
    SaveTo(TDBImportSettings::ConfigFileName());
}

void TOracleSettings::LoadFrom(const std::string& FileName) {
    const std::unique_ptr<IniFile> Settings = OpenSettingsFile(FileName);
    // Without a settings object the language keeps its previous value instead of being cleared.
    if (!Settings)
        return;
    IniFile& Ini = *Settings;
    NlsDateLanguage = Ini.ReadString("Oracle", "NLS_DATE_LANGUAGE", "");
    // Older files kept the language in section Load.
    if (NlsDateLanguage.empty())
        NlsDateLanguage = Ini.ReadString("Load", "NLS_DATE_LANGUAGE", "");
}

void TOracleSettings::SaveTo(const std::string& FileName) {
    IniFile Ini(FileName);
    // A language found in section Load moves to Oracle here, where the next load looks first.
    Ini.WriteString("Oracle", "NLS_DATE_LANGUAGE", NlsDateLanguage);
    Ini.UpdateFile();
}
