// Whether a name is a file, and removing one, as the update phases ask it of the folder.

#include "platform/file_ops.h"
#include "platform/qt_text.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Every name is asked three ways: relative, as a full path, and against Qt's own isFile. Links are
// followed, so the answer is about the target: to-folder and dangling are no files though the
// links exist.
TEST(FileOps, AFileIsARegularOneOrALinkToOne) {
    const qv::test::TempDir folder;
    folder.write(QStringLiteral("file"), "bytes");
    folder.write(QStringLiteral("empty"), "");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    ASSERT_TRUE(
        QFile::link(folder.file(QStringLiteral("file")), folder.file(QStringLiteral("to-file"))));
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("folder")),
                            folder.file(QStringLiteral("to-folder"))));
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("nothing")),
                            folder.file(QStringLiteral("dangling"))));
    // Makes the bare names in the table resolve inside the temporary folder. Being declared after
    // folder, it is destroyed before it.
    const qv::test::WorkingFolder working(folder.path());
    const struct {
        const char* name;
        bool file;
    } cases[] = {
        {"file", true},       {"empty", true},     {"to-file", true},  {"folder", false},
        {"to-folder", false}, {"dangling", false}, {"missing", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qv::IsFile(c.name), c.file) << c.name;
        EXPECT_EQ(qv::IsFile(qv::ToUtf8(folder.file(QString::fromUtf8(c.name)))), c.file) << c.name;
        EXPECT_EQ(qv::IsFile(c.name), QFileInfo(QString::fromUtf8(c.name)).isFile()) << c.name;
    }
}

// Removal acts on the name itself, unlike IsFile, which follows a link. A folder, a missing name
// and an empty name each give false.
TEST(FileOps, RemovingTakesTheNameAwayAndNeverWhatALinkLeadsTo) {
    const qv::test::TempDir folder;
    folder.write(QStringLiteral("file"), "bytes");
    folder.write(QStringLiteral("target"), "kept");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    ASSERT_TRUE(
        QFile::link(folder.file(QStringLiteral("target")), folder.file(QStringLiteral("link"))));
    const qv::test::WorkingFolder working(folder.path());
    const struct {
        const char* name;
        bool removed;
    } cases[] = {
        {"file", true}, {"link", true}, {"folder", false}, {"missing", false}, {"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(qv::RemoveFile(c.name), c.removed) << c.name;
        if (c.removed) {
            // Asked only where removal succeeded, because the folder still exists after its
            // refusal.
            EXPECT_FALSE(QFileInfo(QString::fromUtf8(c.name)).exists()) << c.name;
        }
    }
    // Removing link took away the link alone, and the refused folder is still there.
    EXPECT_TRUE(QFileInfo(QStringLiteral("target")).isFile());
    EXPECT_TRUE(QFileInfo(QStringLiteral("folder")).isDir());
}

}  // namespace
