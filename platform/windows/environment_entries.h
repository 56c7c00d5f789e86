#pragma once
// Our environment block read once, for the variables we read and the ones we pass on.

#include <string>
#include <vector>

namespace qv::win {

/// Our environment's entries, "NAME=value" each, in the block's order. The entries Windows
/// keeps for the working folders of drives ("=C:=C:\\...") are among them.
std::vector<std::wstring> EnvironmentEntries();

}  // namespace qv::win
