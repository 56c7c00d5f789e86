// Files made anew, replaced whole and read back, as the download and the digests use them on
// Windows: an existing entry is never opened, a failed replacement leaves the old file as it
// was, and what identifies a file changes when it is replaced.

#include "platform/error.h"
#include "platform/file_reader.h"
#include "platform/new_file.h"
#include "platform/replacing_file.h"
#include "platform/windows/files_support.h"
#include "platform/windows/wide_text.h"
#include "tests/windows/files_temp_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using qv::test::FilesTempFolder;

// Takes ReplacingFile through its life: construction opens a temporary file beside the target,
// Write fills it, and then a commit, KeepPart, Discard or plain destruction decides what becomes
// of it. After each ending the tests read the target and count the ".part" files in its folder.
// CreateExclusive, FileReader and IdentityOfFile are tried on the same kinds of names: plain,
// Chinese and longer than MAX_PATH. Read-only attributes are cleared again before a file is
// rewritten, deleted or left to the folder's cleanup.
const std::string kChinese = "\xE6\xB8\xB8\xE6\x88\x8F";  // 游戏

// Ten folders of 30 letters and a backslash make 310 characters, and "long.bin" brings it to 318,
// past MAX_PATH (260) even before the root is put in front. Each single name stays well below the
// file system's limit of 255. Callers cut at the last backslash to make the folders first.
std::string LongName() {
    std::string name;
    for (int i = 0; i < 10; ++i) name += std::string(30, char('a' + i)) + "\\";
    return name + "long.bin";
}

// The names in the folder `path`, "*.part" among them if any were left.
int LeftoverParts(const std::string& path) {
    int parts = 0;
    // Looks at this folder alone, not at those below it, so callers pass the folder the target
    // lies in. Long() is needed for the folders of LongName().
    for (const auto& entry :
         std::filesystem::directory_iterator(FilesTempFolder::Long(qv::win::ToWide(path)))) {
        // extension() starts at the last dot, so a name like ".qv.exe.0000000000000.part" counts.
        if (entry.path().extension() == L".part") ++parts;
    }
    return parts;
}

// `share` says what others may do while the handle is open: with FILE_SHARE_READ alone they may
// read, but not write, rename or delete. The caller owns the handle and must close it.
HANDLE OpenLong(const std::string& path, DWORD share) {
    return ::CreateFileW(FilesTempFolder::Long(qv::win::ToWide(path)).c_str(), GENERIC_READ, share,
                         nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(FilesWriting, ANewFileIsMadeOnlyWhereNothingStands) {
    const FilesTempFolder root;
    root.write("taken", "kept");
    root.folder("folder");
    root.folder(LongName().substr(0, LongName().rfind('\\')));
    using O = qv::new_file::Outcome;
    // A file or a folder of that name both count as Taken, while a parent folder that does not
    // exist is Failed: CreateExclusive makes no folders on the way.
    const struct {
        std::string name;
        O outcome;
        std::string content;  // what stands there afterwards
    } cases[] = {
        {"new", O::Created, ""},
        {kChinese + ".txt", O::Created, ""},
        {LongName(), O::Created, ""},
        {"taken", O::Taken, "kept"},
        {"folder", O::Taken, "(missing)"},  // a folder stands there, untouched
        {"no-such-folder\\new", O::Failed, "(missing)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::new_file::CreateExclusive(root.file(c.name)), c.outcome);
        // "kept" shows that the existing file was not truncated. For a folder Read gives
        // "(missing)", since a stream cannot open one, hence the separate check after the loop.
        EXPECT_EQ(FilesTempFolder::Read(root.file(c.name)), c.content);
    }
    EXPECT_TRUE(
        std::filesystem::is_directory(FilesTempFolder::Long(qv::win::ToWide(root.file("folder")))));
}

TEST(FilesWriting, ACommittedFileTakesThePlaceWhole) {
    const FilesTempFolder root;
    root.write("old", "old content");
    root.folder(LongName().substr(0, LongName().rfind('\\')));
    const struct {
        std::string name;
        bool replaces;
    } cases[] = {
        {"old", true},
        {"new", false},
        {kChinese + "\\" + kChinese + ".exe", false},
        {LongName(), false},
    };
    // Made before the loop because ReplacingFile does not create the target's folder.
    root.folder(kChinese);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root.file(c.name);
        qv::ReplacingFile file(path);
        // Known from construction on, before a byte is written or committed.
        EXPECT_EQ(file.replacesFile(), c.replaces);
        EXPECT_NE(file.handle(), 0);
        // Two pieces of 4 and 7 bytes must come out as the 11 bytes of "new content", in order.
        file.Write("new ", 4);
        file.Write("content", 7);
        if (c.replaces) {
            // Until Commit the writes go to the temporary file, and a reader of the path still
            // sees the old content.
            EXPECT_EQ(FilesTempFolder::Read(path), "old content");
        }
        file.Commit();
        EXPECT_EQ(FilesTempFolder::Read(path), "new content");
        EXPECT_EQ(LeftoverParts(path.substr(0, path.rfind('\\'))), 0);
    }
}

TEST(FilesWriting, AReadOnlyFileIsReplacedAndStaysReadOnly) {
    const FilesTempFolder root;
    const std::string path = root.write("locked.dll", "old");
    const std::wstring wide = qv::win::ToWide(path);
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        qv::ReplacingFile file(path);
        EXPECT_TRUE(file.replacesFile());
        file.Write("new", 3);
        file.Commit();
    }
    EXPECT_EQ(FilesTempFolder::Read(path), "new");
    // The new content arrives as another file with attributes of its own, so the read-only mark
    // has to be carried over from the file it replaces.
    EXPECT_NE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FilesWriting, AReplacedFileIsKeptBesideTheNewOneAndCanBePutBack) {
    const FilesTempFolder root;
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        const std::string path = root.write("qv.exe", "old build");
        const std::wstring wide = qv::win::ToWide(path);
        if (readOnly) {
            ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        std::string kept;
        {
            qv::ReplacingFile file(path);
            file.Write("new build", 9);
            // Returns the full path of the old file under its new name, which Read can open
            // directly, unlike the bare name that KeepPart returns.
            kept = file.CommitKeepingReplaced();
        }
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(FilesTempFolder::Read(path), "new build");
        EXPECT_EQ(FilesTempFolder::Read(kept), "old build");
        EXPECT_EQ((::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY) != 0, readOnly);
        // The kept file moves back over the new one, which in the second round is read-only, so
        // putting back must cope with that attribute too.
        ASSERT_TRUE(qv::PutBackKept(kept, path));
        EXPECT_EQ(FilesTempFolder::Read(path), "old build");
        EXPECT_EQ(LeftoverParts(root.path()), 0);
        ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        // DeleteFileW refuses a read-only file, so the attribute is cleared first. The next round
        // then writes its old build to a free path.
        ASSERT_TRUE(::DeleteFileW(wide.c_str()));
    }
    // Nothing there: nothing kept.
    const std::string fresh = root.path() + "\\fresh.exe";
    qv::ReplacingFile file(fresh);
    file.Write("x", 1);
    // An empty string means that no file was replaced, not that the commit failed: the content is
    // in place all the same.
    EXPECT_EQ(file.CommitKeepingReplaced(), "");
    EXPECT_EQ(FilesTempFolder::Read(fresh), "x");
}

// A download cut off keeps its part under its temporary name, and a later one appends to it.
TEST(FilesWriting, AKeptPartIsTakenUpAgainAndAppendedTo) {
    const FilesTempFolder root;
    const std::string path = root.write("qv.exe", "old build");
    std::string part;
    {
        qv::ReplacingFile file(path);
        file.Write("new ", 4);
        // After KeepPart the destructor at the end of the block must leave the temporary file
        // alone, which the reads below confirm.
        part = file.KeepPart();
    }
    ASSERT_FALSE(part.empty());
    EXPECT_EQ(part.find_first_of("/\\"), std::string::npos) << "a bare name";
    EXPECT_EQ(FilesTempFolder::Read(path), "old build");
    EXPECT_EQ(FilesTempFolder::Read(root.path() + "\\" + part), "new ");
    {
        // Given a part's name, the constructor opens that file beside the target and writes at its
        // end: "new " and then "build" give "new build".
        qv::ReplacingFile file(path, part);
        EXPECT_EQ(file.partName(), part);
        file.Write("build", 5);
        file.Commit();
    }
    EXPECT_EQ(FilesTempFolder::Read(path), "new build");
    EXPECT_EQ(LeftoverParts(root.path()), 0);
    // What is not a file of that name is never taken up.
    root.folder(".qv.exe.0000000000000.part");
    // First a folder of that name, then a name that nothing has. Both throw, so a caller cannot
    // take a fresh empty file for a resumed one.
    EXPECT_THROW(qv::ReplacingFile(path, ".qv.exe.0000000000000.part"), qv::Exception);
    EXPECT_THROW(qv::ReplacingFile(path, ".qv.exe.1111111111111.part"), qv::Exception);
}

// A virus scanner opens a file shared for reading only and lets go after a while; Windows
// refuses to replace the file meanwhile.
TEST(FilesWriting, AFileThatAScannerHoldsForAWhileIsReplacedOnceLetGo) {
    const FilesTempFolder root;
    const std::string path = root.write("qv.exe", "old");
    for (const DWORD attributes : {DWORD(FILE_ATTRIBUTE_NORMAL), DWORD(FILE_ATTRIBUTE_READONLY)}) {
        SCOPED_TRACE(attributes);
        ASSERT_TRUE(::SetFileAttributesW(qv::win::ToWide(path).c_str(), attributes));
        // Opened before the replacement starts, so Commit meets the held file at its first
        // attempt.
        qv::win::UniqueHandle scanner = qv::win::UniqueHandle(OpenLong(path, FILE_SHARE_READ));
        ASSERT_TRUE(scanner);
        // The thread captures scanner by reference and must be joined before scanner goes out of
        // scope. Commit has to keep trying for longer than these 1.5 seconds.
        std::thread lettingGo([&scanner] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            scanner.reset();
        });
        qv::ReplacingFile file(path);
        file.Write("new", 3);
        // EXPECT_NO_THROW catches an exception here; let out, it would destroy a thread not yet
        // joined, and that ends the whole program.
        EXPECT_NO_THROW(file.Commit());
        lettingGo.join();
        EXPECT_EQ(FilesTempFolder::Read(path), "new");
        EXPECT_EQ(LeftoverParts(root.path()), 0);
        EXPECT_EQ(::GetFileAttributesW(qv::win::ToWide(path).c_str()) & FILE_ATTRIBUTE_READONLY,
                  attributes & FILE_ATTRIBUTE_READONLY);
        ::SetFileAttributesW(qv::win::ToWide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        root.write("qv.exe", "old");
    }
}

TEST(FilesWriting, WhatIsNotCommittedLeavesTheOldFileAsItWas) {
    const FilesTempFolder root;
    const std::string path = root.write("game.exe", "old");
    // Lambdas without captures convert to plain function pointers. "dropped" does nothing, which
    // leaves the cleanup to the destructor alone.
    const struct {
        const char* name;
        void (*act)(qv::ReplacingFile&);
    } cases[] = {
        {"discarded", [](qv::ReplacingFile& file) { file.Discard(); }},
        {"dropped", [](qv::ReplacingFile&) {}},
        {"written after discarding",
         [](qv::ReplacingFile& file) {
             // Discard is final: later calls throw instead of starting a new temporary file, and
             // the destructor still has to run quietly afterwards.
             file.Discard();
             EXPECT_THROW(file.Write("x", 1), qv::Exception);
             EXPECT_THROW(file.Commit(), qv::Exception);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            qv::ReplacingFile file(path);
            file.Write("new", 3);
            c.act(file);
        }
        EXPECT_EQ(FilesTempFolder::Read(path), "old");
        EXPECT_EQ(LeftoverParts(root.path()), 0);
    }
}

TEST(FilesWriting, AFailedCommitKeepsTheOldFileAndSaysWhy) {
    const FilesTempFolder root;
    const std::string busy = root.write("busy.exe", "old");
    // A folder that is not empty stands where the file should go, so the move cannot succeed,
    // however often it is tried.
    const std::string folder = root.folder("folder.exe");
    root.folder("folder.exe\\inside");
    // The old file is open by a program that lets nobody rename or remove it.
    const qv::win::UniqueHandle holder = qv::win::UniqueHandle(OpenLong(busy, FILE_SHARE_READ));
    ASSERT_TRUE(holder);
    // Read-only too: the attribute taken off for the move is put back when it fails.
    ASSERT_TRUE(::SetFileAttributesW(qv::win::ToWide(busy).c_str(), FILE_ATTRIBUTE_READONLY));
    // The holder outlives the loop, so for the busy file waiting does not help and Commit must
    // give up in the end.
    for (const std::string& path : {busy, folder}) {
        SCOPED_TRACE(path);
        qv::ReplacingFile file(path);
        file.Write("new", 3);
        try {
            file.Commit();
            ADD_FAILURE() << "the commit went through";
        } catch (const qv::Exception& error) {
            EXPECT_EQ(error.kind(), qv::ErrorKind::Os);
            EXPECT_TRUE(error.message().starts_with("Cannot create file \"" + path + "\". "))
                << error.message();
            // The message has to go on after the fixed beginning, with a reason for the failure.
            EXPECT_GT(error.message().size(), ("Cannot create file \"" + path + "\". ").size());
        }
        // `file` is still alive here, so the failed Commit itself must have removed the temporary
        // file, not the destructor.
        EXPECT_EQ(LeftoverParts(root.path()), 0);
    }
    EXPECT_EQ(FilesTempFolder::Read(busy), "old");
    EXPECT_NE(::GetFileAttributesW(qv::win::ToWide(busy).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    ::SetFileAttributesW(qv::win::ToWide(busy).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(std::filesystem::is_directory(
        FilesTempFolder::Long(qv::win::ToWide(root.file("folder.exe\\inside")))));
}

TEST(FilesWriting, ATemporaryFileThatCannotBeMadeIsNamedInTheError) {
    const FilesTempFolder root;
    const std::string path = root.file("missing\\game.exe");
    try {
        // The constructor already throws, because the temporary file belongs in the target's
        // folder. The message gives the target's path, not the temporary name.
        qv::ReplacingFile file(path);
        ADD_FAILURE() << "a file was made in a folder that is not there";
    } catch (const qv::Exception& error) {
        EXPECT_EQ(error.kind(), qv::ErrorKind::Os);
        EXPECT_TRUE(error.message().starts_with("Cannot create file \"" + path + "\". "))
            << error.message();
    }
}

TEST(FilesWriting, AReaderReadsTheWholeFileAndKnowsWhichItOpened) {
    const FilesTempFolder root;
    std::string big(300000, '\0');
    // Since 7 is odd, every byte value turns up in each run of 256, zero, line ends and Ctrl+Z
    // included, so a text-mode read would show.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    root.folder(LongName().substr(0, LongName().rfind('\\')));
    for (const std::string& name : {std::string("big.bin"), kChinese + ".bin", LongName()}) {
        SCOPED_TRACE(name);
        const std::string path = root.write(name, big);
        std::optional<qv::FileReader> reader = qv::FileReader::Open(path);
        ASSERT_TRUE(reader.has_value());
        std::string read;
        char buffer[65536];
        for (;;) {
            // No value means a failed read and 0 the end of the file. At 65536 bytes a call,
            // 300000 bytes need at least five reads.
            const std::optional<std::size_t> got = reader->Read(buffer, sizeof buffer);
            ASSERT_TRUE(got.has_value());
            if (*got == 0) break;
            read.append(buffer, *got);
        }
        EXPECT_EQ(read, big);
        EXPECT_EQ(reader->identity().size, std::int64_t(big.size()));
        // The identity taken by path must equal the one of the open file, or a later comparison
        // would report a change that never happened.
        EXPECT_EQ(qv::IdentityOfFile(path), reader->identity());
        // Copied out because the reader is destroyed next.
        const qv::FileIdentity opened = reader->identity();
        // Windows refuses to replace a file that is still open.
        reader.reset();

        // Replaced by a file of the same size and content: another file all the same.
        qv::ReplacingFile replacement(path);
        replacement.Write(big.data(), big.size());
        replacement.Commit();
        const std::optional<qv::FileIdentity> now = qv::IdentityOfFile(path);
        ASSERT_TRUE(now.has_value());
        // Size and content are the same, so the identity must rest on more than those two.
        EXPECT_NE(*now, opened);
        EXPECT_EQ(now->size, opened.size);
    }
    root.write("grows", "a");
    const std::optional<qv::FileIdentity> before = qv::IdentityOfFile(root.file("grows"));
    root.write("grows", "ab");
    // Rewritten in place, from 1 byte to 2: the size alone tells them apart, even if both writes
    // fall on the same timestamp.
    EXPECT_NE(qv::IdentityOfFile(root.file("grows")), before);

    root.folder("folder");
    for (const char* name : {"folder", "missing", ""}) {
        SCOPED_TRACE(name);
        // The empty name stays an empty path; root.file("") would name the root folder instead.
        const std::string path = *name ? root.file(name) : std::string();
        EXPECT_FALSE(qv::FileReader::Open(path).has_value());
        EXPECT_FALSE(qv::IdentityOfFile(path).has_value());
    }
}

}  // namespace
