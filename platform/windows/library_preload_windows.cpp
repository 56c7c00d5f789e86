#include "platform/library_preload.h"

#include "platform/windows/tls_warm_up_windows.h"

#include <thread>

namespace qv {

void PreloadNetworkLibraries() {
    // Without a thread nothing is lost: the first transfer does the same work itself.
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
