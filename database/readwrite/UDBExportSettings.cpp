// Whether an export whose source has no rows makes a file at all, kept in section [DBExport] of
// config.ini.
#include "database/readwrite/UDBExportSettings.h"

#include "support/USettingsFile.h"
#include "support/USysInfo.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"
#include "tables/UDBImportSettings.h"

// Keeps one process-wide flag in step with the settings file whose name TDBImportSettings
// supplies, so Load and Save work on the same file.
bool TDBExportSettings::NotCreateEmptyExportFile = false;

void TDBExportSettings::Load() {
    LoadFrom(TDBImportSettings::ConfigFileName());
}

void TDBExportSettings::Save() {
    EnsureProductDataFolder();
    SaveTo(TDBImportSettings::ConfigFileName());
}

void TDBExportSettings::LoadFrom(const std::string& FileName) {
    // The reset comes before the early return, so loading from a missing file gives false even
    // when an earlier load or the options dialog had set true.
    NotCreateEmptyExportFile = false;
    const std::unique_ptr<IniFile> Settings = OpenSettingsFile(FileName);
    if (!Settings)
        return;
    IniFile& Ini = *Settings;
    NotCreateEmptyExportFile = Ini.ReadBool("DBExport", "NotCreateEmptyExportFile", false);
}

void TDBExportSettings::SaveTo(const std::string& FileName) {
    IniFile Ini(FileName);
    Ini.WriteBool("DBExport", "NotCreateEmptyExportFile", NotCreateEmptyExportFile);
    Ini.UpdateFile();
}
