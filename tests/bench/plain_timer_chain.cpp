// Benchmark floor for the launcher's hand-over: a frameless window of the launcher's size that
// fades in through the same three timer chains the launcher's phases run (51 ticks of 15 ms,
// one of 100 ms, 31 ticks of 25 ms), with the timers the launcher uses (precise Qt timers),
// then starts ./qv.exe beside itself detached, as the launcher does, and ends. Nothing else of
// the launcher: no settings, no transfers, no pictures.

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setFixedSize(340, 410);
    const bool opacity = QGuiApplication::platformName() != QStringLiteral("offscreen");
    if (opacity) window.setWindowOpacity(0);
    window.show();

    QTimer fadeIn, update, startingUp;
    for (QTimer* timer : {&fadeIn, &update, &startingUp}) timer->setTimerType(Qt::PreciseTimer);
    fadeIn.setInterval(15);
    update.setInterval(100);
    startingUp.setInterval(25);
    int alpha = 0;
    int progress = 0;
    QObject::connect(&fadeIn, &QTimer::timeout, [&] {
        alpha += 5;
        if (opacity) window.setWindowOpacity(alpha / 255.0);
        if (alpha < 255) return;
        fadeIn.stop();
        update.start();
    });
    QObject::connect(&update, &QTimer::timeout, [&] {
        update.stop();
        startingUp.start();
    });
    QObject::connect(&startingUp, &QTimer::timeout, [&] {
        progress += 3;
        if (progress <= 90) return;
        startingUp.stop();
        QProcess::startDetached(QStringLiteral("./qv.exe"), {});
        QCoreApplication::exit(0);
    });
    fadeIn.start();
    return QApplication::exec();
}
