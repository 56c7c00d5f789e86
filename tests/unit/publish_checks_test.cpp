// What qvpublish refuses to publish, as pure rules: the signing key in its usual forms, archives,
// builds that cannot run, and the publish record that keeps the serial.

#include "tools/qvpublish/content_checks.h"
#include "tools/qvpublish/publish_record.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using qv::publish::ArchiveKind;
using qv::publish::BuildFacts;
using qv::publish::BuildProblem;
using qv::publish::ChooseSerial;
using qv::publish::KeySeed;
using qv::publish::PrivateKeyFinder;

KeySeed TestSeed() {
    KeySeed seed{};
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<unsigned char>(0xA0 + i);
    return seed;
}

std::string SeedBytes() {
    const KeySeed seed = TestSeed();
    return std::string(reinterpret_cast<const char*>(seed.data()), seed.size());
}

// An Ed25519 key's PKCS#8 DER form, as `openssl pkey -outform DER` writes it.
std::string Pkcs8Der() {
    return std::string("\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20", 16) +
           SeedBytes();
}

std::string Base64(const std::string& bytes) {
    return QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString();
}

// The finder's verdict on `content` fed in pieces of `piece` bytes.
std::optional<std::string> FindKey(const std::string& content, bool keyKnown,
                                   std::size_t piece = 4096) {
    PrivateKeyFinder finder(keyKnown ? std::optional<KeySeed>(TestSeed()) : std::nullopt);
    for (std::size_t at = 0; at < content.size(); at += piece)
        finder.Feed(std::string_view(content).substr(at, piece));
    return finder.Found();
}

TEST(PrivateKeyFinder, FindsTheKeyInEveryFormItIsKeptIn) {
    const std::string der = Pkcs8Der();
    const std::string wrapped = Base64(der).insert(30, "\r\n");
    struct Case {
        const char* what;
        std::string content;
        bool keyKnown;
        const char* found;  // nullptr: nothing found
    };
    const Case cases[] = {
        {"PEM", "-----BEGIN PRIVATE KEY-----\nMC4CAQAw\n-----END PRIVATE KEY-----\n", false,
         "a PEM private key"},
        {"PEM of another kind", "x-----BEGIN OPENSSH PRIVATE KEY-----\n", false,
         "a PEM private key"},
        {"PEM with a long label", "-----BEGIN " + std::string(40, 'X') + " PRIVATE KEY-----", false,
         "a PEM private key"},
        {"DER", der, false, "an Ed25519 private key in DER form"},
        {"DER inside other bytes", "junk" + der + "junk", true,
         "an Ed25519 private key in DER form"},
        {"DER in base64", Base64(der) + "\n", false,
         "the base64 of an Ed25519 private key in DER form"},
        {"DER in base64, wrapped", wrapped, false,
         "the base64 of an Ed25519 private key in DER form"},
        {"DER in base64 after one byte", Base64("x" + der), false,
         "the base64 of an Ed25519 private key in DER form"},
        {"DER in base64 after two bytes", Base64("xy" + der), false,
         "the base64 of an Ed25519 private key in DER form"},
        {"the raw seed", SeedBytes(), true, "the signing key's private bytes"},
        {"the raw seed inside a build", std::string(5000, 'M') + SeedBytes(), true,
         "the signing key's private bytes"},
        {"the seed in base64", Base64(SeedBytes()) + "\n", true,
         "the signing key's private bytes in base64"},
        {"the seed in base64 after a byte", Base64("z" + SeedBytes()), true,
         "the signing key's private bytes in base64"},
        {"a public key", "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA\n", true, nullptr},
        {"most of the seed", SeedBytes().substr(0, 31), true, nullptr},
        {"other bytes", std::string(70000, 'x'), true, nullptr},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {std::size_t(4096), std::size_t(7), std::size_t(1)}) {
            SCOPED_TRACE(std::string(c.what) + ", fed " + std::to_string(piece) + " at a time");
            const auto found = FindKey(c.content, c.keyKnown, piece);
            EXPECT_EQ(found, c.found ? std::optional<std::string>(c.found) : std::nullopt);
        }
    }
}

TEST(ArchiveKind, TellsArchivesByTheirMagicNumbers) {
    std::string tar(512, '\0');
    tar.replace(257, 6, std::string("ustar\0", 6));
    const std::pair<std::string, const char*> cases[] = {
        {tar, "tar"},
        {std::string("\x1f\x8b\x08\x00", 4), "gzip"},
        {"PK\x03\x04rest", "zip"},
        {std::string("PK\x05\x06\0\0", 6), "zip"},
        {"7z\xbc\xaf\x27\x1c\x00\x04", "7z"},
        {std::string("\xfd"
                     "7zXZ\x00\x00",
                     7),
         "xz"},
        {"\x28\xb5\x2f\xfd", "zstd"},
        {"BZh91AY&SY", "bzip2"},
        {"BZh is a word", nullptr},
        {"MZ\x90\x00", nullptr},
        {"\x7f"
         "ELF",
         nullptr},
        {tar.substr(0, 260), nullptr},  // cut before the magic
        {"", nullptr},
        {"PK", nullptr},
    };
    for (const auto& [head, kind] : cases) {
        SCOPED_TRACE(
            QByteArray(head.data(), qsizetype(head.size())).left(12).toHex().toStdString());
        EXPECT_EQ(ArchiveKind(head), kind ? std::optional<std::string_view>(kind) : std::nullopt);
    }
}

TEST(BuildProblem, RefusesBuildsThatCannotBeRight) {
    struct Case {
        BuildFacts facts;
        bool allowShrink;
        const char* problem;  // nullptr: none
    };
    const Case cases[] = {
        {{"qv.exe", 0, "", std::nullopt}, false, "qv.exe: is empty (0 bytes)"},
        {{"qv.exe", 0, "", std::nullopt}, true, "qv.exe: is empty (0 bytes)"},
        {{"sk4d.dll", 0, "", 1000}, true, "sk4d.dll: is empty (0 bytes)"},
        {{"internet_test.txt", 0, "", std::nullopt}, false, nullptr},
        {{"qv.exe", 4, "text", std::nullopt}, false, "qv.exe: is no program"},
        {{"qv.exe", 4, "#!/b", std::nullopt}, false, "qv.exe: is no program"},
        {{"qv.exe", 4, "MZ\x90\x00", std::nullopt}, false, nullptr},
        {{"qv.exe", 4,
          "\x7f"
          "ELF",
          std::nullopt},
         false,
         nullptr},
        {{"sk4d.dll", 4, "text", std::nullopt}, false, nullptr},
        {{"qv.exe", 50000, "MZ", 210000},
         false,
         "qv.exe: is 50000 bytes, less than half the 210000 bytes of the build it replaces"},
        {{"qv.exe", 50000, "MZ", 210000}, true, nullptr},
        {{"sk4d.dll", 499, "x", 1000}, false, "sk4d.dll: is 499 bytes, less than half the 1000"},
        {{"sk4d.dll", 500, "x", 1000}, false, nullptr},  // half is not less than half
        {{"notes.txt", 1, "x", 3}, false, "notes.txt: is 1 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.facts.name) + " " + std::to_string(c.facts.length));
        const std::string problem = BuildProblem(c.facts, c.allowShrink);
        if (!c.problem) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_TRUE(problem.starts_with(c.problem)) << problem;
        }
    }
    EXPECT_NE(BuildProblem({"sk4d.dll", 1, "x", 9}, false).find("--allow-shrink"),
              std::string::npos);
}

TEST(PublishRecord, ReadsWhatItWritesAndNothingElse) {
    using qv::publish::PublishRecord;
    using qv::publish::ReadRecord;
    using qv::publish::WriteRecord;
    const PublishRecord records[] = {
        {0, false, std::nullopt, ""},
        {7, true, qv::SignatureRecord{7, std::nullopt, std::string(86, 'A') + "=="},
         "[\n  {\"ObjectName\": \"qv.exe\"}\n]\n"},
        {9, false, std::nullopt, "listing 3\nwith lines that look like the record's own\n"},
    };
    for (const PublishRecord& record : records) {
        const std::string text = WriteRecord(record);
        EXPECT_EQ(ReadRecord(text), record) << text;
        EXPECT_EQ(ReadRecord(text.substr(0, text.size() - 1)), std::nullopt) << "cut short";
        EXPECT_EQ(ReadRecord(text + "x"), std::nullopt) << "longer";
    }
    for (const char* bad :
         {"", "qvpublish-record 2\n", "qvpublish-record 1\nhighest-serial -1\n",
          "qvpublish-record 1\nhighest-serial 1\nlast-publish maybe\nlisting 0\n",
          "qvpublish-record 1\nhighest-serial x\nlast-publish signed\nlisting 0\n",
          "qvpublish-record 1\nhighest-serial 1\nlast-publish signed\n"
          "listing-record 1 - short\nlisting 0\n"}) {
        EXPECT_EQ(ReadRecord(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(qv::publish::RecordPathFor("/srv/release/launcher/"),
              "/srv/release/launcher.publish-record");
}

TEST(ChooseSerial, RaisesButNeverLowersOrRepeats) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t recorded, inSignatureFile;
        std::optional<std::int64_t> requested;
        std::int64_t serial;  // 0: refused
    };
    const Case cases[] = {
        {0, 0, std::nullopt, 1},
        {4, 0, std::nullopt, 5},  // the signature file was deleted
        {2, 6, std::nullopt, 7},
        {0, 3, std::nullopt, 4},  // a service older than the record
        {4, 0, 10, 10},
        {4, 0, 5, 5},
        {4, 0, 4, 0},
        {4, 0, 1, 0},
        {4, 9, 8, 0},
        {kMax, 0, std::nullopt, 0},
        {kMax - 1, 0, std::nullopt, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.recorded) + " " + std::to_string(c.inSignatureFile) + " " +
                     (c.requested ? std::to_string(*c.requested) : "-"));
        const qv::publish::SerialChoice choice =
            ChooseSerial(c.recorded, c.inSignatureFile, c.requested);
        EXPECT_EQ(choice.serial, c.serial);
        EXPECT_EQ(choice.problem.empty(), c.serial != 0) << choice.problem;
    }
    EXPECT_NE(ChooseSerial(4, 0, 3).problem.find("is not above 4"), std::string::npos);
}

TEST(UnsignedProblem, AnUnsignedPublishAfterASignedOneNeedsToBeAskedFor) {
    using qv::publish::UnsignedProblem;
    EXPECT_EQ(UnsignedProblem(false, false, "x"), "");
    EXPECT_EQ(UnsignedProblem(true, true, "x"), "");
    const std::string problem = UnsignedProblem(true, false, "so says R");
    EXPECT_NE(problem.find("so says R"), std::string::npos);
    EXPECT_NE(problem.find("every launcher built or set up with the public key would refuse"),
              std::string::npos);
    EXPECT_NE(problem.find("--unsigned"), std::string::npos);
}

}  // namespace
