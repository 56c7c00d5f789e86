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

/// Writes the resource to `fileName` (system bytes), replacing the entry (a link is replaced,
/// never followed); an incomplete file goes. Throws qv::Exception with a message for the user.
void SaveToFile(const std::string& type, const std::string& name, const std::string& fileName);

}  // namespace qv::resources
