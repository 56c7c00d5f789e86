// What the update check does about each listed file: one row per rule, from the listing entry,
// the local file and what earlier runs remembered to the step and its reason.

#include "update/update_plan.h"

#include "update/listing_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using qv::FileAction;
using qv::FileReason;
using qv::LocalFile;
using qv::Sha256Digest;

constexpr std::int64_t kNowMs = 1'709'622'489'123;  // kT0, as UTC
const std::string kT0 = "2024-03-05T07:08:09.123";
constexpr std::int64_t kSize = 45;
const std::string kListedHex(64, 'a');
const std::string kOtherHex(64, '1');
const Sha256Digest kListed = [] {
    Sha256Digest digest{};
    digest.fill(0xaa);
    return digest;
}();
const Sha256Digest kOther = [] {
    Sha256Digest digest{};
    digest.fill(0x11);
    return digest;
}();

const LocalFile kMissing{};
const LocalFile kOtherSize{.present = true, .size = 23};
const LocalFile kListedBytes{.present = true, .size = kSize, .digest = kListed};
const LocalFile kSameSizeOtherBytes{.present = true, .size = kSize, .digest = kOther};
const LocalFile kSameSizeUnreadable{.present = true, .size = kSize};

std::string Digest(const std::string& hex) {
    return R"(, "Sha256": ")" + hex + '"';
}
// A listing entry; `length` and `more` are JSON as written.
std::string Launcher(const std::string& lastChanged = kT0, const std::string& length = "45",
                     const std::string& more = {}) {
    return R"({"ObjectName": "qv.exe", "LastChanged": ")" + lastChanged + R"(", "Length": )" +
           length + more + "}";
}
std::string Utility(const std::string& length = "45", const std::string& more = {}) {
    return R"({"ObjectName": "sk4d.dll", "LastChanged": ")" + kT0 + R"(", "Length": )" + length +
           more + "}";
}

struct Case {
    const char* name;
    std::string entry;
    LocalFile local = kSameSizeOtherBytes;  // its digest is handed over only when asked for
    qv::Remembered remembered{};
    bool signedListing = false;

    std::optional<FileAction> action{};  // nullopt: the entry names no file of interest
    FileReason reason = FileReason::UnreadableEntry;
    bool hashed = false;
    bool dateSetAside = false;
    bool forgetsRefusal = false;
    std::int64_t listedSize = kSize;
    std::int32_t barMaximum = kSize;
    std::optional<Sha256Digest> downloadDigest{};  // what a download must hash to
    std::string remembers = kT0;                   // LocalLC after a main launcher download
};

const Case kCases[] = {
    // --- Which entries name a file of interest ---
    {.name = "a name that differs in letter case",
     .entry = R"({"ObjectName": "QV.exe", "LastChanged": "2024-03-05T07:08:09.123", "Length": 1})"},
    {.name = "a utility name that differs in case", .entry = R"({"ObjectName": "Sk4d.dll"})"},
    {.name = "another file of the folder", .entry = R"({"ObjectName": "readme.txt", "Length": 1})"},
    {.name = "no ObjectName, whatever the rest",
     .entry = R"({"LastChanged": "x", "Length": "not a number", "Sha256": "no"})"},
    {.name = "a string naming the main launcher", .entry = R"("qv.exe")"},
    {.name = "an array", .entry = "[]"},
    {.name = "null", .entry = "null"},

    // --- The main launcher by presence, size and date ---
    {.name = "missing: downloaded whatever the dates say, the date kept as written",
     .entry = Launcher("2024-03-05T07:08:09.1234567"),
     .local = kMissing,
     .remembered = {.localLastChanged = "2099-01-01"},
     .action = FileAction::Download,
     .reason = FileReason::Missing,
     .remembers = "2024-03-05T07:08:09.1234567"},
    {.name = "no date remembered, the listed size",
     .entry = Launcher(),
     .action = FileAction::Keep,
     .reason = FileReason::SizeMatches},
    {.name = "no date remembered, another size",
     .entry = Launcher(),
     .local = kOtherSize,
     .action = FileAction::Download,
     .reason = FileReason::SizeDiffers},
    {.name = "no date remembered, a size that could not be read",
     .entry = Launcher(),
     .local = {.present = true, .size = -1},
     .action = FileAction::Download,
     .reason = FileReason::SizeDiffers},
    {.name = "a Length given as a string reads the same",
     .entry = Launcher(kT0, "\"45\""),
     .action = FileAction::Keep,
     .reason = FileReason::SizeMatches},
    {.name = "the remembered date, another size",
     .entry = Launcher(),
     .local = kOtherSize,
     .remembered = {.localLastChanged = kT0},
     .action = FileAction::Keep,
     .reason = FileReason::ListedDateNotLater},
    {.name = "a remembered date later than the listed one: a server gone back is not followed",
     .entry = Launcher(),
     .local = kOtherSize,
     .remembered = {.localLastChanged = "2024-03-05T07:08:09.124"},
     .action = FileAction::Keep,
     .reason = FileReason::ListedDateNotLater},
    {.name = "the listed date one millisecond later",
     .entry = Launcher(),
     .remembered = {.localLastChanged = "2024-03-05T07:08:09.122"},
     .action = FileAction::Download,
     .reason = FileReason::ListedDateLater},
    {.name = "the same instant with Z and with an offset",
     .entry = Launcher("2024-03-05T15:08:09.123+08:00"),
     .local = kOtherSize,
     .remembered = {.localLastChanged = "2024-03-05T07:08:09.123Z"},
     .action = FileAction::Keep,
     .reason = FileReason::ListedDateNotLater},
    {.name = "a remembered date a day ahead of the clock still counts: clocks and zones drift",
     .entry = Launcher(),
     .local = kOtherSize,
     .remembered = {.localLastChanged = "2024-03-06T07:08:09.123"},
     .action = FileAction::Keep,
     .reason = FileReason::ListedDateNotLater},
    {.name = "a remembered date a day and a millisecond ahead counts as none",
     .entry = Launcher(),
     .local = kOtherSize,
     .remembered = {.localLastChanged = "2024-03-06T07:08:09.124"},
     .action = FileAction::Download,
     .reason = FileReason::SizeDiffers,
     .dateSetAside = true},
    {.name = "a remembered date far ahead, the listed size",
     .entry = Launcher(),
     .local = kSameSizeUnreadable,
     .remembered = {.localLastChanged = "2999-12-31"},
     .action = FileAction::Keep,
     .reason = FileReason::SizeMatches,
     .dateSetAside = true},
    {.name = "a remembered date that is none, another size",
     .entry = Launcher(),
     .local = kOtherSize,
     .remembered = {.localLastChanged = "yesterday"},
     .action = FileAction::Download,
     .reason = FileReason::SizeDiffers,
     .dateSetAside = true},

    // --- Sizes ---
    {.name = "a size beyond 32 bits decides in full, and the bar counts to 100",
     .entry = Launcher(kT0, "3000000000"),
     .local = {.present = true, .size = 3000000000},
     .action = FileAction::Keep,
     .reason = FileReason::SizeMatches,
     .listedSize = 3000000000,
     .barMaximum = 100},
    {.name = "one byte short of a size beyond 32 bits",
     .entry = Launcher(kT0, "3000000000"),
     .local = {.present = true, .size = 2999999999},
     .action = FileAction::Download,
     .reason = FileReason::SizeDiffers,
     .listedSize = 3000000000,
     .barMaximum = 100},
    {.name = "the largest 32-bit size is the bar's maximum",
     .entry = Launcher(kT0, "2147483647"),
     .local = kMissing,
     .action = FileAction::Download,
     .reason = FileReason::Missing,
     .listedSize = 2147483647,
     .barMaximum = 2147483647},
    {.name = "16 TiB is the largest Length taken",
     .entry = Launcher(kT0, "17592186044416"),
     .local = kMissing,
     .action = FileAction::Download,
     .reason = FileReason::Missing,
     .listedSize = 17592186044416,
     .barMaximum = 100},

    // --- Main launcher entries that cannot be read are skipped ---
    {.name = "no Length, though the dates alone would decide",
     .entry = R"({"ObjectName": "qv.exe", "LastChanged": "2024-03-05T07:08:09.123"})",
     .remembered = {.localLastChanged = kT0},
     .action = FileAction::Skip},
    {.name = "a fractional Length", .entry = Launcher(kT0, "12.0"), .action = FileAction::Skip},
    {.name = "a Length of -1", .entry = Launcher(kT0, "-1"), .action = FileAction::Skip},
    {.name = "a Length of 2^63-1",
     .entry = Launcher(kT0, "9223372036854775807"),
     .action = FileAction::Skip},
    {.name = "a Length past 16 TiB",
     .entry = Launcher(kT0, "17592186044417"),
     .action = FileAction::Skip},
    {.name = "a Length that is text",
     .entry = Launcher(kT0, "\"big\""),
     .action = FileAction::Skip},
    {.name = "missing, with a listed date that is none: nothing fetched, nothing stored",
     .entry = Launcher("2024-03-05 07:08:09"),
     .local = kMissing,
     .action = FileAction::Skip},
    {.name = "no LastChanged",
     .entry = R"({"ObjectName": "qv.exe", "Length": 1})",
     .remembered = {.localLastChanged = kT0},
     .action = FileAction::Skip},

    // --- The main launcher's listed digest ---
    {.name = "the remembered date, other bytes: repaired",
     .entry = Launcher(kT0, "45", Digest(kListedHex)),
     .remembered = {.localLastChanged = kT0},
     .action = FileAction::Repair,
     .reason = FileReason::DigestDiffers,
     .hashed = true,
     .downloadDigest = kListed},
    {.name = "the remembered date, the listed bytes",
     .entry = Launcher(kT0, "45", Digest(kListedHex)),
     .local = kListedBytes,
     .remembered = {.localLastChanged = kT0},
     .action = FileAction::Keep,
     .reason = FileReason::DigestMatches,
     .hashed = true},
    {.name = "the remembered date, a file that cannot be read shows nothing wrong",
     .entry = Launcher(kT0, "45", Digest(kListedHex)),
     .local = kSameSizeUnreadable,
     .remembered = {.localLastChanged = kT0},
     .action = FileAction::Keep,
     .reason = FileReason::ListedDateNotLater,
     .hashed = true},
    {.name = "the remembered date written another way, other bytes",
     .entry = Launcher(kT0, "45", Digest(kListedHex)),
     .remembered = {.localLastChanged = "2024-03-05T15:08:09.123+08:00"},
     .action = FileAction::Repair,
     .reason = FileReason::DigestDiffers,
     .hashed = true,
     .downloadDigest = kListed},
    {.name = "the remembered date, no digest listed",
     .entry = Launcher(),
     .remembered = {.localLastChanged = kT0},
     .action = FileAction::Keep,
     .reason = FileReason::ListedDateNotLater},
    {.name = "a server gone back is not followed, digest or not",
     .entry = Launcher("2024-03-05T07:08:09.122", "45", Digest(kListedHex)),
     .remembered = {.localLastChanged = kT0},
     .action = FileAction::Keep,
     .reason = FileReason::ListedDateNotLater},
    {.name = "a later listed date decides without hashing",
     .entry = Launcher(kT0, "45", Digest(kListedHex)),
     .remembered = {.localLastChanged = "2024-03-05T07:08:09.122"},
     .action = FileAction::Download,
     .reason = FileReason::ListedDateLater,
     .downloadDigest = kListed},
    {.name = "no date remembered, the listed size, other bytes",
     .entry = Launcher(kT0, "45", Digest(kListedHex)),
     .action = FileAction::Repair,
     .reason = FileReason::DigestDiffers,
     .hashed = true,
     .downloadDigest = kListed},
    {.name = "no date remembered, the listed bytes",
     .entry = Launcher(kT0, "45", Digest(kListedHex)),
     .local = kListedBytes,
     .action = FileAction::Keep,
     .reason = FileReason::DigestMatches,
     .hashed = true},
    {.name = "a remembered date far ahead counts as none: the digest decides",
     .entry = Launcher(kT0, "45", Digest(kListedHex)),
     .remembered = {.localLastChanged = "2999-12-31T00:00:00"},
     .action = FileAction::Repair,
     .reason = FileReason::DigestDiffers,
     .hashed = true,
     .dateSetAside = true,
     .downloadDigest = kListed},
    {.name = "another size decides without hashing",
     .entry = Launcher(kT0, "45", Digest(kListedHex)),
     .local = kOtherSize,
     .action = FileAction::Download,
     .reason = FileReason::SizeDiffers,
     .downloadDigest = kListed},
    {.name = "a listed digest in capitals",
     .entry = Launcher(kT0, "45", Digest(std::string(64, 'A'))),
     .local = kMissing,
     .action = FileAction::Download,
     .reason = FileReason::Missing,
     .downloadDigest = kListed},
    {.name = "a digest that is no digest calls for no repair",
     .entry = Launcher(kT0, "45", Digest("abc")),
     .remembered = {.localLastChanged = kT0},
     .action = FileAction::Keep,
     .reason = FileReason::ListedDateNotLater},
    {.name = "a digest that is no digest vouches for no download",
     .entry = Launcher(kT0, "45", Digest("abc")),
     .local = kOtherSize,
     .action = FileAction::Withhold,
     .reason = FileReason::UntrustedEntry},
    {.name = "a signed listing vouches only through a digest",
     .entry = Launcher(),
     .local = kMissing,
     .signedListing = true,
     .action = FileAction::Withhold,
     .reason = FileReason::UntrustedEntry},
    {.name = "a signed listing's entry with its digest",
     .entry = Launcher(kT0, "45", Digest(kListedHex)),
     .local = kMissing,
     .signedListing = true,
     .action = FileAction::Download,
     .reason = FileReason::Missing,
     .downloadDigest = kListed},

    // --- A main launcher that did not start here ---
    {.name = "the build that did not start is listed",
     .entry = Launcher(kT0, "45", Digest(kListedHex)),
     .local = kOtherSize,
     .remembered = {.refusedLauncher = kListedHex},
     .action = FileAction::Skip,
     .reason = FileReason::RefusedHere},
    {.name = "the build that did not start is listed in capitals",
     .entry = Launcher(kT0, "45", Digest(std::string(64, 'A'))),
     .local = kOtherSize,
     .remembered = {.refusedLauncher = kListedHex},
     .action = FileAction::Skip,
     .reason = FileReason::RefusedHere},
    {.name = "another build listed: the refusal is forgotten",
     .entry = Launcher(kT0, "45", Digest(kOtherHex)),
     .local = kOtherSize,
     .remembered = {.refusedLauncher = kListedHex},
     .action = FileAction::Download,
     .reason = FileReason::SizeDiffers,
     .forgetsRefusal = true,
     .downloadDigest = kOther},
    {.name = "no digest listed: the refusal is forgotten",
     .entry = Launcher(),
     .local = kOtherSize,
     .remembered = {.refusedLauncher = kListedHex},
     .action = FileAction::Download,
     .reason = FileReason::SizeDiffers,
     .forgetsRefusal = true},
    {.name = "a remembered refusal that is no digest is forgotten",
     .entry = Launcher(kT0, "45", Digest(kListedHex)),
     .local = kListedBytes,
     .remembered = {.refusedLauncher = "junk"},
     .action = FileAction::Keep,
     .reason = FileReason::DigestMatches,
     .hashed = true,
     .forgetsRefusal = true},
    {.name = "an entry that cannot be read leaves the refusal",
     .entry = Launcher(kT0, "-1", Digest(kOtherHex)),
     .remembered = {.refusedLauncher = kListedHex},
     .action = FileAction::Skip},

    // --- Utility files: existence, size and digest, never dates ---
    {.name = "utility file of the listed size",
     .entry = Utility(),
     .remembered = {.localLastChanged = "2024-03-05T07:08:09.122"},
     .action = FileAction::Keep,
     .reason = FileReason::SizeMatches},
    {.name = "utility file without a date",
     .entry = R"({"ObjectName": "sk4d.dll", "Length": 45})",
     .action = FileAction::Keep,
     .reason = FileReason::SizeMatches},
    {.name = "utility file of another size",
     .entry = Utility(),
     .local = kOtherSize,
     .action = FileAction::Download,
     .reason = FileReason::SizeDiffers},
    {.name = "utility file missing",
     .entry = Utility(),
     .local = kMissing,
     .action = FileAction::Download,
     .reason = FileReason::Missing},
    {.name = "utility file of the listed size, other bytes: a same-size fix",
     .entry = Utility("45", Digest(kListedHex)),
     .action = FileAction::Repair,
     .reason = FileReason::DigestDiffers,
     .hashed = true,
     .downloadDigest = kListed},
    {.name = "utility file with the listed bytes",
     .entry = Utility("45", Digest(kListedHex)),
     .local = kListedBytes,
     .action = FileAction::Keep,
     .reason = FileReason::DigestMatches,
     .hashed = true},
    {.name = "utility file that cannot be read",
     .entry = Utility("45", Digest(kListedHex)),
     .local = kSameSizeUnreadable,
     .action = FileAction::Keep,
     .reason = FileReason::SizeMatches,
     .hashed = true},
    {.name = "utility file of another size, digest listed: no hashing",
     .entry = Utility("45", Digest(kListedHex)),
     .local = kOtherSize,
     .action = FileAction::Download,
     .reason = FileReason::SizeDiffers,
     .downloadDigest = kListed},
    {.name = "utility file missing, digest listed: no hashing",
     .entry = Utility("45", Digest(kListedHex)),
     .local = kMissing,
     .action = FileAction::Download,
     .reason = FileReason::Missing,
     .downloadDigest = kListed},
    {.name = "utility file with a Length beyond 64 bits",
     .entry = Utility("9223372036854775808"),
     .action = FileAction::Skip},
    {.name = "utility file with a negative Length",
     .entry = Utility("-5"),
     .action = FileAction::Skip},
    {.name = "utility file with a digest that is no digest",
     .entry = Utility("45", Digest("abc")),
     .local = kOtherSize,
     .action = FileAction::Withhold,
     .reason = FileReason::UntrustedEntry},
    {.name = "utility file in a signed listing without a digest",
     .entry = Utility(),
     .local = kMissing,
     .signedListing = true,
     .action = FileAction::Withhold,
     .reason = FileReason::UntrustedEntry},
};

TEST(UpdatePlan, EachListedFileIsDecidedByItsEntryTheLocalFileAndWhatWasRemembered) {
    const std::vector<std::string> utilityNames{"sk4d.dll"};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const qv::listing::ReadResult read = qv::listing::ReadListing("[" + c.entry + "]");
        ASSERT_EQ(read.error, qv::listing::ReadError::None) << read.detail;
        const std::vector<qv::ListedFile> files =
            qv::FilesOfInterest(read.listing.entries(), utilityNames);
        if (!c.action) {
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        const qv::ListedFile& file = files[0];
        const qv::CheckContext context{kNowMs, c.signedListing};
        LocalFile known = c.local;
        known.digest.reset();
        const bool hashed = qv::NeedsLocalDigest(file, known, c.remembered, context);
        EXPECT_EQ(hashed, c.hashed);
        if (hashed) known.digest = c.local.digest;

        const qv::FileStep step = qv::PlanFile(file, known, c.remembered, context);

        EXPECT_EQ(step.name, file.mainLauncher ? "qv.exe" : "sk4d.dll");
        EXPECT_EQ(step.action, *c.action);
        EXPECT_EQ(step.reason, c.reason);
        EXPECT_EQ(step.rememberedDateSetAside, c.dateSetAside);
        EXPECT_EQ(step.forgetRefusedLauncher, c.forgetsRefusal);
        if (step.action == FileAction::Skip) {
            EXPECT_EQ(step.listedSize, std::nullopt);
        } else {
            EXPECT_EQ(step.listedSize, c.listedSize);
            EXPECT_EQ(step.barMaximum, c.barMaximum);
        }
        const bool downloads =
            step.action == FileAction::Download || step.action == FileAction::Repair;
        EXPECT_EQ(step.expected.size, downloads ? std::optional(c.listedSize) : std::nullopt);
        EXPECT_EQ(step.expected.sha256, c.downloadDigest);
        EXPECT_EQ(step.expected.program, downloads && file.mainLauncher);
        EXPECT_EQ(step.lastChangedToRemember,
                  downloads && file.mainLauncher ? std::optional(c.remembers) : std::nullopt);
    }
}

}  // namespace

namespace {

TEST(UpdatePlan, ADownloadComesAsAPatchFromTheFileThereWhenTheEntryListsOne) {
    const std::string patchHex(64, 'c');
    const qv::ListedPatch fromThere{kOtherHex, "patches/x.qvpatch", "20", patchHex};
    const qv::ListedPatch fromAnother{std::string(64, '2'), "patches/y.qvpatch", "20", patchHex};
    const qv::ChosenPatch chosen{"patches/x.qvpatch", 20, *qv::ReadSha256Hex(patchHex), kOther};
    const auto launcher = [&](std::vector<qv::ListedPatch> patches, bool digest = true) {
        return qv::ListedFile{
            true, "qv.exe", kT0, "45", digest ? std::optional(kListedHex) : std::nullopt, patches};
    };
    struct PatchCase {
        const char* name;
        qv::ListedFile file;
        LocalFile local;
        bool hashed;
        FileAction action;
        std::optional<qv::ChosenPatch> patch;
    };
    const LocalFile otherSizeOtherBytes{.present = true, .size = 23, .digest = kOther};
    const PatchCase cases[] = {
        {"a download due, a patch from the file there", launcher({fromAnother, fromThere}),
         otherSizeOtherBytes, true, FileAction::Download, chosen},
        {"a download due, patches from other builds only", launcher({fromAnother}),
         otherSizeOtherBytes, true, FileAction::Download, std::nullopt},
        {"a repair, a patch from the file there", launcher({fromThere}), kSameSizeOtherBytes, true,
         FileAction::Repair, chosen},
        {"no file there to patch", launcher({fromThere}), kMissing, false, FileAction::Download,
         std::nullopt},
        {"the listed file there", launcher({fromThere}), kListedBytes, true, FileAction::Keep,
         std::nullopt},
        {"no patches listed", launcher({}), otherSizeOtherBytes, false, FileAction::Download,
         std::nullopt},
        {"no digest listed, so no patch result could be vouched for", launcher({fromThere}, false),
         otherSizeOtherBytes, false, FileAction::Download, std::nullopt},
    };
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::CheckContext context{kNowMs, false};
        LocalFile known = c.local;
        known.digest.reset();
        const bool hashed = qv::NeedsLocalDigest(c.file, known, {}, context);
        EXPECT_EQ(hashed, c.hashed);
        if (hashed) known.digest = c.local.digest;
        const qv::FileStep step = qv::PlanFile(c.file, known, {}, context);
        EXPECT_EQ(step.action, c.action);
        EXPECT_EQ(step.patch, c.patch);
    }
}

}  // namespace

namespace {

TEST(UpdatePlan, AFileOfInterestCarriesItsEntrysPatchesAsWritten) {
    const qv::listing::ReadResult read = qv::listing::ReadListing(
        R"([{"ObjectName": "qv.exe", "Length": 45, "Patches": [{"From": "ab", "Name": "patches/x",
            "Length": 12, "Sha256": "cd"}, {"Name": "patches/y"}, 7]}])");
    ASSERT_EQ(read.error, qv::listing::ReadError::None) << read.detail;
    const std::vector<std::string> utilityNames{"sk4d.dll"};
    const std::vector<qv::ListedFile> files =
        qv::FilesOfInterest(read.listing.entries(), utilityNames);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files[0].patches.size(), 2u);
    const qv::ListedPatch& first = files[0].patches[0];
    EXPECT_EQ(std::tie(first.from, first.name, first.length, first.sha256),
              std::make_tuple("ab", "patches/x", "12", "cd"));
    const qv::ListedPatch& second = files[0].patches[1];
    EXPECT_EQ(std::tie(second.from, second.name, second.length, second.sha256),
              std::make_tuple("", "patches/y", "", ""));
}

}  // namespace
