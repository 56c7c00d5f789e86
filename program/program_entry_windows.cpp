// The program entry on Windows: a GUI program (no console), started with wWinMain so that the
// command line comes as UTF-16 and a folder or argument outside the ANSI code page survives; it
// is handed on as UTF-8, the program's own text.

#include "launch/run.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // WinHTTP and the TLS libraries are loaded on first use, long after the start, from a game
    // folder the player can write to and a working folder anyone may choose: the system's own
    // copies only, never a file of the same name beside the program.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The C runtime's split of the command line (-municode): the same rules as a wmain's argv.
    std::vector<std::string> arguments;
    for (int i = 0; i < __argc; ++i) arguments.push_back(qv::win::FromWide(__wargv[i]));
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return qv::launch::Run(static_cast<int>(arguments.size()), argv.data());
}
