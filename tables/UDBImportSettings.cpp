// Process-wide settings for loading data into tables, kept in section [DBImport] of config.ini.
#include "tables/UDBImportSettings.h"

#include "support/UStrUtils.h"
#include "support/USettingsFile.h"
#include "support/USysInfo.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"

// Holds two import options in static members and moves them between memory and one INI section.
// Load and Save only settle the file name, Save also making sure of the folder, and leave the work
// to LoadFrom and SaveTo.
std::string TDBImportSettings::DefaultFieldType;
char TDBImportSettings::DecimalSeparator = '.';

static constexpr const char* Section = "DBImport";

std::string TDBImportSettings::ConfigFileName() {
    return ProductDataFolder("Kestrova") + "config.ini";
}

void TDBImportSettings::Load() {
    LoadFrom(ConfigFileName());
}

void TDBImportSettings::Save() {
    EnsureProductDataFolder();
    SaveTo(ConfigFileName());
}

void TDBImportSettings::LoadFrom(const std::string& FileName) {
    // Set before the file is opened, so a missing file or an unusable entry leaves the locale's
    // separator. DefaultFieldType is not reset here and keeps its value when there is no file.
    DecimalSeparator = GetSystemDecimalSeparator();
    const std::unique_ptr<IniFile> Settings = OpenSettingsFile(FileName);
    if (!Settings)
        return;
    IniFile& Ini = *Settings;
    DefaultFieldType = Ini.ReadString(Section, "DefaultFieldType", "");
    const std::string Separator = Ini.ReadString(Section, "DecimalSeparator", "");
    if (!Separator.empty() && static_cast<unsigned char>(Separator[0]) < 0x80)
        DecimalSeparator = Separator[0];
}

void TDBImportSettings::SaveTo(const std::string& FileName) {
    IniFile Ini(FileName);
    Ini.WriteString(Section, "DefaultFieldType", DefaultFieldType);
    Ini.WriteString(Section, "DecimalSeparator", std::string(1, DecimalSeparator));
    Ini.UpdateFile();
}
