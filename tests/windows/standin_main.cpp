// A stand-in program for the process tests: records what it was given, then ends or waits.
//   qv_process_standin.exe RECORD MODE [ARGUMENTS...]
// RECORD receives, each closed by a NUL: its process id, "key" or "no key" for whether
// QV_ACCESS_KEY is in its environment, and ARGUMENTS as they arrived (UTF-8). The file appears
// whole, by a rename. MODE "exit:N" then exits with N; "wait" waits a minute.

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 120;
    std::string record = std::to_string(::GetCurrentProcessId());
    record.push_back('\0');
    record += ::GetEnvironmentVariableW(L"QV_ACCESS_KEY", nullptr, 0) > 0 ? "key" : "no key";
    record.push_back('\0');
    for (int i = 3; i < argc; ++i) {
        record += qv::win::FromWide(argv[i]);
        record.push_back('\0');
    }
    const std::wstring target = argv[1];
    const std::wstring partial = target + L".partial";
    FILE* file = _wfopen(partial.c_str(), L"wb");
    if (file == nullptr) return 121;
    const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    if (std::fclose(file) != 0 || !written) return 122;
    if (!::MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 123;

    const std::wstring mode = argv[2];
    if (mode.starts_with(L"exit:")) return std::wcstol(mode.c_str() + 5, nullptr, 10);
    ::Sleep(60000);
    return 0;
}
