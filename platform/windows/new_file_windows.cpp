#include "platform/new_file.h"

#include "platform/windows/files_support.h"

namespace qv::new_file {

Outcome CreateExclusive(const std::string& path) {
    // CREATE_NEW makes the existence test and the creation one step, and never opens a link.
    const std::wstring wide = win::WidePath(path);
    const win::UniqueHandle file = win::UniqueHandle(::CreateFileW(
        wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return Outcome::Created;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return Outcome::Taken;
    // A folder of that name is refused with "access denied": it is still an entry standing there.
    if (!path.empty() && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return Outcome::Taken;
    }
    return Outcome::Failed;
}

}  // namespace qv::new_file
