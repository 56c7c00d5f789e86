#pragma once
// Where an embedded resource lies in Qt's resource system, for the Qt code that loads pictures
// and fonts by file name.

#include <QString>

#include <optional>

namespace qv::resources {

/// Path of the resource in Qt's resource system (":/qv/TYPE/NAME"), the type and name matched
/// without regard to letter case; nothing when no such resource exists.
std::optional<QString> Path(const QString& type, const QString& name);

}  // namespace qv::resources
