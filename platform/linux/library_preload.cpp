#include "platform/library_preload.h"

#include "platform/linux/crypto_library.h"
#include "platform/linux/curl_library.h"
#include "platform/linux/tls_warm_up.h"

#include <thread>

namespace qv {

void PreloadNetworkLibraries() {
    // A thread of its own, which ends once the libraries are loaded and warmed up: the
    // per-thread state that OpenSSL sets up meanwhile goes with it, where a pool thread would
    // keep it to the end of the process. Joined at exit, long after it has ended.
    static const std::jthread loader([] {
        try {
            (void)curl::Library();
            (void)crypto::Library();
            WarmUpTls();
        } catch (...) {
            // Left to the use that needs the library, which reports it to the player.
        }
    });
}

}  // namespace qv
