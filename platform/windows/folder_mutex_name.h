#pragma once
// The name of the mutex that stands for one folder's claim.

#include <string>
#include <string_view>

namespace qv::win {

/// "Local\QVLauncher.folder.<hex>", alike for spellings of one path that differ in case only,
/// within a kernel object name's length and without backslashes past the namespace.
std::wstring FolderMutexName(std::wstring_view fullPath);

}  // namespace qv::win
