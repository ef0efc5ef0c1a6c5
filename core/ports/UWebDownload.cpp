// Downloading a web source into its local file: the HTTP download that the HTTP layer registers at
// start-up, and the safe replacement of the local file.
#include "core/ports/UWebDownload.h"

#include "platform/base/Error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

static TWebDownloaderMaker& RegisteredMaker() {
    static TWebDownloaderMaker Maker;
    return Maker;
}

TWebDownloaderMaker SetWebDownloaderMaker(TWebDownloaderMaker Maker) {
    TWebDownloaderMaker Previous = std::move(RegisteredMaker());
    RegisteredMaker() = std::move(Maker);
    return Previous;
}

std::unique_ptr<TWebDownloader> NewWebDownloader() {
    const TWebDownloaderMaker& Maker = RegisteredMaker();
    std::unique_ptr<TWebDownloader> Downloader = Maker ? Maker() : nullptr;
    if (!Downloader)
        throw EKestrova("No web download is available");
    return Downloader;
}

/// Makes "<FileName>.part" anew and empty, and gives its name. An older part file (a link
/// included) is removed first, so the body never goes through a name planted beforehand.
static std::string MakePartFile(const std::string& FileName) {
    const std::string PartName = FileName + ".part";
    if (unlink(PartName.c_str()) != 0 && errno != ENOENT)
        throw EInOutError("Cannot replace file \"" + PartName + "\": " + std::strerror(errno));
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
    const std::string TemporaryName = MakePartFile(FileName);
    try {
        Downloader.Download(Url, TemporaryName);
    } catch (...) {
        std::remove(TemporaryName.c_str());
        throw;
    }
    if (std::rename(TemporaryName.c_str(), FileName.c_str()) != 0) {
        const std::string Reason = std::strerror(errno);
        std::remove(TemporaryName.c_str());
        throw EInOutError("Cannot rename file \"" + TemporaryName + "\" to \"" + FileName +
                          "\": " + Reason);
    }
}

std::string UrlForLog(const std::string& Url) {
    const size_t SchemeEnd = Url.find("://");
    const size_t AuthorityStart = SchemeEnd == std::string::npos ? 0 : SchemeEnd + 3;
    size_t AuthorityEnd = Url.find_first_of("/?#", AuthorityStart);
    if (AuthorityEnd == std::string::npos)
        AuthorityEnd = Url.size();
    std::string Authority = Url.substr(AuthorityStart, AuthorityEnd - AuthorityStart);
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

std::string WebGetText(const std::string& Url) {
    const TWebTextGetter& Getter = RegisteredGetter();
    if (!Getter)
        throw EKestrova("No web download is available");
    return Getter(Url);
}
