// The update check: the service's listing decides which of the launcher's files are
// downloaded again.

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/system_time.h"
#include "update/iso8601.h"
#include "update/listing_reader.h"
#include "update/listing_source.h"
#include "update/local_digests.h"
#include "update/partial_files.h"
#include "update/repair_rules.h"
#include "update/sha256.h"
#include "update/whole_number.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qv::listing::Entry;

constexpr char kMainLauncher[] = "qv.exe";
constexpr char kUtilityFile[] = "sk4d.dll";
constexpr char kLocalLastChanged[] = "LocalLC";
constexpr char kLastUpdateCheck[] = "LauncherLastUpdateCheck";
// The digest of a main launcher that was installed here but could not be started.
constexpr char kRefusedLauncher[] = "RefusedLauncherSha256";

// The largest file ext4 holds (16 TiB): no real file of the service is larger, and a larger
// Length could only stand for a download that is refused on every run.
constexpr std::int64_t kLargestListedLength = std::int64_t{1} << 44;

// An entry's Length as a file size; nullopt when it is not a whole number no file could have.
std::optional<std::int64_t> ListedLength(const std::string& text) {
    const std::optional<std::int64_t> number = qv::ReadWholeNumber64(text);
    if (!number || *number < 0 || *number > kLargestListedLength) return std::nullopt;
    return number;
}

std::int64_t ReadInstant(const std::string& text) {
    const std::optional<std::int64_t> instant = qv::ReadIso8601Utc(text);
    if (!instant) {
        throw qv::Exception(qv::ErrorKind::Format,
                            "'" + text + "' is not a valid ISO 8601 date and time");
    }
    return *instant;
}

// The entry's digest; nullopt when it lists none or one that cannot be a digest (such an entry
// downloads nothing anyway, see ExpectationOf).
std::optional<qv::Sha256Digest> ListedDigest(const Entry& entry) {
    const auto digest = qv::listing::FindValue(entry, "Sha256");
    return digest ? qv::ReadSha256Hex(*digest) : std::nullopt;
}

// What a download for `entry` must match. nullopt when nothing downloaded for it could be
// trusted: the entry carries a digest that cannot be one, or carries none where the signed
// listing must vouch for the file through its digest.
std::optional<qv::DownloadExpectation> ExpectationOf(const Entry& entry,
                                                     std::optional<std::int64_t> size, bool program,
                                                     bool digestRequired) {
    qv::DownloadExpectation expected;
    expected.size = size;
    expected.program = program;
    if (const auto digest = qv::listing::FindValue(entry, "Sha256")) {
        expected.sha256 = qv::ReadSha256Hex(*digest);
        if (!expected.sha256) return std::nullopt;
    } else if (digestRequired) {
        return std::nullopt;
    }
    return expected;
}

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

// The remembered LocalLC as the decisions take it; nullopt when none is to be gone by.
std::optional<std::int64_t> RememberedInstant(const std::string& text) {
    const std::int64_t nowMs =
        (qv::system_time::SystemTimeAsFileTime() - qv::system_time::kFileTimeOfUnixEpoch) / 10000;
    return qv::UsableRememberedInstant(qv::ReadIso8601Utc(text), nowMs);
}

}  // namespace

std::string Thelper::jsonKV(const qv::listing::Entry& JSON, const std::string& key) {
    if (const auto value = qv::listing::FindValue(JSON, key)) return std::string(*value);
    return "key : " + key + " not found";
}

bool Thelper::LauncherNeedsRepair(const qv::listing::Entry& entry,
                                  const std::string& remoteLastChanged) {
    const std::optional<qv::Sha256Digest> listed = ListedDigest(entry);
    const std::optional<std::int64_t> remembered =
        RememberedInstant(GetRegistry(kLocalLastChanged));
    const std::int64_t listedInstant = ReadInstant(remoteLastChanged);
    // Hashed only when the dates leave the question open.
    if (!qv::LauncherDigestDecides(listed, remembered, listedInstant)) return false;
    return qv::NeedsRepair(listed, remembered, listedInstant,
                           localDigests->DigestOf(kMainLauncher));
}

bool Thelper::OffersRefusedLauncher(const qv::listing::Entry& entry) {
    const std::string remembered = GetRegistry(kRefusedLauncher);
    if (remembered.empty()) return false;
    // Only the very build that did not start is held off; a listing that has moved on to
    // another (or lists no digest) gets its download, and the memory goes.
    const std::optional<qv::Sha256Digest> refused = qv::ReadSha256Hex(remembered);
    const std::optional<qv::Sha256Digest> listed = ListedDigest(entry);
    if (refused && listed && *refused == *listed) return true;
    SetRegistry(kRefusedLauncher, "");
    return false;
}

void Thelper::RememberRefusedLauncher() {
    if (installedLauncher) SetRegistry(kRefusedLauncher, qv::Sha256Hex(*installedLauncher));
}

bool Thelper::ShouldDownloadLauncher(std::int64_t remoteSize,
                                     const std::string& remoteLastChanged) {
    if (!qv::file_paths::IsFile(kMainLauncher)) return true;
    const std::string localLastChanged = GetRegistry(kLocalLastChanged);
    // Until a download has been remembered, the size goes first (the listed digest then has
    // its say, see LauncherNeedsRepair); afterwards the date decides, so a server that goes
    // back to an older file is not followed.
    if (localLastChanged.empty()) return LocalFileSize(kMainLauncher) != remoteSize;
    // A stored date that cannot be read (kept by an earlier version that stored any text), or
    // one far ahead of the clock, counts as none, or it would stop every update from here on.
    const std::optional<std::int64_t> localInstant = RememberedInstant(localLastChanged);
    if (!localInstant) {
        sm("LocalLC is not a usable date, going by the size.");
        return LocalFileSize(kMainLauncher) != remoteSize;
    }
    return *localInstant < ReadInstant(remoteLastChanged);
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
    const bool signedListing = !service.listingPublicKey.empty();

    const auto showDownloadingLook = [this](const Entry& entry) {
        ShowStatusLine(statusDownloading);
        downloadProgressBar->Show();
        // The bar counts in 32 bits; a size beyond them gets a maximum of 100.
        downloadProgressBar->SetMaximum(qv::ReadWholeNumber32Or(jsonKV(entry, "Length")));
        qv::app::ProcessMessages();
    };
    const auto downloadLauncherIfNeeded = [&](const Entry& entry,
                                              const std::string& remoteLastChanged) {
        if (!ShouldDownloadLauncher(remoteFileSize, remoteLastChanged)) {
            if (!LauncherNeedsRepair(entry, remoteLastChanged)) {
                sm("download = false");
                return;
            }
            sm("The main launcher differs from its listed digest, repairing.");
        }
        // The old main launcher stays in place until a new one has arrived whole and as
        // listed, so a failed download never leaves the player without one; it is kept beside
        // the new one until that has started.
        bool downloaded = false;
        if (const auto expected = ExpectationOf(entry, remoteFileSize, true, signedListing)) {
            showDownloadingLook(entry);
            qv::ReplacedFile replaced;
            downloaded = DownloadFileIndy(DOWNLOAD_SERVER + "launcher/" + kMainLauncher,
                                          kMainLauncher, *expected, &replaced);
            // Of two new ones in one check, the build from before the check is the one kept.
            if (downloaded && keptLauncher.empty()) {
                keptLauncher = replaced.kept;
            } else if (downloaded && !replaced.kept.empty()) {
                qv::file_paths::RemoveFile(replaced.kept);
            }
            if (downloaded) installedLauncher = replaced.installed;
        }
        if (downloaded) {
            SetRegistry(kLocalLastChanged, remoteLastChanged);
            sm("New launcher downloaded.");
        } else {
            sm("Could not download new launcher.");
        }
    };
    for (const Entry& entry : read->listing.entries()) {
        // Only objects describe files; anything else in the array names nothing of interest.
        if (!entry.isObject) continue;
        const std::string name = jsonKV(entry, "ObjectName");

        if (name == kMainLauncher) {
            const std::string remoteLastChanged = jsonKV(entry, "LastChanged");
            const std::optional<std::int64_t> length = ListedLength(jsonKV(entry, "Length"));
            // Values that cannot be read are neither followed nor kept: kept, they would
            // stop every later check; followed, they would fetch a file nothing can match.
            if (!length || !qv::ReadIso8601Utc(remoteLastChanged)) {
                sm("The main launcher's entry cannot be read, skipping.");
            } else if (OffersRefusedLauncher(entry)) {
                sm("The listed main launcher could not be started here, skipping.");
            } else {
                remoteFileSize = *length;
                downloadLauncherIfNeeded(entry, remoteLastChanged);
            }
        }

        for (const std::string& utilFile : *utilFiles) {
            if (utilFile != name) continue;
            const std::optional<std::int64_t> length = ListedLength(jsonKV(entry, "Length"));
            if (!length) {
                sm("A utility file's entry cannot be read, skipping.");
                break;
            }
            remoteFileSize = *length;
            const bool present = qv::file_paths::IsFile(utilFile);
            const std::int64_t localSize = present ? LocalFileSize(utilFile) : 0;
            const std::optional<qv::Sha256Digest> listed = ListedDigest(entry);
            // Hashed only when size and listing leave the question open.
            const std::optional<qv::Sha256Digest> local =
                present && qv::UtilityDigestDecides(listed, localSize, remoteFileSize)
                    ? localDigests->DigestOf(utilFile)
                    : std::nullopt;
            const bool needed =
                qv::NeedsUtilityDownload(present, localSize, remoteFileSize, listed, local);
            // Only a file of the listed size replaces the one there: a short answer or an
            // empty 204 is no utility file.
            const auto expected = ExpectationOf(entry, remoteFileSize, false, signedListing);
            if (needed && expected) {
                showDownloadingLook(entry);
                // A utility file's download is neither examined nor remembered.
                DownloadFileIndy(DOWNLOAD_SERVER + "launcher/" + utilFile, utilFile, *expected);
            }
            break;
        }
    }
    // A part kept of a file that the listing no longer lists as it was is of no more use.
    std::vector<qv::partial_files::ListedFile> listedFiles;
    for (const Entry& entry : read->listing.entries()) {
        if (!entry.isObject) continue;
        const std::optional<qv::Sha256Digest> digest = ListedDigest(entry);
        listedFiles.push_back({jsonKV(entry, "ObjectName"), ListedLength(jsonKV(entry, "Length")),
                               digest ? qv::Sha256Hex(*digest) : std::string()});
    }
    qv::partial_files::RemoveUnlistedParts(listedFiles);
}
