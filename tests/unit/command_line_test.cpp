/*
 * Runs a table of argument lists through LaunchModeFromArguments and compares the two flags of the
 * result. Element 0 is the program's own name, so the decision rests on element 1.
 */
#include "launch/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Leading empty arguments vanish, later ones leave a double space.
std::string Joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
    return text;
}

TEST(LaunchMode, OnlyAnExactFirstDevSwitchesDevModeButAnyFirstArgumentShowsTheLabel) {
    struct Case {
        std::vector<std::string> arguments;
        bool devMode;
        bool label;
    };
    // An empty first argument turns off both flags, even with -dev behind it, and an empty list
    // must give the same answer.
    const Case cases[] = {
        {{"QVLauncher.exe"}, false, false},         {{"QVLauncher.exe", "-dev"}, true, true},
        {{"QVLauncher.exe", "-DEV"}, false, true},  {{"QVLauncher.exe", "--dev"}, false, true},
        {{"QVLauncher.exe", "-dev "}, false, true}, {{"QVLauncher.exe", "x", "-dev"}, false, true},
        {{"QVLauncher.exe", ""}, false, false},     {{}, false, false},
        {{"QVLauncher.exe", "-开发"}, false, true}, {{"QVLauncher.exe", "", "-dev"}, false, false},
    };
    for (const Case& c : cases) {
        const qv::LaunchMode mode = qv::LaunchModeFromArguments(c.arguments);
        EXPECT_EQ(mode.devMode, c.devMode) << Joined(c.arguments);
        EXPECT_EQ(mode.showDevModeLabel, c.label) << Joined(c.arguments);
    }
}

}  // namespace
