#pragma once
// How process names are compared: ignoring the case of ASCII letters alone
// (services/ascii_case.h).

#include <QString>

namespace qv::process {

/// `text` with a-z raised to A-Z and every other character kept as it is.
QString UpperAscii(const QString& text);

/// What follows the last backslash or colon of `name`; all of `name` when it has neither.
QString FileNamePart(const QString& name);

/// True when a running process named `exeName` counts as the executable `wanted` when asking
/// whether it runs. An empty `wanted` never matches.
bool IsSameExecutable(const QString& exeName, const QString& wanted);

/// True when a running process named `exeName` is to be terminated for `wanted`: its file-name
/// part or, failing that, its whole name equals `wanted` ignoring ASCII case.
bool IsKillMatch(const QString& exeName, const QString& wanted);

}  // namespace qv::process
