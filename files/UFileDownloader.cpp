// The download of a web source into a local file over HTTP or HTTPS, with progress and a stop.
#include "files/UFileDownloader.h"

#include "core/ports/UUIAgent.h"
#include "platform/base/Error.h"
#include "platform/http/HttpClient.h"

#include <chrono>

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
    if (FStopped)
        return false;
    // The announced length counts; a server that announced none may still name it in the reply.
    const int64_t Length = FContentLength > 0 ? FContentLength : Total;
    if (FListener && Length > 0)
        FListener->Progress(Received >= Length ? 100 : Received * 100 / Length);
    const int64_t Now = NowMilliseconds();
    if (Now - FLastRefresh > 1000) {
        GetUIAgent().ProcessMessages();
        FLastRefresh = Now;
    }
    return !FStopped;
}

void TFileDownloader::Download(const std::string& Url, const std::string& FileName) {
    FStopped = false;
    FContentLength = 0;
    if (FListener)
        FListener->Reset();
    FLastRefresh = NowMilliseconds();
    FContentLength = FHttpClient->GetContentLength(Url);
    if (FListener)
        FListener->SetTotal(100);
    FLastRefresh = NowMilliseconds();
    const bool Completed = !FStopped && FHttpClient->DownloadToFile(Url, FileName);
    if (!Completed) {
        if (FListener)
            FListener->SetMessage("Download Stopped.");
        throw EKestrova("Download Stopped.");
    }
    if (FListener) {
        FListener->SetPosition(100);
        FListener->SetMessage("Download Complete.");
    }
}

std::string HttpGetText(const std::string& Url, const std::string& CaFile) {
    HttpClient Client;
    Client.SetFollowRedirects(false);
    Client.SetUserAgent("Mozilla/5.0 (compatible; fpweb)");
    // A short text: nothing waits long for it.
    Client.SetTimeouts(10, 10);
    Client.SetTotalTimeout(30);
    Client.SetCaFile(CaFile);
    return Client.GetText(Url);
}
