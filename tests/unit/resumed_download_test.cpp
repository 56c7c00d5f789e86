// Downloads that arrive compressed and resume, through DownloadFileIndy against the real TLS
// test service: what is asked for, what is kept of a download cut off, and that only a whole
// file that matches its entry replaces anything.

#include "launch/qvlauncherhelper.h"
#include "platform/linux/qt_text.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_test_server.h"
#include "update/partial_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

using qv::test::TlsTestServer;

[[maybe_unused]] testing::Environment* const kServer =
    testing::AddGlobalTestEnvironment(new qv::test::TlsServerEnvironment);

const QString kName = QStringLiteral("qv.exe");
const QByteArray kOld = "the main launcher that worked yesterday\n";

// Text-like bytes, which gzip shrinks about threefold, as it does a program.
QByteArray Payload() {
    QByteArray bytes;
    for (int line = 0; bytes.size() < 600 * 1024; ++line) {
        bytes += "section " + QByteArray::number(line * 7919 % 100003) + " of the build, " +
                 QByteArray::number(line) + "\n";
    }
    return bytes;
}

qv::Sha256Digest DigestOf(const QByteArray& bytes) {
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    qv::Sha256Digest digest{};
    std::copy(hash.begin(), hash.end(), digest.begin());
    return digest;
}

void SetTime(const QString& file, qint64 seconds) {
    const utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    ASSERT_EQ(utime(qv::ToUtf8(file).c_str(), &times), 0);
}

// Writes the gzip copy beside a served file with the file's own time, as a publish does.
void PutGzipCopy(const QString& file, const QByteArray& content) {
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-9n"), QStringLiteral("-c")});
    gzip.write(content);
    gzip.closeWriteChannel();
    ASSERT_TRUE(gzip.waitForFinished());
    QFile out(file + QStringLiteral(".gz"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(gzip.readAllStandardOutput());
    out.close();
    SetTime(file + QStringLiteral(".gz"), QFileInfo(file).lastModified().toSecsSinceEpoch());
}

class ResumedDownload : public testing::Test {
  protected:
    void SetUp() override {
        server().ClearRules();
        server().ClearRequests();
        served = server().PutFile(kName, payload);
        SetTime(served, 1'700'000'000);
        PutGzipCopy(served, payload);
        helper.service.accessKey = "0123abcd-4567-89ef-0123456789ab-cdef-0a1b";
        helper.service.stallLimit = std::chrono::seconds(2);
        helper.ConfigureWorker();
        folder.write(kName, kOld);
        expected.size = payload.size();
        expected.sha256 = DigestOf(payload);
        expected.program = true;
    }
    static const TlsTestServer& server() { return TlsTestServer::Instance(); }
    void Rule(QJsonObject rule) const {
        rule.insert(QStringLiteral("gzipStatic"), true);
        server().SetRules(QJsonObject{
            {QStringLiteral("paths"), QJsonObject{{QStringLiteral("/launcher/qv.exe"), rule}}}});
    }
    bool Download() {
        return helper.DownloadFileIndy(
            qv::ToUtf8(server().BaseUrl() + QStringLiteral("launcher/qv.exe")), qv::ToUtf8(kName),
            expected);
    }
    QStringList FilesHere() const {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // A download of the payload, the bar set to its size as the update check sets it, that
    // must put the whole file in place and leave nothing beside it.
    void DownloadWhole() {
        helper.downloadProgressBar->SetMaximum(static_cast<int>(payload.size()));
        ASSERT_TRUE(Download());
        EXPECT_EQ(qv::test::ReadFile(folder.file(kName)), payload);
        EXPECT_EQ(FilesHere(), QStringList{kName});
        EXPECT_EQ(helper.downloadProgressBar->Value(), payload.size());
    }
    // The bytes of the kept part, as its record names it; empty when none is kept.
    QByteArray KeptPart() const {
        const auto record = qv::partial_files::ReadRecord(qv::ToUtf8(kName));
        return record ? qv::test::ReadFile(folder.file(qv::ToQString(record->part))) : QByteArray();
    }

    const QByteArray payload = Payload();
    QString served;
    qv::DownloadExpectation expected;
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working{folder.path()};
    Thelper helper;
};

TEST_F(ResumedDownload, AWholeDownloadArrivesCompressedAndTheBarCountsTheFilesBytes) {
    Rule({});
    DownloadWhole();
    const auto requests = server().Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].headers.value(QStringLiteral("Accept-Encoding")), QStringLiteral("gzip"));
    EXPECT_FALSE(requests[0].headers.contains(QStringLiteral("Range")));
}

TEST_F(ResumedDownload, ACutOffDownloadKeepsItsPartAndTheNextAsksForTheRest) {
    const qint64 gzipSize = QFileInfo(served + QStringLiteral(".gz")).size();
    // Cut at 90 % of the compressed copy; the part holds what that decoded to.
    Rule({{"fault", "stall"}, {"after", gzipSize * 9 / 10}, {"seconds", 30}});
    ASSERT_FALSE(Download());
    EXPECT_EQ(qv::test::ReadFile(folder.file(kName)), kOld);
    const QByteArray part = KeptPart();
    ASSERT_FALSE(part.isEmpty());
    ASSERT_LT(part.size(), payload.size());
    EXPECT_EQ(part, payload.left(part.size()));
    ASSERT_EQ(FilesHere().size(), 3) << FilesHere().join(' ').toStdString();

    server().ClearRequests();
    Rule({});
    DownloadWhole();
    const auto requests = server().Requests();
    ASSERT_EQ(requests.size(), 1);
    const auto& headers = requests[0].headers;
    EXPECT_EQ(headers.value(QStringLiteral("Range")), QStringLiteral("bytes=%1-").arg(part.size()));
    // The gzip copy's own ETag names other bytes: the rest is asked for by the file's date.
    EXPECT_EQ(headers.value(QStringLiteral("If-Range")),
              QStringLiteral("Tue, 14 Nov 2023 22:13:20 GMT"));
    EXPECT_FALSE(headers.contains(QStringLiteral("Accept-Encoding")));
}

TEST_F(ResumedDownload, AResetConnectionIsFollowedByTheRestInTheSameRun) {
    Rule({{"fault", "reset"}, {"after", 100 * 1024}, {"faultTimes", 1}});
    ASSERT_TRUE(Download());
    EXPECT_EQ(qv::test::ReadFile(folder.file(kName)), payload);
    EXPECT_EQ(FilesHere(), QStringList{kName});
    const auto requests = server().Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].headers.contains(QStringLiteral("Range")));
    EXPECT_TRUE(requests[1].headers.value(QStringLiteral("Range")).startsWith("bytes="));
}

// Whatever became of the file meanwhile, only the whole file as its entry lists it is taken.
TEST_F(ResumedDownload, APartThatNoLongerFitsIsDroppedForTheWholeFile) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool rangeAsked;
    };
    QByteArray rebuilt = Payload();
    rebuilt[rebuilt.size() - 2] = 'S';  // another build of the same size, past any part
    const Case cases[] = {
        {"the file was published again: another date", [this] { SetTime(served, 1'700'000'100); },
         true},
        {"the entry lists another build",
         [this, &rebuilt] {
             served = server().PutFile(kName, rebuilt);
             PutGzipCopy(served, rebuilt);
             expected.sha256 = DigestOf(rebuilt);
             expected.size = rebuilt.size();
         },
         false},
        {"the same date on other bytes: the digest finds it out",
         [this, &rebuilt] {
             served = server().PutFile(kName, rebuilt);
             SetTime(served, 1'700'000'000);
             PutGzipCopy(served, rebuilt);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Rule({{"fault", "stall"}, {"after", 50 * 1024}, {"seconds", 30}});
        ASSERT_FALSE(Download());
        ASSERT_FALSE(KeptPart().isEmpty());
        c.change();
        server().ClearRequests();
        Rule({});
        const bool digestHolds = DigestOf(qv::test::ReadFile(served)) == *expected.sha256;
        EXPECT_EQ(Download(), digestHolds);
        EXPECT_EQ(qv::test::ReadFile(folder.file(kName)),
                  digestHolds ? qv::test::ReadFile(served) : kOld);
        // Nothing is kept of a file that did not match, nor a record.
        EXPECT_EQ(FilesHere(), QStringList{kName});
        const auto requests = server().Requests();
        ASSERT_GE(requests.size(), 1);
        EXPECT_EQ(requests[0].headers.contains(QStringLiteral("Range")), c.rangeAsked);
    }
}

TEST_F(ResumedDownload, AGzipBombEndsTheDownloadAndKeepsTheOldFile) {
    QByteArray huge(16 * 1024 * 1024, '\0');
    PutGzipCopy(served, huge);
    Rule({});
    EXPECT_FALSE(Download());
    EXPECT_EQ(qv::test::ReadFile(folder.file(kName)), kOld);
    EXPECT_EQ(FilesHere(), QStringList{kName}) << "nothing of a bomb is kept to resume";
}

}  // namespace
