#pragma once
// The registry: Windows's own, elsewhere a hive file per root in the user's configuration
// folder. Nothing is cached, so another program's change shows at the next call.

#include "platform/registry_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qv::registry {

/// The roots that have a hive here.
enum class Root { CurrentUser };

/// The name a root is written with in hive files and key names ("HKEY_CURRENT_USER").
std::string RootName(Root root);

/// The hive files' folder: `xdgConfigHome`/qvlauncher, or `home`/.config/qvlauncher when that is
/// empty or relative (as XDG asks); "." and ".." are resolved in the text alone.
std::string HiveFolder(std::string_view xdgConfigHome, std::string_view home);

/// The hive file of `root` for the user running the process; on Windows the file the system
/// loads it from, which only the system reads and writes.
std::string HiveFilePath(Root root);

/// Sets the hive file of `root` aside when it cannot be parsed (see SetAsideDamagedHive in
/// hive_file.h), stamped with the current UTC time. Gives the new path, or nullopt; always
/// nullopt on Windows, whose registry is no file this program parses.
/// Throws qv::Exception (ErrorKind::Os) when that fails.
std::optional<std::string> SetAsideDamagedHive(Root root);

/// A full key name ("HKCU\Software\X" or "HKEY_CURRENT_USER\Software\X", any case) split into
/// its root and its path below the root; nullopt for an unknown root or an empty part. For the
/// tools over the hive stand-in; not built on Windows.
std::optional<std::pair<Root, std::string>> ParseKeyName(std::string_view name);

/// The value `name` of the key `path` below `root`, or nullopt when the key has none; a missing
/// key is created first, as Key::Open with `create` does. One reading of the hive file serves
/// both, which matters for a large one. Throws qv::Exception as Key::Open does.
std::optional<HiveValue> QueryValueCreatingKey(Root root, std::string_view path,
                                               std::string_view name);

/// Stores a value under `name` in the key `path` below `root`, creating the key when it is
/// missing, in one change of the hive file. Throws qv::Exception as Key::SetValue does.
void SetValueCreatingKey(Root root, std::string_view path, std::string_view name,
                         std::uint32_t kind, std::string data);

/// An open key: a root and a path, nothing more.
class Key {
  public:
    /// Opens `path` below `root`; with `create`, a missing key and its ancestors are added at
    /// once, else nullopt. Throws qv::Exception: Format for a hive that cannot be parsed, Os
    /// when the hive or its folder cannot be read, created or written.
    static std::optional<Key> Open(Root root, std::string_view path, bool create);

    /// The value called `name`, or nullopt when the key has none. Throws qv::Exception.
    std::optional<HiveValue> QueryValue(std::string_view name) const;

    /// Stores a value under `name`, replacing an earlier one of any kind. Throws qv::Exception.
    void SetValue(std::string_view name, std::uint32_t kind, std::string data) const;

    /// Removes the value called `name`; false when there was none. Throws qv::Exception.
    bool DeleteValue(std::string_view name) const;

    Root root() const { return root_; }
    const std::string& path() const { return path_; }

  private:
    Key(Root root, std::string path) : root_(root), path_(std::move(path)) {}

    Root root_;
    std::string path_;
};

}  // namespace qv::registry
