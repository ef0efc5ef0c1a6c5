// The session manager: saves tasks on the run pages' request, keeps the list of saved task files
// and hands a saved session to the batch-file creator.
#pragma once

#include "core/ports/UUIAgent.h"

#include <memory>
#include <string>

class TBatchFileCreator;
class TConvertSession;
class TMRUListFileStore;
class TStoreInfoMRUList;

/// One per process, made by the application object.
class TSessionManager {
public:
    /// Loads the task list ("task", at most 5) and the saved-task store ("saved_tasks.txt" in the
    /// product folder, at most 5 files per extension). Throws EInOutError when an existing list
    /// cannot be read.
    TSessionManager();
    ~TSessionManager();
    TSessionManager(const TSessionManager&) = delete;
    TSessionManager& operator=(const TSessionManager&) = delete;

    /// The batch-file creator (not owned).
    void SetBatchFileCreator(TBatchFileCreator* Creator) { FBatchFileCreator = Creator; }
    TBatchFileCreator* GetBatchFileCreator() const { return FBatchFileCreator; }

    /// Whether the session should be saved before its window closes (TSessionSaver::ConfirmSave):
    /// Yes to save, No to close without saving, Cancel to keep the window open.
    [[nodiscard]] TYesNoAnswer ConfirmSaveSession(TConvertSession& Session);
    /// Saves the session through the save dialog; true when the session's file exists afterwards.
    /// When it does and the user chose the batch button, the batch-file dialog follows, preset
    /// with the session's file.
    bool SaveSession(TConvertSession& Session);

    TStoreInfoMRUList& GetTaskList() const { return *FTaskList; }
    TMRUListFileStore& GetSavedTaskStore() const { return *FSavedTaskStore; }

    /// The saved-task store's file: "saved_tasks.txt" in the product folder.
    static std::string SavedTaskFileName();

private:
    TBatchFileCreator* FBatchFileCreator = nullptr;
    std::unique_ptr<TStoreInfoMRUList> FTaskList;
    std::unique_ptr<TMRUListFileStore> FSavedTaskStore;
};

/// The process's session manager (not owned; nullptr until the application publishes it).
TSessionManager* GetSessionManager();
void SetSessionManager(TSessionManager* Manager);
