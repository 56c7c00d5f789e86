#include "platform/trace.h"

#include "platform/linux/qt_text.h"

#include <QLoggingCategory>

namespace {
// Qt's logging categories, so that QT_LOGGING_RULES switches each topic on and a message
// handler can tell them apart by name.
Q_LOGGING_CATEGORY(lcTrace, "qv.trace", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCommandLine, "qv.commandline", QtInfoMsg)
}  // namespace

namespace qv {

void Trace(TraceTopic topic, std::string_view text) {
    switch (topic) {
        case TraceTopic::Phases:
            qCDebug(lcTrace).noquote() << ToQString(text);
            return;
        case TraceTopic::CommandLine:
            qCDebug(lcCommandLine).noquote() << ToQString(text);
            return;
    }
}

}  // namespace qv
