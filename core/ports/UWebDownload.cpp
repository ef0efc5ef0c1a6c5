// Downloading a web source into its local file: the HTTP download that the HTTP layer registers at
// start-up, and the safe replacement of the local file.
#include "core/ports/UWebDownload.h"

#include "platform/base/Error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// Brings a web source into a local file through a registered downloader, without letting a failed
// download damage the file already there. DownloadToFile replaces the file as soon as the body has
// arrived. The careful path has two steps: DownloadBesideFile fetches into a new folder and
// refuses empty answers and web pages, then TPendingDownload puts the result in place and keeps
// the previous file until Accept or Restore. The remaining functions recognise web addresses,
// shorten them for messages and fetch text through a separately registered getter.
static TWebDownloaderMaker& RegisteredDownloaderMaker() {
    static TWebDownloaderMaker Maker;
    return Maker;
}

TWebDownloaderMaker SetWebDownloaderMaker(TWebDownloaderMaker Maker) {
    TWebDownloaderMaker Previous = std::move(RegisteredDownloaderMaker());
    RegisteredDownloaderMaker() = std::move(Maker);
    return Previous;
}

std::unique_ptr<TWebDownloader> NewWebDownloader() {
    const TWebDownloaderMaker& Maker = RegisteredDownloaderMaker();
    // An empty maker and a maker that returns null end in the same error, so callers get a usable
    // downloader or an exception.
    std::unique_ptr<TWebDownloader> Downloader = Maker ? Maker() : nullptr;
    if (!Downloader)
        throw EKestrova("No web download is available");
    return Downloader;
}

/// Makes "<FileName>.part" anew and empty, and gives its name. An older part file (a link
/// included) is removed first, so the body never goes through a name planted beforehand.
static std::string MakePartFile(const std::string& FileName) {
    const std::string PartName = FileName + ".part";
    // ENOENT is the normal case, with no older part file. For a symbolic link, unlink removes the
    // link and leaves its target alone.
    if (unlink(PartName.c_str()) != 0 && errno != ENOENT)
        throw EInOutError("Cannot replace file \"" + PartName + "\": " + std::strerror(errno));
    // O_EXCL makes the open fail if the name has come back since the unlink, instead of opening
    // what is there.
    const int Handle = open(PartName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Handle < 0)
        throw EInOutError("Cannot create file \"" + PartName + "\": " + std::strerror(errno));
    close(Handle);
    return PartName;
}

void DownloadToFile(TWebDownloader& Downloader, const std::string& Url,
                    const std::string& FileName) {
    if (FileName.empty())
        throw EKestrova("No local file is set for the web source.");
    // The part file lies in the target's own folder, so the final rename stays within one file
    // system, and FileName keeps its old content until the body is complete.
    const std::string TemporaryName = MakePartFile(FileName);
    try {
        Downloader.Download(Url, TemporaryName);
    } catch (...) {
        std::remove(TemporaryName.c_str());
        throw;
    }
    if (std::rename(TemporaryName.c_str(), FileName.c_str()) != 0) {
        // Copied before the clean-up, because std::remove may change errno.
        const std::string Reason = std::strerror(errno);
        std::remove(TemporaryName.c_str());
        throw EInOutError("Cannot rename file \"" + TemporaryName + "\" to \"" + FileName +
                          "\": " + Reason);
    }
}

bool StartsAsWebPage(const std::string& Start) {
    size_t At = 0;
    if (Start.compare(0, 3, "\xEF\xBB\xBF") == 0)
        At = 3;
    // Lower-cases a piece of the text; substr shortens a piece that runs past the end, so a short
    // Start simply fails to match.
    const auto Lower = [&](size_t From, size_t Count) {
        std::string Text = Start.substr(From, Count);
        for (char& C : Text)
            C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
        return Text;
    };
    const auto SkipBlanks = [&] {
        while (At < Start.size() && std::isspace(static_cast<unsigned char>(Start[At])))
            ++At;
    };
    // Each pass skips blanks and one XML declaration or comment, so "<?xml version='1.0'?> <!-- a
    // --><html>" is judged by "<html>". One that does not close within Start hides what follows,
    // and the answer is false.
    for (;;) {
        SkipBlanks();
        if (Start.compare(At, 5, "<?xml") == 0) {
            const size_t End = Start.find("?>", At);
            if (End == std::string::npos)
                return false;
            At = End + 2;
        } else if (Start.compare(At, 4, "<!--") == 0) {
            const size_t End = Start.find("-->", At);
            if (End == std::string::npos)
                return false;
            At = End + 3;
        } else {
            break;
        }
    }
    if (Lower(At, 14) == "<!doctype html")
        return true;
    for (const char* Element : {"<html", "<head", "<body"}) {
        const size_t Length = std::strlen(Element);
        if (Lower(At, Length) != Element)
            continue;
        // Start may be cut off right after the element name, which still counts as a match.
        if (At + Length >= Start.size())
            return true;
        // The next character must end the name: "<header>" matches "<head" but goes on with "e",
        // so it is not taken for a page.
        const char After = Start[At + Length];
        if (After == '>' || std::isspace(static_cast<unsigned char>(After)))
            return true;
    }
    return false;
}

/// The folder that DownloadBesideFile made for the file.
static std::string DownloadFolder(const std::string& Downloaded) {
    const size_t Slash = Downloaded.rfind('/');
    return Slash == std::string::npos ? std::string() : Downloaded.substr(0, Slash);
}

void RemoveDownload(const std::string& Downloaded) {
    if (Downloaded.empty())
        return;
    // The file goes first because rmdir removes only an empty folder; if the folder still holds
    // another name, it stays.
    unlink(Downloaded.c_str());
    const std::string Folder = DownloadFolder(Downloaded);
    if (!Folder.empty())
        rmdir(Folder.c_str());
}

std::string DownloadBesideFile(TWebDownloader& Downloader, const std::string& Url,
                               const std::string& FileName) {
    if (FileName.empty())
        throw EKestrova("No local file is set for the web source.");
    const size_t Slash = FileName.rfind('/');
    // Keeps the trailing slash: "data/a.csv" gives "data/" and "a.csv", hence the template
    // "data/.a.csv.XXXXXX".
    const std::string Folder =
        Slash == std::string::npos ? std::string(".") : FileName.substr(0, Slash + 1);
    const std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
    // Beside the file, so that taking its place is one rename; a new folder of this run's own,
    // so that no name planted beforehand is written through.
    std::string Template = (Folder == "." ? std::string() : Folder) + "." + Name + ".XXXXXX";
    // mkdtemp writes the chosen letters over the X's, so it needs a writable buffer ending in a
    // null character.
    std::vector<char> Buffer(Template.begin(), Template.end());
    Buffer.push_back('\0');
    if (!mkdtemp(Buffer.data()))
        throw EInOutError("Cannot create a folder beside \"" + FileName +
                          "\" for the download: " + std::strerror(errno));
    const std::string Downloaded = std::string(Buffer.data()) + "/" + Name;
    try {
        Downloader.Download(Url, Downloaded);
        // The first 1024 bytes are enough for the check. A file that cannot be opened leaves Read
        // at 0 and is reported like an empty answer.
        std::string Start(1024, '\0');
        size_t Read = 0;
        if (FILE* File = std::fopen(Downloaded.c_str(), "rb")) {
            Read = std::fread(Start.data(), 1, Start.size(), File);
            std::fclose(File);
        }
        Start.resize(Read);
        if (Start.empty())
            throw EKestrova("The address " + UrlForLog(Url) +
                            " answered with nothing (0 bytes), not with the data file; nothing "
                            "is read from it.");
        if (StartsAsWebPage(Start))
            throw EKestrova("The address " + UrlForLog(Url) +
                            " answered with a web page, not with the data file; nothing is read "
                            "from it.");
    } catch (...) {
        // Covers both a failed download and a refused answer; on success the file and its folder
        // are left for the caller to remove or hand to TPendingDownload.
        RemoveDownload(Downloaded);
        throw;
    }
    return Downloaded;
}

// Gives the existing file a second name inside the download folder, then renames the download over
// the first, so FileName does not vanish in between. When the constructor throws, the destructor
// does not run, so each failure cleans up here.
TPendingDownload::TPendingDownload(const std::string& Downloaded, const std::string& FileName)
    : FFolder(DownloadFolder(Downloaded)), FFileName(FileName) {
    struct stat Info {};
    // Without an existing file FPrevious stays empty, which tells Restore to delete rather than
    // put back.
    if (lstat(FileName.c_str(), &Info) == 0) {
        FPrevious = FFolder + "/previous";
        if (link(FileName.c_str(), FPrevious.c_str()) != 0) {
            const std::string Reason = std::strerror(errno);
            RemoveDownload(Downloaded);
            throw EInOutError("Cannot keep file \"" + FileName +
                              "\" while its download is checked: " + Reason);
        }
    }
    if (std::rename(Downloaded.c_str(), FileName.c_str()) != 0) {
        const std::string Reason = std::strerror(errno);
        RemoveDownload(Downloaded);
        // RemoveDownload could not remove the folder while it held the second name; this call
        // drops that name first.
        RemoveFolder();
        FPending = false;
        throw EInOutError("Cannot rename file \"" + Downloaded + "\" to \"" + FileName +
                          "\": " + Reason);
    }
}

TPendingDownload::~TPendingDownload() {
    try {
        // Leaving without Accept undoes the replacement; an exception must not escape a
        // destructor, as it would end the program.
        Restore();
    } catch (...) {
        // The previous file stays beside, under its second name.
    }
}

void TPendingDownload::RemoveFolder() {
    if (!FPrevious.empty())
        unlink(FPrevious.c_str());
    rmdir(FFolder.c_str());
}

void TPendingDownload::Accept() {
    if (!FPending)
        return;
    // Settles the outcome, so the destructor's Restore does nothing.
    FPending = false;
    RemoveFolder();
}

void TPendingDownload::Restore() {
    if (!FPending)
        return;
    // Cleared before the attempt, so a failed Restore is not tried again by the destructor; the
    // throw also skips RemoveFolder, which would delete the kept file.
    FPending = false;
    if (FPrevious.empty()) {
        unlink(FFileName.c_str());
    } else if (std::rename(FPrevious.c_str(), FFileName.c_str()) != 0) {
        throw EInOutError("Cannot put file \"" + FFileName + "\" back from \"" + FPrevious +
                          "\": " + std::strerror(errno));
    }
    // The rename used up the second name, so only the folder is left to remove.
    FPrevious.clear();
    RemoveFolder();
}

bool IsWebAddress(const std::string& Text) {
    const size_t SchemeEnd = Text.find("://");
    // An empty text has no "://" and stops at the second test, before front() is called.
    if (SchemeEnd == 0 || SchemeEnd == std::string::npos ||
        !std::isalpha(static_cast<unsigned char>(Text.front())))
        return false;
    return std::all_of(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(SchemeEnd),
                       [](char Letter) {
                           return std::isalnum(static_cast<unsigned char>(Letter)) ||
                                  Letter == '+' || Letter == '-' || Letter == '.';
                       });
}

std::string UrlForLog(const std::string& Url) {
    const size_t SchemeEnd = Url.find("://");
    const size_t AuthorityStart = SchemeEnd == std::string::npos ? 0 : SchemeEnd + 3;
    size_t AuthorityEnd = Url.find_first_of("/?#", AuthorityStart);
    if (AuthorityEnd == std::string::npos)
        AuthorityEnd = Url.size();
    std::string Authority = Url.substr(AuthorityStart, AuthorityEnd - AuthorityStart);
    // The last "@" is the one that counts, so a password that itself contains "@" is dropped
    // whole.
    const size_t At = Authority.rfind('@');
    if (At != std::string::npos)
        Authority.erase(0, At + 1);
    std::string Rest = Url.substr(AuthorityEnd);
    const size_t QueryStart = Rest.find_first_of("?#");
    if (QueryStart != std::string::npos)
        Rest.erase(QueryStart);
    return Url.substr(0, AuthorityStart) + Authority + Rest;
}

static TWebTextGetter& RegisteredGetter() {
    static TWebTextGetter Getter;
    return Getter;
}

TWebTextGetter SetWebTextGetter(TWebTextGetter Getter) {
    TWebTextGetter Previous = std::move(RegisteredGetter());
    RegisteredGetter() = std::move(Getter);
    return Previous;
}

// Only the registration is checked; the getter's text is returned as it comes, even when empty.
std::string WebGetText(const std::string& Url) {
    const TWebTextGetter& Getter = RegisteredGetter();
    if (!Getter)
        throw EKestrova("No web download is available");
    return Getter(Url);
}
