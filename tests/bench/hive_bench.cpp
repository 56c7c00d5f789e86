// Times the settings store on the hive file under $XDG_CONFIG_HOME/qvlauncher/hkcu.reg: one
// read of a value and one write of a value, each the way the launcher's settings store does
// it (the key opened, or created, and the value read or written). Prints "read SECONDS" and "write
// SECONDS", the best of ROUNDS runs each. Usage: hive_bench [ROUNDS]

#include "platform/error.h"
#include "platform/registry.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

double BestSeconds(int rounds, const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    using namespace qv::registry;
    const QString keyPath = QStringLiteral("SOFTWARE\\QVRealm");
    try {
        const double read = BestSeconds(rounds, [&] {
            if (!QueryValueCreatingKey(Root::CurrentUser, keyPath, QStringLiteral("ServerApi"))) {
                std::abort();
            }
        });
        int round = 0;
        const double write = BestSeconds(rounds, [&] {
            SetValueCreatingKey(Root::CurrentUser, keyPath,
                                QStringLiteral("LauncherLastUpdateCheck"), RegSz,
                                TextToData(QString::number(1700000000 + ++round)));
        });
        std::printf("read %.3f\nwrite %.3f\n", read, write);
    } catch (const qv::Exception& e) {
        std::fprintf(stderr, "hive_bench: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
