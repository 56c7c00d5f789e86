#include "platform/library_preload.h"

#include "platform/linux/crypto_library.h"
#include "platform/linux/curl_library.h"
#include "platform/linux/tls_warm_up.h"

#include <thread>

namespace qv {

void PreloadNetworkLibraries() {
    // A thread of its own, so that the per-thread state OpenSSL sets up goes when it ends; a
    // pool thread would keep it to the end of the process.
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
