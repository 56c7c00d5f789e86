#include "launch/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(LaunchMode, OnlyAnExactFirstDevSwitchesDevModeButAnyFirstArgumentShowsTheLabel) {
    struct Case {
        QStringList arguments;
        bool devMode;
        bool label;
    };
    const Case cases[] = {
        {{"QVLauncher.exe"}, false, false},         {{"QVLauncher.exe", "-dev"}, true, true},
        {{"QVLauncher.exe", "-DEV"}, false, true},  {{"QVLauncher.exe", "--dev"}, false, true},
        {{"QVLauncher.exe", "-dev "}, false, true}, {{"QVLauncher.exe", "x", "-dev"}, false, true},
        {{"QVLauncher.exe", ""}, false, false},     {{}, false, false},
    };
    for (const Case& c : cases) {
        const qv::LaunchMode mode = qv::LaunchModeFromArguments(c.arguments);
        EXPECT_EQ(mode.devMode, c.devMode) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(mode.showDevModeLabel, c.label) << c.arguments.join(' ').toStdString();
    }
}

}  // namespace
