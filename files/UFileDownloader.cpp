// The download of a web source into a local file over HTTP or HTTPS, with progress and a stop.
#include "files/UFileDownloader.h"

#include "core/ports/UUIAgent.h"
#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "platform/http/HttpClient.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

static int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TFileDownloader::TFileDownloader() : FHttpClient(std::make_unique<HttpClient>()) {
    FHttpClient->SetFollowRedirects(true);
    FHttpClient->SetProgressHandler(
        [this](int64_t Received, int64_t Total) { return OnProgress(Received, Total); });
}

TFileDownloader::~TFileDownloader() = default;

TFileDownloader& TFileDownloader::SetListener(TDownloadListener* Listener) {
    FListener = Listener;
    return *this;
}

void TFileDownloader::SetCaFile(const std::string& FileName) {
    FHttpClient->SetCaFile(FileName);
}

void TFileDownloader::Stop() {
    FStopped = true;
}

bool TFileDownloader::OnProgress(int64_t Received, int64_t Total) {
    // A stop of the run also ends a server that stalls or trickles (the client asks here about
    // once a second while nothing arrives).
    if (ProcessStopSignal().load() != 0)
        FStopped = FStoppedByRun = true;
    if (FStopped)
        return false;
    // The HEAD request has no body to count.
    if (!FCounting)
        return true;
    // Without a length from HEAD the GET's reply gives it (the last reply's, after a redirect);
    // without one there either, the bytes are counted with no total.
    if (FContentLength <= 0 && Total > 0 && Total != FToldTotal) {
        FToldTotal = Total;
        if (FListener)
            FListener->SetTotal(Total);
    } else if (FToldTotal == 0 && Received > 0) {
        FToldTotal = -1;
        if (FListener)
            FListener->SetTotal(-1);
    }
    // The client reports the same count many times while it waits for data.
    if (FListener && FToldTotal != 0 && Received != FReported) {
        FReported = Received;
        FListener->Progress(Received);
    }
    const int64_t Now = NowMilliseconds();
    if (Now - FLastRefresh > 1000) {
        GetUIAgent().ProcessMessages();
        FLastRefresh = Now;
    }
    return !FStopped;
}

void TFileDownloader::ThrowIfGivenUpForStop(const std::string& Url) {
    if (!FStoppedByRun && ProcessStopSignal().load() == 0)
        return;
    if (FListener)
        FListener->SetMessage("Download Stopped.");
    throw EStopRequested("The download of " + RedactUrl(Url) +
                         " was given up: the run was asked to stop.");
}

void TFileDownloader::Download(const std::string& Url, const std::string& FileName) {
    FStopped = false;
    FStoppedByRun = false;
    FCounting = false;
    FToldTotal = 0;
    FContentLength = 0;
    FReported = -1;
    if (FListener)
        FListener->Reset();
    FLastRefresh = NowMilliseconds();
    try {
        FContentLength = FHttpClient->GetContentLength(Url);
        ThrowIfGivenUpForStop(Url);
    } catch (const HttpError& Refused) {
        ThrowIfGivenUpForStop(Url);
        // A server that does not serve HEAD (501, 405) or refuses it for a link signed for GET
        // only (403) may still serve the GET. Any other answer is the GET's too: it fails here,
        // before the file is made.
        const long Status = Refused.Status();
        if (Status != 403 && Status != 405 && Status != 501)
            throw;
        TLog::GetLogger().Info(std::string("HEAD refused, the GET gives the length: ") +
                               Refused.what());
        FContentLength = 0;
    }
    if (FContentLength > 0) {
        FToldTotal = FContentLength;
        if (FListener)
            FListener->SetTotal(FContentLength);
    }
    FLastRefresh = NowMilliseconds();
    FCounting = true;
    const bool Completed = !FStopped && FHttpClient->DownloadToFile(Url, FileName);
    FCounting = false;
    ThrowIfGivenUpForStop(Url);
    if (!Completed) {
        if (FListener)
            FListener->SetMessage("Download Stopped.");
        throw EKestrova("Download Stopped.");
    }
    // No source reads a web page: one is what a server gives in place of the file (a login page,
    // an error page with status 200), and read as the data it would load its text as rows.
    if (const std::string& Type = FHttpClient->LastContentType();
        Type == "text/html" || Type == "application/xhtml+xml") {
        if (FListener)
            FListener->SetMessage("Download Failed.");
        throw EKestrova("The address " + RedactUrl(Url) + " answered with a web page (" + Type +
                        "), not with the data file; nothing is read from it.");
    }
    if (FListener) {
        std::error_code Failed;
        const auto Size = std::filesystem::file_size(FileName, Failed);
        const int64_t Written =
            Failed ? std::max<int64_t>(FReported, 0) : static_cast<int64_t>(Size);
        if (FToldTotal != Written && FContentLength <= 0)
            FListener->SetTotal(Written);
        FListener->SetPosition(Written);
        FListener->SetMessage("Download Complete.");
    }
}

std::string HttpGetText(const std::string& Url, const std::string& CaFile) {
    HttpClient Client;
    Client.SetFollowRedirects(false);
    Client.SetUserAgent("Mozilla/5.0 (compatible; fpweb)");
    // A short text that nothing waits for: the whole request is bounded, not each read.
    Client.SetTimeouts(WebTextSeconds, WebTextSeconds);
    Client.SetTotalTimeout(WebTextSeconds);
    Client.SetMaxBodyBytes(MaxWebTextBytes);
    Client.SetCaFile(CaFile);
    // A stop of the run ends the wait on a server that stalls (asked about once a second).
    Client.SetProgressHandler([](int64_t, int64_t) { return ProcessStopSignal().load() == 0; });
    std::string Text = Client.GetText(Url);
    ThrowIfStopRequested(("The request of " + RedactUrl(Url)).c_str());
    return Text;
}
