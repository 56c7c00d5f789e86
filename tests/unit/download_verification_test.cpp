// A finished transfer replaces its destination only when it matches what was expected and can
// be put in place; otherwise DownloadFileIndy reports false and leaves no trace.

#include "launch/qvlauncherhelper.h"
#include "platform/https_client.h"
#include "platform/linux/qt_text.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_test_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using qv::test::TlsTestServer;

// The initialiser registers the environment before main starts, which is early enough for the test
// run; GoogleTest then owns the object. The variable itself is not read, hence the attribute.
[[maybe_unused]] testing::Environment* const kServer =
    testing::AddGlobalTestEnvironment(new qv::test::TlsServerEnvironment);

// 37 bytes against 19 in the old file, so the length alone tells which of the two is in place.
const QByteArray kPayload = "the file as published, byte for byte\n";
const QByteArray kOld = "the file as it was\n";

// A SHA-256 result has 32 bytes, as many as the digest holds, so the copy fills it exactly.
qv::Sha256Digest DigestOf(const QByteArray& bytes) {
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    qv::Sha256Digest digest{};
    std::copy(hash.begin(), hash.end(), digest.begin());
    return digest;
}

// Gives a test its own folder and helper, while the server is one instance shared by the tests.
class DownloadVerification : public testing::Test {
  protected:
    // The rules an earlier test set on the shared server would still apply, so they are cleared
    // before the payload is offered again.
    void SetUp() override {
        server().ClearRules();
        server().PutFile(QStringLiteral("payload.bin"), kPayload);
        helper.service.accessKey = "0123abcd-4567-89ef-0123456789ab-cdef-0a1b";
        helper.ConfigureWorker();
    }
    static const TlsTestServer& server() { return TlsTestServer::Instance(); }
    std::string Source() const {
        return qv::ToUtf8(server().BaseUrl() + QStringLiteral("launcher/payload.bin"));
    }
    // Hidden entries are listed too, so a leftover temporary file shows up even if its name starts
    // with a dot.
    QStringList FilesHere() const {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Declared before the helper, so the folder outlives it.
    const qv::test::TempDir folder;
    Thelper helper;
};

TEST_F(DownloadVerification, ReplacesOnlyWithAFileOfTheExpectedSizeAndDigest) {
    struct Case {
        const char* name;
        qv::DownloadExpectation expected;
        bool replaced;
    };
    const auto size = static_cast<std::int64_t>(kPayload.size());
    // The fields in braces are size, digest, program flag and limit. An expected size of 38 is
    // found wrong once the body has ended at 37 bytes; with 36 the body already passes its bound
    // on the way. The last row has the right length, so the digest alone must reject it.
    const Case cases[] = {
        {"nothing expected", {}, true},
        {"right size", {size, std::nullopt, false, std::nullopt}, true},
        {"right size and digest", {size, DigestOf(kPayload), false, std::nullopt}, true},
        {"right digest", {std::nullopt, DigestOf(kPayload), false, std::nullopt}, true},
        {"one byte more expected", {size + 1, std::nullopt, false, std::nullopt}, false},
        {"one byte less expected", {size - 1, std::nullopt, false, std::nullopt}, false},
        {"other digest", {std::nullopt, DigestOf(kOld), false, std::nullopt}, false},
        {"right size, other digest", {size, DigestOf(kPayload + "x"), false, std::nullopt}, false},
    };
    for (const Case& c : cases) {
        // A failure has two outcomes to check: an old file must keep its content, and an empty
        // folder must stay empty.
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (existed ? " over a file" : " into nothing"));
            const QString target = folder.file(QStringLiteral("payload.bin"));
            // The rounds share one folder, so the result of the last one has to go first.
            QFile::remove(target);
            if (existed) folder.write(QStringLiteral("payload.bin"), kOld);

            EXPECT_EQ(helper.DownloadFileIndy(Source(), qv::ToUtf8(target), c.expected),
                      c.replaced);

            if (c.replaced) {
                EXPECT_EQ(qv::test::ReadFile(target), kPayload);
            } else if (existed) {
                EXPECT_EQ(qv::test::ReadFile(target), kOld);
            }
            EXPECT_EQ(FilesHere(),
                      c.replaced || existed ? QStringList{"payload.bin"} : QStringList{});
        }
    }
}

TEST_F(DownloadVerification, ABodyPastItsBoundIsStoppedWhereItPassesIt) {
    // Eight MiB where 53 bytes are listed: the transfer stops at the first piece past the
    // bound instead of filling the disk with whatever the server sends.
    server().PutFile(QStringLiteral("huge.bin"), QByteArray(8 * 1024 * 1024, 'h'));
    server().PutFile(QStringLiteral("limit.bin"), QByteArray(64 * 1024, 'l'));
    // 65,537 bytes, one more than the limit of 65,536 that limit.bin meets exactly.
    server().PutFile(QStringLiteral("over.bin"), QByteArray(64 * 1024 + 1, 'o'));
    struct Case {
        const char* name;
        const char* file;
        std::optional<std::int64_t> size;
        std::optional<std::int64_t> limit;
        bool replaced;
    };
    const Case cases[] = {
        {"listed as 53 bytes", "huge.bin", 53, std::nullopt, false},
        {"limited to 64 KiB", "huge.bin", std::nullopt, 64 * 1024, false},
        {"one byte past the limit", "over.bin", std::nullopt, 64 * 1024, false},
        {"at the limit", "limit.bin", std::nullopt, 64 * 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = folder.file(QStringLiteral("payload.bin"));
        folder.write(QStringLiteral("payload.bin"), kOld);
        std::int64_t received = 0;
        // The handler refers to a variable that lives for one round, so a new one must be set
        // before the next download starts.
        helper.worker->SetProgressHandler([&received](std::int64_t count) { received = count; });
        qv::DownloadExpectation expected;
        expected.size = c.size;
        expected.sizeLimit = c.limit;

        EXPECT_EQ(helper.DownloadFileIndy(
                      qv::ToUtf8(server().BaseUrl() + QStringLiteral("launcher/") + c.file),
                      qv::ToUtf8(target), expected),
                  c.replaced);

        // Sizes are enough here: 65,536 bytes for limit.bin against 19 for the old file.
        EXPECT_EQ(qv::test::ReadFile(target).size(), c.replaced ? 64 * 1024 : kOld.size());
        EXPECT_EQ(FilesHere(), QStringList{"payload.bin"});
        // Stopped within the receive buffer of the bound, far from the body's end.
        EXPECT_LT(received, 1024 * 1024);
    }
}

TEST_F(DownloadVerification, AFileThatCannotBePutInPlaceIsAFailureNotAnError) {
    // Once the transfer is under way, a folder takes the destination's name: the finished file
    // can no longer be renamed over it.
    const QString target = folder.file(QStringLiteral("payload.bin"));
    folder.write(QStringLiteral("payload.bin"), kOld);
    bool blocked = false;
    // Waits for the first bytes, since a folder already there at the start would be refused as a
    // destination, which is a different failure. `blocked` keeps the swap from being done twice.
    helper.worker->SetProgressHandler([&](std::int64_t count) {
        if (blocked || count == 0) return;
        // The order matters: the file must be gone before a folder can take its name, and the file
        // inside keeps that folder from being replaced as an empty one. `blocked` becomes true if
        // all three steps worked.
        blocked = QFile::remove(target) &&
                  QDir(folder.path()).mkdir(QStringLiteral("payload.bin")) &&
                  QFile(target + QStringLiteral("/inside")).open(QIODevice::WriteOnly);
    });
    // Starts as true, so the false expected below has to come from the call itself.
    bool result = true;
    EXPECT_NO_THROW(result = helper.DownloadFileIndy(Source(), qv::ToUtf8(target)));
    // Without the swap the download would simply succeed, and the checks below would say nothing
    // about a failed rename.
    ASSERT_TRUE(blocked);
    EXPECT_FALSE(result);
    EXPECT_TRUE(QFileInfo(target).isDir());
    // The one entry is the folder, so the finished temporary file was removed although it could
    // not be renamed.
    EXPECT_EQ(FilesHere(), QStringList{QStringLiteral("payload.bin")});
}

}  // namespace
