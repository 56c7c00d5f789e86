// Paths made absolute and shown, and the questions asked of what stands at a path (as the
// update phases, the start of a program and the choice of an elevation helper ask them), in real
// temporary folders.

#include "platform/file_paths.h"
#include "platform/linux/qt_text.h"
#include "tests/support/system_path.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using qv::test::SystemPath;

// The expected value comes from Qt's own absoluteFilePath, run in the same working folder, so the
// two are compared rather than spelled out. In a folder /w, a/../b has to give /w/a/../b with its
// dots kept, while /abs/x comes back as it is.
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

// The bytes ff and fe never occur in UTF-8, so a trip through Qt text would change them. The
// expected strings are therefore joined by hand: the folder, one slash and the raw name for a
// relative path, the path itself for an absolute one.
TEST(FilePaths, ANameThatIsNoTextKeepsItsBytes) {
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working(folder.path());
    const std::string name = "\xff\xfe.bin";
    EXPECT_EQ(qv::file_paths::AbsolutePath(name), SystemPath(folder.path()) + "/" + name);
    EXPECT_EQ(qv::file_paths::AbsolutePath("/tmp/" + name), "/tmp/" + name);
}

TEST(FilePaths, AWorkingFolderWhoseNameIsNoTextKeepsItsBytes) {
    const qv::test::TempDir parent;
    const std::string folder = SystemPath(parent.path()) + "/jeu-\xe9t\xe9";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const qv::test::WorkingFolder restored(QDir::currentPath());
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    EXPECT_EQ(qv::file_paths::AbsolutePath("qv.exe"), folder + "/qv.exe");
    EXPECT_EQ(qv::file_paths::AbsolutePath(""), folder);
    ASSERT_EQ(::chdir("/"), 0);
    std::filesystem::remove_all(folder);
}

// The text comes back byte for byte: no separators are exchanged, and relative/x is not made
// absolute.
TEST(FilePaths, TheNativeFormIsTheTextOfThePath) {
    for (const char* path : {"/a/b", "/游戏/qv.exe", "relative/x"}) {
        EXPECT_EQ(qv::file_paths::NativeForm(path), path);
    }
}

// Kind is checked against a table, writability against Qt. Links are followed, so to-folder counts
// as a folder and dangling as neither folder nor file.
TEST(FilePaths, WhatStandsAtAPathIsToldAsQtTellsIt) {
    const qv::test::TempDir folder;
    folder.write(QStringLiteral("file"), "x");
    const QString readOnly = folder.write(QStringLiteral("read-only"), "x");
    // Leaves only the owner's read bit, which gives IsWritable a case where the answer differs
    // between root and an ordinary user.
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

// The table's order matters, since each case works on what the ones before it left. A folder is
// refused and stays; a missing name gives false as well, so remains tells the two apart.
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
        // exists() follows links and would call a dangling link absent, so isSymLink() is asked
        // too: a name counts as gone only when neither holds.
        EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), c.remains);
    }
}

// Each name is asked relative to the working folder, then by its full path, then held against Qt,
// so an answer that depended on the form of the path would show.
TEST(FilePaths, AFileIsARegularOneOrALinkToOneFromTheWorkingFolder) {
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
    const qv::test::WorkingFolder working(folder.path());
    const struct {
        const char* name;
        bool file;
    } cases[] = {
        {"file", true},       {"empty", true},     {"to-file", true},  {"folder", false},
        {"to-folder", false}, {"dangling", false}, {"missing", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qv::file_paths::IsFile(c.name), c.file) << c.name;
        EXPECT_EQ(qv::file_paths::IsFile(qv::ToUtf8(folder.file(QString::fromUtf8(c.name)))),
                  c.file)
            << c.name;
        EXPECT_EQ(qv::file_paths::IsFile(c.name), QFileInfo(QString::fromUtf8(c.name)).isFile())
            << c.name;
    }
}

// link is removed by its own name and target has to survive it, which would fail if removal first
// resolved the link.
TEST(FilePaths, RemovingTakesTheNameAwayAndNeverWhatALinkLeadsTo) {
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
        EXPECT_EQ(qv::file_paths::RemoveFile(c.name), c.removed) << c.name;
        // folder is refused and still exists, so absence is checked only for the names that were
        // removed.
        if (c.removed) {
            EXPECT_FALSE(QFileInfo(QString::fromUtf8(c.name)).exists()) << c.name;
        }
    }
    EXPECT_TRUE(QFileInfo(QStringLiteral("target")).isFile());
    EXPECT_TRUE(QFileInfo(QStringLiteral("folder")).isDir());
}

// A file name may hold bytes that are no text, so paths here are std::string and the awkward
// entries are made by system calls rather than by Qt.
TEST(FilePaths, TellsFilesAndExecutableFilesFromEverythingElse) {
    const qv::test::TempDir dir;
    const std::string root = SystemPath(dir.path());
    dir.write(QStringLiteral("plain"), "data");
    dir.write(QStringLiteral("program"), "#!/bin/sh\n", true);
    dir.write(QStringLiteral("locked"), "#!/bin/sh\n", true);
    // locked still counts as a file for IsFile: the kind comes from the entry's metadata and needs
    // no permission on the file itself.
    ASSERT_EQ(chmod((root + "/locked").c_str(), 0), 0);
    ASSERT_EQ(mkdir((root + "/folder").c_str(), 0755), 0);  // may be entered, not run
    // A relative target is resolved from the folder holding the link, so program means the one in
    // root whatever the working folder is.
    ASSERT_EQ(symlink("program", (root + "/link").c_str()), 0);
    ASSERT_EQ(symlink("folder", (root + "/folder-link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (root + "/dangling").c_str()), 0);
    ASSERT_EQ(mkdir((root + "/\xff\xfe").c_str(), 0755), 0);
    // The target climbs one level because the link lies in the subfolder: from there ../program is
    // root's program.
    ASSERT_EQ(symlink("../program", (root + "/\xff\xfe/x\x80").c_str()), 0);

    struct Case {
        const char* name;
        bool file;
        bool executable;
    };
    // IsExecutableFile is the narrower question: no row has executable true with file false. The
    // folder shows why the x bit alone is not enough, since mode 0755 sets it there too.
    const Case cases[] = {
        {"plain", true, false},        {"program", true, true},
        {"locked", true, false},  // no execute bit at all: not even root may run it
        {"folder", false, false},      {"link", true, true},  // links are followed
        {"folder-link", false, false}, {"dangling", false, false},
        {"missing", false, false},     {"\xff\xfe/x\x80", true, true},  // a name that is not UTF-8
        {"program/", false, false},                                     // a file is no folder
    };
    for (const Case& c : cases) {
        const std::string path = root + "/" + c.name;
        EXPECT_EQ(qv::file_paths::IsFile(path), c.file) << c.name;
        EXPECT_EQ(qv::file_paths::IsExecutableFile(path), c.executable) << c.name;
    }
    // Asked apart from the table, where root + "/" + "" would name the folder instead of an empty
    // path.
    EXPECT_FALSE(qv::file_paths::IsFile(""));
    EXPECT_FALSE(qv::file_paths::IsExecutableFile(""));

    // Relative paths are taken from the working folder.
    const qv::test::WorkingFolder inDir(dir.path());
    EXPECT_TRUE(qv::file_paths::IsExecutableFile("program"));
    EXPECT_TRUE(qv::file_paths::IsFile("plain"));
    EXPECT_FALSE(qv::file_paths::IsExecutableFile("plain"));
    // Qt cannot name what is not UTF-8, so the temporary folder's removal would miss it.
    std::filesystem::remove_all(root + "/\xff\xfe");
}

}  // namespace
