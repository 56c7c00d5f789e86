#pragma once
// Shared by the first-paint drivers: the probe that prints the milliseconds from the moment in
// QV_BENCH_T0_NS (CLOCK_REALTIME, set by the caller just before it started the process) to
// the end of the window's first paint pass, then ends the program.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace qv::bench {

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

/// The start moment the caller put in QV_BENCH_T0_NS; nothing (and a message) when unset.
inline std::optional<long long> BenchStartNs() {
    const char* t0 = std::getenv("QV_BENCH_T0_NS");
    if (!t0) {
        std::fprintf(stderr, "QV_BENCH_T0_NS is not set\n");
        return std::nullopt;
    }
    return std::atoll(t0);
}

}  // namespace qv::bench
