// Windows command-line rules: splitting a parameter text into arguments and quoting arguments
// so that they split back.

#include "platform/command_line_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qv::process;

// Backslashes are special only before a quote: each pair there becomes one, and an odd one left
// over makes the quote literal. Elsewhere they stay as written, so a\\\b keeps all three.
TEST(SplitParameters, FollowsTheWindowsCommandLineRules) {
    struct Case {
        const char* text;
        std::vector<std::string> arguments;
    };
    // In """Call Me Ishmael""" the first quote opens a group and the next two give a literal quote
    // and close it, so the blanks after Call and Me split the text.
    const Case cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"-dev", {"-dev"}},
        {"  a  b\tc  ", {"a", "b", "c"}},
        {R"("a b c" d e)", {"a b c", "d", "e"}},
        {R"("" x)", {"", "x"}},
        {R"(x "")", {"x", ""}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"("ab\"c" "\\" d)", {"ab\"c", "\\", "d"}},
        {R"(a\\\b d"e f"g h)", {"a\\\\\\b", "de fg", "h"}},
        {R"(a\\\"b c d)", {"a\\\"b", "c", "d"}},
        {R"(a\\\\"b c" d e)", {"a\\\\b c", "d", "e"}},
        {R"(C:\Program Files\)", {"C:\\Program", "Files\\"}},
        {R"("C:\Program Files\\")", {"C:\\Program Files\\"}},
        {R"(\"a\")", {"\"a\""}},
        // Inside quotes "" is a literal quote that also ends the group.
        {R"("a""b c")", {"a\"b", "c"}},
        {R"("a b c"")", {"a b c\""}},
        {R"("""Call Me Ishmael""")", {"\"Call", "Me", "Ishmael\""}},
        {R"("""x""")", {"\"x\""}},
        {R"(""")", {"\""}},
        {R"("unterminated group)", {"unterminated group"}},
        {"tab\"\t\"inside", {"tab\tinside"}},
        {"new\nline", {"new\nline"}},  // only spaces and tabs separate
        {"ü \"中文 参数\"", {"ü", "中文 参数"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitParameters(c.text), c.arguments) << c.text;
    }
}

// A quoted argument that ends in a backslash is the hard case: the backslash has to be doubled, or
// it would turn the closing quote into a literal one.
TEST(QuoteArgument, EveryArgumentSplitsBackIntoItself) {
    const std::vector<std::string> samples = {
        "",
        "plain",
        "-dev",
        "two words",
        "tab\there",
        "\"",
        "\"\"",
        "a\"b",
        "\\",
        "\\\\",
        "trailing\\",
        "C:\\Program Files\\",
        "/home/a \"b\" c\\d/",
        "\\\"",
        "x\\\\\"y",
        "new\nline",
        "ü 中文",
        "  ",
    };
    for (const std::string& sample : samples) {
        // The expected vector holds exactly one element, so a sample that splits in two or
        // vanishes fails as well.
        EXPECT_EQ(SplitParameters(QuoteArgument(sample)), std::vector<std::string>{sample})
            << sample;
    }
    // Splitting back would also accept needless quotes, so this pins that a plain word is left
    // bare.
    EXPECT_EQ(QuoteArgument("plain"), "plain");
    // Joined, the empty and the blank samples must still come back as arguments of their own and
    // in order.
    EXPECT_EQ(SplitParameters(JoinArguments(samples)), samples);
}

}  // namespace
