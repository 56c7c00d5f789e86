#include "platform/version_record.h"

#include "platform/error.h"
#include "platform/resources.h"

#include <QString>

#include <cstring>

namespace qv::version {
namespace {

constexpr std::uint32_t kSignature = 0xFEEF04BD;
constexpr int kFixedInfoSize = 13 * 4;

std::uint16_t Word(const QByteArray& b, qsizetype at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t DWord(const QByteArray& b, qsizetype at) {
    return static_cast<std::uint32_t>(Word(b, at)) |
           (static_cast<std::uint32_t>(Word(b, at + 2)) << 16);
}

}  // namespace

QByteArray LoadVersionResource() {
    auto bytes = resources::Find(QStringLiteral("VERSION"), QStringLiteral("1"));
    if (!bytes) {
        throw Exception(ErrorKind::Resource, "Resource 1 of type VERSION not found");
    }
    return *bytes;
}

std::optional<FixedFileInfo> QueryFixedFileInfo(const QByteArray& block) {
    static const QByteArray key = [] {
        const QString k = QStringLiteral("VS_VERSION_INFO");
        QByteArray utf16(reinterpret_cast<const char*>(k.utf16()), (k.size() + 1) * 2);
        return utf16;
    }();
    const qsizetype headerLen = 6 + key.size();
    const qsizetype valueAt = (headerLen + 3) / 4 * 4;
    if (block.size() < valueAt + kFixedInfoSize) return std::nullopt;
    if (Word(block, 0) > block.size() || Word(block, 0) < valueAt + kFixedInfoSize)
        return std::nullopt;
    if (Word(block, 2) != kFixedInfoSize) return std::nullopt;
    if (block.mid(6, key.size()) != key) return std::nullopt;
    if (DWord(block, valueAt) != kSignature) return std::nullopt;
    return FixedFileInfo{DWord(block, valueAt + 8), DWord(block, valueAt + 12)};
}

}  // namespace qv::version
