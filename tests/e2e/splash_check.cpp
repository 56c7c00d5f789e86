// Tells which stage of the launcher's splash window a picture of it shows, by its pixels:
//   splash_check LANG PICTURE...        (LANG: en or cn)
// prints one line per picture: its path and "checking", "downloading", "starting-up" or
// "none", followed with -v by what each stage's check found amiss.
//
// A stage is recognised only when everything it should show is there: the title and the
// status text drawn white over the background where the labels put them, each text as wide as
// the Calibri-metric font sets it (which tells the three status texts apart), the progress bar
// drawn or not, and, for Chinese, one distinct glyph per character rather than the same box
// for each.

#include "platform/fonts.h"
#include "platform/linux/qt_resource_path.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWidth = 340;
constexpr int kHeight = 410;
const QRect kTitle(0, 68, 340, 29);
const QRect kStatus(0, 279, 340, 19);
const QRect kBar(95, 304, 150, 17);

struct Stage {
    const char* name;
    QString status;
    bool bar;
};

int MinChannel(QRgb c) {
    return std::min({qRed(c), qGreen(c), qBlue(c)});
}
int MaxChannel(QRgb c) {
    return std::max({qRed(c), qGreen(c), qBlue(c)});
}

class Checker {
  public:
    Checker(QImage background, QString lang) : bg_(std::move(background)), lang_(std::move(lang)) {
        qv::fonts::RegisterEmbeddedFonts();
    }

    // Strong text pixels: near white where the background is dark.
    bool Ink(const QImage& image, int x, int y) const {
        const QRgb p = image.pixel(x, y);
        return MinChannel(p) >= 190 && MaxChannel(p) - MinChannel(p) <= 60 &&
               MinChannel(bg_.pixel(x, y)) < 150;
    }

    // Checks one text: drawn white, centred, as wide as the font sets it.
    void CheckText(const QImage& image, const QRect& box, const QString& text, int pixels,
                   QStringList& problems) const {
        QFont font(QStringLiteral("Calibri"));
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        const int advance = metrics.horizontalAdvance(text);
        const int left = box.left() + (box.width() - advance) / 2;
        int inkLeft = kWidth, inkRight = -1, count = 0, whitest = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if (!Ink(image, x, y)) continue;
                ++count;
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
                whitest = std::max(whitest, MinChannel(image.pixel(x, y)));
            }
        }
        const QString name = QStringLiteral("\"%1\"").arg(text);
        if (count < 20) {
            problems << name + QStringLiteral(": no text drawn");
            return;
        }
        if (whitest < 240)
            problems << name + QStringLiteral(": text is not white (%1)").arg(whitest);
        // Ink starts a pixel or so inside the advance and ends a pixel or two before it; the three
        // status texts of a language differ by far more than that.
        if (std::abs(inkLeft - left) > 3 || std::abs(inkRight + 1 - (left + advance)) > 3) {
            problems << name + QStringLiteral(": text spans %1..%2, the font sets it at %3..%4")
                                   .arg(inkLeft)
                                   .arg(inkRight + 1)
                                   .arg(left)
                                   .arg(left + advance);
            return;
        }
        // Each Chinese character has a glyph of its own; missing glyphs all look the same.
        QList<QList<bool>> glyphs;
        for (int i = 0; i < text.size(); ++i) {
            if (text[i].unicode() < 0x2E80) continue;
            const int from = left + metrics.horizontalAdvance(text.left(i));
            const int to = left + metrics.horizontalAdvance(text.left(i + 1));
            QList<bool> cells;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = from; x < to; ++x) cells << Ink(image, x, y);
            glyphs << cells;
        }
        for (int a = 0; a < glyphs.size(); ++a) {
            for (int b = a + 1; b < glyphs.size(); ++b) {
                const int n = int(std::min(glyphs[a].size(), glyphs[b].size()));
                int differ = 0, ink = 0;
                for (int k = 0; k < n; ++k) {
                    differ += glyphs[a][k] != glyphs[b][k];
                    ink += glyphs[a][k] || glyphs[b][k];
                }
                if (ink == 0 || differ * 10 < ink * 3) {
                    problems << name + QStringLiteral(
                                           ": characters %1 and %2 look the same "
                                           "(boxes instead of glyphs?)")
                                           .arg(a + 1)
                                           .arg(b + 1);
                }
            }
        }
    }

    QStringList Check(const QImage& image, const Stage& stage) const {
        QStringList problems;
        if (image.width() != kWidth || image.height() != kHeight) {
            return {QStringLiteral("picture is %1x%2, not the window's %3x%4")
                        .arg(image.width())
                        .arg(image.height())
                        .arg(kWidth)
                        .arg(kHeight)};
        }
        CheckText(image, kTitle, QStringLiteral("Quorvane Launcher"), 24, problems);
        CheckText(image, kStatus, stage.status, 16, problems);
        long difference = 0;
        for (int y = kBar.top(); y <= kBar.bottom(); ++y) {
            for (int x = kBar.left(); x <= kBar.right(); ++x) {
                const QRgb p = image.pixel(x, y), b = bg_.pixel(x, y);
                difference += std::abs(qRed(p) - qRed(b)) + std::abs(qGreen(p) - qGreen(b)) +
                              std::abs(qBlue(p) - qBlue(b));
            }
        }
        const double mean = double(difference) / (3.0 * kBar.width() * kBar.height());
        if (stage.bar && mean < 20) problems << QStringLiteral("the progress bar is not drawn");
        if (!stage.bar && mean > 4) problems << QStringLiteral("a progress bar is drawn");
        return problems;
    }

  private:
    QImage bg_;
    QString lang_;
};

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const bool verbose = args.removeAll(QStringLiteral("-v")) > 0;
    if (args.size() < 2 || (args[0] != QStringLiteral("en") && args[0] != QStringLiteral("cn"))) {
        std::fputs("usage: splash_check [-v] en|cn PICTURE...\n", stderr);
        return 2;
    }
    const bool cn = args[0] == QStringLiteral("cn");
    const Stage stages[] = {
        {"checking",
         cn ? QStringLiteral("检查更新中...") : QStringLiteral("Checking for updates..."), false},
        {"downloading", cn ? QStringLiteral("下载...") : QStringLiteral("Downloading..."), true},
        {"starting-up", cn ? QStringLiteral("启动中...") : QStringLiteral("Starting up..."), true},
    };
    const auto backgroundPath =
        qv::resources::Path(QStringLiteral("PNG"), QStringLiteral("background"));
    // The window paints its background picture unscaled from its top-left corner, over the
    // window's own colour.
    QImage background(kWidth, kHeight, QImage::Format_RGB32);
    background.fill(QColor(240, 240, 240));
    {
        const QImage picture = backgroundPath ? QImage(*backgroundPath) : QImage();
        if (picture.isNull()) {
            std::fputs("splash_check: the window's background picture is missing\n", stderr);
            return 2;
        }
        QPainter painter(&background);
        painter.drawImage(0, 0, picture);
    }
    const Checker checker(background, args[0]);
    for (int i = 1; i < args.size(); ++i) {
        const QImage image = QImage(args[i]).convertToFormat(QImage::Format_RGB32);
        QString found = QStringLiteral("none");
        QStringList notes;
        for (const Stage& stage : stages) {
            const QStringList problems = checker.Check(image, stage);
            if (problems.isEmpty()) {
                found = QString::fromLatin1(stage.name);
                break;
            }
            notes << QStringLiteral("  not %1: %2")
                         .arg(QLatin1String(stage.name), problems.join(QStringLiteral("; ")));
        }
        std::printf("%s %s\n", qPrintable(args[i]), qPrintable(found));
        std::fflush(stdout);  // a reader gets each verdict even if the end goes wrong
        if (verbose && found == QStringLiteral("none"))
            std::printf("%s\n", qPrintable(notes.join(u'\n')));
    }
    return 0;
}
