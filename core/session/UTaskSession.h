// Base of a saved task: its session file, its section, and the list of saved task files.
#pragma once

#include <memory>
#include <string>

class TMRUListFileStore;
struct TSessionFileSetting;

/// A task that is saved in and loaded from a session file.
class TTaskSession {
public:
    TTaskSession();
    virtual ~TTaskSession();
    TTaskSession(const TTaskSession&) = delete;
    TTaskSession& operator=(const TTaskSession&) = delete;

    /// Keeps the file name, copies an existing file to the same name plus ".bak" (replacing an
    /// older backup, with the file's own permissions; a failed copy is logged and ignored) and
    /// records the file in the saved-task list. Descendants then write their models.
    virtual void SaveToFile(const std::string& FileName);
    /// Keeps the file name and records it in the saved-task list. Throws EInOutError, changing
    /// nothing, when the file does not exist. Descendants then read their models.
    virtual void LoadFromFile(const std::string& FileName);
    /// Whether Other is a session of the same class with equal models.
    [[nodiscard]] virtual bool SameAs(const TTaskSession& Other) const = 0;
    /// Writes every option model into the file, key by key.
    virtual void SaveModels(const std::string& FileName) = 0;
    /// Whether the session holds nothing worth saving.
    virtual bool IsEmpty() const = 0;
    /// A new, empty session of the same kind.
    virtual std::unique_ptr<TTaskSession> NewSameKind() const = 0;
    virtual std::string GetDescription() const = 0;

    /// True when the session has no file, or its file no longer holds what the session holds
    /// (checked by loading the file into a fresh session of the same kind; a missing file counts
    /// as changed). The check leaves the saved-task list alone.
    bool IsChanged() const;
    /// The file name when there is one, else the description.
    std::string GetTitle() const;

    /// Takes the dialog filter, default extension and section of the session's kind.
    void SetSessionFileSetting(const TSessionFileSetting& Setting);
    const std::string& GetFilter() const { return FFilter; }
    const std::string& GetDefaultExt() const { return FDefaultExt; }
    const std::string& GetSectionName() const { return FSectionName; }
    void SetSectionName(const std::string& SectionName) { FSectionName = SectionName; }
    /// Empty until the session is saved or loaded.
    const std::string& GetFileName() const { return FFileName; }

    /// The list that records saved and loaded session files (not owned; nullptr for none).
    TMRUListFileStore* GetSavedTaskList() const { return FSavedTaskList; }
    void SetSavedTaskList(TMRUListFileStore* SavedTaskList) { FSavedTaskList = SavedTaskList; }

protected:
    std::string FFilter;
    std::string FDefaultExt;
    std::string FSectionName;
    std::string FFileName;
    TMRUListFileStore* FSavedTaskList = nullptr;

private:
    /// Adds the file name to the saved-task list unless it is already there.
    void RememberSavedTask();
};

/// The process-wide store of saved task files that new sessions record their files in (not owned;
/// nullptr until the application publishes its session manager's store).
TMRUListFileStore* GetSavedTaskStore();
void SetSavedTaskStore(TMRUListFileStore* Store);
