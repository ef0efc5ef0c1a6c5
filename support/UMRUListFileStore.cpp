// A plain recent list stored as a text file, newest first, with a limit per file extension.
#include "support/UMRUListFileStore.h"

#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"
#include "support/USettingsFile.h"
#include "support/UTextList.h"

#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

/// An exclusive lock on "<list>.lock" beside the list, held while the list is read again, changed
/// and written: runs that record at the same time each keep their entry. A run that cannot have
/// it within 30 s, or is asked to stop while it waits, gives up (the list is a convenience, never
/// a reason to hang).
class TListLock {
public:
    explicit TListLock(const std::string& ListFile) {
        const std::string Name = ListFile + ".lock";
        const std::string Folder = ExtractFilePath(ListFile);
        if (!Folder.empty() && !DirectoryExists(Folder) && !ForceDirectories(Folder, 0700))
            throw EInOutError("Cannot create folder \"" + Folder + "\"");
        FFd = ::open(Name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (FFd < 0)
            throw EInOutError("Cannot lock file \"" + Name + "\": " + std::strerror(errno));
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
            const int Error = errno;
            if ((Error != EWOULDBLOCK && Error != EINTR) || ProcessStopSignal() != 0 ||
                std::chrono::steady_clock::now() >= Deadline) {
                ::close(FFd);
                throw EInOutError("Cannot lock file \"" + Name + "\": " +
                                  (Error == EWOULDBLOCK ? std::string("another run holds it")
                                                        : std::string(std::strerror(Error))));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~TListLock() { ::close(FFd); }
    TListLock(const TListLock&) = delete;
    TListLock& operator=(const TListLock&) = delete;

private:
    int FFd = -1;
};

} // namespace

TMRUListFileStore::TMRUListFileStore(std::string FileName, int32_t MaxCount)
    : FileName_(std::move(FileName)), MaxCount_(MaxCount) {
    try {
        Load();
    } catch (const EInOutError& Error) {
        // A convenience list never stops a run: what it held is lost to this run only.
        std::string Why = Error.what();
        const std::string Named = "Cannot read file \"" + FileName_ + "\": ";
        if (Why.rfind(Named, 0) == 0)
            Why.erase(0, Named.size());
        NoteSettingsFileSetAside(FileName_, Why);
        Lines_.clear();
        SetAside_ = true;
    }
}

void TMRUListFileStore::Load() {
    Lines_.clear();
    std::string Bytes;
    if (!ReadFileIfExists(FileName_, Bytes))
        return;
    std::string_view Rest = Bytes;
    // A name never holds a NUL: such a file is no list this program wrote.
    if (const size_t Nul = Bytes.find('\0'); Nul != std::string::npos)
        throw EInOutError(
            "Cannot read file \"" + FileName_ + "\": it holds a NUL byte (line " +
            std::to_string(1 + std::count(Bytes.begin(),
                                          Bytes.begin() + static_cast<std::ptrdiff_t>(Nul), '\n')) +
            ")");
    if (Rest.substr(0, 3) == "\xEF\xBB\xBF")
        Rest.remove_prefix(3);
    while (!Rest.empty()) {
        size_t Feed = Rest.find('\n');
        std::string_view Line = Rest.substr(0, Feed);
        Rest = Feed == std::string_view::npos ? std::string_view() : Rest.substr(Feed + 1);
        if (!Line.empty() && Line.back() == '\r')
            Line.remove_suffix(1);
        // A blank line names nothing; dropping it keeps indexes meaningful.
        if (!Line.empty())
            Lines_.emplace_back(Line);
    }
}

std::string TMRUListFileStore::LineExtension(const std::string& Line) {
    size_t Found = Line.find_last_of(".\\/:");
    if (Found == std::string::npos || Line[Found] != '.')
        return {};
    if (Found == 0 || std::string_view("\\/:").find(Line[Found - 1]) != std::string_view::npos)
        return {};
    return Line.substr(Found);
}

void TMRUListFileStore::Add(const std::string& Line) {
    if (Line.find_first_of("\r\n") != std::string::npos)
        throw EKestrova("Recent list entry contains a line break: \"" + Line + "\"");
    if (SetAside_)
        return;
    const TListLock Lock(FileName_);
    // Another run may have written the list since it was read.
    Load();
    for (const std::string& Stored : Lines_)
        if (Stored == Line)
            return;
    Lines_.insert(Lines_.begin(), Line);
    const std::string Extension = LineExtension(Line);
    int64_t Count = 0;
    size_t Oldest = 0;
    for (size_t Index = 0; Index < Lines_.size(); ++Index) {
        if (LineExtension(Lines_[Index]) != Extension)
            continue;
        ++Count;
        Oldest = Index;
    }
    if (Count > MaxCount_)
        Lines_.erase(Lines_.begin() + static_cast<std::ptrdiff_t>(Oldest));
    Save();
}

void TMRUListFileStore::Delete(int64_t Index) {
    if (SetAside_ || Index < 0 || Index >= GetCount())
        return;
    const std::string Line = Lines_[static_cast<size_t>(Index)];
    const TListLock Lock(FileName_);
    Load();
    // The entry is found again by its text: another run may have moved it.
    for (size_t At = 0; At < Lines_.size(); ++At)
        if (Lines_[At] == Line) {
            Lines_.erase(Lines_.begin() + static_cast<std::ptrdiff_t>(At));
            break;
        }
    Save();
}

bool TMRUListFileStore::Contains(const std::string& Line) const {
    for (const std::string& Stored : Lines_)
        if (SameTextIgnoringCase(Stored, Line))
            return true;
    return false;
}

void TMRUListFileStore::Save() const {
    std::string Bytes;
    for (const std::string& Line : Lines_) {
        Bytes += Line;
        Bytes += "\r\n";
    }
    std::string Folder = ExtractFilePath(FileName_);
    if (!Folder.empty() && !DirectoryExists(Folder) && !ForceDirectories(Folder, 0700))
        throw EInOutError("Cannot create folder \"" + Folder + "\"");
    WriteFileSafely(FileName_, Bytes, 0600);
}
