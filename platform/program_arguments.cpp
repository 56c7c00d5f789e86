#include "platform/program_arguments.h"

#include <utility>

namespace qv::app {
namespace {

QStringList& Recorded() {
    static QStringList arguments;
    return arguments;
}

}  // namespace

void SetProgramArguments(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
        // Decoded as the toolkit decodes its own arguments.
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    Recorded() = std::move(arguments);
}

const QStringList& ProgramArguments() {
    return Recorded();
}

}  // namespace qv::app
