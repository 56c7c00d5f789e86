#pragma once
// The text of a text answer, as the transfers hand it to their callers.

#include <string>
#include <string_view>

namespace qv {

/// The body read by the charset its Content-Type declares (see DecodeBody), as UTF-8 text;
/// a byte-order mark that still starts the decoded text (a body that carried two, say) is
/// dropped, as reading UTF-8 into the program's text always did. The text is well-formed
/// UTF-8 whatever the body: a sequence that is no character reads as U+FFFD.
std::string AnswerText(std::string_view body, std::string_view contentType);

}  // namespace qv
