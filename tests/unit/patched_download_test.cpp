// A new build made from the file a player has and a downloaded patch: what qvpublish made gives
// the listed file, and everything that is not as listed is refused with its reason.

#include "update/patched_download.h"
#include "tests/support/temp_dir.h"
#include "tools/qvpublish/patch_writer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using qv::PatchedFailure;

// Makes a patch between two generated builds, then has BuildFromPatch apply it to a file on disk
// under listings that are right or wrong in one respect, expecting the new bytes or the matching
// failure. Build gives the same 200000 bytes on each call, thanks to its fixed seed, and marks one
// more position per number: builds 1 and 2 differ only at byte 1994. The marks start at 0x81,
// above the filler's 0 to 15, so a marked byte really changes. Numbers above 200 would write past
// the end.
Bytes Build(int number) {
    std::mt19937 random(3);
    Bytes bytes(200000);
    for (auto& b : bytes) b = std::uint8_t(random() % 16);
    for (int i = 1; i <= number; ++i) bytes[std::size_t(i) * 997] = std::uint8_t(0x80 + i);
    return bytes;
}

QByteArray AsQt(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

TEST(PatchedDownload, MakesTheListedFileOrSaysWhyNot) {
    const Bytes old = Build(1);
    const Bytes newer = Build(2);
    const Bytes patch = qv::publish::MakePatch(old, newer);
    const qv::ChosenPatch chosen{"patches/p", std::int64_t(patch.size()),
                                 qv::publish::DigestOf(patch), qv::publish::DigestOf(old)};
    qv::DownloadExpectation listed;
    listed.size = std::int64_t(newer.size());
    listed.sha256 = qv::publish::DigestOf(newer);
    listed.program = true;
    // One flipped bit in the digest: the patch still applies, but its result is not the file
    // listed.
    qv::DownloadExpectation otherDigest = listed;
    (*otherDigest.sha256)[0] ^= 1;
    qv::DownloadExpectation noDigest = listed;
    noDigest.sha256.reset();
    Bytes damaged = patch;
    // The length stays the same, so only the digest can reveal this damage.
    damaged[damaged.size() / 2] ^= 1;
    qv::ChosenPatch damagedListed = chosen;
    // With the digest matching the damaged bytes, the check against the listing passes and the
    // failure has to come from applying the patch.
    damagedListed.sha256 = qv::publish::DigestOf(damaged);
    qv::ChosenPatch shorter = chosen;
    shorter.length -= 1;

    const qv::test::TempDir folder;
    const QString here = folder.write(QStringLiteral("qv.exe"), AsQt(old));
    const std::string path = QFile::encodeName(here).toStdString();
    const std::string missing = path + ".missing";
    struct Case {
        const char* what;
        // The cases refer to the variables above without copying them, so those must not change
        // before the loop is done.
        const std::string& local;
        const qv::ChosenPatch& chosen;
        const Bytes& patch;
        const qv::DownloadExpectation& expected;
        PatchedFailure failure;
    };
    const Case cases[] = {
        {"as published", path, chosen, patch, listed, PatchedFailure::None},
        {"a patch of another length than listed", path, shorter, patch, listed,
         PatchedFailure::PatchNotAsListed},
        {"a patch damaged on its way", path, chosen, damaged, listed,
         PatchedFailure::PatchNotAsListed},
        {"a damaged patch the listing vouches for", path, damagedListed, damaged, listed,
         PatchedFailure::NotApplied},
        {"no file there", missing, chosen, patch, listed, PatchedFailure::LocalUnreadable},
        {"a result the listing does not name", path, chosen, patch, otherDigest,
         PatchedFailure::ResultNotAsListed},
        {"a listing without the file's digest", path, chosen, patch, noDigest,
         PatchedFailure::ResultNotAsListed},
    };
    for (const Case& c : cases) {
        const qv::PatchedBuild build = qv::BuildFromPatch(c.local, c.chosen, c.patch, c.expected);
        EXPECT_EQ(build.failure, c.failure) << c.what << ": " << qv::PatchedFailureText(build);
        // Bytes are handed out only on success, so a caller never gets a partly built or
        // unverified file.
        EXPECT_EQ(build.bytes.empty(), c.failure != PatchedFailure::None) << c.what;
        if (c.failure == PatchedFailure::None) {
            EXPECT_TRUE(build.bytes == newer) << c.what;
        }
    }
    // The file there changed since its digest was taken: the patch is not for it.
    folder.write(QStringLiteral("qv.exe"), AsQt(Build(3)));
    const qv::PatchedBuild changed = qv::BuildFromPatch(path, chosen, patch, listed);
    // Build 3 has the same size as build 1 but other bytes at 1994 and 2991. The test asks only
    // for a refusal and leaves open which reason is given.
    EXPECT_NE(changed.failure, PatchedFailure::None);
}

}  // namespace
