// The update check against the service's listing.

#include "launch/qvlauncherhelper.h"

void Thelper::UpdateCheck() {
    // Until the listing is read here, the check passes straight on.
}
