// SplitText cuts version texts and server answers. Input: a limit byte (signed), a delimiter
// length byte, the delimiter, then the text, all read as UTF-8.

#include "launch/qvlauncherhelper.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int limit = static_cast<std::int8_t>(data[0]);
    const std::size_t delimiterBytes = std::min<std::size_t>(data[1], size - 2);
    const QString delimiter = QString::fromUtf8(qv::fuzz::Bytes(data + 2, delimiterBytes));
    const QString text =
        QString::fromUtf8(qv::fuzz::Bytes(data + 2 + delimiterBytes, size - 2 - delimiterBytes));

    const TStringArray pieces = SplitText(delimiter, text, limit);
    qv::fuzz::Require(text.isEmpty() == pieces.isEmpty(), "only empty text gives no piece");
    if (limit > 0) qv::fuzz::Require(pieces.size() <= limit, "at most `limit` pieces");
    if (delimiter.isEmpty() || limit < 0) {
        qv::fuzz::Require(pieces.size() <= 1, "nothing to split at");
    }
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        qv::fuzz::Require(!pieces[i].contains(delimiter), "a piece ends at the first delimiter");
    }
    // Joined again, the pieces give the text, less a delimiter that ended it.
    const QString joined = pieces.join(delimiter);
    qv::fuzz::Require(joined == text || joined + delimiter == text, "the pieces make the text");

    const QString shortened = ShortVersion(text);
    qv::fuzz::Require(shortened == text || text.startsWith(shortened + u'.'),
                      "a short version is the start of the long one");
    return 0;
}
