// The update check against the real TLS test service: the listing decides what is downloaded,
// and a failed download never costs the player the main launcher.

#include "launch/qvlauncherhelper.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/linux/qt_text.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_signing_key.h"
#include "tests/support/tls_test_server.h"
#include "tests/unit/config_home.h"
#include "update/local_digests.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using qv::test::TlsTestServer;

// Registration runs during static initialisation, so the server environment is in place before
// gtest starts the first test. gtest takes ownership of the object, which is why nothing deletes
// it; the pointer exists just to give the call somewhere to happen.
[[maybe_unused]] testing::Environment* const kServer =
    testing::AddGlobalTestEnvironment(new qv::test::TlsServerEnvironment);

const QString kKey = QStringLiteral("0123abcd-4567-89ef-0123456789ab-cdef-0a1b");
// A real shell script, because some tests start the downloaded file and compare what it prints. It
// is 44 bytes long and kOldLauncher is 55; the tests that decide by size rest on that difference,
// so keep the lengths apart when editing either text.
const QByteArray kNewLauncher = "#!/bin/sh\necho the main launcher, version 2\n";
const QByteArray kOldLauncher = "#!/bin/sh\necho the main launcher that worked yesterday\n";
// 40 bytes against the 23 of kOldLibrary, so replacing one by the other is visible from the size
// alone.
const QByteArray kNewLibrary = "sk4d library, version 2, somewhat longer";
const QByteArray kOldLibrary = "sk4d library, version 1";
// Milliseconds matter here: cases set the remembered date to .122 or .124 to stand just before or
// just after it. There is no zone in the text, and the repair cases expect it to equal
// 15:08:09.123+08:00, that is, to be read as UTC.
const QString kT0 = QStringLiteral("2024-03-05T07:08:09.123");

// Gives 64 lowercase hexadecimal digits; the test for upper case derives its variant from this.
QString Sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A listing entry; `length` and `extra` are JSON as written.
QString Entry(const QString& name, const QString& lastChanged, const QString& length,
              const QString& extra = {}) {
    // The texts go in with one arg call, so a percent sign inside an inserted value is not taken
    // for another placeholder. Length is written without quotes, which lets a case pass 12.0, -1
    // or a quoted string and get exactly that JSON. With an empty extra the object closes right
    // after Length; otherwise a comma and the extra members follow.
    return QStringLiteral(R"({"ObjectName": "%1", "LastChanged": "%2", "Length": %3%4})")
        .arg(name, lastChanged, length, extra.isEmpty() ? QString() : QStringLiteral(", ") + extra);
}
// The Length is that of kNewLauncher, which SetUp also puts on the server, so an entry made here
// describes a download that succeeds unless the test changes one side.
QString LauncherEntry(const QString& lastChanged, const QString& extra = {}) {
    return Entry(QStringLiteral("qv.exe"), lastChanged, QString::number(kNewLauncher.size()),
                 extra);
}
QString LibraryEntry(const QString& extra = {}) {
    return Entry(QStringLiteral("sk4d.dll"), kT0, QString::number(kNewLibrary.size()), extra);
}
// Entries are joined as raw text and not checked, so a case can mix in null, a bare string or an
// object with missing members. No entries at all still gives a valid empty array.
QString Listing(const QStringList& entries) {
    return QStringLiteral("[\n ") + entries.join(QStringLiteral(",\n ")) + QStringLiteral("\n]\n");
}

// Collects the trace hook's texts while it lives.
class TraceLog {
  public:
    // current_ is set before the handler is installed, because Handle finds its object through it.
    // The filter rule switches on debug output for the qv.trace category, whose texts the tests
    // compare.
    TraceLog() {
        current_ = this;
        QLoggingCategory::setFilterRules(QStringLiteral("qv.trace.debug=true"));
        previous_ = qInstallMessageHandler(&Handle);
    }
    // The earlier handler goes back before current_ is cleared. The empty rule text drops the
    // filter set by the constructor. Since current_ is one static pointer, two of these must not
    // overlap: the end of the inner one would leave the outer one without texts.
    ~TraceLog() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        current_ = nullptr;
    }
    // A copy would run the destructor a second time and restore the handler while current_ still
    // refers to the first object.
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;
    QStringList texts;

  private:
    // Static because Qt takes a plain function pointer, which cannot carry an object. Texts of the
    // category qv.trace are collected and stop here; other messages go on to the handler that was
    // installed before, so warnings still reach the test output.
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (current_ && context.category && QByteArray(context.category) == "qv.trace") {
            current_->texts << text;
        } else if (current_ && current_->previous_) {
            current_->previous_(type, context, text);
        }
    }
    static inline TraceLog* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

// A test describes the answers with Serve, runs helper.UpdateCheck and then looks at four traces
// of it: the requests the server saw, the files in the folder, the stored settings and the message
// boxes. The server is one instance for the whole program, so its rules and requests outlive a
// test; the folder, settings and helper belong to a single test.
class UpdateCheckTest : public testing::Test {
  protected:
    void SetUp() override {
        // Rules and requests of the test before would otherwise still be there, since the server
        // is shared.
        server().ClearRules();
        server().ClearRequests();
        server().PutFile(QStringLiteral("qv.exe"), kNewLauncher);
        server().PutFile(QStringLiteral("sk4d.dll"), kNewLibrary);
        helper.service.accessKey = qv::ToUtf8(kKey);
        // The stall cases ask the server to hold an answer for 20 or 30 seconds. With this limit
        // the client gives up long before that, which keeps those cases short.
        helper.service.stallLimit = std::chrono::seconds(2);
        helper.gameLang = "en";
        helper.ConfigureWorker();
        // Listings are asked for below quorvane/ and files at the server's root, so the two kinds
        // of request differ in their path. Downloads depends on that difference. BaseUrl has to
        // end in a slash, as these pieces are simply joined.
        helper.API_SERVER = qv::ToUtf8(server().BaseUrl()) + "quorvane/";
        helper.DOWNLOAD_SERVER = qv::ToUtf8(server().BaseUrl());
        // Answers each box with Ok at once, so no test waits for a user, and keeps its text for
        // the checks. The lambda holds this, so it must be taken away before the fixture goes;
        // TearDown does that.
        qv::dialogs::SetAnswerer([this](const qv::dialogs::Request& request) {
            boxes << qv::ToQString(request.text);
            return qv::dialogs::Button::Ok;
        });
    }
    void TearDown() override { qv::dialogs::SetAnswerer({}); }

    static const TlsTestServer& server() { return TlsTestServer::Instance(); }

    /// Serves `listing` at the primary listing address, with `paths` answering as given.
    void Serve(const QString& listing, QJsonObject paths = {}) {
        // The listing's rule is inserted last and replaces one that a caller passed for the same
        // path. That is also why paths is taken by value.
        paths.insert(
            QStringLiteral("/quorvane/launcher/"),
            QJsonObject{{"body", listing}, {"contentType", "application/json; charset=utf-8"}});
        server().SetRules(QJsonObject{{QStringLiteral("paths"), paths}});
    }
    /// The files requested from the download endpoint, in order.
    QStringList Downloads() const {
        QStringList names;
        // The prefix test leaves out listing requests, whose path begins with /quorvane/. The
        // prefix is 10 characters long, so /launcher/qv.exe is reported as qv.exe. Requests add up
        // until ClearRequests, and a test that runs several checks without it sees the downloads
        // of them all.
        for (const auto& request : server().Requests()) {
            if (request.path.startsWith(QStringLiteral("/launcher/")))
                names << request.path.mid(10);
        }
        return names;
    }
    /// The folder's entries, save the replaced main launcher kept for the hand-over.
    QStringList FilesHere() const {
        // Temporary names begin with a dot, so Hidden is needed to notice one that was left
        // behind. entryList sorts by name by default, which lets tests compare with a fixed order,
        // qv.exe before sk4d.dll.
        QStringList names =
            QDir(folder.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QFileInfo(qv::ToQString(helper.keptLauncher)).fileName());
        return names;
    }
    std::optional<QByteArray> FileHere(const QString& name) const {
        // A missing file gives nullopt and an empty file gives empty bytes, so the tests can tell
        // a failed download from one that left nothing in the file.
        if (!QFileInfo::exists(folder.file(name))) return std::nullopt;
        return qv::test::ReadFile(folder.file(name));
    }
    // Read through the helper, so the value comes from the settings in force at that moment. Tests
    // take empty text to mean that the name is absent.
    QString Setting(const QString& name) {
        return qv::ToQString(helper.GetRegistry(qv::ToUtf8(name)));
    }
    /// Serves `listing`, forgets earlier requests and runs one update check; gives its trace.
    QStringList CheckWithTrace(const QString& listing) {
        // The requests are cleared so that Downloads afterwards speaks of this run alone, and the
        // trace starts right before the check, so its first text is the check's own. The check
        // must not throw here; a test that expects an error makes its own TraceLog.
        Serve(listing);
        server().ClearRequests();
        const TraceLog trace;
        EXPECT_NO_THROW(helper.UpdateCheck());
        return trace.texts;
    }

    // The order of these members matters: the settings folder and the working folder are set up
    // before helper is constructed, and they are taken down after it is destroyed. Moving helper
    // up would let it start in the real settings and folder.
    const qv::test::ConfigHome config;
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working{folder.path()};
    Thelper helper;
    QStringList boxes;
};

// --- The main launcher's decision ---

struct LauncherCase {
    const char* name;
    std::optional<QByteArray> local;  // qv.exe before the check; nullopt: none
    QString localLC;                  // empty: absent
    QStringList entries;
    QStringList downloads;
    QByteArray after;  // qv.exe after the check
    QString lcAfter;   // empty: absent
    // The complete trace of the run in order, not a selection, so a text added to the check's
    // normal path has to be added here as well.
    QStringList traces;
};

// The rules in this table: a missing qv.exe is downloaded; without a usable remembered date the
// sizes decide; with one, the listed date must be strictly later. So remembered .122 against
// listed .123 downloads, while an equal date keeps a file of 55 bytes although 44 are listed. A
// download stores the date as the listing writes it, down to extra digits.
TEST_F(UpdateCheckTest, DecidesTheMainLauncherBySizeUntilADateIsRemembered) {
    const QString sameSize = QString::number(kNewLauncher.size());
    const QString oldSize = QString::number(kOldLauncher.size());
    const QStringList downloaded = {"UpdateCheck", "New launcher downloaded."};
    const QStringList kept = {"UpdateCheck", "download = false"};
    const QStringList qv{QStringLiteral("qv.exe")};
    // In the case with two entries, the first finds no file, downloads it and stores kT0. The
    // second lists the same date with a Length of 1; the date just stored now decides, so the
    // differing size no longer counts and nothing more is fetched.
    const LauncherCase cases[] = {
        {"missing: downloaded whatever the dates say, the date kept as written",
         std::nullopt,
         "2099-01-01",
         {LauncherEntry("2024-03-05T07:08:09.1234567")},
         qv,
         kNewLauncher,
         "2024-03-05T07:08:09.1234567",
         downloaded},
        {"no date, same size",
         kOldLauncher,
         {},
         {Entry("qv.exe", kT0, oldSize)},
         {},
         kOldLauncher,
         {},
         kept},
        {"no date, other size",
         kOldLauncher,
         {},
         {LauncherEntry(kT0)},
         qv,
         kNewLauncher,
         kT0,
         downloaded},
        {"same date, other size",
         kOldLauncher,
         kT0,
         {LauncherEntry(kT0)},
         {},
         kOldLauncher,
         kT0,
         kept},
        {"remembered date later",
         kOldLauncher,
         "2024-03-05T07:08:09.124",
         {LauncherEntry(kT0)},
         {},
         kOldLauncher,
         "2024-03-05T07:08:09.124",
         kept},
        {"listed date one millisecond later",
         kOldLauncher,
         "2024-03-05T07:08:09.122",
         {LauncherEntry(kT0)},
         qv,
         kNewLauncher,
         kT0,
         downloaded},
        {"same instant with Z and with an offset",
         kOldLauncher,
         "2024-03-05T07:08:09.123Z",
         {LauncherEntry("2024-03-05T15:08:09.123+08:00")},
         {},
         kOldLauncher,
         "2024-03-05T07:08:09.123Z",
         kept},
        {"two entries: the second sees what the first left",
         std::nullopt,
         {},
         {LauncherEntry(kT0), Entry("qv.exe", kT0, "1")},
         qv,
         kNewLauncher,
         kT0,
         {"UpdateCheck", "New launcher downloaded.", "download = false"}},
        {"names that differ in case, or no name at all, are ignored",
         kOldLauncher,
         {},
         {LauncherEntry(kT0).replace("qv.exe", "QV.exe"), Entry("Sk4d.dll", kT0, "1"),
          R"({"LastChanged": "x", "Length": "not a number", "Sha256": "no"})", R"("qv.exe")", "[]",
          "null"},
         {},
         kOldLauncher,
         {},
         {"UpdateCheck"}},
        {"remembered date far ahead of the clock, other size: the size decides",
         kOldLauncher,
         "2999-12-31",
         {LauncherEntry(kT0)},
         qv,
         kNewLauncher,
         kT0,
         {"UpdateCheck", "LocalLC is not a usable date, going by the size.",
          "New launcher downloaded."}},
        {"remembered date far ahead of the clock, same size",
         kOldLauncher,
         "2999-12-31",
         {Entry("qv.exe", kT0, oldSize)},
         {},
         kOldLauncher,
         "2999-12-31",
         {"UpdateCheck", "LocalLC is not a usable date, going by the size.", "download = false"}},
        {"a Length given as a string reads the same",
         kOldLauncher,
         {},
         {Entry("qv.exe", kT0, "\"" + oldSize + "\"")},
         {},
         kOldLauncher,
         {},
         kept},
        {"patches the launcher knows nothing of are passed over",
         kOldLauncher,
         {},
         {LauncherEntry(kT0,
                        R"("Patches": [{"From": ")" + Sha256Of(kOldLauncher) +
                            R"(", "Name": "patches/qv.exe.1", "Length": 3, "Sha256": "ab"}])")},
         qv,
         kNewLauncher,
         kT0,
         downloaded},
    };
    for (const LauncherCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case settings of its own, so a LocalLC stored by the case before cannot
        // decide this one. Cases with an empty localLC rely on the name being absent.
        const qv::test::ConfigHome settings;
        // Done even when the case writes a file next, because a case without a local launcher must
        // not find the one the previous case left.
        QFile::remove(folder.file(QStringLiteral("qv.exe")));
        if (c.local) folder.write(QStringLiteral("qv.exe"), *c.local, true);
        if (!c.localLC.isEmpty()) helper.SetRegistry("LocalLC", qv::ToUtf8(c.localLC));
        const QStringList traces = CheckWithTrace(Listing(c.entries));

        EXPECT_EQ(Downloads(), c.downloads);
        EXPECT_EQ(FileHere(QStringLiteral("qv.exe")), c.after);
        EXPECT_EQ(Setting(QStringLiteral("LocalLC")), c.lcAfter);
        EXPECT_EQ(traces, c.traces);
        // Also shows that no temporary file stays behind, since FilesHere lists hidden names too.
        EXPECT_EQ(FilesHere(), QStringList{QStringLiteral("qv.exe")});
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        EXPECT_EQ(helper.utilFiles, nullptr);
    }
}

// 3000000000 is above 2147483647, the largest signed 32-bit number; cut down to 32 bits it would
// read as -1294967296. The test runs three checks in a row: equal sizes, a local file one byte
// short, and then a size that fits.
TEST_F(UpdateCheckTest, ASizeBeyondThirtyTwoBitsDecidesInFullAndLeavesTheBarAtOneHundred) {
    // A sparse file of the listed size: equal in 64 bits, so nothing is downloaded.
    const QString big = QStringLiteral("3000000000");
    QFile local(folder.file(QStringLiteral("qv.exe")));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    // Growing the file by resize writes no data, so on file systems with sparse files this takes
    // next to no space.
    ASSERT_TRUE(local.resize(3000000000));
    local.close();
    Serve(Listing({Entry("qv.exe", kT0, big)}));
    helper.UpdateCheck();
    EXPECT_TRUE(Downloads().isEmpty());
    EXPECT_EQ(helper.remoteFileSize, 3000000000);

    // One byte short: downloaded, with the bar's maximum at its default. The file served is
    // not that long, so the download counts as failed and the big file stays.
    ASSERT_TRUE(local.resize(2999999999));
    helper.UpdateCheck();
    // One download in total, although two checks have run: the requests were not cleared, so this
    // also confirms that the first check fetched nothing.
    EXPECT_EQ(Downloads(), QStringList{QStringLiteral("qv.exe")});
    EXPECT_EQ(helper.downloadProgressBar->Maximum(), 100);
    EXPECT_EQ(QFileInfo(local).size(), 2999999999);
    // The date is stored only with a successful download. Were it stored here, the next check
    // would take the old file for the listed one.
    EXPECT_TRUE(Setting(QStringLiteral("LocalLC")).isEmpty());

    // A size that fits 32 bits is the bar's maximum, and the bar ends there.
    QFile::remove(local.fileName());
    // The file is gone and no date was stored, so the check downloads it. The listed 44 bytes
    // become the bar's maximum, and the bar's value reaches it when the file has arrived.
    Serve(Listing({LauncherEntry(kT0)}));
    helper.UpdateCheck();
    EXPECT_EQ(helper.downloadProgressBar->Maximum(), kNewLauncher.size());
    EXPECT_EQ(helper.downloadProgressBar->Value(), kNewLauncher.size());
    EXPECT_TRUE(helper.downloadProgressBar->IsVisible());
    EXPECT_EQ(helper.statusDownloading->Geometry().y, 279);
    EXPECT_EQ(helper.status->Geometry().y, -100);
}

// --- Failed main launcher downloads ---

TEST_F(UpdateCheckTest, AFailedMainLauncherDownloadKeepsTheOldOneAndItsDate) {
    // Each case lets the download start and then spoils it in the transfer, in the length or in
    // the digest. The served file has 44 bytes, so the two length cases list 43 and 45. Cases with
    // an empty rule get the file as it is.
    struct Case {
        const char* name;
        QJsonObject rule;  // for /launcher/qv.exe
        QString extra;     // more of the entry
        QString length;    // empty: the served file's
    };
    // A well-formed digest of other bytes, as opposed to the last case, whose text is no digest at
    // all. Both must make the download fail: a digest that is listed but unreadable does not turn
    // the comparison off.
    const QString wrongDigest = Sha256Of(kOldLauncher);
    const Case cases[] = {
        {"404", {{"status", 404}, {"body", "Not Found"}}, {}, {}},
        {"truncated", {{"fault", "truncate"}, {"after", 10}}, {}, {}},
        {"reset", {{"fault", "reset"}, {"after", 10}}, {}, {}},
        {"stall", {{"fault", "stall"}, {"after", 10}, {"seconds", 30}}, {}, {}},
        {"longer than listed", {}, {}, QString::number(kNewLauncher.size() - 1)},
        {"shorter than listed", {}, {}, QString::number(kNewLauncher.size() + 1)},
        {"other SHA-256", {}, "\"Sha256\": \"" + wrongDigest + "\"", {}},
        {"SHA-256 that is no digest", {}, R"("Sha256": "abc")", {}},
    };
    // Earlier than kT0, so the dates ask for a download in each case. It must still be there
    // afterwards, or the next run would not try again.
    const QString oldDate = QStringLiteral("2020-01-01T00:00:00");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write(QStringLiteral("qv.exe"), kOldLauncher, true);
        helper.SetRegistry("LocalLC", qv::ToUtf8(oldDate));
        const QString length = c.length.isEmpty() ? QString::number(kNewLauncher.size()) : c.length;
        // The library comes after the launcher in the listing, and its file is removed below, so
        // it is fetched only if the check goes on past the failed launcher.
        Serve(Listing({Entry("qv.exe", kT0, length, c.extra), LibraryEntry()}),
              QJsonObject{{"/launcher/qv.exe", c.rule}});
        QFile::remove(folder.file(QStringLiteral("sk4d.dll")));
        const TraceLog trace;

        EXPECT_NO_THROW(helper.UpdateCheck());

        EXPECT_EQ(FileHere(QStringLiteral("qv.exe")), kOldLauncher);
        EXPECT_EQ(Setting(QStringLiteral("LocalLC")), oldDate);
        EXPECT_TRUE(trace.texts.contains(QStringLiteral("Could not download new launcher.")));
        // The walk goes on after the failure.
        EXPECT_EQ(FileHere(QStringLiteral("sk4d.dll")), kNewLibrary);
        EXPECT_EQ(FilesHere(), (QStringList{QStringLiteral("qv.exe"), QStringLiteral("sk4d.dll")}));
        EXPECT_TRUE(boxes.isEmpty());
    }
}

// qv.exe in the folder is a link to a file elsewhere. The check has to put a new file in the
// link's place; writing through the link would change a file outside the launcher's folder. No
// date is remembered, and 55 bytes against the listed 44 bring about the download.
TEST_F(UpdateCheckTest, AMainLauncherThatIsALinkIsReplacedNotWrittenThrough) {
    const qv::test::TempDir outside;
    const QString elsewhere = outside.write(QStringLiteral("qv.exe"), kOldLauncher, true);
    ASSERT_TRUE(QFile::link(elsewhere, folder.file(QStringLiteral("qv.exe"))));
    Serve(Listing({LauncherEntry(kT0)}));

    EXPECT_NO_THROW(helper.UpdateCheck());

    EXPECT_EQ(Downloads(), QStringList{QStringLiteral("qv.exe")});
    const QFileInfo launcher(folder.file(QStringLiteral("qv.exe")));
    EXPECT_FALSE(launcher.isSymLink());
    EXPECT_TRUE(launcher.isExecutable());
    EXPECT_EQ(FileHere(QStringLiteral("qv.exe")), kNewLauncher);
    // The link's target keeps its bytes, and the listing of its folder below shows that no
    // temporary file was made there either.
    EXPECT_EQ(qv::test::ReadFile(elsewhere), kOldLauncher);
    EXPECT_EQ(
        QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("qv.exe")});
    EXPECT_EQ(FilesHere(), QStringList{QStringLiteral("qv.exe")});
}

TEST_F(UpdateCheckTest, AListedDigestIsCheckedInEitherCase) {
    const QString digest = Sha256Of(kNewLauncher);
    // The first round stores kT0 as the remembered date, so in the second round it is the removal
    // of qv.exe that makes the check download again.
    for (const QString& text : {digest, digest.toUpper()}) {
        SCOPED_TRACE(text.toStdString());
        QFile::remove(folder.file(QStringLiteral("qv.exe")));
        Serve(Listing({LauncherEntry(kT0, "\"Sha256\": \"" + text + "\""),
                       LibraryEntry("\"Sha256\": \"" + Sha256Of(kNewLibrary) + "\"")}));
        QFile::remove(folder.file(QStringLiteral("sk4d.dll")));
        helper.UpdateCheck();
        EXPECT_EQ(FileHere(QStringLiteral("qv.exe")), kNewLauncher);
        EXPECT_EQ(FileHere(QStringLiteral("sk4d.dll")), kNewLibrary);
    }
}

// --- Modes of downloaded files ---

TEST_F(UpdateCheckTest, ANewMainLauncherCanBeStartedAndAReplacedFileKeepsItsMode) {
    // With the mask 027 a new launcher gets 0777 less 027, which is 0750, and a library 0666 less
    // 027, which is 0640. An unusual mask shows that the mode follows the user's mask and is not a
    // fixed number.
    const mode_t previousMask = ::umask(027);
    // The mask belongs to the whole process. The destructor puts it back even when an ASSERT
    // leaves the test early, so later tests are not affected.
    struct Restore {
        mode_t mask;
        ~Restore() { ::umask(mask); }
    } restore{previousMask};
    // Keeps the permission bits and drops the file type that st_mode also holds. A file that
    // cannot be read by stat gives 0, which matches none of the expected modes.
    const auto modeOf = [this](const QString& name) {
        struct stat info {};
        return ::stat(QFile::encodeName(folder.file(name)).constData(), &info) == 0
                   ? info.st_mode & 07777
                   : 0u;
    };
    Serve(Listing({LauncherEntry(kT0), LibraryEntry()}));
    helper.UpdateCheck();
    EXPECT_EQ(modeOf(QStringLiteral("qv.exe")), 0750u);
    EXPECT_EQ(modeOf(QStringLiteral("sk4d.dll")), 0640u);
    QProcess run;
    run.start(folder.file(QStringLiteral("qv.exe")), {});
    ASSERT_TRUE(run.waitForFinished(10000)) << run.errorString().toStdString();
    EXPECT_EQ(run.readAllStandardOutput(), "the main launcher, version 2\n");

    // 0701 here and 0604 below are modes that a new file would not get under this mask. Finding
    // them after the second check proves that they were carried over from the replaced files.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.file(QStringLiteral("qv.exe"))).constData(), 0701),
              0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.file(QStringLiteral("sk4d.dll"))).constData(), 0604),
              0);
    // The 23 bytes differ from the listed 40, so the library is downloaded again. For the
    // launcher, whose size is already right, the earlier date set below does the same.
    folder.write(QStringLiteral("sk4d.dll"), kOldLibrary);
    helper.SetRegistry("LocalLC", "2020-01-01");
    helper.UpdateCheck();
    // Both checks together, as the requests were not cleared in between.
    EXPECT_EQ(Downloads(), (QStringList{"qv.exe", "sk4d.dll", "qv.exe", "sk4d.dll"}));
    EXPECT_EQ(modeOf(QStringLiteral("qv.exe")), 0701u);
    EXPECT_EQ(modeOf(QStringLiteral("sk4d.dll")), 0604u);
}

// --- Utility files ---

TEST_F(UpdateCheckTest, DownloadsAUtilityFileBySizeAndIgnoresItsFailure) {
    struct Case {
        const char* name;
        std::optional<QByteArray> local;
        QJsonObject rule;
        bool downloaded;
        std::optional<QByteArray> after;
    };
    const QJsonObject missing{{"status", 404}, {"body", "Not Found"}};
    const QJsonObject cutOff{{"fault", "reset"}, {"after", 5}};
    const QJsonObject noContent{{"status", 204}, {"body", ""}};
    const QJsonObject shortAnswer{{"body", "sk4d"}};
    const QJsonObject longAnswer{{"body", QString::fromLatin1(kNewLibrary + " and then some")}};
    // Has the right length and the wrong bytes. Without a digest in the entry the size is the
    // whole test for a utility file, so this one counts as current and stays.
    const QByteArray sameSize(kNewLibrary.size(), 'x');
    const Case cases[] = {
        {"same size", sameSize, {}, false, sameSize},
        {"other size", kOldLibrary, {}, true, kNewLibrary},
        {"missing", std::nullopt, {}, true, kNewLibrary},
        {"missing, and the download fails", std::nullopt, missing, true, std::nullopt},
        {"other size, and the download breaks off", kOldLibrary, cutOff, true, kOldLibrary},
        // Only a file of the listed size takes the place of the one there.
        {"missing, and the answer is an empty 204", std::nullopt, noContent, true, std::nullopt},
        {"other size, and the answer is short", kOldLibrary, shortAnswer, true, kOldLibrary},
        {"other size, and the answer is longer than listed", kOldLibrary, longAnswer, true,
         kOldLibrary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder.file(QStringLiteral("sk4d.dll")));
        if (c.local) folder.write(QStringLiteral("sk4d.dll"), *c.local);
        // Already the listed launcher by size, and no date is remembered, so it is left alone and
        // Downloads can hold nothing but the library.
        folder.write(QStringLiteral("qv.exe"), kNewLauncher, true);
        // The launcher's entry is put last on purpose: remoteFileSize holds the Length of the
        // entry taken up last, and the check below expects 44 even after the library's download
        // has failed.
        Serve(Listing({LibraryEntry(), Entry("qv.exe", kT0, QString::number(kNewLauncher.size()))}),
              QJsonObject{{"/launcher/sk4d.dll", c.rule}});
        server().ClearRequests();

        EXPECT_NO_THROW(helper.UpdateCheck());

        EXPECT_EQ(Downloads(), c.downloaded ? QStringList{"sk4d.dll"} : QStringList{});
        EXPECT_EQ(FileHere(QStringLiteral("sk4d.dll")), c.after);
        EXPECT_EQ(helper.remoteFileSize, kNewLauncher.size());  // the entry taken up last
        EXPECT_TRUE(boxes.isEmpty());
    }
}

// --- Repair by the listed digest ---

// Size and date can say "current" of a file that is not what the listing names: a fix of
// sk4d.dll that kept its size, or a main launcher damaged or replaced on disk.
TEST_F(UpdateCheckTest, AListedDigestDeliversSameSizeFixesAndRepairsACurrentMainLauncher) {
    const QString launcherDigest = "\"Sha256\": \"" + Sha256Of(kNewLauncher) + "\"";
    const QString libraryDigest = "\"Sha256\": \"" + Sha256Of(kNewLibrary) + "\"";
    QByteArray damaged = kNewLauncher;
    // The last byte is the line break, so this turns the 2 of the printed version into a 3. The
    // damaged file still runs, and its output would give it away in the final step.
    damaged[damaged.size() - 2] = '3';  // same size, one byte off
    const QByteArray sameSizeLibrary(kNewLibrary.size(), 'x');
    const QString repairing =
        QStringLiteral("The main launcher differs from its listed digest, repairing.");
    // One millisecond before kT0, the smallest step back. With it the damaged launcher stays as it
    // is, because a matching date is needed before the digest leads to a repair.
    const QString older = QStringLiteral("2024-03-05T07:08:09.122");
    struct Case {
        const char* name;
        QByteArray launcher;  // qv.exe before the check
        QString localLC;
        QStringList entries;
        bool changedAfterHashing;  // the hashed file is replaced before the check
        QStringList downloads;
        QByteArray launcherAfter;
        QByteArray libraryAfter;
        // Stands for two expectations at once: the repair is traced, and LocalLC becomes kT0 in
        // the listing's own spelling, even where the remembered text named the same instant with
        // an offset.
        bool repaired;
    };
    const QStringList bothDigests = {LauncherEntry(kT0, launcherDigest),
                                     LibraryEntry(libraryDigest)};
    const Case cases[] = {
        {"same-size fix of sk4d.dll",
         kNewLauncher,
         kT0,
         bothDigests,
         false,
         {"sk4d.dll"},
         kNewLauncher,
         kNewLibrary,
         false},
        {"damaged main launcher, same date",
         damaged,
         kT0,
         bothDigests,
         false,
         {"qv.exe", "sk4d.dll"},
         kNewLauncher,
         kNewLibrary,
         true},
        {"damaged after it was hashed",
         kNewLauncher,
         kT0,
         bothDigests,
         true,
         {"qv.exe", "sk4d.dll"},
         kNewLauncher,
         kNewLibrary,
         true},
        {"the same instant written another way",
         damaged,
         "2024-03-05T15:08:09.123+08:00",
         bothDigests,
         false,
         {"qv.exe", "sk4d.dll"},
         kNewLauncher,
         kNewLibrary,
         true},
        // A server that went back to an older main launcher is not followed, digest or not.
        {"listed date older than the remembered one",
         damaged,
         kT0,
         {LauncherEntry(older, launcherDigest), LibraryEntry(libraryDigest)},
         false,
         {"sk4d.dll"},
         damaged,
         kNewLibrary,
         false},
        {"no digest listed: size and date as before",
         damaged,
         kT0,
         {LauncherEntry(kT0), LibraryEntry()},
         false,
         {},
         damaged,
         sameSizeLibrary,
         false},
        // The size alone cannot tell a damaged file, or an installer's other build of the
        // same size, from the listed one.
        {"no date remembered, damaged main launcher of the listed size",
         damaged,
         {},
         bothDigests,
         false,
         {"qv.exe", "sk4d.dll"},
         kNewLauncher,
         kNewLibrary,
         true},
        {"no date remembered, the listed main launcher",
         kNewLauncher,
         {},
         bothDigests,
         false,
         {"sk4d.dll"},
         kNewLauncher,
         kNewLibrary,
         false},
        {"a remembered date far ahead of the clock counts as none",
         damaged,
         "2999-12-31T00:00:00",
         bothDigests,
         false,
         {"qv.exe", "sk4d.dll"},
         kNewLauncher,
         kNewLibrary,
         true},
        {"a digest that is no digest counts as none",
         damaged,
         kT0,
         {LauncherEntry(kT0, R"("Sha256": "abc")"), LibraryEntry(R"("Sha256": "abc")")},
         false,
         {},
         damaged,
         sameSizeLibrary,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::test::ConfigHome settings;
        // An empty localLC is written as an empty value here, which has to count as no remembered
        // date, just like an absent one. The size then decides, and a listed digest is still
        // compared when the sizes agree.
        helper.SetRegistry("LocalLC", qv::ToUtf8(c.localLC));
        folder.write(QStringLiteral("qv.exe"), c.changedAfterHashing ? kNewLauncher : c.launcher,
                     true);
        folder.write(QStringLiteral("sk4d.dll"), sameSizeLibrary);
        // As the window's show does: hashed in the background before the check.
        helper.localDigests->Start({"qv.exe", "sk4d.dll"});
        // Replaces the file that was handed over for hashing by the damaged one, with the same
        // length and the same modification time. Size and time therefore do not show the change,
        // and a digest taken from the earlier file must not be accepted for the new one.
        if (c.changedAfterHashing) {
            const QString launcher = folder.file(QStringLiteral("qv.exe"));
            const QDateTime modified = QFileInfo(launcher).lastModified();
            ASSERT_TRUE(QFile::remove(launcher));
            folder.write(QStringLiteral("qv.exe"), damaged, true);
            QFile replaced(launcher);
            ASSERT_TRUE(replaced.open(QIODevice::ReadWrite));
            ASSERT_TRUE(replaced.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        const QStringList traces = CheckWithTrace(Listing(c.entries));

        // Downloads come in the order of the listing, launcher first. For the library the digest
        // alone decides, as the local file already has the listed 40 bytes; an unreadable digest
        // leaves it with the size and so untouched.
        EXPECT_EQ(Downloads(), c.downloads);
        EXPECT_EQ(FileHere(QStringLiteral("qv.exe")), c.launcherAfter);
        EXPECT_EQ(FileHere(QStringLiteral("sk4d.dll")), c.libraryAfter);
        // A repair remembers the date as the listing writes it, as any download does.
        EXPECT_EQ(Setting(QStringLiteral("LocalLC")), c.repaired ? kT0 : c.localLC);
        EXPECT_EQ(traces.contains(repairing), c.repaired);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        if (c.repaired) {
            // The repaired main launcher is the one that starts.
            QProcess run;
            run.start(folder.file(QStringLiteral("qv.exe")), {});
            ASSERT_TRUE(run.waitForFinished(10000)) << run.errorString().toStdString();
            EXPECT_EQ(run.readAllStandardOutput(), "the main launcher, version 2\n");
        }
    }
}

// RefusedLauncherSha256 names a build that would not start on this machine. While the listing
// still names that digest, in either case of letters, the old launcher stays although its size
// differs. Another digest, or none, ends this: the value is cleared and qv.exe is requested.
TEST_F(UpdateCheckTest, AMainLauncherThatCouldNotStartHereIsNotFetchedAgainWhileItIsListed) {
    const QString refused = Sha256Of(kNewLauncher);
    struct Case {
        const char* name;
        QString digest;  // listed; empty: none
        QStringList downloads;
        QString rememberedAfter;
    };
    const Case cases[] = {
        {"the same build listed", refused, {}, refused},
        {"the same build listed in capitals", refused.toUpper(), {}, refused},
        {"another build listed", Sha256Of(kOldLibrary), {"qv.exe"}, {}},
        {"no digest listed", {}, {"qv.exe"}, {}},
    };
    // In the case of another build the listed digest does not belong to the file the server gives
    // out, so that download cannot succeed. The remembered digest is expected to be gone all the
    // same: it is dropped because the listing has moved on, not because a new launcher was
    // installed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::test::ConfigHome settings;
        folder.write(QStringLiteral("qv.exe"), kOldLauncher, true);
        helper.SetRegistry("RefusedLauncherSha256", qv::ToUtf8(refused));
        const QString digest =
            c.digest.isEmpty() ? QString() : QStringLiteral("\"Sha256\": \"%1\"").arg(c.digest);
        CheckWithTrace(Listing({LauncherEntry(kT0, digest)}));
        EXPECT_EQ(Downloads(), c.downloads);
        EXPECT_EQ(Setting(QStringLiteral("RefusedLauncherSha256")), c.rememberedAfter);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    }
}

// --- Answers that end the check early ---

TEST_F(UpdateCheckTest, AnswersWithoutEntriesAndAnswersThatEndTheCheck) {
    // Three kinds of answer are told apart. An empty array or an empty answer ends the check
    // quietly, nil in lower case ends it with a trace, and anything else that is not a JSON array
    // raises a Format error. A lone line break belongs to the last kind, so an answer is not
    // trimmed before it is tested for being empty.
    struct Case {
        const char* name;
        QString answer;
        bool raises;
        QString traceAfterStart;  // empty: none
    };
    const Case cases[] = {
        {"empty array", "[]", false, {}},
        {"empty array in white space", "\r\n [ \n ] \r", false, {}},
        {"nil", "nil", false, "Cant check launcher updates, skipping."},
        {"empty answer", "", false, {}},
        {"a lone line break", "\n", true, {}},
        {"NIL is no nil", "NIL", true, {}},
        {"not JSON", "<html>Maintenance</html>", true, {}},
        {"an object, not an array", R"({"ObjectName": "qv.exe"})", true, {}},
        {"broken after a good entry", "[" + LibraryEntry() + ", {\"Length\": }]", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the library missing, the good entry in the last case would be downloaded if entries
        // were taken up while reading. No download is expected, so the answer has to be parsed to
        // its end first.
        QFile::remove(folder.file(QStringLiteral("sk4d.dll")));
        Serve(c.answer);
        server().ClearRequests();
        const TraceLog trace;
        if (c.raises) {
            try {
                helper.UpdateCheck();
                // Reached when no exception came. An exception of another type is not caught below
                // and fails the test through gtest.
                ADD_FAILURE() << "no error raised";
            } catch (const qv::Exception& error) {
                EXPECT_EQ(error.kind(), qv::ErrorKind::Format) << error.message();
            }
        } else {
            EXPECT_NO_THROW(helper.UpdateCheck());
        }
        QStringList traces{QStringLiteral("UpdateCheck")};
        if (!c.traceAfterStart.isEmpty()) traces << c.traceAfterStart;
        EXPECT_EQ(trace.texts, traces);
        EXPECT_TRUE(Downloads().isEmpty());
        EXPECT_TRUE(boxes.isEmpty());
        EXPECT_EQ(helper.utilFiles, nullptr);
        EXPECT_FALSE(Setting(QStringLiteral("LauncherLastUpdateCheck")).isEmpty());
    }
}

// A bad value costs one entry, not the check. A Length must be a whole number from zero up to a
// limit, and the launcher's date must be readable even where another rule would already decide.
// The entry past 16 TiB lists 17592186044417, one more than 2 to the power of 44; the library's
// 9223372036854775808 is one more than a signed 64-bit number can hold.
TEST_F(UpdateCheckTest, AnEntryWhoseValuesCannotBeReadIsSkippedAndTheRestIsWalked) {
    const QString skipped = QStringLiteral("The main launcher's entry cannot be read, skipping.");
    const QString utilitySkipped =
        QStringLiteral("A utility file's entry cannot be read, skipping.");
    const QString noLength =
        QStringLiteral(R"({"ObjectName": "qv.exe", "LastChanged": "2024-03-05T07:08:09.123"})");
    const QString sameSize = QString::number(kOldLauncher.size());
    struct Case {
        const char* name;
        bool launcherThere;  // the old qv.exe; otherwise none
        // A remembered date that cannot be read is treated differently from a listed one: it does
        // not skip the entry but hands the decision to the size. With equal sizes nothing is
        // downloaded and the unreadable text stays stored.
        QString localLC;     // empty: absent
        QStringList entries;
        QStringList downloads;
        QString lcAfter;  // empty: absent
        QString trace;    // among the traces
    };
    const Case cases[] = {
        {"main launcher without Length, though the dates alone would decide",
         true,
         kT0,
         {noLength, LibraryEntry()},
         {"sk4d.dll"},
         kT0,
         skipped},
        {"main launcher with a fractional Length",
         true,
         {},
         {Entry("qv.exe", kT0, "12.0"), LibraryEntry()},
         {"sk4d.dll"},
         {},
         skipped},
        {"main launcher with a Length of -1",
         true,
         {},
         {Entry("qv.exe", kT0, "-1"), LibraryEntry()},
         {"sk4d.dll"},
         {},
         skipped},
        {"main launcher with a Length of 2^63-1",
         true,
         {},
         {Entry("qv.exe", kT0, "9223372036854775807"), LibraryEntry()},
         {"sk4d.dll"},
         {},
         skipped},
        {"main launcher with a Length past 16 TiB",
         true,
         {},
         {Entry("qv.exe", kT0, "17592186044417"), LibraryEntry()},
         {"sk4d.dll"},
         {},
         skipped},
        {"missing main launcher with a date that is none: nothing fetched, nothing stored",
         false,
         {},
         {LauncherEntry("2024-03-05 07:08:09"), LibraryEntry()},
         {"sk4d.dll"},
         {},
         skipped},
        {"listed date missing",
         true,
         kT0,
         {R"({"ObjectName": "qv.exe", "Length": 1})"},
         {},
         kT0,
         skipped},
        {"utility file with a Length beyond 64 bits",
         true,
         {},
         {Entry("sk4d.dll", kT0, "9223372036854775808"), LauncherEntry(kT0)},
         {"qv.exe"},
         kT0,
         utilitySkipped},
        {"utility file with a negative Length",
         true,
         {},
         {Entry("sk4d.dll", kT0, "-5"), LauncherEntry(kT0)},
         {"qv.exe"},
         kT0,
         utilitySkipped},
        {"entries before and after are still taken up",
         true,
         {},
         {LibraryEntry(), Entry("qv.exe", kT0, "\"big\""), LauncherEntry(kT0)},
         {"sk4d.dll", "qv.exe"},
         kT0,
         skipped},
        // Kept by an earlier version: read as no date, so the size decides again.
        {"remembered date unreadable, other size",
         true,
         "yesterday",
         {LauncherEntry(kT0)},
         {"qv.exe"},
         kT0,
         "LocalLC is not a usable date, going by the size."},
        {"remembered date unreadable, same size",
         true,
         "yesterday",
         {Entry("qv.exe", kT0, sameSize)},
         {},
         "yesterday",
         "download = false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::test::ConfigHome settings;
        QFile::remove(folder.file(QStringLiteral("sk4d.dll")));
        QFile::remove(folder.file(QStringLiteral("qv.exe")));
        if (c.launcherThere) folder.write(QStringLiteral("qv.exe"), kOldLauncher, true);
        if (!c.localLC.isEmpty()) helper.SetRegistry("LocalLC", qv::ToUtf8(c.localLC));
        const QStringList traces = CheckWithTrace(Listing(c.entries));

        EXPECT_EQ(Downloads(), c.downloads);
        const bool launcherFetched = c.downloads.contains(QStringLiteral("qv.exe"));
        // The launcher's expected content follows from the case: the new one if it was requested,
        // otherwise the old one if the case put it there, otherwise no file.
        EXPECT_EQ(FileHere(QStringLiteral("qv.exe")), launcherFetched ? std::optional(kNewLauncher)
                                                      : c.launcherThere
                                                          ? std::optional(kOldLauncher)
                                                          : std::nullopt);
        EXPECT_EQ(Setting(QStringLiteral("LocalLC")), c.lcAfter);
        // Looks for one text among the traces, unlike the decision table, because the other
        // entries in these listings add traces of their own.
        EXPECT_TRUE(traces.contains(c.trace)) << traces.join(" | ").toStdString();
        EXPECT_TRUE(boxes.isEmpty());
        EXPECT_EQ(helper.utilFiles, nullptr);
    }
}

// --- The fetch, the endpoints and a running main launcher ---

TEST_F(UpdateCheckTest, ARunningMainLauncherIsStoppedEvenWhenTheListingCannotBeFetched) {
    // A real process named qv.exe: a copy of sleep.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), folder.file(QStringLiteral("qv.exe"))));
    // The copy runs under the name and from the folder of the main launcher, as the real one
    // would. It sleeps for 60 seconds, so an end within the 5 seconds allowed below can only come
    // from being stopped.
    QProcess running;
    running.start(folder.file(QStringLiteral("qv.exe")), {QStringLiteral("60")});
    ASSERT_TRUE(running.waitForStarted());
    // Nothing listens on this port, so the connection is refused. The launcher must be stopped
    // regardless, which ties the stopping to the check itself and not to a listing that arrived.
    helper.API_SERVER =
        "https://127.0.0.1:" + std::to_string(qv::test::UnusedLocalPort()) + "/quorvane/";

    helper.UpdateCheck();

    EXPECT_TRUE(running.waitForFinished(5000));
    // On Linux, QProcess reports CrashExit for a process that was ended by a signal, as opposed to
    // one that returned by itself.
    EXPECT_EQ(running.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Failed to connect to 127.0.0.1 port")))
        << boxes[0].toStdString();
    EXPECT_FALSE(Setting(QStringLiteral("LauncherLastUpdateCheck")).isEmpty());
    EXPECT_EQ(helper.utilFiles, nullptr);
}

TEST_F(UpdateCheckTest, AFailedFetchShowsTheConnectionErrorTextAndChangesNothingElse) {
    folder.write(QStringLiteral("qv.exe"), kOldLauncher, true);
    // Taken before the check and compared with greater or equal, because both times can fall into
    // the same unit of the clock.
    const QString before = QString::number(helper.UnixTimeNow());
    server().SetRules(
        QJsonObject{{"paths", QJsonObject{{"/quorvane/launcher/", QJsonObject{{"status", 503}}}}}});
    helper.UpdateCheck();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("HTTP/1.1 503 Service Unavailable")});
    EXPECT_TRUE(Downloads().isEmpty());
    EXPECT_EQ(FileHere(QStringLiteral("qv.exe")), kOldLauncher);
    EXPECT_GE(Setting(QStringLiteral("LauncherLastUpdateCheck")).toULongLong(),
              before.toULongLong());
}

// The address ends in a query, so adding launcher/ to it gives the path /download/ with the query
// file=launcher/. The launcher itself must still be asked for at DOWNLOAD_SERVER under /launcher/,
// whichever endpoint gave the listing.
TEST_F(UpdateCheckTest, TheListingFromTheFallbackEndpointStillSendsDownloadsToTheDownloadEndpoint) {
    helper.API_SERVER = qv::ToUtf8(server().BaseUrl()) + "download/?file=";
    server().SetRules(QJsonObject{
        {"paths",
         QJsonObject{{"/download/", QJsonObject{{"body", Listing({LauncherEntry(kT0)})}}}}}});
    helper.UpdateCheck();
    const auto requests = server().Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, QStringLiteral("/download/"));
    EXPECT_EQ(requests[0].query, QStringLiteral("file=launcher/"));
    EXPECT_EQ(requests[1].path, QStringLiteral("/launcher/qv.exe"));
    EXPECT_TRUE(requests[1].query.startsWith(QStringLiteral("q=")));
    EXPECT_EQ(FileHere(QStringLiteral("qv.exe")), kNewLauncher);
}

// --- The signed listing ---

namespace signing {

using qv::test::Key;
using qv::test::NewKey;

// Turns the raw key, held in a string, into the byte vector that service.listingPublicKey takes.
std::vector<std::uint8_t> PublicKeyOf(const Key& key) {
    const std::string raw = qv::test::PublicKeyOf(key);
    return std::vector<std::uint8_t>(raw.begin(), raw.end());
}

QByteArray SignBase64(const Key& key, const QByteArray& message) {
    return QByteArray::fromStdString(qv::test::SignBase64(key, message.toStdString()));
}

// One record of the signature file: serial, expiry ("-" for none) and the signature of the
// format's name, serial, expiry and listing.
QByteArray Record(const Key& key, const QByteArray& listing, int serial,
                  const QByteArray& expiry = "-") {
    // Serial and expiry stand in the record in plain text and again inside the signed message, so
    // changing either in the file breaks the signature. For serial 5 without expiry the record
    // reads 5, a dash and the Base64 text, and the signed message is qvlisting-v2, 5 and the dash
    // on lines of their own, then the listing's bytes.
    const QByteArray number = QByteArray::number(serial);
    return number + ' ' + expiry + ' ' +
           SignBase64(key, "qvlisting-v2\n" + number + '\n' + expiry + '\n' + listing) + '\n';
}

// The signature file as the publisher writes it: the format's line, then the records.
QByteArray SignatureFile(const QByteArrayList& records) {
    return "qvlisting-signature 2\n" + records.join();
}
QByteArray SignatureFile(const Key& key, const QByteArray& listing) {
    // The short form for tests that do not care about replay: a single record with serial 1 and no
    // expiry.
    return SignatureFile({Record(key, listing, 1)});
}

}  // namespace signing

// With a public key set, the check fetches the signature file right after the listing and follows
// the listing only if a record verifies. Two cases verify and still replace nothing, without a
// box: a served file that does not match its digest, and an entry that has no digest to compare
// with.
TEST_F(UpdateCheckTest, WithAListingKeyOnlyASignedListingIsFollowed) {
    const signing::Key key = signing::NewKey();
    const signing::Key otherKey = signing::NewKey();
    ASSERT_TRUE(key && otherKey);
    const QString digest = "\"Sha256\": \"" + Sha256Of(kNewLauncher) + "\"";
    // A byte outside ASCII, served without a charset: the signature covers the bytes as they
    // came, not the text they were decoded into.
    const QByteArray listing =
        Listing({LauncherEntry(kT0, digest), "{\"Note\": \"café\"}"}).toUtf8();
    const QByteArray unsignedEntry = Listing({LauncherEntry(kT0)}).toUtf8();
    const QByteArray good = signing::SignatureFile(key, listing);
    QByteArray changed = listing;
    changed.replace("2024-03-05", "2024-03-06");  // one byte different, still a listing
    struct Case {
        const char* name;
        QByteArray listing;
        QJsonObject signatureRule;
        QByteArray served;  // the main launcher on the service
        bool replaced;
        bool box;
        QStringList downloads;
    };
    // Each byte becomes one Latin-1 character, and the server encodes it back the same way, so the
    // bytes sent are the bytes signed. The two UTF-8 bytes of the accented letter would not
    // survive a plain conversion to text and back.
    const auto body = [](const QByteArray& text) {
        return QJsonObject{{"body", QString::fromLatin1(text)}, {"encoding", "latin-1"}};
    };
    const Case cases[] = {
        {"good signature", listing, body(good), kNewLauncher, true, false, {"qv.exe"}},
        {"listing changed by a byte", changed, body(good), kNewLauncher, false, true, {}},
        {"file changed after signing",
         listing,
         body(good),
         kOldLauncher + "!",
         false,
         false,
         {"qv.exe"}},
        {"signed with another key",
         listing,
         body(signing::SignatureFile(otherKey, listing)),
         kNewLauncher,
         false,
         true,
         {}},
        {"no signature", listing, QJsonObject{{"status", 404}}, kNewLauncher, false, true, {}},
        {"malformed signature", listing, body("not a signature\n"), kNewLauncher, false, true, {}},
        {"signature cut short", listing, body(good.left(40) + "\n"), kNewLauncher, false, true, {}},
        {"entry without a digest",
         unsignedEntry,
         body(signing::SignatureFile(key, unsignedEntry)),
         kNewLauncher,
         false,
         false,
         {}},
    };
    helper.service.listingPublicKey = signing::PublicKeyOf(key);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also keeps the publish serial remembered from the good case away from the cases after
        // it.
        const qv::test::ConfigHome settings;  // no remembered date: the size decides
        boxes.clear();
        folder.write(QStringLiteral("qv.exe"), kOldLauncher, true);
        server().PutFile(QStringLiteral("qv.exe"), c.served);
        server().SetRules(
            QJsonObject{{"paths", QJsonObject{{"/quorvane/launcher/", body(c.listing)},
                                              {"/quorvane/launcher/.sig", c.signatureRule}}}});
        server().ClearRequests();

        helper.UpdateCheck();

        EXPECT_EQ(FileHere(QStringLiteral("qv.exe")), c.replaced ? kNewLauncher : kOldLauncher);
        EXPECT_EQ(Downloads(), c.downloads);
        ASSERT_EQ(boxes.size(), c.box ? 1 : 0);
        if (c.box) {
            EXPECT_TRUE(boxes[0].startsWith(
                QStringLiteral("The update listing's signature did not verify")))
                << boxes[0].toStdString();
        }
        // The listing comes first and its signature second, also when the listing is refused
        // afterwards. The bound is at least two because a followed listing adds a download.
        const auto requests = server().Requests();
        ASSERT_GE(requests.size(), 2);
        EXPECT_EQ(requests[1].path, QStringLiteral("/quorvane/launcher/.sig"));
    }

    // Without a key the listing is taken as it comes, and no signature is asked for.
    helper.service.listingPublicKey.clear();
    const qv::test::ConfigHome settings;
    folder.write(QStringLiteral("qv.exe"), kOldLauncher, true);
    server().PutFile(QStringLiteral("qv.exe"), kNewLauncher);
    // Uses the listing that was refused above after its one-byte change; without a key it is
    // followed. No rule is set for a signature, and the loop below makes sure that none was
    // requested.
    server().SetRules(QJsonObject{{"paths", QJsonObject{{"/quorvane/launcher/", body(changed)}}}});
    server().ClearRequests();
    helper.UpdateCheck();
    EXPECT_EQ(FileHere(QStringLiteral("qv.exe")), kNewLauncher);
    EXPECT_TRUE(boxes.isEmpty());
    for (const auto& request : server().Requests()) {
        EXPECT_FALSE(request.path.endsWith(QStringLiteral(".sig")));
    }
}

// A listing that was once good, served again, must not take the player back: the launcher
// remembers the highest publish serial it used and refuses a lower one, and an expired one.
TEST_F(UpdateCheckTest, AReplayedOrExpiredListingIsRefusedAndDownloadsNothing) {
    // The steps build on each other: they share the fixture's settings, so the serial remembered
    // by one step is what the next is measured against. Do not reorder them or give them settings
    // of their own.
    const signing::Key key = signing::NewKey();
    ASSERT_TRUE(key);
    helper.service.listingPublicKey = signing::PublicKeyOf(key);
    const QString digest = "\"Sha256\": \"" + Sha256Of(kNewLauncher) + "\"";
    const QByteArray current = Listing({LauncherEntry(kT0, digest)}).toUtf8();
    const QByteArray older = Listing({LauncherEntry("2023-01-01T00:00:00.000", digest)}).toUtf8();
    const QByteArray later = Listing({LauncherEntry("2025-01-01T00:00:00.000", digest)}).toUtf8();
    // ISODate text of a UTC time ends in Z. The assertion before the loop guards this, since a
    // time without it would not be the format the signature file uses in the expired step.
    const QByteArray tomorrow =
        QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate).toLatin1();
    const QString olderText = QStringLiteral(
        "The update listing is older than one already used, so nothing was updated.");
    const QString expiredText =
        QStringLiteral("The update listing has expired, so nothing was updated.");
    struct Step {
        const char* name;
        QByteArray listing;
        QByteArray signatureFile;
        QString box;  // empty: none
        QStringList downloads;
        QString serialAfter;
        QString localLCAfter;
    };
    const QStringList qv{QStringLiteral("qv.exe")};
    // The serial moves from 5 to 8. Serial 4 is refused as lower, and 5 again is accepted, so
    // equal is not older. Serial 7 is high enough but expired; it is refused and not remembered
    // either, which leaves 5 in place until 8 arrives.
    const Step steps[] = {
        {"first signed listing",
         current,
         signing::SignatureFile({signing::Record(key, current, 5)}),
         {},
         qv,
         "5",
         kT0},
        {"an older listing replayed",
         older,
         signing::SignatureFile({signing::Record(key, older, 4)}),
         olderText,
         {},
         "5",
         kT0},
        {"the same listing again",
         current,
         signing::SignatureFile({signing::Record(key, current, 5)}),
         {},
         qv,
         "5",
         kT0},
        {"expired",
         later,
         signing::SignatureFile({signing::Record(key, later, 7, "2020-01-01T00:00:00Z")}),
         expiredText,
         {},
         "5",
         kT0},
        {"a later one that expires tomorrow",
         later,
         signing::SignatureFile({signing::Record(key, later, 8, tomorrow)}),
         {},
         qv,
         "8",
         "2025-01-01T00:00:00.000"},
    };
    ASSERT_TRUE(tomorrow.endsWith('Z')) << tomorrow.toStdString();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        boxes.clear();
        // Without a main launcher, any listing that is taken downloads one.
        QFile::remove(folder.file(QStringLiteral("qv.exe")));
        server().SetRules(QJsonObject{
            {"paths",
             QJsonObject{
                 {"/quorvane/launcher/", QJsonObject{{"body", QString::fromLatin1(step.listing)}}},
                 {"/quorvane/launcher/.sig",
                  QJsonObject{{"body", QString::fromLatin1(step.signatureFile)}}}}}});
        server().ClearRequests();

        helper.UpdateCheck();

        EXPECT_EQ(Downloads(), step.downloads);
        // The two refusals have texts of their own, compared in full, so a replay reported as an
        // expiry would fail.
        EXPECT_EQ(boxes, step.box.isEmpty() ? QStringList{} : QStringList{step.box});
        EXPECT_EQ(FileHere(QStringLiteral("qv.exe")),
                  step.downloads.isEmpty() ? std::nullopt : std::optional(kNewLauncher));
        EXPECT_EQ(Setting(QStringLiteral("ListingSerial")), step.serialAfter);
        // A refused listing must not change the remembered date. After the expired step it is
        // still kT0, although that listing named 2025.
        EXPECT_EQ(Setting(QStringLiteral("LocalLC")), step.localLCAfter);
    }
}

// A publish replaces the signature file first and the listing second, and the signature file
// holds the records of the new listing and of the one it replaces. A launcher that fetches
// the listing before or during a publish and its signature file after it still finds a record
// for what it fetched; one that fetches the listing after it finds the new file in place.
TEST_F(UpdateCheckTest, AListingFetchedWhileItIsPublishedVerifiesEitherWay) {
    const signing::Key key = signing::NewKey();
    ASSERT_TRUE(key);
    helper.service.listingPublicKey = signing::PublicKeyOf(key);
    const QString digest = "\"Sha256\": \"" + Sha256Of(kNewLauncher) + "\"";
    const QByteArray before = Listing({LauncherEntry(kT0, digest)}).toUtf8();
    const QByteArray after = Listing({LauncherEntry("2025-01-01T00:00:00.000", digest)}).toUtf8();
    // The file as it stood before the publish, with serial 3 for the listing then current and
    // serial 2 for the one before. It has no record for the new listing, which is why the last
    // case is refused.
    const QByteArray replacedFile = signing::SignatureFile(
        {signing::Record(key, before, 3),
         signing::Record(key, Listing({LauncherEntry("2023-01-01", digest)}).toUtf8(), 2)});
    const QByteArray publishedFile =
        signing::SignatureFile({signing::Record(key, after, 4), signing::Record(key, before, 3)});
    struct Case {
        const char* name;
        QByteArray listing;
        QByteArray signatureFile;
        bool taken;
        QString serialAfter;
    };
    const Case cases[] = {
        {"listing before the publish, signature file after it", before, publishedFile, true, "3"},
        {"both after the publish", after, publishedFile, true, "4"},
        // The write order rules this one out: the listing is never newer than its signature
        // file. Were it written the other way round, this launcher would refuse.
        {"new listing beside the replaced signature file", after, replacedFile, false, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::test::ConfigHome settings;
        // The launcher has already used serial 3. The first case fetches that same listing again
        // and must be allowed to, so 3 stays; the second moves to 4.
        helper.SetRegistry("ListingSerial", "3");
        boxes.clear();
        QFile::remove(folder.file(QStringLiteral("qv.exe")));
        server().SetRules(QJsonObject{
            {"paths", QJsonObject{{"/quorvane/launcher/",
                                   QJsonObject{{"body", QString::fromLatin1(c.listing)}}},
                                  {"/quorvane/launcher/.sig",
                                   QJsonObject{{"body", QString::fromLatin1(c.signatureFile)}}}}}});
        server().ClearRequests();

        helper.UpdateCheck();

        EXPECT_EQ(Downloads(), c.taken ? QStringList{QStringLiteral("qv.exe")} : QStringList{});
        EXPECT_EQ(boxes.size(), c.taken ? 0 : 1);
        EXPECT_EQ(Setting(QStringLiteral("ListingSerial")), c.serialAfter);
    }
}

// An endpoint that answers with a listing that does not verify, or with one already
// superseded, must not keep the player from the other endpoint's good listing; the endpoint
// chosen for later runs stays as it was.
TEST_F(UpdateCheckTest, AListingRefusedAtOneEndpointIsTriedOnceAtTheOther) {
    const signing::Key key = signing::NewKey();
    const signing::Key otherKey = signing::NewKey();
    ASSERT_TRUE(key && otherKey);
    helper.service.listingPublicKey = signing::PublicKeyOf(key);
    // Both endpoints are the same server under different paths, so one request list shows which
    // was asked and in what order.
    helper.service.primaryListingUrl = qv::ToUtf8(server().BaseUrl()) + "quorvane/";
    helper.service.fallbackListingUrl = qv::ToUtf8(server().BaseUrl()) + "mirror/";
    const QString digest = "\"Sha256\": \"" + Sha256Of(kNewLauncher) + "\"";
    const QByteArray good = Listing({LauncherEntry(kT0, digest)}).toUtf8();
    // The loop stores 5 as the remembered serial. The good listing's 6 is above it and the
    // replayed listing's 4 is below, so the replayed one fails by its serial although its
    // signature is genuine.
    const QByteArray goodSignature = signing::SignatureFile({signing::Record(key, good, 6)});
    const QByteArray forged = Listing({LauncherEntry("2099-01-01", digest)}).toUtf8();
    const QByteArray forgedSignature = signing::SignatureFile(otherKey, forged);
    const QByteArray replayed = Listing({LauncherEntry("2023-01-01", digest)}).toUtf8();
    const QByteArray replayedSignature =
        signing::SignatureFile({signing::Record(key, replayed, 4)});
    const QString notVerified = QStringLiteral("The update listing's signature did not verify");
    struct Side {
        QByteArray listing;
        QByteArray signatureFile;  // empty: 404
    };
    struct Case {
        const char* name;
        bool fromFallback;  // the run's endpoint is the fallback (ServerApi 2)
        Side inUse;
        Side other;
        bool otherAsked;
        bool taken;
    };
    const Case cases[] = {
        {"forged at the primary, good at the fallback",
         false,
         {forged, forgedSignature},
         {good, goodSignature},
         true,
         true},
        {"no signature at the primary", false, {good, {}}, {good, goodSignature}, true, true},
        {"a replayed listing at the primary",
         false,
         {replayed, replayedSignature},
         {good, goodSignature},
         true,
         true},
        {"forged at the fallback in use, good at the primary",
         true,
         {forged, forgedSignature},
         {good, goodSignature},
         true,
         true},
        {"forged at both",
         false,
         {forged, forgedSignature},
         {forged, forgedSignature},
         true,
         false},
        {"good at the primary: the fallback is not asked",
         false,
         {good, goodSignature},
         {forged, forgedSignature},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::test::ConfigHome settings;
        helper.SetRegistry("ListingSerial", "5");
        const QString choice = c.fromFallback ? QStringLiteral("2") : QStringLiteral("1");
        // The stored choice and API_SERVER are set to agree, as the run's endpoint and the one for
        // later runs. The check may turn to the other endpoint for this run, but the stored choice
        // has to come out unchanged.
        helper.SetRegistry("ServerApi", qv::ToUtf8(choice));
        helper.API_SERVER =
            c.fromFallback ? helper.service.fallbackListingUrl : helper.service.primaryListingUrl;
        const QString inUse =
            c.fromFallback ? QStringLiteral("/mirror/") : QStringLiteral("/quorvane/");
        const QString other =
            c.fromFallback ? QStringLiteral("/quorvane/") : QStringLiteral("/mirror/");
        const auto body = [](const QByteArray& text) {
            return text.isEmpty() ? QJsonObject{{"status", 404}}
                                  : QJsonObject{{"body", QString::fromLatin1(text)}};
        };
        server().SetRules(QJsonObject{
            {"paths", QJsonObject{{inUse + "launcher/", body(c.inUse.listing)},
                                  {inUse + "launcher/.sig", body(c.inUse.signatureFile)},
                                  {other + "launcher/", body(c.other.listing)},
                                  {other + "launcher/.sig", body(c.other.signatureFile)}}}});
        server().ClearRequests();
        boxes.clear();
        QFile::remove(folder.file(QStringLiteral("qv.exe")));

        helper.UpdateCheck();

        QStringList asked;
        for (const auto& request : server().Requests()) asked << request.path;
        // The exact sequence of requests: listing and signature at the endpoint in use, the same
        // pair once at the other if it was needed, then the launcher. Anything more, such as a
        // second try at the first endpoint, breaks the comparison.
        QStringList expected{inUse + "launcher/", inUse + "launcher/.sig"};
        if (c.otherAsked) expected << other + "launcher/" << other + "launcher/.sig";
        if (c.taken) expected << QStringLiteral("/launcher/qv.exe");
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(FileHere(QStringLiteral("qv.exe")),
                  c.taken ? std::optional(kNewLauncher) : std::nullopt);
        EXPECT_EQ(Setting(QStringLiteral("LocalLC")), c.taken ? kT0 : QString());
        EXPECT_EQ(Setting(QStringLiteral("ListingSerial")),
                  c.taken ? QStringLiteral("6") : QStringLiteral("5"));
        EXPECT_EQ(Setting(QStringLiteral("ServerApi")), choice);
        // When both endpoints are refused the player still sees one box, not one for each.
        ASSERT_EQ(boxes.size(), c.taken ? 0 : 1);
        if (!c.taken) {
            EXPECT_TRUE(boxes[0].startsWith(notVerified)) << boxes[0].toStdString();
        }
    }
}

// An endpoint in use that stalls, resets, sends a head too large or a listing cut short must not
// keep the player from a healthy other endpoint: that one is asked once in the same run, the
// box shows only when neither gives a listing, and the endpoint for later runs stays as it is.
TEST_F(UpdateCheckTest, AListingThatCannotBeHadAtTheEndpointInUseIsAskedOnceAtTheOther) {
    // No public key is set in this test, so no signature is requested and each endpoint asked
    // accounts for one request.
    helper.service.primaryListingUrl = qv::ToUtf8(server().BaseUrl()) + "quorvane/";
    helper.service.fallbackListingUrl = qv::ToUtf8(server().BaseUrl()) + "mirror/";
    const QString good = Listing({LauncherEntry(kT0)});
    const QJsonObject healthy{{"body", good}};
    struct Case {
        const char* name;
        bool fromFallback;
        QJsonObject inUse;
        QJsonObject other;
        bool taken;
        QString box;  // the one box's start; empty: none
    };
    // The case where both fail has 503 at the endpoint in use and 404 at the other, and the box
    // must name the 503. If the other endpoint answers nil, that counts as a usable answer:
    // nothing is downloaded and the first endpoint's failure is not shown.
    const Case cases[] = {
        {"a stall", false, {{"fault", "stall"}, {"after", -1}, {"seconds", 20}}, healthy, true, {}},
        {"a reset", false, {{"body", good}, {"fault", "reset"}, {"after", 10}}, healthy, true, {}},
        {"a 200 kB head", false, {{"body", good}, {"padHeaders", 200000}}, healthy, true, {}},
        {"a listing cut short",
         false,
         {{"body", good}, {"fault", "truncate"}, {"after", 20}},
         healthy,
         true,
         {}},
        {"a listing that is no JSON", false, {{"body", good.left(20)}}, healthy, true, {}},
        {"a 503 at the fallback in use", true, {{"status", 503}}, healthy, true, {}},
        {"both fail: the box of the endpoint in use",
         false,
         {{"status", 503}},
         QJsonObject{{"status", 404}},
         false,
         "HTTP/1.1 503 Service Unavailable"},
        {"the other says nil: nothing to do, no box",
         false,
         {{"status", 503}},
         QJsonObject{{"body", "nil"}},
         false,
         {}},
        {"a healthy endpoint in use: the other is not asked",
         false,
         healthy,
         QJsonObject{{"status", 500}},
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::test::ConfigHome settings;
        const QString choice = c.fromFallback ? QStringLiteral("2") : QStringLiteral("1");
        helper.SetRegistry("ServerApi", qv::ToUtf8(choice));
        helper.API_SERVER =
            c.fromFallback ? helper.service.fallbackListingUrl : helper.service.primaryListingUrl;
        const QString inUse =
            c.fromFallback ? QStringLiteral("/mirror/") : QStringLiteral("/quorvane/");
        const QString other =
            c.fromFallback ? QStringLiteral("/quorvane/") : QStringLiteral("/mirror/");
        server().SetRules(QJsonObject{{"paths", QJsonObject{{inUse + "launcher/", c.inUse},
                                                            {other + "launcher/", c.other}}}});
        server().ClearRequests();
        boxes.clear();
        QFile::remove(folder.file(QStringLiteral("qv.exe")));

        helper.UpdateCheck();

        QStringList asked;
        for (const auto& request : server().Requests()) asked << request.path;
        QStringList expected{inUse + "launcher/"};
        // The other endpoint is expected exactly when the rule for the one in use differs from the
        // healthy one, so a new kind of failure in the table needs no flag of its own.
        if (c.inUse != healthy) expected << other + "launcher/";
        if (c.taken) expected << QStringLiteral("/launcher/qv.exe");
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(FileHere(QStringLiteral("qv.exe")),
                  c.taken ? std::optional(kNewLauncher) : std::nullopt);
        EXPECT_EQ(Setting(QStringLiteral("ServerApi")), choice);
        // No box does not mean that a launcher was taken: the nil case has neither a box nor a
        // download, so the two are checked separately.
        if (c.box.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].startsWith(c.box)) << boxes[0].toStdString();
        }
    }
}

}  // namespace
