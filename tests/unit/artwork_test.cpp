/*
 * Checks the embedded pictures both as art and as stored data. The art tests load a PNG through
 * its resource path and measure size, transparency and brightness at the places where the window
 * relies on them. The data tests turn raw pixel bytes back into images: the embedded ones must
 * equal the decoded PNG, and a small sample is sent through PixelsFromImage and ImageFromPixels,
 * first intact and then damaged in one way at a time.
 */
#include "platform/linux/qt_resource_path.h"
#include "platform/resources.h"
#include "resources/picture_pixels.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

namespace {

// Gives a null image when the resource has no path or its file does not load, so a caller checks
// isNull before measuring anything.
QImage EmbeddedPicture(const char* name) {
    const auto path = qv::resources::Path(QStringLiteral("PNG"), QString::fromLatin1(name));
    if (!path) return {};
    return QImage(*path);
}

// Averages the Rec. 709 weighted sum of the stored channel values. The weights add up to 1, so the
// result runs from 0 for black to 255 for white, and a plain grey of 60 gives 60. The area must
// not be empty, as its size is the divisor, and must lie inside the image.
double MeanLuminance(const QImage& image, const QRect& area) {
    double sum = 0;
    // QRect::bottom() and right() are the last row and column inside the area, hence <=. The title
    // area starts at row 68 with height 29 and so ends at row 96.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sum += 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue();
        }
    }
    return sum / (area.width() * area.height());
}

TEST(Artwork, BackgroundIsOpaqueWhereTheWindowShowsItAndDarkUnderTheTexts) {
    const QImage background = EmbeddedPicture("background");
    ASSERT_FALSE(background.isNull());
    EXPECT_EQ(background.size(), QSize(910, 512));
    // The format has an alpha channel although the part inside the window must be opaque; the
    // picture is larger than the 340 by 410 window, and nothing is asked of the alpha outside it.
    EXPECT_TRUE(background.hasAlphaChannel());

    const QRect window(0, 0, 340, 410);
    // Counted rather than expected pixel by pixel, so a bad picture gives one failure with a total
    // instead of up to 139400 messages.
    int seeThrough = 0;
    for (int y = window.top(); y <= window.bottom(); ++y) {
        for (int x = window.left(); x <= window.right(); ++x) {
            if (qAlpha(background.pixel(x, y)) != 255) ++seeThrough;
        }
    }
    EXPECT_EQ(seeThrough, 0);

    // White texts and a mid-grey label sit on these areas; bright art there makes them vanish.
    const std::pair<const char*, QRect> textAreas[] = {
        {"title", QRect(40, 68, 260, 29)},
        {"status line", QRect(60, 279, 220, 19)},
        {"progress bar", QRect(95, 304, 150, 17)},
        {"version label", QRect(290, 394, 44, 13)},
    };
    for (const auto& [name, area] : textAreas) {
        // The limit is on the mean, so a few bright pixels pass as long as the area as a whole
        // stays dark.
        EXPECT_LT(MeanLuminance(background, area), 60.0) << name;
    }
}

TEST(Artwork, LogoIsAnEmblemOnATransparentGround) {
    const QImage logo = EmbeddedPicture("logo");
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(65, 65));
    EXPECT_TRUE(logo.hasAlphaChannel());

    // The side is 65 pixels, so 64 is the last valid index and 32 is the exact centre.
    const QPoint corners[] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}};
    for (const QPoint& corner : corners) {
        EXPECT_EQ(qAlpha(logo.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(qAlpha(logo.pixel(32, 32)), 255);
}

TEST(Artwork, TheBuiltPixelsAreThePicturesOwn) {
    for (const char* name : {"background", "logo"}) {
        const auto pixels = qv::resources::Find("PIXELS", name);
        ASSERT_TRUE(pixels.has_value()) << name;
        // Compared in one format: images of the same pixels in two formats are not equal images.
        const QImage image = qv::pictures::ImageFromPixels(*pixels);
        EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  EmbeddedPicture(name).convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << name;
    }
}

TEST(Artwork, AnOpaquePictureIsKeptWithoutItsAlpha) {
    // Sends a sample through both conversions, checks that no pixel changed and returns the format
    // the reader chose.
    const auto formatOf = [](const QColor& colour) {
        QImage sample(3, 2, QImage::Format_ARGB32);
        sample.fill(colour);
        // One pixel off the fill colour, in the last column of the last row, makes a mix-up of
        // rows or columns visible; a uniform picture would hide it.
        sample.setPixelColor(2, 1, QColor(1, 2, 3));
        const QImage image = qv::pictures::ImageFromPixels(qv::pictures::PixelsFromImage(sample));
        EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), sample);
        return image.format();
    };
    EXPECT_EQ(formatOf(QColor(10, 20, 30)), QImage::Format_RGB32);
    // An alpha of 254 instead of 255 is enough to keep the alpha channel, even though the pixel
    // set above is itself opaque.
    EXPECT_EQ(formatOf(QColor(10, 20, 30, 254)), QImage::Format_ARGB32_Premultiplied);
}

TEST(Artwork, DamagedPixelsGiveNoPicture) {
    QImage sample(3, 2, QImage::Format_ARGB32);
    sample.fill(QColor(10, 20, 30, 128));
    const QByteArray good = qv::pictures::PixelsFromImage(sample);
    // The undamaged bytes must read back first; otherwise the null images below would prove
    // nothing about the damage.
    ASSERT_EQ(qv::pictures::ImageFromPixels(good),
              sample.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QByteArray otherFormat = good;
    // The header holds little-endian 32-bit fields after a four-byte magic: width at 4, height at
    // 8, format at 12. Writing through data() detaches the copy, so good keeps its own bytes.
    qToLittleEndian(quint32(QImage::Format_RGB888), otherFormat.data() + 12);

    // Changes only the declared sides; the pixel bytes stay those of the 3 by 2 sample.
    const auto withSize = [&](quint32 width, quint32 height) {
        QByteArray bytes = good;
        qToLittleEndian(width, bytes.data() + 4);
        qToLittleEndian(height, bytes.data() + 8);
        return bytes;
    };
    // Four bytes make one pixel, so chopping or adding four keeps whole pixels and only the count
    // disagrees with the header. In the last row the sides multiply to 2^62, and four bytes for
    // each pixel make 2^64, which wraps to 0 in 64 bits, so a length computed that way would look
    // tiny.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"header cut short", good.left(10)},
        {"another magic", QByteArray("QVPY") + good.mid(4)},
        {"a pixel missing", good.chopped(4)},
        {"a pixel too many", good + QByteArray(4, '\0')},
        {"no width", withSize(0, 2)},
        {"a format not written here", otherFormat},
        {"sides whose product overflows", withSize(0x80000000U, 0x80000000U)},
    };
    for (const auto& [what, bytes] : cases) {
        EXPECT_TRUE(qv::pictures::ImageFromPixels(bytes).isNull()) << what;
    }
}

}  // namespace
