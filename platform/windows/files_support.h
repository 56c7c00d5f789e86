#pragma once
// What the Windows file ports share: the owner of their handles, paths as the wide-character
// APIs take them (long ones included), and the system's text for an error code.

#include "platform/windows/unique_handle.h"

#include <windows.h>

#include <string>

namespace qv::win {

/// `path` (UTF-8, either separator) as the file APIs take it. A path that the classic limit of
/// MAX_PATH would refuse is made absolute and given the "\\?\" prefix, which lifts the limit.
std::wstring WidePath(const std::string& path);

/// The system's text for the error `code`, without the closing full stop and line break.
std::string SystemText(DWORD code);

}  // namespace qv::win
