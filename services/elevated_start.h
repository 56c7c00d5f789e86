#pragma once
// Starting a program that this user's settings mark to run with administrator rights: the
// working folder as the system names it, the marks, the elevation helper and its command.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::elevation {

/// The working folder's absolute path as the system gives it, byte for byte (any encoding);
/// nullopt when it cannot be named by one path (longer than the system's path limit).
std::optional<std::string> WorkingFolder();

/// The data of the mark for `entryName` (EntryName's form): REG_SZ and REG_EXPAND_SZ text up to
/// its first NUL; nullopt when there is no such mark, it is of another kind, or the settings
/// cannot be read.
std::optional<std::string> ReadMark(const std::string& entryName);

/// True when the settings mark `fileName`, a program in the working folder, to run with
/// administrator rights. A name with a folder in it, an unnamed working folder or a hive that
/// cannot be read marks nothing.
bool MarkedForAdministrator(std::string_view fileName);

/// The elevation helper of this machine (ChooseElevationHelper over QV_ELEVATION_HELPER and
/// pkexec); nullopt when administrator rights cannot be requested through one, and always where
/// the system elevates a marked program itself.
std::optional<std::string> ElevationHelper();

/// True when a program marked here starts with administrator rights: the system elevates it
/// itself, or there is an elevation helper.
bool CanRequestAdministrator();

/// Starts `fileName` (system bytes) in the working folder with `arguments` through `helper`,
/// handing it the display and settings location that the helper's cleared environment loses.
/// Gives the helper's process id, or 0 when nothing was started.
int StartElevated(const std::string& helper, std::string_view fileName,
                  const std::vector<std::string>& arguments);

}  // namespace qv::elevation
