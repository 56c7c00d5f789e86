// HttpsGet and DownloadFileIndy against the real TLS test service on 127.0.0.1.

#include "launch/qvlauncherhelper.h"
#include "platform/error.h"
#include "platform/https_client.h"
#include "platform/linux/qt_text.h"
#include "platform/linux/unique_fd.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_test_server.h"
#include "update/connection_error_text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

namespace {

using qv::test::TlsTestServer;

// Runs while globals are set up, since environments must be registered before RUN_ALL_TESTS.
// GoogleTest takes ownership of the object and deletes it itself. The variable exists just to give
// the call a place at namespace scope.
[[maybe_unused]] testing::Environment* const kServer =
    testing::AddGlobalTestEnvironment(new qv::test::TlsServerEnvironment);

// Sent by the client, and also searched for in response and error texts, which must not contain
// it.
const QString kKey = QStringLiteral("0123abcd-4567-89ef-0123456789ab-cdef-0a1b");
constexpr int kStallSeconds = 2;  // short, yet far above any pause of a busy loopback

// Wraps the rule for one path in the shape SetRules takes: Paths("/case", rule) gives {"paths":
// {"/case": rule}}. The path starts with a slash here, unlike the argument of Transfer::Url.
QJsonObject Paths(const QString& path, const QJsonObject& rule) {
    return QJsonObject{{QStringLiteral("paths"), QJsonObject{{path, rule}}}};
}

// The fixed seed gives the same bytes on each run, so a mismatch can be reproduced. A shorter
// result is the start of a longer one. The array may begin uninitialized because the loop
// overwrites every byte with a value from 0 to 255.
QByteArray RandomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& byte : bytes) byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// A port on 127.0.0.1 whose connects hang: the listener never accepts and its queue is full,
// so the system drops new connection requests instead of answering them.
class UnansweringPort {
  public:
    // Failures are recorded with ADD_FAILURE because a constructor cannot use the ASSERT macros.
    // If the listener cannot be set up, port() stays 0, so the user of this class has to check for
    // that before connecting.
    UnansweringPort() : listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // Binding to port 0 lets the system pick a free port, and getsockname writes the chosen
        // one back into address. The fillers below then connect to that same address.
        if (!listener_ || bind(listener_.get(), Cast(&address), size) != 0 ||
            listen(listener_.get(), 0) != 0 ||
            getsockname(listener_.get(), Cast(&address), &size)) {
            ADD_FAILURE() << "no listener: " << std::strerror(errno);
            return;
        }
        port_ = ntohs(address.sin_port);
        // Fill the queue until a connect goes unanswered; that one stays, so the queue does.
        for (int i = 0; i < 8; ++i) {
            // Non-blocking, so that connect returns at once with EINPROGRESS and poll can limit
            // the wait to 300 ms. On a blocking socket the connect that goes unanswered would hang
            // the constructor itself.
            qv::UniqueFd filler(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            bool answered = connect(filler.get(), Cast(&address), size) == 0;
            if (!answered && errno == EINPROGRESS) {
                pollfd wait{filler.get(), POLLOUT, 0};
                answered = poll(&wait, 1, 300) == 1;
            }
            // Answered connections are kept as well as the unanswered one: they occupy the places
            // in the queue, and closing them could let a later connect through.
            fillers_.push_back(std::move(filler));
            if (!answered) return;
        }
        ADD_FAILURE() << "the listener's queue never filled";
    }
    int port() const { return port_; }

  private:
    static sockaddr* Cast(sockaddr_in* address) { return reinterpret_cast<sockaddr*>(address); }

    // The listener and the fillers have to stay open as long as the port is in use. With the
    // listener closed, a connect would be refused at once instead of hanging.
    qv::UniqueFd listener_;
    std::vector<qv::UniqueFd> fillers_;
    int port_ = 0;
};

// Ends the test program when a transfer outlives its limit by far, instead of waiting for the
// system to give up minutes later.
class HangGuard {
  public:
    // A process has one alarm and one SIGALRM handler, so guards must not overlap: a second one
    // would replace the first one's deadline, and its destructor would cancel both. Loops
    // therefore create a guard per pass and let it end there.
    explicit HangGuard(unsigned seconds) {
        signal(SIGALRM, &HangGuard::OnAlarm);
        alarm(seconds);
    }
    // The alarm is cancelled before the default action comes back, because that default action
    // would kill the process without the message.
    ~HangGuard() {
        alarm(0);
        signal(SIGALRM, SIG_DFL);
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

  private:
    // Runs inside a signal handler, where only async-signal-safe calls are allowed. That rules out
    // stdio and exit, hence write and _exit. The length leaves out the terminating zero of the
    // text.
    static void OnAlarm(int) {
        static const char text[] = "\nA transfer hung far past its limit.\n";
        [[maybe_unused]] const auto written = write(STDERR_FILENO, text, sizeof text - 1);
        _exit(1);
    }
};

// Gives each test a fresh helper, while the server is one instance shared by all of them. What a
// test sets on the helper ends with it; rules and recorded requests on the server have to be
// cleared by hand.
class Transfer : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Transfers go direct whatever the environment says about proxies.
        qv::test::PointProxiesNowhere();
    }

    // Rules and requests left by an earlier test would change the answers and the counts here, so
    // they go first. ConfigureWorker comes after the key and the limit are filled in; a test that
    // changes a limit later calls it again. The language can be changed without that.
    void SetUp() override {
        server().ClearRules();
        server().ClearRequests();
        helper.service.accessKey = qv::ToUtf8(kKey);
        helper.service.stallLimit = std::chrono::seconds(kStallSeconds);
        helper.gameLang = "en";
        helper.ConfigureWorker();
    }

    static const TlsTestServer& server() { return TlsTestServer::Instance(); }
    // The base address already ends in a slash, so path must not start with one:
    // "launcher/qv.exe", not "/launcher/qv.exe".
    static std::string Url(const QString& path) { return qv::ToUtf8(server().BaseUrl() + path); }
    qv::ui::ProgressBar& downloadBar() { return *helper.downloadProgressBar; }

    Thelper helper;
};

// --- HttpsGet ---

enum class Base { Good, Refused, Untrusted, WrongHost };

// One row of the table below. The expected response is leadIn followed by message; keeping them
// apart lets a row check the fixed start exactly and the libcurl wording after it loosely, by
// prefix or by phrase.
struct GetCase {
    const char* name;
    const char* gameLang;
    QJsonObject rule;  // for /case
    Base base;
    bool ok;
    std::string leadIn;           // the response starts with this
    std::string message;          // then this...
    bool messageIsPrefix;         // ...exactly, or as its start
    const char* transportPhrase;  // and what follows holds this phrase (nullptr: none)
    int requestsSeen;
};

TEST_F(Transfer, HttpsGetTurnsEveryOutcomeIntoTextAndResult) {
    const std::string& en = qv::kEnglishConnectLeadIn;
    const std::string& cnReset = qv::kChineseConnectLeadIn;
    const std::string& cnTimeOut = qv::kChineseTimeOutText;
    // The default rate, 4096 bytes a second, over each window.
    const std::string stalled = "Operation timed out: fewer than " +
                                std::to_string(4096 * kStallSeconds) + " bytes received in " +
                                std::to_string(kStallSeconds) + " seconds";
    const QJsonObject utf8{{"body", "Grüße, 中文"}, {"contentType", "text/plain; charset=utf-8"}};
    const QJsonObject utf8Quoted{{"body", "中文"},
                                 {"contentType", "text/plain; Charset=\"UTF-8\""}};
    const QJsonObject latin1{
        {"body", "café"}, {"encoding", "latin-1"}, {"contentType", "text/plain"}};
    const QJsonObject unknown{{"body", "café"},
                              {"encoding", "latin-1"},
                              {"contentType", "text/plain; charset=x-nobody-knows"}};
    const QJsonObject utf8Undeclared{{"body", "é"}, {"contentType", "application/json"}};
    const QJsonObject redirect{{"status", 302},
                               {"body", "moved"},
                               {"headers", QJsonObject{{"Location", "/launcher/elsewhere.txt"}}}};
    const QJsonObject failing{{"status", 500}, {"body", "oops"}};
    const QJsonObject reset{
        {"body", QString(2000, QLatin1Char('x'))}, {"fault", "reset"}, {"after", 100}};
    const QJsonObject stall{
        {"body", "never finished"}, {"fault", "stall"}, {"after", 3}, {"seconds", 30}};
    const QJsonObject silent{
        {"body", "never started"}, {"fault", "stall"}, {"after", -1}, {"seconds", 30}};

    const GetCase cases[] = {
        {"200 UTF-8", "en", utf8, Base::Good, true, {}, "Grüße, 中文", false, nullptr, 1},
        {"200 UTF-8 quoted", "en", utf8Quoted, Base::Good, true, {}, "中文", false, nullptr, 1},
        {"200 no charset", "en", latin1, Base::Good, true, {}, "café", false, nullptr, 1},
        {"200 unknown charset", "en", unknown, Base::Good, true, {}, "café", false, nullptr, 1},
        {"200 bytes one by one",
         "en",
         utf8Undeclared,
         Base::Good,
         true,
         {},
         "Ã©",
         false,
         nullptr,
         1},
        {"404", "en", {}, Base::Good, false, {}, "HTTP/1.1 404 Not Found", false, nullptr, 1},
        // Right after an answer that kept the connection open: the watchdog must not take
        // a reused connection for one still being made.
        {"stall en", "en", stall, Base::Good, false, en, stalled, false, nullptr, 1},
        {"302 not followed",
         "en",
         redirect,
         Base::Good,
         false,
         {},
         "HTTP/1.1 302 Found",
         false,
         nullptr,
         1},
        {"500",
         "cn",
         failing,
         Base::Good,
         false,
         {},
         "HTTP/1.1 500 Internal Server Error",
         false,
         nullptr,
         1},
        {"refused",
         "en",
         {},
         Base::Refused,
         false,
         {},
         "Failed to connect to 127.0.0.1 port",
         true,
         nullptr,
         0},
        {"untrusted CA",
         "en",
         {},
         Base::Untrusted,
         false,
         {},
         "SSL certificate problem: unable to get local issuer certificate",
         false,
         nullptr,
         0},
        {"wrong host",
         "en",
         {},
         Base::WrongHost,
         false,
         {},
         "SSL: no alternative certificate subject name matches target host name '127.0.0.1'",
         true,
         nullptr,
         0},
        {"reset en", "en", reset, Base::Good, false, en, {}, true, "reset by peer", 1},
        {"reset cn", "cn", reset, Base::Good, false, cnReset, {}, true, "reset by peer", 1},
        {"reset other", "de", reset, Base::Good, false, cnReset, {}, true, "reset by peer", 1},
        {"stall cn", "cn", stall, Base::Good, false, cnTimeOut, {}, false, nullptr, 1},
        {"silent en", "en", silent, Base::Good, false, en, stalled, false, nullptr, 1},
        {"silent other", "xx", silent, Base::Good, false, cnTimeOut, {}, false, nullptr, 1},
    };
    for (const GetCase& c : cases) {
        SCOPED_TRACE(c.name);
        server().ClearRequests();
        server().SetRules(Paths(QStringLiteral("/case"), c.rule));
        helper.gameLang = c.gameLang;
        QString base = server().BaseUrl();
        if (c.base == Base::Refused) {
            base = QStringLiteral("https://127.0.0.1:%1/").arg(qv::test::UnusedLocalPort());
        } else if (c.base == Base::Untrusted) {
            base = server().UntrustedBaseUrl();
        } else if (c.base == Base::WrongHost) {
            base = server().WrongHostBaseUrl();
        }

        std::string response = "unset";
        EXPECT_EQ(helper.HttpsGet(qv::ToUtf8(base) + "case", response), c.ok);
        ASSERT_TRUE(response.starts_with(c.leadIn)) << response;
        const std::string rest = response.substr(c.leadIn.size());
        if (c.messageIsPrefix) {
            EXPECT_TRUE(rest.starts_with(c.message)) << response;
        } else {
            EXPECT_EQ(rest, c.message);
        }
        if (c.transportPhrase != nullptr) {
            EXPECT_TRUE(rest.find(c.transportPhrase) != std::string::npos) << response;
            EXPECT_FALSE(rest.find(qv::kEnglishConnectLeadIn) != std::string::npos) << response;
        }
        EXPECT_FALSE(response.find(qv::ToUtf8(kKey)) != std::string::npos);
        // Only the asked-for address is fetched: a redirect's location never is.
        const auto requests = server().Requests();
        ASSERT_EQ(requests.size(), c.requestsSeen);
        for (const auto& request : requests) EXPECT_EQ(request.path, QStringLiteral("/case"));
    }
}

TEST_F(Transfer, ATrickleEndsAsATimeOutWhileASlowLineCompletes) {
    // One byte every two seconds under a three-second limit: every byte used to restart the
    // limit, so the transfer ran for as long as the server cared to trickle.
    helper.service.stallLimit = std::chrono::seconds(3);
    helper.ConfigureWorker();
    const QJsonObject trickle{
        {"body", QString(60, u'x')}, {"fault", "trickle"}, {"bytes", 1}, {"interval", 2}};
    // 56 kbit/s: 7,000 bytes a second in tenths, for longer than one window.
    const QJsonObject modem{
        {"body", QString(25'000, u'm')}, {"fault", "trickle"}, {"bytes", 700}, {"interval", 0.1}};
    struct Case {
        const char* name;
        const char* gameLang;
        QJsonObject rule;
        bool download;
        bool ok;
        std::string response;  // HttpsGet's text
    };
    // The default rate, 4096 bytes a second, over the three-second window.
    const std::string trickled =
        "Operation timed out: fewer than 12288 bytes received in 3 seconds";
    const Case cases[] = {
        {"listing trickle en", "en", trickle, false, false, qv::kEnglishConnectLeadIn + trickled},
        {"listing trickle cn", "cn", trickle, false, false, qv::kChineseTimeOutText},
        {"download trickle", "en", trickle, true, false, {}},
        {"listing at 56 kbit/s", "en", modem, false, true, std::string(25'000, 'm')},
        {"download at 56 kbit/s", "en", modem, true, true, {}},
    };
    const qv::test::TempDir folder;
    const QString target = folder.file(QStringLiteral("qv.exe"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        helper.gameLang = c.gameLang;
        server().SetRules(Paths(QStringLiteral("/launcher/slow.bin"), c.rule));
        folder.write(QStringLiteral("qv.exe"), "the old main launcher");
        const HangGuard guard(60);
        QElapsedTimer elapsed;
        elapsed.start();
        if (c.download) {
            EXPECT_EQ(helper.DownloadFileIndy(Url(QStringLiteral("launcher/slow.bin")),
                                              qv::ToUtf8(target)),
                      c.ok);
            EXPECT_EQ(qv::test::ReadFile(target),
                      c.ok ? c.rule["body"].toString().toUtf8() : "the old main launcher");
        } else {
            std::string response;
            EXPECT_EQ(helper.HttpsGet(Url(QStringLiteral("launcher/slow.bin")), response), c.ok);
            EXPECT_EQ(response, c.response);
        }
        // A trickle is cut off one window after its start, far before it would end (two minutes).
        if (!c.ok) {
            EXPECT_LT(elapsed.elapsed(), 10'000);
        }
    }
}

// Chunked framing and "identity" leave the bytes as they are and are accepted. Anything that would
// need decoding is refused, whether it is named in Transfer-Encoding or in Content-Encoding.
TEST_F(Transfer, AnEncodingTheLauncherDidNotAskForIsRefusedUndecoded) {
    // A kilobyte-sized answer that unpacks to 8 MiB: undone, it would pass any size check.
    const QString bomb(8 * 1024 * 1024, u'0');
    struct Case {
        const char* name;
        QJsonObject rule;
        bool ok;
    };
    const Case cases[] = {
        {"transfer-encoded gzip",
         {{"body", bomb},
          {"gzip", true},
          {"chunked", true},
          {"headers", QJsonObject{{"Transfer-Encoding", "gzip, chunked"}}}},
         false},
        {"content-encoded gzip",
         {{"body", bomb}, {"gzip", true}, {"headers", QJsonObject{{"Content-Encoding", "gzip"}}}},
         false},
        {"content-encoded br",
         {{"body", "x"}, {"headers", QJsonObject{{"Content-Encoding", "br"}}}},
         false},
        {"chunked alone", {{"body", "plain bytes"}, {"chunked", true}}, true},
        {"identity",
         {{"body", "plain bytes"}, {"headers", QJsonObject{{"Content-Encoding", "identity"}}}},
         true},
    };
    // The client is used directly, not through the helper, so that the test sees exactly which
    // bytes are handed to the receiver.
    const std::unique_ptr<qv::HttpsClient> client = qv::MakeHttpsClient(
        qv::HttpsClientOptions{kKey.toStdString(), std::chrono::seconds(kStallSeconds)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().SetRules(Paths(QStringLiteral("/launcher/encoded"), c.rule));
        QByteArray received;
        const auto collect = [&received](const char* data, std::size_t size) {
            received.append(data, static_cast<qsizetype>(size));
        };
        if (c.ok) {
            client->Get(Url(QStringLiteral("launcher/encoded")), collect);
            EXPECT_EQ(received, "plain bytes");
            continue;
        }
        try {
            client->Get(Url(QStringLiteral("launcher/encoded")), collect);
            ADD_FAILURE() << "an encoded answer was taken";
        } catch (const qv::Exception& error) {
            EXPECT_TRUE(qv::ToQString(error.message())
                            .startsWith(QStringLiteral(
                                "The server answered in an encoding the launcher did not ask for")))
                << error.message();
        }
        // Not even the compressed bytes may reach the receiver: the refusal has to come before the
        // first piece of the body is passed on.
        EXPECT_EQ(received.size(), 0);
    }
}

// Covers the connect limit apart from the stall limit: the port neither accepts nor refuses, so no
// byte is exchanged and only the time allowed for connecting can end the attempt.
TEST_F(Transfer, AConnectThatGoesUnansweredEndsAtTheConnectLimit) {
    // Declared outside the loop so that the queue stays full for both languages.
    const UnansweringPort port;
    ASSERT_GT(port.port(), 0);
    helper.service.connectLimit = std::chrono::seconds(1);
    helper.ConfigureWorker();
    const std::string url =
        "https://127.0.0.1:" + std::to_string(port.port()) + "/quorvane/launcher/";
    for (const char* lang : {"en", "cn"}) {
        SCOPED_TRACE(lang);
        helper.gameLang = lang;
        const HangGuard guard(30);
        std::string response;
        EXPECT_FALSE(helper.HttpsGet(url, response));
        if (helper.gameLang == "en") {
            const std::string& leadIn = qv::kEnglishConnectLeadIn;
            ASSERT_TRUE(response.starts_with(leadIn)) << response;
            // The search starts behind the lead-in, so words of the lead-in itself cannot satisfy
            // it.
            EXPECT_TRUE(response.find("timed out", leadIn.size()) != std::string::npos) << response;
        } else {
            EXPECT_EQ(response, qv::kChineseTimeOutText);
        }
    }
}

TEST_F(Transfer, HttpsGetSendsTheAccessKeyTheServiceChecks) {
    server().PutFile(QStringLiteral("qv.exe"), "launcher");
    std::string response;
    ASSERT_TRUE(helper.HttpsGet(Url(QStringLiteral("quorvane/launcher/")), response)) << response;
    EXPECT_TRUE(response.find("\"ObjectName\": \"qv.exe\"") != std::string::npos) << response;

    // The server now expects another key, so the unchanged key of the helper is turned away. The
    // response then holds the status line in place of the listing.
    server().SetRules({{"accessKey", "ffffffff-ffff-ffff-ffffffffffff-ffff-ffff"}});
    EXPECT_FALSE(helper.HttpsGet(Url(QStringLiteral("quorvane/launcher/")), response));
    EXPECT_EQ(response, "HTTP/1.1 403 Forbidden");
}

// HttpsGet must not let anything escape: a refused option, bad_alloc, a thrown int that no handler
// for std::exception would catch, and a missing client each become false and a fixed text.
TEST_F(Transfer, HttpsGetTurnsEveryKindOfErrorIntoFalseAndText) {
    // Gives the transfer a body to receive, so that the progress handlers below get called and can
    // throw in the middle of it.
    server().PutFile(QStringLiteral("listing.txt"), QByteArray(64 * 1024, 'x'));
    // libcurl refuses addresses longer than 8,000,000 bytes when the handle is given one.
    const std::string tooLong = Url(QStringLiteral("launcher/")) + std::string(8'000'001, 'a');
    struct Case {
        const char* name;
        std::function<void()> fault;  // makes the next transfer fail
        std::string url;
        std::string response;
    };
    const Case cases[] = {
        {"an option libcurl refuses", [] {}, tooLong,
         "libcurl refused an option the launcher needs"},
        {"out of memory",
         [this] {
             helper.worker->SetProgressHandler([](std::int64_t) { throw std::bad_alloc(); });
         },
         Url(QStringLiteral("launcher/listing.txt")), "Not enough memory for the transfer."},
        {"not a standard error",
         [this] { helper.worker->SetProgressHandler([](std::int64_t) { throw 42; }); },
         Url(QStringLiteral("launcher/listing.txt")), "The transfer failed for an unknown reason."},
        {"no client", [this] { helper.worker.reset(); },
         Url(QStringLiteral("launcher/listing.txt")), "The HTTPS client could not be set up."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault is applied after this call, so that it hits the very worker the transfer is
        // about to use.
        helper.ConfigureWorker();
        c.fault();
        std::string response = "unset";
        EXPECT_FALSE(helper.HttpsGet(c.url, response));
        EXPECT_EQ(response, c.response);
    }
}

// The limit protects GetText, which collects the whole answer in memory. Get hands the bytes on
// piece by piece and has no such bound.
TEST_F(Transfer, ATextAnswerPastItsLimitFailsButAFileDoesNot) {
    EXPECT_EQ(qv::HttpsClientOptions{}.textLimit, std::size_t{64} * 1024 * 1024);

    constexpr std::size_t kLimit = 1000;
    const std::unique_ptr<qv::HttpsClient> client = qv::MakeHttpsClient(
        qv::HttpsClientOptions{kKey.toStdString(), std::chrono::seconds(kStallSeconds), kLimit});
    // Exactly 1,000 bytes still pass and 1,001 fail, so the limit is inclusive.
    server().PutFile(QStringLiteral("limit.txt"), QByteArray(kLimit, 'a'));
    EXPECT_EQ(client->GetText(Url(QStringLiteral("launcher/limit.txt"))).body,
              std::string(kLimit, 'a'));

    server().PutFile(QStringLiteral("over.txt"), QByteArray(kLimit + 1, 'a'));
    try {
        client->GetText(Url(QStringLiteral("launcher/over.txt")));
        ADD_FAILURE() << "an answer past the limit was taken";
    } catch (const qv::Exception& error) {
        EXPECT_EQ(error.message(),
                  "The server's answer is larger than 1000 bytes; the transfer was stopped.");
    }

    // 262,144 bytes, more than 260 times the limit given to this same client, and still delivered
    // in full.
    const QByteArray file = RandomBytes(256 * 1024);
    server().PutFile(QStringLiteral("file.bin"), file);
    QByteArray received;
    client->Get(Url(QStringLiteral("launcher/file.bin")),
                [&received](const char* data, std::size_t size) {
                    received.append(data, static_cast<qsizetype>(size));
                });
    EXPECT_EQ(received, file);
}

// Each call sets the position from its count alone, clamped to the range of the bar: 1001 gives
// 1000 and -1 gives 0. Only the low 32 bits of the count are used, so 4,294,967,303 becomes 7 and
// is not clamped to the maximum.
TEST_F(Transfer, ProgressFollowsTheBarRangeAndThirtyTwoBits) {
    ASSERT_EQ(downloadBar().Minimum(), 0);
    downloadBar().SetMaximum(1000);
    const std::pair<std::int64_t, int> cases[] = {
        {0, 0},       {500, 500}, {1000, 1000},
        {1001, 1000}, {-1, 0},    {(std::int64_t{1} << 32) + 7, 7},  // taken as a 32-bit number
    };
    for (const auto& [count, position] : cases) {
        helper.idDownloaderWork(count);
        EXPECT_EQ(downloadBar().Value(), position) << count;
    }
}

// --- DownloadFileIndy ---

class Download : public Transfer {
  protected:
    // A fixed clock makes the time stamp in the request predictable. The single-digit parts show
    // whether it is padded with zeros.
    void SetUp() override {
        Transfer::SetUp();
        helper.localClock = [] {
            return qv::LocalTime{
                .year = 2024, .month = 3, .day = 5, .hour = 7, .minute = 8, .second = 9};
        };
    }
    // Hidden and system entries are listed too, so that a leftover temporary file cannot go
    // unnoticed because of its name.
    QStringList FilesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot);
    }
    const qv::test::TempDir destination;
};

TEST_F(Download, CarriesTheHeadersAndTimeStampAndFillsTheFileAndBar) {
    const QByteArray payload = RandomBytes(3 * 1024 * 1024 + 17);
    server().PutFile(QStringLiteral("payload.bin"), payload);
    downloadBar().SetMaximum(static_cast<int>(payload.size()));
    destination.write(QStringLiteral("payload.bin"), "an older file");
    const qv::test::WorkingFolder working(destination.path());

    // Relative to the working folder, as the launcher names its files.
    ASSERT_TRUE(
        helper.DownloadFileIndy(Url(QStringLiteral("launcher/payload.bin")), "payload.bin"));
    EXPECT_EQ(qv::test::ReadFile(destination.file(QStringLiteral("payload.bin"))), payload);
    EXPECT_EQ(FilesIn(destination.path()), QStringList{QStringLiteral("payload.bin")});
    EXPECT_EQ(downloadBar().Value(), payload.size());

    const auto requests = server().Requests();
    ASSERT_EQ(requests.size(), 1);
    const auto& request = requests.first();
    EXPECT_EQ(request.method, QStringLiteral("GET"));
    EXPECT_EQ(request.path, QStringLiteral("/launcher/payload.bin"));
    EXPECT_EQ(request.query, QStringLiteral("q=20240305070809"));
    QMap<QString, QString> expected{
        {"Host", server().BaseUrl().mid(8).chopped(1)},
        {"Accept", qv::HttpsClient::kAccept},
        {"User-Agent", qv::HttpsClient::kUserAgent},
        {"AccessKey", kKey},
    };
    // A text asks for no encoding; a download for gzip alone. Nothing else: no proxy talk.
    std::string text;
    ASSERT_TRUE(helper.HttpsGet(Url(QStringLiteral("launcher/payload.bin")), text));
    ASSERT_EQ(server().Requests().size(), 2);
    EXPECT_EQ(server().Requests().last().headers, expected);
    expected.insert("Accept-Encoding", "gzip");
    EXPECT_EQ(request.headers, expected);
}

// The faults strike after 100 of 256 KiB, when part of the file has already come in. That part
// must neither replace the old file nor stay behind beside it.
TEST_F(Download, AFailureLeavesTheOldDestinationAndNoTemporaryFile) {
    const QByteArray payload = RandomBytes(256 * 1024);
    server().PutFile(QStringLiteral("payload.bin"), payload);
    const QByteArray old = "the launcher that worked yesterday\n";
    struct Case {
        const char* name;
        QJsonObject rule;
    };
    const Case cases[] = {
        {"404", {{"status", 404}, {"body", "Not Found"}}},
        {"truncated", {{"fault", "truncate"}, {"after", 100 * 1024}}},
        {"reset", {{"fault", "reset"}, {"after", 100 * 1024}}},
        {"stall", {{"fault", "stall"}, {"after", 100 * 1024}, {"seconds", 30}}},
    };
    for (const Case& c : cases) {
        // Both starts matter: an existing file has to keep its contents, and where there was none,
        // none may appear.
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (existed ? " over a file" : " into nothing"));
            const qv::test::TempDir folder;
            const QString target = folder.file(QStringLiteral("qv.exe"));
            if (existed) folder.write(QStringLiteral("qv.exe"), old);
            server().SetRules(Paths(QStringLiteral("/launcher/payload.bin"), c.rule));
            server().ClearRequests();

            EXPECT_FALSE(helper.DownloadFileIndy(Url(QStringLiteral("launcher/payload.bin")),
                                                 qv::ToUtf8(target)));
            // Exactly one request: a failed download is not tried again on its own.
            EXPECT_EQ(server().Requests().size(), 1);
            if (existed) {
                EXPECT_EQ(qv::test::ReadFile(target), old);
                EXPECT_EQ(FilesIn(folder.path()), QStringList{QStringLiteral("qv.exe")});
            } else {
                EXPECT_TRUE(FilesIn(folder.path()).isEmpty())
                    << FilesIn(folder.path()).join(' ').toStdString();
            }
        }
    }
}

// A bad destination is raised as an exception, whereas a failed transfer just returns false. The
// empty request list shows that the destination is dealt with before the server is contacted.
TEST_F(Download, ADestinationThatCannotBeCreatedRaisesBeforeAnyRequest) {
    server().PutFile(QStringLiteral("internet_test.txt"), "ok");
    destination.write(QStringLiteral("readonly.txt"), "keep");
    QDir(destination.path()).mkdir(QStringLiteral("internet_test.txt"));
    const QString cases[] = {
        destination.file(QStringLiteral("internet_test.txt")),  // a folder of that name
        destination.file(QStringLiteral("no/such/folder/internet_test.txt")),
    };
    for (const QString& target : cases) {
        SCOPED_TRACE(target.toStdString());
        try {
            helper.DownloadFileIndy(Url(QStringLiteral("launcher/internet_test.txt")),
                                    qv::ToUtf8(target));
            ADD_FAILURE() << "no error raised";
        } catch (const qv::Exception& error) {
            // The message has to name the file concerned, but must not give away the access key.
            EXPECT_TRUE(
                qv::ToQString(error.message()).contains(QStringLiteral("internet_test.txt")))
                << error.message();
            EXPECT_FALSE(qv::ToQString(error.message()).contains(kKey));
        }
        EXPECT_TRUE(server().Requests().isEmpty());
    }
    // The failed attempt must not have removed or replaced the folder that was in the way.
    EXPECT_TRUE(QFileInfo(cases[0]).isDir());
}

}  // namespace
