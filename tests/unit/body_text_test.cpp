// Reading an answer's body by its declared charset, into UTF-8.

#include "update/body_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// Parameters are parted by ';' and the name is matched without regard to case. Blanks around the
// value and one pair of quotes are removed. The first parameter with a value wins, even where it
// stands in the place of the media type, as in "  charset=utf-8  ; charset=latin1".
TEST(BodyText, TheCharsetIsTheFirstNamedParameter) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"text/plain; charset=utf-8", "utf-8"},
        {"text/plain;charset=UTF-16LE", "UTF-16LE"},
        {"text/plain; Charset=\"UTF-8\"", "UTF-8"},
        {"text/plain; CHARSET= latin1 ", "latin1"},
        {"  charset=utf-8  ; charset=latin1", "utf-8"},
        {"text/plain; charset=; charset=utf-8", "utf-8"},  // an empty one is passed over
        {"text/plain; charset=\"\"", ""},                  // quotes around nothing
        {"text/plain; charset=\"", "\""},                  // one quote is kept
        {"text/plain; charset = utf-8", ""},               // no blank before the '='
        {"text/plain", ""},
        {"", ""},
    };
    for (const auto& [type, charset] : cases) EXPECT_EQ(qv::CharsetOf(type), charset) << type;
}

// An absent or unknown charset falls back to Latin-1, where each byte is one character, so that
// path cannot fail on any body.
TEST(BodyText, DecodesByTheDeclaredCharset) {
    // Separators inside a charset name are ignored, so "_u-t_f8" is UTF-8, but one after the name
    // makes it unknown: "utf-8-" reads C3 A9 as Latin-1 and gives "Ã©". A NUL ends the name, and
    // what follows it is not looked at.
    const struct {
        const char* name;
        // The row with a NUL in the charset needs the sv suffix; without it the literal would end
        // before "junk" and the row would test nothing new.
        std::string_view contentType;
        // A byte order mark is dropped at the start only. For plain UTF-16 it also picks the byte
        // order, and without one the order is little-endian. Bytes too few for a whole unit at the
        // end are dropped: 41 00 42 gives "A".
        std::string_view body;
        // The UTF-16 pair row reads as D83C DFAE: 0x10000 + (0x3C << 10) + 0x3AE is U+1F3AE. The
        // UTF-32 row beyond U+10FFFF holds 0x7FDC10DF. Its expected text agrees with splitting
        // that value by the surrogate formula without a range check: the high half, 0x1FF704 +
        // 0xD7C0, keeps CEC4 in 16 bits, and the low half DCDF is a lone surrogate, written '?'.
        std::string_view text;
    } cases[] = {
        {"UTF-8", "text/plain; charset=utf-8", "Grüße, 中文", "Grüße, 中文"},
        {"quoted name", "text/plain; Charset=\"UTF-8\"", "中文", "中文"},
        {"separators in the name", "charset=_u-t_f8", "中文", "中文"},
        {"separator after the name", "charset=utf-8-", "\xc3\xa9", "Ã©"},
        {"a NUL ends the name", "charset=utf-8\0junk"sv, "\xc3\xa9", "é"},
        {"Locale is UTF-8", "charset=LOCALE", "\xc3\xa9", "é"},
        {"UTF-8 mark dropped", "charset=utf-8", "\xEF\xBB\xBFok", "ok"},
        {"UTF-8 mark kept inside", "charset=utf-8", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"bad lead byte", "charset=utf-8", "a\xFFz", "a\uFFFDz"},
        {"bad continuation", "charset=utf-8", "\xE4\xB8z", "\uFFFD\uFFFDz"},
        {"overlong", "charset=utf-8", "\xC0\x80", "\uFFFD\uFFFD"},
        {"encoded surrogate", "charset=utf-8", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "charset=utf-8", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut short at the end", "charset=utf-8", "ab\xE4\xB8", "ab"},
        {"cut short by a bad byte", "charset=utf-8", "\xE4z", "\uFFFDz"},
        {"no charset: Latin-1", "text/plain", "caf\xe9", "café"},
        {"unknown charset: Latin-1", "text/plain; charset=gbk", "\xd6\xd0", "ÖÐ"},
        {"ISO-8859-1", "charset=iso_8859-1", "\xff", "ÿ"},
        {"UTF-16LE", "charset=utf-16le", "\x2d\x4e\x87\x65"sv, "中文"},
        {"UTF-16BE", "charset=UTF-16BE", "\x4e\x2d\x65\x87"sv, "中文"},
        {"UTF-16, LE mark", "charset=utf-16", "\xff\xfe\x41\x00"sv, "A"},
        {"UTF-16, BE mark", "charset=utf-16", "\xfe\xff\x00\x41"sv, "A"},
        {"UTF-16, no mark: LE", "charset=utf-16", "\x41\x00\x42\x00"sv, "AB"},
        {"UTF-16LE mark dropped", "charset=utf-16le", "\xff\xfe\x41\x00"sv, "A"},
        {"UTF-16 odd byte dropped", "charset=utf-16le", "\x41\x00\x42"sv, "A"},
        {"UTF-16 pair", "charset=utf-16le", "\x3c\xd8\xae\xdf"sv, "\U0001F3AE"},
        {"UTF-16 lone surrogate", "charset=utf-16le", "\x3c\xd8\x41\x00"sv, "?A"},
        {"UTF-32LE", "charset=utf-32le", "\x2d\x4e\x00\x00"sv, "中"},
        {"UTF-32BE", "charset=utf-32be", "\x00\x01\xF3\xAE"sv, "\U0001F3AE"},
        {"UTF-32, BE mark", "charset=utf-32", "\x00\x00\xfe\xff\x00\x00\x00\x41"sv, "A"},
        {"UTF-32LE mark dropped", "charset=utf-32le", "\xff\xfe\x00\x00\x41\x00\x00\x00"sv, "A"},
        {"UTF-32 beyond U+10FFFF", "charset=utf-32le", "\xdf\x10\xdc\x7f"sv, "\uCEC4?"},
        {"UTF-32 cut short", "charset=utf-32le", "\x41\x00\x00\x00\x42"sv, "A"},
        {"empty", "charset=utf-16", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::DecodeBody(c.body, c.contentType), c.text);
    }
}

// True needs more than a harmless charset: a leading mark, a bad byte or a cut sequence makes even
// a UTF-8 body false. Plain ASCII is true under Latin-1 and under an unknown charset, and an empty
// body is true even under UTF-16.
TEST(BodyText, ABodyReadsAsItsBytesOnlyWhenDecodingChangesNothing) {
    const struct {
        std::string_view contentType;
        std::string_view body;
        bool asItIs;
    } cases[] = {
        {"charset=utf-8", "[{\"ObjectName\":\"游戏.exe\"}]", true},
        {"charset=utf-8", "\xEF\xBB\xBF[]", false},
        {"charset=utf-8", "a\xFF", false},
        {"charset=utf-8", "ab\xE4\xB8", false},
        {"text/plain", "[]", true},
        {"text/plain", "caf\xe9", false},
        {"charset=gbk", "plain", true},
        {"charset=utf-16le", "\x41\x00"sv, false},
        {"charset=utf-16le", "", true},
    };
    for (const auto& c : cases) {
        // The body is printed with the charset because these rows have no name of their own.
        EXPECT_EQ(qv::ReadsAsItsBytes(c.body, c.contentType), c.asItIs)
            << c.contentType << " / " << c.body;
        // A true answer lets a caller use the body without decoding it, so each such row must also
        // decode to exactly its own bytes.
        if (c.asItIs) {
            EXPECT_EQ(qv::DecodeBody(c.body, c.contentType), c.body);
        }
    }
}

}  // namespace
