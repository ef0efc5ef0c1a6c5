// The download of a web source into a local file over HTTP or HTTPS, with progress and a stop.
#pragma once

#include "core/ports/UWebDownload.h"

#include <cstdint>
#include <memory>
#include <string>

class HttpClient;

/// Told about one download in bytes: reset, the total, the bytes as they arrive, the bytes at the
/// end, and a closing message ("Download Complete." or "Download Stopped.").
class TDownloadListener {
public:
    virtual ~TDownloadListener() = default;

    /// A download starts.
    virtual void Reset() = 0;
    /// The length the server announced; -1 when it announced none. A completed download without
    /// an announced length is told its size as the total before SetPosition.
    virtual void SetTotal(int64_t Total) = 0;
    /// The bytes written so far.
    virtual void Progress(int64_t Position) = 0;
    /// The bytes of the completed download.
    virtual void SetPosition(int64_t Position) = 0;
    virtual void SetMessage(const std::string& Text) = 0;
};

/// Downloads one address into a file: a HEAD request for the announced length (of the last reply
/// of a redirect chain), then a GET into the file. A HEAD the server does not serve or refuses
/// (403, 405, 501) is passed over: the GET's reply gives the length, or the bytes are counted
/// without one. Redirects are followed (at most 10, http and
/// https only); only the status 200 counts. While the body arrives, pending window events run at
/// most once a second so that Stop can be pressed. The file is written as the body arrives, never
/// sized beforehand, so it holds exactly what arrived; callers that must keep an older copy go
/// through DownloadToFile, which downloads into a part file.
class TFileDownloader : public TWebDownloader {
public:
    TFileDownloader();
    ~TFileDownloader() override;

    /// The listener (not owned; nullptr for none).
    TFileDownloader& SetListener(TDownloadListener* Listener);
    /// Writes the body of Url into FileName. HttpError for any other failed HEAD (before the file
    /// is made) or a failed GET; EInOutError when the file cannot be written. A download stopped by
    /// Stop raises EKestrova "Download Stopped." so that its part of the body is never taken for
    /// the file.
    void Download(const std::string& Url, const std::string& FileName) override;
    /// Ends the running download at its next progress report.
    void Stop();
    /// A file of certificate authorities (PEM) trusted for https in place of the system's.
    void SetCaFile(const std::string& FileName);
    /// The length the last HEAD reply announced; 0 when none (or HEAD was refused).
    int64_t GetContentLength() const { return FContentLength; }

private:
    bool OnProgress(int64_t Received, int64_t Total);
    /// Throws EStopRequested naming the address when the run was asked to stop.
    void ThrowIfGivenUpForStop(const std::string& Url);

    std::unique_ptr<HttpClient> FHttpClient;
    TDownloadListener* FListener = nullptr;
    int64_t FContentLength = 0;
    int64_t FLastRefresh = 0;
    /// The bytes last told to the listener.
    int64_t FReported = -1;
    bool FStopped = false;
    /// The stop came from the run (a stop signal), not from Stop().
    bool FStoppedByRun = false;
    /// The GET's body is being counted (not the HEAD request).
    bool FCounting = false;
    /// The total told to the listener for this download: 0 none yet, -1 none known.
    int64_t FToldTotal = 0;
};

/// The most bytes of a short text's answer (HttpGetText); a longer answer is refused.
inline constexpr uint64_t MaxWebTextBytes = 4096;
/// The seconds a short text's request may take as a whole, connecting included.
inline constexpr long WebTextSeconds = 5;

/// A short text by a GET with the "User-Agent" "Mozilla/5.0 (compatible; fpweb)": the body of a
/// reply with the status 200. Redirects are not followed. Any other status (a redirect included),
/// an answer longer than MaxWebTextBytes, and any failure of the connection, raise HttpError.
/// CaFile, when not empty, replaces the system's certificate authorities.
std::string HttpGetText(const std::string& Url, const std::string& CaFile = "");
