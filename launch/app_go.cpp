// AppGo: the preparation phase followed by server selection.

#include "launch/preparation.h"
#include "launch/qvlauncherhelper.h"
#include "launch/server_selection.h"

void Thelper::AppGo() {
    // On the restart road or after a failed extraction the program ends here.
    if (!qv::launch::Prepare(*this)) return;
    qv::launch::SelectListingEndpoint(*this);
    // An escaping error here (the test file cannot be created) leaves `update` stopped; the
    // phase driver shows it and goes on.
    qv::launch::TestDownloadEndpoint(*this);
    StartPhaseTimer(*update);
}
