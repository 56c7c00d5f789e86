// Benchmark driver: starts the launcher's window exactly as the program entry does and prints
// the milliseconds from QV_BENCH_T0_NS to the end of its first paint, then exits.

#include "launch/qvlauncherhelper.h"
#include "platform/linux/qt_objects.h"
#include "platform/style.h"
#include "tests/bench/first_paint_probe.h"

#include <QApplication>
#include <QWidget>

int main(int, char* argv[]) {
    const std::optional<long long> t0 = qv::bench::BenchStartNs();
    if (!t0) return 2;
    int toolkitArgc = 1;  // as in the program: the toolkit reads no option of ours
    QApplication application(toolkitArgc, argv);
    qv::style::TrySetStyle("Quorvane", true);
    qv::bench::FirstPaint probe(*t0);
    const std::unique_ptr<Thelper> helper = CreateForm();
    qv::ui::QtWidgetOf(*helper->window).installEventFilter(&probe);
    return QApplication::exec();
}
