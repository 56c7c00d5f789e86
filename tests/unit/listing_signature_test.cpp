// The signature file beside the listing: its format, and which listing a launcher takes from
// it (good signature, serial not below the one already used, not expired), as tables. The
// signatures are made here with OpenSSL and the file written by hand, so the format is checked
// against its description, not against the code that reads it.

#include "update/listing_signature.h"
#include "tests/support/test_signing_key.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using qv::ListingVerdict;
using qv::SignatureRecord;

// Checks the signature file in two halves: its text format, and the choice of a listing based on
// it. The format tests feed literal files to ReadSignatureFile, write what was read back with
// WriteSignatureFile, and pin the exact bytes that SignedMessage gives for signing. The decision
// tests sign small listings with fresh keys through Record, join the lines under a header, and
// hand listing, file, public key, highest serial used and a fixed clock to DecideSignedListing.
// Since the clock is an argument, expiry is tested to the second without waiting. A refused file
// or listing is an expected result here, given as nullopt or a verdict.
const std::string kSig88 = std::string(86, 'A') + "==";  // 64 zero bytes

// The first five cases are read and the others must give nullopt for the whole file, never a
// partial list. Most refused cases change one detail of a good line, so a reader that grows more
// lenient fails at a named case.
TEST(SignatureFileFormat, ReadsOnlyTheVersionedFormat) {
    const std::string h = "qvlisting-signature 2\n";
    struct Case {
        const char* name;
        std::string text;
        // Holds nullopt where the file must be refused; a list keeps the order of the lines, so
        // the newest record of a publish stays first.
        std::optional<std::vector<SignatureRecord>> records;
    };
    // The limits are tried from both sides: serial 9223372036854775807 is the largest signed
    // 64-bit value and is read, while one more is refused. 2027 is no leap year, so February 29 is
    // no date in it. The signature field is not decoded at this stage, which is why "s" and "x"
    // are enough in cases that must be read.
    const Case cases[] = {
        {"one record without expiry", h + "1 - " + kSig88 + "\n", {{{1, std::nullopt, kSig88}}}},
        {"no line break at the end", h + "1 - " + kSig88, {{{1, std::nullopt, kSig88}}}},
        {"CR LF line ends",
         "qvlisting-signature 2\r\n12 - " + kSig88 + "\r\n",
         {{{12, std::nullopt, kSig88}}}},
        {"expiry, and the previous record",
         h + "9223372036854775807 2027-01-01T00:00:00Z " + kSig88 + "\n7 - x\n",
         {{{9223372036854775807, 1798761600, kSig88}, {7, std::nullopt, "x"}}}},
        {"last instant of 9999", h + "3 9999-12-31T23:59:59Z s\n", {{{3, 253402300799, "s"}}}},
        {"empty", "", std::nullopt},
        {"header only", h, std::nullopt},
        {"another version", "qvlisting-signature 3\n1 - s\n", std::nullopt},
        {"the older single line", kSig88 + "\n", std::nullopt},
        {"serial 0", h + "0 - s\n", std::nullopt},
        {"leading zero", h + "01 - s\n", std::nullopt},
        {"negative serial", h + "-1 - s\n", std::nullopt},
        {"signed serial", h + "+1 - s\n", std::nullopt},
        {"serial past 63 bits", h + "9223372036854775808 - s\n", std::nullopt},
        {"no such day", h + "1 2027-02-29T00:00:00Z s\n", std::nullopt},
        {"hour 24", h + "1 2027-02-28T24:00:00Z s\n", std::nullopt},
        {"no zone", h + "1 2027-01-01T00:00:00 s\n", std::nullopt},
        {"milliseconds", h + "1 2027-01-01T00:00:00.000Z s\n", std::nullopt},
        {"before 1970", h + "1 1969-12-31T23:59:59Z s\n", std::nullopt},
        {"lower-case z", h + "1 2027-01-01T00:00:00z s\n", std::nullopt},
        {"empty expiry", h + "1  s\n", std::nullopt},
        {"a fourth field", h + "1 - s t\n", std::nullopt},
        {"no signature", h + "1 - \n", std::nullopt},
        {"tab for space", h + "1\t- s\n", std::nullopt},
        {"blank line between", h + "1 - s\n\n2 - s\n", std::nullopt},
        {"blank line at the end", h + "1 - s\n\n", std::nullopt},
        {"header with a space after", "qvlisting-signature 2 \n1 - s\n", std::nullopt},
        {"nine records",
         h +
             [] {
                 std::string lines;
                 // Gives the lines "1 - s" to "9 - s", each of a form that is read elsewhere in
                 // this table; nine of them together must still refuse the file instead of giving
                 // the first few.
                 for (int i = 1; i <= 9; ++i) lines += std::to_string(i) + " - s\n";
                 return lines;
             }(),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::ReadSignatureFile(c.text), c.records);
        // What reads back is written back the same way.
        if (c.records && c.text.ends_with('\n') && c.text.find('\r') == std::string::npos) {
            // The writer ends lines with LF and closes the last one, so the case with CR LF and
            // the one without a final line break cannot come back byte for byte; the condition
            // above leaves them out.
            EXPECT_EQ(qv::WriteSignatureFile(*c.records), c.text);
        }
    }
}

TEST(SignatureFileFormat, ExpiryTextAndSignedMessage) {
    // Both ends of the range are tried: 0 is the first instant that has a text and 253402300799
    // the last. One second later is the year 10000, which no longer fits four digits, and -1 lies
    // before 1970; both give nullopt, while a missing expiry gives "-".
    const std::pair<std::optional<std::int64_t>, std::optional<std::string>> expiries[] = {
        {std::nullopt, "-"},
        {0, "1970-01-01T00:00:00Z"},
        {1798761599, "2026-12-31T23:59:59Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& [instant, text] : expiries) EXPECT_EQ(qv::ExpiryText(instant), text);
    // The listing follows the expiry line as it is, with its own line break and nothing added
    // after it.
    EXPECT_EQ(qv::SignedMessage(7, std::nullopt, "[]\n"), "qvlisting-v2\n7\n-\n[]\n");
    // The listing holds a zero byte, so both strings are built with a length; from a plain literal
    // they would end at that byte. The 40 counts 13 bytes for the version line, 3 for "12" and its
    // break, 21 for the expiry line and 3 for the listing.
    EXPECT_EQ(qv::SignedMessage(12, 1798761600, std::string("a\0b", 3)),
              std::string("qvlisting-v2\n12\n2027-01-01T00:00:00Z\na\0b", 40));
    // Serial 0 and an expiry before 1970 are values the reader refuses too, so the writer must
    // throw and not produce a file that cannot be read back.
    const SignatureRecord unwritable[] = {{0, std::nullopt, "s"}, {1, -5, "s"}};
    for (const SignatureRecord& record : unwritable)
        EXPECT_THROW(qv::WriteSignatureFile({&record, 1}), std::invalid_argument);
}

// ---- Which listing is taken ----

using qv::test::Key;
using qv::test::PublicKeyOf;
using qv::test::SignBase64;

// One record line as the publisher writes it; `expiry` is the text, "-" for none.
std::string Record(const Key& key, std::int64_t serial, const std::string& expiry,
                   const std::string& listing) {
    // The message is spelled out here and not taken from qv::SignedMessage, so these signatures do
    // not depend on the code under test. Its first line differs from the header of the file, and a
    // signature made over the wrong one does not verify.
    const std::string message =
        "qvlisting-v2\n" + std::to_string(serial) + "\n" + expiry + "\n" + listing;
    // Serial and expiry stand in the line as plain text and are also part of the signed message,
    // so changing either in the file breaks the signature. Two cases below rely on this.
    return std::to_string(serial) + " " + expiry + " " + SignBase64(key, message) + "\n";
}

TEST(SignedListingDecision, TakesAVerifiedRecordNotOlderThanTheLastAndNotExpired) {
    const Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    const Key other(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    // Key generation gives null on failure; the test stops here, before anything is signed with a
    // missing key.
    ASSERT_TRUE(key && other);
    const std::string h = "qvlisting-signature 2\n";
    const std::string oldListing = "[{\"ObjectName\": \"qv.exe\", \"Length\": 1}]\n";
    // Has the same length as the old listing and differs in one digit, so only the signature can
    // tell which record belongs to which listing.
    const std::string newListing = "[{\"ObjectName\": \"qv.exe\", \"Length\": 2}]\n";
    const std::int64_t now = 1798761600;  // 2027-01-01T00:00:00Z
    // The three expiry texts lie one second before `now`, exactly on it and one second after it,
    // so the cases find the exact second at which a record expires.
    const std::string past = "2026-12-31T23:59:59Z";
    const std::string atNow = "2027-01-01T00:00:00Z";
    const std::string soon = "2027-01-01T00:00:01Z";
    // A publish: the new listing's record, then the one of the listing it replaced.
    const std::string published =
        h + Record(key, 6, "-", newListing) + Record(key, 5, "-", oldListing);
    // Signs the listing bytes alone, without version line, serial or expiry. It must not pass as a
    // record's signature, nor as a whole file by itself.
    const std::string legacySignature = SignBase64(key, oldListing);
    struct Case {
        const char* name;
        std::string listing;
        std::string file;
        // The highest serial used so far, with 0 standing for none. A record with this same serial
        // is still taken; only a lower one is Older.
        std::int64_t highest;
        ListingVerdict verdict;
        // The serial of the record that was taken, and 0 with every verdict other than Accepted.
        std::int64_t serial;
    };
    // The altered files are cut out of good lines. Dropping the first character of "5 - ..." and
    // putting "9" before it changes only the serial. For the removed expiry, 2 + 20 + 1 characters
    // are skipped, which leaves the signature to follow "5 - ". The first 40 characters of a
    // record are "5 - " and 36 of the signature's 88.
    const Case cases[] = {
        {"first listing ever", oldListing, h + Record(key, 5, "-", oldListing), 0,
         ListingVerdict::Accepted, 5},
        {"the same serial again", oldListing, h + Record(key, 5, "-", oldListing), 5,
         ListingVerdict::Accepted, 5},
        {"a later serial", oldListing, h + Record(key, 5, "-", oldListing), 4,
         ListingVerdict::Accepted, 5},
        {"a replayed older serial", oldListing, h + Record(key, 5, "-", oldListing), 6,
         ListingVerdict::Older, 0},
        {"expiry passed", oldListing, h + Record(key, 5, past, oldListing), 0,
         ListingVerdict::Expired, 0},
        {"expiry now", oldListing, h + Record(key, 5, atNow, oldListing), 0,
         ListingVerdict::Expired, 0},
        {"expiry a second ahead", oldListing, h + Record(key, 5, soon, oldListing), 0,
         ListingVerdict::Accepted, 5},
        {"older and expired: older said", oldListing, h + Record(key, 5, past, oldListing), 6,
         ListingVerdict::Older, 0},
        {"mid-publish: the replaced listing", oldListing, published, 5, ListingVerdict::Accepted,
         5},
        {"mid-publish: the new listing", newListing, published, 5, ListingVerdict::Accepted, 6},
        {"after the new one, the replaced one is older", oldListing, published, 6,
         ListingVerdict::Older, 0},
        {"republished unchanged: the higher serial", oldListing,
         h + Record(key, 6, "-", oldListing) + Record(key, 5, "-", oldListing), 0,
         ListingVerdict::Accepted, 6},
        {"the newer record expired, the older still good", oldListing,
         h + Record(key, 6, past, oldListing) + Record(key, 5, soon, oldListing), 0,
         ListingVerdict::Accepted, 5},
        {"no record for these bytes", newListing + " ", published, 0, ListingVerdict::NotVerified,
         0},
        {"another key", oldListing, h + Record(other, 5, "-", oldListing), 0,
         ListingVerdict::NotVerified, 0},
        {"serial changed after signing", oldListing,
         h + "9" + Record(key, 5, "-", oldListing).substr(1), 0, ListingVerdict::NotVerified, 0},
        {"expiry taken off after signing", oldListing,
         h + "5 - " +
             Record(key, 5, past, oldListing).substr(std::string("5 ").size() + past.size() + 1),
         0, ListingVerdict::NotVerified, 0},
        {"a signature of the bare listing", oldListing, h + "5 - " + legacySignature + "\n", 0,
         ListingVerdict::NotVerified, 0},
        {"the older single-line file", oldListing, legacySignature + "\n", 0,
         ListingVerdict::NotVerified, 0},
        {"a good record in a malformed file", oldListing,
         h + Record(key, 5, "-", oldListing) + "junk\n", 0, ListingVerdict::NotVerified, 0},
        {"signature cut short", oldListing,
         h + Record(key, 5, "-", oldListing).substr(0, 40) + "\n", 0, ListingVerdict::NotVerified,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The launcher's key is the same in every case, so the record signed with `other` is well
        // formed and fails on its signature alone.
        const qv::ListingDecision decision =
            qv::DecideSignedListing(c.listing, c.file, PublicKeyOf(key), c.highest, now);
        EXPECT_EQ(decision.verdict, c.verdict);
        EXPECT_EQ(decision.serial, c.serial);
    }
    // A key of the wrong size verifies nothing.
    EXPECT_EQ(qv::DecideSignedListing(oldListing, h + Record(key, 5, "-", oldListing),
                                      PublicKeyOf(key).substr(1), 0, now)
                  .verdict,
              ListingVerdict::NotVerified);
}

TEST(SignedListingDecision, AnyKeyTheRootListsSignsAndTheClockHasADaysGrace) {
    const Key current = qv::test::NewKey(), next = qv::test::NewKey(), revoked = qv::test::NewKey();
    // `revoked` is left out, so its signatures are genuine but count for nothing.
    const std::string keys[] = {PublicKeyOf(current), PublicKeyOf(next)};
    const std::string listing = "[]";
    const std::string h = "qvlisting-signature 2\n";
    const std::int64_t now = 1798761600;  // 2027-01-01T00:00:00Z
    // Moves the limit to 2026-12-31T00:00:00Z: a record that expired at that second is refused,
    // and one that expired a second later is still taken.
    const std::int64_t grace = 24 * 60 * 60;
    struct Case {
        const char* name;
        std::string file;
        ListingVerdict verdict;
    };
    const Case cases[] = {
        {"the first key listed", h + Record(current, 3, "-", listing), ListingVerdict::Accepted},
        {"the second key listed", h + Record(next, 3, "-", listing), ListingVerdict::Accepted},
        {"a key no longer listed", h + Record(revoked, 3, "-", listing),
         ListingVerdict::NotVerified},
        {"the revoked key's record beside a listed one",
         h + Record(revoked, 4, "-", listing) + Record(next, 3, "-", listing),
         ListingVerdict::Accepted},
        {"expired within the grace", h + Record(current, 3, "2026-12-31T00:00:01Z", listing),
         ListingVerdict::Accepted},
        {"expired a day ago", h + Record(current, 3, "2026-12-31T00:00:00Z", listing),
         ListingVerdict::Expired},
    };
    for (const Case& c : cases) {
        const qv::ListingDecision decision =
            qv::DecideSignedListing(listing, c.file, keys, 0, now, grace);
        EXPECT_EQ(decision.verdict, c.verdict) << c.name;
        // The revoked key's record carries serial 4, so expecting 3 also shows that a record which
        // does not verify lends its higher serial to nothing.
        EXPECT_EQ(decision.serial, c.verdict == ListingVerdict::Accepted ? 3 : 0) << c.name;
    }
    // With no keys at all, even a record properly signed by `current` must not verify.
    EXPECT_EQ(
        qv::DecideSignedListing(listing, h + Record(current, 3, "-", listing), {}, 0, now, grace)
            .verdict,
        ListingVerdict::NotVerified);
}

}  // namespace
