#pragma once
// The program's version record: the fixed part of a VS_VERSIONINFO block, generated at build
// time from the project's version and embedded as resource 1 of type VERSION.

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace qv::version {

/// The file version words of the record's fixed part.
struct FixedFileInfo {
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
};

/// The raw version resource; raises a Resource error when the program carries none.
QByteArray LoadVersionResource();

/// The fixed part of a version block, as a query of its root block "\" finds it; nothing when
/// the block is truncated or its key, value length or signature are wrong.
std::optional<FixedFileInfo> QueryFixedFileInfo(const QByteArray& block);

}  // namespace qv::version
