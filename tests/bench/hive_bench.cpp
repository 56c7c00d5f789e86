// Times the settings store on the hive file under $XDG_CONFIG_HOME/qvlauncher/hkcu.reg: one
// read of a value and one write of a value, each the way the launcher's settings store does
// it (the key opened, or created, and the value read or written). Prints "read WALL CPU" and
// "write WALL CPU" in seconds, each the best of ROUNDS runs. Usage: hive_bench [ROUNDS]

#include "platform/error.h"
#include "platform/registry.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double wall = 1e9;
    double cpu = 1e9;
};

// The best of `rounds`, by the clock and by processor time (which a busy machine disturbs
// less).
Timing Best(int rounds, const std::function<void()>& work) {
    Timing best;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best.wall = std::min(best.wall, took.count());
        best.cpu = std::min(best.cpu, CpuSeconds() - cpuStart);
    }
    return best;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    using namespace qv::registry;
    const std::string keyPath = "SOFTWARE\\QVRealm";
    try {
        const Timing read = Best(rounds, [&] {
            if (!QueryValueCreatingKey(Root::CurrentUser, keyPath, "ServerApi")) {
                std::abort();
            }
        });
        int round = 0;
        const Timing write = Best(rounds, [&] {
            SetValueCreatingKey(Root::CurrentUser, keyPath, "LauncherLastUpdateCheck", RegSz,
                                TextToData(std::to_string(1700000000 + ++round)));
        });
        std::printf("read %.3f %.3f\nwrite %.3f %.3f\n", read.wall, read.cpu, write.wall,
                    write.cpu);
    } catch (const qv::Exception& e) {
        std::fprintf(stderr, "hive_bench: %s\n", e.message().c_str());
        return 1;
    }
    return 0;
}
