// Start-up and finalisation of the program's modules.
#include "app/UStartup.h"

#include "database/UDatabaseRegistration.h"
#include "database/USSHConnection.h"
#include "files/UFilesRegistration.h"
#include "tables/UDBImportSettings.h"
#include "tables/UOracleSettings.h"
#include "tables/USqlCreator.h"

void InitializeModules() {
    static bool Initialized = false;
    if (Initialized)
        return;
    Initialized = true;

    RegisterSqlCreatorHooks();
    RegisterDatabaseLayer();
    RegisterSSHConnection();
    RegisterFilesLayer();

    TDBImportSettings::Load();
    TOracleSettings::Load();
}

void FinalizeModules() {}
