#include "platform/environment.h"

#include "platform/windows/environment_entries.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace qv::environment {

std::optional<std::string> Variable(std::string_view name) {
    const std::wstring wide = win::ToWide(name);
    std::wstring value(64, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length =
            ::GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
        // An empty value gives 0 too; only the error tells it from no variable.
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return win::FromWide(value);
        }
        value.resize(length);  // the size needed, terminator included
    }
}

Variables All() {
    Variables variables;
    for (const std::wstring& entry : win::EnvironmentEntries()) {
        const std::wstring_view text(entry);
        // Names that start with "=" are the command shell's per-drive folders, no variables;
        // an entry without "=" names none either.
        const std::size_t equals = text.find(L'=', 1);
        if (text.starts_with(L'=') || equals == std::wstring_view::npos) continue;
        variables.emplace(win::FromWide(text.substr(0, equals)),
                          win::FromWide(text.substr(equals + 1)));
    }
    return variables;
}

}  // namespace qv::environment
