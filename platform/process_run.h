#pragma once
// Running a helper program to its end, for steps that must be finished before the next.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qv::process {

/// Runs `program` (absolute path, no shell) with `arguments` as system bytes, input empty and
/// output dropped, killing it after `limit`; gives its exit code, or nullopt when it could not
/// start, crashed or ran out of time. The access key stays out of its environment.
std::optional<int> RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                              std::chrono::milliseconds limit);

}  // namespace qv::process
