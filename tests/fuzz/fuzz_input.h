#pragma once
// Helpers shared by the fuzz targets: turning the fuzzer's bytes into the inputs a reader takes,
// and stopping the run when a property fails.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qv::fuzz {

/// The fuzzer's bytes as they are; no copy of the data is taken.
inline QByteArray Bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                   static_cast<qsizetype>(size));
}

/// Pieces of `bytes` separated by NUL, each read as UTF-8; an empty input gives no piece.
inline QStringList NulSeparated(const QByteArray& bytes) {
    QStringList pieces;
    if (bytes.isEmpty()) return pieces;
    for (const QByteArray& piece : bytes.split('\0')) pieces.append(QString::fromUtf8(piece));
    return pieces;
}

/// Ends the run as a crash, so libFuzzer keeps the input, when a property does not hold.
inline void Require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", property);
    std::abort();
}

}  // namespace qv::fuzz
