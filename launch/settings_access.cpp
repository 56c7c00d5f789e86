#include "services/settings_store.h"

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/error.h"

#include <string>

namespace qv::settings {
namespace {

// The player is told once, then gets the game all the same: the run hands over to the main
// launcher, as it does for a broken setting, and later accesses of this run say nothing more.
void ReportAccessFailure(Thelper& helper, const Exception& error) {
    if (error.kind() == ErrorKind::Format) {
        // A hive that does not parse would end every later run the same way: it goes aside,
        // kept whole for whoever wants to look at it, and the next run starts afresh.
        try {
            SetAsideDamagedSettings();
        } catch (const Exception&) {
            // It stays where it is; the report below is the same either way.
        }
    }
    if (app::TerminateRequested()) return;
    dialogs::ErrorBox(std::string(kAccessFailedText));
    helper.HandOver();
}

}  // namespace

}  // namespace qv::settings

void Thelper::SetRegistry(const std::string& path, const std::string& value) {
    // A run that is ending touches the settings no more: after a failed access, another try
    // could only fail again, or wait out a held lock once more before the program can end.
    if (qv::app::TerminateRequested()) return;
    try {
        qv::settings::WriteSetting(path, value);
    } catch (const qv::Exception& error) {
        qv::settings::ReportAccessFailure(*this, error);
    }
}

std::string Thelper::GetRegistry(const std::string& path) {
    std::string result;
    if (qv::app::TerminateRequested()) return result;
    try {
        result = qv::settings::ReadSetting(path);
    } catch (const qv::Exception& error) {
        result.clear();
        qv::settings::ReportAccessFailure(*this, error);
    }
    return result;
}
