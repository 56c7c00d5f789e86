// The version record as Windows reads it from the program's file: the VERSIONINFO resource that
// cmake/windows/app.cmake writes from the project's version.

#include "platform/error.h"
#include "platform/version_record.h"

#include <windows.h>

#include <string>

namespace qv::version {
namespace {

Exception Missing() {
    return Exception(ErrorKind::Resource, "Resource 1 of type VERSION not found");
}

}  // namespace

std::string LoadVersionResource() {
    std::wstring program(MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0) throw Missing();
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0) throw Missing();
    std::string block(size, '\0');
    if (!::GetFileVersionInfoW(program.c_str(), 0, size, block.data())) throw Missing();
    // Only a block whose root holds the fixed part counts as the record.
    void* fixed = nullptr;
    UINT fixedSize = 0;
    if (!::VerQueryValueW(block.data(), L"\\", &fixed, &fixedSize) ||
        fixedSize < sizeof(VS_FIXEDFILEINFO)) {
        throw Missing();
    }
    // The block as the resource holds it; the system's buffer adds room of its own behind.
    const auto length = static_cast<unsigned char>(block[0]) |
                        (static_cast<std::size_t>(static_cast<unsigned char>(block[1])) << 8);
    if (length <= block.size()) block.resize(length);
    return block;
}

}  // namespace qv::version
