// The small text readers that every layer shares: the ASCII trim and the hexadecimal digit.

#include "platform/ascii_trim.h"
#include "platform/hex_digit.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(TextHelpers, TrimTakesOnlyTheBlanksItIsGivenFromEitherEnd) {
    struct Case {
        std::string_view text;
        std::string_view blanks;
        std::string_view trimmed;
    };
    const Case cases[] = {
        {"", qv::ascii::kWhiteSpace, ""},
        {" \t\r\n\v\f", qv::ascii::kWhiteSpace, ""},
        {"  a b  ", qv::ascii::kWhiteSpace, "a b"},
        {"\r\nvalue\r\n", qv::ascii::kWhiteSpace, "value"},
        {"value", qv::ascii::kWhiteSpace, "value"},
        // A reader that allows only spaces and tabs keeps a line break as part of the text.
        {" \tvalue\r", " \t", "value\r"},
        {"\x01value\x01", qv::ascii::kWhiteSpace, "\x01value\x01"},
        // Non-ASCII spaces are the Unicode trim's, never this one's.
        {"\xc2\xa0value", qv::ascii::kWhiteSpace, "\xc2\xa0value"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::ascii::Trimmed(c.text, c.blanks), c.trimmed) << '"' << c.text << '"';
    }
}

TEST(TextHelpers, AllBlankTextTrimsToItsEnd) {
    constexpr std::string_view text = "   ";
    EXPECT_EQ(qv::ascii::Trimmed(text).data(), text.data() + text.size());
}

TEST(TextHelpers, HexDigitsReadInEitherCaseAndNothingElse) {
    struct Case {
        char c;
        int value;
    };
    const Case cases[] = {{'0', 0},  {'9', 9},  {'a', 10},  {'f', 15},   {'A', 10}, {'F', 15},
                          {'g', -1}, {'G', -1}, {'/', -1},  {':', -1},   {'@', -1}, {'`', -1},
                          {' ', -1}, {'x', -1}, {'\0', -1}, {'\xff', -1}};
    for (const Case& c : cases) EXPECT_EQ(qv::hex::DigitValue(c.c), c.value) << int(c.c);
}

}  // namespace
