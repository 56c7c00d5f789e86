// The name a replacement is written under: beside the file it replaces, hidden, marked as a
// part, and different each time.

#include "platform/temporary_name.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <string_view>

namespace {

using qv::file_paths::TemporaryNameFor;

TEST(TemporaryName, StandsInTheFolderOfThePathItReplaces) {
    struct Case {
        std::string path;
        std::string_view separators;
        std::string folderAndDot;  // what the name starts with, before the random part
    };
    const Case cases[] = {
        {"qv.exe", "/", ".qv.exe."},
        {"game/qv.exe", "/", "game/.qv.exe."},
        {"/a/b/sk4d.dll", "/", "/a/b/.sk4d.dll."},
        {"game/", "/", "game/.."},
        // A backslash is a folder's end only where the system says so.
        {"game\\qv.exe", "/", ".game\\qv.exe."},
        {"C:\\game\\qv.exe", "/\\", "C:\\game\\.qv.exe."},
        {"C:/game\\sub/qv.exe", "/\\", "C:/game\\sub/.qv.exe."},
    };
    const std::regex shape("[0-9a-z]{13}\\.part");
    for (const Case& c : cases) {
        const std::string name = TemporaryNameFor(c.path, c.separators);
        ASSERT_TRUE(name.starts_with(c.folderAndDot)) << c.path << " -> " << name;
        EXPECT_TRUE(std::regex_match(name.substr(c.folderAndDot.size()), shape))
            << c.path << " -> " << name;
    }
}

TEST(TemporaryName, DiffersFromOneCallToTheNext) {
    std::set<std::string> names;
    for (int i = 0; i < 100; ++i) names.insert(TemporaryNameFor("game/qv.exe", "/"));
    EXPECT_EQ(names.size(), 100u);
}

}  // namespace
