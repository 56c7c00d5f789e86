// qvpublish's root commands, run as the operator runs them: the files they write are the roots
// a launcher takes, and every command refuses what launchers would refuse, writing nothing.

#include "tests/support/temp_dir.h"
#include "tests/unit/qvpublish_runner.h"
#include "update/listing_root.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using qv::test::QvPublish;

std::optional<qv::ListingRoot> RootIn(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return qv::ReadListingRoot(file.readAll().toStdString());
}

TEST(QvPublishRoot, MakesSignsRotatesAndPublishesOnlyRootsLaunchersTake) {
    const qv::test::TempDir dir;
    const auto at = [&](const char* name) { return dir.file(QString::fromUtf8(name)); };
    for (const char* key : {"a.pem", "b.pem", "c.pem", "l1.pem", "l2.pem"})
        ASSERT_EQ(QvPublish({"keygen", at(key)}).exitCode, 0);
    const auto initWith = [&](const QString& threshold) {
        return QStringList{"root",       "init",       "--threshold",   threshold,    "--expires",
                           "30",         "--root-key", at("a.pem"),     "--root-key", at("b.pem"),
                           "--root-key", at("c.pem"),  "--listing-key", at("l1.pem")};
    };
    const QStringList init = initWith("2");
    const qv::test::ToolRun made = QvPublish(init + QStringList{at("root.1.json")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_FALSE(made.out.contains("PRIVATE")) << "no command prints a private key";
    ASSERT_TRUE(RootIn(at("root.1.json")));
    EXPECT_TRUE(RootIn(at("root.1.json"))->signatures.empty());
    const QString served = at("served");
    ASSERT_TRUE(QDir().mkpath(served));

    struct Step {
        const char* name;
        QStringList arguments;
        bool succeeds;
        const char* said;  // in its error output when it fails
    };
    const QString publicKeyOfA = QvPublish({"public-key", at("a.pem")}).out.trimmed();
    const Step steps[] = {
        {"init refuses a threshold above the keys", initWith("4") + QStringList{at("x.json")},
         false, "threshold must be from 1 to the number of root keys (3)"},
        {"init refuses a key twice, as file and as printed key",
         init + QStringList{"--root-key", publicKeyOfA, at("x.json")}, false,
         "the same root key is given twice"},
        {"init never overwrites a root", init + QStringList{at("root.1.json")}, false,
         "is never overwritten"},
        {"an unsigned root 1 is not served",
         {"root", "publish", at("root.1.json"), "--to", served},
         false,
         "fewer good signatures than its threshold of 2"},
        {"the first holder signs", {"root", "sign", at("a.pem"), at("root.1.json")}, true, ""},
        {"signing twice with one key counts once",
         {"root", "sign", at("a.pem"), at("root.1.json")},
         true,
         ""},
        {"one signature of two is still too few",
         {"root", "publish", at("root.1.json"), "--to", served},
         false,
         "fewer good signatures"},
        {"the second holder signs", {"root", "sign", at("b.pem"), at("root.1.json")}, true, ""},
        {"root 1 is served", {"root", "publish", at("root.1.json"), "--to", served}, true, ""},
        {"rotate names the new listing key",
         {"root", "rotate", "--expires", "30", "--listing-key", at("l2.pem"), at("root.1.json"),
          at("root.2.json")},
         true,
         ""},
        {"root 3 cannot follow root 1",
         {"root", "rotate", "--expires", "30", at("root.2.json"), at("root.3.json")},
         true,
         ""},
        {"root 2 signed by one key", {"root", "sign", at("c.pem"), at("root.2.json")}, true, ""},
        {"is refused",
         {"root", "publish", at("root.2.json"), "--to", served},
         false,
         "needs the signatures of 2 keys of root 1"},
        {"root 3 is not next",
         {"root", "publish", at("root.3.json"), "--to", served},
         false,
         "the next one to publish is 2, not 3"},
        {"root 2 signed by a second key",
         {"root", "sign", at("b.pem"), at("root.2.json")},
         true,
         ""},
        {"is served", {"root", "publish", at("root.2.json"), "--to", served}, true, ""},
    };
    for (const Step& step : steps) {
        const qv::test::ToolRun run = QvPublish(step.arguments);
        EXPECT_EQ(run.exitCode == 0, step.succeeds) << step.name << ": " << run.err.toStdString();
        if (!step.succeeds) {
            EXPECT_TRUE(run.err.contains(step.said)) << step.name << ": " << run.err.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(at("x.json")));
    EXPECT_EQ(QDir(served).entryList(QDir::Files), (QStringList{"root.1.json", "root.2.json"}));
    const std::optional<qv::ListingRoot> one = RootIn(served + "/root.1.json");
    const std::optional<qv::ListingRoot> two = RootIn(served + "/root.2.json");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->signatures.size(), 2u) << "a's second signature replaced its first";
    EXPECT_EQ(qv::CheckNextRoot(*one, *two, std::nullopt), qv::RootVerdict::Accepted);
}

}  // namespace
