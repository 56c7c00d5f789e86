#include "platform/program_folder.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <string>

namespace qv::app {

std::string ProgramFolder() {
    // The module's own path, however long: the buffer grows until the name fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator != std::wstring::npos) path.resize(separator);
    return win::FromWide(path);
}

}  // namespace qv::app
