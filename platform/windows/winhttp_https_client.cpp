// The HTTPS client on WinHTTP, in its blocking mode: one session, set up by the first transfer,
// whose connections WinHTTP keeps for the transfers that follow.

#include "platform/https_client.h"

#include "platform/error.h"
#include "platform/https_rules.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/winhttp_error.h"
#include "platform/windows/winhttp_handle.h"
#include "update/stall_window.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {
namespace {

using win::WinHttpHandle;

// Large enough that a loopback download is not held back by the number of reads, small enough
// to keep the memory of a download flat.
constexpr DWORD kReceiveBufferSize = 128 * 1024;

DWORD Milliseconds(std::chrono::milliseconds limit) {
    return static_cast<DWORD>(
        std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, 0x7fffffff));
}

void SetOption(HINTERNET handle, DWORD option, DWORD value) {
    if (!WinHttpSetOption(handle, option, &value, sizeof value)) {
        throw win::WinHttpError(GetLastError());
    }
}

// The header texts as the bytes that came: WinHTTP widens each byte of a header on its own.
std::string Latin1Bytes(std::wstring_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t c : text) bytes += c <= 0xFF ? static_cast<char>(c) : '?';
    return bytes;
}

class WinHttpHttpsClient final : public HttpsClient {
  public:
    explicit WinHttpHttpsClient(const HttpsClientOptions& options)
        : options_(options), stallWindow_(options.stallLimit) {}

    void SetProgressHandler(ProgressHandler handler) override { progress_ = std::move(handler); }
    TextAnswer GetText(const std::string& url) override;
    void Get(const std::string& url, const BodySink& sink) override { Perform(url, sink); }

  private:
    void SetUp();
    void Perform(const std::string& url, const BodySink& sink);
    // A request and the connection it goes over; the request is closed first.
    struct Request {
        WinHttpHandle connection;
        WinHttpHandle request;
    };
    Request OpenRequest(const std::string& url);
    // Reads the final answer's header lines: its status line and Content-Type, and an
    // encoding that was not asked for.
    void ReadHeaders(HINTERNET request);
    void ReadBody(HINTERNET request, const BodySink& sink);
    // The error for a failed call once the request is out: a server gone silent has stalled.
    Exception Failure(DWORD code) const;
    bool FinalStatusIsSuccess() const { return statusCode_ >= 200 && statusCode_ <= 299; }

    HttpsClientOptions options_;
    WinHttpHandle session_;
    ProgressHandler progress_;

    // State of the transfer under way.
    int statusCode_ = 0;
    std::string statusLine_;
    std::string contentType_;
    std::int64_t announcedLength_ = -1;  // the Content-Length, -1 when none was sent
    std::int64_t received_ = 0;          // header and body bytes of the answer so far
    StallWindow stallWindow_;
};

void WinHttpHttpsClient::SetUp() {
    const std::wstring agent = win::ToWide(kUserAgent);
    // The system's proxy settings, with its automatic detection where the system has it
    // (Windows 8.1 on); older systems refuse the access type and get the configured proxy.
    WinHttpHandle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session && GetLastError() == ERROR_INVALID_PARAMETER) {
        session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    }
    if (!session) throw win::WinHttpError(GetLastError());
    HINTERNET s = session.get();

    // TLS 1.2 is the floor; 1.3 where the system has it (an older one refuses the flag).
    SetOption(s, WINHTTP_OPTION_SECURE_PROTOCOLS, WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2);
    DWORD tls12And13 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    (void)WinHttpSetOption(s, WINHTTP_OPTION_SECURE_PROTOCOLS, &tls12And13, sizeof tls12And13);
    SetOption(s, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
    // The system alone would wait minutes for a host that drops packets; a server that stops
    // sending is cut off by the stall rule, which a read that waits as long enforces when
    // nothing at all comes.
    const DWORD connect = Milliseconds(options_.connectLimit);
    const DWORD stall = Milliseconds(options_.stallLimit);
    if (!WinHttpSetTimeouts(s, static_cast<int>(connect), static_cast<int>(connect),
                            static_cast<int>(stall), static_cast<int>(stall))) {
        throw win::WinHttpError(GetLastError());
    }
    // Only a session set up whole is kept; a failed set-up is tried again by the next transfer.
    session_ = std::move(session);
}

WinHttpHttpsClient::Request WinHttpHttpsClient::OpenRequest(const std::string& url) {
    const std::wstring wide = win::ToWide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
        throw win::WinHttpError(GetLastError());
    }
    // Plain HTTP is never spoken, whatever a listing names.
    if (parts.nScheme != INTERNET_SCHEME_HTTPS) {
        throw Exception(ErrorKind::Transfer, "Protocol \"" +
                                                 win::FromWide(std::wstring_view(
                                                     parts.lpszScheme, parts.dwSchemeLength)) +
                                                 "\" not supported");
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    // The connection handle only names the server: WinHTTP keeps the connections themselves
    // in the session, for the transfers that follow.
    WinHttpHandle connection(WinHttpConnect(session_.get(), host.c_str(), parts.nPort, 0));
    if (!connection) throw win::WinHttpError(GetLastError());
    WinHttpHandle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             WINHTTP_FLAG_SECURE));
    if (!request) throw win::WinHttpError(GetLastError());
    SetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES);
    // The wait for the answer's head has a limit of its own (90 s by default): a server that
    // takes the request and says nothing has stalled like one that stops in the body.
    SetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
              Milliseconds(options_.stallLimit));
    return Request{std::move(connection), std::move(request)};
}

TextAnswer WinHttpHttpsClient::GetText(const std::string& url) {
    TextAnswer answer;
    // Files go to disk and are not limited; a text answer is.
    Perform(url, https::TextCollector(answer.body, options_.textLimit));
    answer.contentType = std::move(contentType_);
    return answer;
}

void WinHttpHttpsClient::Perform(const std::string& url, const BodySink& sink) {
    if (!session_) SetUp();
    statusCode_ = 0;
    statusLine_.clear();
    contentType_.clear();
    announcedLength_ = -1;
    received_ = 0;
    if (progress_) progress_(0);

    const Request opened = OpenRequest(url);
    HINTERNET request = opened.request.get();
    // No Accept-Encoding is sent, so no encoding may come; WinHTTP sends the User-Agent of
    // the session.
    const std::wstring headers = win::ToWide(std::string("Accept: ") + kAccept +
                                             "\r\nAccessKey: " + options_.accessKey + "\r\n");
    if (!WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        throw win::WinHttpError(GetLastError());
    }
    // The request is out: from here a silent server has stalled.
    stallWindow_.Start(std::chrono::steady_clock::now(), 0);
    if (!WinHttpReceiveResponse(request, nullptr)) throw Failure(GetLastError());
    ReadHeaders(request);
    ReadBody(request, sink);
    if (!FinalStatusIsSuccess()) {
        throw Exception(ErrorKind::HttpStatus, https::Latin1ToUtf8(statusLine_));
    }
}

void WinHttpHttpsClient::ReadHeaders(HINTERNET request) {
    DWORD size = 0;
    (void)WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                              WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) throw win::WinHttpError(GetLastError());
    std::wstring wide(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                             wide.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
        throw win::WinHttpError(GetLastError());
    }
    wide.resize(size / sizeof(wchar_t));
    const std::string raw = Latin1Bytes(wide);
    received_ += static_cast<std::int64_t>(raw.size());
    stallWindow_.Received(std::chrono::steady_clock::now(), received_);

    std::string_view rest = raw;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t lineEnd = rest.find('\n');
        const std::string_view line = https::Trimmed(rest.substr(0, lineEnd));
        rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
        std::optional<std::string_view> value;
        if (first) {
            first = false;
            statusLine_ = line;
            statusCode_ = https::StatusCodeOf(line);
        } else if ((value = https::HeaderValue(line, "content-type"))) {
            contentType_ = *value;
        } else if ((value = https::HeaderValue(line, "content-length"))) {
            std::int64_t length = -1;
            const auto [end, error] =
                std::from_chars(value->data(), value->data() + value->size(), length);
            announcedLength_ =
                error == std::errc() && end == value->data() + value->size() ? length : -1;
        } else if (((value = https::HeaderValue(line, "transfer-encoding")) &&
                    !https::EncodingWasAskedFor(*value, true)) ||
                   ((value = https::HeaderValue(line, "content-encoding")) &&
                    !https::EncodingWasAskedFor(*value, false))) {
            throw Exception(ErrorKind::Transfer, https::EncodingRefusalMessage(line));
        }
    }
}

void WinHttpHttpsClient::ReadBody(HINTERNET request, const BodySink& sink) {
    std::vector<char> buffer(kReceiveBufferSize);
    std::int64_t count = 0;
    while (true) {
        // Waits for the next bytes, up to the stall limit when none come at all. A server that
        // closes the connection ends the wait at once. Wine's TLS layer reads a close_notify
        // as an empty record, though, so there a server that sends one and then holds the
        // connection open is only cut off by the stall limit: nothing WinHTTP shows tells it
        // from a server gone quiet, and a shorter wait would cut off slow ones.
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) throw Failure(GetLastError());
        if (available == 0) break;
        DWORD got = 0;
        if (!WinHttpReadData(request, buffer.data(), std::min(available, kReceiveBufferSize),
                             &got)) {
            throw Failure(GetLastError());
        }
        if (got == 0) break;
        const auto now = std::chrono::steady_clock::now();
        count += got;
        received_ += got;
        stallWindow_.Received(now, received_);
        if (progress_) progress_(count);
        // An error answer's body is read and dropped so the connection stays usable.
        if (FinalStatusIsSuccess() && sink) sink(buffer.data(), got);
        // Every byte does not restart the limit: a server that trickles is cut off too.
        if (stallWindow_.Stalled(now)) {
            throw Exception(ErrorKind::Transfer,
                            https::StallMessage(StallWindow::kLeastBytes, options_.stallLimit));
        }
    }
    // WinHTTP ends a body quietly when the connection breaks off early (a reset under Wine,
    // say), so the announced length is checked here, in the other platform's words.
    if (announcedLength_ > count) {
        throw Exception(ErrorKind::Transfer, "transfer closed with " +
                                                 std::to_string(announcedLength_ - count) +
                                                 " bytes remaining to read");
    }
}

Exception WinHttpHttpsClient::Failure(DWORD code) const {
    if (win::IsTimeOut(code)) {
        return Exception(ErrorKind::Transfer,
                         https::StallMessage(StallWindow::kLeastBytes, options_.stallLimit));
    }
    return win::WinHttpError(code);
}

}  // namespace

std::unique_ptr<HttpsClient> MakeHttpsClient(const HttpsClientOptions& options) {
    return std::make_unique<WinHttpHttpsClient>(options);
}

}  // namespace qv
