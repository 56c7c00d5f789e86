#pragma once
// Whole files that qvpublish reads back: what it published before, and its own records.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::publish {

/// A whole file's content; nullopt when there is none (or a folder stands there). Throws
/// qv::Exception when it exists but cannot be read.
std::optional<std::string> ReadIfPresent(const std::string& path);

/// Text as the bytes it holds.
inline std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace qv::publish
