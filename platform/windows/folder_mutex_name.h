#pragma once
// The name of the mutex that stands for one folder's claim.

#include <string>
#include <string_view>

namespace qv::win {

/// "Local\QVLauncher.folder.<hex>": the same for every spelling of one full folder path that
/// differs in letter case only, different for different folders, within the length a kernel
/// object name may have, and free of backslashes past the namespace.
std::wstring FolderMutexName(std::wstring_view fullPath);

}  // namespace qv::win
