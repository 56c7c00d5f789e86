// The text a transfer hands on: what reading the body into the program's text always gave.

#include "update/answer_text.h"
#include "update/body_text.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// The body's text as it was once taken in: the body itself when it reads as its bytes,
// otherwise its decoding, either way read into a QString as UTF-8.
std::string ReadIntoQt(std::string_view body, std::string_view contentType) {
    // Reading into a QString can change the text once more after DecodeBody. With two leading
    // marks, ReadsAsItsBytes is false, DecodeBody drops the first mark and fromUtf8 drops the
    // second; with three, one is left.
    const std::string utf8 = qv::ReadsAsItsBytes(body, contentType)
                                 ? std::string(body)
                                 : qv::DecodeBody(body, contentType);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))
        .toUtf8()
        .toStdString();
}

// Each row is checked against a written-out text and against ReadIntoQt, so a change that moves
// AnswerText and the reference together still fails on the literal.
TEST(AnswerText, IsTheTextReadingItIntoQtGave) {
    // In the row "UTF-8 read as Latin-1" no charset is declared, so the two bytes C3 A9 of "é"
    // become the two characters U+00C3 and U+00A9, "Ã©".
    const struct {
        const char* name;
        std::string_view contentType;
        // Rows holding a NUL need the sv suffix, because a view built from a plain literal ends at
        // the first NUL. The UTF-16 literals are split before "a" because that letter is a hex
        // digit and would be taken into the escape before it.
        std::string_view body;
        // Malformed UTF-8 comes out as one U+FFFD, the bytes EF BF BD, for each bad byte, while a
        // lone UTF-16 surrogate comes out as '?'.
        std::string_view text;
    } cases[] = {
        {"UTF-8", "text/plain; charset=utf-8", "Grüße, 中文", "Grüße, 中文"},
        {"empty", "text/plain; charset=utf-8", "", ""},
        {"ASCII, no charset", "application/json", "[{\"a\": 1}]", "[{\"a\": 1}]"},
        {"NUL kept", "text/plain", "a\0b"sv, "a\0b"sv},
        {"Latin-1", "text/plain", "caf\xE9", "café"},
        {"UTF-8 read as Latin-1", "application/json", "é", "Ã©"},
        {"one mark dropped", "text/plain; charset=utf-8", "\xEF\xBB\xBFok", "ok"},
        {"two marks, both dropped", "text/plain; charset=utf-8", "\xEF\xBB\xBF\xEF\xBB\xBFok",
         "ok"},
        {"three marks, one kept", "text/plain; charset=utf-8",
         "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBFok", "\xEF\xBB\xBFok"},
        {"a mark inside is kept", "text/plain; charset=utf-8", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"bad bytes replaced", "text/plain; charset=utf-8", "a\xFF\xC0\x80z",
         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"},
        {"a cut sequence at the end dropped", "text/plain; charset=utf-8", "ab\xE4\xB8", "ab"},
        {"a surrogate in UTF-8 replaced", "text/plain; charset=utf-8", "\xED\xA0\x80",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"UTF-16 with two marks", "text/plain; charset=utf-16",
         "\xFF\xFE\xFF\xFE"
         "a\0"sv,
         "a"},
        {"UTF-16BE", "text/plain; charset=utf-16be", "\0a\x4E\x2D"sv, "a中"},
        {"UTF-16 lone surrogate", "text/plain; charset=utf-16le",
         "\x00\xD8"
         "a\0"sv,
         "?a"},
        {"UTF-32 past U+10FFFF", "text/plain; charset=utf-32le", "\x00\x00\x11\x00"sv, "??"},
    };
    for (const auto& c : cases) {
        // Several bodies hold unprintable bytes, so a failure is told apart by the row's name.
        SCOPED_TRACE(c.name);
        const std::string text = qv::AnswerText(c.body, c.contentType);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text, ReadIntoQt(c.body, c.contentType));
    }
}

}  // namespace
