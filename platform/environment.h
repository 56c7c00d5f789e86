#pragma once
// The program's environment variables as UTF-8 text.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv::environment {

/// Every variable by name, as a reading of the settings takes them; tests build their own.
using Variables = std::map<std::string, std::string, std::less<>>;

/// The value of the variable `name`, or nullopt when it is not set.
std::optional<std::string> Variable(std::string_view name);

/// Every variable of this process.
Variables All();

}  // namespace qv::environment
