// Prints the message of each message box on the desktop whose caption is the one named, one line
// (UTF-8) per box, so that a run under Wine can tell which question a box asks: the X window
// shows only its caption. Exit code 1 when no such box is shown.
//   qv_box_text.exe CAPTION

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The control that holds a message box's text, on Windows and in Wine alike.
constexpr int kMessageTextId = 0xFFFF;

struct Search {
    std::wstring caption;
    int found = 0;
};

std::wstring TextOf(HWND window) {
    std::wstring text(std::size_t(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(::GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

BOOL CALLBACK PrintIfBox(HWND window, LPARAM searchAddress) {
    auto& search = *reinterpret_cast<Search*>(searchAddress);
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    // "#32770" is the dialog class, which message boxes are made of.
    if (!::IsWindowVisible(window) || std::wstring(className) != L"#32770" ||
        TextOf(window) != search.caption) {
        return TRUE;
    }
    const HWND message = ::GetDlgItem(window, kMessageTextId);
    if (message == nullptr) return TRUE;
    const std::string line = qv::win::FromWide(TextOf(message)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    ++search.found;
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: qv_box_text.exe CAPTION\n", stderr);
        return 2;
    }
    Search search{argv[1]};
    ::EnumWindows(PrintIfBox, reinterpret_cast<LPARAM>(&search));
    std::fflush(stdout);
    return search.found > 0 ? 0 : 1;
}
