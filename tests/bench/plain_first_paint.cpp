// Benchmark baseline: a plain Qt Widgets window of the launcher's size and flags with one
// label, nothing of the launcher's own. Prints the milliseconds from QV_BENCH_T0_NS to the end
// of its first paint, then exits; first_paint_bench does the same for the launcher's window.

#include "tests/bench/first_paint_probe.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int, char* argv[]) {
    const std::optional<long long> t0 = qv::bench::BenchStartNs();
    if (!t0) return 2;
    int toolkitArgc = 1;
    QApplication application(toolkitArgc, argv);
    qv::bench::FirstPaint probe(*t0);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setFixedSize(340, 410);
    QLabel label(QStringLiteral("Starting up..."), &window);
    label.setGeometry(0, 279, 340, 19);
    window.installEventFilter(&probe);
    window.show();
    return QApplication::exec();
}
