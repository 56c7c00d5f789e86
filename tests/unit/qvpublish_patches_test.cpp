// The patches qvpublish serves for qv.exe and sk4d.dll: from which builds, under which names,
// when a patch is worth serving, how the listing names them, and the real program keeping its
// history of builds beside the release folder.

#include "tests/support/temp_dir.h"
#include "tests/unit/qvpublish_runner.h"
#include "tools/qvpublish/build_history.h"
#include "tools/qvpublish/listing_format.h"
#include "tools/qvpublish/patch_publish.h"
#include "update/listing_reader.h"
#include "update/patch_apply.h"
#include "update/sha256.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::publish::OrderAfterPublish;
using qv::publish::PatchSources;

std::string D(char c) {
    return std::string(64, c);
}

TEST(PatchHistory, PatchesComeFromTheLastFiveOtherBuildsTheNewestFirst) {
    struct Case {
        const char* what;
        std::vector<std::string> order;
        std::string newDigest;
        std::vector<std::string> sources;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"no history", {}, D('a'), {}, {D('a')}},
        {"one build before", {D('a')}, D('b'), {D('a')}, {D('a'), D('b')}},
        {"the same build again", {D('a'), D('b')}, D('b'), {D('a')}, {D('a'), D('b')}},
        {"an old build back again",
         {D('a'), D('b'), D('c')},
         D('a'),
         {D('c'), D('b')},
         {D('b'), D('c'), D('a')}},
        {"seven builds before",
         {D('1'), D('2'), D('3'), D('4'), D('5'), D('6'), D('7')},
         D('8'),
         {D('7'), D('6'), D('5'), D('4'), D('3')},
         {D('3'), D('4'), D('5'), D('6'), D('7'), D('8')}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PatchSources(c.order, c.newDigest), c.sources) << c.what;
        EXPECT_EQ(OrderAfterPublish(c.order, c.newDigest), c.after) << c.what;
    }
    // An order file keeps digests alone, whatever else was put in it.
    EXPECT_EQ(qv::publish::ReadOrder(D('a') + "\n../../etc/passwd\n" + D('A') + "\n\n" + D('b')),
              (std::vector<std::string>{D('a'), D('b')}));
    EXPECT_EQ(qv::publish::ReadOrder(qv::publish::WriteOrder({D('a'), D('b')})),
              (std::vector<std::string>{D('a'), D('b')}));
}

TEST(PatchHistory, APatchIsServedWhenItIsAtMostHalfTheGzipCopy) {
    EXPECT_TRUE(qv::publish::PatchWorthPublishing(500, 1000));
    EXPECT_FALSE(qv::publish::PatchWorthPublishing(501, 1000));
    EXPECT_FALSE(qv::publish::PatchWorthPublishing(1, 0));
    const std::string name = qv::publish::PatchNameFor(D('a'), D('b'));
    EXPECT_EQ(name, "patches/" + D('a') + "-" + D('b') + ".qvpatch");
    EXPECT_TRUE(qv::publish::IsPatchFileName(name.substr(8)));
    for (const std::string& other : {D('a') + "-" + D('b'), D('A') + "-" + D('b') + ".qvpatch",
                                     D('a') + "_" + D('b') + ".qvpatch", std::string("x.qvpatch"),
                                     D('a') + "-" + D('b') + ".qvpatch.gz"})
        EXPECT_FALSE(qv::publish::IsPatchFileName(other)) << other;
    EXPECT_EQ(qv::publish::PatchReport("qv.exe", D('a'), 12345, 2000000, 800000, true),
              "qv.exe patch from aaaaaaaaaaaa: 12,345 bytes, 0.6 % of the full file (2,000,000 "
              "bytes), 1.5 % of its gzip copy (800,000 bytes)");
    EXPECT_EQ(qv::publish::PatchReport("sk4d.dll", D('b'), 600, 5000, 1000, false),
              "sk4d.dll patch from bbbbbbbbbbbb: 600 bytes, 12.0 % of the full file (5,000 "
              "bytes), 60.0 % of its gzip copy (1,000 bytes); not published: larger than half "
              "of the gzip copy");
}

TEST(PatchHistory, TheListingNamesPatchesLastInTheirEntryAndOlderLaunchersReadPast) {
    qv::publish::ListingEntry entry{"qv.exe", 0, 10, D('c')};
    const std::string plain = qv::publish::ListingJson({entry});
    entry.patches = {{D('a'), "patches/x.qvpatch", 3, D('d')}, {D('b'), "patches/y", 4, D('e')}};
    const std::string text = qv::publish::ListingJson({entry});
    EXPECT_EQ(text,
              "[\n  {\"ObjectName\": \"qv.exe\", \"LastChanged\": \"1970-01-01T00:00:00.000Z\", "
              "\"Length\": 10, \"Sha256\": \"" +
                  D('c') + "\", \"Patches\": [{\"From\": \"" + D('a') +
                  "\", \"Name\": \"patches/x.qvpatch\", \"Length\": 3, \"Sha256\": \"" + D('d') +
                  "\"}, {\"From\": \"" + D('b') +
                  "\", \"Name\": \"patches/y\", \"Length\": 4, \"Sha256\": \"" + D('e') +
                  "\"}]}\n]\n");
    // The launcher's reader finds the same values as in the listing without patches.
    const auto withPatches = qv::listing::ReadListing(text);
    const auto without = qv::listing::ReadListing(plain);
    ASSERT_EQ(withPatches.listing.entries().size(), 1u);
    for (const char* key : {"ObjectName", "LastChanged", "Length", "Sha256"}) {
        EXPECT_EQ(qv::listing::FindValue(withPatches.listing.entries()[0], key),
                  qv::listing::FindValue(without.listing.entries()[0], key))
            << key;
    }
}

QString Sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A build that compresses as programs do; each next build changes a few bytes.
QByteArray Build(int number) {
    QByteArray bytes = "MZ";
    QRandomGenerator random(11);
    while (bytes.size() < 300000) bytes += QByteArray::number(random.bounded(1000000)) + ' ';
    for (int i = 1; i <= number; ++i) bytes[i * 9973] = char('a' + i);
    return bytes;
}

struct Release {
    qv::test::TempDir root;
    QString source = root.file(QStringLiteral("release/launcher"));
    QString www = root.file(QStringLiteral("www"));
    QString history = source + QStringLiteral(".history");
    Release() {
        QDir(root.path()).mkpath(QStringLiteral("release/launcher"));
        QDir(root.path()).mkpath(QStringLiteral("www"));
    }
    void Put(const QString& name, const QByteArray& content) const {
        root.write(QStringLiteral("release/launcher/") + name, content);
    }
    qv::test::ToolRun Publish() const {
        return qv::test::QvPublish({QStringLiteral("--to"), www, source});
    }
    QJsonArray PatchesOf(const QString& name) const {
        const QJsonArray listing =
            QJsonDocument::fromJson(qv::test::ReadFile(www + QStringLiteral("/listing.json")))
                .array();
        for (const auto& entry : listing) {
            if (entry.toObject()[QStringLiteral("ObjectName")].toString() == name)
                return entry.toObject()[QStringLiteral("Patches")].toArray();
        }
        return {};
    }
};

std::vector<std::uint8_t> AsBytes(const QByteArray& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(QvPublishPatches, EachBuildGetsPatchesFromTheLastFiveThatApply) {
    Release release;
    release.Put(QStringLiteral("sk4d.dll"), QByteArray(100000, 'k'));
    for (int build = 1; build <= 7; ++build) {
        release.Put(QStringLiteral("qv.exe"), Build(build));
        const qv::test::ToolRun run = release.Publish();
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonArray patches = release.PatchesOf(QStringLiteral("qv.exe"));
        ASSERT_EQ(patches.size(), std::min(build - 1, 5)) << build;
        // The newest build before comes first.
        for (int k = 0; k < patches.size(); ++k) {
            const QJsonObject patch = patches[k].toObject();
            const QByteArray old = Build(build - 1 - k);
            EXPECT_EQ(patch[QStringLiteral("From")].toString(), Sha256Hex(old));
            const QString name = patch[QStringLiteral("Name")].toString();
            EXPECT_EQ(name, QStringLiteral("patches/%1-%2.qvpatch")
                                .arg(Sha256Hex(old), Sha256Hex(Build(build))));
            const QByteArray served = qv::test::ReadFile(release.www + "/launcher/" + name);
            EXPECT_EQ(patch[QStringLiteral("Length")].toInteger(), served.size());
            EXPECT_EQ(patch[QStringLiteral("Sha256")].toString(), Sha256Hex(served));
            const auto oldBytes = AsBytes(old);
            const auto patchBytes = AsBytes(served);
            qv::patch::PatchBytes input(patchBytes);
            const auto applied = qv::patch::ApplyPatch(
                oldBytes, *qv::ReadSha256Hex(Sha256Hex(old).toStdString()), input);
            EXPECT_EQ(applied.error, qv::patch::PatchError::None);
            EXPECT_TRUE(applied.bytes == AsBytes(Build(build))) << build << " from " << k;
            EXPECT_TRUE(run.out.contains(
                QStringLiteral("qv.exe patch from %1: ").arg(Sha256Hex(old).left(12))))
                << run.out.toStdString();
        }
        // Only the patches the listing names are served.
        EXPECT_EQ(QDir(release.www + QStringLiteral("/launcher/patches"))
                      .entryList(QDir::Files | QDir::Hidden)
                      .size(),
                  patches.size());
    }
    // The history keeps the builds that can still be a patch's source, and the new one.
    const QStringList kept =
        QDir(release.history + QStringLiteral("/qv.exe")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(kept.size(), 7);  // six builds and the order
    EXPECT_TRUE(kept.contains(QStringLiteral("order")));
    EXPECT_FALSE(kept.contains(Sha256Hex(Build(1))));
    // sk4d.dll never changed: it has no patch, and one build in the history.
    EXPECT_TRUE(release.PatchesOf(QStringLiteral("sk4d.dll")).isEmpty());
    EXPECT_EQ(QDir(release.history + QStringLiteral("/sk4d.dll")).entryList(QDir::Files).size(), 2);
}

TEST(QvPublishPatches, APatchNotWorthItIsReportedAndNotServed) {
    Release release;
    // Files that gzip packs into almost nothing: a patch cannot be half of that.
    release.Put(QStringLiteral("qv.exe"), "MZ" + QByteArray(200000, 'a'));
    ASSERT_EQ(release.Publish().exitCode, 0);
    release.Put(QStringLiteral("qv.exe"), "MZ" + QByteArray(200000, 'b'));
    const qv::test::ToolRun run = release.Publish();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("not published: larger than half of the gzip copy")))
        << run.out.toStdString();
    EXPECT_TRUE(release.PatchesOf(QStringLiteral("qv.exe")).isEmpty());
    EXPECT_FALSE(
        qv::test::ReadFile(release.www + QStringLiteral("/listing.json")).contains("Patches"));
}

TEST(QvPublishPatches, AServiceWithoutHistoryGetsAPatchFromTheBuildItServes) {
    Release release;
    release.Put(QStringLiteral("qv.exe"), Build(1));
    ASSERT_EQ(release.Publish().exitCode, 0);
    // As a service that published before qvpublish kept a history.
    ASSERT_TRUE(QDir(release.history).removeRecursively());
    release.Put(QStringLiteral("qv.exe"), Build(2));
    const qv::test::ToolRun run = release.Publish();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray patches = release.PatchesOf(QStringLiteral("qv.exe"));
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches[0].toObject()[QStringLiteral("From")].toString(), Sha256Hex(Build(1)));
    EXPECT_TRUE(QFile::exists(release.history + "/qv.exe/" + Sha256Hex(Build(1))));
    EXPECT_TRUE(QFile::exists(release.history + "/qv.exe/" + Sha256Hex(Build(2))));
}

TEST(QvPublishPatches, AServedPatchThatNoLongerAppliesIsMadeAgain) {
    Release release;
    release.Put(QStringLiteral("qv.exe"), Build(1));
    ASSERT_EQ(release.Publish().exitCode, 0);
    release.Put(QStringLiteral("qv.exe"), Build(2));
    ASSERT_EQ(release.Publish().exitCode, 0);
    const QString name = release.PatchesOf(QStringLiteral("qv.exe"))[0]
                             .toObject()[QStringLiteral("Name")]
                             .toString();
    const QString path = release.www + "/launcher/" + name;
    const QByteArray good = qv::test::ReadFile(path);
    QByteArray damaged = good;
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 1);
    release.root.write(QDir(release.root.path()).relativeFilePath(path), damaged);
    // Publishing the same build again serves the patch as it should be.
    ASSERT_EQ(release.Publish().exitCode, 0);
    EXPECT_EQ(qv::test::ReadFile(path), good);
}

}  // namespace
