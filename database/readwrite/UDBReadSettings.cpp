// How many rows the database source fetches per request to the server, kept in section [DBRead]
// of config.ini.
#include "database/readwrite/UDBReadSettings.h"

#include "support/USettingsFile.h"
#include "support/USysInfo.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"
#include "tables/UDBImportSettings.h"

static constexpr int DefaultReadBuffer = 50;

int TDBReadSettings::ReadBuffer = DefaultReadBuffer;

void TDBReadSettings::Load() {
    LoadFrom(TDBImportSettings::ConfigFileName());
}

void TDBReadSettings::Save() {
    EnsureProductDataFolder();
    SaveTo(TDBImportSettings::ConfigFileName());
}

void TDBReadSettings::LoadFrom(const std::string& FileName) {
    ReadBuffer = DefaultReadBuffer;
    const std::unique_ptr<IniFile> Settings = OpenSettingsFile(FileName);
    if (!Settings)
        return;
    IniFile& Ini = *Settings;
    ReadBuffer = Ini.ReadInteger("DBRead", "ReadBuffer", DefaultReadBuffer);
    // Settings files of older versions keep the value in [Unload].
    if (ReadBuffer == DefaultReadBuffer)
        ReadBuffer = Ini.ReadInteger("Unload", "ReadBuffer", DefaultReadBuffer);
}

void TDBReadSettings::SaveTo(const std::string& FileName) {
    IniFile Ini(FileName);
    Ini.WriteInteger("DBRead", "ReadBuffer", ReadBuffer);
    Ini.UpdateFile();
}
