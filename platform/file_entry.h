#pragma once
// Directory entries looked up by name, whatever their attributes.

#include <QString>

#include <cstdint>
#include <optional>

namespace qv::file_entry {

/// The size in bytes of the entry called `name` (relative to the working folder); 0 for a
/// folder, as a directory search reports it; nullopt when there is no such entry.
std::optional<std::int64_t> EntrySize(const QString& name);

}  // namespace qv::file_entry
