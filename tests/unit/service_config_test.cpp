#include "update/service_config.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using qv::CheckServiceSettings;
using qv::ServiceSettings;

const QString kKey = QStringLiteral("0123abcd-4567-89ef-0123456789ab-cdef-0a1b");

ServiceSettings Valid() {
    return {QStringLiteral("https://cdn.example.com/quorvane/"),
            QStringLiteral("https://www.example.com/download/?file="),
            QStringLiteral("https://dl.example.com/"),
            kKey,
            QString(),
            QString(),
            QString(),
            {}};
}

QByteArray KeyBytes(int size) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(i * 7);
    return bytes;
}

TEST(ServiceConfig, AcceptsTheFormsOfEachAddress) {
    ServiceSettings settings = Valid();
    settings.primaryListingUrl = QStringLiteral("https://127.0.0.1:8443/mirror/quorvane/");
    settings.downloadUrl = QStringLiteral("https://dl.example.com/files/");
    settings.stallTimeoutSeconds = QStringLiteral("2");
    settings.connectTimeoutSeconds = QStringLiteral("600");
    settings.listingPublicKey = QString::fromLatin1(KeyBytes(32).toBase64());
    const qv::ServiceConfigResult result = CheckServiceSettings(settings);
    ASSERT_TRUE(result.problems.isEmpty()) << result.problems.join('\n').toStdString();
    EXPECT_EQ(result.config.primaryListingUrl, settings.primaryListingUrl);
    EXPECT_EQ(result.config.fallbackListingUrl, settings.fallbackListingUrl);
    EXPECT_EQ(result.config.downloadUrl, settings.downloadUrl);
    EXPECT_EQ(result.config.accessKey, kKey);
    EXPECT_EQ(result.config.stallLimit, std::chrono::seconds(2));
    EXPECT_EQ(result.config.connectLimit, std::chrono::seconds(600));
    EXPECT_EQ(CheckServiceSettings(Valid()).config.stallLimit, std::chrono::seconds(60));
    EXPECT_EQ(CheckServiceSettings(Valid()).config.connectLimit, std::chrono::seconds(21));
    EXPECT_EQ(result.config.listingPublicKey, KeyBytes(32));
    EXPECT_TRUE(CheckServiceSettings(Valid()).config.listingPublicKey.isEmpty());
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
        {"key upper case", [](ServiceSettings& s) { s.accessKey = kKey.toUpper(); }, "AccessKey"},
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
        {"listing key of 31 bytes",
         [](ServiceSettings& s) { s.listingPublicKey = KeyBytes(31).toBase64(); },
         "ListingPublicKey"},
        {"listing key of 33 bytes",
         [](ServiceSettings& s) { s.listingPublicKey = KeyBytes(33).toBase64(); },
         "ListingPublicKey"},
        {"listing key not base64",
         [](ServiceSettings& s) {
             s.listingPublicKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh*=";
         },
         "ListingPublicKey"},
        {"listing key as hexadecimal",
         [](ServiceSettings& s) { s.listingPublicKey = KeyBytes(32).toHex(); }, "ListingPublicKey"},
    };
    for (const Case& c : cases) {
        ServiceSettings settings = Valid();
        c.breakIt(settings);
        const qv::ServiceConfigResult result = CheckServiceSettings(settings);
        ASSERT_EQ(result.problems.size(), 1) << c.what;
        const QString text = qv::ServiceConfigProblemText(result.problems);
        EXPECT_TRUE(text.contains(QLatin1String(c.named))) << c.what << ": " << text.toStdString();
        if (!settings.accessKey.isEmpty()) {
            EXPECT_FALSE(text.contains(settings.accessKey)) << c.what;
        }
    }
}

TEST(ServiceConfig, FileOverridesBuiltInAndEnvironmentOverridesFile) {
    const qv::test::TempDir folder;
    folder.write(QStringLiteral("QVLauncher.ini"),
                 "[Service]\n"
                 "PrimaryListingUrl=https://file.example/quorvane/\n"
                 "DownloadUrl=https://file.example/\n"
                 "AccessKey=" +
                     kKey.toUtf8() +
                     "\n"
                     "StallTimeoutSeconds=5\n"
                     "ConnectTimeoutSeconds=7\n");
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QV_DOWNLOAD_URL"), QStringLiteral("https://env.example/"));
    environment.insert(QStringLiteral("QV_STALL_TIMEOUT_SECONDS"), QStringLiteral("2"));
    environment.insert(QStringLiteral("QV_CONNECT_TIMEOUT_SECONDS"), QStringLiteral("3"));
    environment.insert(QStringLiteral("QV_FALLBACK_LISTING_URL"), QString());  // empty: no say

    const qv::ServiceConfigResult result = qv::LoadServiceConfig(folder.path(), environment);
    ASSERT_TRUE(result.problems.isEmpty()) << result.problems.join('\n').toStdString();
    EXPECT_EQ(result.config.primaryListingUrl, QStringLiteral("https://file.example/quorvane/"));
    EXPECT_EQ(result.config.fallbackListingUrl, qv::BuiltInServiceSettings().fallbackListingUrl);
    EXPECT_EQ(result.config.downloadUrl, QStringLiteral("https://env.example/"));
    EXPECT_EQ(result.config.accessKey, kKey);
    EXPECT_EQ(result.config.stallLimit, std::chrono::seconds(2));
    EXPECT_EQ(result.config.connectLimit, std::chrono::seconds(3));

    // The file's value stands when the environment says nothing.
    environment.remove(QStringLiteral("QV_CONNECT_TIMEOUT_SECONDS"));
    EXPECT_EQ(qv::LoadServiceConfig(folder.path(), environment).config.connectLimit,
              std::chrono::seconds(7));
}

TEST(ServiceConfig, AQuotedValueIsCutToTwoHundredCharacters) {
    const QString longValue = QStringLiteral("https://") + QString(200000, u'x');
    struct Case {
        const char* what;
        void (*breakIt)(ServiceSettings&, const QString&);
    };
    const Case cases[] = {
        {"address", [](ServiceSettings& s, const QString& v) { s.downloadUrl = v; }},
        {"seconds", [](ServiceSettings& s, const QString& v) { s.stallTimeoutSeconds = v; }},
        {"listing key", [](ServiceSettings& s, const QString& v) { s.listingPublicKey = v; }},
    };
    for (const Case& c : cases) {
        ServiceSettings settings = Valid();
        c.breakIt(settings, longValue);
        const qv::ServiceConfigResult result = CheckServiceSettings(settings);
        ASSERT_EQ(result.problems.size(), 1) << c.what;
        const QString& problem = result.problems.first();
        EXPECT_TRUE(problem.contains(longValue.left(200) + QStringLiteral("…"))) << c.what;
        EXPECT_FALSE(problem.contains(longValue.left(201))) << c.what;
        EXPECT_TRUE(problem.contains(QStringLiteral("200008 characters"))) << c.what;
        EXPECT_LT(problem.size(), 600) << c.what;
    }
    // A value of 200 characters is quoted whole, and a cut never splits a character in two.
    ServiceSettings exact = Valid();
    exact.downloadUrl = QStringLiteral("https://") + QString(192, u'y');
    EXPECT_TRUE(CheckServiceSettings(exact).problems.first().contains(
        QStringLiteral("\"") + exact.downloadUrl + QStringLiteral("\"")));
    ServiceSettings astral = Valid();
    astral.downloadUrl = QString(199, u'z') + QStringLiteral("😀😀");
    const QString problem = CheckServiceSettings(astral).problems.first();
    EXPECT_TRUE(problem.contains(QString(199, u'z') + QStringLiteral("…")))
        << problem.toStdString();
}

TEST(ServiceConfig, AnIniFileThatIsNotUsableTextIsReportedAsSuch) {
    struct Case {
        const char* what;
        QByteArray content;  // null: QVLauncher.ini is a folder
        const char* says;
    };
    const QByteArray ini = "[Service]\r\nAccessKey=" + kKey.toUtf8() + "\r\n";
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
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QV_ACCESS_KEY"), kKey);
        const qv::ServiceConfigResult result = qv::LoadServiceConfig(folder.path(), environment);
        ASSERT_EQ(result.problems.size(), 1) << c.what;
        const QString& problem = result.problems.first();
        EXPECT_TRUE(problem.contains(QLatin1String(c.says)))
            << c.what << ": " << problem.toStdString();
        EXPECT_TRUE(problem.contains(path)) << c.what;
        EXPECT_FALSE(problem.contains(QStringLiteral("AccessKey"))) << c.what;
    }
    // UTF-8, with or without its mark, is read as it always was.
    for (const QByteArray& good : {ini, QByteArray("\xef\xbb\xbf") + ini}) {
        const qv::test::TempDir folder;
        folder.write(QStringLiteral("QVLauncher.ini"), good);
        const qv::ServiceConfigResult result = qv::LoadServiceConfig(folder.path(), {});
        EXPECT_TRUE(result.problems.isEmpty()) << result.problems.join('\n').toStdString();
    }
}

TEST(ServiceConfig, AnIniFileThatCannotBeOpenedIsReportedAsSuch) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const qv::test::TempDir folder;
    const QString path = folder.write(QStringLiteral("QVLauncher.ini"), "[Service]\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    const qv::ServiceConfigResult result = qv::LoadServiceConfig(folder.path(), {});
    ASSERT_EQ(result.problems.size(), 1);
    EXPECT_TRUE(result.problems.first().contains(QStringLiteral("cannot be read")))
        << result.problems.first().toStdString();
}

TEST(ServiceConfig, BuiltInEndpointsAreValidButThereIsNoKey) {
    const qv::test::TempDir folder;  // no QVLauncher.ini
    const qv::ServiceConfigResult withoutKey = qv::LoadServiceConfig(folder.path(), {});
    ASSERT_EQ(withoutKey.problems.size(), 1);
    EXPECT_TRUE(withoutKey.problems.first().startsWith(QStringLiteral("AccessKey")));

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QV_ACCESS_KEY"), kKey);
    EXPECT_TRUE(qv::LoadServiceConfig(folder.path(), environment).problems.isEmpty());
}

TEST(ServiceConfig, NamesInTheFileMatchWithoutCaseAndNoMistakeGoesUnnoticed) {
    const QByteArray key = KeyBytes(32).toBase64();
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
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QV_ACCESS_KEY"), kKey);
        const qv::ServiceConfigResult result = qv::LoadServiceConfig(folder.path(), environment);
        const std::string shown = c.text.toStdString();
        if (c.problem == nullptr) {
            EXPECT_TRUE(result.problems.isEmpty())
                << shown << ": " << result.problems.join('\n').toStdString();
            EXPECT_EQ(result.config.listingPublicKey, KeyBytes(32)) << shown;
            continue;
        }
        ASSERT_EQ(result.problems.size(), 1)
            << shown << ": " << result.problems.join('\n').toStdString();
        EXPECT_TRUE(result.problems.first().contains(QString::fromUtf8(c.problem)))
            << shown << ": " << result.problems.first().toStdString();
    }
}

TEST(ServiceConfig, NoSettingSwitchesABuiltInKeyOff) {
    const qv::test::TempDir folder;
    folder.write(QStringLiteral("QVLauncher.ini"), "[Service]\nListingPublicKey=\n");
    ServiceSettings base = Valid();
    base.listingPublicKey = QString::fromLatin1(KeyBytes(32).toBase64());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QV_LISTING_PUBLIC_KEY"), QString());
    const ServiceSettings read = qv::ReadServiceSettings(
        base, QDir(folder.path()).filePath(QStringLiteral("QVLauncher.ini")), environment);
    EXPECT_EQ(CheckServiceSettings(read).config.listingPublicKey, KeyBytes(32));

    // Another key may be named instead.
    const QByteArray other = KeyBytes(32).toBase64().replace('A', 'B');
    environment.insert(QStringLiteral("QV_LISTING_PUBLIC_KEY"), QString::fromLatin1(other));
    const ServiceSettings overridden = qv::ReadServiceSettings(base, QString(), environment);
    EXPECT_EQ(overridden.listingPublicKey, QString::fromLatin1(other));
}

}  // namespace
