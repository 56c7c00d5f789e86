#include "update/answer_text.h"

#include "update/body_text.h"

namespace qv {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string AnswerText(std::string_view body, std::string_view contentType) {
    // Most answers are their own text (never starting with a mark): taken as they are, a
    // large listing is not decoded only to give the same bytes.
    if (ReadsAsItsBytes(body, contentType)) return std::string(body);
    std::string text = DecodeBody(body, contentType);
    if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    return text;
}

}  // namespace qv
