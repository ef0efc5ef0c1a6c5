// Start-up and finalisation of the program's modules.
#include "app/UStartup.h"

#include "core/UFolderChoiceOptions.h"
#include "database/UDatabaseRegistration.h"
#include "database/USSHConnection.h"
#include "files/UFilesRegistration.h"
#include "files/UFolderScanner.h"
#include "tables/UDBImportSettings.h"
#include "tables/UOracleSettings.h"
#include "tables/USqlCreator.h"

/// The folder scan of many-file sources, over the file layer's scanner.
static TFolderScanResult ScanFolder(const std::string& Folder, const std::string& Mask,
                                    bool IncludeSubFolders) {
    TFolderScanner Scanner;
    Scanner.SetFolder(Folder).SetFileMask(Mask).SetIncludeSubFolders(IncludeSubFolders);
    Scanner.Scan();
    return TFolderScanResult{Scanner.Files(), Scanner.FirstFile()};
}

void InitializeModules() {
    static bool Initialized = false;
    if (Initialized)
        return;
    Initialized = true;

    RegisterSqlCreatorHooks();
    RegisterDatabaseLayer();
    RegisterSSHConnection();
    RegisterFilesLayer();
    // The file layer does not register its scanner for the folder sources itself (yet).
    SetFolderScanFunction(&ScanFolder);

    TDBImportSettings::Load();
    TOracleSettings::Load();
}

void FinalizeModules() {}
