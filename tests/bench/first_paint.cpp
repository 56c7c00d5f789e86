// Benchmark driver: starts the launcher's window exactly as the program entry does and prints
// the milliseconds from the moment given in QV_BENCH_T0_NS (CLOCK_REALTIME, set by the caller
// just before it started this process) to the first paint of the window, then exits.

#include "launch/qvlauncherhelper.h"
#include "platform/style.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

class FirstPaint : public QObject {
  public:
    explicit FirstPaint(long long t0Ns) : t0Ns_(t0Ns) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Timed once the whole first paint pass, children and flush included, is done: the
            // window's own paint event comes before its labels are drawn.
            QTimer::singleShot(0, [t0Ns = t0Ns_] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                const long long nowNs =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
                std::printf("%.1f\n", (nowNs - t0Ns) / 1e6);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

  private:
    long long t0Ns_;
    bool seen_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    const char* t0 = std::getenv("QV_BENCH_T0_NS");
    if (!t0) {
        std::fprintf(stderr, "QV_BENCH_T0_NS is not set\n");
        return 2;
    }
    QApplication application(argc, argv);
    qv::style::TrySetStyle(QStringLiteral("Quorvane"), true);
    FirstPaint probe(std::atoll(t0));
    const std::unique_ptr<Thelper> helper = CreateForm();
    helper->installEventFilter(&probe);
    return QApplication::exec();
}
