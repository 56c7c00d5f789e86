#include "update/ini_text.h"

#include "platform/ascii_trim.h"
#include "platform/utf8_text.h"

#include <algorithm>

namespace qv::ini {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Only spaces and tabs pad a name or value: any other control character is part of it.
constexpr std::string_view kBlanks = " \t";

bool IsBlank(char c) {
    return kBlanks.find(c) != std::string_view::npos;
}

std::string_view Trimmed(std::string_view text) {
    return ascii::Trimmed(text, kBlanks);
}

TextProblem ProblemOf(std::string_view text) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return TextProblem::Utf16;
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        // UTF-16 written without its mark still shows a NUL beside every ASCII character.
        const bool everyOther = text.size() >= 2 && (text[0] == '\0' || text[1] == '\0');
        return everyOther ? TextProblem::Utf16 : TextProblem::NotText;
    }
    return utf8::IsWellFormed(text) ? TextProblem::None : TextProblem::NotText;
}

// The value part of "name=value": a quoted value keeps what its quotes hold, ";" included;
// otherwise a ";" after white space starts a comment.
std::string ValueOf(std::string_view raw) {
    std::string_view value = Trimmed(raw);
    if (value.size() >= 2 && value.front() == '"') {
        const std::size_t close = value.find('"', 1);
        if (close != std::string_view::npos) {
            const std::string_view rest = Trimmed(value.substr(close + 1));
            // Only a comment may follow the closing quote: "x;y" ; note gives x;y, while "a" b
            // falls through and keeps its quotes.
            if (rest.empty() || rest.front() == ';') {
                return std::string(value.substr(1, close - 1));
            }
        }
    }
    // In a;b ; c the first semicolon has no blank before it, so the value is a;b.
    for (std::size_t at = 1; at < value.size(); ++at) {
        if (value[at] == ';' && IsBlank(value[at - 1])) {
            value = Trimmed(value.substr(0, at));
            break;
        }
    }
    return std::string(value);
}

}  // namespace

Document Read(std::string_view text) {
    Document document;
    document.problem = ProblemOf(text);
    if (document.problem != TextProblem::None) return document;
    // The mark is valid UTF-8 and passes the check; left in place, it would hide a '[' that opens
    // the first line.
    if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());

    std::string section;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The last line may have no line end, so the cut is held to the size of the text.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = Trimmed(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            const std::string_view after =
                close == std::string_view::npos ? "" : Trimmed(line.substr(close + 1));
            if (close != std::string_view::npos && (after.empty() || after.front() == ';')) {
                section = std::string(Trimmed(line.substr(1, close - 1)));
                // A section that is opened twice is listed twice; nothing is merged.
                document.headers.push_back({section, number});
                continue;
            }
        }
        // The first "=" divides the line, so a=b=c has the name a and the value b=c. A bracketed
        // line with other text after its "]" also gets here.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            document.lines.push_back({section, "", std::string(line), number, false});
            continue;
        }
        document.lines.push_back({section, std::string(Trimmed(line.substr(0, equals))),
                                  ValueOf(line.substr(equals + 1)), number, true});
    }
    return document;
}

}  // namespace qv::ini
