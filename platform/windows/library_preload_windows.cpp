#include "platform/library_preload.h"

#include "platform/windows/tls_warm_up_windows.h"

#include <thread>

namespace qv {

void PreloadNetworkLibraries() {
    // A thread of its own, which ends once the system's TLS and certificate set-up and
    // libgcrypt are warmed up. Joined at exit, long after it has ended. Thread creation
    // failing is no reason to stop: the first transfer does the same work itself.
    static const std::jthread loader = []() -> std::jthread {
        try {
            return std::jthread([] {
                win::WarmUpTls();
                win::WarmUpSignatureChecks();
            });
        } catch (...) {
            return {};
        }
    }();
}

}  // namespace qv
