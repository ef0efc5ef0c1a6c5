// Base of a saved task: its session file, its section, and the list of saved task files.
#include "core/session/UTaskSession.h"

#include "core/model/UConvertTypeOptions.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UMRUListFileStore.h"
#include "platform/base/Error.h"
#include "platform/base/OutputTarget.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static TMRUListFileStore* SavedTaskStore = nullptr;

TMRUListFileStore* GetSavedTaskStore() {
    return SavedTaskStore;
}

void SetSavedTaskStore(TMRUListFileStore* Store) {
    SavedTaskStore = Store;
}

// Writes all bytes to a descriptor; false on any error.
static bool WriteAll(int Fd, const std::string& Bytes) {
    size_t Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t Written = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        Done += static_cast<size_t>(Written);
    }
    return true;
}

// Copies an existing, non-empty session file to FileName + ".bak". The copy is made under a
// temporary name with the file's own permissions (the file may hold saved passwords) and renamed
// over the old backup, so an older backup with wider permissions never receives the new content.
// Returns an error text, empty on success or when there is nothing to back up.
static std::string BackupSessionFile(const std::string& FileName) {
    struct stat Status {};
    // An empty file (the one the save dialog makes to check the name) holds nothing to keep.
    if (::stat(FileName.c_str(), &Status) != 0 || !S_ISREG(Status.st_mode) || Status.st_size == 0)
        return "";
    std::string Bytes;
    try {
        if (!ReadFileIfExists(FileName, Bytes))
            return "";
    } catch (const EInOutError& E) {
        return E.what();
    }
    const std::string BackupName = FileName + ".bak";
    const std::string TempName = OutputTempName(BackupName);
    const int Fd = CreateOutputTemp(TempName, Status.st_mode & 07777);
    if (Fd < 0)
        return OutputTempProblem(errno);
    // Leftovers of killed saves go; another save of the same session is left to finish.
    if (SweepOutputTemps(BackupName, TempName)) {
        ::close(Fd);
        ::unlink(TempName.c_str());
        return "it is being saved by another program";
    }
    bool Ok = WriteAll(Fd, Bytes);
    const int WriteErrno = errno;
    Ok = (::close(Fd) == 0) && Ok;
    if (Ok && ::rename(TempName.c_str(), BackupName.c_str()) == 0)
        return "";
    const std::string Reason = std::strerror(Ok ? errno : WriteErrno);
    ::unlink(TempName.c_str());
    return Reason;
}

TTaskSession::TTaskSession() = default;
TTaskSession::~TTaskSession() = default;

void TTaskSession::SaveToFile(const std::string& FileName) {
    FFileName = FileName;
    const std::string BackupError = BackupSessionFile(FileName);
    if (!BackupError.empty())
        TLog::GetLogger().Debug("Cannot back up session file \"" + FileName + "\": " + BackupError);
    RememberSavedTask();
}

void TTaskSession::LoadFromFile(const std::string& FileName) {
    if (!FileExists(FileName))
        throw EInOutError("Cannot open file \"" + FileName + "\". " + std::strerror(ENOENT));
    FFileName = FileName;
    RememberSavedTask();
}

void TTaskSession::RememberSavedTask() {
    if (!FSavedTaskList || FFileName.empty())
        return;
    // The list holds a name a line: a name with a line break stays out of it, and the task runs.
    if (FFileName.find_first_of("\r\n") != std::string::npos) {
        TLog::GetLogger().Debug("Not in the list of saved tasks (its name holds a line break): " +
                                FFileName);
        return;
    }
    // File names differ by letter case on this system, so the list is searched exactly.
    for (const auto& Line : FSavedTaskList->Lines())
        if (Line == FFileName)
            return;
    // The recent list is a convenience: failing to store it must not stop the task being saved.
    try {
        FSavedTaskList->Add(FFileName);
    } catch (const EInOutError& E) {
        TLog::GetLogger().Error(std::string("Cannot record saved task: ") + E.what());
    }
}

bool TTaskSession::IsChanged() const {
    if (FFileName.empty())
        return true;
    if (!FileExists(FFileName))
        return true;
    std::unique_ptr<TTaskSession> Fresh = NewSameKind();
    Fresh->SetSavedTaskList(nullptr);
    Fresh->SetSectionName(FSectionName);
    Fresh->LoadFromFile(FFileName);
    return !Fresh->SameAs(*this);
}

std::string TTaskSession::GetTitle() const {
    return FFileName.empty() ? GetDescription() : FFileName;
}

void TTaskSession::SetSessionFileSetting(const TSessionFileSetting& Setting) {
    FFilter = Setting.Filter;
    FDefaultExt = Setting.Ext;
    FSectionName = Setting.Category;
}
