#include "update/update_plan.h"

#include "update/iso8601.h"
#include "update/whole_number.h"

#include <algorithm>

namespace qv {
namespace {

// The largest file ext4 holds (16 TiB): no real file of the service is larger, and a larger
// Length could only stand for a download that is refused on every run.
constexpr std::int64_t kLargestListedLength = std::int64_t{1} << 44;

// An entry's Length as a file size; nullopt when it is not a whole number no file could have.
std::optional<std::int64_t> ListedLength(const std::optional<std::string>& text) {
    const std::optional<std::int64_t> number = text ? ReadWholeNumber64(*text) : std::nullopt;
    if (!number || *number < 0 || *number > kLargestListedLength) return std::nullopt;
    return number;
}

// nullopt when the entry lists none, or one that cannot be a digest.
std::optional<Sha256Digest> ListedDigest(const ListedFile& file) {
    return file.sha256 ? ReadSha256Hex(*file.sha256) : std::nullopt;
}

// A remembered date more than a day ahead of the clock counts as none: no download can have
// happened then, and kept it would hold off every update for ever.
std::optional<std::int64_t> UsableRememberedInstant(const std::string& text, std::int64_t nowMs) {
    const std::optional<std::int64_t> parsed = ReadIso8601Utc(text);
    if (!parsed || *parsed - nowMs > kRememberedDateSlackMs) return std::nullopt;
    return parsed;
}

std::optional<std::string> TextOf(std::optional<std::string_view> value) {
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

struct Judgement {
    FileStep step;
    bool digestDecides = false;
    bool digestChoosesPatch = false;
};

// A download the listing vouches for by size and digest may come as a patch from the file
// there, when the entry lists one from that very build.
void ChoosePatchFor(Judgement& judgement, const ListedFile& file, const LocalFile& local) {
    FileStep& step = judgement.step;
    const bool downloads = step.action == FileAction::Download || step.action == FileAction::Repair;
    if (!downloads || !local.present || file.patches.empty() || !step.expected.size ||
        !step.expected.sha256)
        return;
    judgement.digestChoosesPatch = true;
    if (local.digest) step.patch = ChoosePatch(file.patches, *local.digest, *step.expected.size);
}

void Decide(FileStep& step, FileAction action, FileReason reason) {
    step.action = action;
    step.reason = reason;
}

void TakeUp(FileStep& step, const ListedFile& file, std::int64_t length) {
    step.listedSize = length;
    step.barMaximum = ReadWholeNumber32Or(*file.length);
}

// A file of the right size that cannot be read shows nothing wrong, so only a digest taken
// has its say.
void CompareDigests(FileStep& step, const std::optional<Sha256Digest>& listed,
                    const LocalFile& local) {
    if (!local.digest) return;
    if (*local.digest == *listed) return Decide(step, FileAction::Keep, FileReason::DigestMatches);
    Decide(step, FileAction::Repair, FileReason::DigestDiffers);
}

// Only a download the entry vouches for may replace the file there: of the listed size, and
// of the listed digest where it lists one. A signed listing vouches through the digest alone.
void SetExpectation(FileStep& step, const ListedFile& file, const CheckContext& context) {
    if (step.action != FileAction::Download && step.action != FileAction::Repair) return;
    step.expected.size = step.listedSize;
    step.expected.program = file.mainLauncher;
    if (file.sha256) step.expected.sha256 = ReadSha256Hex(*file.sha256);
    const bool vouched = file.sha256 ? step.expected.sha256.has_value() : !context.signedListing;
    if (!vouched) {
        step.expected = {};
        return Decide(step, FileAction::Withhold, FileReason::UntrustedEntry);
    }
    if (file.mainLauncher) step.lastChangedToRemember = file.lastChanged;
}

Judgement JudgeMainLauncher(const ListedFile& file, const LocalFile& local,
                            const Remembered& remembered, const CheckContext& context) {
    Judgement judgement;
    FileStep& step = judgement.step;
    const std::optional<std::int64_t> length = ListedLength(file.length);
    const std::optional<std::int64_t> listedInstant =
        file.lastChanged ? ReadIso8601Utc(*file.lastChanged) : std::nullopt;
    // Values that cannot be read are neither followed nor kept: kept, they would stop every
    // later check; followed, they would fetch a file nothing can match.
    if (!length || !listedInstant) return judgement;
    const std::optional<Sha256Digest> listed = ListedDigest(file);
    if (!remembered.refusedLauncher.empty()) {
        // Only the very build that did not start is held off; a listing that has moved on to
        // another (or lists no digest) gets its download, and the memory goes.
        const std::optional<Sha256Digest> refused = ReadSha256Hex(remembered.refusedLauncher);
        if (refused && listed && *refused == *listed) {
            step.reason = FileReason::RefusedHere;
            return judgement;
        }
        step.forgetRefusedLauncher = true;
    }
    TakeUp(step, file, *length);

    const std::optional<std::int64_t> rememberedInstant =
        UsableRememberedInstant(remembered.localLastChanged, context.nowMs);
    if (!local.present) {
        Decide(step, FileAction::Download, FileReason::Missing);
    } else if (rememberedInstant) {
        // Once a download is remembered the date decides, so a server that goes back to an
        // older file is not followed.
        if (*rememberedInstant < *listedInstant) {
            Decide(step, FileAction::Download, FileReason::ListedDateLater);
        } else {
            Decide(step, FileAction::Keep, FileReason::ListedDateNotLater);
        }
    } else {
        // A stored date that cannot be read (kept by an earlier version that stored any text)
        // counts as none, or it would stop every update from here on.
        step.rememberedDateSetAside = !remembered.localLastChanged.empty();
        if (local.size != *length) {
            Decide(step, FileAction::Download, FileReason::SizeDiffers);
        } else {
            Decide(step, FileAction::Keep, FileReason::SizeMatches);
        }
    }
    // The size alone cannot tell a damaged file, or another build of the same size, from the
    // listed one; a listed date later than the remembered one already calls for a download.
    judgement.digestDecides = step.action == FileAction::Keep && listed &&
                              (!rememberedInstant || *rememberedInstant == *listedInstant);
    if (judgement.digestDecides) CompareDigests(step, listed, local);
    SetExpectation(step, file, context);
    return judgement;
}

Judgement JudgeUtilityFile(const ListedFile& file, const LocalFile& local,
                           const CheckContext& context) {
    Judgement judgement;
    FileStep& step = judgement.step;
    const std::optional<std::int64_t> length = ListedLength(file.length);
    if (!length) return judgement;
    TakeUp(step, file, *length);
    const std::optional<Sha256Digest> listed = ListedDigest(file);
    if (!local.present) {
        Decide(step, FileAction::Download, FileReason::Missing);
    } else if (local.size != *length) {
        Decide(step, FileAction::Download, FileReason::SizeDiffers);
    } else {
        // A fix that kept the file's size shows only in its digest.
        Decide(step, FileAction::Keep, FileReason::SizeMatches);
        judgement.digestDecides = listed.has_value();
        if (judgement.digestDecides) CompareDigests(step, listed, local);
    }
    SetExpectation(step, file, context);
    return judgement;
}

Judgement Judge(const ListedFile& file, const LocalFile& local, const Remembered& remembered,
                const CheckContext& context) {
    Judgement judgement = file.mainLauncher ? JudgeMainLauncher(file, local, remembered, context)
                                            : JudgeUtilityFile(file, local, context);
    judgement.step.mainLauncher = file.mainLauncher;
    judgement.step.name = file.name;
    ChoosePatchFor(judgement, file, local);
    return judgement;
}

}  // namespace

std::vector<ListedFile> FilesOfInterest(std::span<const listing::Entry> entries,
                                        std::span<const std::string> utilityNames) {
    std::vector<ListedFile> files;
    for (const listing::Entry& entry : entries) {
        if (!entry.isObject) continue;
        const std::optional<std::string_view> name = listing::FindValue(entry, "ObjectName");
        if (!name) continue;
        const bool mainLauncher = *name == kMainLauncherName;
        if (!mainLauncher &&
            std::find(utilityNames.begin(), utilityNames.end(), *name) == utilityNames.end()) {
            continue;
        }
        ListedFile& file = files.emplace_back(ListedFile{
            mainLauncher, std::string(*name), TextOf(listing::FindValue(entry, "LastChanged")),
            TextOf(listing::FindValue(entry, "Length")),
            TextOf(listing::FindValue(entry, "Sha256"))});
        for (const listing::Object& patch : entry.patches) {
            const auto text = [&](std::string_view key) {
                return TextOf(listing::FindValue({true, patch.pairs}, key)).value_or("");
            };
            file.patches.push_back({text("From"), text("Name"), text("Length"), text("Sha256")});
        }
    }
    return files;
}

bool NeedsLocalDigest(const ListedFile& file, const LocalFile& local, const Remembered& remembered,
                      const CheckContext& context) {
    const Judgement judgement = Judge(file, local, remembered, context);
    return judgement.digestDecides || judgement.digestChoosesPatch;
}

FileStep PlanFile(const ListedFile& file, const LocalFile& local, const Remembered& remembered,
                  const CheckContext& context) {
    return Judge(file, local, remembered, context).step;
}

}  // namespace qv
