// Benchmark baseline: a plain Qt Widgets window of the launcher's size and flags with one
// label, nothing of the launcher's own. Prints the milliseconds from QV_BENCH_T0_NS
// (CLOCK_REALTIME, set by the caller just before it started this process) to the window's
// first paint, then exits; first_paint_bench does the same for the launcher's window.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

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
    FirstPaint probe(std::atoll(t0));
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setFixedSize(340, 410);
    QLabel label(QStringLiteral("Starting up..."), &window);
    label.setGeometry(0, 279, 340, 19);
    window.installEventFilter(&probe);
    window.show();
    return QApplication::exec();
}
