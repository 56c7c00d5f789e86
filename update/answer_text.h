#pragma once
// The text of a text answer, as the transfers hand it to their callers.

#include <string>
#include <string_view>

namespace qv {

/// The body as well-formed UTF-8, read by the charset its Content-Type declares (DecodeBody);
/// a byte-order mark still leading the decoded text is dropped, and a sequence that is no
/// character reads as U+FFFD.
std::string AnswerText(std::string_view body, std::string_view contentType);

}  // namespace qv
