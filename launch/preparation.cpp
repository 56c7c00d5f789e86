#include "launch/preparation.h"

#include "launch/elevated_restart.h"
#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/resources.h"
#include "platform/tls_library_files.h"

#include <string>

namespace qv::launch {
namespace {

// Writes a missing library file, named relative to the working folder; a present one, even
// empty, is never examined. False after the failure has been shown.
bool WriteWhenMissing(const qv::platform::TlsLibraryFile& library) {
    if (qv::file_paths::IsFile(library.fileName)) return true;
    try {
        qv::resources::SaveToFile("RCDATA", library.resourceName, library.fileName);
        return true;
    } catch (const qv::Exception& error) {
        qv::dialogs::ShowMessage("Cant extract " + library.fileName + " (" + error.message() + ")");
        return false;
    }
}

}  // namespace

bool Prepare(Thelper& helper) {
    helper.gameLang = helper.GetRegistry("GameLang");
    // A settings failure has already handed over; the restart question has no place after it.
    if (qv::app::TerminateRequested()) return false;
    if (helper.gameLang.empty()) helper.gameLang = "en";
    if (helper.gameLang == "cn") {
        helper.statusDownloading->SetText("下载...");
        helper.status->SetText("启动中...");
    }

    // Named relative to itself, the working folder is tested whatever its path: bytes that
    // are no text, or more of them than one path may hold.
    if (!IsFolderWritable(".")) {
        if (OfferElevatedRestart(helper)) {
            qv::app::Terminate();
        } else {
            // No update is possible, but the player still gets the main launcher that is there.
            helper.HandOver();
        }
        return false;
    }
    for (const qv::platform::TlsLibraryFile& library : qv::platform::TlsLibraryFiles()) {
        if (!WriteWhenMissing(library)) {
            // Without the library no transfer can be made; the main launcher that is there
            // still starts.
            helper.HandOver();
            return false;
        }
    }
    helper.status->SetText(helper.gameLang == "en" ? "Checking for updates..." : "检查更新中...");
    // The last repaint before the transfers block the thread.
    qv::app::ProcessMessages();
    return true;
}

}  // namespace qv::launch
