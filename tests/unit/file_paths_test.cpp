// Paths made absolute and shown, and the questions asked of what stands at a path, in real
// temporary folders.

#include "platform/file_paths.h"
#include "tests/support/system_path.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

namespace {

using qv::test::SystemPath;

TEST(FilePaths, AbsolutePathsReadAsQtWroteThem) {
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working(folder.path());
    // Messages have always shown Qt's absolute form: nothing resolved, one separator added.
    for (const char* path : {"qv.exe", "./qv.exe", "a/../b", "dir/", "", "/abs/x", "/"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(qv::file_paths::AbsolutePath(path),
                  SystemPath(QDir::current().absoluteFilePath(QFile::decodeName(path))));
    }
}

TEST(FilePaths, ANameThatIsNoTextKeepsItsBytes) {
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working(folder.path());
    const std::string name = "\xff\xfe.bin";
    EXPECT_EQ(qv::file_paths::AbsolutePath(name), SystemPath(folder.path()) + "/" + name);
    EXPECT_EQ(qv::file_paths::AbsolutePath("/tmp/" + name), "/tmp/" + name);
}

TEST(FilePaths, TheNativeFormIsTheTextOfThePath) {
    for (const char* path : {"/a/b", "/游戏/qv.exe", "relative/x"}) {
        EXPECT_EQ(qv::file_paths::NativeForm(path), path);
    }
}

TEST(FilePaths, WhatStandsAtAPathIsToldAsQtTellsIt) {
    const qv::test::TempDir folder;
    folder.write(QStringLiteral("file"), "x");
    const QString readOnly = folder.write(QStringLiteral("read-only"), "x");
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("file")), folder.file("to-file")));
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("folder")), folder.file("to-folder")));
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("gone")), folder.file("dangling")));
    const struct {
        const char* name;
        bool folder, file;
    } cases[] = {
        {"file", false, true},     {"read-only", false, true}, {"folder", true, false},
        {"to-file", false, true},  {"to-folder", true, false}, {"dangling", false, false},
        {"missing", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QString::fromLatin1(c.name));
        EXPECT_EQ(qv::file_paths::IsFolder(SystemPath(path)), c.folder);
        EXPECT_EQ(qv::file_paths::IsFile(SystemPath(path)), c.file);
        // Permissions depend on who runs the test: the answer is Qt's, whoever it is.
        EXPECT_EQ(qv::file_paths::IsWritable(SystemPath(path)), QFileInfo(path).isWritable());
    }
}

TEST(FilePaths, RemovingTakesFilesAndLinksButNoFolder) {
    const qv::test::TempDir folder;
    folder.write(QStringLiteral("file"), "x");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("file")), folder.file("link")));
    // The link goes first: its going leaves the file it points to for the next case.
    const struct {
        const char* name;
        bool removed, remains;
    } cases[] = {
        {"link", true, false},
        {"file", true, false},
        {"folder", false, true},
        {"missing", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QString::fromLatin1(c.name));
        EXPECT_EQ(qv::file_paths::RemoveFile(SystemPath(path)), c.removed);
        EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), c.remains);
    }
}

}  // namespace
