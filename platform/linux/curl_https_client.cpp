// The HTTPS client on libcurl: one easy handle, configured once, that blocks the calling
// thread for each GET.

#include "platform/https_client.h"

#include "platform/error.h"
#include "platform/https_rules.h"
#include "platform/linux/curl_library.h"
#include "platform/linux/transfer_error.h"
#include "platform/response_reader.h"

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {
namespace {

// Large enough that a loopback download is not held back by the number of callbacks, small
// enough to keep the memory of a download flat.
constexpr long kReceiveBufferSize = 128 * 1024;

template <typename Value>
void SetOption(CURL* handle, CURLoption option, Value value) {
    if (curl::Library().easy_setopt(handle, option, value) != CURLE_OK) {
        throw Exception(ErrorKind::Transfer, "libcurl refused an option the launcher needs");
    }
}

// The variable's value; empty when it is not set.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

class CurlHttpsClient final : public HttpsClient {
  public:
    explicit CurlHttpsClient(const HttpsClientOptions& options) : options_(options) {}

    void SetProgressHandler(ProgressHandler handler) override { progress_ = std::move(handler); }
    TextAnswer GetText(const std::string& url) override;
    void Download(const std::string& url, const DownloadAsk& ask, const HeadSink& head,
                  const BodySink& sink) override {
        https::ResponseReader reader(https::DownloadRules(options_, ask), sink, head);
        Perform(url, reader, https::DownloadHeaderLines(ask));
    }

  private:
    struct CurlDeleter {
        // A handle or list exists only once the library was loaded, so these find it loaded.
        void operator()(CURL* handle) const noexcept { curl::Library().easy_cleanup(handle); }
    };
    struct SlistDeleter {
        void operator()(curl_slist* list) const noexcept { curl::Library().slist_free_all(list); }
    };

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnConnected(void* self, char* conn_primary_ip, char* conn_local_ip,
                           int conn_primary_port, int conn_local_port);
    static int OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);
    template <typename Action>
    bool Guarded(Action&& action) noexcept;

    void SetUp();
    void Perform(const std::string& url, https::ResponseReader& reader,
                 const std::vector<std::string>& extraLines = {});
    static std::unique_ptr<curl_slist, SlistDeleter> HeaderList(
        const std::vector<std::string>& lines);

    HttpsClientOptions options_;
    std::unique_ptr<CURL, CurlDeleter> handle_;
    std::unique_ptr<curl_slist, SlistDeleter> headers_;
    std::vector<std::string> headerLines_;
    std::array<char, CURL_ERROR_SIZE> errorBuffer_{};
    ProgressHandler progress_;

    // State of the transfer under way.
    https::ResponseReader* reader_ = nullptr;
    bool connected_ = false;  // a connection stands (made or reused); the watchdog runs
    curl_off_t lastCount_ = -1;
    std::exception_ptr failure_;  // raised inside a callback, rethrown after the transfer
};

void CurlHttpsClient::SetUp() {
    const HttpsClientOptions& options = options_;
    std::unique_ptr<CURL, CurlDeleter> handle(curl::Library().easy_init());
    if (!handle) {
        throw Exception(ErrorKind::Transfer, "libcurl cannot create a transfer handle");
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    CURL* h = handle.get();

    // Every request is a plain HTTP/1.1 GET over verified TLS, and nothing else.
    SetOption(h, CURLOPT_PROTOCOLS_STR, "https");
    SetOption(h, CURLOPT_HTTPGET, 1L);
    SetOption(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    SetOption(h, CURLOPT_FOLLOWLOCATION, 0L);
    SetOption(h, CURLOPT_NOSIGNAL, 1L);
    // The system alone would wait minutes for a host that drops packets.
    SetOption(h, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectLimit.count()));
    // The environment's proxy variables are ignored: transfers always go direct.
    SetOption(h, CURLOPT_PROXY, "");
    SetOption(h, CURLOPT_NOPROXY, "*");

    SetOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
    SetOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // TLS 1.0 and 1.1 are refused by the system's OpenSSL policy; 1.2 is the floor.
    SetOption(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2) | CURL_SSLVERSION_MAX_DEFAULT);
    // OpenSSL's convention: when either variable names a trust store, it alone is trusted.
    const std::string certFile = Environment("SSL_CERT_FILE");
    const std::string certDir = Environment("SSL_CERT_DIR");
    if (!certFile.empty() || !certDir.empty()) {
        SetOption(h, CURLOPT_CAINFO, certFile.empty() ? nullptr : certFile.c_str());
        SetOption(h, CURLOPT_CAPATH, certDir.empty() ? nullptr : certDir.c_str());
    }

    // curl undoes no content encoding: a download's gzip is the shared reader's to decode.
    SetOption(h, CURLOPT_ACCEPT_ENCODING, static_cast<const char*>(nullptr));
    SetOption(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // curl would add "Accept: */*" of its own; ours replaces it.
    std::vector<std::string> lines = {
        std::string("Accept: ") + kAccept,
        std::string("User-Agent: ") + kUserAgent,
        "AccessKey: " + options.accessKey,
    };
    headers = HeaderList(lines);
    SetOption(h, CURLOPT_HTTPHEADER, headers.get());

    SetOption(h, CURLOPT_ERRORBUFFER, errorBuffer_.data());
    SetOption(h, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    SetOption(h, CURLOPT_HEADERFUNCTION, &CurlHttpsClient::OnHeader);
    SetOption(h, CURLOPT_HEADERDATA, this);
    SetOption(h, CURLOPT_WRITEFUNCTION, &CurlHttpsClient::OnBody);
    SetOption(h, CURLOPT_WRITEDATA, this);
    SetOption(h, CURLOPT_PREREQFUNCTION, &CurlHttpsClient::OnConnected);
    SetOption(h, CURLOPT_PREREQDATA, this);
    SetOption(h, CURLOPT_XFERINFOFUNCTION, &CurlHttpsClient::OnProgress);
    SetOption(h, CURLOPT_XFERINFODATA, this);
    SetOption(h, CURLOPT_NOPROGRESS, 0L);
    // Only a handle set up whole is kept; a failed set-up is tried again by the next transfer.
    headerLines_ = std::move(lines);
    headers_ = std::move(headers);
    handle_ = std::move(handle);
}

TextAnswer CurlHttpsClient::GetText(const std::string& url) {
    TextAnswer answer;
    // Files go to disk and are bound by their listed length; a text answer by the text cap.
    const BodySink collect = [&answer](const char* data, std::size_t size) {
        answer.body.append(data, size);
    };
    https::ResponseReader reader(https::TextRules(options_), collect);
    Perform(url, reader);
    answer.contentType = reader.contentType();
    return answer;
}

std::unique_ptr<curl_slist, CurlHttpsClient::SlistDeleter> CurlHttpsClient::HeaderList(
    const std::vector<std::string>& lines) {
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& line : lines) {
        curl_slist* grown = curl::Library().slist_append(headers.get(), line.c_str());
        if (grown == nullptr) {
            throw Exception(ErrorKind::Transfer, "Not enough memory for the request headers.");
        }
        (void)headers.release();
        headers.reset(grown);
    }
    return headers;
}

void CurlHttpsClient::Perform(const std::string& url, https::ResponseReader& reader,
                              const std::vector<std::string>& extraLines) {
    if (!handle_) SetUp();
    CURL* h = handle_.get();
    SetOption(h, CURLOPT_URL, url.c_str());
    // A download's own lines go with this request alone; the next one sends the common ones.
    std::unique_ptr<curl_slist, SlistDeleter> requestHeaders;
    if (!extraLines.empty()) {
        std::vector<std::string> lines = headerLines_;
        lines.insert(lines.end(), extraLines.begin(), extraLines.end());
        requestHeaders = HeaderList(lines);
    }
    SetOption(h, CURLOPT_HTTPHEADER, requestHeaders ? requestHeaders.get() : headers_.get());

    errorBuffer_[0] = '\0';
    reader_ = &reader;
    connected_ = false;
    lastCount_ = -1;
    failure_ = nullptr;

    const CURLcode code = curl::Library().easy_perform(h);
    reader_ = nullptr;
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    if (code != CURLE_OK) {
        // libcurl refuses a single header line past its own bound before the line reaches us,
        // and says only that memory ran out.
        if (code == CURLE_OUT_OF_MEMORY && !reader.headComplete()) {
            throw Exception(ErrorKind::Transfer, https::HeadLimitMessage());
        }
        long osErrno = 0;
        curl::Library().easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
        throw TransferError(code, errorBuffer_.data(), osErrno);
    }
    reader.Finish();
}

// Whatever a callback throws stops the transfer (its return value says so to libcurl) and is
// thrown again once easy_perform has returned.
template <typename Action>
bool CurlHttpsClient::Guarded(Action&& action) noexcept {
    try {
        action();
        return true;
    } catch (...) {
        failure_ = std::current_exception();
        return false;
    }
}

std::size_t CurlHttpsClient::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& client = *static_cast<CurlHttpsClient*>(self);
    const std::size_t length = size * count;
    const bool ok = client.Guarded([&] {
        client.reader_->HeadLine(std::string_view(data, length), std::chrono::steady_clock::now());
    });
    return ok ? length : 0;
}

std::size_t CurlHttpsClient::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& client = *static_cast<CurlHttpsClient*>(self);
    const std::size_t length = size * count;
    const bool ok = client.Guarded(
        [&] { client.reader_->Body(data, length, std::chrono::steady_clock::now()); });
    return ok ? length : 0;
}

int CurlHttpsClient::OnConnected(void* self, char*, char*, int, int) {
    auto& client = *static_cast<CurlHttpsClient*>(self);
    client.connected_ = true;
    client.reader_->Connected(std::chrono::steady_clock::now());
    return CURL_PREREQFUNC_OK;
}

int CurlHttpsClient::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& client = *static_cast<CurlHttpsClient*>(self);
    const bool ok = client.Guarded([&] {
        const auto now = std::chrono::steady_clock::now();
        // The decoded count: a compressed download's bar still ends at the file's size.
        const curl_off_t delivered = client.reader_->deliveredCount();
        if (delivered != client.lastCount_) {
            client.lastCount_ = delivered;
            if (client.progress_) client.progress_(static_cast<std::int64_t>(delivered));
        }
        // Until TCP is up the connect limit applies instead (a stalled TLS handshake is a
        // stall); a reused connection only shows itself through the pre-request call.
        curl_off_t connectTime = 0;
        curl::Library().easy_getinfo(client.handle_.get(), CURLINFO_CONNECT_TIME_T, &connectTime);
        if (connectTime == 0 && !client.connected_) {
            client.reader_->Connected(now);
            return;
        }
        client.reader_->Tick(now);
    });
    return ok ? 0 : 1;
}

}  // namespace

std::unique_ptr<HttpsClient> MakeHttpsClient(const HttpsClientOptions& options) {
    return std::make_unique<CurlHttpsClient>(options);
}

}  // namespace qv
