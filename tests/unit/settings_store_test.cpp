#include "services/settings_store.h"
#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/hive_file.h"
#include "platform/linux/qt_text.h"
#include "platform/registry_hive.h"
#include "tests/unit/config_home.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using qv::dialogs::Button;
using qv::dialogs::Request;

// Ends right after the key line, so a test can append value lines directly. A key without values
// still needs one more line break to match what the store writes.
const std::string kHeader =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE]\r\n\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\QVRealm]\r\n";

// The bytes of a UTF-16LE text as the registry stores it, from its code units.
std::string Utf16Data(std::initializer_list<char16_t> units) {
    std::string data;
    for (const char16_t unit : units) {
        // Low byte first: u'中' (0x4E2D) adds 2D, then 4E. A zero unit adds two NUL bytes, which
        // the string keeps because it is built byte by byte.
        data += char(unit & 0xff);
        data += char(unit >> 8);
    }
    return data;
}

TEST(SettingsText, AValueReadsAsUtf8TextOnlyWhenItIsOfATextKind) {
    using qv::registry::RegExpandSz;
    using qv::registry::RegSz;
    // An empty optional means the value is not text, which differs from an empty text: a dword of
    // four bytes gives nullopt, a dword of no bytes gives "".
    struct Case {
        const char* what;
        std::uint32_t kind;
        std::string data;
        std::optional<std::string> text;
    };
    // The odd-byte row holds 61 00 62: one whole unit and half of another, so only "a" comes out.
    // The pair D83D DE00 joins into U+1F600, while half a pair becomes U+FFFD and the text around
    // it survives. Data with NUL bytes in a plain literal needs its explicit length, or it would
    // end at the first of them.
    const Case cases[] = {
        {"empty text", RegSz, "", ""},
        {"empty data of a kind that is not text", qv::registry::RegDword, "", ""},
        {"up to the first NUL", RegSz, Utf16Data({u'a', u'b', 0, u'c', 0}), "ab"},
        {"without a final NUL", RegSz, Utf16Data({u'a', u'b'}), "ab"},
        {"an odd last byte is no character", RegSz, Utf16Data({u'a'}) + "b", "a"},
        {"nothing expanded", RegExpandSz, Utf16Data({u'%', u'X', u'%', 0}), "%X%"},
        {"Chinese", RegSz, Utf16Data({u'中', u'文', 0}), "中文"},
        {"a surrogate pair", RegSz, Utf16Data({0xd83d, 0xde00, 0}), "😀"},
        {"a high surrogate alone", RegSz, Utf16Data({u'a', 0xd83d, u'b', 0}), "a\uFFFDb"},
        {"a low surrogate alone", RegSz, Utf16Data({0xde00, 0}), "\uFFFD"},
        {"a high surrogate last", RegSz, Utf16Data({u'a', 0xd83d}), "a\uFFFD"},
        {"dword", qv::registry::RegDword, std::string("\x02\0\0\0", 4), std::nullopt},
        {"binary", qv::registry::RegBinary, "\x01", std::nullopt},
        {"multi-string", qv::registry::RegMultiSz, Utf16Data({u'1', 0, 0}), std::nullopt},
        {"qword", qv::registry::RegQword, std::string(8, '\0'), std::nullopt},
        {"an unknown kind", 99, Utf16Data({u'a', 0}), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::settings::TextOfValue(c.kind, c.data), c.text) << c.what;
    }
}

// Since home is declared before helper, it is built first and destroyed last, so the helper lives
// entirely within the test's own configuration folder.
class SettingsStore : public ::testing::Test {
  protected:
    void SetUp() override {
        // Answers each dialog with Ok at once, so no test waits for a user, and keeps the request
        // for ReportedOnce and Quiet.
        qv::dialogs::SetAnswerer([this](const Request& request) {
            shown.push_back(request);
            return Button::Ok;
        });
    }
    void TearDown() override {
        // The answerer holds a pointer to this fixture, so it must be replaced before the fixture
        // goes away. The end request is reset too, or it would carry over into the next test.
        qv::dialogs::SetAnswerer({});
        qv::app::ResetTerminateForTests();
    }

    // Parses the file afresh on each call, so checks on it see what reached the disk rather than
    // what the helper returns.
    qv::registry::Hive Load() const {
        return qv::registry::LoadHive(QFile::encodeName(home.hivePath()).toStdString(),
                                      "HKEY_CURRENT_USER");
    }
    // Gives null when either the key or the value is missing. Callers keep the hive in a local
    // variable for as long as they use the result.
    const qv::registry::HiveValue* StoredValue(const qv::registry::Hive& hive,
                                               const std::string& name) {
        const auto* key = hive.FindKey("SOFTWARE\\QVRealm");
        return key ? key->FindValue(name) : nullptr;
    }
    /// True when exactly one access-failure dialog was shown and the end was asked for.
    bool ReportedOnce() const {
        // The size is tested first, which makes shown[0] valid. The count runs since the last
        // clear, so calling this again after more accesses also proves that they showed nothing.
        return shown.size() == 1 && shown[0].kind == qv::dialogs::Kind::Error &&
               shown[0].text == "Could not access Windows Registry." &&
               shown[0].buttons == std::vector<Button>{Button::Ok} && qv::app::TerminateRequested();
    }
    bool Quiet() const { return shown.empty() && !qv::app::TerminateRequested(); }

    qv::test::ConfigHome home;
    Thelper helper;
    // Grows with each dialog until a test clears it.
    std::vector<Request> shown;
};

TEST_F(SettingsStore, FirstReadCreatesTheEmptyKey) {
    ASSERT_FALSE(QFile::exists(home.hivePath()));
    EXPECT_EQ(helper.GetRegistry("GameLang"), "");
    EXPECT_TRUE(Quiet());
    // Reading alone creates the file: both keys and a closing blank line, but no value for the
    // name that was asked for.
    EXPECT_EQ(qv::test::ReadFile(home.hivePath()), QByteArray::fromStdString(kHeader + "\r\n"));
}

TEST_F(SettingsStore, MissingAndEmptyValuesReadTheSame) {
    helper.SetRegistry("ServerApi", "");
    const auto hive = Load();
    ASSERT_NE(StoredValue(hive, "ServerApi"), nullptr);
    // The two bytes are the closing NUL, one UTF-16 unit; an empty text is stored as a real value,
    // not as a missing one.
    EXPECT_EQ(StoredValue(hive, "ServerApi")->data.size(), 2u);
    EXPECT_EQ(helper.GetRegistry("ServerApi"), "");
    EXPECT_EQ(helper.GetRegistry("GameLang"), "");
    EXPECT_TRUE(Quiet());
}

TEST_F(SettingsStore, WrittenTextsReadBackExactlyAsText) {
    // Quotes and backslashes have a meaning of their own in the hive's syntax, and a line break
    // would split a value line, so these texts show that the encoding is undone exactly on
    // reading.
    const std::string texts[] = {
        "2024-05-01T12:34:56.789Z",
        "中文",
        R"(C:\Games\"Quorvane")",
        "two\r\nlines",
        " padded ",
        "\U0001F600",
    };
    for (const std::string& text : texts) {
        helper.SetRegistry("LocalLC", text);
        EXPECT_EQ(helper.GetRegistry("LocalLC"), text);
        const auto hive = Load();
        const auto* value = StoredValue(hive, "LocalLC");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->kind, qv::registry::RegSz);
        // The size counts UTF-16 units plus the closing NUL, two bytes each: "中文" takes 2 * (2 +
        // 1) = 6, and so does the single emoji, which needs a surrogate pair.
        EXPECT_EQ(value->data.size(), 2 * std::size_t(qv::ToQString(text).size() + 1));
    }
    EXPECT_TRUE(Quiet());
}

TEST_F(SettingsStore, AWriteReplacesAValueOfAnyKind) {
    // Reading this dword would fail, so the write succeeds only if it replaces the old value
    // without needing it as text.
    home.WriteHive(QByteArray::fromStdString(kHeader + "\"ServerApi\"=dword:00000002\r\n"));
    helper.SetRegistry("ServerApi", "1");
    EXPECT_EQ(helper.GetRegistry("ServerApi"), "1");
    EXPECT_TRUE(Quiet());
}

TEST_F(SettingsStore, TextKindsReadUpToTheFirstNulWithNothingExpanded) {
    home.WriteHive(QByteArray::fromStdString(kHeader) +
                   // "ab", NUL, "c"
                   "\"LocalLC\"=hex(1):61,00,62,00,00,00,63,00,00,00\r\n"
                   // "%USERPROFILE%\x"
                   "\"GameLang\"=hex(2):25,00,55,00,53,00,45,00,52,00,50,00,52,00,4f,00,46,00,"
                   "49,00,4c,00,45,00,25,00,5c,00,78,00,00,00\r\n"
                   // a zero-size value of a kind that is not text is still an empty value
                   "\"Empty\"=hex(4):\r\n");
    EXPECT_EQ(helper.GetRegistry("LocalLC"), "ab");
    EXPECT_EQ(helper.GetRegistry("GameLang"), "%USERPROFILE%\\x");
    EXPECT_EQ(helper.GetRegistry("Empty"), "");
    EXPECT_TRUE(Quiet());
}

TEST_F(SettingsStore, NamesMatchWithoutCaseAndKeepTheirCase) {
    home.WriteHive(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\qvrealm]\r\n"
        "\"gamelang\"=\"cn\"\r\n");
    EXPECT_EQ(helper.GetRegistry("GameLang"), "cn");
    helper.SetRegistry("GAMELANG", "en");
    // The write used GAMELANG, yet the stored spelling of keys and value name stays. The rewritten
    // file also gains a line for the parent key, which the seeded file only implied.
    EXPECT_EQ(qv::test::ReadFile(home.hivePath()),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\qvrealm]\r\n"
              "\"gamelang\"=\"en\"\r\n\r\n");
    EXPECT_TRUE(Quiet());
}

TEST_F(SettingsStore, AValueThatIsNotTextReadsAsAbsentAndTheNextWriteReplacesIt) {
    const QByteArray values[] = {
        "\"ServerApi\"=dword:00000002\r\n",
        "\"ServerApi\"=hex:01\r\n",
        "\"ServerApi\"=hex(7):31,00,00,00,00,00\r\n",
        "\"ServerApi\"=hex(b):01,00,00,00,00,00,00,00\r\n",
    };
    for (const QByteArray& value : values) {
        SCOPED_TRACE(value.data());
        home.WriteHive(QByteArray::fromStdString(kHeader) + value);
        EXPECT_EQ(helper.GetRegistry("ServerApi"), "");
        EXPECT_TRUE(Quiet());
        // The hive itself is sound: it stays as it is until the value is written.
        EXPECT_EQ(qv::test::ReadFile(home.hivePath()), QByteArray::fromStdString(kHeader) + value);
        helper.SetRegistry("ServerApi", "1");
        EXPECT_EQ(helper.GetRegistry("ServerApi"), "1");
        const qv::registry::Hive hive = Load();
        const qv::registry::HiveValue* stored = StoredValue(hive, "ServerApi");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->kind, qv::registry::RegSz);
        EXPECT_TRUE(Quiet());
    }
}

TEST_F(SettingsStore, ADamagedHiveIsReportedAndSetAsideWhole) {
    // In order: another format's first line, a missing closing quote, an unknown escape, a UTF-8
    // lead byte with nothing after it, a name without quotes, and plain garbage. The last starts
    // with NUL, so its length of 12 must be given or the array would be empty.
    const QByteArray damaged[] = {
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\QVRealm]\r\n",
        QByteArray::fromStdString(kHeader + "\"GameLang\"=\"cn\r\n"),
        QByteArray::fromStdString(kHeader + "\"GameLang\"=\"\\q\"\r\n"),
        QByteArray::fromStdString(kHeader + "\"GameLang\"=\"\xc3\"\r\n"),
        QByteArray::fromStdString(kHeader + "GameLang=cn\r\n"),
        QByteArray("\x00\xff garbage \x01", 12),
    };
    // The anchors tie the pattern to the whole name, such as hkcu.reg.damaged-20240501T123456Z.
    const QRegularExpression setAsideName(
        QStringLiteral("\\Ahkcu\\.reg\\.damaged-[0-9]{8}T[0-9]{6}Z\\z"));
    for (const QByteArray& content : damaged) {
        // Damage must be noticed whichever kind of access comes first, so each content is tried
        // with a read and with a write.
        for (const bool firstAccessWrites : {false, true}) {
            SCOPED_TRACE(content.toHex().toStdString() +
                         (firstAccessWrites ? " (write)" : " (read)"));
            // A new folder per round keeps earlier set-aside files out of the listing below. The
            // one helper follows along to the new folder.
            const qv::test::ConfigHome fresh;
            fresh.WriteHive(content);
            if (firstAccessWrites) {
                helper.SetRegistry("GameLang", "en");
            } else {
                EXPECT_EQ(helper.GetRegistry("GameLang"), "");
            }
            EXPECT_TRUE(ReportedOnce());
            shown.clear();
            qv::app::ResetTerminateForTests();

            // The listing is sorted by name, so ".damaged-" comes before ".lock". Two entries also
            // prove that hkcu.reg itself was moved, not copied.
            const QStringList files =
                QDir(fresh.folder()).entryList({QStringLiteral("hkcu.reg*")}, QDir::Files);
            ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();  // and the lock file
            ASSERT_TRUE(setAsideName.match(files[0]).hasMatch()) << files[0].toStdString();
            EXPECT_EQ(files[1], QStringLiteral("hkcu.reg.lock"));
            EXPECT_EQ(qv::test::ReadFile(fresh.folder() + u'/' + files[0]), content);

            // The next access starts with a fresh hive, quietly.
            EXPECT_EQ(helper.GetRegistry("GameLang"), "");
            helper.SetRegistry("GameLang", "cn");
            EXPECT_EQ(helper.GetRegistry("GameLang"), "cn");
            EXPECT_TRUE(Quiet());
            EXPECT_EQ(qv::test::ReadFile(fresh.folder() + u'/' + files[0]), content);
        }
    }
}

TEST_F(SettingsStore, AHiveThatCannotBeReadIsReportedOnceAndTheRunHandsOver) {
    struct Case {
        const char* what;
        void (*breakIt)(const qv::test::ConfigHome& home, const qv::test::TempDir& other);
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"the configuration folder is a file",
         [](const qv::test::ConfigHome&, const qv::test::TempDir& other) {
             qputenv("XDG_CONFIG_HOME",
                     QFile::encodeName(other.write(QStringLiteral("blocker"), "x")));
         },
         false},
        {"the hive is a folder",
         [](const qv::test::ConfigHome& home, const qv::test::TempDir&) {
             ASSERT_TRUE(QDir().mkpath(home.hivePath()));
         },
         false},
        {"the hive cannot be read",
         [](const qv::test::ConfigHome& home, const qv::test::TempDir&) {
             home.WriteHive(QByteArray::fromStdString(kHeader));
             ASSERT_TRUE(QFile::setPermissions(home.hivePath(), QFileDevice::WriteOwner));
         },
         true},
        // Read as a file, a pipe without a writer would wait for ever, a device without end.
        {"the hive is a pipe",
         [](const qv::test::ConfigHome& home, const qv::test::TempDir&) {
             ASSERT_TRUE(QDir().mkpath(home.folder()));
             ASSERT_EQ(::mkfifo(QFile::encodeName(home.hivePath()).constData(), 0600), 0);
         },
         false},
        {"the hive is a link to /dev/zero",
         [](const qv::test::ConfigHome& home, const qv::test::TempDir&) {
             ASSERT_TRUE(QDir().mkpath(home.folder()));
             ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), home.hivePath()));
         },
         false},
        {"the hive is a link to a pipe",
         [](const qv::test::ConfigHome& home, const qv::test::TempDir& other) {
             ASSERT_TRUE(QDir().mkpath(home.folder()));
             const QString pipe = other.file(QStringLiteral("pipe"));
             ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
             ASSERT_TRUE(QFile::link(pipe, home.hivePath()));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0) continue;  // root reads every file
        const qv::test::ConfigHome fresh;
        const qv::test::TempDir other;
        c.breakIt(fresh, other);
        EXPECT_EQ(helper.GetRegistry("GameLang"), "");
        EXPECT_TRUE(ReportedOnce());
        // The rest of the run touches the settings no more and shows nothing more.
        helper.SetRegistry("LauncherLastUpdateCheck", "1");
        EXPECT_EQ(helper.GetRegistry("ServerApi"), "");
        EXPECT_TRUE(ReportedOnce());
        shown.clear();
        qv::app::ResetTerminateForTests();
        // A write meets the same fault the same way.
        helper.SetRegistry("GameLang", "en");
        EXPECT_TRUE(ReportedOnce());
        shown.clear();
        qv::app::ResetTerminateForTests();
    }
}

TEST_F(SettingsStore, AHiveLargerThanAnyTheLauncherWritesIsDamagedAndSetAside) {
    // Comment lines: a hive that would parse if it were read whole.
    home.WriteHive(QByteArray::fromStdString(kHeader));
    {
        QFile hive(home.hivePath());
        ASSERT_TRUE(hive.open(QIODevice::Append));
        const QByteArray comments = QByteArray("; ") + QByteArray(1022, 'x') + "\r\n";
        const QByteArray block = comments.repeated(1024);
        while (hive.size() <= qint64(qv::registry::kLargestHiveBytes))
            ASSERT_EQ(hive.write(block), block.size());
    }
    const qint64 size = QFileInfo(home.hivePath()).size();
    EXPECT_EQ(helper.GetRegistry("GameLang"), "");
    EXPECT_TRUE(ReportedOnce());
    shown.clear();
    qv::app::ResetTerminateForTests();
    const QStringList setAside =
        QDir(home.folder()).entryList({QStringLiteral("hkcu.reg.damaged-*")}, QDir::Files);
    ASSERT_EQ(setAside.size(), 1);
    EXPECT_EQ(QFileInfo(home.folder() + u'/' + setAside[0]).size(), size);
    helper.SetRegistry("GameLang", "cn");
    EXPECT_EQ(helper.GetRegistry("GameLang"), "cn");
    EXPECT_TRUE(Quiet());
}

TEST_F(SettingsStore, AWriteThatTheDiskRefusesIsReportedOnce) {
    helper.SetRegistry("GameLang", "cn");
    const QByteArray before = qv::test::ReadFile(home.hivePath());
    // A file size limit refuses the write as a full disk would, and does so for root too.
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default this signal kills the process when a file passes the limit; ignored, the write
    // fails with an error the store can report.
    const auto previousSignal = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = previous;
    // Sixteen bytes is less than the hive's first line, so no complete hive fits. Only the soft
    // limit drops, because a process without privileges could not raise a lowered hard limit
    // again.
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    helper.SetRegistry("GameLang", "en");
    // This second write comes after the failure and must add no dialog, which the single report
    // below confirms.
    helper.SetRegistry("ServerApi", "1");
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, previousSignal);
    EXPECT_TRUE(ReportedOnce());
    // The refused write must leave the old hive byte for byte and no temporary file beside it.
    EXPECT_EQ(qv::test::ReadFile(home.hivePath()), before);
    EXPECT_TRUE(QDir(home.folder())
                    .entryList({QStringLiteral("hkcu.reg.tmp-*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST_F(SettingsStore, ARefusedWriteIsReported) {
    // Besides seeding the hive, this leaves behind the lock file that the test then removes.
    helper.SetRegistry("GameLang", "cn");
    const QByteArray before = qv::test::ReadFile(home.hivePath());
    // The key opens, but the hive cannot be locked for the write.
    ASSERT_TRUE(QFile::remove(home.hivePath() + QStringLiteral(".lock")));
    // A folder now holds the lock file's name, so it cannot be opened for writing as a file.
    ASSERT_TRUE(QDir().mkpath(home.hivePath() + QStringLiteral(".lock")));
    helper.SetRegistry("GameLang", "en");
    EXPECT_TRUE(ReportedOnce());
    EXPECT_EQ(qv::test::ReadFile(home.hivePath()), before);
}

}  // namespace
