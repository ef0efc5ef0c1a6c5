// The session manager: saves tasks on the run pages' request, keeps the list of saved task files
// and hands a saved session to the batch-file creator.
#include "app/USessionManager.h"

#include "core/batch/UBatchFileCreator.h"
#include "core/session/UConvertSession.h"
#include "support/UMRUListFileStore.h"
#include "app/USessionSaver.h"
#include "support/UStoreInfoMRUList.h"
#include "support/USysInfo.h"
#include "platform/text/Paths.h"

std::string TSessionManager::SavedTaskFileName() {
    return ProductDataFolder("Kestrova") + "saved_tasks.txt";
}

TSessionManager::TSessionManager()
    : FTaskList(std::make_unique<TStoreInfoMRUList>("task", 5)),
      FSavedTaskStore(std::make_unique<TMRUListFileStore>(SavedTaskFileName(), 5)) {}

TSessionManager::~TSessionManager() = default;

TYesNoAnswer TSessionManager::ConfirmSaveSession(TConvertSession& Session) {
    TSessionSaver Saver(Session);
    return Saver.ConfirmSave();
}

bool TSessionManager::SaveSession(TConvertSession& Session) {
    TSessionSaver Saver(Session);
    // A cancelled dialog saved nothing, also when the task's file is already there.
    const bool Confirmed = Saver.Save();
    const std::string FileName = Session.GetFileName();
    const bool Saved = Confirmed && !FileName.empty() && FileExists(FileName);
    if (Saved && Saver.MakeBatchFile && FBatchFileCreator)
        FBatchFileCreator->ExecuteForSessionFile(FileName);
    return Saved;
}

static TSessionManager* ProcessSessionManager = nullptr;

TSessionManager* GetSessionManager() {
    return ProcessSessionManager;
}

void SetSessionManager(TSessionManager* Manager) {
    ProcessSessionManager = Manager;
}
