#include "platform/windows/process_environment_windows.h"

#include "platform/ascii_case.h"
#include "platform/child_environment.h"
#include "platform/windows/environment_entries.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <memory>
#include <string_view>
#include <vector>

namespace qv::win {

namespace {

bool IsWithheld(std::wstring_view entry) {
    // A drive's entry starts with '='; its "name" is everything up to the second one.
    std::string name = FromWide(entry.substr(0, entry.find(L'=', 1)));
    // Windows finds a variable whatever the case of its name's letters, so "qv_access_key" is
    // the access key too; the withheld names are written in capitals.
    for (char& c : name) c = ascii::Upper(c);
    return process::IsWithheldFromChildren(name);
}

}  // namespace

std::wstring ChildEnvironmentBlock() {
    std::wstring block;
    for (const std::wstring& entry : EnvironmentEntries()) {
        if (IsWithheld(entry)) continue;
        block += entry;
        block.push_back(L'\0');
    }
    // An empty environment is still ended by two NULs.
    if (block.empty()) block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

void WithholdFromOwnEnvironment() {
    for (const std::wstring& entry : EnvironmentEntries()) {
        if (!IsWithheld(entry)) continue;
        const std::wstring name = entry.substr(0, entry.find(L'=', 1));
        ::SetEnvironmentVariableW(name.c_str(), nullptr);
    }
}

}  // namespace qv::win
