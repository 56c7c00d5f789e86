// The update check: the service's listing decides which of the launcher's files are
// downloaded again.

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "update/https_client.h"
#include "update/iso8601.h"
#include "update/listing_reader.h"
#include "update/listing_signature.h"
#include "update/sha256.h"
#include "update/text_lines.h"
#include "update/whole_number.h"

#include <QFileInfo>
#include <QProgressBar>

#include <optional>
#include <string>

namespace {

using qv::listing::Entry;

const QString kMainLauncher = QStringLiteral("qv.exe");
const QString kUtilityFile = QStringLiteral("sk4d.dll");
const QString kLocalLastChanged = QStringLiteral("LocalLC");
const QString kLastUpdateCheck = QStringLiteral("LauncherLastUpdateCheck");

QString TextOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::int64_t ReadLength(const QString& text) {
    const std::optional<std::int64_t> number = qv::ReadWholeNumber64(text.toStdString());
    if (!number) {
        throw qv::Exception(qv::ErrorKind::Format,
                            QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
    return *number;
}

std::int64_t ReadInstant(const QString& text) {
    const std::optional<std::int64_t> instant = qv::ReadIso8601Utc(text.toStdString());
    if (!instant) {
        throw qv::Exception(qv::ErrorKind::Format,
                            QStringLiteral("'%1' is not a valid ISO 8601 date and time").arg(text));
    }
    return *instant;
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

std::string_view BytesOf(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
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

bool Thelper::ShouldDownloadLauncher(std::int64_t remoteSize, const QString& remoteLastChanged) {
    if (!QFileInfo(kMainLauncher).isFile()) return true;
    const QString localLastChanged = GetRegistry(kLocalLastChanged);
    // Until a download has been remembered, the size is all there is to go by; afterwards the
    // date alone decides, so a server that goes back to an older file is not followed.
    if (localLastChanged.isEmpty()) return LocalFileSize(kMainLauncher) != remoteSize;
    return ReadInstant(localLastChanged) < ReadInstant(remoteLastChanged);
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
        qv::dialogs::ErrorBox(answer);
        return;
    }
    // With a listing key set, the listing counts only when its publisher's signature holds
    // for the bytes that arrived; otherwise it is as good as not fetched.
    const bool signedListing = !service.listingPublicKey.isEmpty();
    if (signedListing) {
        const QByteArray listing = worker->LastTextBody();  // the next transfer replaces it
        QString signature;
        const bool fetched = HttpsGet(API_SERVER + QStringLiteral("launcher/.sig"), signature);
        if (!fetched || !qv::ListingSignatureVerifies(BytesOf(listing), signature.toStdString(),
                                                      BytesOf(service.listingPublicKey))) {
            QString text = QStringLiteral(
                "The update listing's signature did not verify, so nothing was updated.");
            if (!fetched) text += QStringLiteral("\r\n\r\n") + signature;
            qv::dialogs::ErrorBox(text);
            return;
        }
    }
    qv::app::ProcessMessages();
    if (answer == QStringLiteral("nil")) {
        sm(QStringLiteral("Cant check launcher updates, skipping."));
        return;
    }
    const QByteArray utf8 = answer.toUtf8();
    const std::vector<std::string_view> lines =
        qv::SplitLines(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (lines.empty()) return;

    const qv::listing::ReadResult read = qv::listing::ReadListing(qv::JoinLinesCrLf(lines));
    if (read.error == qv::listing::ReadError::InvalidJson) {
        throw qv::Exception(qv::ErrorKind::Format,
                            QStringLiteral("The update listing is not valid JSON: %1")
                                .arg(QString::fromStdString(read.detail)));
    }
    if (read.error == qv::listing::ReadError::NotAnArray) {
        throw qv::Exception(qv::ErrorKind::Format,
                            QStringLiteral("The update listing is not a JSON array."));
    }

    const auto showDownloadingLook = [this](const Entry& entry) {
        ShowStatusLine(statusDownloading);
        downloadProgressBar->show();
        // The bar counts in 32 bits; a size beyond them gets a maximum of 100.
        downloadProgressBar->setMaximum(
            qv::ReadWholeNumber32Or(jsonKV(entry, QStringLiteral("Length")).toStdString()));
        qv::app::ProcessMessages();
    };
    for (const Entry& entry : read.listing.entries()) {
        // Only objects describe files; anything else in the array names nothing of interest.
        if (!entry.isObject) continue;
        const QString name = jsonKV(entry, QStringLiteral("ObjectName"));

        if (name == kMainLauncher) {
            const QString remoteLastChanged = jsonKV(entry, QStringLiteral("LastChanged"));
            remoteFileSize = ReadLength(jsonKV(entry, QStringLiteral("Length")));
            if (!ShouldDownloadLauncher(remoteFileSize, remoteLastChanged)) {
                sm(QStringLiteral("download = false"));
            } else {
                // The old main launcher stays in place until a new one has arrived whole and
                // as listed, so a failed download never leaves the player without one.
                bool downloaded = false;
                if (const auto expected =
                        ExpectationOf(entry, remoteFileSize, true, signedListing)) {
                    showDownloadingLook(entry);
                    downloaded = DownloadFileIndy(
                        DOWNLOAD_SERVER + QStringLiteral("launcher/") + kMainLauncher,
                        kMainLauncher, *expected);
                }
                if (downloaded) {
                    SetRegistry(kLocalLastChanged, remoteLastChanged);
                    sm(QStringLiteral("New launcher downloaded."));
                } else {
                    sm(QStringLiteral("Could not download new launcher."));
                }
            }
        }

        for (const QString& utilFile : *utilFiles) {
            if (utilFile != name) continue;
            remoteFileSize = ReadLength(jsonKV(entry, QStringLiteral("Length")));
            const bool needed =
                !QFileInfo(utilFile).isFile() || LocalFileSize(utilFile) != remoteFileSize;
            const auto expected = ExpectationOf(entry, std::nullopt, false, signedListing);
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
