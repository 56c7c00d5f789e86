#pragma once
// The working folder: the game folder, where every file of the run is named, and its absolute
// path, for handing it to another program.

#include <optional>
#include <string>

namespace qv::platform {

/// The working folder's absolute path as the system gives it, byte for byte (any encoding);
/// nullopt when it cannot be named by one path that a system call takes whole (longer than the
/// system's path limit, or not reachable from the root).
std::optional<std::string> WorkingFolderPath();

/// Makes the game folder the working folder: on Windows the program's own folder, whatever a
/// shortcut's "Start in" says; on Linux the folder it was started in. False when it cannot be
/// entered, and then no file of the game may be named through the working folder.
bool EnterGameFolder();

}  // namespace qv::platform
