// The main launcher as the end-to-end run sees it: adds one line with the arguments it was
// given to qv-starts.txt beside itself, then ends. The launcher hands over to whatever qv.exe
// it finds, so this program is copied in under that name.
//   qv.exe [ARGUMENTS...]   ->   "[ARG1 ARG2 ...] key|no key" (UTF-8), one line per start
// where "key" tells that QV_ACCESS_KEY reached its environment, which must never happen.

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
    // Its own folder may be longer than MAX_PATH: the buffer grows until the name fits.
    std::wstring record(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, record.data(), static_cast<DWORD>(record.size()));
        if (length == 0) return 120;
        if (length < record.size()) {
            record.resize(length);
            break;
        }
        record.resize(record.size() * 2);
    }
    record.resize(record.find_last_of(L'\\') + 1);
    record += L"qv-starts.txt";
    // A path past MAX_PATH is taken whole only with the prefix that lifts the limit.
    if (record.size() >= MAX_PATH && !record.starts_with(L"\\\\")) record = L"\\\\?\\" + record;

    std::string line = "[";
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line.push_back(' ');
        line += qv::win::FromWide(argv[i]);
    }
    line += ::GetEnvironmentVariableW(L"QV_ACCESS_KEY", nullptr, 0) > 0 ? "] key\n" : "] no key\n";
    // Appended in one write, so that starts side by side never interleave their lines.
    HANDLE file =
        ::CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 121;
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == line.size() ? 0 : 122;
}
