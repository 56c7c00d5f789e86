// Reading QVLauncher.ini's text: encodings, line ends, comments, quotes and names.

#include "update/ini_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using qv::ini::Read;
using qv::ini::TextProblem;

// The settings of a text as "section|name=value" (lines without "=" as "section|?text").
std::vector<std::string> Settings(std::string_view text) {
    std::vector<std::string> out;
    for (const qv::ini::Line& line : Read(text).lines) {
        // A line without "=" has its whole text in the value, so the "?" keeps it apart from a
        // setting. Lines before the first header have an empty section and start with "|".
        out.push_back(line.section + '|' + (line.setting ? line.name + '=' : "?") + line.value);
    }
    return out;
}

TEST(IniText, ReadsValuesTheWayOperatorsWriteThem) {
    struct Case {
        std::string_view text;
        std::vector<std::string> settings;
    };
    // The first "=" splits name from value, so "A=b=c" gives "b=c". A ";" starts a comment after a
    // space or a tab, but not inside quotes that close the value. An unclosed "[Service" is kept
    // as a line without "=" and opens no section, so the A=1 below it still belongs to the empty
    // one.
    const Case cases[] = {
        {"[Service]\nA=1\n", {"Service|A=1"}},
        {"[Service]\r\nA=1\r\nB=2", {"Service|A=1", "Service|B=2"}},
        {"\xEF\xBB\xBF[Service]\nA=1\n", {"Service|A=1"}},
        {"  [ Service ]  \n  A  =  1  \n", {"Service|A=1"}},
        {"; a comment\n# another\n[Service]\n;A=1\n#B=2\n", {}},
        {"[Service]\nA=https://x/ ; QV_A\n", {"Service|A=https://x/"}},
        {"[Service]\nA=https://x/\t; QV_A\n", {"Service|A=https://x/"}},
        // A ";" with no white space before it belongs to the value.
        {"[Service]\nA=x;y\n", {"Service|A=x;y"}},
        {"[Service]\nA=\"quoted ; text\"\n", {"Service|A=quoted ; text"}},
        {"[Service]\nA=\"quoted\" ; comment\n", {"Service|A=quoted"}},
        {"[Service]\nA=\"\"\n", {"Service|A="}},
        // Quotes that do not close the value are kept.
        {"[Service]\nA=\"half\n", {"Service|A=\"half"}},
        {"[Service]\nA=\"a\" b\n", {"Service|A=\"a\" b"}},
        {"[Service]\nA=\n", {"Service|A="}},
        {"[Service]\nA=b=c\n", {"Service|A=b=c"}},
        {"[Service] ; the service\nA=1\n", {"Service|A=1"}},
        {"A=before any section\n", {"|A=before any section"}},
        {"[Service]\nno equals sign\n", {"Service|?no equals sign"}},
        {"[Service\nA=1\n", {"|?[Service", "|A=1"}},
        {"[Service]\nNäme=wert ✓\n", {"Service|Näme=wert ✓"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Settings(c.text), c.settings) << c.text;
    }
}

TEST(IniText, KeepsHeadersAndLineNumbers) {
    const qv::ini::Document document = Read("; x\n[Service]\n\nA=1\n[service]\nB=2\n");
    ASSERT_EQ(document.headers.size(), 2u);
    EXPECT_EQ(document.headers[0].name, "Service");
    EXPECT_EQ(document.headers[0].number, 2);
    EXPECT_EQ(document.headers[1].number, 5);
    ASSERT_EQ(document.lines.size(), 2u);
    EXPECT_EQ(document.lines[0].number, 4);
    EXPECT_EQ(document.lines[1].section, "service");
}

TEST(IniText, RefusesWhatIsNotUtf8Text) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the length of texts that hold NUL bytes; a plain literal would end at
    // the first NUL and test a shorter text. UTF-16 is recognised with a byte-order mark or,
    // without one, by zero bytes alternating with characters in either order. A lone NUL in plain
    // text is NotText instead.
    const std::pair<std::string_view, TextProblem> cases[] = {
        {"[Service]\nA=1\n", TextProblem::None},
        {"", TextProblem::None},
        {"\xFF\xFE[\0S\0"sv, TextProblem::Utf16},
        {"\xFE\xFF\0[\0S"sv, TextProblem::Utf16},
        {"[\0S\0e\0"sv, TextProblem::Utf16},
        {"\0[\0S\0e"sv, TextProblem::Utf16},
        {"[Service]\nA=1\0\n"sv, TextProblem::NotText},
        {"\x89PNG\r\n\x1a\n", TextProblem::NotText},
        {"[Service]\nA=caf\xE9\n", TextProblem::NotText},  // Latin-1
        {"A=\xC0\xAF", TextProblem::NotText},              // overlong "/"
        {"A=\xED\xA0\x80", TextProblem::NotText},          // a surrogate
        {"A=\xE2\x82", TextProblem::NotText},              // cut short
        {"A=\xF0\x9F\x98\x80", TextProblem::None},         // a whole emoji
    };
    for (const auto& [text, problem] : cases) {
        const qv::ini::Document document = Read(text);
        // The text is printed with its bytes escaped, since several cases are not valid UTF-8 and
        // would garble the failure message.
        EXPECT_EQ(document.problem, problem) << testing::PrintToString(std::string(text));
        if (problem != TextProblem::None) {
            // A refused text must give no lines at all, so that a caller cannot act on settings
            // from the part before the fault.
            EXPECT_TRUE(document.lines.empty());
        }
    }
}

}  // namespace
