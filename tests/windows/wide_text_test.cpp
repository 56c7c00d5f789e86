// The crossing between UTF-8 and Windows' UTF-16, and the program's own folder.

#include "platform/windows/wide_text.h"
#include "platform/program_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(WideText, RoundTripsAndRepairs) {
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring wide;
    };
    // The pair outside the BMP turns four UTF-8 bytes into a surrogate pair, two wchar_t. The
    // embedded NUL row gives its length of 3, since a string built from the bare literal would end
    // after "a".
    const Case cases[] = {
        {"empty", "", L""},
        {"ASCII", "qv.exe", L"qv.exe"},
        {"Chinese", "\xE5\x90\xAF\xE5\x8A\xA8\xE4\xB8\xAD", L"\u542F\u52A8\u4E2D"},
        {"outside the BMP", "\xF0\x9F\x8E\xAE", L"\U0001F3AE"},
        {"embedded NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::win::ToWide(c.utf8), c.wide);
        EXPECT_EQ(qv::win::FromWide(c.wide), c.utf8);
    }
    // FF can't occur in UTF-8, so it becomes one U+FFFD and its neighbours stay. The literal is
    // split because "\xFFb" would read as a single hex escape.
    EXPECT_EQ(qv::win::ToWide("a\xFF"
                              "b"),
              L"a\uFFFDb");
    // A high surrogate without its partner becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(qv::win::FromWide(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(ProgramFolder, HoldsTheRunningProgram) {
    const std::string folder = qv::app::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '\\');
    EXPECT_NE(folder.find(':'), std::string::npos) << folder;
}

}  // namespace
