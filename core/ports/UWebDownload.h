// Downloading a web source into its local file: the HTTP download that the HTTP layer registers at
// start-up, and the safe replacement of the local file.
#pragma once

#include <functional>
#include <memory>
#include <string>

/// Fetches the body of a web address into a file. Implementations follow redirects and accept
/// only a successful reply.
class TWebDownloader {
public:
    virtual ~TWebDownloader() = default;

    /// Writes the body of Url into FileName, creating or replacing it. Throws EKestrova with the
    /// HTTP client's message when the transfer fails; the file may then hold part of the body.
    virtual void Download(const std::string& Url, const std::string& FileName) = 0;
};

using TWebDownloaderMaker = std::function<std::unique_ptr<TWebDownloader>()>;

/// Registers the maker of downloaders and returns the one it replaces (empty at first).
TWebDownloaderMaker SetWebDownloaderMaker(TWebDownloaderMaker Maker);
/// A new downloader. Throws EKestrova "No web download is available" while no maker is
/// registered.
std::unique_ptr<TWebDownloader> NewWebDownloader();

/// Downloads Url into FileName so that FileName only ever holds a complete body: the transfer
/// goes into "<FileName>.part" beside it (an older one is replaced), which is renamed to FileName
/// only when the transfer succeeded. On failure or stop the part file is removed, an existing
/// FileName stays as it was, and the downloader's exception passes on. Throws EKestrova
/// "No local file is set for the web source." for an empty FileName and EInOutError when the
/// temporary file cannot be made or renamed.
void DownloadToFile(TWebDownloader& Downloader, const std::string& Url,
                    const std::string& FileName);

/// The address as it may be logged or shown: without the user name and password of its authority
/// and without its query and fragment ("https://u:p@host/a.csv?token=1" gives
/// "https://host/a.csv").
std::string UrlForLog(const std::string& Url);

/// Fetches a short text from a web address (the version check); throws EKestrova when the request
/// fails or the reply is not a success.
using TWebTextGetter = std::function<std::string(const std::string& Url)>;

/// Registers the text getter and returns the one it replaces (empty at first).
TWebTextGetter SetWebTextGetter(TWebTextGetter Getter);
/// The body of Url through the registered getter. Throws EKestrova "No web download is
/// available" while none is registered.
std::string WebGetText(const std::string& Url);
