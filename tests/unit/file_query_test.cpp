// What a path names, as the start of a program and the choice of an elevation helper ask it.

#include "platform/file_query.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

TEST(FileQuery, TellsFilesAndExecutableFilesFromEverythingElse) {
    const qv::test::TempDir dir;
    const std::string root = Bytes(dir.path());
    dir.write(QStringLiteral("plain"), "data");
    dir.write(QStringLiteral("program"), "#!/bin/sh\n", true);
    dir.write(QStringLiteral("locked"), "#!/bin/sh\n", true);
    ASSERT_EQ(chmod((root + "/locked").c_str(), 0), 0);
    ASSERT_EQ(mkdir((root + "/folder").c_str(), 0755), 0);  // may be entered, not run
    ASSERT_EQ(symlink("program", (root + "/link").c_str()), 0);
    ASSERT_EQ(symlink("folder", (root + "/folder-link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (root + "/dangling").c_str()), 0);
    ASSERT_EQ(mkdir((root + "/\xff\xfe").c_str(), 0755), 0);
    ASSERT_EQ(symlink("../program", (root + "/\xff\xfe/x\x80").c_str()), 0);

    struct Case {
        const char* name;
        bool file;
        bool executable;
    };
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
        EXPECT_EQ(qv::file_query::IsFile(path), c.file) << c.name;
        EXPECT_EQ(qv::file_query::IsExecutableFile(path), c.executable) << c.name;
    }
    EXPECT_FALSE(qv::file_query::IsFile(""));
    EXPECT_FALSE(qv::file_query::IsExecutableFile(""));

    // Relative paths are taken from the working folder.
    const qv::test::WorkingFolder inDir(dir.path());
    EXPECT_TRUE(qv::file_query::IsExecutableFile("program"));
    EXPECT_TRUE(qv::file_query::IsFile("plain"));
    EXPECT_FALSE(qv::file_query::IsExecutableFile("plain"));
    // Qt cannot name what is not UTF-8, so the temporary folder's removal would miss it.
    std::filesystem::remove_all(root + "/\xff\xfe");
}

}  // namespace
