#pragma once
// What the update check does about each file the listing names, and why; decided without
// touching a file, a setting or the clock, so that every rule can be tried in a table.

#include "update/download_expectation.h"
#include "update/listing_reader.h"
#include "update/patch_choice.h"
#include "update/sha256.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr std::string_view kMainLauncherName = "qv.exe";

/// How far the remembered date may lie ahead of the local clock (clocks and zones drift).
inline constexpr std::int64_t kRememberedDateSlackMs = 24 * 60 * 60 * 1000;

/// A file of interest as its listing entry describes it: the values as the entry writes them,
/// nullopt where it has no such key.
struct ListedFile {
    bool mainLauncher = false;  ///< otherwise a utility file
    std::string name;
    std::optional<std::string> lastChanged;
    std::optional<std::string> length;
    std::optional<std::string> sha256;
    /// The entry's Patches: each makes this file from an earlier build.
    std::vector<ListedPatch> patches{};
};

/// The local file of the same name, as found just before its decision.
struct LocalFile {
    bool present = false;
    std::int64_t size = 0;  ///< when present; -1 when it could not be read
    /// Taken only when NeedsLocalDigest says so; nullopt also when it could not be read.
    std::optional<Sha256Digest> digest{};
};

/// What earlier runs remembered, as the settings hold it; empty text when nothing is.
struct Remembered {
    std::string localLastChanged{};  ///< the listed date of the main launcher last downloaded
    std::string refusedLauncher{};   ///< the digest of a main launcher that did not start here
};

struct CheckContext {
    std::int64_t nowMs = 0;      ///< the local clock, in ms since 1970 UTC
    bool signedListing = false;  ///< a signed listing must vouch for every download by digest
};

enum class FileAction {
    Skip,      ///< the entry is not followed: nothing is fetched or remembered for it
    Keep,      ///< the file there is the one listed
    Download,  ///< the file is missing or out of date
    Repair,    ///< current by size and date, yet not the listed bytes: fetched again
    Withhold,  ///< due for a download that nothing could vouch for, so none is made
};

enum class FileReason {
    UnreadableEntry,     ///< its Length, or the main launcher's LastChanged, cannot be read
    RefusedHere,         ///< the listed main launcher is the build that did not start here
    Missing,             ///< no file of that name is there
    SizeDiffers,         ///< no usable date decides, and the size is not the listed one
    SizeMatches,         ///< no usable date decides, and the size is the listed one
    ListedDateLater,     ///< the listed date is after the one remembered
    ListedDateNotLater,  ///< the listed date is the remembered one or before it
    DigestDiffers,       ///< the listed digest is not the file's
    DigestMatches,       ///< the listed digest is the file's
    UntrustedEntry,      ///< its digest is none, or it lists none where the listing is signed
};

/// One file's part of the check.
struct FileStep {
    bool mainLauncher = false;
    std::string name;  ///< both the download's name in the folder and the local file's
    FileAction action = FileAction::Skip;
    FileReason reason = FileReason::UnreadableEntry;
    /// A remembered date was there but could not be gone by, so the size decided instead.
    bool rememberedDateSetAside = false;
    /// The listed size, once the entry is taken up (Skip leaves it out).
    std::optional<std::int64_t> listedSize;
    /// The progress bar counts in 32 bits; a larger size gets a maximum of 100.
    std::int32_t barMaximum = 100;
    /// What the download must be, for Download and Repair.
    DownloadExpectation expected;
    /// For Download and Repair, a listed patch that makes the file from the one there: fetched
    /// first, with the full file as the fallback when anything about it fails.
    std::optional<ChosenPatch> patch;
    /// The remembered refusal no longer applies: forget it before anything else.
    bool forgetRefusedLauncher = false;
    /// Remembered as the main launcher's date once its download has succeeded.
    std::optional<std::string> lastChangedToRemember;
};

/// The files of interest among `entries`, in listing order: each object whose ObjectName is
/// exactly the main launcher's or one of `utilityNames`. Anything else names nothing.
std::vector<ListedFile> FilesOfInterest(std::span<const listing::Entry> entries,
                                        std::span<const std::string> utilityNames);

/// Whether the decision about `file` rests on the local file's digest, or a download of it could
/// come as a patch from the file there; it is taken only then, since hashing a large file is
/// the slowest part of the decision.
bool NeedsLocalDigest(const ListedFile& file, const LocalFile& local, const Remembered& remembered,
                      const CheckContext& context);

/// What to do about `file`, and why.
FileStep PlanFile(const ListedFile& file, const LocalFile& local, const Remembered& remembered,
                  const CheckContext& context);

}  // namespace qv
