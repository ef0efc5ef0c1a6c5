// Start-up and finalisation of the program's modules.
#include "app/UStartup.h"

#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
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

    TDBImportSettings::Load();
    TOracleSettings::Load();
}

void FinalizeModules() {}
