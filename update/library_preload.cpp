#include "update/library_preload.h"

#include "platform/error.h"
#include "update/crypto_library.h"
#include "update/curl_library.h"

#include <QThreadPool>

#include <mutex>

namespace qv {

void PreloadNetworkLibraries() {
    static std::once_flag started;
    std::call_once(started, [] {
        QThreadPool::globalInstance()->start([] {
            try {
                (void)curl::Library();
                (void)crypto::Library();
            } catch (const Exception&) {
                // Left to the use that needs the library, which reports it to the player.
            }
        });
    });
}

}  // namespace qv
