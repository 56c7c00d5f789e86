/*
 * Checks the registry model and its text form: a hive is built in memory or parsed from text,
 * changed, formatted and parsed again, and must come back equal. Around that round trip lie the
 * rules it depends on: how names compare without case, how UTF-8 text becomes little-endian UTF-16
 * data, and which damaged input is refused. Where behaviour has to match Qt, Qt's own functions
 * compute the expected result, over many generated inputs. The last tests cover the parsing of key
 * names and the choice of the hive's folder.
 */
#include "platform/registry_hive.h"
#include "platform/error.h"
#include "platform/linux/qt_text.h"
#include "platform/registry.h"

#include <QDir>
#include <QRandomGenerator>
#include <QString>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::registry::FormatHive;
using qv::registry::Hive;
using qv::registry::HiveValue;
using qv::registry::ParseHive;
using qv::registry::TextToData;

// The root handed to each parse; sections under another root are refused, while its letter case
// does not matter.
const std::string kRoot = "HKEY_CURRENT_USER";

// Takes ints so that values such as 0xff can stand in a braced list without a narrowing error;
// each is cut to one byte.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string data;
    for (int b : bytes) data += char(b);
    return data;
}

// The count of units is explicit so that a text can hold NULs or lack its terminator; the
// literal's own closing NUL is left out unless counted. Each unit is written low byte first:
// `u"ab"` with 2 units gives 61 00 62 00.
std::string Utf16(const char16_t* text, std::size_t units) {
    std::string data;
    for (std::size_t i = 0; i < units; ++i) {
        data += char(text[i] & 0xff);
        data += char(text[i] >> 8);
    }
    return data;
}

/// Random bytes, mostly of the kinds that make up UTF-8 and its faults.
std::string RandomBytes(QRandomGenerator& random, int size) {
    static constexpr unsigned char kPieces[] = {'a',  '"',  '\\', ' ',  0x00, 0x7f, 0x80, 0xbf,
                                                0xc2, 0xc0, 0xdf, 0xe0, 0xe2, 0xed, 0xef, 0xf0,
                                                0xf4, 0xf5, 0xff, 0xa0, 0x9f, 0x82, 0xbb, 0x90};
    std::string bytes;
    for (int i = 0; i < size; ++i) {
        // One byte in three, on average, comes from the full range and the others from the list
        // above. Evenly spread bytes would seldom line up into longer sequences, valid or nearly
        // valid.
        bytes += random.bounded(3) == 0 ? char(random.bounded(256))
                                        : char(kPieces[random.bounded(int(sizeof kPieces))]);
    }
    return bytes;
}

struct FormCase {
    // Label printed when the case fails.
    const char* what;
    HiveValue value;
    const char* line;  // the value's line(s) in the file, CRLF ends omitted
};

TEST(RegistryHive, EveryKindHasItsExportFormAndComesBackExactly) {
    // Forty bytes cannot fit on one line. The name and `=hex:` of "Blob" take 11 columns and 22
    // bytes of three columns each reach 77, or 78 with the backslash; a 23rd byte would make 81.
    // The two-character name further down is two columns shorter, which leaves room for 23.
    const std::string longBinary(40, '\x5a');
    // The readable forms are used only where they give back the same bytes. Text is quoted when it
    // has its terminator and holds no other NUL, line break or half surrogate pair; otherwise it
    // falls back to hex with the kind's number. Likewise a four-byte dword is written as
    // `dword:00000002`, while one of two bytes becomes `hex(4):01,02`.
    const FormCase cases[] = {
        {"plain text", {"GameLang", qv::registry::RegSz, TextToData("cn")}, R"("GameLang"="cn")"},
        {"empty text", {"ServerApi", qv::registry::RegSz, TextToData("")}, R"("ServerApi"="")"},
        {"quotes and backslashes",
         {R"(a"b\c)", qv::registry::RegSz, TextToData(R"(C:\x "y")")},
         R"("a\"b\\c"="C:\\x \"y\"")"},
        {"non-ASCII text is UTF-8",
         {"Lang", qv::registry::RegSz, TextToData("中文 é")},
         "\"Lang\"=\"中文 é\""},
        {"default value", {"", qv::registry::RegSz, TextToData("d")}, R"(@="d")"},
        {"text holding a NUL",
         {"LocalLC", qv::registry::RegSz, Utf16(u"ab\0c\0", 5)},
         R"("LocalLC"=hex(1):61,00,62,00,00,00,63,00,00,00)"},
        {"text holding a line break",
         {"T", qv::registry::RegSz, TextToData("a\nb")},
         R"("T"=hex(1):61,00,0a,00,62,00,00,00)"},
        {"text without its terminator",
         {"T", qv::registry::RegSz, Bytes({0x61, 0x00})},
         R"("T"=hex(1):61,00)"},
        {"zero-size text", {"T", qv::registry::RegSz, {}}, R"("T"=hex(1):)"},
        {"expandable text",
         {"P", qv::registry::RegExpandSz, TextToData("%TEMP%")},
         R"("P"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00)"},
        {"dword",
         {"ServerApi", qv::registry::RegDword, Bytes({0x02, 0, 0, 0})},
         R"("ServerApi"=dword:00000002)"},
        {"dword of the wrong size",
         {"D", qv::registry::RegDword, Bytes({1, 2})},
         R"("D"=hex(4):01,02)"},
        {"binary",
         {"B", qv::registry::RegBinary, Bytes({0x00, 0xff, 0x10})},
         R"("B"=hex:00,ff,10)"},
        {"qword",
         {"Q", qv::registry::RegQword, Bytes({1, 0, 0, 0, 0, 0, 0, 0})},
         R"("Q"=hex(b):01,00,00,00,00,00,00,00)"},
        {"unknown kind", {"U", 0x12345, Bytes({7})}, R"("U"=hex(12345):07)"},
        {"long data folds at 80 columns",
         {"Blob", qv::registry::RegBinary, longBinary},
         "\"Blob\"=hex:5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,\\\r\n"
         "  5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a"},
        // The width counts UTF-16 code units, not bytes: the name's six bytes are two units.
        {"the fold counts a non-ASCII name by its characters",
         {"中文", qv::registry::RegBinary, longBinary},
         "\"中文\"=hex:5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,\\\r\n"
         "  5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a"},
        {"text beyond U+FFFF",
         {"E", qv::registry::RegSz, TextToData("\U0001F600")},
         "\"E\"=\"\U0001F600\""},
        {"a half surrogate pair cannot be quoted",
         {"H", qv::registry::RegSz, Utf16(u"a\xd83d\0", 3)},
         R"("H"=hex(1):61,00,3d,d8,00,00)"},
    };
    for (const FormCase& c : cases) {
        Hive hive(kRoot);
        // Creating the key also creates its parent, hence the separate SOFTWARE section in the
        // expected text.
        hive.CreateKey("SOFTWARE\\QVRealm").SetValue(c.value);
        const std::string expected = std::string(
                                         "Windows Registry Editor Version 5.00\r\n\r\n"
                                         "[HKEY_CURRENT_USER\\SOFTWARE]\r\n\r\n"
                                         "[HKEY_CURRENT_USER\\SOFTWARE\\QVRealm]\r\n") +
                                     c.line + "\r\n\r\n";
        const std::string text = FormatHive(hive);
        EXPECT_EQ(text, expected) << c.what;
        // Formatting alone could lose something unnoticed; parsing the result back shows that
        // name, kind and data all survive.
        EXPECT_EQ(ParseHive(text, kRoot), hive) << c.what;
    }
}

TEST(RegistryHive, ReadsWhatPeopleAndOtherToolsWrite) {
    // Gathers what the parser tolerates although the writer never produces it: a byte order mark,
    // blank lines before the header, bare line feeds, comments, spaces around the parts and short
    // dwords.
    const std::string text =
        "\xEF\xBB\xBF"
        "\n\nWindows Registry Editor Version 5.00\n"
        "; a comment\n"
        "[hkey_current_user\\Software\\QVRealm]\n"
        "\"A\" = \"x\"   \n"
        "\"B\"=DWORD:A\n"
        "\"C\"=hex(2):41,00,\\\n"
        "   42,00 , 00,00\n"
        "\"A\"=\"later wins\"\n"
        // Unicode spaces around the parts, a root named with a long s (whose fold is "s").
        "[HKEY_CURRENT_U\u017FER\\Wide]\u3000\n"
        "\u00A0\"W\"\u2003=\u2003dword:\u3000 0000001f\u205F\n"
        "\"X\"=hex:\u2028 01 \u3000,02\n"
        "[HKEY_CURRENT_USER]\n"
        "@=hex:\n";
    const Hive hive = ParseHive(text, kRoot);
    const auto* key = hive.FindKey("SOFTWARE\\QVREALM");
    ASSERT_NE(key, nullptr);
    // The lookup ignored case, but the path keeps the spelling of the file.
    EXPECT_EQ(key->path, "Software\\QVRealm");
    // "A" occurs twice in the section and counts once; the later text replaced the earlier one.
    ASSERT_EQ(key->values.size(), 3u);
    EXPECT_EQ(*key->FindValue("a"),
              (HiveValue{"A", qv::registry::RegSz, TextToData("later wins")}));
    // A dword may have fewer than eight digits: `A` is 10, stored low byte first as 0a 00 00 00.
    EXPECT_EQ(key->FindValue("B")->data, Bytes({0x0a, 0, 0, 0}));
    // The backslash joins the next line, and the spaces around its bytes are dropped: 41 00 42 00
    // 00 00 is "AB" with its terminator.
    EXPECT_EQ(key->FindValue("C")->data, TextToData("AB"));
    // The root is a key with an empty path, and `@` gives its default value, whose name is empty
    // too.
    ASSERT_NE(hive.FindKey(""), nullptr);
    EXPECT_EQ(hive.FindKey("")->FindValue("")->kind, qv::registry::RegBinary);
    const auto* wide = hive.FindKey("wide");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->FindValue("W")->data, Bytes({0x1f, 0, 0, 0}));
    EXPECT_EQ(wide->FindValue("X")->data, Bytes({0x01, 0x02}));
    // Text that is empty or blank needs no header and gives a hive without keys, unlike a header
    // cut short, which is refused below.
    EXPECT_TRUE(ParseHive("", kRoot).keys().empty());
    EXPECT_TRUE(ParseHive(" \r\n\r\n", kRoot).keys().empty());
}

TEST(RegistryHive, RefusesTextItCannotReadWholly) {
    const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
    // A valid beginning, so that a case built on it can fail only through the line added to it.
    const std::string section = header + "[HKEY_CURRENT_USER\\S]\r\n";
    // Refusal covers the whole text: one bad line makes the parse throw instead of skipping it, as
    // a hive read in part and written back would lose the rest. Deletion marks, which registry
    // files may use, count as errors here as well.
    const std::pair<const char*, std::string> cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\S]\r\n"},
        {"old header", "REGEDIT4\r\n"},
        {"truncated header", "Windows Registry Editor Vers"},
        {"value before a key", header + "\"a\"=\"b\"\r\n"},
        {"key of another root", header + "[HKEY_LOCAL_MACHINE\\S]\r\n"},
        {"root name as a prefix only", header + "[HKEY_CURRENT_USERS\\S]\r\n"},
        {"key deletion", header + "[-HKEY_CURRENT_USER\\S]\r\n"},
        {"key with an empty part", header + "[HKEY_CURRENT_USER\\S\\\\T]\r\n"},
        {"unclosed key", header + "[HKEY_CURRENT_USER\\S\r\n"},
        {"stray line", section + "garbage\r\n"},
        {"unclosed name", section + "\"a=\"b\"\r\n"},
        {"no equals sign", section + "\"a\" \"b\"\r\n"},
        {"unknown escape", section + "\"a\"=\"\\n\"\r\n"},
        {"text after the quote", section + "\"a\"=\"b\"c\r\n"},
        {"value deletion", section + "\"a\"=-\r\n"},
        {"dword too long", section + "\"a\"=dword:000000001\r\n"},
        {"dword not hex", section + "\"a\"=dword:0x1\r\n"},
        {"empty dword", section + "\"a\"=dword:\r\n"},
        {"bad byte", section + "\"a\"=hex:1,02\r\n"},
        {"trailing comma", section + "\"a\"=hex:01,\r\n"},
        {"bad kind", section + "\"a\"=hex(z):01\r\n"},
        {"continuation past the end", section + "\"a\"=hex:01,\\\r\n"},
        {"not UTF-8", section + "\"a\"=\"\xff\"\r\n"},
        // Names the writer cannot store: accepting them would make every later write fail.
        {"NUL in a value name", section + std::string("\"a\0b\"=\"x\"\r\n", 10)},
        {"NUL in a key name", header + std::string("[HKEY_CURRENT_USER\\S\0T]\r\n", 24)},
        {"carriage return inside a name", section + "\"a\rb\"=\"x\"\r\n"},
    };
    for (const auto& [what, text] : cases) {
        try {
            ParseHive(text, kRoot);
            // Reached only if the parse did not throw. It records the failure without leaving the
            // loop, so the other cases still run.
            ADD_FAILURE() << what << ": parsed";
        } catch (const qv::Exception& e) {
            // The kind matters as well as the throw: bad content must be reported as a format
            // error.
            EXPECT_EQ(e.kind(), qv::ErrorKind::Format) << what;
        }
    }
}

TEST(RegistryHive, NamesCompareWithoutCaseAndKeepTheirFirstCase) {
    Hive hive(kRoot);
    bool created = false;
    // Creates "Software" as well; the flag tells only whether the key at the end of the path is
    // new.
    hive.CreateKey("Software\\QVRealm", &created);
    EXPECT_TRUE(created);
    const qv::registry::HiveKey& again = hive.CreateKey("SOFTWARE\\qvrealm\\Sub", &created);
    EXPECT_TRUE(created);
    // The existing parents lend their stored spelling, and only the new last part takes the
    // caller's.
    EXPECT_EQ(again.path, "Software\\QVRealm\\Sub");
    hive.CreateKey("software\\QVREALM", &created);
    EXPECT_FALSE(created);
    // Software, QVRealm and Sub; the calls in other letter cases added none.
    EXPECT_EQ(hive.keys().size(), 3u);

    auto* key = hive.FindKey("SOFTWARE\\QVRealm");
    key->SetValue({"GameLang", qv::registry::RegSz, TextToData("cn")});
    // The same name in other letters replaces kind and data but keeps the place and the first
    // spelling.
    key->SetValue({"GAMELANG", qv::registry::RegDword, Bytes({1, 0, 0, 0})});
    ASSERT_EQ(key->values.size(), 1u);
    EXPECT_EQ(key->values[0].name, "GameLang");
    EXPECT_EQ(key->values[0].kind, qv::registry::RegDword);
    EXPECT_TRUE(key->DeleteValue("gamelang"));
    EXPECT_FALSE(key->DeleteValue("gamelang"));

    // Only direct children are listed, with their full paths; Sub, one level further down, is
    // missing.
    EXPECT_EQ(hive.Subkeys("software"), std::vector<std::string>{"Software\\QVRealm"});
    EXPECT_EQ(hive.Subkeys(""), std::vector<std::string>{"Software"});
    // Below a name whose case differs in a character of another length in UTF-8.
    hive.CreateKey("Ke\\One\\Deep");
    // The Kelvin sign U+212A folds to "k" but takes three bytes in UTF-8, so the name asked for is
    // 4 bytes long and the stored "Ke" only 2. Cutting the parent off a stored path by the length
    // of the name asked for would cut at the wrong place.
    EXPECT_EQ(hive.Subkeys("\u212Ae"), std::vector<std::string>{"Ke\\One"});
    // Deleting a key takes all keys below it along, as the next lookup shows.
    EXPECT_TRUE(hive.DeleteKey("\u212Ae"));
    EXPECT_EQ(hive.FindKey("Ke\\One\\Deep"), nullptr);
    EXPECT_TRUE(hive.DeleteKey("SOFTWARE\\QVREALM"));
    // Of six keys, two deletions took three and two, leaving "Software".
    EXPECT_EQ(hive.keys().size(), 1u);
    EXPECT_FALSE(hive.DeleteKey("Software\\QVRealm"));
}

TEST(RegistryHive, FoldedNamesAgreeWithTheNameComparison) {
    // Keys are found through their folded names; a fold that disagreed with the comparison
    // would lose a key or make a second one of the same name.
    const std::string names[] = {
        "GameLang",
        "GAMELANG",
        "gamelang",
        "GameLanG ",
        "Kelvin",
        "\u212Aelvin",
        "kelvin",
        "stra\u00DFe",
        "STRASSE",
        "\u03A3\u03C3\u03C2",
        "\u03C3\u03C3\u03C3",
        "\U00010400x",
        "\U00010428x",
        "\U00010428X",
        "",
        "a\\b",
        "A\\B",
        // Bytes that are no UTF-8 match only themselves, never the character they start.
        "\xE2\x82",
        "\xE2\x82\xAC",
        "\u20AC",
        "\xff",
        "\xfe",
    };
    // Each pair is tried in both orders, and each name with itself, so a comparison that depended
    // on the order would show.
    for (const std::string& a : names) {
        for (const std::string& b : names) {
            EXPECT_EQ(qv::registry::SameName(a, b),
                      qv::registry::FoldedName(a) == qv::registry::FoldedName(b))
                << a << " / " << b;
        }
    }
    EXPECT_TRUE(qv::registry::SameName("\U00010400x", "\U00010428X"));
    EXPECT_TRUE(qv::registry::SameName("\u212A", "k"));
    // Folding replaces one character by one character; the sharp s is not widened to "ss".
    EXPECT_FALSE(qv::registry::SameName("stra\u00DFe", "STRASSE"));
    EXPECT_FALSE(qv::registry::SameName("\xE2\x82", "\u20AC"));
    EXPECT_TRUE(qv::registry::SameName("\xE2\x82", "\xE2\x82"));
    // The fold is the one names had when they were UTF-16 text: every character, not a table
    // of our own.
    for (char32_t point = 0; point < 0x110000; ++point) {
        // Surrogates are halves of UTF-16 pairs, not characters, and have no valid UTF-8 form to
        // compare.
        if (point >= 0xd800 && point <= 0xdfff) continue;
        const QString text = QString::fromUcs4(&point, 1);
        const QString folded = QString::fromUcs4(&point, 1).toCaseFolded();
        // Characters that are their own fold would only be compared with themselves.
        if (text == folded) continue;
        ASSERT_TRUE(qv::registry::SameName(qv::ToUtf8(text), qv::ToUtf8(folded)))
            << std::hex << unsigned(point);
    }
}

TEST(RegistryHive, KeysAndValuesAreFoundAfterEveryKindOfChange) {
    // A key's section may come again later in the file; its values join the first ones, and a
    // repeated name replaces the earlier value in its place.
    const Hive read = ParseHive(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"1\"\r\n\"y\"=\"2\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\B]\r\n\"x\"=\"3\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\a]\r\n\"X\"=dword:00000004\r\n\"z\"=\"5\"\r\n",
        kRoot);
    // `[A]` and `[a]` are the same key, so three sections give two keys.
    ASSERT_EQ(read.keys().size(), 2u);
    const auto* a = read.FindKey("A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->values.size(), 3u);
    EXPECT_EQ(a->values[0].name, "x");
    // The later `X` changed the kind of the first value in place: the name is still "x" and the
    // order is still x, y, z.
    EXPECT_EQ(a->values[0].kind, qv::registry::RegDword);
    EXPECT_EQ(a->values[2].name, "z");
    EXPECT_EQ(read.FindKey("b")->FindValue("X")->data, TextToData("3"));

    // Deleting keys moves the others; each is still found where it now is.
    Hive hive(kRoot);
    // Makes 100 keys, as each path creates its parent too.
    for (int i = 0; i < 50; ++i) hive.CreateKey("K" + std::to_string(i) + "\\Sub");
    // Removes K0, K3 and so on up to K48 with their subkeys, asked for in lower case. Removing K3
    // must not touch K31, which only begins with the same letters.
    for (int i = 0; i < 50; i += 3) ASSERT_TRUE(hive.DeleteKey("k" + std::to_string(i)));
    for (int i = 0; i < 50; ++i) {
        const auto* key = hive.FindKey("K" + std::to_string(i) + "\\SUB");
        if (i % 3 == 0) {
            EXPECT_EQ(key, nullptr) << i;
        } else {
            ASSERT_NE(key, nullptr) << i;
            // Checks the key's own path as well: a stale position after the deletions could return
            // a neighbour instead of nothing.
            EXPECT_EQ(key->path, "K" + std::to_string(i) + "\\Sub");
        }
    }
    bool created = true;
    // A deleted name can be used again and counts as new, so no trace of it may stay behind in the
    // lookup.
    hive.CreateKey("K0\\Sub", &created);
    EXPECT_TRUE(created);
    hive.CreateKey("k1\\sub", &created);
    EXPECT_FALSE(created);
    // The round trip also shows that the order of keys left by deleting and adding survives in the
    // file.
    EXPECT_EQ(ParseHive(FormatHive(hive), kRoot), hive);
}

TEST(RegistryHive, ReadsAndWritesADeepKeyPath) {
    // A settings file of a few kilobytes naming one key a thousand levels deep once took
    // minutes to read.
    std::string path;
    // Even levels are "B" and odd ones "a", giving `B\a\B\a` and so on to a thousand parts.
    for (int i = 0; i < 1000; ++i) path += std::string(i > 0 ? "\\" : "") + (i % 2 ? "a" : "B");
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + path + "]\r\n";
    const Hive hive = ParseHive(text, kRoot);
    // The text names only the deepest key; the parser has to create the 999 above it.
    ASSERT_EQ(hive.keys().size(), 1000u);
    // Parents are stored before their children, so the deepest key is last and the top one first.
    EXPECT_EQ(hive.keys().back().path, path);
    EXPECT_EQ(hive.keys().front().path, "B");
    EXPECT_EQ(ParseHive(FormatHive(hive), kRoot), hive);
}

TEST(RegistryHive, TextEndsAtTheFirstNul) {
    // Without a NUL the text runs to the end of the data, a single leftover byte is dropped, and
    // half a surrogate pair reads as U+FFFD. The literal with `\xde00` is split in two because the
    // "b" after it would otherwise be read as another hex digit.
    const std::pair<std::string, std::string> cases[] = {
        {{}, ""},
        {TextToData("abc"), "abc"},
        {Utf16(u"ab\0cd\0", 6), "ab"},
        {Utf16(u"ab", 2), "ab"},
        {Utf16(u"ab", 2) + 'x', "ab"},
        {TextToData("中"), "中"},
        {TextToData("\U0001F600"), "\U0001F600"},
        {Utf16(u"a\xd83d", 2), "a\uFFFD"},
        {Utf16(u"\xde00"
               u"b",
               2),
         "\uFFFDb"},
    };
    for (const auto& [data, text] : cases) EXPECT_EQ(qv::registry::TextFromData(data), text);
    // The terminator is always added: 2 bytes for empty text, and 4 + 2 for "ab".
    EXPECT_EQ(TextToData("").size(), 2u);
    EXPECT_EQ(TextToData("ab").size(), 6u);
    // Writing keeps an inner NUL and what follows it; only reading stops there.
    EXPECT_EQ(TextToData(std::string("a\0b", 3)), Utf16(u"a\0b\0", 4));
    EXPECT_EQ(TextToData("\U0001F600"), Utf16(u"\xd83d\xde00\0", 3));
}

TEST(RegistryHive, TextsConvertAsTheirUtf16FormsAlwaysDid) {
    // Values were once made from UTF-16 text decoded from UTF-8 by Qt; every byte string must
    // give the same data as then, faults included, and a file must be refused as not UTF-8
    // exactly when Qt's decoder found a fault in it.
    QRandomGenerator random(20261219);
    for (int round = 0; round < 20000; ++round) {
        // The upper bound is exclusive, so the strings are 1 to 11 bytes long.
        const std::string bytes = RandomBytes(random, random.bounded(1, 12));
        // The length is passed because the bytes may include a NUL, at which a plain C string
        // would end.
        const QString decoded = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        std::string expected;
        for (const QChar unit : decoded) {
            expected += char(unit.unicode() & 0xff);
            expected += char(unit.unicode() >> 8);
        }
        expected += std::string(2, '\0');
        ASSERT_EQ(TextToData(bytes), expected) << QByteArray::fromStdString(bytes).toHex().data();
        // If there is no NUL, `indexOf` gives -1 and `left` then returns the whole text, matching
        // data that ends only with its terminator.
        EXPECT_EQ(qv::registry::TextFromData(expected),
                  qv::ToUtf8(decoded.left(decoded.indexOf(QChar(0)))));

        // The bytes sit in a comment line, where their content has no meaning to the parser and
        // faulty encoding is what remains to object to.
        const std::string file = "Windows Registry Editor Version 5.00\r\n;" + bytes;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString read = decoder.decode(QByteArray::fromStdString(file));
        bool refusedAsText = false;
        try {
            ParseHive(file, kRoot);
        } catch (const qv::Exception& e) {
            // The message is compared because a parse can fail for another reason: a random line
            // feed ends the comment and leaves the rest as a stray line.
            refusedAsText = e.message() == "not UTF-8 text";
        }
        // The decoder keeps an unfinished last character as state and does not count it as an
        // error, so the parser has to accept such an ending too.
        ASSERT_EQ(refusedAsText, decoder.hasError())
            << QByteArray::fromStdString(bytes).toHex().data();
    }
    // A file cut off inside its last character reads without it; inside the text it is a fault.
    const std::string hive =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n";
    // Two of three bytes here, and three of four on the next line, each at the very end of the
    // file.
    EXPECT_NO_THROW(ParseHive(hive + "\xE2\x82", kRoot));
    EXPECT_NO_THROW(ParseHive(hive + "\xF0\x9F\x98", kRoot));
    // With a line end after them the same two bytes are no longer the end of the file, so they are
    // a fault.
    EXPECT_THROW(ParseHive(hive + "\xE2\x82\r\n", kRoot), qv::Exception);
}

TEST(RegistryKeyNames, RootsAndPaths) {
    using qv::registry::ParseKeyName;
    using qv::registry::Root;
    // One surplus backslash is forgiven straight after the root and a single one at the end;
    // elsewhere an empty part makes the name invalid. So `HKCU\\a` gives "a", while `HKCU\\\a` and
    // `HKCU\a\\` give nothing. An empty path is a valid answer, namely the root itself, and must
    // not be confused with a refusal.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"HKCU\\Software\\QVRealm", "Software\\QVRealm"},
        {"hkey_current_user\\Software\\", "Software"},
        {"HKCU", ""},
        {"HKCU\\", ""},
        {"HKLM\\Software", std::nullopt},
        {"HKCUX\\Software", std::nullopt},
        {"HKCU\\a\\\\b", std::nullopt},
        {"HKCU\\a\\\\", std::nullopt},
        {"HKCU\\\\\\a", std::nullopt},
        {"HKCU\\\\a", "a"},
        {"", std::nullopt},
        {"HKEY_CURRENT_U\u017FER\\x", "x"},
    };
    for (const auto& [name, path] : cases) {
        const auto parsed = ParseKeyName(name);
        // Compares presence first, so that neither optional is dereferenced while empty.
        ASSERT_EQ(parsed.has_value(), path.has_value()) << name;
        if (parsed) {
            EXPECT_EQ(parsed->second, *path) << name;
        }
    }
    EXPECT_EQ(qv::registry::HiveFolder("/x/conf", "/home/u"), "/x/conf/qvlauncher");
    EXPECT_EQ(qv::registry::HiveFolder("", "/home/u"), "/home/u/.config/qvlauncher");
    // A relative configuration folder is ignored as if it were unset, and the home folder is used.
    EXPECT_EQ(qv::registry::HiveFolder("rel", "/home/u"), "/home/u/.config/qvlauncher");
    // Double slashes and "." vanish and ".." takes "a" away, leaving `/x/conf`.
    EXPECT_EQ(qv::registry::HiveFolder("/x//conf/./a/../", "/home/u"), "/x/conf/qvlauncher");
}

TEST(RegistryKeyNames, HiveFoldersAreTidiedAsQtTidiedThem) {
    // The folder was once Qt's clean form of the same text; every path of these parts, "."
    // and ".." above the root included, must still name the same folder.
    const char parts[] = {'/', '.', 'a'};
    for (int size = 0; size <= 9; ++size) {
        // Becomes 3^size, the number of texts of this length; lengths 0 to 9 together make 29524.
        int count = 1;
        for (int i = 0; i < size; ++i) count *= 3;
        for (int n = 0; n < count; ++n) {
            std::string text;
            // Reads n as a base-three number, lowest digit first, each digit choosing a part. For
            // size 3 and n = 5 the digits are 2, 1, 0, which spell "a./".
            for (int i = 0, rest = n; i < size; ++i, rest /= 3) text += parts[rest % 3];
            // Tries each text in both roles: behind a slash as the configuration folder, and then
            // as the home folder, with a relative configuration folder forcing the fallback.
            for (const std::string& xdg : {"/" + text, std::string("relative")}) {
                // Repeats the choice between the two folders, so that Qt is given the same path to
                // tidy.
                const QString base = xdg.starts_with('/')
                                         ? QString::fromStdString(xdg)
                                         : QString::fromStdString(text) + "/.config";
                ASSERT_EQ(qv::registry::HiveFolder(xdg, text),
                          QDir::cleanPath(base + "/qvlauncher").toStdString())
                    << xdg << " / " << text;
            }
        }
    }
}

}  // namespace
