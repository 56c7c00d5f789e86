#pragma once
// The HTTPS client behind every transfer: blocking GETs over verified TLS, no redirect, no
// encoding asked for. Answers go through the shared response reader, so that both platforms
// stop a transfer for the same reasons and in the same words.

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

class HttpsClient {
  public:
    /// Receives the cumulative count of body bytes received in the running transfer.
    using ProgressHandler = std::function<void(std::int64_t count)>;
    /// Receives each piece of a 2xx answer's body as it arrives; may throw to abort.
    using BodySink = std::function<void(const char* data, std::size_t size)>;

    /// The exact request header texts of every transfer.
    static constexpr const char* kAccept =
        "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

    virtual ~HttpsClient() = default;

    /// Called during every transfer with the bytes received so far.
    virtual void SetProgressHandler(ProgressHandler handler) = 0;

    /// GETs `url` (UTF-8) and gives a 2xx answer whole. Any other final status, a transport
    /// failure or a body longer than the text limit throws qv::Exception (kind HttpStatus with
    /// the status line, or kind Transfer).
    virtual TextAnswer GetText(const std::string& url) = 0;

    /// GETs `url` (UTF-8) and hands a 2xx answer's body to `sink` as it arrives, never holding
    /// it whole; a body that grows past `lengthLimit` (the length the listing gives) fails the
    /// transfer. Throws qv::Exception like GetText; an error answer's body is not handed on.
    virtual void Get(const std::string& url, const BodySink& sink,
                     std::optional<std::int64_t> lengthLimit = std::nullopt) = 0;
};

/// This platform's client. It keeps the options; its library is loaded and it sets itself up
/// by the first transfer, and a set-up that fails fails that transfer (qv::Exception, kind
/// Transfer) and is tried again by the next one.
std::unique_ptr<HttpsClient> MakeHttpsClient(const HttpsClientOptions& options);

}  // namespace qv
