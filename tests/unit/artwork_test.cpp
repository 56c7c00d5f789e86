#include "platform/resources.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

namespace {

QImage EmbeddedPicture(const char* name) {
    const auto path = qv::resources::Path(QStringLiteral("PNG"), QString::fromLatin1(name));
    if (!path) return {};
    return QImage(*path);
}

double MeanLuminance(const QImage& image, const QRect& area) {
    double sum = 0;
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
    EXPECT_TRUE(background.hasAlphaChannel());

    const QRect window(0, 0, 340, 410);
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
        EXPECT_LT(MeanLuminance(background, area), 60.0) << name;
    }
}

TEST(Artwork, LogoIsAnEmblemOnATransparentGround) {
    const QImage logo = EmbeddedPicture("logo");
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(65, 65));
    EXPECT_TRUE(logo.hasAlphaChannel());

    const QPoint corners[] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}};
    for (const QPoint& corner : corners) {
        EXPECT_EQ(qAlpha(logo.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(qAlpha(logo.pixel(32, 32)), 255);
}

}  // namespace
