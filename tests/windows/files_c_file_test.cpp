// Files opened through the C library by UTF-8 paths on Windows: names outside the ANSI code
// page and paths longer than MAX_PATH, read and written, and the errno of a failure.

#include "platform/c_file.h"
#include "tests/windows/files_temp_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using qv::test::FilesTempFolder;

std::string ReadAll(std::FILE* file) {
    std::string bytes;
    char buffer[64];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    return bytes;
}

std::string DeepName() {
    std::string name;
    for (int i = 0; i < 12; ++i) name += std::string(24, char('a' + i)) + "\\";
    return name + "QVLauncher.ini";
}

TEST(FilesCFile, OpensByUtf8PathsOfAnyLength) {
    const FilesTempFolder root;
    const std::string names[] = {
        "QVLauncher.ini",
        "\xE6\xB8\xB8\xE6\x88\x8F\\QVLauncher.ini",        // 游戏\QVLauncher.ini
        "\xE6\xB8\xB8\xE6\x88\x8F/\xC3\xA9t\xC3\xA9.ini",  // 游戏/été.ini, either separator
        DeepName(),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = root.write(name, "[Service]\r\n" + name);
        {
            const qv::CFile read = qv::OpenCFile(path, "rb");
            ASSERT_TRUE(read);
            EXPECT_EQ(ReadAll(read.get()), "[Service]\r\n" + name);
        }

        // Written through the same name, read back through the system's wide one.
        {
            const qv::CFile written = qv::OpenCFile(path, "wb");
            ASSERT_TRUE(written);
            EXPECT_GE(std::fputs("new", written.get()), 0);
        }
        EXPECT_EQ(FilesTempFolder::Read(path), "new");
    }
    EXPECT_GT(root.file(DeepName()).size(), std::size_t(MAX_PATH));
}

TEST(FilesCFile, AFailureLeavesNothingOpenAndSetsErrno) {
    const FilesTempFolder root;
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {root.file("missing.ini"), ENOENT},
        {root.file("missing\\below.ini"), ENOENT},
        {root.file("\xE6\xB8\xB8\xE6\x88\x8F\\missing.ini"), ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_FALSE(qv::OpenCFile(c.path, "rb"));
        EXPECT_EQ(errno, c.error);
    }
}

}  // namespace
