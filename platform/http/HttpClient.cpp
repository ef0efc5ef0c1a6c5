// A small HTTP(S) client over libcurl: a file download with progress, a short text request and
// form posts.
#include "platform/http/HttpClient.h"

#include <curl/curl.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <mutex>

namespace {

/// Decodes a body sent gzip- or deflate-compressed as it arrives, and tells whether its
/// compressed stream came to its end: a body cut short with a Content-Length to match arrives
/// "complete" as far as the transfer can tell.
class BodyDecoder {
public:
    explicit BodyDecoder(bool Gzip) : Gzip_(Gzip) {}
    ~BodyDecoder() {
        if (Started_)
            inflateEnd(&Stream_);
    }
    BodyDecoder(const BodyDecoder&) = delete;
    BodyDecoder& operator=(const BodyDecoder&) = delete;

    /// Decodes the bytes and hands what they give to Out. False when the bytes are not such
    /// data, or Out refused them (Refused is then set).
    bool Feed(const char* Data, size_t Length, const std::function<bool(const char*, size_t)>& Out,
              bool& Refused) {
        if (!Started_) {
            // "deflate" is a zlib stream, but some servers send it raw: the first two bytes tell.
            Head_.append(Data, Length);
            if (!Gzip_ && Head_.size() < 2)
                return true;
            const auto First = static_cast<unsigned char>(Head_[0]);
            const auto Second = static_cast<unsigned char>(Head_.size() > 1 ? Head_[1] : 0);
            const bool Zlib = (First & 0x0F) == 8 && (First * 256 + Second) % 31 == 0;
            if (inflateInit2(&Stream_, Gzip_ ? 15 + 16 : (Zlib ? 15 : -15)) != Z_OK)
                return false;
            Started_ = true;
            const std::string Held = std::move(Head_);
            return Inflate(Held.data(), Held.size(), Out, Refused);
        }
        return Inflate(Data, Length, Out, Refused);
    }

    /// Whether the last compressed stream ended (an empty body has none to end).
    bool Ended() const { return Ended_ || (!Started_ && Head_.empty()); }

private:
    bool Inflate(const char* Data, size_t Length,
                 const std::function<bool(const char*, size_t)>& Out, bool& Refused) {
        Stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data));
        Stream_.avail_in = static_cast<uInt>(Length);
        char Buffer[65536];
        while (Stream_.avail_in > 0) {
            if (Ended_) {
                // Another gzip member may follow; anything else after the end is not data.
                if (!Gzip_ || *Stream_.next_in != 0x1F || inflateReset(&Stream_) != Z_OK) {
                    Stream_.avail_in = 0;
                    return true;
                }
                Ended_ = false;
            }
            Stream_.next_out = reinterpret_cast<Bytef*>(Buffer);
            Stream_.avail_out = sizeof Buffer;
            const int Result = inflate(&Stream_, Z_NO_FLUSH);
            if (Result != Z_OK && Result != Z_STREAM_END && Result != Z_BUF_ERROR)
                return false;
            const size_t Produced = sizeof Buffer - Stream_.avail_out;
            if (Produced > 0 && !Out(Buffer, Produced)) {
                Refused = true;
                return false;
            }
            if (Result == Z_STREAM_END)
                Ended_ = true;
            else if (Result == Z_BUF_ERROR && Produced == 0)
                break;
        }
        return true;
    }

    bool Gzip_;
    bool Started_ = false;
    bool Ended_ = false;
    std::string Head_;
    z_stream Stream_{};
};

/// What one request's callbacks share with it.
struct TransferState {
    CURL* Handle = nullptr;
    const std::function<bool(const char*, size_t)>* Body = nullptr;
    const HttpClient::ProgressHandler* Progress = nullptr;
    /// The status line of the last reply ("HTTP/1.1 404 Not Found").
    std::string StatusLine;
    bool BadStatus = false;
    bool WriteFailed = false;
    bool Stopped = false;
    /// The most body bytes taken (0: no limit), the bytes taken so far, and whether the body ran
    /// past the limit.
    uint64_t MaxBody = 0;
    uint64_t Received = 0;
    bool TooLong = false;
    /// The Content-Encoding of the last reply, lower-cased; its decoder once the body starts;
    /// whether the body could not be decoded, or came in an encoding not decoded here.
    std::string Encoding;
    std::unique_ptr<BodyDecoder> Decoder;
    bool BodyStarted = false;
    bool BadEncoding = false;
    bool UnknownEncoding = false;
};

} // namespace

static void EnsureCurlInitialised() {
    static std::once_flag Once;
    std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

static long ResponseCode(CURL* Handle) {
    long Status = 0;
    curl_easy_getinfo(Handle, CURLINFO_RESPONSE_CODE, &Status);
    return Status;
}

static size_t OnHeader(char* Data, size_t Size, size_t Count, void* User) {
    auto* State = static_cast<TransferState*>(User);
    const size_t Length = Size * Count;
    std::string Line(Data, Length);
    if (Line.rfind("HTTP/", 0) == 0) {
        while (!Line.empty() && (Line.back() == '\r' || Line.back() == '\n' || Line.back() == ' '))
            Line.pop_back();
        State->StatusLine = Line;
        State->Encoding.clear();
    } else if (Line.size() > 17 && strncasecmp(Line.c_str(), "Content-Encoding:", 17) == 0) {
        std::string Value = Line.substr(17);
        while (!Value.empty() && std::isspace(static_cast<unsigned char>(Value.back())))
            Value.pop_back();
        Value.erase(0, Value.find_first_not_of(" \t"));
        for (char& C : Value)
            C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
        State->Encoding = Value;
    }
    return Length;
}

/// Hands decoded body bytes to the caller; false when they are refused.
static bool TakeBody(TransferState* State, const char* Data, size_t Length) {
    // A body longer than the caller can use is refused as it arrives, never held.
    State->Received += Length;
    if (State->MaxBody > 0 && State->Received > State->MaxBody) {
        State->TooLong = true;
        return false;
    }
    if (State->Body && !(*State->Body)(Data, Length)) {
        State->WriteFailed = true;
        return false;
    }
    return true;
}

static size_t OnBody(char* Data, size_t Size, size_t Count, void* User) {
    auto* State = static_cast<TransferState*>(User);
    const size_t Length = Size * Count;
    // An error reply's body must not end up in the caller's file.
    if (ResponseCode(State->Handle) != 200) {
        State->BadStatus = true;
        return 0;
    }
    if (!State->BodyStarted) {
        State->BodyStarted = true;
        const std::string& Encoding = State->Encoding;
        if (Encoding == "gzip" || Encoding == "x-gzip" || Encoding == "deflate") {
            State->Decoder = std::make_unique<BodyDecoder>(Encoding != "deflate");
        } else if (!Encoding.empty() && Encoding != "identity") {
            State->UnknownEncoding = true;
            return 0;
        }
    }
    if (!State->Decoder)
        return TakeBody(State, Data, Length) ? Length : 0;
    bool Refused = false;
    const std::function<bool(const char*, size_t)> Take = [State](const char* Part, size_t Size) {
        return TakeBody(State, Part, Size);
    };
    if (State->Decoder->Feed(Data, Length, Take, Refused))
        return Length;
    if (!Refused)
        State->BadEncoding = true;
    return 0;
}

static int OnProgress(void* User, curl_off_t DownloadTotal, curl_off_t DownloadNow, curl_off_t,
                      curl_off_t) {
    auto* State = static_cast<TransferState*>(User);
    if (!State->Progress || !*State->Progress)
        return 0;
    if ((*State->Progress)(static_cast<int64_t>(DownloadNow), static_cast<int64_t>(DownloadTotal)))
        return 0;
    State->Stopped = true;
    return 1;
}

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() = default;

void HttpClient::SetTimeouts(long ConnectSeconds, long StallSeconds) {
    ConnectSeconds_ = ConnectSeconds;
    StallSeconds_ = StallSeconds;
}

bool HttpClient::Perform(const std::string& Url, bool HeadOnly,
                         const std::function<bool(const char*, size_t)>& Body,
                         int64_t* ContentLength, const std::function<void(void*)>& Prepare) {
    EnsureCurlInitialised();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> Handle(curl_easy_init(),
                                                               &curl_easy_cleanup);
    if (!Handle)
        throw HttpError("Cannot start an HTTP request (" + RedactUrl(Url) + ")", 0);
    CURL* Curl = Handle.get();
    TransferState State;
    State.Handle = Curl;
    State.Body = &Body;
    State.Progress = &Progress_;
    State.MaxBody = MaxBodyBytes_;
    char ErrorText[CURL_ERROR_SIZE] = "";

    curl_easy_setopt(Curl, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, ErrorText);
    curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
    // A session file names the address: it must not reach local files or other protocols.
    curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(Curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(Curl, CURLOPT_FOLLOWLOCATION, FollowRedirects_ ? 1L : 0L);
    curl_easy_setopt(Curl, CURLOPT_MAXREDIRS, 10L);
    // The encodings decoded here are offered, and the body is handed over decoded: a file saved
    // as it was sent would be read as compressed bytes. The library's own decoding is not used:
    // it takes a compressed stream that stops short as a whole body.
    curl_easy_setopt(Curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(Curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT, ConnectSeconds_);
    curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_TIME, StallSeconds_);
    if (TotalSeconds_ > 0)
        curl_easy_setopt(Curl, CURLOPT_TIMEOUT, TotalSeconds_);
    // Verification stays on whatever the build's defaults are.
    curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CaFile_.empty())
        curl_easy_setopt(Curl, CURLOPT_CAINFO, CaFile_.c_str());
    if (!UserAgent_.empty())
        curl_easy_setopt(Curl, CURLOPT_USERAGENT, UserAgent_.c_str());
    if (HeadOnly)
        curl_easy_setopt(Curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(Curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(Curl, CURLOPT_HEADERDATA, &State);
    curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(Curl, CURLOPT_WRITEDATA, &State);
    curl_easy_setopt(Curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(Curl, CURLOPT_XFERINFODATA, &State);
    curl_easy_setopt(Curl, CURLOPT_NOPROGRESS, 0L);
    if (Prepare)
        Prepare(Curl);

    LastContentType_.clear();
    const CURLcode Code = curl_easy_perform(Curl);
    const long Status = ResponseCode(Curl);
    if (State.Stopped)
        return false;
    if (State.TooLong)
        throw HttpError("The answer of " + RedactUrl(Url) + " is longer than " +
                            std::to_string(MaxBodyBytes_) + " bytes; it is refused",
                        Status);
    if (State.WriteFailed)
        throw EInOutError("Cannot write the body of " + RedactUrl(Url));
    if (State.UnknownEncoding)
        throw HttpError("The answer of " + RedactUrl(Url) + " is encoded as \"" + State.Encoding +
                            "\", which is not read; it is refused",
                        Status);
    if (State.BadEncoding)
        throw HttpError("The answer of " + RedactUrl(Url) + " is not the " + State.Encoding +
                            " data it is declared to be; it is refused",
                        Status);
    if (Status != 200 && (Code == CURLE_OK || State.BadStatus)) {
        const std::string Reply =
            State.StatusLine.empty() ? "HTTP status " + std::to_string(Status) : State.StatusLine;
        throw HttpError(Reply + " (" + RedactUrl(Url) + ")", Status);
    }
    if (Code != CURLE_OK) {
        std::string Message = curl_easy_strerror(Code);
        if (ErrorText[0] != '\0')
            Message += std::string(": ") + ErrorText;
        throw HttpError(Message + " (" + RedactUrl(Url) + ")", Status, /*Incomplete=*/true);
    }
    if (State.Decoder && !State.Decoder->Ended())
        throw HttpError("The answer of " + RedactUrl(Url) + " ends before its " + State.Encoding +
                            " data does: it was cut short; it is refused",
                        Status);
    char* Type = nullptr;
    if (curl_easy_getinfo(Curl, CURLINFO_CONTENT_TYPE, &Type) == CURLE_OK && Type) {
        std::string Media = Type;
        Media = Media.substr(0, Media.find(';'));
        while (!Media.empty() && (Media.back() == ' ' || Media.back() == '\t'))
            Media.pop_back();
        for (char& C : Media)
            C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
        LastContentType_ = Media.substr(Media.find_first_not_of(" \t") == std::string::npos
                                            ? Media.size()
                                            : Media.find_first_not_of(" \t"));
    }
    if (ContentLength) {
        // Of the last reply only: the hops of a redirect chain announce their own bodies.
        curl_off_t Length = -1;
        curl_easy_getinfo(Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Length);
        *ContentLength = Length > 0 ? static_cast<int64_t>(Length) : 0;
    }
    return true;
}

int64_t HttpClient::GetContentLength(const std::string& Url) {
    int64_t Length = 0;
    Perform(Url, /*HeadOnly=*/true, {}, &Length);
    return Length;
}

bool HttpClient::DownloadToFile(const std::string& Url, const std::string& FileName) {
    std::unique_ptr<FILE, decltype(&std::fclose)> File(std::fopen(FileName.c_str(), "wb"),
                                                       &std::fclose);
    if (!File)
        throw EInOutError("Cannot create file \"" + FileName + "\": " + std::strerror(errno));
    const auto Write = [&File](const char* Data, size_t Length) {
        return std::fwrite(Data, 1, Length, File.get()) == Length;
    };
    const bool Completed = Perform(Url, /*HeadOnly=*/false, Write, nullptr);
    if (std::fclose(File.release()) != 0)
        throw EInOutError("Cannot write file \"" + FileName + "\": " + std::strerror(errno));
    return Completed;
}

std::string HttpClient::GetText(const std::string& Url) {
    std::string Text;
    const auto Append = [&Text](const char* Data, size_t Length) {
        Text.append(Data, Length);
        return true;
    };
    Perform(Url, /*HeadOnly=*/false, Append, nullptr);
    return Text;
}

std::string HttpClient::PostForm(const std::string& Url, const std::vector<FormField>& Fields) {
    EnsureCurlInitialised();
    std::string Body;
    for (const FormField& Field : Fields) {
        char* Name =
            curl_easy_escape(nullptr, Field.first.c_str(), static_cast<int>(Field.first.size()));
        char* Value =
            curl_easy_escape(nullptr, Field.second.c_str(), static_cast<int>(Field.second.size()));
        if (!Body.empty())
            Body += '&';
        Body += std::string(Name ? Name : "") + "=" + (Value ? Value : "");
        curl_free(Name);
        curl_free(Value);
    }
    std::string Reply;
    const auto Append = [&Reply](const char* Data, size_t Length) {
        Reply.append(Data, Length);
        return true;
    };
    const auto Prepare = [&Body](void* Handle) {
        curl_easy_setopt(Handle, CURLOPT_POST, 1L);
        curl_easy_setopt(Handle, CURLOPT_POSTFIELDS, Body.c_str());
        curl_easy_setopt(Handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body.size()));
    };
    Perform(Url, /*HeadOnly=*/false, Append, nullptr, Prepare);
    return Reply;
}

std::string HttpClient::PostMultipart(const std::string& Url, const std::vector<FormField>& Fields,
                                      const std::string& FileField, const std::string& FileName) {
    EnsureCurlInitialised();
    if (std::FILE* Probe = std::fopen(FileName.c_str(), "rb"))
        std::fclose(Probe);
    else
        throw EInOutError("Cannot open file \"" + FileName + "\": " + std::strerror(errno));
    std::string Reply;
    const auto Append = [&Reply](const char* Data, size_t Length) {
        Reply.append(Data, Length);
        return true;
    };
    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> Mime(nullptr, &curl_mime_free);
    const auto Prepare = [&](void* Handle) {
        Mime.reset(curl_mime_init(Handle));
        for (const FormField& Field : Fields) {
            curl_mimepart* Part = curl_mime_addpart(Mime.get());
            curl_mime_name(Part, Field.first.c_str());
            curl_mime_data(Part, Field.second.data(), Field.second.size());
        }
        curl_mimepart* Part = curl_mime_addpart(Mime.get());
        curl_mime_name(Part, FileField.c_str());
        curl_mime_filedata(Part, FileName.c_str());
        curl_easy_setopt(Handle, CURLOPT_MIMEPOST, Mime.get());
    };
    Perform(Url, /*HeadOnly=*/false, Append, nullptr, Prepare);
    return Reply;
}

std::string RedactUrl(const std::string& Url) {
    const size_t SchemeEnd = Url.find("://");
    const size_t AuthorityStart = SchemeEnd == std::string::npos ? 0 : SchemeEnd + 3;
    size_t AuthorityEnd = Url.find_first_of("/?#", AuthorityStart);
    if (AuthorityEnd == std::string::npos)
        AuthorityEnd = Url.size();
    std::string Authority = Url.substr(AuthorityStart, AuthorityEnd - AuthorityStart);
    if (const size_t At = Authority.rfind('@'); At != std::string::npos)
        Authority.erase(0, At + 1);
    std::string Rest = Url.substr(AuthorityEnd);
    if (const size_t QueryStart = Rest.find_first_of("?#"); QueryStart != std::string::npos)
        Rest.erase(QueryStart);
    return Url.substr(0, AuthorityStart) + Authority + Rest;
}
