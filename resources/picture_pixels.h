#pragma once
// The window's pictures as pixels ready to draw: made from their PNG files when the program is
// built, so that a start copies them instead of decoding PNG (most of the work before the first
// paint). The form: "QVPX", then width, height and pixel format as 32-bit little-endian
// numbers, then the rows of 32-bit pixels in this machine's byte order (the build machine's:
// the file never leaves the program built with it). The format is premultiplied ARGB32, or
// RGB32 for a picture without a single see-through pixel, which is then drawn by plain copy
// with no check of its pixels.
// Header-only: the build tool that makes the files cannot link the library that embeds them.

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QtEndian>

#include <cstring>

namespace qv::pictures {

inline constexpr char kPixelsMagic[4] = {'Q', 'V', 'P', 'X'};
inline constexpr qsizetype kPixelsHeaderSize = 16;

/// The pixel form of `image`; empty for a null image.
inline QByteArray PixelsFromImage(const QImage& image) {
    if (image.isNull()) return {};
    QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    bool opaque = true;
    for (int y = 0; y < pixels.height() && opaque; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width() && opaque; ++x) opaque = qAlpha(row[x]) == 255;
    }
    if (opaque) pixels = pixels.convertToFormat(QImage::Format_RGB32);
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    QByteArray out(kPixelsHeaderSize + rowBytes * pixels.height(), Qt::Uninitialized);
    std::memcpy(out.data(), kPixelsMagic, sizeof kPixelsMagic);
    qToLittleEndian(quint32(pixels.width()), out.data() + 4);
    qToLittleEndian(quint32(pixels.height()), out.data() + 8);
    qToLittleEndian(quint32(pixels.format()), out.data() + 12);
    for (int y = 0; y < pixels.height(); ++y) {
        std::memcpy(out.data() + kPixelsHeaderSize + rowBytes * y, pixels.constScanLine(y),
                    size_t(rowBytes));
    }
    return out;
}

/// The image in `bytes`; a null image when they are not a whole pixel form.
inline QImage ImageFromPixels(QByteArrayView bytes) {
    if (bytes.size() < kPixelsHeaderSize ||
        std::memcmp(bytes.data(), kPixelsMagic, sizeof kPixelsMagic) != 0) {
        return {};
    }
    const quint32 width = qFromLittleEndian<quint32>(bytes.data() + 4);
    const quint32 height = qFromLittleEndian<quint32>(bytes.data() + 8);
    const quint32 format = qFromLittleEndian<quint32>(bytes.data() + 12);
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32) return {};
    // Bounded before multiplying, so a damaged header cannot overflow the size check.
    constexpr quint32 kLargestSide = 1U << 14;
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) return {};
    const qsizetype rowBytes = qsizetype(width) * 4;
    if (bytes.size() != kPixelsHeaderSize + rowBytes * qsizetype(height)) return {};
    // Copied row by row: QImage needs aligned rows, and a resource's bytes may start anywhere.
    QImage image(int(width), int(height), static_cast<QImage::Format>(format));
    if (image.isNull()) return {};
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(image.scanLine(y), bytes.data() + kPixelsHeaderSize + rowBytes * y,
                    size_t(rowBytes));
    }
    return image;
}

}  // namespace qv::pictures
