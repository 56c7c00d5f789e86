// Digests of local files taken in the background, and never used for a file changed since.

#include "update/local_digests.h"

#include "tests/support/temp_dir.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace {

std::optional<qv::Sha256Digest> Expected(const QByteArray& bytes) {
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    qv::Sha256Digest digest{};
    std::copy(hash.begin(), hash.end(), digest.begin());
    return digest;
}

// Puts the file's modification time back to what it was, so only its content tells.
void SetModified(const QString& path, const struct timespec& when) {
    const struct timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct stat StatusOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

bool Later(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// File times move in the file system's clock ticks (a few ms on ext4): waits until a file
// written now gets a later status change time than `path`, as a file replaced in a later run
// phase would.
void WaitForTheNextFileTick(const qv::test::TempDir& folder, const QString& path) {
    const struct timespec then = StatusOf(path).st_ctim;
    for (;;) {
        const QString probe = folder.write(QStringLiteral("probe"), "x");
        const bool later = Later(StatusOf(probe).st_ctim, then);
        QFile::remove(probe);
        if (later) return;
    }
}

TEST(LocalDigests, GivesTheDigestOfTheFileAsItIsWhenAsked) {
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working{folder.path()};
    const QByteArray first(3 << 20, 'a');  // more than one read
    const QByteArray second = QByteArray(3 << 20, 'a').replace(0, 1, "b");
    folder.write(QStringLiteral("qv.exe"), first);
    folder.write(QStringLiteral("sk4d.dll"), "library");

    qv::LocalDigests digests;
    digests.Start({"qv.exe", "sk4d.dll", "none"});
    EXPECT_EQ(digests.DigestOf("qv.exe"), Expected(first));
    EXPECT_EQ(digests.DigestOf("sk4d.dll"), Expected("library"));
    EXPECT_EQ(digests.DigestOf("none"), std::nullopt);

    // Replaced by a file of the same size with the old modification time put back (as
    // `cp -p` would): only the content and the inode tell.
    const QString launcher = folder.file(QStringLiteral("qv.exe"));
    const struct timespec before = StatusOf(launcher).st_mtim;
    WaitForTheNextFileTick(folder, launcher);
    ASSERT_TRUE(QFile::remove(launcher));
    folder.write(QStringLiteral("qv.exe"), second);
    SetModified(launcher, before);
    EXPECT_EQ(digests.DigestOf("qv.exe"), Expected(second));

    // Appended to: another size.
    QFile library(folder.file(QStringLiteral("sk4d.dll")));
    ASSERT_TRUE(library.open(QIODevice::Append));
    library.write("!");
    library.close();
    EXPECT_EQ(digests.DigestOf("sk4d.dll"), Expected("library!"));

    // Gone.
    ASSERT_TRUE(QFile::remove(launcher));
    EXPECT_EQ(digests.DigestOf("qv.exe"), std::nullopt);
}

// The holder may go while a thread still reads (a run that hands over early): the thread
// stops at its next piece and is joined, and nothing it uses has gone before it.
TEST(LocalDigests, AHolderThatGoesBeforeAskingJoinsItsThreads) {
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working{folder.path()};
    QFile big(folder.file(QStringLiteral("qv.exe")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64{256} << 20));  // sparse
    big.close();
    auto digests = std::make_unique<qv::LocalDigests>();
    digests->Start({"qv.exe"});
    digests.reset();
    EXPECT_TRUE(big.exists());
}

// True when a descriptor of this process is open on the file `path`.
bool HeldOpenHere(const QString& path) {
    const std::filesystem::path wanted = std::filesystem::canonical(QFile::encodeName(path).data());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == wanted) return true;
    }
    return false;
}

// A file about to be replaced is let go of first: Windows refuses to replace a file that is
// open, and a hashing thread would hold it to the end of a large file.
TEST(LocalDigests, AFileLetGoOfIsHeldOpenByNoThread) {
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working{folder.path()};
    QFile big(folder.file(QStringLiteral("qv.exe")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64{4} << 30));  // sparse, and too long to be hashed at once
    big.close();
    qv::LocalDigests digests;
    digests.Start({"qv.exe"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!HeldOpenHere(big.fileName()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(HeldOpenHere(big.fileName())) << "the hashing thread never opened the file";
    digests.LetGo("qv.exe");
    EXPECT_FALSE(HeldOpenHere(big.fileName()));
    // Letting go of a file not hashed, or let go of before, does nothing.
    digests.LetGo("qv.exe");
    digests.LetGo("sk4d.dll");
}

TEST(LocalDigests, WithoutStartTheFileIsHashedWhenAsked) {
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working{folder.path()};
    folder.write(QStringLiteral("sk4d.dll"), "library");
    qv::LocalDigests digests;
    EXPECT_EQ(digests.DigestOf("sk4d.dll"), Expected("library"));
}

}  // namespace
