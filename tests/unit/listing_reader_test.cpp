// The listing reader: validation of the whole text, pairs in text order, values as text. The
// same cases run in both programs' builds.

#include "update/listing_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using qv::listing::ReadError;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// An owned copy of one entry in a form gtest can compare and print. The pairs sit in a vector, so
// equality depends on their order and a repeated name stays visible; a map would drop the second
// "ObjectName" that one of the cases expects.
struct ReadEntry {
    bool isObject;
    Pairs pairs;
    // Compares isObject as well as the pairs. That keeps an empty object, {true, {}}, apart from
    // an element that is no object, {false, {}}, though neither has a pair.
    bool operator==(const ReadEntry&) const = default;
};

// Copies each name and value into strings, so the result can be compared after the listing is
// gone. The patches of an entry are left out here; PatchesOf gathers those.
std::vector<ReadEntry> EntriesOf(const qv::listing::Listing& listing) {
    std::vector<ReadEntry> entries;
    for (const auto& entry : listing.entries()) {
        ReadEntry read{entry.isObject, {}};
        for (const auto& pair : entry.pairs) read.pairs.emplace_back(pair.name, pair.value);
        entries.push_back(std::move(read));
    }
    return entries;
}

// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ReadEntry. A failed comparison then shows an entry as {a=1;b=2;}, and an element that is no
// object as <not an object>.
void PrintTo(const ReadEntry& entry, std::ostream* out) {
    *out << (entry.isObject ? "{" : "<not an object>");
    for (const auto& [name, value] : entry.pairs) *out << name << "=" << value << ";";
    *out << (entry.isObject ? "}" : "");
}

// The text is only borrowed for the call. ValuesOutliveTheTextAndMoveWithTheListing checks that
// the result does not need it afterwards.
qv::listing::ReadResult Read(std::string_view text) {
    return qv::listing::ReadListing(text);
}

// Quoted with its bytes shown, so that a NUL or a byte-order mark can be told from nothing.
std::string Shown(std::string_view text) {
    // The string is built from the view's own length, so a NUL in the middle does not cut it
    // short, and PrintToString writes it out as an escape.
    return testing::PrintToString(std::string(text));
}

// Three outcomes are told apart: text that is not one whole JSON value is InvalidJson, a sound
// value other than an array at the top is NotAnArray, and an array is accepted even when empty.
TEST(ListingReader, RefusesTextsThatAreNotOneJsonArray) {
    // A view made from a plain literal ends at its first NUL, so texts with a raw NUL byte cannot
    // be written in this table. They are in the next test, which uses strings with a length of
    // their own.
    const std::pair<std::string_view, ReadError> cases[] = {
        {"", ReadError::InvalidJson},
        {"\r\n", ReadError::InvalidJson},
        {"[", ReadError::InvalidJson},
        {"[1,2,]", ReadError::InvalidJson},
        {"[] []", ReadError::InvalidJson},
        {"[]x", ReadError::InvalidJson},
        {"[{\"a\":1}", ReadError::InvalidJson},
        {"[{\"a\" 1}]", ReadError::InvalidJson},
        {"[{'a':1}]", ReadError::InvalidJson},
        {"[01]", ReadError::InvalidJson},
        {"[tru]", ReadError::InvalidJson},
        {"[\"\\x\"]", ReadError::InvalidJson},
        {"[\"\\ud800\"]", ReadError::InvalidJson},
        {"[\"\xff\"]", ReadError::InvalidJson},
        {"[\"a\nb\"]", ReadError::InvalidJson},
        // A fault after the first entry is found before any entry is handed out.
        {"[{\"ObjectName\":\"qv.exe\",\"Length\":1}, {\"Length\":}]", ReadError::InvalidJson},
        {"nil", ReadError::InvalidJson},
        // Numbers the document reader cannot hold are refused with the whole text.
        {"[{\"Length\": 123456789012345678901234567890}]", ReadError::InvalidJson},
        {"[1e400]", ReadError::InvalidJson},
        {"{\"ObjectName\":\"qv.exe\"}", ReadError::NotAnArray},
        {"\"text\"", ReadError::NotAnArray},
        {"42", ReadError::NotAnArray},
        {"null", ReadError::NotAnArray},
        {"[]", ReadError::None},
        {" \r\n\t[ ]\r\n ", ReadError::None},
    };
    for (const auto& [text, error] : cases) {
        const auto read = Read(text);
        EXPECT_EQ(read.error, error) << '"' << text << '"';
        if (error != ReadError::None) {
            // A refused text must yield no entry at all, even when, as with {"Length":} in second
            // place, a whole entry stands before the fault.
            EXPECT_TRUE(read.listing.entries().empty());
            // The detail is filled for InvalidJson and for no other refusal. For "42" the error is
            // NotAnArray, the right side is true, and so the detail has to be empty.
            EXPECT_EQ(read.detail.empty(), error != ReadError::InvalidJson) << text;
        }
    }
}

// Containers `depth` deep, the innermost holding `inner`: "[[[1]]]" for 3 and "1".
std::string Nested(std::size_t depth, std::string_view inner) {
    // With an empty `inner` the innermost array is itself empty: 2 and "" give "[[]]". The limit
    // cases need both forms, since a scalar inside the last array counts as a level of its own.
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// `count` objects each inside the one before, the innermost holding `inner`: {"k":{"k":1}}.
std::string Objects(std::size_t count, std::string_view inner) {
    // Each round opens one object, and the closing braces are added together at the end. A count
    // of 0 gives `inner` unchanged.
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "{\"k\":";
    return text + std::string(inner) + std::string(count, '}');
}

// `inner` as the one element of an array.
std::string InArray(const std::string& inner) {
    // The wrapping array is one more level of depth, which is why the object cases below pass one
    // less to Objects than the array cases pass to Nested.
    std::string text = "[";
    text += inner;
    text += ']';
    return text;
}

// Covers rules a JSON parser may well be looser about: byte-order marks, NUL bytes, the range of
// numbers and the depth of nesting. A breach is InvalidJson even where the value is no array, as
// "2^64 alone" and "an object past the limit" show.
TEST(ListingReader, KeepsTheRulesOfWhatAListingIs) {
    using namespace std::string_literals;
    // Each value counts as a level, scalars included. Were the limit 4, "[[[1]]]" would pass with
    // three arrays and a number, "[[[[1]]]]" would be refused as five levels, and "[[[[]]]]" would
    // pass as four. The limit has to be at least 2 here, because the cases subtract up to 2 from
    // an unsigned number.
    constexpr std::size_t kLimit = qv::listing::kListingDepthLimit;
    struct Case {
        const char* name;
        // Owned, not a view: the nested texts are temporaries that a view would outlive, and the
        // literals ending in s keep their NUL bytes.
        std::string text;
        ReadError error;
    };
    // An integer must lie between -2^63 and 2^64 - 1. Written with a fraction or an exponent it is
    // held to the range of a double instead, so 18446744073709551616.0 passes where
    // 18446744073709551616 does not. Too large for a double is refused, too small is accepted. In
    // the scalar case with a byte-order mark the literal is split, because "\xBF1" would be read
    // as one longer hex escape.
    const Case cases[] = {
        {"a byte-order mark before the value", "\xEF\xBB\xBF[]", ReadError::InvalidJson},
        {"a byte-order mark after white space", " \xEF\xBB\xBF[]", ReadError::InvalidJson},
        {"a byte-order mark before a scalar",
         "\xEF\xBB\xBF"
         "1",
         ReadError::InvalidJson},
        {"U+FEFF inside a string", "[\"\xEF\xBB\xBF\"]", ReadError::None},
        {"a NUL before the value", "\0[]"s, ReadError::InvalidJson},
        {"a NUL inside the value", "[1,\0]"s, ReadError::InvalidJson},
        {"a NUL inside a string", "[\"a\0b\"]"s, ReadError::InvalidJson},
        {"a NUL right after the value", "[]\0"s, ReadError::InvalidJson},
        {"a NUL and more after the value", "[1]\0[2]"s, ReadError::InvalidJson},
        {"a NUL after white space after the value", "[] \0 "s, ReadError::InvalidJson},
        {"a NUL after a scalar", "1\0"s, ReadError::InvalidJson},
        {"white space around the value", " \t\r\n[1] \n\t\r ", ReadError::None},
        {"a form feed is not white space", "[1]\f", ReadError::InvalidJson},
        {"2^63", "[9223372036854775808]", ReadError::None},
        {"2^64 - 1", "[18446744073709551615]", ReadError::None},
        {"2^64", "[18446744073709551616]", ReadError::InvalidJson},
        {"2^64 as an object's value", "[{\"Length\": 18446744073709551616}]",
         ReadError::InvalidJson},
        {"-2^63", "[-9223372036854775808]", ReadError::None},
        {"-2^63 - 1", "[-9223372036854775809]", ReadError::InvalidJson},
        {"-2^64", "[-18446744073709551616]", ReadError::InvalidJson},
        {"2^64 with a fraction", "[18446744073709551616.0]", ReadError::None},
        {"2^64 with an exponent", "[18446744073709551616e0]", ReadError::None},
        {"2^64 alone", "18446744073709551616", ReadError::InvalidJson},
        {"a number beyond a double", "[-1e309]", ReadError::InvalidJson},
        {"a number below a double's least", "[1e-400]", ReadError::None},
        {"arrays at the limit", Nested(kLimit - 1, "1"), ReadError::None},
        {"arrays past the limit", Nested(kLimit, "1"), ReadError::InvalidJson},
        {"an empty array at the limit", Nested(kLimit, ""), ReadError::None},
        {"an empty array past the limit", Nested(kLimit + 1, ""), ReadError::InvalidJson},
        {"objects at the limit", InArray(Objects(kLimit - 2, "1")), ReadError::None},
        {"objects past the limit", InArray(Objects(kLimit - 1, "1")), ReadError::InvalidJson},
        {"an empty object at the limit", InArray(Objects(kLimit - 2, "{}")), ReadError::None},
        {"an empty object past the limit", InArray(Objects(kLimit - 1, "{}")),
         ReadError::InvalidJson},
        {"an object at the limit, not an array", Objects(kLimit - 1, "1"), ReadError::NotAnArray},
        {"an object past the limit", Objects(kLimit, "1"), ReadError::InvalidJson},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = Read(c.text);
        // The depth cases can be very long, so a text is printed only when it is shorter than 100
        // bytes; the trace above still names the case.
        EXPECT_EQ(read.error, c.error) << (c.text.size() < 100 ? Shown(c.text) : "");
        // The detail is printed on failure, so a text refused against expectation also tells the
        // reason.
        EXPECT_EQ(read.detail.empty(), c.error != ReadError::InvalidJson) << read.detail;
        if (c.error != ReadError::None) {
            EXPECT_TRUE(read.listing.entries().empty());
        }
    }
}

// Values must be the characters of the text, not a number printed again. Passed through a double,
// 9223372036854775807 would come back as 9223372036854775808, and 1e-400 as zero.
TEST(ListingReader, GivesNumbersAtTheEdgesOf64BitsAsWritten) {
    for (const std::string_view number :
         {"9223372036854775807", "9223372036854775808", "18446744073709551615",
          "-9223372036854775808", "18446744073709551616.0", "1e-400"}) {
        const std::string text = "[{\"Length\": " + std::string(number) + "}]";
        const auto read = Read(text);
        ASSERT_EQ(read.error, ReadError::None) << text;
        // From the outside in, the braces are the list of entries, the one entry, its pairs and
        // the single pair.
        const std::vector<ReadEntry> expected = {{true, {{"Length", std::string(number)}}}};
        EXPECT_EQ(EntriesOf(read.listing), expected);
    }
}

// An element that is no object still takes its place in the result, so entry i is element i of the
// array. Pairs inside a nested container do not surface in the entry that holds it; the
// container's own name does, with empty text.
TEST(ListingReader, GivesEachEntrysPairsInTextOrderAsText) {
    struct Case {
        const char* name;
        std::string_view text;
        std::vector<ReadEntry> entries;
    };
    const Case cases[] = {
        {"the service's own form",
         R"([{"ObjectName": "qv.exe", "LastChanged": "2024-03-05T07:08:09.123", "Length": 3000000000}])",
         {{true,
           {{"ObjectName", "qv.exe"},
            {"LastChanged", "2024-03-05T07:08:09.123"},
            {"Length", "3000000000"}}}}},
        {"numbers as written, white space after them dropped",
         "[{\"a\": 1.50 , \"b\":-0,\"c\":1E+3\r\n,\"d\":18446744073709551615, \"e\":0.1e-2\t}]",
         {{true,
           {{"a", "1.50"},
            {"b", "-0"},
            {"c", "1E+3"},
            {"d", "18446744073709551615"},
            {"e", "0.1e-2"}}}}},
        {"escapes resolved in names and values",
         R"([{"Obj\u0065ctName": "sk4d\u002edll", "q": "a\"b\\c\/d\te\u4e2d\ud83d\ude00"}])",
         {{true, {{"ObjectName", "sk4d.dll"}, {"q", "a\"b\\c/d\te\xe4\xb8\xad\xf0\x9f\x98\x80"}}}}},
        {"duplicates kept in order",
         R"([{"ObjectName": "first", "x": 1, "ObjectName": "second"}])",
         {{true, {{"ObjectName", "first"}, {"x", "1"}, {"ObjectName", "second"}}}}},
        {"literals as written, containers without text",
         R"([{"t": true, "f": false, "n": null, "o": {"ObjectName": "qv.exe"}, "a": [1, 2], "s": ""}])",
         {{true, {{"t", "true"}, {"f", "false"}, {"n", "null"}, {"o", ""}, {"a", ""}, {"s", ""}}}}},
        {"an unknown key holding an array of objects, pairs after it still read",
         R"([{"ObjectName": "qv.exe", "Patches": [{"From": "ab", "Name": "patches/qv.1",
             "Length": 12, "Sha256": "cd"}, {"From": "ef", "Name": "patches/qv.2"}], "Length": 3},
             {"Patches": [], "ObjectName": "sk4d.dll"}])",
         {{true, {{"ObjectName", "qv.exe"}, {"Patches", ""}, {"Length", "3"}}},
          {true, {{"Patches", ""}, {"ObjectName", "sk4d.dll"}}}}},
        {"entries that are not objects",
         R"(["qv.exe", 7, null, [{"ObjectName": "qv.exe"}], {}, {"k": "v"}])",
         {{false, {}}, {false, {}}, {false, {}}, {false, {}}, {true, {}}, {true, {{"k", "v"}}}}},
        {"brackets, commas and colons inside strings are not structure",
         R"([{"a]": "}{,:", "o": {"x": "]]", "y": ["}", {"z": "\"]"}]}, "n" :
             12 },  "[{\"k\":1}]" , {"after": "[]"}])",
         {{true, {{"a]", "}{,:"}, {"o", ""}, {"n", "12"}}},
          {false, {}},
          {true, {{"after", "[]"}}}}},
        {"a string holding a NUL",
         "[{\"k\\u0000\": \"a\\u0000b\"}]",
         {{true, {{std::string("k\0", 2), std::string("a\0b", 3)}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = Read(c.text);
        // A refused text ends the test here, since comparing its empty list of entries would only
        // add noise.
        ASSERT_EQ(read.error, ReadError::None) << read.detail;
        EXPECT_EQ(EntriesOf(read.listing), c.entries);
    }
}

// Each entry's patches, each as its pairs.
std::vector<std::vector<Pairs>> PatchesOf(const qv::listing::Listing& listing) {
    // One element for each entry, also for an entry without patches, so an index means the same
    // here as in entries().
    std::vector<std::vector<Pairs>> all;
    for (const auto& entry : listing.entries()) {
        // The reference holds only until `all` grows again, which happens no sooner than the next
        // round. The same goes for `pairs` and `patches` below.
        std::vector<Pairs>& patches = all.emplace_back();
        for (const auto& patch : entry.patches) {
            Pairs& pairs = patches.emplace_back();
            for (const auto& pair : patch.pairs) pairs.emplace_back(pair.name, pair.value);
        }
    }
    return all;
}

// Unlike entries, elements of a Patches array that are no object leave no gap: of the four
// elements 1, "s", an array and an object, only the object is given, as the first patch. Nothing
// is searched for in deeper levels.
TEST(ListingReader, GivesTheObjectsOfEachEntrysFirstPatchesArray) {
    struct Case {
        const char* name;
        std::string_view text;
        std::vector<std::vector<Pairs>> patches;
    };
    // In the expected values {{}} is one entry with no patches and {{}, {}} is two such entries.
    const Case cases[] = {
        {"two patches, values as text, escapes resolved",
         R"([{"ObjectName": "qv.exe", "Patches": [{"From": "ab", "Name": "patches\/x",
             "Length": 12, "Sha256": "cd"}, {"From": "ef"}], "Length": 3}])",
         {{{{"From", "ab"}, {"Name", "patches/x"}, {"Length", "12"}, {"Sha256", "cd"}},
           {{"From", "ef"}}}}},
        {"each entry its own, none for an entry without",
         R"([{"Patches": [{"a": "1"}]}, {"ObjectName": "x"}, {"Patches": [{"b": "2"}]}])",
         {{{{"a", "1"}}}, {}, {{{"b", "2"}}}}},
        {"elements that are no object left out, containers without text",
         R"([{"Patches": [1, "s", [{"deep": 1}], {"o": {"in": 2}, "a": [3], "n": null}]}])",
         {{{{"o", ""}, {"a", ""}, {"n", "null"}}}}},
        {"only the first Patches array counts",
         R"([{"Patches": [{"first": "1"}], "Patches": [{"second": "2"}]}])",
         {{{{"first", "1"}}}}},
        {"a Patches that is no array, and one deeper down, give none",
         R"([{"Patches": {"From": "ab"}, "o": {"Patches": [{"x": 1}]}}, {"Patches": "ab"}])",
         {{}, {}}},
        {"an empty Patches", R"([{"Patches": []}])", {{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = Read(c.text);
        ASSERT_EQ(read.error, ReadError::None) << read.detail;
        EXPECT_EQ(PatchesOf(read.listing), c.patches);
    }
}

// A quote ends a string only after an even number of backslashes. The third escape has three
// before its quote: the first two are one backslash, the third escapes the quote, and the string
// goes on.
TEST(ListingReader, FindsEveryStringsEndWhereverItsEscapesFall) {
    // Escaped quotes and backslashes at every offset, so that one falls on each boundary of
    // the blocks the reader looks at together.
    const std::pair<std::string, std::string> escapes[] = {
        {"\\\"", "\""}, {"\\\\", "\\"}, {"\\\\\\\"", "\\\""}};
    for (const auto& [escape, meaning] : escapes) {
        // The prefix stands in both the name and the value, so each step moves the escape in the
        // name by one byte and the one in the value by two. Should the reader's blocks grow, this
        // bound may have to grow with them.
        for (std::size_t offset = 0; offset < 20; ++offset) {
            const std::string prefix(offset, 'a');
            // In the name a plain b follows the escape, while in the value the closing quote comes
            // right after it. The "next" pair and the last element, a lone escaped backslash,
            // would be lost or misread if an earlier end were misjudged.
            const std::string text = "[{\"" + prefix + escape + "b\": \"" + prefix + escape +
                                     "\", \"next\": \"x\"}, \"\\\\\"]";
            const auto read = Read(text);
            ASSERT_EQ(read.error, ReadError::None) << text;
            const std::string resolved = prefix + meaning;
            const std::vector<ReadEntry> expected = {
                {true, {{resolved + "b", resolved}, {"next", "x"}}}, {false, {}}};
            EXPECT_EQ(EntriesOf(read.listing), expected) << text;
        }
    }
}

// Names must match in full, so neither another case, a trailing space nor a mere beginning counts.
// Of two equal names the first wins, and a name that is absent gives nullopt, not empty text.
TEST(ListingReader, FindsTheFirstPairOfAnExactName) {
    const auto read = Read(
        R"([{"objectname": "a", "ObjectName ": "b", "ObjectName": "qv.exe", "ObjectName": "c"}, {}])");
    ASSERT_EQ(read.error, ReadError::None);
    const auto& entries = read.listing.entries();
    EXPECT_EQ(qv::listing::FindValue(entries[0], "ObjectName"), "qv.exe");
    EXPECT_EQ(qv::listing::FindValue(entries[0], "objectName"), std::nullopt);
    EXPECT_EQ(qv::listing::FindValue(entries[0], "Object"), std::nullopt);
    EXPECT_EQ(qv::listing::FindValue(entries[1], "ObjectName"), std::nullopt);
}

TEST(ListingReader, ValuesOutliveTheTextAndMoveWithTheListing) {
    std::string text = R"([{"ObjectName": "qv.\u0065xe", "Length": 17}])";
    auto read = Read(text);
    // Same length, so the characters are overwritten in place. A value still pointing into the
    // text would read as x's, which the comparisons catch, rather than as freed memory that might
    // look right.
    text.assign(text.size(), 'x');
    // The values are looked up only after the move, so they must not hang on where the first
    // Listing object stood. One needed its escape resolved and the other, 17, could have been
    // taken straight from the text.
    const qv::listing::Listing moved = std::move(read.listing);
    ASSERT_EQ(moved.entries().size(), 1u);
    EXPECT_EQ(qv::listing::FindValue(moved.entries()[0], "ObjectName"), "qv.exe");
    EXPECT_EQ(qv::listing::FindValue(moved.entries()[0], "Length"), "17");
}

TEST(ListingReader, ReadsLargeAndSmallListingsInTurn) {
    // A large listing spans many blocks of kept text; every value must still be whole and the
    // next read, large or small, start afresh.
    std::string large = "[";
    // Entry i is named f and its number and has that number as its Length, so a value can be
    // checked from the index alone. It grows to 20 MiB, which makes hundreds of thousands of
    // entries.
    for (int i = 0; large.size() < 20u * 1024 * 1024; ++i) {
        large += (i ? ",\n" : "\n") + std::string(R"({"ObjectName": "f)") + std::to_string(i) +
                 R"(", "Length": )" + std::to_string(i) + "}";
    }
    large += "\n]";
    const std::string small = R"([{"ObjectName": "qv.exe", "Length": 7}])";
    // The order goes from large to small, from small to large and from large to large, so state
    // left over from one read would show in the next.
    const std::string* const order[] = {&large, &small, &large, &large, &small};
    for (const std::string* text : order) {
        const auto read = Read(*text);
        ASSERT_EQ(read.error, ReadError::None) << read.detail;
        const auto& entries = read.listing.entries();
        ASSERT_FALSE(entries.empty());
        const auto& last = entries.back();
        ASSERT_EQ(last.pairs.size(), 2u);
        // Numbering starts at 0, so the last Length is the count less one; the small text has 7.
        // The two texts are told apart by address, which works because `order` holds pointers to
        // them.
        EXPECT_EQ(last.pairs[1].value, std::to_string(text == &small ? 7 : entries.size() - 1));
        if (text == &small) continue;
        std::size_t whole = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Adds 1 for an entry whose name and Length are both right. Counting first and
            // comparing once gives a single failure instead of one for each damaged entry.
            whole += qv::listing::FindValue(entries[i], "ObjectName") == "f" + std::to_string(i) &&
                     qv::listing::FindValue(entries[i], "Length") == std::to_string(i);
        }
        EXPECT_EQ(whole, entries.size());
    }
}

}  // namespace
