// A small HTTP(S) client over libcurl: a file download with progress, a short text request and
// form posts.
#pragma once

#include "platform/base/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/// A request that failed: no connection, a broken transfer, or a status other than 200. The
/// message names the address without its user, password and query.
class HttpError : public EKestrova {
public:
    HttpError(const std::string& Message, long Status, bool Incomplete = false)
        : EKestrova(Message), Status_(Status), Incomplete_(Incomplete) {}
    /// The HTTP status of the reply; 0 when none arrived.
    long Status() const { return Status_; }
    /// Whether the transfer ended (a timeout, a cut connection) before the reply was whole.
    bool Incomplete() const { return Incomplete_; }

private:
    long Status_;
    bool Incomplete_;
};

/// One client, used for one request at a time on the calling thread. Only "http" and "https"
/// addresses are fetched, also after a redirect. Only the status 200 counts as success. A body
/// sent compressed (Content-Encoding gzip or deflate) arrives decoded.
class HttpClient {
public:
    /// Told how many bytes arrived and how many are announced (0 when unknown); returning false
    /// stops the transfer.
    using ProgressHandler = std::function<bool(int64_t Received, int64_t Total)>;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Whether redirects (301, 302, 303, 307, 308) are followed; true at first, at most 10.
    void SetFollowRedirects(bool Value) { FollowRedirects_ = Value; }
    /// The "User-Agent" request header; none at first.
    void SetUserAgent(const std::string& Value) { UserAgent_ = Value; }
    /// Seconds allowed to connect (30 at first), and seconds a transfer may stall before it fails
    /// (60 at first).
    void SetTimeouts(long ConnectSeconds, long StallSeconds);
    void SetProgressHandler(ProgressHandler Handler) { Progress_ = std::move(Handler); }
    /// A file of certificate authorities (PEM) trusted for https in place of the system's; empty
    /// (the default) uses the system's. Certificates and host names are always verified.
    void SetCaFile(const std::string& FileName) { CaFile_ = FileName; }
    /// Seconds a whole request may take; 0 (the default) sets no limit.
    void SetTotalTimeout(long Seconds) { TotalSeconds_ = Seconds; }
    /// The most bytes a reply's body may have; a longer one ends the request with HttpError as
    /// soon as it passes the limit. 0 (the default) sets no limit.
    void SetMaxBodyBytes(uint64_t Bytes) { MaxBodyBytes_ = Bytes; }

    /// One name=value field of a form post.
    using FormField = std::pair<std::string, std::string>;

    /// The media type of the last successful reply's Content-Type, lower-cased and without its
    /// parameters ("text/html"); empty when the reply named none.
    const std::string& LastContentType() const { return LastContentType_; }

    /// Sends a HEAD request and gives the announced Content-Length; 0 when none is announced.
    /// Throws HttpError.
    int64_t GetContentLength(const std::string& Url);
    /// Sends a GET request and writes the body into FileName, creating or replacing it. Gives
    /// false when the progress handler stopped the transfer (the file then holds what arrived).
    /// Throws HttpError when the request fails (the file may then hold part of the body, and holds
    /// nothing of an error reply) and EInOutError when the file cannot be written.
    bool DownloadToFile(const std::string& Url, const std::string& FileName);
    /// Sends a GET request and gives the body. Throws HttpError.
    std::string GetText(const std::string& Url);
    /// Posts the fields as "application/x-www-form-urlencoded" and gives the reply's body.
    /// Throws HttpError.
    std::string PostForm(const std::string& Url, const std::vector<FormField>& Fields);
    /// Posts "multipart/form-data": one part per field in order, then the file FileName as the
    /// part FileField (with its name and content). Gives the reply's body. Throws HttpError, and
    /// EInOutError when the file cannot be read.
    std::string PostMultipart(const std::string& Url, const std::vector<FormField>& Fields,
                              const std::string& FileField, const std::string& FileName);

private:
    struct Transfer;
    /// Runs one request on a fresh handle; Body receives the reply's bytes when the status is 200.
    /// Gives false when the progress handler stopped it.
    /// Prepare, when given, sets the request's own options (a post) on the handle.
    bool Perform(const std::string& Url, bool HeadOnly,
                 const std::function<bool(const char*, size_t)>& Body, int64_t* ContentLength,
                 const std::function<void(void*)>& Prepare = {});

    bool FollowRedirects_ = true;
    std::string UserAgent_;
    long ConnectSeconds_ = 30;
    long StallSeconds_ = 60;
    long TotalSeconds_ = 0;
    uint64_t MaxBodyBytes_ = 0;
    std::string CaFile_;
    std::string LastContentType_;
    ProgressHandler Progress_;
};

/// The address as it may appear in messages and logs: without the user and password of its
/// authority and without its query and fragment.
std::string RedactUrl(const std::string& Url);
