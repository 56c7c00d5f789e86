#pragma once
// The HTTPS client behind every transfer: blocking GETs over verified TLS, no redirect, no
// encoding asked for but a download's gzip. Answers go through the shared response reader, so
// that both platforms stop, decode and word a transfer alike.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv {

/// What the client sends with every request and how long it waits for a silent server.
struct HttpsClientOptions {
    std::string accessKey;  ///< sent as the AccessKey header
    /// A stretch this long that brings too few bytes (see minimumRateBytesPerSecond): time-out.
    std::chrono::milliseconds stallLimit{60'000};
    /// The most a text answer (GetText) may hold; a longer one fails the transfer.
    std::size_t textLimit = std::size_t{64} * 1024 * 1024;
    std::chrono::milliseconds connectLimit{21'000};  ///< no connection by then: time-out
    /// Each stall window must bring this rate over its whole length, and at least 1024 bytes.
    std::int64_t minimumRateBytesPerSecond = 4096;
};

/// A 2xx answer held whole.
struct TextAnswer {
    std::string body;         ///< the bytes as they arrived, undecoded
    std::string contentType;  ///< the Content-Type header's value; empty when none was sent
};

/// What a download asks of the server beyond the plain GET.
struct DownloadAsk {
    /// The whole file's length: the decoded body may not grow past it (past what is left of it,
    /// for the rest of a file); nullopt: no bound.
    std::optional<std::int64_t> lengthLimit;
    /// Asks `Accept-Encoding: gzip`; a gzip answer is decoded as it arrives.
    bool gzip = false;
    /// The rest of a file from this byte on (`Range: bytes=N-`), sent only with `ifRange`.
    std::optional<std::int64_t> rangeFrom;
    /// The validator of the bytes already held (`If-Range`): a changed file comes whole.
    std::string ifRange;
};

/// What the final answer's head says that a download needs to decide what its body is.
struct AnswerHead {
    int status = 0;
    bool gzip = false;         ///< the body is gzip-encoded (and is decoded on its way)
    std::string contentRange;  ///< the Content-Range value; empty when none was sent
    std::string etag;          ///< the ETag value as sent, quotes included
    std::string lastModified;  ///< the Last-Modified value as sent
};

class HttpsClient {
  public:
    /// Receives the cumulative count of body bytes received in the running transfer.
    using ProgressHandler = std::function<void(std::int64_t count)>;
    /// Receives each piece of a 2xx answer's body as it arrives; may throw to abort.
    using BodySink = std::function<void(const char* data, std::size_t size)>;
    /// Receives the final answer's head, whatever its status, before any of its body; may
    /// throw to abort.
    using HeadSink = std::function<void(const AnswerHead& head)>;

    /// The exact request header texts of every transfer.
    static constexpr const char* kAccept =
        "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

    virtual ~HttpsClient() = default;

    /// Called during every transfer with the (decoded) body bytes received so far.
    virtual void SetProgressHandler(ProgressHandler handler) = 0;

    /// GETs `url` (UTF-8) and gives a 2xx answer whole. Any other final status, a transport
    /// failure or a body longer than the text limit throws qv::Exception (kind HttpStatus with
    /// the status line, or kind Transfer).
    virtual TextAnswer GetText(const std::string& url) = 0;

    /// GETs `url` (UTF-8) and hands a 2xx answer's body to `sink` as it arrives, never holding
    /// it whole; a body that grows past `lengthLimit` (the length the listing gives) fails the
    /// transfer. Throws qv::Exception like GetText; an error answer's body is not handed on.
    void Get(const std::string& url, const BodySink& sink,
             std::optional<std::int64_t> lengthLimit = std::nullopt) {
        DownloadAsk ask;
        ask.lengthLimit = lengthLimit;
        Download(url, ask, {}, sink);
    }

    /// As Get, with what `ask` asks for: `head` hears the final answer's head first, and `sink`
    /// gets the body decoded. A 206 is a success like a 200; which one came is `head`'s to judge.
    virtual void Download(const std::string& url, const DownloadAsk& ask, const HeadSink& head,
                          const BodySink& sink) = 0;
};

/// This platform's client. It keeps the options; its library is loaded and it sets itself up
/// by the first transfer, and a set-up that fails fails that transfer (qv::Exception, kind
/// Transfer) and is tried again by the next one.
std::unique_ptr<HttpsClient> MakeHttpsClient(const HttpsClientOptions& options);

}  // namespace qv
