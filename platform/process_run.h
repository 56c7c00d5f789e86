#pragma once
// Running a helper program to its end, for steps that must be finished before the next.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qv::process {

/// Runs the program at the absolute path `program` with `arguments` (no shell, no search
/// path; both the bytes the system takes, passed on as they are), its input empty and its output
/// dropped, and waits up to `limit` for it to end. A program still running then is killed. Gives
/// its exit code, or nullopt when it could not be started, crashed or ran out of time. The access
/// key is not passed on in its environment.
std::optional<int> RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                              std::chrono::milliseconds limit);

}  // namespace qv::process
