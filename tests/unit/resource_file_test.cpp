// Saving an embedded resource to a file, and the TLS library stand-ins it writes.

#include "platform/error.h"
#include "platform/linux/qt_text.h"
#include "platform/resources.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The resource type is looked up as "RCDATA" and saved as "rcdata", so the type's letter case is
// covered along with that of the names.
TEST(ResourceFile, TheLibraryStandInsAreFoundInAnyLetterCaseAndSavedWhole) {
    const qv::test::TempDir folder;
    // SaveToFile gets a bare file name, which resolves against the working folder. The checks then
    // read the same file through the full path of the temporary folder.
    const qv::test::WorkingFolder working(folder.path());
    for (const char* name : {"ssleay32_dll", "LIBEAY32_DLL"}) {
        SCOPED_TRACE(name);
        const auto content = qv::resources::Find("RCDATA", name);
        ASSERT_TRUE(content.has_value());
        EXPECT_NE(content->find("system's OpenSSL"), std::string::npos);
        folder.write(QStringLiteral("out.dll"), QByteArray(4096, 'x'));  // replaced, not kept
        qv::resources::SaveToFile("rcdata", name, "out.dll");
        EXPECT_EQ(qv::test::ReadFile(folder.file(QStringLiteral("out.dll"))),
                  QByteArray::fromStdString(*content));
    }
}

TEST(ResourceFile, FailuresRaiseWithAMessageAndLeaveNoFile) {
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working(folder.path());
    // A folder under the wanted name makes creation fail for every user, root included, which
    // removed permissions would not.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("taken.dll")));
    // The expected message of the second row holds the full path although the bare name
    // "taken.dll" is passed in.
    const struct {
        const char* name;
        std::string resource, file;
        qv::ErrorKind kind;
        QString message;
    } cases[] = {
        {"missing resource", "nothing_dll", "out.dll", qv::ErrorKind::Resource,
         QStringLiteral("Resource nothing_dll not found")},
        {"a folder in the way", "ssleay32_dll", "taken.dll", qv::ErrorKind::Os,
         QStringLiteral("Cannot create file \"%1\". Is a directory")
             .arg(folder.file(QStringLiteral("taken.dll")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            qv::resources::SaveToFile("RCDATA", c.resource, c.file);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the checks on the files below still run.
            ADD_FAILURE() << "no error";
        } catch (const qv::Exception& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(qv::ToQString(error.message()), c.message);
        }
        // The first row must not leave an empty out.dll behind, and the second must not have
        // removed the folder that stood in its way. Both are looked at after either row.
        EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("out.dll"))));
        EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("taken.dll"))).isDir());
    }
}

TEST(ResourceFile, ALinkOfTheNameIsReplacedAndWhatItPointsToIsLeftAlone) {
    const qv::test::TempDir folder;
    // Kept apart from the working folder, so the listing at the end of each round can demand
    // exactly one entry there.
    const qv::test::TempDir outside;
    const qv::test::WorkingFolder working(folder.path());
    const auto content = qv::resources::Find("RCDATA", "ssleay32_dll");
    ASSERT_TRUE(content.has_value());
    const struct {
        const char* name;
        std::optional<QByteArray> target;  // what the link points to; nullopt: nothing
    } cases[] = {{"dangling link", std::nullopt}, {"link to a file", QByteArray("elsewhere\n")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = outside.file(QStringLiteral("target.dll"));
        QFile::remove(target);
        // Creating a link fails if its name is taken, and the round before has left a regular file
        // under it. Removing a link takes away the link itself, not its target.
        QFile::remove(folder.file(QStringLiteral("ssleay32.dll")));
        if (c.target) outside.write(QStringLiteral("target.dll"), *c.target);
        ASSERT_TRUE(QFile::link(target, folder.file(QStringLiteral("ssleay32.dll"))));

        qv::resources::SaveToFile("RCDATA", "ssleay32_dll", "ssleay32.dll");

        const QFileInfo written(folder.file(QStringLiteral("ssleay32.dll")));
        EXPECT_FALSE(written.isSymLink());
        EXPECT_EQ(qv::test::ReadFile(written.filePath()), QByteArray::fromStdString(*content));
        // After the dangling row the target must still not exist, since writing through the link
        // would have created it.
        EXPECT_EQ(QFile::exists(target), c.target.has_value());
        if (c.target) {
            EXPECT_EQ(qv::test::ReadFile(target), *c.target);
        }
        // Hidden entries are listed too, so a temporary file left beside the result would fail the
        // row.
        EXPECT_EQ(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("ssleay32.dll")});
    }
}

TEST(ResourceFile, AFileTheDiskStopsPartWayIsRemoved) {
    const qv::test::TempDir folder;
    const qv::test::WorkingFolder working(folder.path());
    // A child whose files may not grow past 16 bytes: the write fails part-way.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The signal's default action would kill the child at the limit. Ignored, it lets the
        // write return an error that SaveToFile can turn into an exception.
        signal(SIGXFSZ, SIG_IGN);
        // The limit holds for the process that sets it, which is why a child is forked: the parent
        // goes on writing files of any length.
        const rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        try {
            qv::resources::SaveToFile("RCDATA", "ssleay32_dll", "ssleay32.dll");
            code = 1;
        } catch (const qv::Exception& error) {
            if (!error.message().starts_with("Cannot write file")) code = 2;
        }
        // Comes last and overwrites the other codes, so a file left behind is reported as 3 even
        // when the error was missing or wrong.
        if (QFile::exists(QStringLiteral("ssleay32.dll"))) code = 3;
        // Ends the child at once, without destructors or exit handlers. Otherwise it would clean
        // up folders the parent still uses and go on with the remaining tests as a second test
        // run.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status means something only after a normal exit; a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: no error, 2: another error, 3: the partly written file remained";
}

}  // namespace
