#include "update/https_client.h"

#include "platform/qt_text.h"
#include "update/body_text.h"
#include "update/curl_library.h"
#include "update/transfer_error.h"

#include <QByteArrayList>
#include <QtGlobal>

#include <string>
#include <utility>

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

// "HTTP/1.1 404 Not Found" -> 404; 0 when the line has no status code.
int StatusCodeOf(const QByteArray& statusLine) {
    const QList<QByteArray> parts = statusLine.split(' ');
    if (parts.size() < 2) return 0;
    bool ok = false;
    const int code = parts[1].toInt(&ok);
    return ok ? code : 0;
}

std::string TextLimitMessage(std::size_t limit) {
    constexpr std::size_t kMiB = 1024 * 1024;
    const std::string size = limit % kMiB == 0 && limit > 0 ? std::to_string(limit / kMiB) + " MiB"
                                                            : std::to_string(limit) + " bytes";
    return "The server's answer is larger than " + size + "; the transfer was stopped.";
}

// An encoding the launcher did not ask for is refused rather than undone: a compressed
// answer could grow without bound behind the size checks, and a file's bytes must be the
// bytes that were published. Only chunked framing, and "identity", may appear.
bool EncodingWasAskedFor(const QByteArray& line, qsizetype nameLength, bool chunkedAllowed) {
    for (const QByteArray& coding : line.mid(nameLength).split(',')) {
        const QByteArray name = coding.trimmed().toLower();
        if (name.isEmpty() || name == "identity") continue;
        if (chunkedAllowed && name == "chunked") continue;
        return false;
    }
    return true;
}

}  // namespace

HttpsClient::HttpsClient(const HttpsClientOptions& options)
    : options_(options), stallWindow_(options.stallLimit) {}

void HttpsClient::SetUp() {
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
    const QByteArray certFile = qgetenv("SSL_CERT_FILE");
    const QByteArray certDir = qgetenv("SSL_CERT_DIR");
    if (!certFile.isEmpty() || !certDir.isEmpty()) {
        SetOption(h, CURLOPT_CAINFO, certFile.isEmpty() ? nullptr : certFile.constData());
        SetOption(h, CURLOPT_CAPATH, certDir.isEmpty() ? nullptr : certDir.constData());
    }

    // No Accept-Encoding is sent, so curl undoes no content encoding.
    SetOption(h, CURLOPT_ACCEPT_ENCODING, static_cast<const char*>(nullptr));
    // curl would add "Accept: */*" of its own; ours replaces it.
    const QByteArray lines[] = {
        QByteArray("Accept: ") + kAccept,
        QByteArray("User-Agent: ") + kUserAgent,
        QByteArray("AccessKey: ") + options.accessKey.toUtf8(),
    };
    for (const QByteArray& line : lines) {
        curl_slist* grown = curl::Library().slist_append(headers.get(), line.constData());
        if (grown == nullptr) {
            throw Exception(ErrorKind::Transfer, "Not enough memory for the request headers.");
        }
        (void)headers.release();
        headers.reset(grown);
    }
    SetOption(h, CURLOPT_HTTPHEADER, headers.get());

    SetOption(h, CURLOPT_ERRORBUFFER, errorBuffer_.data());
    SetOption(h, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    SetOption(h, CURLOPT_HEADERFUNCTION, &HttpsClient::OnHeader);
    SetOption(h, CURLOPT_HEADERDATA, this);
    SetOption(h, CURLOPT_WRITEFUNCTION, &HttpsClient::OnBody);
    SetOption(h, CURLOPT_WRITEDATA, this);
    SetOption(h, CURLOPT_PREREQFUNCTION, &HttpsClient::OnConnected);
    SetOption(h, CURLOPT_PREREQDATA, this);
    SetOption(h, CURLOPT_XFERINFOFUNCTION, &HttpsClient::OnProgress);
    SetOption(h, CURLOPT_XFERINFODATA, this);
    SetOption(h, CURLOPT_NOPROGRESS, 0L);
    // Only a handle set up whole is kept; a failed set-up is tried again by the next transfer.
    headers_ = std::move(headers);
    handle_ = std::move(handle);
}

HttpsClient::~HttpsClient() = default;

void HttpsClient::CurlDeleter::operator()(CURL* handle) const noexcept {
    // A handle or list exists only once the library was loaded, so these find it loaded.
    curl::Library().easy_cleanup(handle);
}

void HttpsClient::SlistDeleter::operator()(curl_slist* list) const noexcept {
    curl::Library().slist_free_all(list);
}

QString HttpsClient::GetText(const QString& url) {
    QByteArray body;
    // A text answer is held whole, so a server that sends without end must not take the
    // player's memory with it; files go to disk and are not limited.
    const BodySink collect = [this, &body](const char* data, std::size_t size) {
        if (size > options_.textLimit - static_cast<std::size_t>(body.size())) {
            throw Exception(ErrorKind::Transfer, TextLimitMessage(options_.textLimit));
        }
        body.append(data, static_cast<qsizetype>(size));
    };
    Perform(url, collect);
    const std::string_view bytes(body.constData(), static_cast<std::size_t>(body.size()));
    const std::string_view type(contentType_.constData(),
                                static_cast<std::size_t>(contentType_.size()));
    // Most answers are their own text; taken as they are, a large one is not held once more.
    QString text =
        ReadsAsItsBytes(bytes, type) ? ToQString(bytes) : ToQString(DecodeBody(bytes, type));
    // A signature is checked over the bytes as they came, not over their decoded text.
    lastTextBody_ = std::move(body);
    return text;
}

void HttpsClient::Get(const QString& url, const BodySink& sink) {
    Perform(url, sink);
}

void HttpsClient::Perform(const QString& url, const BodySink& sink) {
    if (!handle_) SetUp();
    CURL* h = handle_.get();
    const QByteArray address = url.toUtf8();
    SetOption(h, CURLOPT_URL, address.constData());

    errorBuffer_[0] = '\0';
    sink_ = &sink;
    statusCode_ = 0;
    statusLine_.clear();
    contentType_.clear();
    connected_ = false;
    lastCount_ = -1;
    received_ = 0;
    stallWindow_.Start(std::chrono::steady_clock::now(), 0);
    failure_ = nullptr;

    const CURLcode code = curl::Library().easy_perform(h);
    sink_ = nullptr;
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    if (code != CURLE_OK) {
        long osErrno = 0;
        curl::Library().easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
        throw TransferError(code, errorBuffer_.data(), osErrno);
    }
    if (!FinalStatusIsSuccess()) {
        throw Exception(ErrorKind::HttpStatus, ToUtf8(QString::fromLatin1(statusLine_)));
    }
}

std::size_t HttpsClient::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& client = *static_cast<HttpsClient*>(self);
    const std::size_t length = size * count;
    try {
        client.received_ += static_cast<std::int64_t>(length);
        client.stallWindow_.Received(std::chrono::steady_clock::now(), client.received_);
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(length)).trimmed();
        const QByteArray lower = line.toLower();
        // Each response (an interim 1xx included) starts with its status line; the last one
        // seen is the final answer's.
        if (line.startsWith("HTTP/")) {
            client.statusLine_ = line;
            client.statusCode_ = StatusCodeOf(line);
            client.contentType_.clear();
        } else if (lower.startsWith("content-type:")) {
            client.contentType_ = line.mid(13).trimmed();
        } else if ((lower.startsWith("transfer-encoding:") &&
                    !EncodingWasAskedFor(lower, 18, true)) ||
                   (lower.startsWith("content-encoding:") &&
                    !EncodingWasAskedFor(lower, 17, false))) {
            throw Exception(ErrorKind::Transfer,
                            "The server answered in an encoding the launcher did not ask for (" +
                                ToUtf8(QString::fromLatin1(line)) + ").");
        }
        return length;
    } catch (...) {
        client.failure_ = std::current_exception();
        return 0;
    }
}

std::size_t HttpsClient::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& client = *static_cast<HttpsClient*>(self);
    const std::size_t length = size * count;
    try {
        client.received_ += static_cast<std::int64_t>(length);
        client.stallWindow_.Received(std::chrono::steady_clock::now(), client.received_);
        // An error answer's body is read and dropped so the connection stays usable.
        if (client.FinalStatusIsSuccess() && client.sink_ != nullptr && *client.sink_) {
            (*client.sink_)(data, length);
        }
        return length;
    } catch (...) {
        client.failure_ = std::current_exception();
        return 0;
    }
}

int HttpsClient::OnConnected(void* self, char*, char*, int, int) {
    auto& client = *static_cast<HttpsClient*>(self);
    client.connected_ = true;
    client.stallWindow_.Start(std::chrono::steady_clock::now(), client.received_);
    return CURL_PREREQFUNC_OK;
}

int HttpsClient::OnProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t) {
    auto& client = *static_cast<HttpsClient*>(self);
    try {
        const auto now = std::chrono::steady_clock::now();
        if (dlNow != client.lastCount_) {
            client.lastCount_ = dlNow;
            if (client.progress_) client.progress_(static_cast<std::int64_t>(dlNow));
        }
        // Until the connection stands, the connect limit applies instead. A new
        // connection stands once TCP is up (a stalled TLS handshake counts as a stall); a
        // reused one only shows itself through the pre-request call.
        curl_off_t connectTime = 0;
        curl::Library().easy_getinfo(client.handle_.get(), CURLINFO_CONNECT_TIME_T, &connectTime);
        if (connectTime == 0 && !client.connected_) {
            client.stallWindow_.Start(now, client.received_);
            return 0;
        }
        // Every byte does not restart the limit: a server that trickles is cut off too.
        if (!client.stallWindow_.Stalled(now)) return 0;
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(client.options_.stallLimit);
        const QByteArray text =
            "Operation timed out: fewer than " +
            QByteArray::number(static_cast<qlonglong>(StallWindow::kLeastBytes)) +
            " bytes received in " + QByteArray::number(static_cast<qlonglong>(seconds.count())) +
            " seconds";
        client.failure_ =
            std::make_exception_ptr(TransferError(CURLE_OPERATION_TIMEDOUT, text.constData()));
        return 1;
    } catch (...) {
        client.failure_ = std::current_exception();
        return 1;
    }
}

}  // namespace qv
