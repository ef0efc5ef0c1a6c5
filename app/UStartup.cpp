// Start-up and finalisation of the program's modules.
#include "app/UStartup.h"

#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "platform/db/Connection.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "tables/UDBImportSettings.h"
#include "tables/UOracleSettings.h"

void InitializeModules() {
    static bool Initialized = false;
    if (Initialized)
        return;
    Initialized = true;

    // The database layer registers its statement hooks and the SSH tunnel itself.
    RegisterDatabaseLayer();
    RegisterFilesLayer();
    // The spreadsheet file formats, in the order in which their readers are tried.
    RegisterBuiltinSpreadFormats();
    // Server notices belong in the run's log, not raw on the terminal.
    db::SetNoticeHandler([](const std::string& Notice) {
        TLog::GetLogger("cmdline").Info("Server notice: " + Notice);
    });
    db::SetLogonNoteHandler([](const std::string& Note) { TLog::GetLogger("cmdline").Info(Note); });

    TDBImportSettings::Load();
    TOracleSettings::Load();
}

void FinalizeModules() {}
