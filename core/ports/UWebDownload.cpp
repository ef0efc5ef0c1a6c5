// Downloading a web source into its local file: the HTTP download that the HTTP layer registers at
// start-up, and the safe replacement of the local file.
#include "core/ports/UWebDownload.h"

#include "platform/base/Error.h"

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

/// Makes an empty, unique file beside FileName and gives its name.
static std::string MakeTemporaryFile(const std::string& FileName) {
    std::string Template = FileName + ".download-XXXXXX";
    std::vector<char> Buffer(Template.begin(), Template.end());
    Buffer.push_back('\0');
    const int Handle = mkstemp(Buffer.data());
    if (Handle < 0)
        throw EInOutError("Cannot create file \"" + Template + "\": " + std::strerror(errno));
    // mkstemp gives 0600; the downloaded file gets the mode of any new file of the user.
    const mode_t Mask = umask(0);
    umask(Mask);
    fchmod(Handle, 0666 & ~Mask);
    close(Handle);
    return Buffer.data();
}

void DownloadToFile(TWebDownloader& Downloader, const std::string& Url,
                    const std::string& FileName) {
    if (FileName.empty())
        throw EKestrova("No local file is set for the web source.");
    const std::string TemporaryName = MakeTemporaryFile(FileName);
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
