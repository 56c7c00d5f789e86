#pragma once
// Embedded resources, looked up by type and name without regard to letter case, so "VCLSTYLE"
// and "vclstyle" name the same resource.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::resources {

/// All bytes of the resource, or nothing when no resource of that type and name exists.
std::optional<std::string> Find(const std::string& type, const std::string& name);

/// The resource's bytes where they lie in the program, valid to its end, without a copy;
/// nothing when no such resource exists or it is stored compressed.
std::optional<std::string_view> View(const std::string& type, const std::string& name);

/// The names of every resource of `type`, as they are stored.
std::vector<std::string> Names(const std::string& type);

/// Writes every byte of the resource to `fileName` (in the system's bytes), creating or
/// replacing the entry of that name (a link is replaced, never written through); a file that a
/// failed write left incomplete is removed. Throws qv::Exception with a message for the user
/// when the resource is missing or the file cannot be created or written.
void SaveToFile(const std::string& type, const std::string& name, const std::string& fileName);

}  // namespace qv::resources
