#include "platform/working_folder.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

namespace qv::platform {

std::optional<std::string> WorkingFolderPath() {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0) return std::nullopt;
        if (length < folder.size()) {
            folder.resize(length);
            break;
        }
        folder.resize(length);
    }
    // A program started in a folder is handed it by CreateProcessW, which takes no folder
    // of MAX_PATH characters or more.
    if (folder.size() >= MAX_PATH) return std::nullopt;
    return win::FromWide(folder);
}

}  // namespace qv::platform
