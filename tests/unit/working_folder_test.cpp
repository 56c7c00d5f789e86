// The working folder's path as it is handed to another program.

#include "platform/working_folder.h"
#include "platform/linux/unique_fd.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Returns to the working folder of the test's start however the test ends, even from a
// folder that no path reaches.
class BackToStart {
  public:
    BackToStart() : start_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~BackToStart() {
        if (start_) {
            EXPECT_EQ(fchdir(start_.get()), 0);
        }
    }
    BackToStart(const BackToStart&) = delete;
    BackToStart& operator=(const BackToStart&) = delete;
    bool valid() const { return bool(start_); }

  private:
    qv::UniqueFd start_;
};

TEST(WorkingFolderPath, IsTheFoldersAbsolutePathByteForByte) {
    const qv::test::TempDir dir;
    const std::string folder = QFile::encodeName(QDir(dir.path()).canonicalPath()).toStdString() +
                               "/\xff\xfe \xe4\xb8\xad";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const BackToStart back;
    ASSERT_TRUE(back.valid());
    ASSERT_EQ(chdir(folder.c_str()), 0);
    EXPECT_EQ(qv::platform::WorkingFolderPath(), folder);
    // Qt cannot name what is not UTF-8, so the temporary folder's removal would miss it.
    ASSERT_EQ(chdir("/"), 0);
    std::filesystem::remove_all(folder);
}

// Run from a build's folder inside a game folder, by hand and in tests: the folder it was started
// in is the game folder, not the program's own.
TEST(GameFolder, IsTheFolderTheProgramWasStartedIn) {
    const qv::test::TempDir dir;
    const BackToStart back;
    ASSERT_TRUE(back.valid());
    ASSERT_EQ(chdir(QFile::encodeName(dir.path()).constData()), 0);
    const std::optional<std::string> before = qv::platform::WorkingFolderPath();
    EXPECT_TRUE(qv::platform::EnterGameFolder());
    EXPECT_EQ(qv::platform::WorkingFolderPath(), before);
}

TEST(WorkingFolderPath, IsNoneForAFolderThatWasRemoved) {
    const qv::test::TempDir dir;
    const BackToStart back;
    ASSERT_TRUE(back.valid());

    // Removed while it is the working folder.
    const std::string removed = QFile::encodeName(dir.file(QStringLiteral("gone"))).toStdString();
    ASSERT_EQ(mkdir(removed.c_str(), 0755), 0);
    ASSERT_EQ(chdir(removed.c_str()), 0);
    ASSERT_EQ(rmdir(removed.c_str()), 0);
    EXPECT_EQ(qv::platform::WorkingFolderPath(), std::nullopt);
}

// Enters folders one step at a time from the working folder (its path `baseLength` bytes
// long) until the working folder's path is `length` bytes long; gives the names entered.
std::vector<std::string> EnterDownTo(std::size_t baseLength, std::size_t length) {
    std::vector<std::string> steps;
    std::size_t reached = baseLength;
    while (reached < length) {
        // Each step adds a separator and its name, which may be at most NAME_MAX bytes long.
        const std::size_t remaining = length - reached;
        const std::size_t name = remaining <= 1 + NAME_MAX ? remaining - 1 : 200;
        steps.emplace_back(name, 'd');
        if (mkdir(steps.back().c_str(), 0755) != 0 || chdir(steps.back().c_str()) != 0) {
            ADD_FAILURE() << "cannot go " << reached << " bytes deep";
            steps.pop_back();
            break;
        }
        reached += 1 + name;
    }
    return steps;
}

// Goes back up the steps and removes them, the same way, since no path names the deepest.
void LeaveAndRemove(std::vector<std::string> steps) {
    for (; !steps.empty(); steps.pop_back()) {
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_EQ(rmdir(steps.back().c_str()), 0);
    }
}

TEST(WorkingFolderPath, IsNoneForAPathLongerThanTheSystemTakesWhole) {
    const qv::test::TempDir dir;
    const std::string base = QFile::encodeName(QDir(dir.path()).canonicalPath()).toStdString();
    const BackToStart back;
    ASSERT_TRUE(back.valid());
    struct Case {
        std::size_t length;
        bool named;
    };
    const Case cases[] = {
        {PATH_MAX - 1, true},  // with its closing NUL it just fits
        {PATH_MAX, false},
        {PATH_MAX + 300, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(chdir(base.c_str()), 0);
        const std::vector<std::string> steps = EnterDownTo(base.size(), c.length);
        const std::optional<std::string> path = qv::platform::WorkingFolderPath();
        LeaveAndRemove(steps);
        EXPECT_EQ(path.has_value(), c.named) << c.length;
        if (path) {
            EXPECT_EQ(path->size(), c.length);
            EXPECT_TRUE(path->starts_with(base + "/")) << c.length;
        }
    }
}

}  // namespace
