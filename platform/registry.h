#pragma once
// The registry as this program sees it: roots and keys opened by path. On Windows it is the
// system's registry; elsewhere each root's hive lives in a file of the user's configuration
// folder. Nothing is cached: every call reads the registry again, so a change made by another
// program is seen at the next call.
// Key paths and value names are UTF-8 text, value data raw bytes, file paths the system's bytes.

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

/// The folder of the hive files (the hive stand-in only; Windows has no such folder):
/// `xdgConfigHome`/qvlauncher, or `home`/.config/qvlauncher when `xdgConfigHome` is empty or
/// relative (relative ones are ignored, as XDG asks); "." and ".." parts and doubled or
/// trailing slashes are resolved in the text alone.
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
    /// Opens `path` below `root`; with `create`, a missing key and its missing ancestors are
    /// added to the hive file at once. Nullopt when the key is missing and not to be created.
    /// Throws qv::Exception: ErrorKind::Format for a hive file that cannot be parsed,
    /// ErrorKind::Os when the hive file or its folder cannot be read, created or written (a
    /// hive that is a folder, unreadable, a full disk, a lock held too long).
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
