// Off unless QV_TRACE names topics ("phases,commandline"); lines go to stderr and the debugger
// as well, since a GUI program's stderr is often nowhere.

#include "platform/trace.h"

#include "platform/ascii_case.h"
#include "platform/ascii_trim.h"
#include "platform/windows/trace_topics_windows.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv {
namespace {

// A topic may be spaced from its commas, but never broken across lines.
constexpr std::string_view kBlanks = " \t";

std::string_view NameOf(TraceTopic topic) {
    return topic == TraceTopic::Phases ? "phases" : "commandline";
}

std::string_view CategoryOf(TraceTopic topic) {
    return topic == TraceTopic::Phases ? "qv.trace" : "qv.commandline";
}

bool SwitchedOn(TraceTopic topic) {
    // Read once: the setting comes from outside the process and does not change in it.
    static const std::string setting = [] {
        const char* value = std::getenv("QV_TRACE");
        return std::string(value == nullptr ? "" : value);
    }();
    return TraceTopicNamed(setting, topic);
}

}  // namespace

bool TraceTopicNamed(std::string_view setting, TraceTopic topic) {
    while (true) {
        const std::size_t comma = setting.find(',');
        if (ascii::EqualIgnoringCase(ascii::Trimmed(setting.substr(0, comma), kBlanks),
                                     NameOf(topic)))
            return true;
        if (comma == std::string_view::npos) return false;
        setting.remove_prefix(comma + 1);
    }
}

void Trace(TraceTopic topic, std::string_view text) {
    if (!SwitchedOn(topic)) return;
    const std::string line = std::string(CategoryOf(topic)) + ": " + std::string(text) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    ::OutputDebugStringW(win::ToWide(line).c_str());
}

}  // namespace qv
