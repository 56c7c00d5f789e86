#pragma once
// The program's trace: off by default, switched on per topic from outside the process (on
// Linux by QT_LOGGING_RULES, "qv.trace.debug=true" and "qv.commandline.debug=true").

#include <string_view>

namespace qv {

enum class TraceTopic {
    Phases,       // what the phases did and decided
    CommandLine,  // what the form made of the command line
};

/// Writes one line of UTF-8 `text` under `topic` when that topic is switched on.
void Trace(TraceTopic topic, std::string_view text);

}  // namespace qv
