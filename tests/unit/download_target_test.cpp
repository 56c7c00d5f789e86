// A download's destination on its own: the messages that name it, and a name that is no text.

#include "update/download_target.h"
#include "platform/error.h"
#include "platform/linux/unique_fd.h"
#include "tests/support/system_path.h"
#include "tests/support/temp_dir.h"
#include "update/leftover_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

using qv::test::SystemPath;

// The other fields keep their defaults, so the size is the one demand in these tests.
qv::DownloadExpectation OfSize(std::int64_t size) {
    qv::DownloadExpectation expected;
    expected.size = size;
    return expected;
}

TEST(DownloadTarget, ARefusedOrOverlongDownloadNamesTheAbsolutePath) {
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working(folder.path());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("taken")));
    // Read back from the system because the current path can be spelled differently from
    // folder.path(), for instance with links resolved. The destinations are relative, and the
    // messages must show them in this form.
    const std::string here = SystemPath(QDir::currentPath());
    const struct {
        const char* name;
        std::string destination;
        qv::ErrorKind kind;
        std::string message;
    } cases[] = {
        {"a folder in the way", "taken", qv::ErrorKind::Os,
         "Cannot create file \"" + here + "/taken\". A folder or other non-file has that name."},
        {"more than the expected size", "payload.bin", qv::ErrorKind::Transfer,
         "The server sent more than the expected 4 bytes for \"" + here +
             "/payload.bin\"; the download was stopped."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The constructor and Write share one try block, so a row may fail in either: five
            // bytes exceed the expected four at the latest in Write. The target goes out of scope
            // before the handler runs, so its clean-up is done when the folder is listed.
            qv::DownloadTarget target(c.destination, OfSize(4));
            target.Write("12345", 5);
            ADD_FAILURE() << "no error";
        } catch (const qv::Exception& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.message(), c.message);
        }
        // Nothing beside the folder: no temporary file and no destination stayed.
        EXPECT_EQ(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("taken")});
    }
}

TEST(DownloadTarget, ADestinationThatIsNoTextIsWrittenUnderItsOwnBytes) {
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working(folder.path());
    // These bytes are not valid UTF-8, so a trip through QString would change the name.
    const std::string name = "\xff\xfe.bin";
    // The folder's own clean-up goes by text and cannot name this file.
    struct RemovedAtEnd {
        // The name is relative, so this must run while the folder is still the current one. Being
        // declared after `working` and before `target`, it is destroyed after the target and
        // before the old working folder returns.
        const std::string& name;
        ~RemovedAtEnd() { ::unlink(name.c_str()); }
    } removed{name};
    qv::DownloadTarget target(name, OfSize(5));
    target.Write("bytes", 5);
    ASSERT_TRUE(target.Commit());
    const qv::UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    // Filled with zeros and larger than the content: the text stays terminated, and a file that is
    // too long would show up as a count above 5.
    char read[8] = {};
    EXPECT_EQ(::read(fd.get(), read, sizeof read), 5);
    EXPECT_EQ(std::string(read), "bytes");
}

TEST(DownloadTarget, AKeptReplacedFileCanBePutBack) {
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working(folder.path());
    struct Case {
        const char* name;
        bool fileThere;
        bool linkThere;
    };
    const Case cases[] = {
        {"a file replaced", true, false},
        {"a link replaced, itself", false, true},
        {"nothing replaced", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder.file(QStringLiteral("qv.exe")));
        if (c.fileThere) folder.write(QStringLiteral("qv.exe"), "old build", true);
        if (c.linkThere) {
            ASSERT_TRUE(QFile::link(QStringLiteral("elsewhere"), folder.file("qv.exe")));
        }
        std::string kept = "not set";
        {
            qv::DownloadTarget target("qv.exe", OfSize(9));
            target.Write("new build", 9);
            ASSERT_TRUE(target.Commit(&kept));
        }
        EXPECT_EQ(qv::test::ReadFile(folder.file(QStringLiteral("qv.exe"))), "new build");
        if (!c.fileThere && !c.linkThere) {
            EXPECT_EQ(kept, "");
            continue;
        }
        // Beside the destination, under a name the next start clears away.
        const std::string keptName = kept.substr(kept.rfind('/') + 1);
        EXPECT_EQ(kept, SystemPath(QDir::currentPath()) + "/" + keptName);
        ASSERT_TRUE(qv::IsLeftoverTemporaryName(keptName)) << kept;
        const QString keptPath = folder.file(QString::fromStdString(keptName));
        if (c.fileThere) {
            EXPECT_EQ(qv::test::ReadFile(keptPath), "old build");
            EXPECT_TRUE(QFileInfo(keptPath).isExecutable());
        } else {
            EXPECT_EQ(QFileInfo(keptPath).symLinkTarget(),
                      folder.file(QStringLiteral("elsewhere")));
        }
        ASSERT_TRUE(qv::PutBackKept(kept, "qv.exe"));
        EXPECT_FALSE(QFileInfo::exists(keptPath) || QFileInfo(keptPath).isSymLink());
        if (c.fileThere) {
            EXPECT_EQ(qv::test::ReadFile(folder.file(QStringLiteral("qv.exe"))), "old build");
        } else {
            EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("qv.exe"))).isSymLink());
        }
        EXPECT_FALSE(qv::PutBackKept(kept, "qv.exe")) << "put back twice";
    }
    EXPECT_FALSE(qv::PutBackKept("", "qv.exe"));
}

}  // namespace
