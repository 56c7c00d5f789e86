// Process control (placeholder until the /proc walk lands).

#include "launch/qvlauncherhelper.h"

bool Thelper::ProcessExists(const QString&) {
    return false;
}
int Thelper::KillProcess(const QString&) {
    return 0;
}
int Thelper::RunApplication(const QString&, const QString&, int) {
    return 0;
}
