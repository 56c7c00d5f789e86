#include "launch/server_selection.h"

#include "launch/qvlauncherhelper.h"
#include "platform/file_paths.h"

#include <cstdint>
#include <string>

namespace qv::launch {
namespace {

constexpr char kServerApi[] = "ServerApi";
constexpr char kPrimaryChoice[] = "1";
constexpr char kFallbackChoice[] = "2";
constexpr char kTestFile[] = "internet_test.txt";
// The test file is a few bytes; a server that sends more is not allowed to fill the disk.
constexpr std::int64_t kTestFileLimit = 64 * 1024;

}  // namespace

void SelectListingEndpoint(Thelper& helper) {
    helper.API_SERVER = helper.service.primaryListingUrl;
    helper.DOWNLOAD_SERVER = helper.service.downloadUrl;
    const std::string stored = helper.GetRegistry(kServerApi);
    if (!stored.empty()) {
        // A choice once made holds, even for an endpoint that has since gone down; only an
        // exact "2" means the fallback.
        if (stored == kFallbackChoice) {
            helper.API_SERVER = helper.service.fallbackListingUrl;
        }
        return;
    }
    if (helper.CanAccessAPIServer(helper.API_SERVER)) {
        helper.SetRegistry(kServerApi, kPrimaryChoice);
        return;
    }
    // With neither answering nothing is stored, so the next run tests again; this one goes on
    // with the fallback.
    helper.API_SERVER = helper.service.fallbackListingUrl;
    if (helper.CanAccessAPIServer(helper.API_SERVER)) {
        helper.SetRegistry(kServerApi, kFallbackChoice);
    }
}

void TestDownloadEndpoint(Thelper& helper) {
    DownloadExpectation expected;
    expected.sizeLimit = kTestFileLimit;
    // Plain concatenation: the base address ends where the relative path begins.
    if (helper.DownloadFileIndy(helper.DOWNLOAD_SERVER + "launcher/" + kTestFile, kTestFile,
                                expected)) {
        qv::file_paths::RemoveFile(kTestFile);
    }
}

}  // namespace qv::launch

bool Thelper::CanAccessAPIServer(const std::string& baseAddress) {
    std::string ignored;  // the listing itself is fetched again by the update check
    return HttpsGet(baseAddress + "launcher/", ignored);
}
