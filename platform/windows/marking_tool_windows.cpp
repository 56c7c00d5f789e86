#include "platform/marking_tool.h"

#include "platform/elevation_rules.h"
#include "platform/error.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace qv::marking {

std::string ToolPath() {
    // The system's own reg.exe, named by its full path: a reg.exe in the working folder or on
    // the search path could write anything anywhere with the rights asked for next.
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const UINT length = GetSystemDirectoryW(folder.data(), UINT(folder.size()));
        if (length == 0) {
            throw Exception(ErrorKind::Os, "the system folder cannot be named");
        }
        if (length < folder.size()) {
            folder.resize(length);
            break;
        }
        folder.resize(length);  // the size it needs, its NUL included
    }
    return win::FromWide(folder) + "\\reg.exe";
}

std::vector<std::string> ToolArguments(std::string_view folder, std::string_view fileName) {
    // REG_SZ, so reg.exe takes the data as text whatever it looks like; /f, or over a mark
    // already there reg.exe would ask on its input, and wait.
    return {"add", "HKCU\\" + std::string(elevation::kLayersKeyPath),
            "/v",  elevation::EntryName(folder, fileName),
            "/t",  "REG_SZ",
            "/d",  std::string(elevation::kRunAsAdminData),
            "/f"};
}

bool SystemElevatesMarkedPrograms() {
    // Windows reads the Layers marks as a program starts and asks for rights itself; a plain
    // start through the shell is the elevated start.
    return true;
}

}  // namespace qv::marking
