// wWinMain, so that a folder or argument outside the ANSI code page survives; the command line
// is handed on as UTF-8.

#include "launch/run.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Libraries load late, from a folder the player can write to: only the system's own
    // copies, never a file of the same name beside the program.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The C runtime's split of the command line (-municode): the same rules as a wmain's argv.
    std::vector<std::string> arguments;
    for (int i = 0; i < __argc; ++i) arguments.push_back(qv::win::FromWide(__wargv[i]));
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return qv::launch::Run(static_cast<int>(arguments.size()), argv.data());
}
