#include "platform/linux/child_environment_linux.h"

#include "platform/child_environment.h"

#include <string_view>

extern char** environ;  // NOLINT: the C library's own name

namespace qv::process {

ChildEnvironment::ChildEnvironment() {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        if (IsWithheldFromChildren(VariableName(variable))) continue;
        texts_.emplace_back(variable);
    }
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}

}  // namespace qv::process
