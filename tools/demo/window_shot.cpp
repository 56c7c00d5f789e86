// window_shot WINDOW-ID OUT.png | window_shot WINDOW-ID OUT-FOLDER --every MS
// Pictures are named by the monotonic clock, so that a test can line them up with what it saw.

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>

#include <time.h>

int main(int argc, char* argv[]) {
    if (argc != 3 && !(argc == 5 && QByteArray(argv[3]) == "--every")) {
        std::fputs("usage: window_shot WINDOW-ID OUT.png | WINDOW-ID OUT-FOLDER --every MS\n",
                   stderr);
        return 2;
    }
    // The window id is read before Qt sees the arguments, and Qt is given none of them.
    bool ok = false;
    const WId window = QByteArray(argv[1]).toULongLong(&ok, 0);
    if (!ok) {
        std::fprintf(stderr, "window_shot: not a window id: %s\n", argv[1]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    const int everyMs = argc == 5 ? QByteArray(argv[4]).toInt() : 0;
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 1;
    if (everyMs <= 0) {
        const QPixmap picture = screen->grabWindow(window);
        return !picture.isNull() && picture.save(out) ? 0 : 1;
    }
    QDir().mkpath(out);
    int taken = 0;
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const qint64 at = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
        const QPixmap picture = screen->grabWindow(window);
        if (picture.isNull()) break;  // the window is gone
        // Light compression: a picture saved quickly is one more picture of a short stage.
        picture.save(QDir(out).filePath(QStringLiteral("%1.png").arg(at, 12, 10, QLatin1Char('0'))),
                     "PNG", 90);
        ++taken;
        QThread::msleep(everyMs);
    }
    std::printf("%d\n", taken);
    return taken > 0 ? 0 : 1;
}
