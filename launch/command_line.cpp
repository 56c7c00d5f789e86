#include "launch/command_line.h"

namespace qv {

LaunchMode LaunchModeFromArguments(const QStringList& arguments) {
    const QString first = arguments.value(1);
    if (first.isEmpty()) return {};
    return {first == QStringLiteral("-dev"), true};
}

}  // namespace qv
