// The HTTPS client on WinHTTP, in its blocking mode: one session, set up by the first transfer,
// whose connections WinHTTP keeps for the transfers that follow.

#include "platform/https_client.h"

#include "platform/ascii_trim.h"
#include "platform/error.h"
#include "platform/https_rules.h"
#include "platform/response_reader.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/winhttp_error.h"
#include "platform/windows/winhttp_handle.h"

#include <algorithm>
#include <optional>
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
    explicit WinHttpHttpsClient(const HttpsClientOptions& options) : options_(options) {}

    void SetProgressHandler(ProgressHandler handler) override { progress_ = std::move(handler); }
    TextAnswer GetText(const std::string& url) override;
    void Download(const std::string& url, const DownloadAsk& ask, const HeadSink& head,
                  const BodySink& sink) override {
        https::ResponseReader reader(https::DownloadRules(options_, ask), sink, head);
        Perform(url, reader, https::DownloadHeaderLines(ask));
    }

  private:
    void SetUp();
    void Perform(const std::string& url, https::ResponseReader& reader,
                 const std::vector<std::string>& extraLines = {});
    // A request and the connection it goes over; the request is closed first.
    struct Request {
        WinHttpHandle connection;
        WinHttpHandle request;
    };
    Request OpenRequest(const std::string& url);
    // Hands the final answer's header lines to the reader.
    static void ReadHeaders(HINTERNET request, https::ResponseReader& reader);
    void ReadBody(HINTERNET request, https::ResponseReader& reader);
    // The error for a failed call once the request is out: a server gone silent has stalled.
    Exception Failure(DWORD code, const https::ResponseReader& reader) const;

    HttpsClientOptions options_;
    WinHttpHandle session_;
    ProgressHandler progress_;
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
    // The system alone would wait minutes for a host that drops packets; a silent server is
    // cut off by the stall rule instead.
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
    // WinHTTP's own bound on the head, set to the reader's so that both say the same.
    SetOption(request.get(), WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE,
              static_cast<DWORD>(https::kHeadLimit));
    return Request{std::move(connection), std::move(request)};
}

TextAnswer WinHttpHttpsClient::GetText(const std::string& url) {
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

void WinHttpHttpsClient::Perform(const std::string& url, https::ResponseReader& reader,
                                 const std::vector<std::string>& extraLines) {
    if (!session_) SetUp();
    if (progress_) progress_(0);

    const Request opened = OpenRequest(url);
    HINTERNET request = opened.request.get();
    // WinHTTP's own decompression stays off (it is off unless asked): a download's gzip is the
    // shared reader's to decode, within its bounds. WinHTTP sends the User-Agent of the session.
    std::string lines =
        std::string("Accept: ") + kAccept + "\r\nAccessKey: " + options_.accessKey + "\r\n";
    for (const std::string& line : extraLines) lines += line + "\r\n";
    const std::wstring headers = win::ToWide(lines);
    if (!WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        throw win::WinHttpError(GetLastError());
    }
    // The request is out: from here a silent server has stalled.
    reader.Connected(std::chrono::steady_clock::now());
    if (!WinHttpReceiveResponse(request, nullptr)) throw Failure(GetLastError(), reader);
    ReadHeaders(request, reader);
    ReadBody(request, reader);
    reader.Finish();
}

void WinHttpHttpsClient::ReadHeaders(HINTERNET request, https::ResponseReader& reader) {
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
    const auto now = std::chrono::steady_clock::now();
    // WinHTTP keeps the final answer's head alone, ending in its empty line.
    std::string_view rest = raw;
    bool ended = false;
    while (!rest.empty()) {
        const std::size_t lineEnd = rest.find('\n');
        const std::string_view line =
            rest.substr(0, lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
        rest.remove_prefix(line.size());
        reader.HeadLine(line, now);
        ended = ascii::Trimmed(line).empty();
    }
    if (!ended) reader.HeadLine("\r\n", now);
}

void WinHttpHttpsClient::ReadBody(HINTERNET request, https::ResponseReader& reader) {
    std::vector<char> buffer(kReceiveBufferSize);
    while (true) {
        // Waits up to the stall limit; see "Wine and close_notify" in the README for why a
        // shorter wait would not do.
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) throw Failure(GetLastError(), reader);
        if (available == 0) break;
        DWORD got = 0;
        if (!WinHttpReadData(request, buffer.data(), std::min(available, kReceiveBufferSize),
                             &got)) {
            throw Failure(GetLastError(), reader);
        }
        if (got == 0) break;
        reader.Body(buffer.data(), got, std::chrono::steady_clock::now());
        if (progress_) progress_(reader.deliveredCount());
    }
}

Exception WinHttpHttpsClient::Failure(DWORD code, const https::ResponseReader& reader) const {
    if (win::IsTimeOut(code)) return reader.StallError();
    if (code == ERROR_WINHTTP_HEADER_SIZE_OVERFLOW && !reader.headComplete()) {
        return Exception(ErrorKind::Transfer, https::HeadLimitMessage());
    }
    return win::WinHttpError(code);
}

}  // namespace

std::unique_ptr<HttpsClient> MakeHttpsClient(const HttpsClientOptions& options) {
    return std::make_unique<WinHttpHttpsClient>(options);
}

}  // namespace qv
