#include "platform/application.h"

#include <QCoreApplication>

namespace qv::app {
namespace {
bool terminateRequested = false;
}

void Terminate() {
    terminateRequested = true;
    // exit() leaves the running loops as soon as control is back in them; quit() would only
    // post an event, and a due timer tick could be served before it.
    QCoreApplication::exit(0);
}

bool TerminateRequested() {
    return terminateRequested;
}

void ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ResetTerminateForTests() {
    terminateRequested = false;
}

}  // namespace qv::app
