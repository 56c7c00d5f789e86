// What stands at a path, as the Windows file ports tell it: names that are not ASCII, folders
// where files are expected, read-only files and paths longer than MAX_PATH, in real folders.

#include "platform/file_entry.h"
#include "platform/file_paths.h"
#include "platform/replacing_file.h"
#include "platform/windows/wide_text.h"
#include "tests/windows/files_temp_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace file_paths = qv::file_paths;
using qv::test::FilesTempFolder;

// A path inside `root` well past MAX_PATH characters.
std::string DeepName() {
    std::string name;
    // Twelve folders of 24 letters and a separator make 300 characters, and the file name brings
    // it to 308, so the relative part alone passes MAX_PATH (260) wherever the root lies. Each
    // folder name stays far below the 255 characters NTFS allows.
    for (int i = 0; i < 12; ++i) name += std::string(24, char('a' + i)) + "\\";
    return name + "deep.exe";
}

std::string WorkingFolderNow() {
    wchar_t folder[MAX_PATH * 2] = {};
    ::GetCurrentDirectoryW(MAX_PATH * 2, folder);
    return qv::win::FromWide(folder);
}

// Enters a folder for the length of a scope. The working folder belongs to the whole process, and
// Windows does not remove a folder that is some process's working folder, so declare this after
// the FilesTempFolder it enters: it then ends first and steps out.
class InFolder {
  public:
    // The old folder is read in the initializer, before the body changes it. EXPECT_TRUE and not
    // ASSERT_TRUE, since a fatal assertion returns from its function and cannot stand in a
    // constructor.
    explicit InFolder(const std::string& folder) : before_(WorkingFolderNow()) {
        EXPECT_TRUE(::SetCurrentDirectoryW(qv::win::ToWide(folder).c_str()));
    }
    ~InFolder() { ::SetCurrentDirectoryW(qv::win::ToWide(before_).c_str()); }
    // A copy would go back to the old folder at its own end, while the first one is still in use.
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::string before_;
};

TEST(FilesPaths, WhatStandsAtAPath) {
    const FilesTempFolder root;
    root.write("plain.txt", "data");
    root.write("program.exe", "MZ");
    // Capitals in the extension must count as executable too.
    root.write("PROGRAM2.EXE", "MZ");
    root.write("empty", "");
    root.write("\xE6\xB8\xB8\xE6\x88\x8F\\\xE5\x90\xAF\xE5\x8A\xA8.exe", "MZ!");  // 游戏\启动.exe
    // The content is not a program's, yet the table expects this file to be executable: the name
    // decides, not the bytes.
    root.write(DeepName(), "deep!");
    root.folder("folder");
    root.folder("folder.exe");
    const std::string readOnly = root.write("read-only.txt", "x");
    ASSERT_TRUE(::SetFileAttributesW(qv::win::ToWide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));

    struct Case {
        std::string name;
        bool folder, file, executable, writable;
        // Empty for a missing entry, which keeps it apart from an empty file and a folder, both of
        // size 0; those two differ in their kind.
        std::optional<std::int64_t> size;
        qv::EntryKind kind;
    };
    using K = qv::EntryKind;
    const Case cases[] = {
        {"plain.txt", false, true, false, true, 4, K::File},
        {"program.exe", false, true, true, true, 2, K::File},
        {"PROGRAM2.EXE", false, true, true, true, 2, K::File},
        {"empty", false, true, false, true, 0, K::File},
        {"read-only.txt", false, true, false, false, 1, K::File},
        {"\xE6\xB8\xB8\xE6\x88\x8F\\\xE5\x90\xAF\xE5\x8A\xA8.exe", false, true, true, true, 3,
         K::File},
        {"\xE6\xB8\xB8\xE6\x88\x8F/\xE5\x90\xAF\xE5\x8A\xA8.exe", false, true, true, true, 3,
         K::File},  // either separator
        {"\xE6\xB8\xB8\xE6\x88\x8F", true, false, false, true, 0, K::Other},
        {DeepName(), false, true, true, true, 5, K::File},  // longer than MAX_PATH
        {"folder", true, false, false, true, 0, K::Other},
        {"folder.exe", true, false, false, true, 0, K::Other},  // a folder where a file is expected
        {"folder\\", true, false, false, true, 0, K::Other},
        {"missing", false, false, false, false, std::nullopt, K::None},
        {"missing\\below.exe", false, false, false, false, std::nullopt, K::None},
    };
    // Guards the long case itself: were DeepName shortened, the table would still pass without
    // trying a long path.
    ASSERT_GT(root.file(DeepName()).size(), std::size_t(MAX_PATH));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root.file(c.name);
        EXPECT_EQ(file_paths::IsFolder(path), c.folder);
        EXPECT_EQ(file_paths::IsFile(path), c.file);
        EXPECT_EQ(file_paths::IsExecutableFile(path), c.executable);
        EXPECT_EQ(file_paths::IsWritable(path), c.writable);
        EXPECT_EQ(qv::file_entry::EntrySize(path), c.size);
        EXPECT_EQ(qv::KindOfEntry(path), c.kind);
    }
    // A file is no folder: a trailing separator names neither.
    EXPECT_FALSE(file_paths::IsFile(root.file("program.exe\\")));
    EXPECT_FALSE(file_paths::IsExecutableFile(root.file("program.exe\\")));
    EXPECT_FALSE(file_paths::IsFolder(root.file("program.exe\\")));
    // An empty path names nothing; it must not be taken for the working folder.
    for (const std::string& empty : {std::string()}) {
        EXPECT_FALSE(file_paths::IsFile(empty));
        EXPECT_FALSE(file_paths::IsFolder(empty));
        EXPECT_FALSE(file_paths::IsExecutableFile(empty));
        EXPECT_EQ(qv::KindOfEntry(empty), K::None);
    }

    // Relative paths are taken from the working folder.
    const InFolder inRoot(root.path());
    EXPECT_TRUE(file_paths::IsFile("plain.txt"));
    EXPECT_TRUE(file_paths::IsFolder("folder"));
    // The two bytes "MZ" written above, found through the relative name.
    EXPECT_EQ(qv::file_entry::EntrySize("program.exe"), 2);
    ::SetFileAttributesW(qv::win::ToWide(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FilesPaths, RemovingTakesFilesButNoFolder) {
    const FilesTempFolder root;
    root.write("file", "x");
    root.write("\xD0\xBC\xD0\xB8\xD1\x80.txt", "x");  // мир.txt
    root.write(DeepName(), "x");
    root.folder("folder");
    const std::string readOnly = root.write("read-only", "x");
    // DeleteFileW by itself normally refuses a file with this attribute, so the "read-only" case
    // asks more of RemoveFile than a plain delete.
    ASSERT_TRUE(::SetFileAttributesW(qv::win::ToWide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    const struct {
        std::string name;
        // Two answers, because false alone is ambiguous: "folder" is refused and remains, while
        // "missing" was never there.
        bool removed, remains;
    } cases[] = {
        {"file", true, false},     {"\xD0\xBC\xD0\xB8\xD1\x80.txt", true, false},
        {DeepName(), true, false}, {"read-only", true, false},  // the folder allows it, as on Linux
        {"folder", false, true},   {"missing", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root.file(c.name);
        EXPECT_EQ(file_paths::RemoveFile(path), c.removed);
        // Looked up after the removal, so the result is checked against the disk and not only
        // against what RemoveFile returned.
        EXPECT_EQ(qv::KindOfEntry(path) != qv::EntryKind::None, c.remains);
    }
    EXPECT_FALSE(file_paths::RemoveFile(""));
}

TEST(FilesPaths, AFolderListsEveryEntryByItsName) {
    const FilesTempFolder root;
    const std::string chinese = "\xE6\xB8\xB8\xE6\x88\x8F.exe";  // 游戏.exe
    root.write(".qv.exe.0123456789abc.part", "part");
    root.write(chinese, "x");
    root.folder("sub");
    const std::string hidden = root.write("hidden.bin", "x");
    ASSERT_TRUE(::SetFileAttributesW(qv::win::ToWide(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN));
    std::vector<std::string> names = qv::file_entry::NamesIn(root.path());
    // The order of a listing is not part of what is tested. std::string compares bytes as
    // unsigned, so '.' (0x2E) comes first, then 'h' and 's', and the Chinese name, starting with
    // 0xE6, last.
    std::sort(names.begin(), names.end());
    // Equality of the whole list also shows that the "." and ".." entries Windows reports are left
    // out and that the hidden file is not.
    EXPECT_EQ(names, (std::vector<std::string>{".qv.exe.0123456789abc.part", "hidden.bin", "sub",
                                               chinese}));
    EXPECT_TRUE(qv::file_entry::NamesIn(root.file("missing")).empty());
    // A folder past MAX_PATH is listed too.
    const std::string deep = root.write(DeepName(), "x");
    // Cuts "\deep.exe" off, leaving the innermost of the twelve folders, whose own path is still
    // longer than MAX_PATH.
    const std::string deepFolder = deep.substr(0, deep.rfind('\\'));
    EXPECT_EQ(qv::file_entry::NamesIn(deepFolder), std::vector<std::string>{"deep.exe"});
}

TEST(FilesPaths, AbsolutePathsAndTheirNativeForm) {
    const FilesTempFolder root;
    const InFolder inRoot(root.path());
    std::string here = root.path();
    // The expected paths carry the working folder with forward slashes. Only that prefix is
    // converted: "dir\x" keeps its backslash in the result.
    for (char& c : here) {
        if (c == '\\') c = '/';
    }
    // The drive letter and colon, such as "C:", so that "/game/qv.exe" is expected as
    // "C:/game/qv.exe". This needs a root on a lettered drive, not on a network share.
    const std::string drive = here.substr(0, 2);
    const struct {
        const char* path;
        std::string absolute;
    } cases[] = {
        {"qv.exe", here + "/qv.exe"},
        {"./qv.exe", here + "/./qv.exe"},  // nothing resolved
        {"a/../b", here + "/a/../b"},
        {"dir\\x", here + "/dir\\x"},
        {"", here},
        {"C:/game/qv.exe", "C:/game/qv.exe"},
        {"D:\\game\\qv.exe", "D:\\game\\qv.exe"},
        {"//server/share/qv.exe", "//server/share/qv.exe"},
        {"/game/qv.exe", drive + "/game/qv.exe"},  // rooted on the working folder's drive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file_paths::AbsolutePath(c.path), c.absolute);
    }
    const struct {
        const char* path;
        const char* native;
    } forms[] = {
        {"C:/a/b", "C:\\a\\b"},
        {"C:/\xE6\xB8\xB8\xE6\x88\x8F/qv.exe", "C:\\\xE6\xB8\xB8\xE6\x88\x8F\\qv.exe"},
        {"relative/x", "relative\\x"},
        {"C:\\already", "C:\\already"},
    };
    // Only the separators change: a relative path stays relative, and the UTF-8 bytes of the
    // Chinese folder pass through untouched.
    for (const auto& f : forms) EXPECT_EQ(file_paths::NativeForm(f.path), f.native) << f.path;
}

}  // namespace
