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

/// Makes the game folder the working folder. On Windows that is the folder that holds the
/// program's own file, whatever folder the program was started in (a shortcut's "Start in", a
/// command prompt elsewhere), entered by its long-path form where the system takes one and by
/// its short name otherwise; on Linux it is the folder the program was started in, kept as it
/// is. False when the game folder cannot be entered: the working folder is then another one,
/// and no file of the game may be named through it.
bool EnterGameFolder();

}  // namespace qv::platform
