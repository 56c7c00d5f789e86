#pragma once
// Directory entries looked up by name, whatever their attributes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::file_entry {

/// The size in bytes of the entry called `name` (in the system's bytes, relative to the working
/// folder); 0 for a folder, as a directory search reports it; nullopt when there is no such
/// entry.
std::optional<std::int64_t> EntrySize(const std::string& name);

/// The names of the entries in `folder` (system bytes; "." for the working folder), "." and
/// ".." left out, in no particular order; empty when the folder cannot be listed.
std::vector<std::string> NamesIn(const std::string& folder);

}  // namespace qv::file_entry
