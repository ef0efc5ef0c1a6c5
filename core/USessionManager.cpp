// The session manager: saves tasks on the run pages' request, keeps the list of saved task files
// and hands a saved session to the batch-file creator.
#include "core/USessionManager.h"

#include "core/UBatchFileCreator.h"
#include "core/UConvertSession.h"
#include "core/UMRUListFileStore.h"
#include "core/USessionSaver.h"
#include "core/UStoreInfoMRUList.h"
#include "core/USysInfo.h"
#include "platform/text/Paths.h"

// Saving runs through a TSessionSaver made for each call, which also carries the choice to make a
// batch file; the optional creator then works from the saved file. The process-wide pointer is
// null until SetSessionManager is called, and replacing it deletes nothing.
std::string TSessionManager::SavedTaskFileName() {
    return ProductDataFolder("Kestrova") + "saved_tasks.txt";
}

TSessionManager::TSessionManager()
    : FTaskList(std::make_unique<TStoreInfoMRUList>("task", 5)),
      FSavedTaskStore(std::make_unique<TMRUListFileStore>(SavedTaskFileName(), 5)) {}

TSessionManager::~TSessionManager() = default;

bool TSessionManager::ConfirmSaveSession(TConvertSession& Session) {
    TSessionSaver Saver(Session);
    return Saver.ConfirmSave();
}

bool TSessionManager::SaveSession(TConvertSession& Session) {
    TSessionSaver Saver(Session);
    Saver.Save();
    const std::string FileName = Session.GetFileName();
    // Success is judged by the session naming a file that exists, not by a result from Save. The
    // name is read after Save, so one set during saving counts.
    const bool Saved = !FileName.empty() && FileExists(FileName);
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
