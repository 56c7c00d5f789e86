// The splash window: its elements, their initial state and the window operations the
// phases use.

#include "launch/picture_box.h"
#include "launch/qvlauncherhelper.h"
#include "platform/https_client.h"
#include "platform/linux/qt_resource_path.h"
#include "platform/qt_text.h"
#include "platform/resources.h"
#include "resources/picture_pixels.h"
#include "update/local_digests.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int kClientWidth = 340;
constexpr int kClientHeight = 410;
constexpr int kStatusLineTop = 279;
constexpr int kParkedTop = -100;
constexpr int kVersionRightEdge = 334;
constexpr int kProgressStep = 3;

// The system colours the window and its labels are drawn in.
const QColor kButtonFace(240, 240, 240);
const QColor kWindowText(0, 0, 0);
const QColor kGrayText(109, 109, 109);

QFont DesignFont(const QString& family, int pixelHeight) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    return font;
}

QPixmap Picture(const QString& name) {
    // The pixels made at build time, read where the resource lies and handed on without a
    // further copy; the PNG is decoded only if they are missing or damaged.
    if (const auto pixels = qv::resources::View("PIXELS", qv::ToUtf8(name))) {
        QImage image = qv::pictures::ImageFromPixels(*pixels);
        if (!image.isNull()) return QPixmap::fromImage(std::move(image));
    }
    QImage image;
    // The resource names carry no suffix: without the format, every image plugin would be loaded
    // to guess it.
    if (const auto path = qv::resources::Path(QStringLiteral("PNG"), name)) {
        image.load(*path, "PNG");
    }
    return QPixmap::fromImage(image);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect box, int pixels,
                  const QColor& colour, Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(box);
    label->setFont(DesignFont(QStringLiteral("Calibri"), pixels));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(false);
    label->setAutoFillBackground(false);  // text straight over the pictures
    return label;
}

QTimer* MakeTimer(QObject* parent, const char* name, int intervalMs) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(intervalMs);
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
}

}  // namespace

Thelper::Thelper(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("helper"));
    setWindowTitle(QStringLiteral("QVLauncher"));
    setFixedSize(kClientWidth, kClientHeight);
    setFont(DesignFont(QStringLiteral("Segoe UI"), 12));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kButtonFace);
    palette.setColor(QPalette::WindowText, kWindowText);
    setPalette(palette);
    setAutoFillBackground(true);

    localDigests = std::make_unique<qv::LocalDigests>();
    BuildElements();
    setWindowIcon(QIcon(logo->pixmap()));
    SetAlphaBlendValue(0);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    fadeIn = MakeTimer(this, "fadeIn", 15);
    update = MakeTimer(this, "update", 100);
    startingUp = MakeTimer(this, "startingUp", 25);
    connect(fadeIn, &QTimer::timeout, this, &Thelper::fadeInTimer);
    connect(update, &QTimer::timeout, this, &Thelper::updateTimer);
    connect(startingUp, &QTimer::timeout, this, &Thelper::startingUpTimer);
}

Thelper::~Thelper() = default;

void Thelper::BuildElements() {
    const QColor white(Qt::white);

    background = new qv::PictureBox(this);
    background->setObjectName(QStringLiteral("background"));
    background->setGeometry(0, 0, 340, 410);
    background->setPixmap(Picture(QStringLiteral("background")));
    connect(background, &qv::PictureBox::pressed, this, &Thelper::backgroundMouseDown);

    logo = new qv::PictureBox(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setGeometry(137, 119, 66, 74);
    logo->setPixmap(Picture(QStringLiteral("logo")));

    title = MakeLabel(this, "title", QStringLiteral("Quorvane Launcher"), {0, 68, 340, 29}, 24,
                      white, Qt::AlignHCenter);
    status = MakeLabel(this, "status", QStringLiteral("Starting up..."),
                       {0, kStatusLineTop, 340, 19}, 16, white, Qt::AlignHCenter);
    statusDownloading = MakeLabel(this, "statusDownloading", QStringLiteral("Downloading..."),
                                  {0, kStatusLineTop, 340, 19}, 16, white, Qt::AlignHCenter);
    devModeLabel = MakeLabel(this, "devModeLabel", QStringLiteral("devMode"), {213, 93, 44, 13}, 11,
                             kWindowText, Qt::AlignLeft);
    devModeLabel->hide();
    versionInfo = MakeLabel(this, "versionInfo", QStringLiteral("[versioninfolauncher]"),
                            {233, 394, 101, 13}, 11, kGrayText, Qt::AlignRight);
    versionInfo->setCursor(Qt::PointingHandCursor);

    downloadProgressBar = new QProgressBar(this);
    downloadProgressBar->setObjectName(QStringLiteral("downloadProgressBar"));
    downloadProgressBar->setGeometry(95, 304, 150, 17);
    downloadProgressBar->setRange(0, 100);
    downloadProgressBar->setTextVisible(false);
    downloadProgressBar->hide();
}

void Thelper::SetAlphaBlendValue(int value) {
    alphaBlendValue_ = value & 0xFF;  // an 8-bit value, as the layered window keeps it
    // The offscreen platform keeps no opacity and warns on every change.
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        setWindowOpacity(alphaBlendValue_ / 255.0);
    }
}

void Thelper::ShowStatusLine(QLabel* label) {
    QLabel* other = label == status ? statusDownloading : status;
    label->move(0, kStatusLineTop);
    other->move(0, kParkedTop);
}

int Thelper::StepProgressBar() {
    downloadProgressBar->setValue(downloadProgressBar->value() + kProgressStep);
    return downloadProgressBar->value();
}

void Thelper::SetVersionCaption(const QString& caption) {
    versionInfo->setText(caption);
    // The box fits the text and keeps its right edge in place, so the text grows leftwards.
    const int width = versionInfo->fontMetrics().horizontalAdvance(caption);
    versionInfo->setGeometry(kVersionRightEdge - width, versionInfo->y(), width,
                             versionInfo->height());
}

void Thelper::backgroundMouseDown(Qt::MouseButton button, const QPoint& pos) {
    if (button != Qt::LeftButton) return;
    // The system's move loop follows the mouse until release; without a window manager it is
    // refused, and the picture moves the window by hand instead.
    QWindow* handle = windowHandle();
    if (handle && handle->startSystemMove()) return;
    background->beginManualDrag(background->mapToGlobal(pos));
}
