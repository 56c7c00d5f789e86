#include "platform/registry_hive.h"
#include "platform/error.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

namespace {

using qv::registry::FormatHive;
using qv::registry::Hive;
using qv::registry::HiveValue;
using qv::registry::ParseHive;
using qv::registry::TextToData;

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");

QByteArray Bytes(std::initializer_list<int> bytes) {
    QByteArray data;
    for (int b : bytes) data.append(char(b));
    return data;
}

QByteArray Utf16(const char16_t* text, qsizetype units) {
    QByteArray data;
    for (qsizetype i = 0; i < units; ++i) {
        data.append(char(text[i] & 0xff));
        data.append(char(text[i] >> 8));
    }
    return data;
}

std::string Show(const QByteArray& bytes) {
    return bytes.toStdString();
}

struct FormCase {
    const char* what;
    HiveValue value;
    const char* line;  // the value's line(s) in the file, CRLF ends omitted
};

TEST(RegistryHive, EveryKindHasItsExportFormAndComesBackExactly) {
    const QByteArray longBinary(40, '\x5a');
    const FormCase cases[] = {
        {"plain text", {"GameLang", qv::registry::RegSz, TextToData("cn")}, R"("GameLang"="cn")"},
        {"empty text", {"ServerApi", qv::registry::RegSz, TextToData("")}, R"("ServerApi"="")"},
        {"quotes and backslashes",
         {R"(a"b\c)", qv::registry::RegSz, TextToData(R"(C:\x "y")")},
         R"("a\"b\\c"="C:\\x \"y\"")"},
        {"non-ASCII text is UTF-8",
         {"Lang", qv::registry::RegSz, TextToData(QStringLiteral("中文 é"))},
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
    };
    for (const FormCase& c : cases) {
        Hive hive(kRoot);
        hive.CreateKey(QStringLiteral("SOFTWARE\\QVRealm")).SetValue(c.value);
        const QByteArray expected = QByteArray(
                                        "Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\SOFTWARE]\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\SOFTWARE\\QVRealm]\r\n") +
                                    c.line + "\r\n\r\n";
        const QByteArray text = FormatHive(hive);
        EXPECT_EQ(Show(text), Show(expected)) << c.what;
        EXPECT_EQ(ParseHive(text, kRoot), hive) << c.what;
    }
}

TEST(RegistryHive, ReadsWhatPeopleAndOtherToolsWrite) {
    const QByteArray text =
        "\xEF\xBB\xBF"
        "\n\nWindows Registry Editor Version 5.00\n"
        "; a comment\n"
        "[hkey_current_user\\Software\\QVRealm]\n"
        "\"A\" = \"x\"   \n"
        "\"B\"=DWORD:A\n"
        "\"C\"=hex(2):41,00,\\\n"
        "   42,00 , 00,00\n"
        "\"A\"=\"later wins\"\n"
        "[HKEY_CURRENT_USER]\n"
        "@=hex:\n";
    const Hive hive = ParseHive(text, kRoot);
    const auto* key = hive.FindKey(QStringLiteral("SOFTWARE\\QVREALM"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->path, QStringLiteral("Software\\QVRealm"));
    ASSERT_EQ(key->values.size(), 3u);
    EXPECT_EQ(*key->FindValue("a"),
              (HiveValue{"A", qv::registry::RegSz, TextToData("later wins")}));
    EXPECT_EQ(key->FindValue("B")->data, Bytes({0x0a, 0, 0, 0}));
    EXPECT_EQ(key->FindValue("C")->data, TextToData("AB"));
    ASSERT_NE(hive.FindKey(""), nullptr);
    EXPECT_EQ(hive.FindKey("")->FindValue("")->kind, qv::registry::RegBinary);
    EXPECT_TRUE(ParseHive("", kRoot).keys().empty());
    EXPECT_TRUE(ParseHive(" \r\n\r\n", kRoot).keys().empty());
}

TEST(RegistryHive, RefusesTextItCannotReadWholly) {
    const QByteArray header = "Windows Registry Editor Version 5.00\r\n\r\n";
    const QByteArray section = header + "[HKEY_CURRENT_USER\\S]\r\n";
    const std::pair<const char*, QByteArray> cases[] = {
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
        {"NUL in a value name", section + QByteArrayLiteral("\"a\0b\"=\"x\"\r\n")},
        {"NUL in a key name", header + QByteArrayLiteral("[HKEY_CURRENT_USER\\S\0T]\r\n")},
        {"carriage return inside a name", section + "\"a\rb\"=\"x\"\r\n"},
    };
    for (const auto& [what, text] : cases) {
        try {
            ParseHive(text, kRoot);
            ADD_FAILURE() << what << ": parsed";
        } catch (const qv::Exception& e) {
            EXPECT_EQ(e.kind(), qv::ErrorKind::Format) << what;
        }
    }
}

TEST(RegistryHive, NamesCompareWithoutCaseAndKeepTheirFirstCase) {
    Hive hive(kRoot);
    bool created = false;
    hive.CreateKey("Software\\QVRealm", &created);
    EXPECT_TRUE(created);
    const qv::registry::HiveKey& again = hive.CreateKey("SOFTWARE\\qvrealm\\Sub", &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(again.path, QStringLiteral("Software\\QVRealm\\Sub"));
    hive.CreateKey("software\\QVREALM", &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(hive.keys().size(), 3u);

    auto* key = hive.FindKey("SOFTWARE\\QVRealm");
    key->SetValue({"GameLang", qv::registry::RegSz, TextToData("cn")});
    key->SetValue({"GAMELANG", qv::registry::RegDword, Bytes({1, 0, 0, 0})});
    ASSERT_EQ(key->values.size(), 1u);
    EXPECT_EQ(key->values[0].name, QStringLiteral("GameLang"));
    EXPECT_EQ(key->values[0].kind, qv::registry::RegDword);
    EXPECT_TRUE(key->DeleteValue("gamelang"));
    EXPECT_FALSE(key->DeleteValue("gamelang"));

    EXPECT_EQ(hive.Subkeys("software"), QStringList{"Software\\QVRealm"});
    EXPECT_EQ(hive.Subkeys(""), QStringList{"Software"});
    EXPECT_TRUE(hive.DeleteKey("SOFTWARE\\QVREALM"));
    EXPECT_EQ(hive.keys().size(), 1u);
    EXPECT_FALSE(hive.DeleteKey("Software\\QVRealm"));
}

TEST(RegistryHive, FoldedNamesAgreeWithTheNameComparison) {
    // Keys are found through their folded names; a fold that disagreed with the comparison
    // would lose a key or make a second one of the same name.
    const QString names[] = {
        "GameLang",
        "GAMELANG",
        "gamelang",
        "GameLanG ",
        "Kelvin",
        QStringLiteral("\u212Aelvin"),
        "kelvin",
        QStringLiteral("stra\u00DFe"),
        "STRASSE",
        QStringLiteral("\u03A3\u03C3\u03C2"),
        QStringLiteral("\u03C3\u03C3\u03C3"),
        QStringLiteral("\U00010400x"),
        QStringLiteral("\U00010428x"),
        QStringLiteral("\U00010428X"),
        QString(),
        "a\\b",
        "A\\B",
    };
    for (const QString& a : names) {
        for (const QString& b : names) {
            EXPECT_EQ(qv::registry::SameName(a, b),
                      qv::registry::FoldedName(a) == qv::registry::FoldedName(b))
                << a.toStdString() << " / " << b.toStdString();
        }
    }
    EXPECT_TRUE(
        qv::registry::SameName(QStringLiteral("\U00010400x"), QStringLiteral("\U00010428X")));
    EXPECT_TRUE(qv::registry::SameName(QStringLiteral("\u212A"), QStringLiteral("k")));
    EXPECT_FALSE(qv::registry::SameName(QStringLiteral("stra\u00DFe"), QStringLiteral("STRASSE")));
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
    ASSERT_EQ(read.keys().size(), 2u);
    const auto* a = read.FindKey("A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->values.size(), 3u);
    EXPECT_EQ(a->values[0].name, QStringLiteral("x"));
    EXPECT_EQ(a->values[0].kind, qv::registry::RegDword);
    EXPECT_EQ(a->values[2].name, QStringLiteral("z"));
    EXPECT_EQ(read.FindKey("b")->FindValue("X")->data, TextToData("3"));

    // Deleting keys moves the others; each is still found where it now is.
    Hive hive(kRoot);
    for (int i = 0; i < 50; ++i) hive.CreateKey(QStringLiteral("K%1\\Sub").arg(i));
    for (int i = 0; i < 50; i += 3) ASSERT_TRUE(hive.DeleteKey(QStringLiteral("k%1").arg(i)));
    for (int i = 0; i < 50; ++i) {
        const auto* key = hive.FindKey(QStringLiteral("K%1\\SUB").arg(i));
        if (i % 3 == 0) {
            EXPECT_EQ(key, nullptr) << i;
        } else {
            ASSERT_NE(key, nullptr) << i;
            EXPECT_EQ(key->path, QStringLiteral("K%1\\Sub").arg(i));
        }
    }
    bool created = true;
    hive.CreateKey("K0\\Sub", &created);
    EXPECT_TRUE(created);
    hive.CreateKey("k1\\sub", &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(ParseHive(FormatHive(hive), kRoot), hive);
}

TEST(RegistryHive, ReadsAndWritesADeepKeyPath) {
    // A settings file of a few kilobytes naming one key a thousand levels deep once took
    // minutes to read.
    QStringList levels;
    for (int i = 0; i < 1000; ++i) levels.append(i % 2 ? QStringLiteral("a") : QStringLiteral("B"));
    const QString path = levels.join(u'\\');
    const QByteArray text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" +
                            path.toUtf8() + "]\r\n";
    const Hive hive = ParseHive(text, kRoot);
    ASSERT_EQ(hive.keys().size(), 1000u);
    EXPECT_EQ(hive.keys().back().path, path);
    EXPECT_EQ(hive.keys().front().path, QStringLiteral("B"));
    EXPECT_EQ(ParseHive(FormatHive(hive), kRoot), hive);
}

TEST(RegistryHive, TextEndsAtTheFirstNul) {
    const std::pair<QByteArray, QString> cases[] = {
        {{}, ""},
        {TextToData("abc"), "abc"},
        {Utf16(u"ab\0cd\0", 6), "ab"},
        {Utf16(u"ab", 2), "ab"},
        {Utf16(u"ab", 2) + 'x', "ab"},
        {TextToData(QStringLiteral("中")), QStringLiteral("中")},
    };
    for (const auto& [data, text] : cases) EXPECT_EQ(qv::registry::TextFromData(data), text);
    EXPECT_EQ(TextToData("").size(), 2);
    EXPECT_EQ(TextToData("ab").size(), 6);
}

TEST(RegistryKeyNames, RootsAndPaths) {
    using qv::registry::ParseKeyName;
    using qv::registry::Root;
    const std::pair<const char*, std::optional<QString>> cases[] = {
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
    };
    for (const auto& [name, path] : cases) {
        const auto parsed = ParseKeyName(name);
        ASSERT_EQ(parsed.has_value(), path.has_value()) << name;
        if (parsed) {
            EXPECT_EQ(parsed->second, *path) << name;
        }
    }
    EXPECT_EQ(qv::registry::HiveFolder("/x/conf", "/home/u"), QStringLiteral("/x/conf/qvlauncher"));
    EXPECT_EQ(qv::registry::HiveFolder("", "/home/u"),
              QStringLiteral("/home/u/.config/qvlauncher"));
    EXPECT_EQ(qv::registry::HiveFolder("rel", "/home/u"),
              QStringLiteral("/home/u/.config/qvlauncher"));
}

}  // namespace
