#pragma once
// The gzip copy of a published file that nginx's gzip_static hands to clients asking for gzip.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace qv::publish {

/// Reads the file `inFd` from its start to its end and writes it to `outFd` as one gzip
/// member at zlib's best level; the size written. Throws qv::Exception naming `target`.
std::uint64_t GzipCopy(int inFd, int outFd, const std::string& target);

/// The size of `bytes` gzipped as GzipCopy does it.
std::uint64_t GzipSize(std::span<const std::uint8_t> bytes);

}  // namespace qv::publish
