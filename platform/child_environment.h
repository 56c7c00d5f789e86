#pragma once
// What of our environment the programs we start may see.

#include <string_view>

namespace qv::process {

/// True when the variable `name` stays with us and is taken out of the environment of every
/// program we start: the access key is ours alone, and a relaunched launcher reads it from its
/// settings as any start does.
bool IsWithheldFromChildren(std::string_view name);

/// The name of an environment entry written "NAME=value" (all of it when it has no '=').
std::string_view VariableName(std::string_view entry);

}  // namespace qv::process
