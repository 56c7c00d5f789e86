// A virus scanner as the launcher meets one: it opens a file shared for reading only (no
// FILE_SHARE_DELETE), so that nobody may replace, rename or remove it, and lets go after a
// while.
//   qv_scanner_model.exe hold FILE SECONDS READY
//       opens FILE at once and holds it for SECONDS;
//   qv_scanner_model.exe catch FOLDER PATTERN SECONDS READY
//       waits for a file matching PATTERN (as FindFirstFileW takes it) in FOLDER and opens it
//       the moment its writer lets go of it, then holds it for SECONDS.
// READY is written once the scanner holds FILE ("hold") or watches FOLDER ("catch"); a line
// "held NAME" is appended to it once a file is held and "let go NAME" once it is let go.
// Exits with 0 once it has held a file for its time, with 1 when it caught nothing in 60 s.

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { ::CloseHandle(handle); }
};
using File = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

File Own(HANDLE handle) {
    return File(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

std::wstring readyFile;

void Note(const std::wstring& line) {
    const File file =
        Own(::CreateFileW(readyFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string text(std::size_t(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), text.data(), size, nullptr,
                          nullptr);
    text += '\n';
    DWORD written = 0;
    ::WriteFile(file.get(), text.data(), DWORD(text.size()), &written, nullptr);
}

File OpenAsAScannerDoes(const std::wstring& path) {
    return Own(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
}

int Hold(File file, const std::wstring& name, DWORD seconds) {
    Note(L"held " + name);
    ::Sleep(seconds * 1000);
    file.reset();
    Note(L"let go " + name);
    return 0;
}

// The first file that matches `pattern` in `folder`, by its full path; empty when none does.
std::wstring FirstMatch(const std::wstring& folder, const std::wstring& pattern) {
    struct SearchCloser {
        void operator()(HANDLE search) const noexcept { ::FindClose(search); }
    };
    WIN32_FIND_DATAW found{};
    HANDLE first = ::FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (first == INVALID_HANDLE_VALUE) return {};
    const std::unique_ptr<std::remove_pointer_t<HANDLE>, SearchCloser> search(first);
    return folder + L"\\" + found.cFileName;
}

// Opens `path` as soon as its writer, which holds it without sharing, lets go of it: several
// threads ask at once, as a scanner's filter is there the moment the file is closed.
File OpenOnceLetGo(const std::wstring& path) {
    std::mutex taking;
    File caught;
    std::atomic<bool> done{false};
    std::vector<std::thread> askers;
    for (int i = 0; i < 4; ++i) {
        askers.emplace_back([&] {
            while (!done.load()) {
                File file = OpenAsAScannerDoes(path);
                if (file) {
                    const std::lock_guard<std::mutex> lock(taking);
                    if (!caught) caught = std::move(file);
                    done = true;
                    return;
                }
                const DWORD error = ::GetLastError();
                if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) done = true;
            }
        });
    }
    for (std::thread& asker : askers) asker.join();
    return caught;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring mode = argv[1];
    if (mode == L"hold" && argc == 5) {
        readyFile = argv[4];
        File file = OpenAsAScannerDoes(argv[2]);
        if (!file) return 3;
        return Hold(std::move(file), argv[2], DWORD(std::wcstoul(argv[3], nullptr, 10)));
    }
    if (mode == L"catch" && argc == 6) {
        readyFile = argv[5];
        const std::wstring folder = argv[2];
        const std::wstring pattern = argv[3];
        const DWORD seconds = DWORD(std::wcstoul(argv[4], nullptr, 10));
        Note(L"watching " + folder);
        const ULONGLONG deadline = ::GetTickCount64() + 60000;
        while (::GetTickCount64() < deadline) {
            const std::wstring path = FirstMatch(folder, pattern);
            if (path.empty()) {
                ::Sleep(1);
                continue;
            }
            File file = OpenOnceLetGo(path);
            if (file) return Hold(std::move(file), path, seconds);
        }
        return 1;
    }
    return 2;
}
