// qvpublish: the listing's text and name rules as tables, then the real program on real
// folders: what it writes, what it refuses (writing nothing), and the signing key.

#include "platform/linux/unique_fd.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/qvpublish_runner.h"
#include "tools/qvpublish/listing_format.h"
#include "tools/qvpublish/listing_history.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <openssl/evp.h>
#include <simdjson.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

using qv::publish::IsoUtcMilliseconds;
using qv::publish::ListingEntry;
using qv::publish::ListingJson;
using qv::publish::LookAlikeOf;
using qv::publish::NameProblem;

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

TEST(ListingFormat, NamesThatPassForTheLaunchersFilesAreFound) {
    const std::pair<const char*, const char*> cases[] = {
        {"qv.exe", nullptr},
        {"sk4d.dll", nullptr},
        {"internet_test.txt", nullptr},
        {"QV.exe", "qv.exe"},
        {"Qv.EXE", "qv.exe"},
        {"SK4D.DLL", "sk4d.dll"},
        {"sk4d.dII", "sk4d.dll"},            // capital I for l
        {"sk4d.d1l", "sk4d.dll"},            // one for l
        {"q\xd0\xb5.exe", nullptr},          // Cyrillic e, but "qe.exe" is not "qv.exe"
        {"qv.\xd0\xb5x\xd0\xb5", "qv.exe"},  // Cyrillic e twice
        {"qv\xe2\x80\xa4"
         "exe",
         "qv.exe"},                       // one dot leader
        {"\xef\xbd\x91v.exe", "qv.exe"},  // full-width q
        {"sk\xef\xbc\x94"
         "d.dll",
         "sk4d.dll"},                      // full-width 4
        {"qv\xe2\x80\x8b.exe", "qv.exe"},  // zero-width space
        {"int\xd0\xb5rn\xd0\xb5t_t\xd0\xb5st.txt", "internet_test.txt"},
        {"internet_test.TXT", "internet_test.txt"},
        {"\xce\x9f\xce\xbd.exe", nullptr},  // Greek "Ov": o-v, not q-v
        {"qv.exe.bak", nullptr},
        {"qv.ex", nullptr},
        {"sk4d.dll.old", nullptr},
        {"readme.txt", nullptr},
        {"\xff.exe", nullptr},
    };
    for (const auto& [name, imitated] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LookAlikeOf(name),
                  imitated ? std::optional<std::string_view>(imitated) : std::nullopt);
    }
}

TEST(ListingHistory, DatesMoveForwardWhenAndOnlyWhenTheContentChanges) {
    using qv::publish::CarryDatesForward;
    using qv::publish::PreviousListing;
    const std::int64_t now = 1797415872000;  // 2026-12-16T10:11:12Z
    const std::int64_t before = now - 86400000;
    const PreviousListing previous = {{"qv.exe", {before, "aa", {}}},
                                      {"sk4d.dll", {before, "bb", {}}}};
    struct Case {
        const char* name;
        ListingEntry scanned;  // lastChangedMs: the file's modification time
        std::int64_t listed;   // the LastChanged written
        bool refused;
    };
    const Case cases[] = {
        {"same content, touched later", {"qv.exe", now, 1, "aa"}, before, false},
        {"same content, copied with an older time", {"qv.exe", 1000, 1, "aa"}, before, false},
        {"new content, newer time", {"qv.exe", now, 1, "a2"}, now, false},
        {"new content, time kept by cp -p",
         {"qv.exe", before - 5000, 1, "a2"},
         before + 1000,
         false},
        {"new content, the very same time", {"qv.exe", before, 1, "a2"}, before + 1000, false},
        {"a file not listed before", {"new.txt", 1234, 1, "cc"}, 1234, false},
        {"four minutes ahead", {"qv.exe", now + 4 * 60000, 1, "a2"}, now + 4 * 60000, false},
        {"five minutes ahead", {"qv.exe", now + 5 * 60000, 1, "a2"}, now + 5 * 60000, false},
        {"past five minutes ahead", {"qv.exe", now + 5 * 60000 + 1, 1, "a2"}, 0, true},
        {"ten years ahead, content unchanged", {"qv.exe", now + 315360000000, 1, "aa"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ListingEntry> entries{c.scanned};
        const std::vector<std::string> problems = CarryDatesForward(entries, previous, now);
        if (c.refused) {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_TRUE(problems[0].starts_with(c.scanned.objectName + ": "));
            EXPECT_NE(problems[0].find("in the future"), std::string::npos) << problems[0];
        } else {
            EXPECT_TRUE(problems.empty());
            EXPECT_EQ(entries[0].lastChangedMs, c.listed);
        }
    }
}

TEST(ListingHistory, ReadsThePreviousListingAndSignatureFile) {
    using qv::publish::ReadPreviousListing;
    using qv::publish::ReadPreviousSignatures;
    const auto previous = ReadPreviousListing(
        "[{\"ObjectName\": \"qv.exe\", \"LastChanged\": \"2026-12-16T10:11:12.345Z\", "
        "\"Length\": 1, \"Sha256\": \"ab\"},\n"
        " {\"ObjectName\": \"no-digest\", \"LastChanged\": \"2026-12-16T10:11:12Z\"},\n"
        " {\"ObjectName\": \"bad-date\", \"LastChanged\": \"yesterday\", \"Sha256\": \"ab\"}]");
    ASSERT_TRUE(previous);
    EXPECT_EQ(*previous, (qv::publish::PreviousListing{{"qv.exe", {1797415872345, "ab", 1}}}));
    EXPECT_EQ(ReadPreviousListing("[]"), qv::publish::PreviousListing{});
    // Anything but an array of objects that carry ObjectName is some other file.
    const std::pair<const char*, const char*> notListings[] = {
        {"previous listing", "not JSON"},
        {"{}", "not a JSON array"},
        {"[1, 2, 3]", "element 0 of the array is not an object"},
        {"[{\"ObjectName\": \"qv.exe\"}, \"not an object\"]", "element 1 of the array is not"},
        {"[{\"ObjectName\": \"qv.exe\"}, {\"Name\": \"x\"}]", "element 1 of the array carries no"},
        {"[null]", "element 0 of the array is not an object"},
    };
    for (const auto& [text, reason] : notListings) {
        std::string problem;
        EXPECT_EQ(ReadPreviousListing(text, &problem), std::nullopt) << text;
        EXPECT_NE(problem.find(reason), std::string::npos) << text << ": " << problem;
    }

    const auto current = ReadPreviousSignatures("qvlisting-signature 2\n5 - x\n4 - y\n");
    ASSERT_TRUE(current);
    EXPECT_EQ(current->highestSerial, 5);
    EXPECT_EQ(current->records.size(), 2u);
    const auto legacy =
        ReadPreviousSignatures(QByteArray(64, '\x01').toBase64().toStdString() + "\n");
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->highestSerial, 0);
    EXPECT_TRUE(legacy->records.empty());
    EXPECT_EQ(ReadPreviousSignatures("AAAA\n"), std::nullopt);
    EXPECT_EQ(ReadPreviousSignatures(""), std::nullopt);
}

// ---- The program on real folders ----

using qv::test::QvPublish;
using qv::test::ToolRun;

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
        root.write(QStringLiteral("launcher/qv.exe"), "MZ main launcher.");
        root.write(QStringLiteral("launcher/sk4d.dll"), QByteArray(70000, 'x'));
        SetModificationTime(launcher + QStringLiteral("/qv.exe"), 1734343872, 345999999);
        SetModificationTime(launcher + QStringLiteral("/sk4d.dll"), 1734343800, 0);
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
            "  {\"ObjectName\": \"qv.exe\", \"LastChanged\": \"2024-12-16T10:11:12.345Z\", "
            "\"Length\": 17, \"Sha256\": \"%1\"},\n"
            "  {\"ObjectName\": \"sk4d.dll\", \"LastChanged\": \"2024-12-16T10:10:00.000Z\", "
            "\"Length\": 70000, \"Sha256\": \"%2\"}\n"
            "]\n")
            .arg(Sha256Hex("MZ main launcher."), Sha256Hex(QByteArray(70000, 'x')));
    EXPECT_EQ(QString::fromUtf8(qv::test::ReadFile(service.listing)), expected);
    // The web server reads it under another user; no temporary file is left behind.
    EXPECT_TRUE(QFileInfo(service.listing).permissions() & QFile::ReadOther);
    EXPECT_EQ(QDir(service.root.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("listing.json")});

    // Publishing again after a change replaces the listing.
    service.root.write(QStringLiteral("launcher/qv.exe"), "MZ newer!");
    ASSERT_EQ(QvPublish({service.launcher, QStringLiteral("--output"), service.listing}).exitCode,
              0);
    EXPECT_TRUE(qv::test::ReadFile(service.listing).contains("\"Length\": 9"));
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

// The record lines of a signature file, after its format's line.
QList<QByteArrayList> RecordsOf(const QByteArray& signatureFile) {
    QByteArrayList lines = signatureFile.split('\n');
    QList<QByteArrayList> records;
    if (lines.isEmpty() || lines.takeFirst() != "qvlisting-signature 2") return records;
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (const QByteArray& line : lines) records << line.split(' ');
    return records;
}

// True when `record` (serial, expiry, signature) is the key's signature of `listing`.
bool RecordVerifies(const QByteArray& publicKey, const QByteArrayList& record,
                    const QByteArray& listing) {
    return record.size() == 3 &&
           Verifies(publicKey, "qvlisting-v2\n" + record[0] + '\n' + record[1] + '\n' + listing,
                    record[2]);
}

TEST(QvPublishKeys, SignsTheListingsExactBytesUnderAPublishSerial) {
    qv::test::TempDir keys;
    const QString keyFile = keys.file(QStringLiteral("publisher.pem"));
    const QByteArray publicKey = PublicKeyOf(QvPublish({QStringLiteral("keygen"), keyFile}));
    ServiceFolder service;
    const ToolRun run = QvPublish({QStringLiteral("--sign"), keyFile, service.launcher});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("publish serial 1"))) << run.out.toStdString();
    const QByteArray listing = qv::test::ReadFile(service.listing);
    const QByteArray signature = qv::test::ReadFile(service.listing + QStringLiteral(".sig"));
    const QList<QByteArrayList> records = RecordsOf(signature);
    ASSERT_EQ(records.size(), 1) << signature.toStdString();
    EXPECT_EQ(records[0].mid(0, 2), (QByteArrayList{"1", "-"}));
    EXPECT_EQ(records[0].value(2).size(), 88);  // 64 bytes in base64
    EXPECT_TRUE(RecordVerifies(publicKey, records[0], listing));
    // The signature binds the bytes, the serial and the expiry.
    QByteArray changed = listing;
    changed[10] = changed[10] ^ 1;
    EXPECT_FALSE(RecordVerifies(publicKey, records[0], changed));
    EXPECT_FALSE(RecordVerifies(publicKey, {"2", "-", records[0].value(2)}, listing));
    EXPECT_FALSE(Verifies(publicKey, listing, records[0].value(2)));

    // Publishing later without the key would break every launcher that holds it: refused,
    // unless asked for; then the signature that no longer fits goes.
    service.root.write(QStringLiteral("launcher/qv.exe"), "MZ newer!");
    ToolRun unsignedRun = QvPublish({service.launcher});
    EXPECT_EQ(unsignedRun.exitCode, 1);
    EXPECT_TRUE(unsignedRun.err.contains(
        QStringLiteral("every launcher built or set up with the public key would refuse")))
        << unsignedRun.err.toStdString();
    EXPECT_TRUE(unsignedRun.err.contains(QStringLiteral("--unsigned")));
    EXPECT_EQ(qv::test::ReadFile(service.listing), listing);
    EXPECT_EQ(qv::test::ReadFile(service.listing + QStringLiteral(".sig")), signature);
    unsignedRun = QvPublish({QStringLiteral("--unsigned"), service.launcher});
    EXPECT_EQ(unsignedRun.exitCode, 0) << unsignedRun.err.toStdString();
    EXPECT_TRUE(qv::test::ReadFile(service.listing).contains("\"Length\": 9"));
    EXPECT_FALSE(QFile::exists(service.listing + QStringLiteral(".sig")));
    // Once unsigned, the next unsigned publish needs no flag.
    EXPECT_EQ(QvPublish({service.launcher}).exitCode, 0);
}

TEST(QvPublishKeys, EachPublishTakesTheNextSerialAndKeepsTheRecordOfTheListingItReplaces) {
    qv::test::TempDir keys;
    const QString keyFile = keys.file(QStringLiteral("publisher.pem"));
    const QByteArray publicKey = PublicKeyOf(QvPublish({QStringLiteral("keygen"), keyFile}));
    ServiceFolder service;
    const QString signatureFile = service.listing + QStringLiteral(".sig");
    const auto publish = [&](QStringList extra = {}) {
        const ToolRun run =
            QvPublish(extra << QStringLiteral("--sign") << keyFile << service.launcher);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return std::pair(qv::test::ReadFile(service.listing),
                         RecordsOf(qv::test::ReadFile(signatureFile)));
    };
    const auto [first, firstRecords] = publish();
    ASSERT_EQ(firstRecords.size(), 1);

    service.root.write(QStringLiteral("launcher/qv.exe"), "MZ second build");
    const auto [second, secondRecords] = publish();
    ASSERT_EQ(secondRecords.size(), 2);
    EXPECT_EQ(secondRecords[0].value(0), "2");
    EXPECT_TRUE(RecordVerifies(publicKey, secondRecords[0], second));
    EXPECT_EQ(secondRecords[1], firstRecords[0]);  // the replaced listing's record, as it was
    EXPECT_TRUE(RecordVerifies(publicKey, secondRecords[1], first));

    // --expires: the record carries the instant that many days ahead, and the signature
    // covers it.
    const QDateTime expected = QDateTime::currentDateTimeUtc().addDays(30);
    const auto [third, thirdRecords] = publish({QStringLiteral("--expires"), QStringLiteral("30")});
    ASSERT_EQ(thirdRecords.size(), 2);
    EXPECT_EQ(thirdRecords[0].value(0), "3");
    const QDateTime expiry =
        QDateTime::fromString(QString::fromLatin1(thirdRecords[0].value(1)), Qt::ISODate);
    EXPECT_TRUE(thirdRecords[0].value(1).endsWith('Z'));
    EXPECT_LE(std::abs(expiry.secsTo(expected)), 120) << thirdRecords[0].value(1).toStdString();
    EXPECT_TRUE(RecordVerifies(publicKey, thirdRecords[0], third));
    EXPECT_EQ(thirdRecords[1], secondRecords[0]);
    // Nothing changed: a new serial all the same, and both records vouch for the same bytes.
    const auto [fourth, fourthRecords] = publish();
    EXPECT_EQ(fourth, third);
    ASSERT_EQ(fourthRecords.size(), 2);
    EXPECT_EQ(fourthRecords[0].mid(0, 2), (QByteArrayList{"4", "-"}));
    EXPECT_EQ(fourthRecords[1], thirdRecords[0]);

    // A signature in the older single-line form counts as serial 0 on a service that predates
    // the publish record; its signature cannot be carried into the new form, which says so.
    ASSERT_TRUE(QFile::remove(service.launcher + QStringLiteral(".publish-record")));
    service.root.write(QStringLiteral("listing.json.sig"), QByteArray(86, 'A') + "==\n");
    ToolRun run = QvPublish({QStringLiteral("--sign"), keyFile, service.launcher});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("vouches for the listing being replaced")))
        << run.err.toStdString();
    const QList<QByteArrayList> fromOld = RecordsOf(qv::test::ReadFile(signatureFile));
    ASSERT_EQ(fromOld.size(), 1);
    EXPECT_EQ(fromOld[0].value(0), "1");

    // A signature file that is neither leaves the serial unknown: nothing is written.
    const QByteArray listingBefore = qv::test::ReadFile(service.listing);
    const QByteArray damaged = "qvlisting-signature 2\n7 - x\ngarbage\n";
    service.root.write(QStringLiteral("listing.json.sig"), damaged);
    service.root.write(QStringLiteral("launcher/qv.exe"), "MZ third build");
    run = QvPublish({QStringLiteral("--sign"), keyFile, service.launcher});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("is not a signature file")))
        << run.err.toStdString();
    EXPECT_EQ(qv::test::ReadFile(signatureFile), damaged);
    EXPECT_EQ(qv::test::ReadFile(service.listing), listingBefore);
}

TEST(QvPublishKeys, ExpiresTakesAWholeNumberOfDaysAndNeedsSigning) {
    ServiceFolder service;
    const QString keyFile = service.root.file(QStringLiteral("publisher.pem"));
    ASSERT_EQ(QvPublish({QStringLiteral("keygen"), keyFile}).exitCode, 0);
    const std::pair<QStringList, const char*> cases[] = {
        {{QStringLiteral("--expires"), QStringLiteral("30")}, "--expires needs --sign"},
        {{QStringLiteral("--sign"), keyFile, QStringLiteral("--expires"), QStringLiteral("0")},
         "from 1 to 36500"},
        {{QStringLiteral("--sign"), keyFile, QStringLiteral("--expires"), QStringLiteral("1.5")},
         "from 1 to 36500"},
        {{QStringLiteral("--sign"), keyFile, QStringLiteral("--expires"), QStringLiteral("36501")},
         "from 1 to 36500"},
        {{QStringLiteral("--sign"), keyFile, QStringLiteral("--expires"), QStringLiteral("1"),
          QStringLiteral("--expires"), QStringLiteral("2")},
         "given twice"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const ToolRun run = QvPublish(QStringList(args) << service.launcher);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(message))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(service.listing));
    }
}

// Each rename into the service's folder, in order, while qvpublish runs.
QStringList RenamesDuring(const QString& folder, const std::function<void()>& action) {
    const qv::UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!watch ||
        ::inotify_add_watch(watch.get(), QFile::encodeName(folder).constData(), IN_MOVED_TO) < 0) {
        ADD_FAILURE() << "inotify: " << std::strerror(errno);
        return {};
    }
    action();
    QStringList names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch.get(), buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len) names << QFile::decodeName(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    return names;
}

TEST(QvPublishKeys, WritesTheSignatureFileBeforeTheListing) {
    ServiceFolder service;
    qv::test::TempDir keys;
    const QString keyFile = keys.file(QStringLiteral("publisher.pem"));
    ASSERT_EQ(QvPublish({QStringLiteral("keygen"), keyFile}).exitCode, 0);
    // The first publish and a later one: each replaces the signature file first.
    for (int publish = 1; publish <= 2; ++publish) {
        SCOPED_TRACE(publish);
        service.root.write(QStringLiteral("launcher/qv.exe"), "MZ" + QByteArray::number(publish));
        const QStringList renames = RenamesDuring(service.root.path(), [&] {
            EXPECT_EQ(QvPublish({QStringLiteral("--sign"), keyFile, service.launcher}).exitCode, 0);
        });
        EXPECT_EQ(renames, (QStringList{QStringLiteral("launcher.publish-record"),
                                        QStringLiteral("listing.json.sig"),
                                        QStringLiteral("listing.json")}));
    }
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

// ---- What a publish must never do ----

QString ListedDate(const QByteArray& listing, const QString& name) {
    const QString text = QString::fromUtf8(listing);
    const QString marker = "{\"ObjectName\": \"" + name + "\", \"LastChanged\": \"";
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? QString() : text.mid(at + marker.size(), 24);
}

TEST(QvPublishProgram, CarriesDatesForwardFromTheListingItReplaces) {
    ServiceFolder service;
    ASSERT_EQ(QvPublish({service.launcher}).exitCode, 0);
    // A new build copied in with its old time kept (cp -p, tar x), and sk4d.dll touched but
    // unchanged.
    service.root.write(QStringLiteral("launcher/qv.exe"), "MZ next build");
    SetModificationTime(service.launcher + QStringLiteral("/qv.exe"), 1577836800, 0);  // 2020
    SetModificationTime(service.launcher + QStringLiteral("/sk4d.dll"), 1765000000, 0);
    ToolRun run = QvPublish({service.launcher});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QByteArray listing = qv::test::ReadFile(service.listing);
    EXPECT_EQ(ListedDate(listing, QStringLiteral("qv.exe")),
              QStringLiteral("2024-12-16T10:11:13.345Z"));
    EXPECT_EQ(ListedDate(listing, QStringLiteral("sk4d.dll")),
              QStringLiteral("2024-12-16T10:10:00.000Z"));

    // A clock ten years ahead on the machine that built qv.exe: refused, naming the file.
    service.root.write(QStringLiteral("launcher/qv.exe"), "MZ build from the future");
    const std::int64_t tenYears = QDateTime::currentSecsSinceEpoch() + 315360000;
    SetModificationTime(service.launcher + QStringLiteral("/qv.exe"), tenYears, 0);
    run = QvPublish({service.launcher});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("\n  qv.exe: its modification time lies more "
                                        "than five minutes in the future")))
        << run.err.toStdString();
    EXPECT_EQ(qv::test::ReadFile(service.listing), listing);

    // A listing that cannot be read gives no dates to carry: nothing is written.
    SetModificationTime(service.launcher + QStringLiteral("/qv.exe"), 1577836800, 0);
    service.root.write(QStringLiteral("listing.json"), "previous listing");
    run = QvPublish({service.launcher});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("is not a listing"))) << run.err.toStdString();
    EXPECT_EQ(qv::test::ReadFile(service.listing), "previous listing");
}

TEST(QvPublishKeys, NeverListsAPrivateKey) {
    qv::test::TempDir keys;
    const QString keyFile = keys.file(QStringLiteral("publisher.pem"));
    ASSERT_EQ(QvPublish({QStringLiteral("keygen"), keyFile}).exitCode, 0);
    const QByteArray key = qv::test::ReadFile(keyFile);
    const QString sign = QStringLiteral("--sign");
    struct Case {
        const char* name;
        std::function<void(const QString& launcher)> plant;
        bool signing;
        const char* problem;  // nullptr: published
    };
    const Case cases[] = {
        {"hard link of the key",
         [&](const QString& launcher) {
             ASSERT_EQ(::link(QFile::encodeName(keyFile).constData(),
                              QFile::encodeName(launcher + "/backup.pem").constData()),
                       0);
         },
         true, "backup.pem: is the signing key"},
        {"link to the key",
         [&](const QString& launcher) { QFile::link(keyFile, launcher + "/key"); }, true,
         "key: is the signing key"},
        {"copy of the key",
         [&](const QString& launcher) { QFile::copy(keyFile, launcher + "/copy.txt"); }, true,
         "copy.txt: holds a PEM private key"},
        {"copy of the key, publishing unsigned",
         [&](const QString& launcher) { QFile::copy(keyFile, launcher + "/copy.txt"); }, false,
         "copy.txt: holds a PEM private key"},
        {"another kind of private key",
         [](const QString& launcher) {
             QFile file(launcher + "/id_rsa");
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAA=\n");
         },
         false, "id_rsa: holds a PEM private key"},
        {"a key across two reads",
         [&](const QString& launcher) {
             QFile file(launcher + "/bundle.dat");
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(65536 - 7, 'x') + key);
         },
         true, "bundle.dat: holds a PEM private key"},
        {"a public key is fine",
         [](const QString& launcher) {
             QFile file(launcher + "/ca.pem");
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(
                 "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA=\n-----END PUBLIC KEY-----\n");
         },
         true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceFolder service;
        c.plant(service.launcher);
        QStringList args{service.launcher};
        if (c.signing) args = QStringList{sign, keyFile} + args;
        const ToolRun run = QvPublish(args);
        if (!c.problem) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("\n  ") + QString::fromUtf8(c.problem)))
            << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(service.listing));
        EXPECT_FALSE(QFile::exists(service.listing + QStringLiteral(".sig")));
    }
}

TEST(QvPublishKeys, WarnsWhenOthersCanReadTheKey) {
    qv::test::TempDir keys;
    const QString keyFile = keys.file(QStringLiteral("publisher.pem"));
    ASSERT_EQ(QvPublish({QStringLiteral("keygen"), keyFile}).exitCode, 0);
    const std::pair<mode_t, bool> cases[] = {
        {0600, false}, {0400, false}, {0640, true}, {0604, true}};
    for (const auto& [mode, warned] : cases) {
        SCOPED_TRACE(mode);
        ServiceFolder service;
        ASSERT_EQ(::chmod(QFile::encodeName(keyFile).constData(), mode), 0);
        const ToolRun run = QvPublish({QStringLiteral("--sign"), keyFile, service.launcher});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err.contains(QStringLiteral("can be read by other users")), warned)
            << run.err.toStdString();
    }
}

TEST(QvPublishProgram, WritesFilesTheWebServerCanReadWhateverTheUmask) {
    ServiceFolder service;
    const QString keyFile = service.root.file(QStringLiteral("publisher.pem"));
    ASSERT_EQ(QvPublish({QStringLiteral("keygen"), keyFile}).exitCode, 0);
    const mode_t previous = ::umask(077);  // the child inherits it
    const ToolRun run = QvPublish({QStringLiteral("--sign"), keyFile, service.launcher});
    ::umask(previous);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const QString& path : {service.listing, service.listing + QStringLiteral(".sig")}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u) << path.toStdString();
    }
}

TEST(QvPublishProgram, AFolderGivenThroughALinkGetsTheListingBesideItself) {
    qv::test::TempDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("www/launcher")));
    root.write(QStringLiteral("www/launcher/qv.exe"), "MZ main launcher");
    ASSERT_TRUE(QFile::link(QStringLiteral("www/launcher"), root.file(QStringLiteral("current"))));
    const ToolRun run = QvPublish({QStringLiteral("current")}, root.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(root.file(QStringLiteral("www/listing.json"))));
    EXPECT_FALSE(QFile::exists(root.file(QStringLiteral("listing.json"))));
}

TEST(QvPublishProgram, WarnsOfNamesThatOnlyLookLikeTheLaunchersFiles) {
    ServiceFolder service;
    QFile::rename(service.launcher + QStringLiteral("/qv.exe"),
                  service.launcher + QStringLiteral("/QV.exe"));
    service.root.write(QStringLiteral("launcher/sk4d.dII"), "x");
    const ToolRun run = QvPublish({service.launcher});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("warning: QV.exe looks like qv.exe")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("warning: sk4d.dII looks like sk4d.dll")));
    EXPECT_FALSE(run.err.contains(QStringLiteral("warning: sk4d.dll")));
}

}  // namespace
