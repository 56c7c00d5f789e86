// What every HTTPS client reads from an answer's header lines.

#include "platform/https_rules.h"


#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

// The number is the text between the first space and the next one. A doubled space makes that word
// empty and gives 0, and a tab does not end it, so "200\tOK" gives 0 as well, though a tab in
// front of the digits is skipped. One sign is taken. Zero also stands for a number too large for
// an int, such as 99999999999.
TEST(HttpsRules, TheStatusCodeIsTheLinesSecondWordAsADecimalNumber) {
    const std::pair<std::string_view, int> cases[] = {
        {"HTTP/1.1 404 Not Found", 404}, {"HTTP/1.1 200", 200},    {"HTTP/2 204 No Content", 204},
        {"HTTP/1.1 +200 OK", 200},       {"HTTP/1.1 -1 Odd", -1},  {"HTTP/1.1 \t200 OK", 200},
        {"HTTP/1.1 200\tOK", 0},         {"HTTP/1.1", 0},          {"HTTP/1.1  200 OK", 0},
        {"HTTP/1.1 2x0 OK", 0},          {"HTTP/1.1 +-200 OK", 0}, {"HTTP/1.1 + OK", 0},
        {"HTTP/1.1 99999999999 OK", 0},
    };
    for (const auto& [line, code] : cases) {
        EXPECT_EQ(qv::https::StatusCodeOf(line), code) << line;
    }
}

// A colon must follow the name directly, so "Content-Type : x" does not match. White space around
// the value is dropped. A header with nothing after the colon gives an empty value, which callers
// can tell from std::nullopt, the answer for a line that does not match.
TEST(HttpsRules, AHeaderIsFoundByItsNameInAnyCase) {
    const struct {
        std::string_view line;
        std::string_view name;
        std::optional<std::string_view> value;
    } cases[] = {
        {"Content-Type: text/plain; charset=utf-8", "content-type", "text/plain; charset=utf-8"},
        {"CONTENT-TYPE:x  ", "content-type", "x"},
        {"content-type:", "content-type", ""},
        {"Content-Type : x", "content-type", std::nullopt},
        {"Content-Typo: x", "content-type", std::nullopt},
        {"Content-Type", "content-type", std::nullopt},
        {"Transfer-Encoding: chunked", "content-encoding", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qv::https::HeaderValue(c.line, c.name), c.value) << c.line;
    }
}

// The codings are a comma-separated list in which blanks and empty items are passed over. One
// unknown item refuses the whole list wherever it stands, as "gzip, chunked" and "chunked, gzip"
// show. The word "chunked" passes just when the flag allows it.
TEST(HttpsRules, OnlyIdentityAndChunkedFramingAreCodingsTheLauncherAskedFor) {
    const struct {
        std::string_view codings;
        bool chunkedAllowed;
        bool asked;
    } cases[] = {
        {"", false, true},
        {"identity", false, true},
        {"Identity", false, true},
        {"chunked", true, true},
        {"CHUNKED", true, true},
        {" chunked , identity ,", true, true},
        {"chunked", false, false},
        {"gzip", false, false},
        {"gzip, chunked", true, false},
        {"chunked, gzip", true, false},
        {"br", false, false},
        {"chunkedx", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qv::https::EncodingWasAskedFor(c.codings, c.chunkedAllowed), c.asked)
            << c.codings << (c.chunkedAllowed ? " (transfer)" : " (content)");
    }
}

// Bytes from 0x80 up become two UTF-8 bytes, so 0xE9 turns into C3 A9, while ASCII stays as it is.
TEST(HttpsRules, HeaderBytesAreShownAsLatin1) {
    EXPECT_EQ(qv::https::Latin1ToUtf8("caf\xe9 \xff!"), "caf\xc3\xa9 \xc3\xbf!");
    EXPECT_EQ(qv::https::EncodingRefusalMessage("Content-Encoding: \xe9"),
              "The server answered in an encoding the launcher did not ask for "
              "(Content-Encoding: \xc3\xa9).");
}

TEST(HttpsRules, LimitsAreNamedInWholeMebibytesWhereTheyCanBe) {
    EXPECT_EQ(qv::https::TextLimitMessage(std::size_t{64} * 1024 * 1024),
              "The server's answer is larger than 64 MiB; the transfer was stopped.");
    EXPECT_EQ(qv::https::TextLimitMessage(1000),
              "The server's answer is larger than 1000 bytes; the transfer was stopped.");
    // The seconds are cut, not rounded: 3500 ms is named as 3.
    EXPECT_EQ(qv::https::StallMessage(1024, std::chrono::milliseconds(3500)),
              "Operation timed out: fewer than 1024 bytes received in 3 seconds");
}

}  // namespace
