#pragma once
// The HTTPS client behind every transfer of the launcher: one libcurl easy handle, configured
// once, that blocks the calling thread for each GET.

#include "update/stall_window.h"

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace qv {

/// What the client sends with every request and how long it waits for a silent server.
struct HttpsClientOptions {
    QString accessKey;  ///< sent as the AccessKey header
    /// Fewer than 1024 bytes over this long: time-out.
    std::chrono::milliseconds stallLimit{60'000};
    /// The most a text answer (GetText) may hold; a longer one fails the transfer.
    std::size_t textLimit = std::size_t{64} * 1024 * 1024;
    std::chrono::milliseconds connectLimit{21'000};  ///< no connection by then: time-out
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

    /// Keeps the options. libcurl is loaded and the handle set up by the first transfer, which
    /// also reads the trust store from the environment; a set-up that fails fails that transfer
    /// (qv::Exception, kind Transfer), and the next one tries again.
    explicit HttpsClient(const HttpsClientOptions& options);
    ~HttpsClient();
    HttpsClient(const HttpsClient&) = delete;
    HttpsClient& operator=(const HttpsClient&) = delete;

    /// Called during every transfer with the bytes received so far.
    void SetProgressHandler(ProgressHandler handler) { progress_ = std::move(handler); }

    /// GETs `url`; a 2xx answer gives its body decoded by the declared charset (Latin-1 when
    /// none or unknown). Any other final status, a transport failure or a body longer than
    /// the text limit throws qv::Exception.
    QString GetText(const QString& url);
    /// The body of the last GetText that succeeded, as the bytes that arrived.
    const QByteArray& LastTextBody() const { return lastTextBody_; }
    /// Lets go of the last body, for a caller that no longer needs it.
    void DropLastTextBody() { lastTextBody_ = QByteArray(); }

    /// GETs `url` and hands a 2xx answer's body to `sink` as it arrives, never holding it
    /// whole. Throws qv::Exception like GetText; an error answer's body is not handed on.
    void Get(const QString& url, const BodySink& sink);

  private:
    struct CurlDeleter {
        void operator()(CURL* handle) const noexcept;
    };
    struct SlistDeleter {
        void operator()(curl_slist* list) const noexcept;
    };

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnConnected(void* self, char* conn_primary_ip, char* conn_local_ip,
                           int conn_primary_port, int conn_local_port);
    static int OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);

    void SetUp();
    void Perform(const QString& url, const BodySink& sink);
    bool FinalStatusIsSuccess() const { return statusCode_ >= 200 && statusCode_ <= 299; }

    HttpsClientOptions options_;
    std::unique_ptr<CURL, CurlDeleter> handle_;
    std::unique_ptr<curl_slist, SlistDeleter> headers_;
    std::array<char, CURL_ERROR_SIZE> errorBuffer_{};
    ProgressHandler progress_;
    QByteArray lastTextBody_;

    // State of the transfer under way.
    const BodySink* sink_ = nullptr;
    int statusCode_ = 0;
    QByteArray statusLine_;
    QByteArray contentType_;
    bool connected_ = false;  // a connection stands (made or reused); the watchdog runs
    curl_off_t lastCount_ = -1;
    std::int64_t received_ = 0;  // header and body bytes of the answer so far
    StallWindow stallWindow_;
    std::exception_ptr failure_;  // raised inside a callback, rethrown after the transfer
};

}  // namespace qv
