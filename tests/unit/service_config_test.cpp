#include "update/service_config.h"
#include "platform/linux/qt_text.h"
#include "tests/support/temp_dir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qv::CheckServiceSettings;
using qv::ServiceSettings;
using Environment = qv::environment::Variables;

// Six groups of 8, 4, 4, 12, 4 and 4 lower-case hexadecimal digits. A UUID groups its digits as 8,
// 4, 4, 4 and 12, which the check refuses.
const std::string kKey = "0123abcd-4567-89ef-0123456789ab-cdef-0a1b";

ServiceSettings Valid() {
    return {"https://cdn.example.com/quorvane/",
            "https://www.example.com/download/?file=",
            "https://dl.example.com/",
            kKey,
            std::string(),
            std::string(),
            std::string(),
            {},
            std::string()};
}

// Gives 0, 7, 14 and so on up to 217 for the 32nd byte. No two of the bytes are equal at the sizes
// used here, so a decoder that drops, repeats or swaps bytes is noticed.
std::vector<std::uint8_t> KeyBytes(int size) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
    return bytes;
}

// Encoded by Qt, so that the decoder is checked against a writer of its own.
std::string Base64Of(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
        .toBase64()
        .toStdString();
}

// Used to offer a key in the wrong notation. The 64 hexadecimal digits of a 32-byte key are all
// letters and digits that Base64 knows too, but read as Base64 they make 48 bytes, so the length
// has to give the mistake away.
std::string HexOf(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
        .toHex()
        .toStdString();
}

// One problem per line, for failure messages that show everything the check found.
std::string Joined(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems) text += problem + "\n";
    return text;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The count is in pieces, not bytes: three repeats of a four-byte character make twelve bytes.
std::string Repeated(std::size_t count, const std::string& piece) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

std::string IniPath(const qv::test::TempDir& folder) {
    return qv::ToUtf8(QDir(folder.path()).filePath(QStringLiteral("QVLauncher.ini")));
}

// Covers a numeric host with a port, extra folders in front of the required ending, and limits at
// the edge: 600 seconds is the longest connect timeout taken, as the refusal of 601 further down
// shows.
TEST(ServiceConfig, AcceptsTheFormsOfEachAddress) {
    ServiceSettings settings = Valid();
    settings.primaryListingUrl = "https://127.0.0.1:8443/mirror/quorvane/";
    settings.downloadUrl = "https://dl.example.com/files/";
    settings.stallTimeoutSeconds = "2";
    settings.connectTimeoutSeconds = "600";
    settings.listingPublicKey = Base64Of(KeyBytes(32));
    const qv::ServiceConfigResult result = CheckServiceSettings(settings);
    ASSERT_TRUE(result.problems.empty()) << Joined(result.problems);
    EXPECT_EQ(result.config.primaryListingUrl, settings.primaryListingUrl);
    EXPECT_EQ(result.config.fallbackListingUrl, settings.fallbackListingUrl);
    EXPECT_EQ(result.config.downloadUrl, settings.downloadUrl);
    EXPECT_EQ(result.config.accessKey, kKey);
    EXPECT_EQ(result.config.stallLimit, std::chrono::seconds(2));
    EXPECT_EQ(result.config.connectLimit, std::chrono::seconds(600));
    // An empty timeout isn't a mistake but stands for the default, 60 seconds for a stall and 21
    // for connecting.
    EXPECT_EQ(CheckServiceSettings(Valid()).config.stallLimit, std::chrono::seconds(60));
    EXPECT_EQ(CheckServiceSettings(Valid()).config.connectLimit, std::chrono::seconds(21));
    EXPECT_EQ(result.config.listingPublicKey, KeyBytes(32));
    // Without a listing key the settings are still valid, and the key in the config is empty.
    EXPECT_TRUE(CheckServiceSettings(Valid()).config.listingPublicKey.empty());
}

TEST(ServiceConfig, RefusesBrokenSettingsNamingThemButNeverTheKey) {
    struct Case {
        const char* what;
        void (*breakIt)(ServiceSettings&);
        const char* named;
    };
    const Case cases[] = {
        {"http primary",
         [](ServiceSettings& s) { s.primaryListingUrl = "http://cdn.example.com/quorvane/"; },
         "PrimaryListingUrl"},
        {"relative primary", [](ServiceSettings& s) { s.primaryListingUrl = "/quorvane/"; },
         "PrimaryListingUrl"},
        {"primary without slash",
         [](ServiceSettings& s) { s.primaryListingUrl = "https://cdn.example.com/quorvane"; },
         "PrimaryListingUrl"},
        {"primary other path",
         [](ServiceSettings& s) { s.primaryListingUrl = "https://cdn.example.com/files/"; },
         "PrimaryListingUrl"},
        {"primary with query",
         [](ServiceSettings& s) { s.primaryListingUrl = "https://cdn.example.com/?x=/quorvane/"; },
         "PrimaryListingUrl"},
        {"primary upper-case scheme",
         [](ServiceSettings& s) { s.primaryListingUrl = "HTTPS://cdn.example.com/quorvane/"; },
         "PrimaryListingUrl"},
        {"primary with user",
         [](ServiceSettings& s) { s.primaryListingUrl = "https://me@cdn.example.com/quorvane/"; },
         "PrimaryListingUrl"},
        {"primary with space",
         [](ServiceSettings& s) { s.primaryListingUrl = "https://cdn.example.com/my quorvane/"; },
         "PrimaryListingUrl"},
        {"primary empty", [](ServiceSettings& s) { s.primaryListingUrl.clear(); },
         "PrimaryListingUrl"},
        {"fallback without query",
         [](ServiceSettings& s) { s.fallbackListingUrl = "https://www.example.com/download/"; },
         "FallbackListingUrl"},
        {"fallback other key",
         [](ServiceSettings& s) {
             s.fallbackListingUrl = "https://www.example.com/download/?name=";
         },
         "FallbackListingUrl"},
        {"fallback two queries",
         [](ServiceSettings& s) {
             s.fallbackListingUrl = "https://www.example.com/?a/download/?file=";
         },
         "FallbackListingUrl"},
        {"fallback no host",
         [](ServiceSettings& s) { s.fallbackListingUrl = "https:///download/?file="; },
         "FallbackListingUrl"},
        {"download without slash",
         [](ServiceSettings& s) { s.downloadUrl = "https://dl.example.com"; }, "DownloadUrl"},
        {"download with query",
         [](ServiceSettings& s) { s.downloadUrl = "https://dl.example.com/?a=/"; }, "DownloadUrl"},
        {"download with fragment",
         [](ServiceSettings& s) { s.downloadUrl = "https://dl.example.com/#/"; }, "DownloadUrl"},
        {"key missing", [](ServiceSettings& s) { s.accessKey.clear(); }, "AccessKey"},
        {"key upper case",
         [](ServiceSettings& s) {
             std::transform(s.accessKey.begin(), s.accessKey.end(), s.accessKey.begin(),
                            [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
         },
         "AccessKey"},
        {"key too long", [](ServiceSettings& s) { s.accessKey = kKey + "0"; }, "AccessKey"},
        {"key groups moved",
         [](ServiceSettings& s) { s.accessKey = "0123abcd-4567-89ef0-123456789ab-cdef-0a1b"; },
         "AccessKey"},
        {"key not hex",
         [](ServiceSettings& s) { s.accessKey = "0123abcg-4567-89ef-0123456789ab-cdef-0a1b"; },
         "AccessKey"},
        {"key as a UUID",
         [](ServiceSettings& s) { s.accessKey = "0123abcd-4567-89ef-0123-456789abcdef"; },
         "AccessKey"},
        {"stall zero", [](ServiceSettings& s) { s.stallTimeoutSeconds = "0"; },
         "StallTimeoutSeconds"},
        {"stall words", [](ServiceSettings& s) { s.stallTimeoutSeconds = "ten"; },
         "StallTimeoutSeconds"},
        {"stall fraction", [](ServiceSettings& s) { s.stallTimeoutSeconds = "1.5"; },
         "StallTimeoutSeconds"},
        {"connect zero", [](ServiceSettings& s) { s.connectTimeoutSeconds = "0"; },
         "ConnectTimeoutSeconds"},
        {"connect over ten minutes", [](ServiceSettings& s) { s.connectTimeoutSeconds = "601"; },
         "ConnectTimeoutSeconds"},
        {"connect negative", [](ServiceSettings& s) { s.connectTimeoutSeconds = "-5"; },
         "ConnectTimeoutSeconds"},
        {"connect with unit", [](ServiceSettings& s) { s.connectTimeoutSeconds = "5s"; },
         "ConnectTimeoutSeconds"},
        {"rate negative", [](ServiceSettings& s) { s.minimumRateBytesPerSecond = "-1"; },
         "MinimumRateBytesPerSecond"},
        {"rate past a gigabyte a second",
         [](ServiceSettings& s) { s.minimumRateBytesPerSecond = "1073741825"; },
         "MinimumRateBytesPerSecond"},
        {"rate with unit", [](ServiceSettings& s) { s.minimumRateBytesPerSecond = "4KiB"; },
         "MinimumRateBytesPerSecond"},
        {"listing key of 31 bytes",
         [](ServiceSettings& s) { s.listingPublicKey = Base64Of(KeyBytes(31)); },
         "ListingPublicKey"},
        {"listing key of 33 bytes",
         [](ServiceSettings& s) { s.listingPublicKey = Base64Of(KeyBytes(33)); },
         "ListingPublicKey"},
        {"listing key not base64",
         [](ServiceSettings& s) {
             s.listingPublicKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh*=";
         },
         "ListingPublicKey"},
        {"listing key as hexadecimal",
         [](ServiceSettings& s) { s.listingPublicKey = HexOf(KeyBytes(32)); }, "ListingPublicKey"},
    };
    for (const Case& c : cases) {
        ServiceSettings settings = Valid();
        c.breakIt(settings);
        const qv::ServiceConfigResult result = CheckServiceSettings(settings);
        ASSERT_EQ(result.problems.size(), 1u) << c.what;
        const std::string text = qv::ServiceConfigProblemText(result.problems);
        EXPECT_TRUE(Contains(text, c.named)) << c.what << ": " << text;
        if (!settings.accessKey.empty()) {
            EXPECT_FALSE(Contains(text, settings.accessKey)) << c.what;
        }
    }
}

// DownloadUrl is in the file and in the environment, and the environment wins. PrimaryListingUrl
// is in the file alone and comes from there. FallbackListingUrl is missing from the file and empty
// in the environment, so the built-in value remains.
TEST(ServiceConfig, FileOverridesBuiltInAndEnvironmentOverridesFile) {
    const qv::test::TempDir folder;
    folder.write(QStringLiteral("QVLauncher.ini"),
                 "[Service]\n"
                 "PrimaryListingUrl=https://file.example/quorvane/\n"
                 "DownloadUrl=https://file.example/\n"
                 "AccessKey=" +
                     QByteArray::fromStdString(kKey) +
                     "\n"
                     "StallTimeoutSeconds=5\n"
                     "ConnectTimeoutSeconds=7\n");
    Environment environment{
        {"QV_DOWNLOAD_URL", "https://env.example/"},
        {"QV_STALL_TIMEOUT_SECONDS", "2"},
        {"QV_CONNECT_TIMEOUT_SECONDS", "3"},
        {"QV_FALLBACK_LISTING_URL", ""},  // empty: no say
    };

    const qv::ServiceConfigResult result =
        qv::LoadServiceConfig(qv::ToUtf8(folder.path()), environment);
    ASSERT_TRUE(result.problems.empty()) << Joined(result.problems);
    EXPECT_EQ(result.config.primaryListingUrl, "https://file.example/quorvane/");
    // Compared with the built-in settings rather than a literal, so a change of the built-in
    // address doesn't break this test.
    EXPECT_EQ(result.config.fallbackListingUrl, qv::BuiltInServiceSettings().fallbackListingUrl);
    EXPECT_EQ(result.config.downloadUrl, "https://env.example/");
    EXPECT_EQ(result.config.accessKey, kKey);
    EXPECT_EQ(result.config.stallLimit, std::chrono::seconds(2));
    EXPECT_EQ(result.config.connectLimit, std::chrono::seconds(3));

    // The file's value stands when the environment says nothing.
    environment.erase("QV_CONNECT_TIMEOUT_SECONDS");
    EXPECT_EQ(qv::LoadServiceConfig(qv::ToUtf8(folder.path()), environment).config.connectLimit,
              std::chrono::seconds(7));
}

TEST(ServiceConfig, AQuotedValueIsCutToTwoHundredCharacters) {
    // 8 characters of scheme and 200,000 of filling, which gives the 200,008 the message has to
    // state.
    const std::string longValue = "https://" + std::string(200000, 'x');
    struct Case {
        const char* what;
        void (*breakIt)(ServiceSettings&, const std::string&);
    };
    // Three settings of different kinds, because each has its own check and each of their messages
    // quotes the value.
    const Case cases[] = {
        {"address", [](ServiceSettings& s, const std::string& v) { s.downloadUrl = v; }},
        {"seconds", [](ServiceSettings& s, const std::string& v) { s.stallTimeoutSeconds = v; }},
        {"listing key", [](ServiceSettings& s, const std::string& v) { s.listingPublicKey = v; }},
    };
    for (const Case& c : cases) {
        ServiceSettings settings = Valid();
        c.breakIt(settings, longValue);
        const qv::ServiceConfigResult result = CheckServiceSettings(settings);
        ASSERT_EQ(result.problems.size(), 1u) << c.what;
        const std::string& problem = result.problems.front();
        // The quoted part is the scheme and 192 times "x". The next line looks for one character
        // more, so a cut that comes too late is caught too.
        EXPECT_TRUE(Contains(problem, longValue.substr(0, 200) + "…")) << c.what;
        EXPECT_FALSE(Contains(problem, longValue.substr(0, 201))) << c.what;
        EXPECT_TRUE(Contains(problem, "200008 characters")) << c.what;
        // Bounds the whole message, so it stays short enough to show however long the value is.
        EXPECT_LT(problem.size(), 600u) << c.what;
    }
    // A value of 200 characters is quoted whole, and a cut never splits a character in two.
    ServiceSettings exact = Valid();
    // 8 + 192 = 200 characters, exactly the limit. The address is refused because it doesn't end
    // in a slash, and the closing quote right after the value shows that nothing was cut.
    exact.downloadUrl = "https://" + std::string(192, 'y');
    EXPECT_TRUE(
        Contains(CheckServiceSettings(exact).problems.front(), "\"" + exact.downloadUrl + "\""));
    ServiceSettings astral = Valid();
    // An emoji counts as two characters, so the limit of 200 falls in the middle of the first one.
    // The cut moves back to 199, and the total is 199 + 2 + 2 = 203.
    astral.downloadUrl = std::string(199, 'z') + "😀😀";
    const std::string problem = CheckServiceSettings(astral).problems.front();
    EXPECT_TRUE(Contains(problem, std::string(199, 'z') + "…")) << problem;
    EXPECT_TRUE(Contains(problem, "203 characters in all")) << problem;
}

// Characters are counted as the message box counts them, whatever their size in UTF-8.
TEST(ServiceConfig, AQuotedValueCountsCharactersNotBytes) {
    struct Case {
        const char* what;
        std::string value;
        std::string quoted;  // what the message must hold
        const char* count;   // nullptr: quoted whole
    };
    // The Chinese character takes three bytes and counts as one; the emoji takes four and counts
    // as two. In the last row "a" and 99 emoji make 199, the hundredth would fill places 200 and
    // 201, and so it is left out whole.
    const Case cases[] = {
        {"200 Chinese characters, 600 bytes", Repeated(200, "中"), Repeated(200, "中") + "\"",
         nullptr},
        {"201 Chinese characters", Repeated(201, "中"), Repeated(200, "中") + "… (cut; ",
         "201 characters in all"},
        {"100 emoji are 200 characters", Repeated(100, "😀"), Repeated(100, "😀") + "\"", nullptr},
        {"an emoji across the cut", "a" + Repeated(100, "😀"), "a" + Repeated(99, "😀") + "…",
         "201 characters in all"},
    };
    for (const Case& c : cases) {
        ServiceSettings settings = Valid();
        // A timeout accepts nothing but a number, so any of these texts is refused and quoted.
        settings.stallTimeoutSeconds = c.value;
        const qv::ServiceConfigResult result = CheckServiceSettings(settings);
        ASSERT_EQ(result.problems.size(), 1u) << c.what;
        const std::string& problem = result.problems.front();
        // The opening quote is part of what is looked for, so the quotation must start at the
        // first character of the value. Rows without a count bring the closing quote themselves
        // and so prove that the value ends there.
        EXPECT_TRUE(Contains(problem, "\"" + c.quoted)) << c.what << ": " << problem;
        if (c.count != nullptr) {
            EXPECT_TRUE(Contains(problem, c.count)) << c.what << ": " << problem;
        }
    }
}

TEST(ServiceConfig, AnIniFileThatIsNotUsableTextIsReportedAsSuch) {
    struct Case {
        const char* what;
        QByteArray content;  // null: QVLauncher.ini is a folder
        const char* says;
    };
    const QByteArray ini = "[Service]\r\nAccessKey=" + QByteArray::fromStdString(kKey) + "\r\n";
    const auto utf16 = [&](bool bigEndian, bool mark) {
        QByteArray bytes =
            mark ? (bigEndian ? QByteArray("\xfe\xff") : QByteArray("\xff\xfe")) : QByteArray();
        for (const char c : ini) {
            bytes += bigEndian ? QByteArray(1, '\0') + c : QByteArray(1, c) + '\0';
        }
        return bytes;
    };
    const Case cases[] = {
        {"a folder", QByteArray(), "cannot be read: it is a folder"},
        {"UTF-16LE with its mark", utf16(false, true), "is saved as UTF-16 text"},
        {"UTF-16BE with its mark", utf16(true, true), "is saved as UTF-16 text"},
        {"UTF-16LE without a mark", utf16(false, false), "is saved as UTF-16 text"},
        {"binary", QByteArray("MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff", 14), "is not a text file"},
    };
    for (const Case& c : cases) {
        const qv::test::TempDir folder;
        const QString path = folder.file(QStringLiteral("QVLauncher.ini"));
        if (c.content.isNull()) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            folder.write(QStringLiteral("QVLauncher.ini"), c.content);
        }
        const Environment environment{{"QV_ACCESS_KEY", kKey}};
        const qv::ServiceConfigResult result =
            qv::LoadServiceConfig(qv::ToUtf8(folder.path()), environment);
        ASSERT_EQ(result.problems.size(), 1u) << c.what;
        const std::string& problem = result.problems.front();
        EXPECT_TRUE(Contains(problem, c.says)) << c.what << ": " << problem;
        EXPECT_TRUE(Contains(problem, "The settings file " + qv::ToUtf8(path) + " ")) << c.what;
        EXPECT_FALSE(Contains(problem, "AccessKey")) << c.what;
        EXPECT_EQ(qv::ReadIniText(qv::ToUtf8(path)).problem, problem) << c.what;
    }
    // UTF-8, with or without its mark, is read as it always was.
    for (const QByteArray& good : {ini, QByteArray("\xef\xbb\xbf") + ini}) {
        const qv::test::TempDir folder;
        folder.write(QStringLiteral("QVLauncher.ini"), good);
        const qv::ServiceConfigResult result = qv::LoadServiceConfig(qv::ToUtf8(folder.path()), {});
        EXPECT_TRUE(result.problems.empty()) << Joined(result.problems);
        EXPECT_EQ(qv::ReadIniText(IniPath(folder)).problem, "");
    }
    // A folder path given with its final slash names the same file.
    const qv::test::TempDir folder;
    folder.write(QStringLiteral("QVLauncher.ini"), "[Service]\nStallTimeoutSeconds=0\n");
    EXPECT_EQ(qv::LoadServiceConfig(qv::ToUtf8(folder.path()) + "/", {{"QV_ACCESS_KEY", kKey}})
                  .problems.size(),
              1u);
}

TEST(ServiceConfig, AnIniFileThatCannotBeOpenedIsReportedAsSuch) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const qv::test::TempDir folder;
    const QString path = folder.write(QStringLiteral("QVLauncher.ini"), "[Service]\n");
    // Takes every permission from the file. The folder can still be cleaned up, because deleting a
    // file depends on the rights of its folder.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    const qv::ServiceConfigResult result = qv::LoadServiceConfig(qv::ToUtf8(folder.path()), {});
    // No access key is given anywhere, yet the unreadable file is the only problem. The missing
    // key isn't reported as well, since it may be in the file that couldn't be opened.
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_EQ(result.problems.front(),
              "The settings file " + qv::ToUtf8(path) + " cannot be read: Permission denied.");
}

TEST(ServiceConfig, BuiltInEndpointsAreValidButThereIsNoKey) {
    const qv::test::TempDir folder;  // no QVLauncher.ini
    const qv::ServiceConfigResult withoutKey = qv::LoadServiceConfig(qv::ToUtf8(folder.path()), {});
    ASSERT_EQ(withoutKey.problems.size(), 1u);
    // A search backwards from position 0 can match only at the start, so this asks whether the
    // message begins with the setting's name. A missing ini file isn't a problem in itself.
    EXPECT_EQ(withoutKey.problems.front().rfind("AccessKey", 0), 0u);

    const Environment environment{{"QV_ACCESS_KEY", kKey}};
    EXPECT_TRUE(qv::LoadServiceConfig(qv::ToUtf8(folder.path()), environment).problems.empty());
}

// Covers how leniently names and values are read and how strictly everything else is. Letter case,
// spaces around "=", a trailing comment, quotes and a UTF-8 mark are accepted; an unknown name, a
// setting in the wrong place, a repeated section or a repeated setting is not.
TEST(ServiceConfig, NamesInTheFileMatchWithoutCaseAndNoMistakeGoesUnnoticed) {
    // The encoded key ends in "=" itself, so a line must be split at its first equals sign and the
    // rest kept whole.
    const QByteArray key = QByteArray::fromStdString(Base64Of(KeyBytes(32)));
    struct Case {
        QByteArray text;
        const char* problem;  // a part of the one problem expected; nullptr: none
    };
    const Case cases[] = {
        {"[Service]\nListingPublicKey=" + key, nullptr},
        {"[service]\nlistingpublickey=" + key, nullptr},
        {"[SERVICE]\r\nLISTINGPUBLICKEY = " + key + " ; the publisher\r\n", nullptr},
        {"\xEF\xBB\xBF[Service]\nListingPublicKey=\"" + key + "\"", nullptr},
        {"[Service]\nListingPublicKy=" + key, "\"ListingPublicKy\" is not a setting"},
        {"[Service]\nListingPublicKeys=" + key, "AccessKey, StallTimeoutSeconds"},
        {"[Signing]\nListingPublicKey=" + key, "line 2 gives ListingPublicKey outside"},
        {"ListingPublicKey=" + key + "\n[Service]\n", "outside the [Service] section"},
        {"[Service]\nListingPublicKey=" + key + "\n[Service]\n", "second [Service] section"},
        {"[Service]\nListingPublicKey=" + key + "\n[service]\nStallTimeoutSeconds=5\n",
         "second [Service] section"},
        {"[Service]\nListingPublicKey=" + key + "\nlistingPUBLICkey=" + key,
         "line 3 gives ListingPublicKey a second time"},
        {"[Service]\nListingPublicKey\n", "line 2 in [Service] is not a setting"},
        {"\xFF\xFE[\0S\0", "UTF-16"},
        {"[Service]\nListingPublicKey=\xE9", "not UTF-8 text"},
        // Other sections are the operator's own, unless they hold one of ours.
        {"[Notes]\nWhatever=1\n[Service]\nListingPublicKey=" + key, nullptr},
    };
    for (const Case& c : cases) {
        const qv::test::TempDir folder;
        folder.write(QStringLiteral("QVLauncher.ini"), c.text);
        const Environment environment{{"QV_ACCESS_KEY", kKey}};
        const qv::ServiceConfigResult result =
            qv::LoadServiceConfig(qv::ToUtf8(folder.path()), environment);
        const std::string shown = c.text.toStdString();
        // It isn't enough that these rows raise no problem: the key must have arrived too, or a
        // line that was skipped in silence would pass for one that was read.
        if (c.problem == nullptr) {
            EXPECT_TRUE(result.problems.empty()) << shown << ": " << Joined(result.problems);
            EXPECT_EQ(result.config.listingPublicKey, KeyBytes(32)) << shown;
            continue;
        }
        // One mistake gives one problem, even where a repeated section also contains a setting.
        ASSERT_EQ(result.problems.size(), 1u) << shown << ": " << Joined(result.problems);
        EXPECT_TRUE(Contains(result.problems.front(), c.problem))
            << shown << ": " << result.problems.front();
    }
}

TEST(ServiceConfig, NoSettingSwitchesABuiltInKeyOff) {
    const qv::test::TempDir folder;
    folder.write(QStringLiteral("QVLauncher.ini"), "[Service]\nListingPublicKey=\n");
    ServiceSettings base = Valid();
    base.listingPublicKey = Base64Of(KeyBytes(32));
    Environment environment{{"QV_LISTING_PUBLIC_KEY", ""}};
    const ServiceSettings read =
        qv::SettingsFrom(base, qv::ReadIniText(IniPath(folder)), environment);
    EXPECT_EQ(CheckServiceSettings(read).config.listingPublicKey, KeyBytes(32));

    // Another key may be named instead.
    std::string other = Base64Of(KeyBytes(32));
    std::replace(other.begin(), other.end(), 'A', 'B');
    environment["QV_LISTING_PUBLIC_KEY"] = other;
    const ServiceSettings overridden = qv::SettingsFrom(base, qv::IniText{}, environment);
    EXPECT_EQ(overridden.listingPublicKey, other);
}

// Every row is a decision the address check has always made; those marked as such are edges a
// URL parser settles in its own way, pinned here so that no rewrite of the check moves them.
TEST(ServiceConfig, AddressFormsAreDecidedAsTheyAlwaysWere) {
    // Runs in the place of the download address because that setting demands the least beyond a
    // well-formed address, so a refusal comes from the form being tested.
    struct Case {
        const char* address;  // checked as DownloadUrl, which must end in "/" and has no query
        bool accepted;
    };
    // A row that passes says that the form is accepted, not that such a host can be reached. As an
    // example of the finer edges, "[1:2:3:4:5:6:7::]" passes because "::" stands for the missing
    // eighth group, while "[1:2:3:4:5:6::7:8]" has eight groups already and leaves it nothing to
    // stand for. Some literals are split before "b/" because a hexadecimal escape takes in every
    // hexadecimal digit that follows, and "b" is one.
    const Case cases[] = {
        // Ports: empty, 0 to 65535; a sign, a second colon or more is refused.
        {"https://dl.example.com:/", true},
        {"https://dl.example.com:0/", true},
        {"https://dl.example.com:65535/", true},
        {"https://dl.example.com:65536/", false},
        {"https://dl.example.com:+1/", false},
        {"https://dl.example.com:1:2/", false},
        {"https://dl.example.com:8%30/", false},
        {"https://:443/", false},
        // User info: an "@" with nothing before it is no user name; anything else is refused.
        {"https://@dl.example.com/", true},
        {"https://:@dl.example.com/", false},
        {"https://me:@dl.example.com/", false},
        {"https://:secret@dl.example.com/", false},
        {"https://me@/", false},
        {"https://a@b@dl.example.com/", false},
        // IPv6 and IPvFuture literals.
        {"https://[::1]/", true},
        {"https://[::1]:8443/", true},
        {"https://[::]/", true},
        {"https://[::ffff:1.2.3.4]/", true},
        {"https://[1:2:3:4:5:6:7:8]/", true},
        {"https://[1:2:3:4:5:6:7::]/", true},
        {"https://[ABCD::]/", true},
        {"https://[fe80::1%25eth0]/", true},
        {"https://[v7.x!$&'()*+,;=:-._~]/", true},
        // Eight groups ending in "::" have always passed, whatever stood between.
        {"https://[1:2:3:4:5:6:7:8::]/", true},
        {"https://[1:2:3:4:5:6:7:8:9:a::]/", true},
        {"https://[1:2:3:4:5:6:7:8:]/", false},
        {"https://[1:2:3:4:5:6:7:8::9]/", false},
        {"https://[1:2:3:4:5:6:7:8:1.2::]/", false},
        {"https://[::1/", false},
        {"https://[::g]/", false},
        {"https://[1::2::3]/", false},
        {"https://[1:2:3:4:5:6::7:8]/", false},
        {"https://[1:2:3:4:5:6:7:8:9]/", false},
        {"https://[12345::]/", false},
        {"https://[:1::]/", false},
        {"https://[1:]/", false},
        {"https://[::1.2.3]/", false},
        {"https://[1.2.3.4]/", false},
        {"https://[]/", false},
        {"https://[::1]x/", false},
        {"https://[::1%eth0]/", false},
        {"https://[::1%25]/", false},
        {"https://[v7.]/", false},
        {"https://[V7.x]/", false},
        {"https://[v7.x%41]/", false},
        // Host names, IPv4 addresses in their several forms.
        {"https://localhost/", true},
        {"https://CDN.Example.COM/", true},
        {"https://dl_x.example.com/", true},
        {"https://ab--cd.example/", true},
        {"https://dl.example.com./", true},
        {"https://xn--bcher-kva.example/", true},
        {"https://1.2.3.4/", true},
        {"https://1.2.3/", true},
        {"https://0x7f.1/", true},
        {"https://+99.1.1.1/", true},
        {"https://999.1.1.1/", true},
        {"https://4294967296/", true},
        {"https://dl!x.example.com/", false},
        {"https://dl$x/", false},
        {"https://a[b/", false},
        {"https://a=b/", false},
        {"https://a~b/", false},
        {"https://.dl.example.com/", false},
        {"https://dl..example.com/", false},
        {"https://./", false},
        {"https://-dl.example.com/", false},
        {"https://dl-.example.com/", false},
        {"https://xn--/", false},
        {"https://dl%41.example/", false},
        // A label holds at most 63 characters.
        {"https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com/", true},
        {"https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com/", false},
        // Internationalised host names as players' own services name them.
        {"https://bücher.example/", true},
        {"https://中文.example/", true},
        {"https://ＤＬ.example/", true},
        {"https://dl。example/", true},
        {"https://😀.example/", true},
        {"https://-bücher.example/", true},
        {"https://ＤＬ-.example/", false},
        {"https://a\xc2\xa0"
         "b/",
         false},
        {"https://a\xef\xbf\xbd"
         "b/",
         false},
        {"https://a\xef\xbf\xbc"
         "b/",
         false},
        {"https://a\xee\x80\x80"
         "b/",
         false},
        // A label holds at most 63 characters once encoded: "xn--" and its Punycode form.
        {"https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaü.com/", true},
        {"https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaü.com/", false},
        // Paths: percent-escapes must be whole; delimiters and any non-ASCII text may stand.
        {"https://dl.example.com/%41/", true},
        {"https://dl.example.com/a[b]@:!$&'()*+,;=/", true},
        {"https://dl.example.com/中文/", true},
        {"https://dl.example.com/a\xc2\xa0"
         "b/",
         true},
        {"https://dl.example.com/a\xe3\x80\x80"
         "b/",
         true},
        {"https://dl.example.com/%4/", false},
        {"https://dl.example.com/%zz/", false},
        {"https://dl.example.com/a\"b/", false},
        {"https://dl.example.com/a<b/", false},
        {"https://dl.example.com/a>b/", false},
        {"https://dl.example.com/a\\b/", false},
        {"https://dl.example.com/a^b/", false},
        {"https://dl.example.com/a`b/", false},
        {"https://dl.example.com/a{b/", false},
        {"https://dl.example.com/a|b/", false},
        {"https://dl.example.com/a}b/", false},
        {"https://dl.example.com/a\x7f"
         "b/",
         false},
        {"https://dl.example.com/a\x01"
         "b/",
         false},
        {"https://dl.example.com/a\tb/", false},
        {"https://dl.example.com/#/", false},
        {"https:/dl.example.com/", false},
        {"https:dl.example.com/", false},
    };
    for (const Case& c : cases) {
        ServiceSettings settings = Valid();
        settings.downloadUrl = c.address;
        const qv::ServiceConfigResult result = CheckServiceSettings(settings);
        // Only acceptance is compared, not the wording. The other settings are valid, so any
        // problem here is about the address.
        EXPECT_EQ(result.problems.empty(), c.accepted)
            << c.address << ": " << Joined(result.problems);
    }
}

TEST(ServiceConfig, ListingKeyAndSecondsFormsAreDecidedAsTheyAlwaysWere) {
    // 32 bytes are 256 bits. At 6 bits a character they need 43 characters, and one "=" fills the
    // last group of four.
    const std::string key = Base64Of(KeyBytes(32));  // 44 characters, one "="
    const std::string unpadded = key.substr(0, key.size() - 1);
    struct KeyCase {
        std::string value;
        bool accepted;
    };
    // 43 characters carry 258 bits, so the last two mean nothing. The encoding ends in "k", and
    // "l" differs from it only in those two bits, so that row still gives the same key. With 42
    // characters and "==" the padding is in order, but only 31 bytes come out. White space is
    // refused in any place, unlike around a number of seconds.
    const KeyCase keys[] = {
        {key, true},
        {unpadded, true},                       // padding may be left out
        {unpadded.substr(0, 42) + "l=", true},  // unused low bits are not looked at
        {key + "=", false},
        {unpadded.substr(0, 42) + "==", false},
        {key.substr(0, 20) + "=" + key.substr(21), false},
        {"=" + key, false},
        {key + "A", false},
        {" " + key, false},
        {key + "\n", false},
        {key.substr(0, 40) + "\n" + key.substr(40), false},
        {std::string(key).replace(key.find('+'), 1, "-"), false},  // the URL alphabet
        {std::string(key).replace(0, 1, "Ä"), false},
    };
    // The row for the URL alphabet exchanges a "+" for a "-", so the bytes of KeyBytes must go on
    // producing one.
    ASSERT_NE(key.find('+'), std::string::npos);
    for (const KeyCase& c : keys) {
        ServiceSettings settings = Valid();
        settings.listingPublicKey = c.value;
        const qv::ServiceConfigResult result = CheckServiceSettings(settings);
        EXPECT_EQ(result.problems.empty(), c.accepted)
            << c.value << ": " << Joined(result.problems);
        if (c.accepted) {
            // Every accepted spelling has to decode to the same 32 bytes, with no byte lost where
            // padding was left out.
            EXPECT_EQ(result.config.listingPublicKey, KeyBytes(32)) << c.value;
        }
    }

    struct SecondsCase {
        const char* value;
        // 0 can stand for a refusal because 0 seconds is never an accepted value.
        int seconds;  // 0: refused
    };
    // ASCII white space around the number, one plus sign and any number of leading zeros are
    // accepted. The range ends at 86,400 seconds, one day. Digits of other scripts, a no-break
    // space, exponents and hexadecimal are refused, and so are the values too large for a 32-bit
    // integer, which must not wrap round into the range.
    const SecondsCase seconds[] = {
        {"5", 5},
        {" 5", 5},
        {"5 ", 5},
        {"\t5\n", 5},
        {"\v5\f", 5},
        {"+5", 5},
        {"05", 5},
        {"00000000000000000000005", 5},
        {"86400", 86400},
        {"86401", 0},
        {"-0", 0},
        {"+-5", 0},
        {"+ 5", 0},
        {"1 0", 0},
        {"0x10", 0},
        {"1e1", 0},
        {"５", 0},
        {"٥", 0},
        {"\xc2\xa0"
         "5",
         0},
        {"5s", 0},
        {"2147483648", 0},
        {"99999999999999999999999", 0},
        {"+", 0},
    };
    for (const SecondsCase& c : seconds) {
        ServiceSettings settings = Valid();
        // The stall timeout is used because its range is the wider one: 86,400 here against 600
        // for connecting.
        settings.stallTimeoutSeconds = c.value;
        const qv::ServiceConfigResult result = CheckServiceSettings(settings);
        EXPECT_EQ(result.problems.empty(), c.seconds != 0)
            << c.value << ": " << Joined(result.problems);
        // After a refusal nothing is said about the limit in the config; it is only to be used
        // when there are no problems.
        if (c.seconds != 0) {
            EXPECT_EQ(result.config.stallLimit.count(), c.seconds) << c.value;
        }
    }
}

// The rate a transfer must keep up: 4096 bytes a second unless the file or the environment
// says otherwise; 0 leaves only the floor of 1024 bytes a window.
TEST(ServiceConfig, TheMinimumRateComesFromTheFileOrTheEnvironment) {
    EXPECT_EQ(CheckServiceSettings(Valid()).config.minimumRateBytesPerSecond, 4096);
    const qv::test::TempDir folder;
    folder.write(QStringLiteral("QVLauncher.ini"),
                 "[Service]\nAccessKey=" + QByteArray::fromStdString(kKey) +
                     "\nminimumratebytespersecond=1000\n");
    const auto rate = [&](const Environment& environment) {
        const qv::ServiceConfigResult result =
            qv::LoadServiceConfig(qv::ToUtf8(folder.path()), environment);
        EXPECT_TRUE(result.problems.empty()) << Joined(result.problems);
        return result.config.minimumRateBytesPerSecond;
    };
    EXPECT_EQ(rate({}), 1000);
    EXPECT_EQ(rate({{"QV_MINIMUM_RATE_BYTES_PER_SECOND", "0"}}), 0);
    EXPECT_EQ(rate({{"QV_MINIMUM_RATE_BYTES_PER_SECOND", " 1073741824 "}}), 1073741824);
}

// The environment's values lose the white space around them, Unicode's included, and bytes
// that are no UTF-8 become replacement characters, which no address or key accepts.
TEST(ServiceConfig, EnvironmentValuesAreTrimmedAndRepaired) {
    const Environment environment{
        {"QV_ACCESS_KEY", "\xe3\x80\x80\xc2\xa0 " + kKey + "\t\xe2\x80\xa8"},
        {"QV_DOWNLOAD_URL", "\xc2\x85https://env.example/\r\n"},
        {"QV_PRIMARY_LISTING_URL", "https://env.example/\xff/quorvane/"},
        {"QV_STALL_TIMEOUT_SECONDS",
         "\xe2\x80\x8b"
         "5"},  // a zero-width space is no space
        {"UNRELATED", "x"},
    };
    const ServiceSettings read = qv::SettingsFrom(Valid(), qv::IniText{}, environment);
    EXPECT_EQ(read.accessKey, kKey);
    EXPECT_EQ(read.downloadUrl, "https://env.example/");
    EXPECT_EQ(read.primaryListingUrl, "https://env.example/\xef\xbf\xbd/quorvane/");
    EXPECT_EQ(read.stallTimeoutSeconds,
              "\xe2\x80\x8b"
              "5");
    const qv::ServiceConfigResult result = CheckServiceSettings(read);
    ASSERT_EQ(result.problems.size(), 1u) << Joined(result.problems);
    EXPECT_TRUE(Contains(result.problems.front(), "StallTimeoutSeconds"));
    // A value of white space alone says nothing.
    const ServiceSettings blank =
        qv::SettingsFrom(Valid(), qv::IniText{}, {{"QV_DOWNLOAD_URL", " \xe3\x80\x80 "}});
    EXPECT_EQ(blank.downloadUrl, Valid().downloadUrl);
}

}  // namespace
