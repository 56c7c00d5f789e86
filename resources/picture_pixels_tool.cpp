// Build tool: writes the pixel form of a PNG picture (picture_pixels.h).
// Usage: picture_pixels PICTURE.png OUTPUT

#include "resources/picture_pixels.h"

#include <QFile>
#include <QImage>
#include <QSaveFile>

#include <cstdio>

// Exits with 2 for a wrong argument count, 1 when reading or writing fails, and 0 on success.
int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: picture_pixels PICTURE.png OUTPUT\n", stderr);
        return 2;
    }
    // Naming the format makes the content decide, not the file's extension. A failed load leaves a
    // null image, which comes out as an empty array below.
    const QImage image(QFile::decodeName(argv[1]), "PNG");
    const QByteArray pixels = qv::pictures::PixelsFromImage(image);
    if (pixels.isEmpty()) {
        std::fprintf(stderr, "picture_pixels: cannot read %s as PNG\n", argv[1]);
        return 1;
    }
    QSaveFile out(QFile::decodeName(argv[2]));
    // QSaveFile writes to a temporary file until commit, so a failure leaves an earlier output
    // intact.
    if (!out.open(QIODevice::WriteOnly) || out.write(pixels) != pixels.size() || !out.commit()) {
        std::fprintf(stderr, "picture_pixels: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
