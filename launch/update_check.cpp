// The update check: the service's listing decides which of the launcher's files are
// downloaded again.

#include "launch/obtain_listing.h"
#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/file_paths.h"
#include "platform/system_time.h"
#include "update/listing_reader.h"
#include "update/listing_source.h"
#include "update/local_digests.h"
#include "update/partial_files.h"
#include "update/sha256.h"
#include "update/update_plan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kUtilityFile[] = "sk4d.dll";
constexpr char kLocalLastChanged[] = "LocalLC";
constexpr char kLastUpdateCheck[] = "LauncherLastUpdateCheck";
// The digest of a main launcher that was installed here but could not be started.
constexpr char kRefusedLauncher[] = "RefusedLauncherSha256";

const std::string kMainLauncher(qv::kMainLauncherName);

// The list of utility files lives only while one check runs, whichever way it ends.
class UtilFilesScope {
  public:
    explicit UtilFilesScope(std::unique_ptr<std::vector<std::string>>& list) : list_(list) {
        list_ = std::make_unique<std::vector<std::string>>(std::vector<std::string>{kUtilityFile});
    }
    ~UtilFilesScope() { list_.reset(); }
    UtilFilesScope(const UtilFilesScope&) = delete;
    UtilFilesScope& operator=(const UtilFilesScope&) = delete;

  private:
    std::unique_ptr<std::vector<std::string>>& list_;
};

std::int64_t NowMs() {
    return (qv::system_time::SystemTimeAsFileTime() - qv::system_time::kFileTimeOfUnixEpoch) /
           10000;
}

qv::LocalFile LocalFileNow(Thelper& helper, const std::string& name) {
    qv::LocalFile local;
    local.present = qv::file_paths::IsFile(name);
    if (local.present) local.size = helper.LocalFileSize(name);
    return local;
}

// The plan for `file` from the state the entries before it have left.
qv::FileStep PlanFor(Thelper& helper, const qv::ListedFile& file) {
    qv::LocalFile local = LocalFileNow(helper, file.name);
    qv::Remembered remembered;
    if (file.mainLauncher) {
        remembered.refusedLauncher = helper.GetRegistry(kRefusedLauncher);
        remembered.localLastChanged = helper.GetRegistry(kLocalLastChanged);
    }
    const qv::CheckContext context{NowMs(), qv::ListingMustBeSigned(helper.service)};
    // Hashed only when size and date leave the question open.
    if (qv::NeedsLocalDigest(file, local, remembered, context)) {
        local.digest = helper.localDigests->DigestOf(file.name);
    }
    return qv::PlanFile(file, local, remembered, context);
}

void ShowDownloadingLook(Thelper& helper, const qv::FileStep& step) {
    helper.ShowStatusLine(helper.statusDownloading);
    helper.downloadProgressBar->Show();
    helper.downloadProgressBar->SetMaximum(step.barMaximum);
    qv::app::ProcessMessages();
}

std::string SourceOf(const Thelper& helper, const qv::FileStep& step) {
    return helper.DOWNLOAD_SERVER + "launcher/" + step.name;
}

// The patch the plan chose first, then the full file when there is none or it fails; the bar
// follows whichever is downloading.
bool Download(Thelper& helper, const qv::FileStep& step, qv::ReplacedFile* replaced = nullptr) {
    ShowDownloadingLook(helper, step);
    if (step.patch) {
        if (helper.DownloadThroughPatch(helper.DOWNLOAD_SERVER + "launcher/", step.name,
                                        *step.patch, step.expected, replaced)) {
            helper.sm("Patched " + step.name + " from the build there.");
            return true;
        }
        helper.sm("The patch for " + step.name + " was not used; downloading the whole file.");
        helper.downloadProgressBar->SetMaximum(step.barMaximum);
        helper.downloadProgressBar->SetValue(0);
    }
    return helper.DownloadFileIndy(SourceOf(helper, step), step.name, step.expected, replaced);
}

// The old main launcher stays until a new one has arrived whole and as listed, and beside it
// until that has started, so the player is never left without one.
bool DownloadMainLauncher(Thelper& helper, const qv::FileStep& step) {
    qv::ReplacedFile replaced;
    if (!Download(helper, step, &replaced)) return false;
    // Of two new ones in one check, the build from before the check is the one kept.
    if (helper.keptLauncher.empty()) {
        helper.keptLauncher = replaced.kept;
    } else if (!replaced.kept.empty()) {
        qv::file_paths::RemoveFile(replaced.kept);
    }
    helper.installedLauncher = replaced.installed;
    return true;
}

void CarryOutMainLauncher(Thelper& helper, const qv::FileStep& step) {
    using qv::FileAction;
    if (step.forgetRefusedLauncher) helper.SetRegistry(kRefusedLauncher, "");
    if (step.listedSize) helper.remoteFileSize = *step.listedSize;
    if (step.rememberedDateSetAside) helper.sm("LocalLC is not a usable date, going by the size.");
    switch (step.action) {
        case FileAction::Skip:
            return helper.sm(step.reason == qv::FileReason::RefusedHere
                                 ? "The listed main launcher could not be started here, skipping."
                                 : "The main launcher's entry cannot be read, skipping.");
        case FileAction::Keep:
            return helper.sm("download = false");
        case FileAction::Repair:
            helper.sm("The main launcher differs from its listed digest, repairing.");
            break;
        case FileAction::Download:
        case FileAction::Withhold:
            break;
    }
    if (step.action != FileAction::Withhold && DownloadMainLauncher(helper, step)) {
        helper.SetRegistry(kLocalLastChanged, *step.lastChangedToRemember);
        helper.sm("New launcher downloaded.");
    } else {
        helper.sm("Could not download new launcher.");
    }
}

void CarryOutUtilityFile(Thelper& helper, const qv::FileStep& step) {
    if (step.action == qv::FileAction::Skip) {
        return helper.sm("A utility file's entry cannot be read, skipping.");
    }
    helper.remoteFileSize = *step.listedSize;
    if (step.action != qv::FileAction::Download && step.action != qv::FileAction::Repair) return;
    // A utility file's download is neither examined nor remembered.
    Download(helper, step);
}

}  // namespace

std::string Thelper::jsonKV(const qv::listing::Entry& JSON, const std::string& key) {
    if (const auto value = qv::listing::FindValue(JSON, key)) return std::string(*value);
    return "key : " + key + " not found";
}

void Thelper::RememberRefusedLauncher() {
    if (installedLauncher) SetRegistry(kRefusedLauncher, qv::Sha256Hex(*installedLauncher));
}

bool Thelper::ShouldDownloadLauncher(std::int64_t remoteSize,
                                     const std::string& remoteLastChanged) {
    const qv::ListedFile file{true, kMainLauncher, remoteLastChanged, std::to_string(remoteSize),
                              std::nullopt};
    const qv::LocalFile local = LocalFileNow(*this, kMainLauncher);
    const qv::Remembered remembered{GetRegistry(kLocalLastChanged), {}};
    return qv::PlanFile(file, local, remembered, {NowMs(), false}).action ==
           qv::FileAction::Download;
}

void Thelper::UpdateCheck() {
    // A running main launcher would hold the file that may be replaced.
    if (ProcessExists(kMainLauncher)) KillProcess(kMainLauncher);
    sm("UpdateCheck");
    remoteFileSize = 0;
    SetRegistry(kLastUpdateCheck, std::to_string(UnixTimeNow()));
    // A settings failure has handed over: the fetch below would be refused, and its refusal
    // is no connection error to show.
    if (qv::app::TerminateRequested()) return;

    const UtilFilesScope utilFilesScope(utilFiles);
    const std::optional<qv::listing::ReadResult> read = qv::ObtainListing(*this);
    if (!read) return;
    // One file at a time: an entry's plan sees what the download before it has left.
    const std::vector<qv::ListedFile> files =
        qv::FilesOfInterest(read->listing.entries(), *utilFiles);
    for (const qv::ListedFile& file : files) {
        const qv::FileStep step = PlanFor(*this, file);
        if (step.mainLauncher) {
            CarryOutMainLauncher(*this, step);
        } else {
            CarryOutUtilityFile(*this, step);
        }
    }
    // A part kept of a file that the listing no longer lists as it was is of no more use.
    qv::partial_files::RemoveUnlistedParts(files);
}
