// The per-user settings files opened for reading, with the ones that cannot be read set aside.
#include "support/USettingsFile.h"

#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"

#include <algorithm>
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

/// Notes Note once per process for Key.
static void NoteOnce(const std::string& Key, const std::string& Note) {
    TNotes& All = Notes();
    std::function<void(const std::string&)> Sink;
    {
        const std::lock_guard<std::mutex> Guard(All.Lock);
        if (!All.NotedFiles.insert(Key).second)
            return;
        if (!All.Sink) {
            All.Pending.push_back(Note);
            return;
        }
        Sink = All.Sink;
    }
    Sink(Note);
}

void NoteSettingsFileOnce(const std::string& OnceKey, const std::string& Note) {
    NoteOnce(OnceKey, Note);
}

void NoteSettingsFileSetAside(const std::string& FileName, const std::string& Why) {
    NoteOnce(FileName, "The settings file " + FileName +
                           " is set aside and its settings take their defaults: " + Why);
}

/// The lines of the settings file that no setting reads as written (above the first section,
/// without "=", a key name between quotes, a header with more after its "]"): the first of them,
/// and how many; nothing when there is none.
static std::string PassedOverLines(IniFile& Ini) {
    std::vector<std::pair<size_t, std::string>> Found;
    for (const IniFile::OtherLine& Line : Ini.ReadLinesAboveFirstSection())
        Found.emplace_back(Line.LineNumber, "line " + std::to_string(Line.LineNumber) + ", \"" +
                                                IniNameForMessage(Line.Text) +
                                                "\", stands above the first section");
    for (const IniFile::OtherLine& Line : Ini.ReadHeaderLinesWithText())
        Found.emplace_back(Line.LineNumber, IniHeaderTextRefusal(Line));
    for (const std::string& Section : Ini.ReadSections()) {
        for (const IniFile::OtherLine& Line : Ini.ReadOtherLines(Section))
            Found.emplace_back(Line.LineNumber,
                               "line " + std::to_string(Line.LineNumber) + ", \"" +
                                   IniNameForMessage(Line.Text) +
                                   "\", is no setting: a setting is written Key=Value");
        for (const IniFile::OtherLine& Line : Ini.ReadQuotedKeyLines(Section))
            Found.emplace_back(Line.LineNumber, IniQuotedKeyRefusal(Line));
    }
    if (Found.empty())
        return "";
    const auto First = std::min_element(Found.begin(), Found.end());
    return First->second + (Found.size() > 1
                                ? " (and " + std::to_string(Found.size() - 1) + " more line" +
                                      (Found.size() > 2 ? "s" : "") + " of the kind)"
                                : std::string());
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
    // A line no setting reads as written leaves its setting at its default: said once, and the
    // rest of the file is read.
    if (const std::string Lines = PassedOverLines(*Ini); !Lines.empty())
        NoteOnce(FileName + "\n", "The settings file " + FileName +
                                      " holds a line that no setting reads, which is passed over, "
                                      "its setting taking its default: " +
                                      Lines);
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
