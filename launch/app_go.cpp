// AppGo: the preparation phase followed by server selection.

#include "launch/qvlauncherhelper.h"

#include <QTimer>

void Thelper::AppGo() {
    // Until preparation and server selection do their work here, the chain passes straight on.
    StartPhaseTimer(update);
}
