#pragma once
// Which trace topics the QV_TRACE environment variable switches on.

#include "platform/trace.h"

#include <string_view>

namespace qv {

/// True when `setting` (QV_TRACE's value: topic names separated by commas, e.g.
/// "phases,commandline", letter case and spaces around names ignored) names `topic`.
bool TraceTopicNamed(std::string_view setting, TraceTopic topic);

}  // namespace qv
