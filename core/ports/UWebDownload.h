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

/// Downloads Url into a new folder of its own beside FileName, under FileName's own name (its kind
/// is told by the same extension), and gives the downloaded file's path; FileName stays as it
/// was. An empty body, or one whose content is a web page whatever type the server declared, is
/// refused with EKestrova naming the address, and nothing of it is left.
std::string DownloadBesideFile(TWebDownloader& Downloader, const std::string& Url,
                               const std::string& FileName);
/// Removes a file given by DownloadBesideFile and its folder; nothing when they are gone.
void RemoveDownload(const std::string& Downloaded);

/// A download put in the place of its local file until the run has checked it against its task:
/// the file it replaced waits beside it (a second name of the same file, in the download's
/// folder) and is put back unless Accept is called first, also when the object goes.
class TPendingDownload {
public:
    /// Moves Downloaded (from DownloadBesideFile) into FileName's place; EInOutError when it
    /// cannot, with FileName as it was and the download removed.
    TPendingDownload(const std::string& Downloaded, const std::string& FileName);
    ~TPendingDownload();
    TPendingDownload(const TPendingDownload&) = delete;
    TPendingDownload& operator=(const TPendingDownload&) = delete;

    /// The download stays; the file it replaced goes.
    void Accept();
    /// The file the download replaced is back (no file when there was none).
    void Restore();

private:
    void RemoveFolder();

    std::string FFolder;
    std::string FFileName;
    /// The second name of the replaced file; empty when there was none.
    std::string FPrevious;
    bool FPending = true;
};
/// Whether the first bytes of a body are those of a web page: after a byte order mark, blanks,
/// an XML declaration and comments, a document type "html" or an html, head or body element.
bool StartsAsWebPage(const std::string& Start);

/// Whether the text begins as an address of the web does: a scheme, then "://" ("https://h/a").
bool IsWebAddress(const std::string& Text);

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
