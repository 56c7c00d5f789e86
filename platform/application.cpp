#include "platform/application.h"

#include <QCoreApplication>
#include <QMetaObject>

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
    // exit() also leaves Qt's quit flag set, and while it is set every event loop returns at
    // once. The application's own loop clears the flag as it ends, so run it for one turn.
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    QMetaObject::invokeMethod(
        application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    QCoreApplication::exec();
}

}  // namespace qv::app
