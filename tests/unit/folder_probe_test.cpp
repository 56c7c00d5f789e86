// The folder probe in real temporary folders. (Folders that refuse files are shown by the
// preparation tests, which can run as an unprivileged user.)

#include "launch/folder_probe.h"
#include "launch/qvlauncherhelper.h"
#include "tests/support/qt_printers.h"
#include "tests/support/system_path.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Letters drawn from a fixed list; past its end the draw gives "A".
qv::launch::LetterDraw Letters(const QString& letters, int* draws = nullptr) {
    auto queue = std::make_shared<std::deque<int>>();
    for (QChar c : letters) queue->push_back(c.unicode() - u'A');
    return [queue, draws] {
        if (draws) ++*draws;
        if (queue->empty()) return 0;
        const int next = queue->front();
        queue->pop_front();
        return next;
    };
}

TEST(FolderProbe, AnsweredForFoldersAndOtherPaths) {
    const qv::test::TempDir folder;
    folder.write(QStringLiteral("a file"), "x");
    const struct {
        const char* name;
        QString path;
        bool writable;
    } cases[] = {
        {"a folder", folder.path(), true},
        {"a folder with a trailing separator", folder.path() + u'/', true},
        {"a missing folder", folder.file(QStringLiteral("missing")), false},
        {"a file", folder.file(QStringLiteral("a file")), false},
        {"an empty path", QString(), false},
        {"the working folder by its relative name", QStringLiteral("."), true},
    };
    const qv::test::WorkingFolder working(folder.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsFolderWritable(qv::test::SystemPath(c.path)), c.writable);
        // Whatever the answer, the probe is gone and nothing else was made.
        EXPECT_EQ(Entries(folder.path()), QStringList{QStringLiteral("a file")});
    }
}

TEST(FolderProbe, NamesAreTwoCapitalsAroundADot) {
    const qv::test::TempDir folder;
    static const QRegularExpression name(QStringLiteral("^[A-Z]\\.[A-Z]$"));
    // Fill every name the probe could take but one; only that one can be used, so the probe
    // draws until it finds it and then removes it again.
    const QString free = QStringLiteral("Q.K");
    for (char a = 'A'; a <= 'Z'; ++a) {
        for (char b = 'A'; b <= 'Z'; ++b) {
            const QString probe = QStringLiteral("%1.%2").arg(QChar(a)).arg(QChar(b));
            ASSERT_TRUE(name.match(probe).hasMatch());
            if (probe != free) folder.write(probe, "");
        }
    }
    int draws = 0;
    EXPECT_TRUE(qv::launch::ProbeFolder(qv::test::SystemPath(folder.path()),
                                        Letters(QStringLiteral("ZZQK"), &draws)));
    EXPECT_EQ(draws, 4);
    EXPECT_FALSE(QFile::exists(folder.file(free)));
    EXPECT_EQ(Entries(folder.path()).size(), 26 * 26 - 1);
}

TEST(FolderProbe, NeverTouchesAnEntryOfTheProbesName) {
    const qv::test::TempDir folder;
    folder.write(QStringLiteral("A.A"), "someone's data");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("B.B")));
    // A link whose target does not exist: exclusive creation must not create the target.
    ASSERT_TRUE(
        QFile::link(folder.file(QStringLiteral("target")), folder.file(QStringLiteral("C.C"))));
    const QStringList before = Entries(folder.path());

    EXPECT_TRUE(qv::launch::ProbeFolder(qv::test::SystemPath(folder.path()),
                                        Letters(QStringLiteral("AABBCCDE"))));
    EXPECT_EQ(Entries(folder.path()), before);
    EXPECT_EQ(qv::test::ReadFile(folder.file(QStringLiteral("A.A"))), "someone's data");
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("B.B"))).isDir());

    // Clash after clash: after a bounded number of names the folder counts as not writable.
    int draws = 0;
    EXPECT_FALSE(
        qv::launch::ProbeFolder(qv::test::SystemPath(folder.path()), Letters(QString(), &draws)));
    EXPECT_EQ(draws, 2 * qv::launch::kProbeAttempts);
    EXPECT_EQ(qv::test::ReadFile(folder.file(QStringLiteral("A.A"))), "someone's data");
    EXPECT_EQ(Entries(folder.path()), before);
}

}  // namespace
