// Server selection against two listing endpoints and the download endpoint of the real TLS
// test service, with the settings in a temporary hive.

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/linux/qt_text.h"
#include "platform/registry.h"
#include "services/settings_store.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_test_server.h"
#include "tests/unit/config_home.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using qv::test::TlsTestServer;

// Registered while globals are initialised, before the tests run, and owned by the framework from
// then on. The variable exists only to have the call made at that time.
[[maybe_unused]] testing::Environment* const kServer =
    testing::AddGlobalTestEnvironment(new qv::test::TlsServerEnvironment);

const QString kTestFile = QStringLiteral("internet_test.txt");
// Config() ends the primary address in "quorvane/" and the listing folder "launcher/" follows it.
// With the fallback the same folder ends up in the query, as "file=launcher/".
const QString kPrimaryListing = QStringLiteral("/quorvane/launcher/");
const QString kFallbackListing = QStringLiteral("/download/");
const QString kTestDownload = QStringLiteral("/launcher/internet_test.txt");

const TlsTestServer& server() {
    return TlsTestServer::Instance();
}

// Which endpoint a recorded request went to, by the form of its address.
QString EndpointOf(const qv::test::RecordedRequest& request) {
    if (request.path == kPrimaryListing && request.query.isEmpty())
        return QStringLiteral("primary");
    if (request.path == kFallbackListing && request.query == QStringLiteral("file=launcher/")) {
        return QStringLiteral("fallback");
    }
    // The download carries a stamp of exactly 14 digits after "q=". A shorter stamp or a further
    // parameter falls through to the "other" form below.
    static const QRegularExpression stamp(QStringLiteral("^q=\\d{14}$"));
    if (request.path == kTestDownload && stamp.match(request.query).hasMatch()) {
        return QStringLiteral("download");
    }
    // An unexpected request keeps its whole address, so a failed list comparison shows what was
    // asked for.
    return QStringLiteral("other: ") + request.path + u'?' + request.query;
}

// Keeps the order of the requests and any repeats, so comparing the list checks order and number
// as well as which endpoints were reached.
QStringList ContactedEndpoints() {
    QStringList endpoints;
    for (const auto& request : server().Requests()) endpoints << EndpointOf(request);
    return endpoints;
}

// A missing key and a missing value both give nullopt, while a value that is present but empty
// gives an empty string. The selection table needs the two told apart, because an empty value
// survives a run in which no endpoint answered.
std::optional<QString> StoredServerApi() {
    const auto key = qv::registry::Key::Open(qv::registry::Root::CurrentUser,
                                             qv::settings::kSettingsKeyPath, false);
    if (!key) return std::nullopt;
    const auto value = key->QueryValue("ServerApi");
    if (!value) return std::nullopt;
    return qv::ToQString(qv::registry::TextFromData(value->data));
}

// How a listing endpoint fails to answer in a row: an error status or a redirect.
QJsonObject DownRule(int status) {
    QJsonObject rule{{QStringLiteral("status"), status}, {QStringLiteral("body"), QString()}};
    // Integer division picks the whole 3xx range: 302 / 100 is 3, 404 / 100 is 4. The redirect
    // leads to the server's own root, so a client that followed it would add a request the
    // expected lists don't have.
    if (status / 100 == 3) {
        rule.insert(QStringLiteral("headers"),
                    QJsonObject{{QStringLiteral("Location"), server().BaseUrl()}});
    }
    return rule;
}

// The test file and any temporary file of its download.
QStringList TestFileEntries(const qv::test::TempDir& folder) {
    // The pattern has a wildcard on both sides and hidden files are included, so a temporary name
    // built around the test file's name is found too.
    return QDir(folder.path())
        .entryList({QStringLiteral("*internet_test*")}, QDir::Files | QDir::Hidden);
}

// Gives each test its own settings home and working folder and a server without rules or recorded
// requests. The server itself is shared by all tests, which is why SetUp clears it. Tests call
// AppGo directly on a form from MakeHelper, except for the one that runs the whole chain in the
// event loop.
class ServerSelection : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Transfers go direct whatever the environment says about proxies.
        qv::test::PointProxiesNowhere();
    }

    void SetUp() override {
        // Reset both here and in TearDown, so a test that ends in termination can't affect the one
        // after it.
        qv::app::ResetTerminateForTests();
        server().ClearRules();
        server().ClearRequests();
        server().PutFile(kTestFile, "reachable\n");
    }

    void TearDown() override {
        // An answerer may hold references to locals of the test body, which are gone by now, so it
        // must not stay installed.
        qv::dialogs::SetAnswerer({});
        qv::app::ResetTerminateForTests();
    }

    // The listing addresses are prefixes to which the listed folder is appended, hence the endings
    // "quorvane/" and "?file=".
    static qv::ServiceConfig Config() {
        qv::ServiceConfig config;
        config.primaryListingUrl = qv::ToUtf8(server().BaseUrl()) + "quorvane/";
        config.fallbackListingUrl = qv::ToUtf8(server().BaseUrl()) + "download/?file=";
        config.downloadUrl = qv::ToUtf8(server().BaseUrl());
        config.stallLimit = std::chrono::seconds(5);
        return config;
    }

    // A form that has just reached the end of the fade-in.
    static std::unique_ptr<Thelper> MakeHelper() {
        auto helper = std::make_unique<Thelper>();
        helper->service = Config();
        helper->gameLang = "en";
        // Comes after the service addresses and the language are set, so the worker is configured
        // with the test server's values.
        helper->ConfigureWorker();
        return helper;
    }

    const qv::test::ConfigHome configHome;
    // Must stay declared before working, whose initialiser uses its path. Destruction runs the
    // other way round, so the working folder is given up before the folder itself goes.
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working{folder.path()};
};

// One row: the stored choice, how both listing endpoints behave, and what must hold after AppGo.
struct SelectionCase {
    std::optional<QString> stored;  // ServerApi before the run; nullopt: absent
    int primaryDown;                // 0: answers; otherwise the status it answers with
    int fallbackDown;
    QStringList contacted;
    bool fallbackInUse;
    std::optional<QString> storedAfter;
};

// Take the row with nothing stored and the primary at 404: the primary is asked and fails, the
// fallback is asked and answers, the test file is downloaded and "2" is stored. If both fail, the
// fallback is used but the stored value stays as it was, so the choice is left open rather than
// remembered.
TEST_F(ServerSelection, ChoosesTestsAndRemembersTheListingEndpointAsTheTableSays) {
    const QString P = QStringLiteral("primary"), F = QStringLiteral("fallback"),
                  D = QStringLiteral("download");
    // Names the case without a value, to set it apart from QString(), a value that is there but
    // empty.
    const std::optional<QString> absent;
    const SelectionCase cases[] = {
        // Nothing stored: test primary, then fallback, and remember the first that answers.
        {absent, 0, 0, {P, D}, false, QStringLiteral("1")},
        {absent, 404, 0, {P, F, D}, true, QStringLiteral("2")},
        {absent, 302, 0, {P, F, D}, true, QStringLiteral("2")},
        {absent, 500, 404, {P, F, D}, true, absent},
        {QString(), 0, 404, {P, D}, false, QStringLiteral("1")},
        {QString(), 404, 0, {P, F, D}, true, QStringLiteral("2")},
        {QString(), 404, 302, {P, F, D}, true, QString()},
        // Something stored: no test, whatever the endpoints do; only "2" means the fallback.
        {QStringLiteral("1"), 404, 0, {D}, false, QStringLiteral("1")},
        {QStringLiteral("2"), 0, 404, {D}, true, QStringLiteral("2")},
        {QStringLiteral("3"), 404, 0, {D}, false, QStringLiteral("3")},
        {QStringLiteral("02"), 0, 0, {D}, false, QStringLiteral("02")},
        {QStringLiteral("2 "), 404, 0, {D}, false, QStringLiteral("2 ")},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("stored %1, primary %2, fallback %3")
                         .arg(c.stored ? u'"' + *c.stored + u'"' : QStringLiteral("absent"))
                         .arg(c.primaryDown)
                         .arg(c.fallbackDown)
                         .toStdString());
        // A fresh settings home for each row. Without it, the choice remembered by one row would
        // be the stored value of the next, and the endpoints would no longer be tested.
        const qv::test::ConfigHome rowHome;
        auto helper = MakeHelper();
        if (c.stored) helper->SetRegistry("ServerApi", qv::ToUtf8(*c.stored));
        // Only endpoints that are down get a rule; one without a rule answers as usual.
        QJsonObject paths;
        if (c.primaryDown) paths.insert(kPrimaryListing, DownRule(c.primaryDown));
        if (c.fallbackDown) paths.insert(kFallbackListing, DownRule(c.fallbackDown));
        server().SetRules(QJsonObject{{QStringLiteral("paths"), paths}});
        // Emptied right before the run, so the list holds nothing but the requests AppGo makes.
        server().ClearRequests();

        helper->AppGo();

        EXPECT_EQ(ContactedEndpoints(), c.contacted);
        EXPECT_EQ(helper->API_SERVER,
                  c.fallbackInUse ? Config().fallbackListingUrl : Config().primaryListingUrl);
        EXPECT_EQ(helper->DOWNLOAD_SERVER, Config().downloadUrl);
        EXPECT_EQ(StoredServerApi(), c.storedAfter);
        EXPECT_TRUE(helper->update->IsActive());
        // The name is relative and resolves in the working folder. The file is a probe that is
        // gone again after success.
        EXPECT_FALSE(QFile::exists(kTestFile));
        helper->update->Stop();
    }
}

TEST_F(ServerSelection, AFailedTestDownloadLeavesTheLocalFileAsItWasAndStillArmsTheCheck) {
    // Three starting points: no file, an empty file and one with content. The length 14 is given
    // because the text holds a zero byte, at which a plain literal would end.
    const std::optional<QByteArray> earlier[] = {std::nullopt, QByteArray(),
                                                 QByteArray("earlier\0bytes\n", 14)};
    for (const auto& content : earlier) {
        SCOPED_TRACE(content ? "earlier file of " + std::to_string(content->size()) + " bytes"
                             : std::string("no earlier file"));
        QFile::remove(kTestFile);
        if (content) folder.write(kTestFile, *content);
        server().SetRules(
            QJsonObject{{QStringLiteral("paths"), QJsonObject{{kTestDownload, DownRule(404)}}}});
        auto helper = MakeHelper();
        // With a choice stored the listing endpoints aren't tested, so the failing download is the
        // only transfer in the run.
        helper->SetRegistry("ServerApi", "1");

        helper->AppGo();

        EXPECT_EQ(QFile::exists(kTestFile), content.has_value());
        if (content) {
            // Byte for byte the earlier content: a failed download must neither truncate the file
            // nor delete it.
            EXPECT_EQ(qv::test::ReadFile(folder.file(kTestFile)), *content);
        }
        EXPECT_TRUE(helper->update->IsActive());
        helper->update->Stop();
        // The transfer went to a temporary file beside it, and that is gone too.
        EXPECT_EQ(TestFileEntries(folder), content ? QStringList{kTestFile} : QStringList{});
    }
}

TEST_F(ServerSelection, ASuccessfulTestDownloadReplacesAnEarlierFileAndDeletesIt) {
    folder.write(kTestFile, "earlier\n");
    auto helper = MakeHelper();
    helper->AppGo();
    // This helper has no stored choice, so the primary is tested first and the download follows
    // once it has answered.
    EXPECT_EQ(ContactedEndpoints(), (QStringList{"primary", "download"}));
    EXPECT_EQ(TestFileEntries(folder), QStringList{});
    EXPECT_TRUE(helper->update->IsActive());
    helper->update->Stop();
}

TEST_F(ServerSelection, TheTestDownloadIsCappedAt64KiB) {
    struct Case {
        qsizetype published;
        bool replaced;  // then deleted; otherwise the earlier file stays
    };
    // 65,536 bytes are still accepted and 65,537 are not; the 8 MiB row goes far past the limit. A
    // refused download must behave like a failed one and keep the earlier file.
    const Case cases[] = {{64 * 1024, true}, {64 * 1024 + 1, false}, {8 * 1024 * 1024, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.published);
        server().PutFile(kTestFile, QByteArray(c.published, 't'));
        // Written anew for each row, because an accepted download deletes it.
        folder.write(kTestFile, "earlier\n");
        auto helper = MakeHelper();
        helper->SetRegistry("ServerApi", "1");

        helper->AppGo();

        EXPECT_EQ(TestFileEntries(folder), c.replaced ? QStringList{} : QStringList{kTestFile});
        if (!c.replaced) {
            EXPECT_EQ(qv::test::ReadFile(folder.file(kTestFile)), "earlier\n");
        }
        EXPECT_TRUE(helper->update->IsActive());
        helper->update->Stop();
    }
}

TEST_F(ServerSelection, ADanglingTestFileLinkIsReplacedAndItsTargetNeverCreated) {
    const qv::test::TempDir outside;
    const QString target = outside.file(QStringLiteral("created-through-the-link"));
    // A link whose target doesn't exist is the dangerous case for writing in place: opening it for
    // writing would create the target outside the working folder.
    for (const bool downloads : {true, false}) {
        SCOPED_TRACE(downloads ? "the test download succeeds" : "the test download fails");
        QFile::remove(kTestFile);
        ASSERT_TRUE(QFile::link(target, folder.file(kTestFile)));
        // The success row sets an empty rule object, so the test file is served normally.
        server().SetRules(downloads ? QJsonObject{}
                                    : QJsonObject{{QStringLiteral("paths"),
                                                   QJsonObject{{kTestDownload, DownRule(404)}}}});
        auto helper = MakeHelper();
        helper->SetRegistry("ServerApi", "1");

        helper->AppGo();

        EXPECT_FALSE(QFileInfo::exists(target));
        // The whole outside folder must be empty, which also rules out a temporary file placed
        // next to the link's target.
        EXPECT_TRUE(QDir(outside.path()).isEmpty());
        // A success put a file in the link's place and deleted it; a failure left the link.
        EXPECT_EQ(QFileInfo(folder.file(kTestFile)).isSymLink(), !downloads);
        helper->update->Stop();
    }
}

// A stand-in main launcher that records that it was started.
const QByteArray kRecordingMainLauncher =
    "#!/bin/sh\n"
    "echo started > qv-started.tmp\n"
    "mv qv-started.tmp qv-started.txt\n";

TEST_F(ServerSelection, ATestFileThatCannotBeCreatedIsShownAndTheChainStillHandsOver) {
    // A folder under the test file's name makes creating the file fail whoever runs the test.
    ASSERT_TRUE(QDir(folder.path()).mkdir(kTestFile));
    folder.write(QStringLiteral("qv.exe"), kRecordingMainLauncher, true);
    // Declared before the answerer, which captures it by reference and reads it when a box
    // appears. That works as long as no box is raised before CreateForm has returned and the
    // pointer is set.
    std::unique_ptr<Thelper> helper;
    QList<qv::dialogs::Request> shown;
    // Starts as true so that the check below also fails when no box was ever shown.
    bool updateArmedAtTheBox = true;
    qv::dialogs::SetAnswerer([&](const qv::dialogs::Request& request) {
        shown << request;
        updateArmedAtTheBox = helper->update->IsActive();
        return qv::dialogs::Button::Ok;
    });
    helper = CreateForm(Config());
    helper->SetRegistry("ServerApi", "1");

    // The application's own loop, as in the program: the hand-over ends it with 0.
    QTimer guard;
    // Ends the loop with 1 after 20 seconds if the chain gets stuck, so the assertion on exec()
    // fails instead of the test hanging.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(20000);
    ASSERT_EQ(QCoreApplication::exec(), 0) << "the chain did not reach the hand-over";

    EXPECT_FALSE(updateArmedAtTheBox) << "AppGo armed the check although it was cut short";
    // Must stop the test on a wrong count, since the lines below read the first entry.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, qv::dialogs::Kind::Error);
    EXPECT_TRUE(shown[0].text.starts_with("Cannot create file \"")) << shown[0].text;
    EXPECT_NE(shown[0].text.find(qv::ToUtf8(kTestFile)), std::string::npos) << shown[0].text;
    EXPECT_TRUE(QFileInfo(folder.file(kTestFile)).isDir());
    // The main launcher is detached from us; give its record a moment.
    QDeadlineTimer deadline(10000);
    // Polls every 20 ms for up to 10 seconds. The script writes a temporary name and renames it,
    // so the awaited name appears only once the record is complete.
    while (!QFile::exists(folder.file(QStringLiteral("qv-started.txt"))) &&
           !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("qv-started.txt"))));
}

}  // namespace
