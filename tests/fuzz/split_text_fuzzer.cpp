// SplitText cuts version texts and server answers. Input: a limit byte (signed), a delimiter
// length byte, the delimiter, then the text, all as the bytes they are.

#include "launch/version_text.h"
#include "tests/fuzz/fuzz_input.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

std::string Join(const TStringArray& pieces, std::string_view delimiter) {
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) joined += delimiter;
        joined += pieces[i];
    }
    return joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int limit = static_cast<std::int8_t>(data[0]);
    const std::size_t delimiterBytes = std::min<std::size_t>(data[1], size - 2);
    const std::string delimiter(reinterpret_cast<const char*>(data + 2), delimiterBytes);
    const std::string text(reinterpret_cast<const char*>(data + 2 + delimiterBytes),
                           size - 2 - delimiterBytes);

    const TStringArray pieces = SplitText(delimiter, text, limit);
    qv::fuzz::Require(text.empty() == pieces.empty(), "only empty text gives no piece");
    if (limit > 0) {
        qv::fuzz::Require(pieces.size() <= static_cast<std::size_t>(limit),
                          "at most `limit` pieces");
    }
    if (delimiter.empty() || limit < 0) {
        qv::fuzz::Require(pieces.size() <= 1, "nothing to split at");
    }
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        qv::fuzz::Require(pieces[i].find(delimiter) == std::string::npos,
                          "a piece ends at the first delimiter");
    }
    // Joined again, the pieces give the text, less a delimiter that ended it.
    const std::string joined = Join(pieces, delimiter);
    qv::fuzz::Require(joined == text || joined + delimiter == text, "the pieces make the text");

    const std::string shortened = ShortVersion(text);
    qv::fuzz::Require(shortened == text || text.starts_with(shortened + '.'),
                      "a short version is the start of the long one");
    return 0;
}
