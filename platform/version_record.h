#pragma once
// The program's version record: the fixed part of a VS_VERSIONINFO block, generated at build
// time from the project's version and embedded as resource 1 of type VERSION.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::version {

/// The file version words of the record's fixed part.
struct FixedFileInfo {
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
};

/// The raw version resource, as its bytes; raises a Resource error when the program carries
/// none.
std::string LoadVersionResource();

/// The fixed part of a version block (its bytes), as a query of its root block "\" finds it;
/// nothing when the block is truncated or its key, value length or signature are wrong.
std::optional<FixedFileInfo> QueryFixedFileInfo(std::string_view block);

}  // namespace qv::version
