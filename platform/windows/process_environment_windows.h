#pragma once
// Our environment as the programs we start get it: without the variables withheld from them
// (platform/child_environment.h).

#include <string>

namespace qv::win {

/// Our environment without the withheld variables, as a block CreateProcessW takes with
/// CREATE_UNICODE_ENVIRONMENT: "NAME=value" entries, each ended by a NUL, and one NUL more.
std::wstring ChildEnvironmentBlock();

/// Takes the withheld variables out of our own environment, for starts that can only pass it
/// on whole.
void WithholdFromOwnEnvironment();

}  // namespace qv::win
