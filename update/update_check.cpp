// The update check: the service's listing decides which of the launcher's files are
// downloaded again.

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/qt_text.h"
#include "update/iso8601.h"
#include "update/listing_reader.h"
#include "update/listing_signature.h"
#include "update/local_digests.h"
#include "update/repair_rules.h"
#include "update/sha256.h"
#include "update/whole_number.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QStringEncoder>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using qv::listing::Entry;

const QString kMainLauncher = QStringLiteral("qv.exe");
const QString kUtilityFile = QStringLiteral("sk4d.dll");
const QString kLocalLastChanged = QStringLiteral("LocalLC");
const QString kLastUpdateCheck = QStringLiteral("LauncherLastUpdateCheck");

QString TextOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The largest file ext4 holds (16 TiB): no real file of the service is larger, and a larger
// Length could only stand for a download that is refused on every run.
constexpr std::int64_t kLargestListedLength = std::int64_t{1} << 44;

// An entry's Length as a file size; nullopt when it is not a whole number no file could have.
std::optional<std::int64_t> ListedLength(const QString& text) {
    const std::optional<std::int64_t> number = qv::ReadWholeNumber64(text.toStdString());
    if (!number || *number < 0 || *number > kLargestListedLength) return std::nullopt;
    return number;
}

std::int64_t ReadInstant(const QString& text) {
    const std::optional<std::int64_t> instant = qv::ReadIso8601Utc(text.toStdString());
    if (!instant) {
        throw qv::Exception(qv::ErrorKind::Format,
                            "'" + qv::ToUtf8(text) + "' is not a valid ISO 8601 date and time");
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

// The text as UTF-8 in a buffer the listing reader takes as it is; the text is let go of
// first, so a large listing is not held as UTF-16 and UTF-8 for longer than the encoding.
qv::listing::PaddedText Utf8Of(QString&& text) {
    const QString held = std::move(text);
    QStringEncoder encoder(QStringEncoder::Utf8);
    qv::listing::PaddedText utf8(static_cast<std::size_t>(encoder.requiredSpace(held.size())));
    char* const end = encoder.appendToBuffer(utf8.data(), held);
    utf8.Resize(static_cast<std::size_t>(end - utf8.data()));
    return utf8;
}


std::string_view KeyBytes(const std::vector<std::uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The list of utility files lives only while one check runs, whichever way it ends.
class UtilFilesScope {
  public:
    explicit UtilFilesScope(std::unique_ptr<QStringList>& list) : list_(list) {
        list_ = std::make_unique<QStringList>(QStringList{kUtilityFile});
    }
    ~UtilFilesScope() { list_.reset(); }
    UtilFilesScope(const UtilFilesScope&) = delete;
    UtilFilesScope& operator=(const UtilFilesScope&) = delete;

  private:
    std::unique_ptr<QStringList>& list_;
};

}  // namespace

QString Thelper::jsonKV(const qv::listing::Entry& JSON, const QString& key) {
    const std::string name = key.toStdString();
    if (const auto value = qv::listing::FindValue(JSON, name)) return TextOf(*value);
    return QStringLiteral("key : ") + key + QStringLiteral(" not found");
}

bool Thelper::LauncherNeedsRepair(const qv::listing::Entry& entry,
                                  const QString& remoteLastChanged) {
    const std::optional<qv::Sha256Digest> listed = ListedDigest(entry);
    const std::optional<std::int64_t> remembered =
        qv::ReadIso8601Utc(GetRegistry(kLocalLastChanged).toStdString());
    const std::int64_t listedInstant = ReadInstant(remoteLastChanged);
    // Hashed only when the dates leave the question open.
    if (!qv::LauncherDigestDecides(listed, remembered, listedInstant)) return false;
    return qv::NeedsRepair(listed, remembered, listedInstant,
                           localDigests->DigestOf(qv::ToUtf8(kMainLauncher)));
}

bool Thelper::ShouldDownloadLauncher(std::int64_t remoteSize, const QString& remoteLastChanged) {
    if (!QFileInfo(kMainLauncher).isFile()) return true;
    const QString localLastChanged = GetRegistry(kLocalLastChanged);
    // Until a download has been remembered, the size is all there is to go by; afterwards the
    // date alone decides, so a server that goes back to an older file is not followed.
    if (localLastChanged.isEmpty()) return LocalFileSize(qv::ToUtf8(kMainLauncher)) != remoteSize;
    // A stored date that cannot be read (kept by an earlier version that stored any text)
    // counts as none, or it would stop every check from here on.
    const std::optional<std::int64_t> localInstant =
        qv::ReadIso8601Utc(localLastChanged.toStdString());
    if (!localInstant) {
        sm(QStringLiteral("LocalLC is not a date, going by the size."));
        return LocalFileSize(qv::ToUtf8(kMainLauncher)) != remoteSize;
    }
    return *localInstant < ReadInstant(remoteLastChanged);
}

void Thelper::UpdateCheck() {
    // A running main launcher would hold the file that may be replaced.
    if (ProcessExists(kMainLauncher)) KillProcess(kMainLauncher);
    sm(QStringLiteral("UpdateCheck"));
    remoteFileSize = 0;
    SetRegistry(kLastUpdateCheck, QString::number(UnixTimeNow()));
    // A settings failure has handed over: the fetch below would be refused, and its refusal
    // is no connection error to show.
    if (qv::app::TerminateRequested()) return;

    QString answer;
    const UtilFilesScope utilFilesScope(utilFiles);
    if (!HttpsGet(API_SERVER + QStringLiteral("launcher/"), answer)) {
        qv::dialogs::ErrorBox(qv::ToUtf8(answer));
        return;
    }
    // With a listing key set, the listing counts only when a record of its publisher's
    // signature file holds for the bytes that arrived, and is neither older than a listing
    // already used nor expired; otherwise it is as good as not fetched.
    const bool signedListing = !service.listingPublicKey.empty();
    if (signedListing) {
        const QString listingSerial = QStringLiteral("ListingSerial");
        // A value that is not a serial remembers nothing; the next accepted listing replaces it.
        const std::int64_t remembered =
            qv::ReadWholeNumber64(GetRegistry(listingSerial).toStdString()).value_or(0);
        const std::int64_t highestAccepted = remembered > 0 ? remembered : 0;
        // The listing last fetched from `base` against the signature file beside it; the text
        // to show when it is refused.
        const auto judge = [&](const QString& base, QString& refusal) {
            // Taken before the signature's transfer replaces it.
            const std::string listing = std::move(lastTextBody);
            QString signature;
            const bool fetched = HttpsGet(base + QStringLiteral("launcher/.sig"), signature);
            const qv::ListingDecision decision =
                fetched ? qv::DecideSignedListing(listing, signature.toStdString(),
                                                  KeyBytes(service.listingPublicKey),
                                                  highestAccepted, UnixTimeNow())
                        : qv::ListingDecision{};
            refusal = TextOf(qv::RefusalText(decision.verdict));
            if (!fetched) refusal += QStringLiteral("\r\n\r\n") + signature;
            return decision;
        };
        QString refusal;
        qv::ListingDecision decision = judge(API_SERVER, refusal);
        if (decision.verdict != qv::ListingVerdict::Accepted) {
            // One endpoint that serves a forged, stale or replayed listing must not keep the
            // player from a healthy other one: its listing is tried once, under the same rules.
            // The endpoint chosen for later runs stays as it is.
            const QString other = qv::ToQString(
                API_SERVER == qv::ToQString(service.primaryListingUrl) ? service.fallbackListingUrl
                                                                       : service.primaryListingUrl);
            QString otherAnswer;
            QString otherRefusal;
            if (!other.isEmpty() && other != API_SERVER &&
                HttpsGet(other + QStringLiteral("launcher/"), otherAnswer)) {
                const qv::ListingDecision otherDecision = judge(other, otherRefusal);
                if (otherDecision.verdict == qv::ListingVerdict::Accepted) {
                    sm(QStringLiteral("The listing of the other endpoint is used."));
                    decision = otherDecision;
                    answer = std::move(otherAnswer);
                }
            }
        }
        if (decision.verdict != qv::ListingVerdict::Accepted) {
            qv::dialogs::ErrorBox(qv::ToUtf8(refusal));
            return;
        }
        // Remembered before anything is downloaded, so a run that fails later still refuses
        // the older listings from then on.
        if (decision.serial > highestAccepted)
            SetRegistry(listingSerial, QString::number(decision.serial));
    }
    // The answer's bytes are not needed past this point; a large listing is held once less.
    std::string().swap(lastTextBody);
    qv::app::ProcessMessages();
    if (answer == QStringLiteral("nil")) {
        sm(QStringLiteral("Cant check launcher updates, skipping."));
        return;
    }
    // An empty answer holds no line, so nothing to read.
    if (answer.isEmpty()) return;
    // Read as the lines of the answer joined by CR LF would be: outside strings a line break
    // is white space whichever it is, and inside a string none may stand, so the text as it
    // came reads alike and need not be split and joined again.
    const qv::listing::ReadResult read = qv::listing::ReadListing(Utf8Of(std::move(answer)));
    if (read.error == qv::listing::ReadError::InvalidJson) {
        throw qv::Exception(qv::ErrorKind::Format,
                            "The update listing is not valid JSON: " + read.detail);
    }
    if (read.error == qv::listing::ReadError::NotAnArray) {
        throw qv::Exception(qv::ErrorKind::Format, "The update listing is not a JSON array.");
    }

    const auto showDownloadingLook = [this](const Entry& entry) {
        ShowStatusLine(statusDownloading);
        downloadProgressBar->show();
        // The bar counts in 32 bits; a size beyond them gets a maximum of 100.
        downloadProgressBar->setMaximum(
            qv::ReadWholeNumber32Or(jsonKV(entry, QStringLiteral("Length")).toStdString()));
        qv::app::ProcessMessages();
    };
    const auto downloadLauncherIfNeeded = [&](const Entry& entry,
                                              const QString& remoteLastChanged) {
        if (!ShouldDownloadLauncher(remoteFileSize, remoteLastChanged)) {
            if (!LauncherNeedsRepair(entry, remoteLastChanged)) {
                sm(QStringLiteral("download = false"));
                return;
            }
            sm(QStringLiteral("The main launcher differs from its listed digest, repairing."));
        }
        // The old main launcher stays in place until a new one has arrived whole and as
        // listed, so a failed download never leaves the player without one.
        bool downloaded = false;
        if (const auto expected = ExpectationOf(entry, remoteFileSize, true, signedListing)) {
            showDownloadingLook(entry);
            downloaded =
                DownloadFileIndy(DOWNLOAD_SERVER + QStringLiteral("launcher/") + kMainLauncher,
                                 kMainLauncher, *expected);
        }
        if (downloaded) {
            SetRegistry(kLocalLastChanged, remoteLastChanged);
            sm(QStringLiteral("New launcher downloaded."));
        } else {
            sm(QStringLiteral("Could not download new launcher."));
        }
    };
    for (const Entry& entry : read.listing.entries()) {
        // Only objects describe files; anything else in the array names nothing of interest.
        if (!entry.isObject) continue;
        const QString name = jsonKV(entry, QStringLiteral("ObjectName"));

        if (name == kMainLauncher) {
            const QString remoteLastChanged = jsonKV(entry, QStringLiteral("LastChanged"));
            const std::optional<std::int64_t> length =
                ListedLength(jsonKV(entry, QStringLiteral("Length")));
            // Values that cannot be read are neither followed nor kept: kept, they would
            // stop every later check; followed, they would fetch a file nothing can match.
            if (!length || !qv::ReadIso8601Utc(remoteLastChanged.toStdString())) {
                sm(QStringLiteral("The main launcher's entry cannot be read, skipping."));
            } else {
                remoteFileSize = *length;
                downloadLauncherIfNeeded(entry, remoteLastChanged);
            }
        }

        for (const QString& utilFile : *utilFiles) {
            if (utilFile != name) continue;
            const std::optional<std::int64_t> length =
                ListedLength(jsonKV(entry, QStringLiteral("Length")));
            if (!length) {
                sm(QStringLiteral("A utility file's entry cannot be read, skipping."));
                break;
            }
            remoteFileSize = *length;
            const bool present = QFileInfo(utilFile).isFile();
            const std::int64_t localSize = present ? LocalFileSize(qv::ToUtf8(utilFile)) : 0;
            const std::optional<qv::Sha256Digest> listed = ListedDigest(entry);
            // Hashed only when size and listing leave the question open.
            const std::optional<qv::Sha256Digest> local =
                present && qv::UtilityDigestDecides(listed, localSize, remoteFileSize)
                    ? localDigests->DigestOf(qv::ToUtf8(utilFile))
                    : std::nullopt;
            const bool needed =
                qv::NeedsUtilityDownload(present, localSize, remoteFileSize, listed, local);
            // Only a file of the listed size replaces the one there: a short answer or an
            // empty 204 is no utility file.
            const auto expected = ExpectationOf(entry, remoteFileSize, false, signedListing);
            if (needed && expected) {
                showDownloadingLook(entry);
                // A utility file's download is neither examined nor remembered.
                DownloadFileIndy(DOWNLOAD_SERVER + QStringLiteral("launcher/") + utilFile, utilFile,
                                 *expected);
            }
            break;
        }
    }
}
