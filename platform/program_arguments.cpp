/*
 * Keeps a copy of the command line in a function-local static, empty until set and replaced whole
 * by a later call; readers get a reference to it.
 */
#include "platform/program_arguments.h"

#include <utility>

namespace qv::app {
namespace {

std::vector<std::string>& Recorded() {
    static std::vector<std::string> arguments;
    return arguments;
}

}  // namespace

void SetProgramArguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
    Recorded() = std::move(arguments);
}

const std::vector<std::string>& ProgramArguments() {
    return Recorded();
}

}  // namespace qv::app
