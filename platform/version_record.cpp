/*
 * Validates a version block from front to back, then reads the two file version words out of it.
 * The size test has to come first, because Word and DWord index the bytes without a bounds check
 * of their own.
 */
#include "platform/version_record.h"

#include <cstddef>

namespace qv::version {
namespace {

constexpr std::uint32_t kSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 13 * 4;

// The block's key, "VS_VERSION_INFO" in UTF-16LE with its terminating NUL character (the
// literal's own NUL is the last byte of it).
constexpr char kKey[] = "V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0";
constexpr std::string_view kKeyBytes(kKey, sizeof kKey);
static_assert(kKeyBytes.size() == 2 * (15 + 1));

std::uint16_t Word(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t DWord(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(Word(b, at)) |
           (static_cast<std::uint32_t>(Word(b, at + 2)) << 16);
}

}  // namespace

std::optional<FixedFileInfo> QueryFixedFileInfo(std::string_view block) {
    constexpr std::size_t headerLen = 6 + kKeyBytes.size();
    // The value starts on the next 4-byte boundary: 6 + 32 = 38 header bytes round up to 40, so a
    // block needs at least 40 + 52 = 92 bytes.
    constexpr std::size_t valueAt = (headerLen + 3) / 4 * 4;
    if (block.size() < valueAt + kFixedInfoSize) return std::nullopt;
    // The length the block states may fall short of the bytes given, but not exceed them.
    if (Word(block, 0) > block.size() || Word(block, 0) < valueAt + kFixedInfoSize)
        return std::nullopt;
    if (Word(block, 2) != kFixedInfoSize) return std::nullopt;
    if (block.substr(6, kKeyBytes.size()) != kKeyBytes) return std::nullopt;
    if (DWord(block, valueAt) != kSignature) return std::nullopt;
    return FixedFileInfo{DWord(block, valueAt + 8), DWord(block, valueAt + 12)};
}

}  // namespace qv::version
