#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/hive_file.h"
#include "tests/unit/config_home.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <vector>

namespace {

using qv::dialogs::Button;
using qv::dialogs::Request;

const QByteArray kHeader =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE]\r\n\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\QVRealm]\r\n";

class SettingsStore : public ::testing::Test {
  protected:
    void SetUp() override {
        qv::dialogs::SetAnswerer([this](const Request& request) {
            shown.push_back(request);
            return Button::Ok;
        });
    }
    void TearDown() override {
        qv::dialogs::SetAnswerer({});
        qv::app::ResetTerminateForTests();
    }

    qv::registry::Hive Load() const {
        return qv::registry::LoadHive(home.hivePath(), QStringLiteral("HKEY_CURRENT_USER"));
    }
    const qv::registry::HiveValue* StoredValue(const qv::registry::Hive& hive,
                                               const QString& name) {
        const auto* key = hive.FindKey(QStringLiteral("SOFTWARE\\QVRealm"));
        return key ? key->FindValue(name) : nullptr;
    }
    /// True when exactly one access-failure dialog was shown and the end was asked for.
    bool ReportedOnce() const {
        return shown.size() == 1 && shown[0].kind == qv::dialogs::Kind::Error &&
               shown[0].text == QStringLiteral("Could not access Windows Registry.") &&
               shown[0].buttons == QList<Button>{Button::Ok} && qv::app::TerminateRequested();
    }
    bool Quiet() const { return shown.empty() && !qv::app::TerminateRequested(); }

    qv::test::ConfigHome home;
    Thelper helper;
    std::vector<Request> shown;
};

TEST_F(SettingsStore, FirstReadCreatesTheEmptyKey) {
    ASSERT_FALSE(QFile::exists(home.hivePath()));
    EXPECT_EQ(helper.GetRegistry(QStringLiteral("GameLang")), QString());
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(qv::test::ReadFile(home.hivePath()), kHeader + "\r\n");
}

TEST_F(SettingsStore, MissingAndEmptyValuesReadTheSame) {
    helper.SetRegistry(QStringLiteral("ServerApi"), QString());
    const auto hive = Load();
    ASSERT_NE(StoredValue(hive, "ServerApi"), nullptr);
    EXPECT_EQ(StoredValue(hive, "ServerApi")->data.size(), 2);
    EXPECT_EQ(helper.GetRegistry(QStringLiteral("ServerApi")), QString());
    EXPECT_EQ(helper.GetRegistry(QStringLiteral("GameLang")), QString());
    EXPECT_TRUE(Quiet());
}

TEST_F(SettingsStore, WrittenTextsReadBackExactlyAsText) {
    const QString texts[] = {
        QStringLiteral("2024-05-01T12:34:56.789Z"),
        QStringLiteral("中文"),
        QStringLiteral(R"(C:\Games\"Quorvane")"),
        QStringLiteral("two\r\nlines"),
        QStringLiteral(" padded "),
    };
    for (const QString& text : texts) {
        helper.SetRegistry(QStringLiteral("LocalLC"), text);
        EXPECT_EQ(helper.GetRegistry(QStringLiteral("LocalLC")), text);
        const auto hive = Load();
        const auto* value = StoredValue(hive, "LocalLC");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->kind, qv::registry::RegSz);
        EXPECT_EQ(value->data.size(), 2 * (text.size() + 1));
    }
    EXPECT_TRUE(Quiet());
}

TEST_F(SettingsStore, AWriteReplacesAValueOfAnyKind) {
    home.WriteHive(kHeader + "\"ServerApi\"=dword:00000002\r\n");
    helper.SetRegistry(QStringLiteral("ServerApi"), QStringLiteral("1"));
    EXPECT_EQ(helper.GetRegistry(QStringLiteral("ServerApi")), QStringLiteral("1"));
    EXPECT_TRUE(Quiet());
}

TEST_F(SettingsStore, TextKindsReadUpToTheFirstNulWithNothingExpanded) {
    home.WriteHive(kHeader +
                   // "ab", NUL, "c"
                   "\"LocalLC\"=hex(1):61,00,62,00,00,00,63,00,00,00\r\n"
                   // "%USERPROFILE%\x"
                   "\"GameLang\"=hex(2):25,00,55,00,53,00,45,00,52,00,50,00,52,00,4f,00,46,00,"
                   "49,00,4c,00,45,00,25,00,5c,00,78,00,00,00\r\n"
                   // a zero-size value of a kind that is not text is still an empty value
                   "\"Empty\"=hex(4):\r\n");
    EXPECT_EQ(helper.GetRegistry(QStringLiteral("LocalLC")), QStringLiteral("ab"));
    EXPECT_EQ(helper.GetRegistry(QStringLiteral("GameLang")), QStringLiteral("%USERPROFILE%\\x"));
    EXPECT_EQ(helper.GetRegistry(QStringLiteral("Empty")), QString());
    EXPECT_TRUE(Quiet());
}

TEST_F(SettingsStore, NamesMatchWithoutCaseAndKeepTheirCase) {
    home.WriteHive(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\qvrealm]\r\n"
        "\"gamelang\"=\"cn\"\r\n");
    EXPECT_EQ(helper.GetRegistry(QStringLiteral("GameLang")), QStringLiteral("cn"));
    helper.SetRegistry(QStringLiteral("GAMELANG"), QStringLiteral("en"));
    EXPECT_EQ(qv::test::ReadFile(home.hivePath()),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\qvrealm]\r\n"
              "\"gamelang\"=\"en\"\r\n\r\n");
    EXPECT_TRUE(Quiet());
}

TEST_F(SettingsStore, AValueThatIsNotTextFailsTheReadAndEndsTheProgram) {
    const QByteArray values[] = {
        "\"ServerApi\"=dword:00000002\r\n",
        "\"ServerApi\"=hex:01\r\n",
        "\"ServerApi\"=hex(7):31,00,00,00,00,00\r\n",
        "\"ServerApi\"=hex(b):01,00,00,00,00,00,00,00\r\n",
    };
    for (const QByteArray& value : values) {
        home.WriteHive(kHeader + value);
        EXPECT_EQ(helper.GetRegistry(QStringLiteral("ServerApi")), QString()) << value.data();
        EXPECT_TRUE(ReportedOnce()) << value.data();
        // The hive itself is sound: it stays where it is.
        EXPECT_EQ(qv::test::ReadFile(home.hivePath()), kHeader + value);
        shown.clear();
        qv::app::ResetTerminateForTests();
    }
}

TEST_F(SettingsStore, ADamagedHiveIsReportedAndSetAsideWhole) {
    const QByteArray damaged[] = {
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\QVRealm]\r\n",
        kHeader + "\"GameLang\"=\"cn\r\n",
        kHeader + "\"GameLang\"=\"\\q\"\r\n",
        kHeader + "\"GameLang\"=\"\xc3\"\r\n",
        kHeader + "GameLang=cn\r\n",
        QByteArray("\x00\xff garbage \x01", 12),
    };
    const QRegularExpression setAsideName(
        QStringLiteral("\\Ahkcu\\.reg\\.damaged-[0-9]{8}T[0-9]{6}Z\\z"));
    for (const QByteArray& content : damaged) {
        for (const bool firstAccessWrites : {false, true}) {
            SCOPED_TRACE(content.toHex().toStdString() +
                         (firstAccessWrites ? " (write)" : " (read)"));
            const qv::test::ConfigHome fresh;
            fresh.WriteHive(content);
            if (firstAccessWrites) {
                helper.SetRegistry(QStringLiteral("GameLang"), QStringLiteral("en"));
            } else {
                EXPECT_EQ(helper.GetRegistry(QStringLiteral("GameLang")), QString());
            }
            EXPECT_TRUE(ReportedOnce());
            shown.clear();
            qv::app::ResetTerminateForTests();

            const QStringList files =
                QDir(fresh.folder()).entryList({QStringLiteral("hkcu.reg*")}, QDir::Files);
            ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();  // and the lock file
            ASSERT_TRUE(setAsideName.match(files[0]).hasMatch()) << files[0].toStdString();
            EXPECT_EQ(files[1], QStringLiteral("hkcu.reg.lock"));
            EXPECT_EQ(qv::test::ReadFile(fresh.folder() + u'/' + files[0]), content);

            // The next access starts with a fresh hive, quietly.
            EXPECT_EQ(helper.GetRegistry(QStringLiteral("GameLang")), QString());
            helper.SetRegistry(QStringLiteral("GameLang"), QStringLiteral("cn"));
            EXPECT_EQ(helper.GetRegistry(QStringLiteral("GameLang")), QStringLiteral("cn"));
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
             home.WriteHive(kHeader);
             ASSERT_TRUE(QFile::setPermissions(home.hivePath(), QFileDevice::WriteOwner));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0) continue;  // root reads every file
        const qv::test::ConfigHome fresh;
        const qv::test::TempDir other;
        c.breakIt(fresh, other);
        EXPECT_EQ(helper.GetRegistry(QStringLiteral("GameLang")), QString());
        EXPECT_TRUE(ReportedOnce());
        // The rest of the run touches the settings no more and shows nothing more.
        helper.SetRegistry(QStringLiteral("LauncherLastUpdateCheck"), QStringLiteral("1"));
        EXPECT_EQ(helper.GetRegistry(QStringLiteral("ServerApi")), QString());
        EXPECT_TRUE(ReportedOnce());
        shown.clear();
        qv::app::ResetTerminateForTests();
        // A write meets the same fault the same way.
        helper.SetRegistry(QStringLiteral("GameLang"), QStringLiteral("en"));
        EXPECT_TRUE(ReportedOnce());
        shown.clear();
        qv::app::ResetTerminateForTests();
    }
}

TEST_F(SettingsStore, AWriteThatTheDiskRefusesIsReportedOnce) {
    helper.SetRegistry(QStringLiteral("GameLang"), QStringLiteral("cn"));
    const QByteArray before = qv::test::ReadFile(home.hivePath());
    // A file size limit refuses the write as a full disk would, and does so for root too.
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousSignal = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = previous;
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    helper.SetRegistry(QStringLiteral("GameLang"), QStringLiteral("en"));
    helper.SetRegistry(QStringLiteral("ServerApi"), QStringLiteral("1"));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, previousSignal);
    EXPECT_TRUE(ReportedOnce());
    EXPECT_EQ(qv::test::ReadFile(home.hivePath()), before);
    EXPECT_TRUE(QDir(home.folder())
                    .entryList({QStringLiteral("hkcu.reg.tmp-*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST_F(SettingsStore, ARefusedWriteIsReported) {
    helper.SetRegistry(QStringLiteral("GameLang"), QStringLiteral("cn"));
    const QByteArray before = qv::test::ReadFile(home.hivePath());
    // The key opens, but the hive cannot be locked for the write.
    ASSERT_TRUE(QFile::remove(home.hivePath() + QStringLiteral(".lock")));
    ASSERT_TRUE(QDir().mkpath(home.hivePath() + QStringLiteral(".lock")));
    helper.SetRegistry(QStringLiteral("GameLang"), QStringLiteral("en"));
    EXPECT_TRUE(ReportedOnce());
    EXPECT_EQ(qv::test::ReadFile(home.hivePath()), before);
}

}  // namespace
