#pragma once
// Our environment as the programs we start get it, in the form exec and posix_spawn take.

#include <string>
#include <vector>

namespace qv::process {

/// Our environment without the variables withheld from children, copied before any fork since
/// nothing may allocate after one. Not movable: its pointers lead into its own texts.
class ChildEnvironment {
  public:
    ChildEnvironment();
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    /// The "NAME=value" entries, ended by a null pointer.
    char* const* Entries() const { return pointers_.data(); }

  private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

}  // namespace qv::process
