#include "launch/server_selection.h"

#include "launch/qvlauncherhelper.h"
#include "platform/qt_text.h"

#include <QFile>

#include <cstdint>

namespace qv::launch {
namespace {

const QString kServerApi = QStringLiteral("ServerApi");
const QString kPrimaryChoice = QStringLiteral("1");
const QString kFallbackChoice = QStringLiteral("2");
const QString kTestFile = QStringLiteral("internet_test.txt");
// The test file is a few bytes; a server that sends more is not allowed to fill the disk.
constexpr std::int64_t kTestFileLimit = 64 * 1024;

}  // namespace

void SelectListingEndpoint(Thelper& helper) {
    helper.API_SERVER = qv::ToQString(helper.service.primaryListingUrl);
    helper.DOWNLOAD_SERVER = qv::ToQString(helper.service.downloadUrl);
    const QString stored = qv::ToQString(helper.GetRegistry(qv::ToUtf8(kServerApi)));
    if (!stored.isEmpty()) {
        // A choice once made holds, even for an endpoint that has since gone down; only an
        // exact "2" means the fallback.
        if (stored == kFallbackChoice) {
            helper.API_SERVER = qv::ToQString(helper.service.fallbackListingUrl);
        }
        return;
    }
    if (helper.CanAccessAPIServer(helper.API_SERVER)) {
        helper.SetRegistry(qv::ToUtf8(kServerApi), qv::ToUtf8(kPrimaryChoice));
        return;
    }
    // With neither answering nothing is stored, so the next run tests again; this one goes on
    // with the fallback.
    helper.API_SERVER = qv::ToQString(helper.service.fallbackListingUrl);
    if (helper.CanAccessAPIServer(helper.API_SERVER)) {
        helper.SetRegistry(qv::ToUtf8(kServerApi), qv::ToUtf8(kFallbackChoice));
    }
}

void TestDownloadEndpoint(Thelper& helper) {
    DownloadExpectation expected;
    expected.sizeLimit = kTestFileLimit;
    // Plain concatenation: the base address ends where the relative path begins.
    if (helper.DownloadFileIndy(helper.DOWNLOAD_SERVER + QStringLiteral("launcher/") + kTestFile,
                                kTestFile, expected)) {
        QFile::remove(kTestFile);
    }
}

}  // namespace qv::launch

bool Thelper::CanAccessAPIServer(const QString& baseAddress) {
    QString ignored;  // the listing itself is fetched again by the update check
    return HttpsGet(baseAddress + QStringLiteral("launcher/"), ignored);
}
