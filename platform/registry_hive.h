#pragma once
// A registry hive in memory and its text form, a registry export ("Windows Registry Editor
// Version 5.00") in UTF-8. Pure data and text; the file and its locking are in hive_file.h.

#include "platform/registry_value.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv::registry {

/// One key: its path below the root (empty for the root itself) and its values in order.
struct HiveKey {
    std::string path;
    std::vector<HiveValue> values;

    /// The value called `name` (compared case-insensitively), or null.
    const HiveValue* FindValue(std::string_view name) const;
    /// Stores `value`, replacing a value of the same name but keeping that name's case.
    void SetValue(HiveValue value);
    /// Removes the value called `name`; false when there was none.
    bool DeleteValue(std::string_view name);

    friend bool operator==(const HiveKey&, const HiveKey&) = default;
};

/// A name as the registry compares it: each UTF-16 unit case-folded; a byte of no well-formed
/// character is a unit only the same byte matches. Names are the same when these are equal.
std::u32string FoldedName(std::string_view name);

/// All keys under one root, in the order they were created. Keys are found through an index
/// of their folded paths, so reading or changing a hive of many keys stays linear in its size.
class Hive {
  public:
    explicit Hive(std::string rootName = "HKEY_CURRENT_USER") : rootName_(std::move(rootName)) {}

    const std::string& rootName() const { return rootName_; }
    const std::vector<HiveKey>& keys() const { return keys_; }

    /// The key at `path` (compared case-insensitively), or null.
    const HiveKey* FindKey(std::string_view path) const;
    HiveKey* FindKey(std::string_view path);
    /// The key at `place` in keys(); only its values may be changed through it.
    HiveKey& KeyAt(std::size_t place) { return keys_.at(place); }
    /// The key at `path`, created with its missing ancestors when absent; `created` tells which.
    HiveKey& CreateKey(std::string_view path, bool* created = nullptr);
    /// Removes the key at `path` with everything below it; false when there was no such key.
    bool DeleteKey(std::string_view path);
    /// The paths of the keys directly below `path`.
    std::vector<std::string> Subkeys(std::string_view path) const;

    friend bool operator==(const Hive& a, const Hive& b) {
        return a.rootName_ == b.rootName_ && a.keys_ == b.keys_;
    }

  private:
    HiveKey& AddKey(std::string path);
    void RebuildIndex();

    std::string rootName_;
    std::vector<HiveKey> keys_;
    std::unordered_map<std::u32string, std::size_t> index_;  ///< folded path -> place in keys_
};

/// True when two key paths or value names are the same name to the registry.
bool SameName(std::string_view a, std::string_view b);

/// `path` without a leading or trailing backslash; nullopt when it has an empty component.
std::optional<std::string> NormalizeKeyPath(std::string_view path);

/// Reads a hive's text form. Throws qv::Exception (ErrorKind::Format) naming the line at fault.
Hive ParseHive(std::string_view text, const std::string& rootName);

/// The hive's text form, UTF-8 with CRLF line ends; ParseHive gives the same hive back.
/// Throws qv::Exception (ErrorKind::Format) for a key path or value name that no line can hold:
/// one that is not well-formed UTF-8 or holds a CR, LF or NUL.
std::string FormatHive(const Hive& hive);

}  // namespace qv::registry
