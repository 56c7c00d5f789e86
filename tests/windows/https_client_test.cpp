// The WinHTTP client against the project's TLS test service (tests/fixtures/tls_service.py),
// which tests/windows/https_service_run.sh starts beside this program and describes in the
// environment. The service's test CA is trusted in the build's Wine prefix for the run.

#include "platform/https_client.h"
#include "platform/error.h"
#include "platform/https_rules.h"
#include "platform/library_preload.h"
#include "platform/stall_window.h"
#include "platform/windows/wide_text.h"
#include "tests/support/response_rule_cases.h"
#include "tests/windows/files_temp_folder.h"
#include "update/download_target.h"

#include <windows.h>

#include <wincrypt.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct StoreCloser {
    void operator()(HCERTSTORE store) const noexcept { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;
struct CertificateFreer {
    void operator()(PCCERT_CONTEXT certificate) const noexcept {
        CertFreeCertificateContext(certificate);
    }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFreer>;

// The machine's root store in the registry, where WinHTTP looks for the CAs it trusts. It is
// opened as itself: Wine deletes nothing through the collection the system store opens.
Store MachineRoot() {
    return Store(CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                               CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT"));
}

// The service's CA in the machine's root store while the tests run, as a player's system
// trusts the real service's; taken out again at the end, so runs leave no CA behind. A store
// is written out only once nothing refers to it, so no context of it is kept meanwhile.
class HttpsClient : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::string pem = ReadFile(Variable("QV_TEST_CA_FILE"));
        ASSERT_FALSE(pem.empty()) << "run through tests/windows/https_service_run.sh";
        DWORD size = 0;
        ASSERT_TRUE(CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()),
                                         CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                                         nullptr));
        caDer().resize(size);
        ASSERT_TRUE(CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()),
                                         CRYPT_STRING_BASE64HEADER, caDer().data(), &size, nullptr,
                                         nullptr));
        const Store root = MachineRoot();
        ASSERT_TRUE(root) << GetLastError();
        ASSERT_TRUE(CertAddEncodedCertificateToStore(root.get(), X509_ASN_ENCODING, caDer().data(),
                                                     size, CERT_STORE_ADD_REPLACE_EXISTING,
                                                     nullptr))
            << GetLastError();
    }
    static void TearDownTestSuite() {
        const Store root = MachineRoot();
        const Certificate ca(CertCreateCertificateContext(X509_ASN_ENCODING, caDer().data(),
                                                          static_cast<DWORD>(caDer().size())));
        if (!root || !ca) return;
        PCCERT_CONTEXT found = CertFindCertificateInStore(root.get(), X509_ASN_ENCODING, 0,
                                                          CERT_FIND_EXISTING, ca.get(), nullptr);
        // Deleting frees the found context too.
        if (found != nullptr) CertDeleteCertificateFromStore(found);
    }

  private:
    static std::vector<BYTE>& caDer() {
        static std::vector<BYTE> der;
        return der;
    }
};

std::string Url(const std::string& path, const char* port = "QV_TEST_HTTPS_PORT") {
    return "https://localhost:" + Variable(port) + path;
}

// The service's answer rules for the next requests (see tls_service.py).
void SetRules(const std::string& json) {
    std::ofstream(Variable("QV_TEST_CONTROL_DIR") + "\\rules.json", std::ios::binary) << json;
}

// Every request the service has had, one JSON object a line.
std::string Requests() {
    return ReadFile(Variable("QV_TEST_CONTROL_DIR") + "\\requests.jsonl");
}

std::unique_ptr<qv::HttpsClient> Client(qv::HttpsClientOptions options = {}) {
    if (options.accessKey.empty()) options.accessKey = "test key";
    return qv::MakeHttpsClient(options);
}

// The error a call throws; fails the test when it throws none or another kind.
template <typename Call>
qv::Exception ErrorOf(Call call) {
    try {
        call();
    } catch (const qv::Exception& error) {
        return error;
    }
    ADD_FAILURE() << "no qv::Exception";
    return qv::Exception(qv::ErrorKind::Os, "none");
}

TEST_F(HttpsClient, GivesTwoHundredsWholeAndEveryOtherStatusAsItsLine) {
    SetRules(R"({"paths": {
        "/text": {"body": "hello, 世界", "contentType": "text/plain; charset=utf-8"},
        "/chunked": {"body": "in pieces", "chunked": true},
        "/empty": {"body": ""},
        "/moved": {"status": 302, "headers": {"Location": "/elsewhere"}, "body": "see there"},
        "/forbidden": {"status": 403, "body": "no"},
        "/teapot": {"status": 418, "body": "short and stout"}
    }})");
    struct Case {
        const char* path;
        std::string body;  // of a 2xx
        std::string contentType;
        std::string statusLine;  // of any other answer
    };
    const Case cases[] = {
        {"/text", "hello, 世界", "text/plain; charset=utf-8", ""},
        {"/chunked", "in pieces", "text/plain", ""},
        {"/empty", "", "text/plain", ""},
        {"/moved", "", "", "HTTP/1.1 302 Found"},  // not followed
        {"/forbidden", "", "", "HTTP/1.1 403 Forbidden"},
        {"/nothing-here", "", "", "HTTP/1.1 404 Not Found"},
        {"/teapot", "", "", "HTTP/1.1 418 I'm a Teapot"},
    };
    const auto client = Client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.statusLine.empty()) {
            const qv::TextAnswer answer = client->GetText(Url(c.path));
            EXPECT_EQ(answer.body, c.body);
            EXPECT_EQ(answer.contentType, c.contentType);
        } else {
            const qv::Exception error = ErrorOf([&] { client->GetText(Url(c.path)); });
            EXPECT_EQ(error.kind(), qv::ErrorKind::HttpStatus);
            EXPECT_EQ(error.message(), c.statusLine);
            // An error answer's body never reaches the sink.
            bool handed = false;
            ErrorOf([&] {
                client->Get(Url(c.path), [&](const char*, std::size_t) { handed = true; });
            });
            EXPECT_FALSE(handed);
        }
    }
    EXPECT_EQ(Requests().find("/elsewhere"), std::string::npos);
}

// Wine keeps its own settings under this key of every prefix.
bool UnderWine() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Wine", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// What the service sent of the last endless answer on `path`; -1 before it has said.
std::int64_t SentBytes(const std::string& path) {
    const std::string log = ReadFile(Variable("QV_TEST_CONTROL_DIR") + "\\sent.jsonl");
    const std::string key = "{\"path\": \"" + path + "\", \"bytes\": ";
    const std::size_t at = log.rfind(key);
    if (at == std::string::npos) return -1;
    return std::stoll(log.substr(at + key.size()));
}

TEST_F(HttpsClient, ReadsEveryAnswerByTheSameRulesAsTheOtherPlatform) {
    qv::test::RunResponseRuleCases({
        .setRules = [](const std::string& json) { SetRules(json); },
        .url = [](const std::string& path) { return Url(path); },
        .sentBytes = [](const std::string& path) { return SentBytes(path); },
        // Windows' own WinHTTP refuses such a head (ERROR_WINHTTP_HEADER_SIZE_OVERFLOW).
        .overlongHeadLineVanishes = UnderWine(),
    });
}

TEST_F(HttpsClient, SendsTheAccessKeyAndTheHeadersOfEveryPlatform) {
    SetRules(R"({"accessKey": "s3cret key", "paths": {"/keyed": {"body": "in"}}})");
    qv::HttpsClientOptions options;
    options.accessKey = "s3cret key";
    EXPECT_EQ(Client(options)->GetText(Url("/keyed")).body, "in");
    const std::string log = Requests();
    const std::string last = log.substr(log.rfind("{\"method\""));
    EXPECT_NE(last.find(R"("AccessKey": "s3cret key")"), std::string::npos) << last;
    EXPECT_NE(last.find(std::string(R"("Accept": ")") + qv::HttpsClient::kAccept + '"'),
              std::string::npos)
        << last;
    EXPECT_NE(last.find(std::string(R"("User-Agent": ")") + qv::HttpsClient::kUserAgent + '"'),
              std::string::npos)
        << last;
    EXPECT_EQ(last.find("Accept-Encoding"), std::string::npos) << last;
    EXPECT_EQ(last.find("Cookie"), std::string::npos) << last;

    options.accessKey = "another key";
    const qv::Exception refused = ErrorOf([&] { Client(options)->GetText(Url("/keyed")); });
    EXPECT_EQ(refused.message(), "HTTP/1.1 403 Forbidden");
}

TEST_F(HttpsClient, RefusesAnEncodingItDidNotAskFor) {
    SetRules(R"({"paths": {
        "/gzip": {"body": "packed", "gzip": true, "headers": {"Content-Encoding": "gzip"}},
        "/identity": {"body": "plain", "headers": {"Content-Encoding": "identity"}}
    }})");
    const auto client = Client();
    const qv::Exception error = ErrorOf([&] { client->GetText(Url("/gzip")); });
    EXPECT_EQ(error.kind(), qv::ErrorKind::Transfer);
    EXPECT_EQ(error.message(), qv::https::EncodingRefusalMessage("Content-Encoding: gzip"));
    EXPECT_EQ(client->GetText(Url("/identity")).body, "plain");
}

TEST_F(HttpsClient, RefusesAServerItCannotTrustOrReach) {
    SetRules("{}");
    const auto client = Client();
    const qv::Exception untrusted =
        ErrorOf([&] { client->GetText(Url("/launcher/", "QV_TEST_HTTPS_UNTRUSTED_PORT")); });
    EXPECT_EQ(untrusted.kind(), qv::ErrorKind::Transfer);
    EXPECT_TRUE(untrusted.message().starts_with("SSL")) << untrusted.message();

    const qv::Exception closed =
        ErrorOf([&] { client->GetText(Url("/launcher/", "QV_TEST_HTTPS_CLOSED_PORT")); });
    EXPECT_EQ(closed.kind(), qv::ErrorKind::Transfer);
    EXPECT_TRUE(closed.message().starts_with("Couldn't connect to server")) << closed.message();

    const qv::Exception plain = ErrorOf([&] { client->GetText("http://localhost/"); });
    EXPECT_EQ(plain.message(), "Protocol \"http\" not supported");

    // The same client still works: a failure spoils nothing.
    EXPECT_FALSE(client->GetText(Url("/launcher/")).body.empty());
}

TEST_F(HttpsClient, ThePreloadChangesNothingThatIsTrustedOrRefused) {
    SetRules("{}");
    const auto before = Client();  // the launcher makes its client before the preload
    qv::PreloadNetworkLibraries();
    qv::PreloadNetworkLibraries();  // a second call does nothing more
    // The transfers below may meet the preload's thread still at work, as the launcher's first
    // transfer may; the libraries it loads are waited for only so that it has begun.
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!GetModuleHandleW(L"winhttp.dll") || !GetModuleHandleW(L"crypt32.dll") ||
           !GetModuleHandleW(L"secur32.dll")) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "not loaded by the preload";
        std::this_thread::sleep_for(10ms);
    }
    const auto after = Client();
    for (qv::HttpsClient* client : {before.get(), after.get()}) {
        const qv::Exception untrusted =
            ErrorOf([&] { client->GetText(Url("/launcher/", "QV_TEST_HTTPS_UNTRUSTED_PORT")); });
        EXPECT_TRUE(untrusted.message().starts_with("SSL")) << untrusted.message();
        EXPECT_FALSE(client->GetText(Url("/launcher/")).body.empty());
    }
}

TEST_F(HttpsClient, AStalledOrTricklingServerIsCutOffAtTheStallLimit) {
    SetRules(R"({"paths": {
        "/silent": {"body": "never", "fault": "stall", "after": -1, "seconds": 6},
        "/stops": {"body": "first bytes, then nothing", "fault": "stall", "after": 5, "seconds": 6},
        "/trickle": {"body": "ten bytes a second is too slow", "fault": "trickle", "bytes": 1, "interval": 0.1}
    }})");
    qv::HttpsClientOptions options;
    options.stallLimit = 1s;
    const auto client = Client(options);
    const std::string stalled = qv::https::StallMessage(qv::LeastBytesPerWindow(4096, 1s), 1s);
    for (const char* path : {"/silent", "/stops", "/trickle"}) {
        SCOPED_TRACE(path);
        const auto start = std::chrono::steady_clock::now();
        const qv::Exception error = ErrorOf([&] { client->GetText(Url(path)); });
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(error.kind(), qv::ErrorKind::Transfer);
        EXPECT_EQ(error.message(), stalled);
        EXPECT_GE(took, 900ms);
        EXPECT_LT(took, 4s);
    }
}

TEST_F(HttpsClient, AConnectionResetOrCutShortFailsTheTransfer) {
    SetRules(R"({"paths": {
        "/reset": {"body": "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@", "fault": "reset", "after": 10},
        "/short": {"body": "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@", "fault": "truncate", "after": 10,
                   "closing": "await"}
    }})");
    // A body cut short never passes for the whole file, however the transport reports the end.
    // Wine's WinHTTP ends a reset body quietly. Its TLS layer takes a close_notify for an empty
    // record, so a server that then holds the connection open for the client's own
    // close_notify is only cut off by the stall limit there; Windows ends the read at once.
    qv::HttpsClientOptions options;
    options.stallLimit = 1s;
    const auto client = Client(options);
    for (const char* path : {"/reset", "/short"}) {
        SCOPED_TRACE(path);
        std::string got;
        const auto start = std::chrono::steady_clock::now();
        const qv::Exception error = ErrorOf([&] {
            client->Get(Url(path),
                        [&](const char* data, std::size_t size) { got.append(data, size); });
        });
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
        EXPECT_EQ(error.kind(), qv::ErrorKind::Transfer) << error.message();
        EXPECT_LE(got.size(), 10u);
    }
}

TEST_F(HttpsClient, ADownloadCutShortFailsAtOnceAndLeavesTheOldFile) {
    // The announced length, part of the body, then the end of the connection as web servers
    // end one: nothing more can come, so the transfer fails without waiting out the stall
    // limit, in the other platform's words.
    const std::string body(20000, 'n');
    struct Case {
        const char* path;
        const char* closing;  // how the service ends the connection (see tls_service.py)
        int after;            // body bytes sent before it
    };
    const Case cases[] = {
        {"/cut/notify", "notify", 4096},      // TLS close_notify, then TCP's close
        {"/cut/tcp", "tcp", 4096},            // TCP's close alone
        {"/cut/head-only", "notify", 0},      // not one byte of the body
        {"/cut/one-short", "notify", 19999},  // all but the last byte
    };
    std::string rules = R"({"paths": {)";
    for (const Case& c : cases) {
        if (rules.back() != '{') rules += ',';
        rules += '"' + std::string(c.path) + R"(": {"body": ")" + body +
                 R"(", "fault": "truncate", "closing": ")" + c.closing + R"(", "after": )" +
                 std::to_string(c.after) + '}';
    }
    SetRules(rules + "}}");

    qv::DownloadExpectation listed;
    listed.size = static_cast<std::int64_t>(body.size());
    const auto client = Client();  // the stall limit a player has
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const qv::test::FilesTempFolder folder;
        const std::string old = "the main launcher that works";
        const std::string destination = folder.write("qv.exe", old);
        {
            qv::DownloadTarget target(destination, listed);
            const auto start = std::chrono::steady_clock::now();
            const qv::Exception error = ErrorOf([&] {
                client->Get(Url(c.path),
                            [&](const char* data, std::size_t size) { target.Write(data, size); });
            });
            EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
            EXPECT_EQ(error.kind(), qv::ErrorKind::Transfer);
            EXPECT_EQ(error.message(), "transfer closed with " +
                                           std::to_string(body.size() - c.after) +
                                           " bytes remaining to read");
            // As in the program, a failed transfer is not committed: the part that arrived
            // goes with the target.
        }
        EXPECT_EQ(qv::test::FilesTempFolder::Read(destination), old);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(
                 qv::test::FilesTempFolder::Long(qv::win::ToWide(folder.path())))) {
            left.push_back(qv::win::FromWide(entry.path().filename().wstring()));
        }
        EXPECT_EQ(left, std::vector<std::string>{"qv.exe"});
    }
    // The client goes on afterwards: a whole answer downloads as ever.
    SetRules("{}");
    std::size_t got = 0;
    client->Get(Url("/launcher/data.bin"), [&](const char*, std::size_t size) { got += size; });
    EXPECT_EQ(got, 300000u);
}

TEST_F(HttpsClient, ASlowButSteadyServerIsNotCutOff) {
    const std::string body(4500, 's');
    SetRules(R"({"paths": {"/slow": {"body": ")" + body +
             R"(", "fault": "trickle", "bytes": 1500, "interval": 0.4}}})");
    qv::HttpsClientOptions options;
    options.stallLimit = 1s;
    EXPECT_EQ(Client(options)->GetText(Url("/slow")).body, body);
}

TEST_F(HttpsClient, HoldsATextUpToItsLimitAndAFileWhole) {
    SetRules(R"({"paths": {"/at": {"body": ")" + std::string(1000, 'a') +
             R"("}, "/past": {"body": ")" + std::string(1001, 'p') + R"("}}})");
    qv::HttpsClientOptions options;
    options.textLimit = 1000;
    const auto client = Client(options);
    EXPECT_EQ(client->GetText(Url("/at")).body.size(), 1000u);
    const qv::Exception error = ErrorOf([&] { client->GetText(Url("/past")); });
    EXPECT_EQ(error.kind(), qv::ErrorKind::Transfer);
    EXPECT_EQ(error.message(), qv::https::TextLimitMessage(1000));
    std::size_t got = 0;
    client->Get(Url("/past"), [&](const char*, std::size_t size) { got += size; });
    EXPECT_EQ(got, 1001u);
}

TEST_F(HttpsClient, DownloadsGoToTheSinkWithProgressAndStopWhenItSaysSo) {
    SetRules("{}");
    std::string expected;
    for (int i = 0; i < 300000; ++i) expected += static_cast<char>(i % 251);
    const auto client = Client();
    std::vector<std::int64_t> counts;
    client->SetProgressHandler([&](std::int64_t count) { counts.push_back(count); });

    std::string file;
    client->Get(Url("/launcher/data.bin"),
                [&](const char* data, std::size_t size) { file.append(data, size); });
    EXPECT_EQ(file, expected);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 0);
    EXPECT_EQ(counts.back(), 300000);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));

    // A listing that gives the file fewer bytes: the sink refuses the rest, and its error is
    // the transfer's.
    std::size_t taken = 0;
    const qv::Exception error = ErrorOf([&] {
        client->Get(Url("/launcher/data.bin"), [&](const char*, std::size_t size) {
            if (taken + size > 100000)
                throw qv::Exception(qv::ErrorKind::Format, "longer than listed");
            taken += size;
        });
    });
    EXPECT_EQ(error.kind(), qv::ErrorKind::Format);
    EXPECT_EQ(error.message(), "longer than listed");
    EXPECT_LE(taken, 100000u);

    // The client goes on afterwards, its progress starting again from nothing.
    counts.clear();
    file.clear();
    client->Get(Url("/launcher/data.bin"),
                [&](const char* data, std::size_t size) { file.append(data, size); });
    EXPECT_EQ(file.size(), expected.size());
    EXPECT_EQ(counts.front(), 0);
}

}  // namespace
