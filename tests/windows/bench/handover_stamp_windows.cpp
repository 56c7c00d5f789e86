// The main launcher as the timing benchmark sees it: writes the moment it started (Unix
// nanoseconds) to handover.ns beside itself, then ends. Copied in under the name qv.exe.

#include "tests/windows/bench/bench_clock_windows.h"

#include <windows.h>

#include <string>

int wmain() {
    const long long started = qv::bench::NowUnixNs();
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 120;
    path.resize(path.find_last_of(L'\\', length) + 1);
    path += L"handover.ns";
    const std::string stamp = std::to_string(started) + "\n";
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 121;
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(file, stamp.data(), static_cast<DWORD>(stamp.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == stamp.size() ? 0 : 122;
}
