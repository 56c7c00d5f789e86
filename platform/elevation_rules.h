#pragma once
// When a start must ask for administrator rights, and the command that asks for them.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::elevation {

/// The key below HKEY_CURRENT_USER whose values mark executables to run elevated.
inline constexpr std::string_view kLayersKeyPath =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

/// The data that marks an executable to run elevated.
inline constexpr std::string_view kRunAsAdminData = "~ RUNASADMIN";

/// The pkexec this program uses, at its fixed place: never one that a search path offers.
inline constexpr std::string_view kPkexecPath = "/usr/bin/pkexec";

/// The value name under which an executable is marked: its folder, a backslash and its file
/// name, whatever separators the folder itself uses.
std::string EntryName(std::string_view folder, std::string_view fileName);

/// The value name that marks `fileName`, a program in `folder`; nullopt when the name is empty
/// or names a folder too (holds a '/'): such a name marks nothing.
std::optional<std::string> MarkEntryFor(std::string_view folder, std::string_view fileName);

/// True when a marking's data holds the RUNASADMIN layer among its space-separated layers
/// (any letter case).
bool AsksForAdministrator(std::string_view layerData);

/// The arguments of the `reg` command that marks `fileName` in `folder` to run elevated: the
/// key, the value name (EntryName) and the data, each one argument whatever it holds.
std::vector<std::string> MarkingArguments(std::string_view folder, std::string_view fileName);

/// Tells whether a path names an executable file.
using IsExecutable = std::function<bool(const std::string& path)>;

/// The elevation helper to use: `configured` (QV_ELEVATION_HELPER) when it names an
/// executable by an absolute path, else pkexec at kPkexecPath when that is executable, else
/// none. A relative helper is never taken: it would be looked for in the working folder.
std::optional<std::string> ChooseElevationHelper(const std::optional<std::string>& configured,
                                                 const IsExecutable& isExecutable);

/// Looks up an environment variable of the running program; nullopt when it is not set.
using Lookup = std::function<std::optional<std::string>(std::string_view name)>;

/// The NAME=value variables the elevated program needs for the same display and settings,
/// passed explicitly since the helpers clear the environment; `configHome` holds the hive folder.
std::vector<std::string> SessionEnvironment(const Lookup& lookup, std::string_view configHome);

/// The folder that holds the folder of `hiveFile`: the settings location an elevated program is
/// handed. A path without a folder has "." as its folder, and "/" is its own.
std::string ConfigHomeOf(std::string_view hiveFile);

/// The argument vector by which `helper` (an absolute path) runs env, which moves to `folder`,
/// sets `environment` and runs `fileName`; nullopt for a name with "=", which env would misread.
std::optional<std::vector<std::string>> ElevatedCommand(
    std::string_view helper, std::string_view folder, std::string_view fileName,
    const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

}  // namespace qv::elevation
