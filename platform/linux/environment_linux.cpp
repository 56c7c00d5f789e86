#include "platform/environment.h"

#include <cstdlib>
#include <string>

extern char** environ;  // NOLINT: the C library's own name

namespace qv::environment {

std::optional<std::string> Variable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

Variables All() {
    Variables variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        // An entry without "=" names no variable; the first of two same names is the one
        // getenv gives.
        if (equals == std::string_view::npos) continue;
        variables.emplace(std::string(text.substr(0, equals)),
                          std::string(text.substr(equals + 1)));
    }
    return variables;
}

}  // namespace qv::environment
