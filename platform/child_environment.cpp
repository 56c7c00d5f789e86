/*
 * Tells by exact, case-sensitive name which variable children lose, and cuts names from entries.
 */
#include "platform/child_environment.h"

namespace qv::process {

bool IsWithheldFromChildren(std::string_view name) {
    return name == "QV_ACCESS_KEY";
}

std::string_view VariableName(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

}  // namespace qv::process
