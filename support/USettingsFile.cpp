// The per-user settings files opened for reading, with the ones that cannot be read set aside.
#include "support/USettingsFile.h"

#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"

#include <cerrno>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace {

struct TNotes {
    std::mutex Lock;
    std::set<std::string> NotedFiles;
    std::vector<std::string> Pending;
    std::function<void(const std::string&)> Sink;
};

TNotes& Notes() {
    static TNotes Instance;
    return Instance;
}

} // namespace

void NoteSettingsFileSetAside(const std::string& FileName, const std::string& Why) {
    TNotes& All = Notes();
    std::function<void(const std::string&)> Sink;
    const std::string Note = "The settings file " + FileName +
                             " is set aside and its settings take their defaults: " + Why;
    {
        const std::lock_guard<std::mutex> Guard(All.Lock);
        if (!All.NotedFiles.insert(FileName).second)
            return;
        if (!All.Sink) {
            All.Pending.push_back(Note);
            return;
        }
        Sink = All.Sink;
    }
    Sink(Note);
}

std::unique_ptr<IniFile> OpenSettingsFile(const std::string& FileName) {
    struct stat Info {};
    // A missing file (a link to a missing file too) is the usual case: nothing to say.
    if (::lstat(FileName.c_str(), &Info) != 0 && errno == ENOENT)
        return nullptr;
    auto Ini = std::make_unique<IniFile>(FileName);
    try {
        // The whole file is read here, once: what cannot be read shows now.
        (void)Ini->ReadSections();
    } catch (const EInOutError& Error) {
        // The reader's text names the file again: only why is kept.
        std::string Why = Error.what();
        const std::string Named = "Cannot read file \"" + FileName + "\": ";
        if (Why.rfind(Named, 0) == 0)
            Why.erase(0, Named.size());
        NoteSettingsFileSetAside(FileName, Why);
        return nullptr;
    }
    return Ini;
}

bool IsSettingsFileSetAside(const std::string& FileName) {
    struct stat Info {};
    if (::lstat(FileName.c_str(), &Info) != 0 && errno == ENOENT)
        return false;
    return !OpenSettingsFile(FileName);
}

void SetSettingsFileNoteSink(std::function<void(const std::string&)> Sink) {
    std::vector<std::string> Pending;
    {
        TNotes& All = Notes();
        const std::lock_guard<std::mutex> Guard(All.Lock);
        All.Sink = Sink;
        if (Sink)
            Pending.swap(All.Pending);
    }
    for (const std::string& Note : Pending)
        Sink(Note);
}

std::vector<std::string> TakeSettingsFileNotes() {
    TNotes& All = Notes();
    const std::lock_guard<std::mutex> Guard(All.Lock);
    return std::exchange(All.Pending, {});
}
