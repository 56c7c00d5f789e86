// Which topics QV_TRACE switches on.

#include "platform/windows/trace_topics_windows.h"

#include <gtest/gtest.h>

namespace {

// Asks TraceTopicNamed about each setting once per topic and compares both answers with the row's
// flags. The rows fix the matching: letter case, spaces beside a comma and empty items make no
// difference, but an item must be the whole name, so "phase" and "phasesx" switch on nothing.
TEST(AppTrace, TheSettingNamesTheTopics) {
    struct Case {
        const char* setting;
        bool phases;
        bool commandLine;
    };
    const Case cases[] = {
        {"", false, false},
        {"phases", true, false},
        {"commandline", false, true},
        {"phases,commandline", true, true},
        {"CommandLine , PHASES", true, true},
        {",phases,", true, false},
        {"phase", false, false},
        {"phasesx,command line", false, false},
        {"all", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(qv::TraceTopicNamed(c.setting, qv::TraceTopic::Phases), c.phases);
        EXPECT_EQ(qv::TraceTopicNamed(c.setting, qv::TraceTopic::CommandLine), c.commandLine);
    }
}

}  // namespace
