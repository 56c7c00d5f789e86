#include "launch/preparation.h"

#include "launch/elevated_restart.h"
#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/resources.h"


#include <string>

namespace qv::launch {
namespace {

// The TLS library files the HTTPS client has always been given beside the program.
struct LibraryFile {
    std::string fileName;
    std::string resourceName;
};

const LibraryFile kLibraryFiles[] = {
    {"ssleay32.dll", "ssleay32_dll"},
    {"libeay32.dll", "libeay32_dll"},
};

// Writes a missing library file, named relative to the working folder; a present one, even
// empty, is never examined. False after the failure has been shown.
bool WriteWhenMissing(const LibraryFile& library) {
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
    for (const LibraryFile& library : kLibraryFiles) {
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
