#include "platform/program_arguments.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

namespace qv::app {
namespace {

std::vector<std::string>& Recorded() {
    static std::vector<std::string> arguments;
    return arguments;
}

// The command line as the system keeps it, in UTF-16, split as the C runtime splits it.
std::vector<std::string> SystemArguments() {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> words(
        ::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
    std::vector<std::string> arguments;
    if (!words) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(win::FromWide(words.get()[i]));
    return arguments;
}

// True when `system` is the command line `argv` came from: the same count, and every argument
// that is plain ASCII (which no code page changes) the same.
bool SameCommandLine(const std::vector<std::string>& system, int argc, const char* const* argv) {
    if (static_cast<int>(system.size()) != argc) return false;
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == nullptr) return false;
        const std::string_view given(argv[i]);
        const bool ascii = std::all_of(given.begin(), given.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii && given != system[static_cast<std::size_t>(i)]) return false;
    }
    return true;
}

}  // namespace

void SetProgramArguments(int argc, const char* const* argv) {
    // main's argv is in the ANSI code page, which loses every character outside it: the same
    // command line is taken again from the system in UTF-16. A list that is not this process's
    // own command line is kept as it was given.
    std::vector<std::string> arguments = SystemArguments();
    if (!SameCommandLine(arguments, argc, argv)) {
        arguments.clear();
        for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
    }
    Recorded() = std::move(arguments);
}

const std::vector<std::string>& ProgramArguments() {
    return Recorded();
}

}  // namespace qv::app
