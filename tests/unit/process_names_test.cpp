// The rules for process names: ASCII-only case folding, the file-name part, the match for
// "runs" and for "end it", and which process is this user's program in this folder.

#include "services/process_names.h"
#include "platform/ascii_case.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

using namespace qv::process;

// Works on its own copy of the text, one char at a time, so each byte of a multi-byte UTF-8
// sequence goes through Upper by itself and has to come out unchanged.
std::string UpperAscii(std::string text) {
    for (char& c : text) c = qv::ascii::Upper(c);
    return text;
}

TEST(ProcessNames, FoldOnlyAsciiLetters) {
    EXPECT_EQ(UpperAscii("qv.exe-é_ß1z"), "QV.EXE-é_ß1Z");
    // @ and [ sit directly outside A to Z, ` and { directly outside a to z, so a range that is off
    // by one at either end shows up here.
    EXPECT_EQ(UpperAscii("ÀБ@[`{"), "ÀБ@[`{");

    // Each pair as UTF-8 and as UTF-16: the rule is the same over both.
    struct Case {
        std::string_view a, b;
        std::u16string_view a16, b16;
        bool equal;
    };
// The ## pastes the u prefix onto the literal, so one spelling yields both encodings and the two
// cannot drift apart. The arguments must be plain string literals, because operands of ## are not
// macro-expanded first.
#define QV_NAME_CASE(a, b, equal) \
    { a, b, u##a, u##b, equal }
    const Case cases[] = {
        QV_NAME_CASE("qv.exe", "QV.EXE", true),
        QV_NAME_CASE("qv.exe", "Qv.Exe", true),
        QV_NAME_CASE("qvé.exe", "QVé.EXE", true),
        QV_NAME_CASE("qvé.exe", "qvÉ.exe", false),  // non-ASCII case never folds
        QV_NAME_CASE("straße", "STRASSE", false),
        QV_NAME_CASE("qv.exe", "qv.exe ", false),
        QV_NAME_CASE("@", "`", false),  // neighbours of the letter ranges stay apart
        QV_NAME_CASE("[", "{", false),
        QV_NAME_CASE("", "", true),
    };
#undef QV_NAME_CASE
    for (const auto& c : cases) {
        EXPECT_EQ(qv::ascii::EqualIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // The message prints the narrow pair here too, since a char stream has no output operator
        // for UTF-16 views.
        EXPECT_EQ(qv::ascii::EqualIgnoringCase(c.a16, c.b16), c.equal) << c.a << " / " << c.b;
    }
    // The same rule over bytes: UTF-8 sequences are never folded.
    using Bytes = std::string_view;
    EXPECT_TRUE(qv::ascii::EqualIgnoringCase(Bytes("runasadmin"), Bytes("RUNASADMIN")));
    // The second bytes, 0xA9 and 0x89, differ by 0x20, the same distance as 'a' from 'A'. So do
    // '`' and '@', and 0xE1 and 0xC1 below. A fold that flips that bit without first checking for
    // a letter would call all three pairs equal.
    EXPECT_FALSE(qv::ascii::EqualIgnoringCase(Bytes("\xc3\xa9"), Bytes("\xc3\x89")));  // é, É
    EXPECT_FALSE(qv::ascii::EqualIgnoringCase(Bytes("@"), Bytes("`")));
    EXPECT_FALSE(qv::ascii::EqualIgnoringCase(Bytes("\xe1"), Bytes("\xc1")));  // no Latin-1 fold
}

TEST(ProcessNames, FileNamePartFollowsTheLastBackslashOrColon) {
    // With both separators present the later one decides: "a\\b:c" is cut at the colon and
    // "a:b\\c" at the backslash, and both give "c". A separator at the very end leaves an empty
    // name, not the whole text.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"qv.exe", "qv.exe"},
        {"C:\\Games\\QV\\qv.exe", "qv.exe"},
        {"C:qv.exe", "qv.exe"},
        {"a\\b:c", "c"},
        {"a:b\\c", "c"},
        {"dir/qv.exe", "dir/qv.exe"},  // a slash does not cut
        {"qv.exe\\", ""},
        {"", ""},
        {"D:\\游戏\\启动器.exe", "启动器.exe"},
    };
    for (const auto& [name, part] : cases) EXPECT_EQ(FileNamePart(name), part) << name;
}

TEST(ProcessNames, ExistsAndKillMatchesDiffer) {
    struct Case {
        std::string_view running, wanted;
        // Kept as two answers because the kill match is the wider one: the rows that exist also
        // match for kill, but not the other way round. "svc:QV.exe" differs from "qv.exe" as a
        // whole, yet what follows its colon is equal once case is folded. "qv.exe.bak" and
        // "xqv.exe" show that neither rule accepts a mere prefix or suffix.
        bool exists, kill;
    };
    const Case cases[] = {
        {"qv.exe", "qv.exe", true, true},
        {"QV.EXE", "qv.exe", true, true},
        {"qvé.exe", "qvÉ.exe", false, false},
        {"C:\\x\\qv.exe", "qv.exe", false, true},  // only the kill walk cuts folders off
        {"C:\\x\\qv.exe", "c:\\X\\QV.EXE", true, true},
        {"svc:QV.exe", "qv.exe", false, true},
        {"qv.exe.bak", "qv.exe", false, false},
        {"xqv.exe", "qv.exe", false, false},
        {"D:\\游戏\\QV.exe", "qv.exe", false, true},
        {"启动器.EXE", "启动器.exe", true, true},
        {"", "", false, true},  // an empty name never exists, so never reaches kill
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSameExecutable(c.running, c.wanted), c.exists)
            << c.running << " / " << c.wanted;
        EXPECT_EQ(IsKillMatch(c.running, c.wanted), c.kill) << c.running << " / " << c.wanted;
    }
}

// IsOurs needs the user, the folder and the file name to agree, and anything unknown counts as not
// ours. The name ignores ASCII case while the folder does not: "QV.EXE" passes, "/home/p/games/QV"
// fails.
TEST(ProcessNames, OursIsThisUsersFileInThisFolder) {
    const std::string folder = "/home/p/Games/QV";
    const OwnPlace own{"1000", folder};
    // 0xFF and 0xFE never occur in valid UTF-8, so this path has no faithful text form. A later
    // row swaps the two bytes; if paths were decoded with replacement characters before comparing,
    // both could read the same and the wrong folder would match.
    const std::string notUtf8 = "/home/p/\xff\xfeJeux";
    struct Case {
        const char* what;
        ProcessOrigin origin;
        OwnPlace own;
        std::string_view wanted;
        bool ours;
    };
    // The folder rows pin down the joins. "/" and a folder already ending in a slash match without
    // a second slash being needed, while an empty folder is refused even though "" plus "/qv.exe"
    // would spell the process's path exactly. An empty wanted name is refused in the same way,
    // although folder + "/" would fit it.
    const Case cases[] = {
        {"ours", {"1000", folder + "/qv.exe"}, own, "qv.exe", true},
        {"name rules", {"1000", folder + "/QV.EXE"}, own, "qv.exe", true},
        {"another user's", {"1001", folder + "/qv.exe"}, own, "qv.exe", false},
        {"root's", {"0", folder + "/qv.exe"}, own, "qv.exe", false},
        {"user unknown", {std::nullopt, folder + "/qv.exe"}, own, "qv.exe", false},
        {"another folder", {"1000", "/home/p/Games/QV-test/qv.exe"}, own, "qv.exe", false},
        {"a folder within", {"1000", folder + "/bin/qv.exe"}, own, "qv.exe", false},
        {"the folder above", {"1000", "/home/p/Games/qv.exe"}, own, "qv.exe", false},
        {"folder case", {"1000", "/home/p/games/QV/qv.exe"}, own, "qv.exe", false},
        {"another file", {"1000", folder + "/qv.exe.old"}, own, "qv.exe", false},
        {"an interpreter", {"1000", "/usr/bin/dash"}, own, "qv.exe", false},
        {"file unknown", {"1000", ""}, own, "qv.exe", false},
        {"folder unknown", {"1000", folder + "/qv.exe"}, {"1000", std::nullopt}, "qv.exe", false},
        {"folder empty", {"1000", "/qv.exe"}, {"1000", ""}, "qv.exe", false},
        {"root folder", {"1000", "/qv.exe"}, {"1000", "/"}, "qv.exe", true},
        {"folder with a slash",
         {"1000", folder + "/qv.exe"},
         {"1000", folder + "/"},
         "qv.exe",
         true},
        {"bytes that are not UTF-8",
         {"1000", notUtf8 + "/qv.exe"},
         {"1000", notUtf8},
         "qv.exe",
         true},
        {"differing in a byte that is not UTF-8",
         {"1000", "/home/p/\xfe\xffJeux/qv.exe"},
         {"1000", notUtf8},
         "qv.exe",
         false},
        {"empty name", {"1000", folder + "/"}, own, "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOurs(c.origin, c.own, c.wanted), c.ours) << c.what;
}

// Folding the folder's case stays limited to ASCII: "c:\\GAMES\\qv" matches "C:\\Games\\QV", but
// "Été" and "ÉTÉ" stay different folders.
TEST(ProcessNames, OursUnderWindowsRulesIgnoresTheCaseOfTheFolder) {
    const std::string folder = "C:\\Games\\QV";
    const std::string user = "S-1-5-21-1004336348-1177238915-682003330-1001";
    const OwnPlace own{user, folder, PathRules::Windows};
    struct Case {
        const char* what;
        ProcessOrigin origin;
        OwnPlace own;
        bool ours;
    };
    // Two empty user ids compare equal as text, so the "own user unknown" row makes sure that
    // emptiness never passes for a match. In the row with "\\bin/qv.exe" the slash must not hide
    // the extra folder level. "C:\\" already ends in its separator, as "/" does in the test above.
    const Case cases[] = {
        {"ours", {user, folder + "\\qv.exe"}, own, true},
        {"folder and name in another case", {user, "c:\\GAMES\\qv\\QV.EXE"}, own, true},
        {"Chinese folder",
         {user, "D:\\游戏\\qv.exe"},
         {user, "D:\\游戏", PathRules::Windows},
         true},
        {"non-ASCII letters differing in case",
         {user, "D:\\Été\\qv.exe"},
         {user, "D:\\ÉTÉ", PathRules::Windows},
         false},
        {"another user's", {"S-1-5-18", folder + "\\qv.exe"}, own, false},
        {"user unknown", {std::nullopt, folder + "\\qv.exe"}, own, false},
        {"own user unknown", {"", folder + "\\qv.exe"}, {"", folder, PathRules::Windows}, false},
        {"another folder", {user, "C:\\Games\\QV-test\\qv.exe"}, own, false},
        {"a folder within", {user, folder + "\\bin\\qv.exe"}, own, false},
        {"a folder within, by a slash", {user, folder + "\\bin/qv.exe"}, own, false},
        {"the folder above", {user, "C:\\Games\\qv.exe"}, own, false},
        {"another drive", {user, "D:\\Games\\QV\\qv.exe"}, own, false},
        {"file unknown", {user, ""}, own, false},
        {"drive root", {user, "C:\\qv.exe"}, {user, "C:\\", PathRules::Windows}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOurs(c.origin, c.own, "qv.exe"), c.ours) << c.what;
}

}  // namespace
