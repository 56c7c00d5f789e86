// qvpublish: the listing's text and name rules as tables, then the real program on real
// folders: what it writes, what it refuses (writing nothing), and the signing key.

#include "tests/support/temp_dir.h"
#include "tools/qvpublish/listing_format.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <openssl/evp.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using qv::publish::IsoUtcMilliseconds;
using qv::publish::ListingEntry;
using qv::publish::ListingJson;
using qv::publish::NameProblem;

const QString kQvPublish = QStringLiteral(QV_BIN_DIR "/qvpublish");

TEST(ListingFormat, ModificationTimesAsIsoUtcWithMilliseconds) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1797415872345, "2026-12-16T10:11:12.345Z"},
        {-1, "1969-12-31T23:59:59.999Z"},  // before 1970 rounds down, not toward zero
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {253402300799999, "9999-12-31T23:59:59.999Z"},
        {-62135596800000, "0001-01-01T00:00:00.000Z"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(IsoUtcMilliseconds(ms), std::optional<std::string>(text)) << ms;
    }
    EXPECT_EQ(IsoUtcMilliseconds(253402300800000), std::nullopt);  // year 10000
    EXPECT_EQ(IsoUtcMilliseconds(-62135596800001), std::nullopt);  // year 0
}

TEST(ListingFormat, NamesTheListingAndTheDownloadAddressCanCarry) {
    for (const char* good : {"qv.exe", "sk4d.dll", "internet_test.txt", ".hidden", "a+b(1)~!.dat",
                             "说明.txt", "x:y@z=1;2&3,'$*"}) {
        EXPECT_EQ(NameProblem(good), "") << good;
    }
    const std::pair<std::string_view, const char*> bad[] = {
        {"", "empty"},
        {".", "not a file name"},
        {"..", "not a file name"},
        {"a b", "' '"},
        {"a?q=1", "'?'"},
        {"a#b", "'#'"},
        {"100%", "'%'"},
        {"a\\b", "'\\'"},
        {"a\"b", "'\"'"},
        {"<x>", "'<'"},
        {"a\tb", "control character"},
        {"a\x7f", "control character"},
        {"a\xc2\x85", "control character"},  // C1 NEXT LINE
        {"\xff.exe", "not valid UTF-8"},
        {"\xc0\xaf", "not valid UTF-8"},          // overlong '/'
        {"\xed\xa0\x80", "not valid UTF-8"},      // a lone surrogate
        {"\xe4\xb8", "not valid UTF-8"},          // cut off
        {"\xf4\x90\x80\x80", "not valid UTF-8"},  // past U+10FFFF
    };
    for (const auto& [name, reason] : bad) {
        EXPECT_NE(NameProblem(name).find(reason), std::string::npos)
            << QByteArray(name.data(), qsizetype(name.size())).toHex().toStdString() << " -> "
            << NameProblem(name);
    }
}

TEST(ListingFormat, EntriesInByteOrderOneALine) {
    const std::string text = ListingJson({
        {"sk4d.dll", 1797415872000, 1000, std::string(64, 'b')},
        {"Zeta", 0, 0, std::string(64, 'c')},
        {"qv.exe", 1797415872345, 3000000000, std::string(64, 'a')},
    });
    const std::string expected =
        "[\n"
        "  {\"ObjectName\": \"Zeta\", \"LastChanged\": \"1970-01-01T00:00:00.000Z\", "
        "\"Length\": 0, \"Sha256\": \"" +
        std::string(64, 'c') +
        "\"},\n"
        "  {\"ObjectName\": \"qv.exe\", \"LastChanged\": \"2026-12-16T10:11:12.345Z\", "
        "\"Length\": 3000000000, \"Sha256\": \"" +
        std::string(64, 'a') +
        "\"},\n"
        "  {\"ObjectName\": \"sk4d.dll\", \"LastChanged\": \"2026-12-16T10:11:12.000Z\", "
        "\"Length\": 1000, \"Sha256\": \"" +
        std::string(64, 'b') +
        "\"}\n"
        "]\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(ListingJson({}), "[]\n");
    // Whatever a name holds, the text stays JSON that gives the name back.
    const std::string odd = ListingJson({{"q\"uote\\back\x01", 0, 1, "00"}});
    simdjson::dom::parser parser;
    std::string_view name;
    ASSERT_EQ(parser.parse(odd).at(0)["ObjectName"].get(name), simdjson::SUCCESS) << odd;
    EXPECT_EQ(name, "q\"uote\\back\x01");
}

// ---- The program on real folders ----

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun QvPublish(const QStringList& arguments, const QString& workingFolder = {}) {
    QProcess process;
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
    process.start(kQvPublish, arguments);
    ToolRun run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void SetModificationTime(const QString& path, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0)
        << path.toStdString();
}

QString Sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A service folder: launcher/ with two files of known times, the listing to go beside it.
struct ServiceFolder {
    qv::test::TempDir root;
    QString launcher = root.file(QStringLiteral("launcher"));
    QString listing = root.file(QStringLiteral("listing.json"));
    ServiceFolder() {
        QDir(root.path()).mkdir(QStringLiteral("launcher"));
        root.write(QStringLiteral("launcher/qv.exe"), "new main launcher");
        root.write(QStringLiteral("launcher/sk4d.dll"), QByteArray(70000, 'x'));
        SetModificationTime(launcher + QStringLiteral("/qv.exe"), 1797415872, 345999999);
        SetModificationTime(launcher + QStringLiteral("/sk4d.dll"), 1797415800, 0);
    }
};

TEST(QvPublishProgram, WritesTheListingBesideTheFolder) {
    ServiceFolder service;
    // A relative folder with a trailing slash, as operators type it.
    const ToolRun run = QvPublish({QStringLiteral("launcher/")}, service.root.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("2 entries"))) << run.out.toStdString();
    const QString expected =
        QStringLiteral(
            "[\n"
            "  {\"ObjectName\": \"qv.exe\", \"LastChanged\": \"2026-12-16T10:11:12.345Z\", "
            "\"Length\": 17, \"Sha256\": \"%1\"},\n"
            "  {\"ObjectName\": \"sk4d.dll\", \"LastChanged\": \"2026-12-16T10:10:00.000Z\", "
            "\"Length\": 70000, \"Sha256\": \"%2\"}\n"
            "]\n")
            .arg(Sha256Hex("new main launcher"), Sha256Hex(QByteArray(70000, 'x')));
    EXPECT_EQ(QString::fromUtf8(qv::test::ReadFile(service.listing)), expected);
    // The web server reads it under another user; no temporary file is left behind.
    EXPECT_TRUE(QFileInfo(service.listing).permissions() & QFile::ReadOther);
    EXPECT_EQ(QDir(service.root.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("listing.json")});

    // Publishing again after a change replaces the listing.
    service.root.write(QStringLiteral("launcher/qv.exe"), "newer");
    ASSERT_EQ(QvPublish({service.launcher, QStringLiteral("--output"), service.listing}).exitCode,
              0);
    EXPECT_TRUE(qv::test::ReadFile(service.listing).contains("\"Length\": 5"));
}

TEST(QvPublishProgram, AnEmptyFolderGivesAnEmptyListing) {
    ServiceFolder service;
    QFile::remove(service.launcher + QStringLiteral("/qv.exe"));
    QFile::remove(service.launcher + QStringLiteral("/sk4d.dll"));
    ASSERT_EQ(QvPublish({service.launcher}).exitCode, 0);
    EXPECT_EQ(qv::test::ReadFile(service.listing), "[]\n");
}

TEST(QvPublishProgram, RefusesWhatTheListingCannotCarryAndWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(ServiceFolder&, QStringList&)> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"missing folder",
         [](ServiceFolder& s, QStringList& args) { args = {s.root.file(QStringLiteral("nope"))}; },
         "does not exist"},
        {"a file, not a folder",
         [](ServiceFolder& s, QStringList& args) {
             args = {s.launcher + QStringLiteral("/qv.exe"), QStringLiteral("--output"), s.listing};
         },
         "is not a folder"},
        {"sub-folder",
         [](ServiceFolder& s, QStringList&) { QDir(s.launcher).mkdir(QStringLiteral("old")); },
         "old: is a sub-folder"},
        {"link to a folder",
         [](ServiceFolder& s, QStringList&) {
             QFile::link(s.root.path(), s.launcher + QStringLiteral("/up"));
         },
         "up: is a sub-folder"},
        {"broken link",
         [](ServiceFolder& s, QStringList&) {
             QFile::link(s.root.file(QStringLiteral("gone")), s.launcher + QStringLiteral("/gone"));
         },
         "gone: cannot be read"},
        {"named pipe",
         [](ServiceFolder& s, QStringList&) {
             ::mkfifo(QFile::encodeName(s.launcher + QStringLiteral("/pipe")).constData(), 0600);
         },
         "pipe: is not a regular file"},
        {"name with a space",
         [](ServiceFolder& s, QStringList&) {
             s.root.write(QStringLiteral("launcher/read me.txt"), "x");
         },
         "read me.txt: the name contains ' '"},
        {"name with a query mark",
         [](ServiceFolder& s, QStringList&) { s.root.write(QStringLiteral("launcher/a?b"), "x"); },
         "a?b: the name contains '?'"},
        {"name that is not UTF-8",
         [](ServiceFolder& s, QStringList&) {
             const QByteArray path = QFile::encodeName(s.launcher) + "/\xff\xfe.dll";
             ::close(::open(path.constData(), O_WRONLY | O_CREAT, 0644));
         },
         "not valid UTF-8"},
        {"listing inside the folder",
         [](ServiceFolder& s, QStringList& args) {
             args = {QStringLiteral("--output"), s.launcher + QStringLiteral("/listing.json"),
                     s.launcher};
         },
         "would lie inside the folder it lists"},
        {"output folder missing",
         [](ServiceFolder& s, QStringList& args) {
             args = {QStringLiteral("--output"), s.root.file(QStringLiteral("no/listing.json")),
                     s.launcher};
         },
         "cannot write"},
        {"output is a folder",
         [](ServiceFolder& s, QStringList& args) {
             args = {QStringLiteral("--output"), s.root.path(), s.launcher};
         },
         "cannot replace"},
        {"no folder", [](ServiceFolder&, QStringList& args) { args = {}; }, "no folder given"},
        {"two folders",
         [](ServiceFolder& s, QStringList& args) {
             args = {s.launcher, s.launcher};
         },
         "only one folder"},
        {"unknown option",
         [](ServiceFolder& s, QStringList& args) {
             args = {QStringLiteral("--force"), s.launcher};
         },
         "unknown option --force"},
        {"option without its value",
         [](ServiceFolder&, QStringList& args) { args = {QStringLiteral("--output")}; },
         "--output needs a file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceFolder service;
        // A listing already in place stays as it was.
        service.root.write(QStringLiteral("listing.json"), "previous listing");
        QStringList args = {service.launcher};
        c.arrange(service, args);
        const ToolRun run = QvPublish(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_EQ(qv::test::ReadFile(service.listing), "previous listing");
        EXPECT_EQ(QDir(service.root.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("listing.json")});
    }
}

TEST(QvPublishProgram, ReportsEveryProblemAtOnce) {
    ServiceFolder service;
    QDir(service.launcher).mkdir(QStringLiteral("b-old"));
    service.root.write(QStringLiteral("launcher/a#1"), "x");
    const ToolRun run = QvPublish({service.launcher});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("\n  a#1: ")) &&
                run.err.contains(QStringLiteral("\n  b-old: ")))
        << run.err.toStdString();
}

// ---- The signing key ----

QByteArray PublicKeyOf(const ToolRun& keygen) {
    return QByteArray::fromBase64(keygen.out.trimmed().toLatin1(),
                                  QByteArray::AbortOnBase64DecodingErrors);
}

bool Verifies(const QByteArray& publicKey, const QByteArray& message,
              const QByteArray& signatureB64) {
    const QByteArray signature = QByteArray::fromBase64(signatureB64.trimmed());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    std::size_t(publicKey.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return key && ctx &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            std::size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            std::size_t(message.size())) == 1;
}

TEST(QvPublishKeys, KeygenMakesAPrivateKeyOnceAndPrintsItsPublicKey) {
    qv::test::TempDir keys;
    const QString keyFile = keys.file(QStringLiteral("publisher.pem"));
    const ToolRun made = QvPublish({QStringLiteral("keygen"), keyFile});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(made.out.size(), 45);  // 44 base64 characters and the line end
    EXPECT_EQ(PublicKeyOf(made).size(), 32);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const QByteArray first = qv::test::ReadFile(keyFile);
    EXPECT_TRUE(first.startsWith("-----BEGIN PRIVATE KEY-----"));

    const ToolRun again = QvPublish({QStringLiteral("keygen"), keyFile});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("File exists"))) << again.err.toStdString();
    EXPECT_EQ(qv::test::ReadFile(keyFile), first);

    // A planted link is not followed either.
    QFile::link(keys.file(QStringLiteral("target")), keys.file(QStringLiteral("link.pem")));
    EXPECT_EQ(QvPublish({QStringLiteral("keygen"), keys.file(QStringLiteral("link.pem"))}).exitCode,
              1);
    EXPECT_FALSE(QFile::exists(keys.file(QStringLiteral("target"))));

    const ToolRun shown = QvPublish({QStringLiteral("public-key"), keyFile});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out, made.out);
}

TEST(QvPublishKeys, SignsTheListingsExactBytes) {
    qv::test::TempDir keys;
    const QString keyFile = keys.file(QStringLiteral("publisher.pem"));
    const QByteArray publicKey = PublicKeyOf(QvPublish({QStringLiteral("keygen"), keyFile}));
    ServiceFolder service;
    const ToolRun run = QvPublish({QStringLiteral("--sign"), keyFile, service.launcher});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QByteArray listing = qv::test::ReadFile(service.listing);
    const QByteArray signature = qv::test::ReadFile(service.listing + QStringLiteral(".sig"));
    EXPECT_EQ(signature.size(), 89);  // 88 base64 characters of 64 bytes, one line
    EXPECT_TRUE(signature.endsWith('\n') && signature.count('\n') == 1);
    EXPECT_TRUE(Verifies(publicKey, listing, signature));
    QByteArray changed = listing;
    changed[10] = changed[10] ^ 1;
    EXPECT_FALSE(Verifies(publicKey, changed, signature));

    // Publishing later without the key leaves the old signature, and says it no longer fits.
    service.root.write(QStringLiteral("launcher/qv.exe"), "newer");
    const ToolRun unsignedRun = QvPublish({service.launcher});
    EXPECT_EQ(unsignedRun.exitCode, 0);
    EXPECT_TRUE(unsignedRun.err.contains(QStringLiteral("no longer matches")))
        << unsignedRun.err.toStdString();
}

TEST(QvPublishKeys, AKeyThatCannotSignWritesNothing) {
    qv::test::TempDir keys;
    keys.write(QStringLiteral("garbage.pem"), "not a key\n");
    QProcess rsa;
    rsa.start(QStringLiteral("openssl"),
              {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"),
               QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
               QStringLiteral("-out"), keys.file(QStringLiteral("ec.pem"))});
    ASSERT_TRUE(rsa.waitForFinished(30000) && rsa.exitCode() == 0);
    const std::pair<QString, const char*> cases[] = {
        {keys.file(QStringLiteral("missing.pem")), "cannot open the key file"},
        {keys.file(QStringLiteral("garbage.pem")), "is not an unencrypted PEM private key"},
        {keys.file(QStringLiteral("ec.pem")), "another kind than Ed25519"},
    };
    for (const auto& [keyFile, message] : cases) {
        SCOPED_TRACE(message);
        ServiceFolder service;
        const ToolRun run = QvPublish({QStringLiteral("--sign"), keyFile, service.launcher});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(message))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(service.listing));
    }
    // A private key inside the published folder would be served to everyone.
    ServiceFolder service;
    const QString inside = service.launcher + QStringLiteral("/publisher.pem");
    ASSERT_EQ(QvPublish({QStringLiteral("keygen"), inside}).exitCode, 0);
    const ToolRun run = QvPublish({QStringLiteral("--sign"), inside, service.launcher});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("lies in the folder being published")));
    EXPECT_FALSE(QFile::exists(service.listing));
}

}  // namespace
