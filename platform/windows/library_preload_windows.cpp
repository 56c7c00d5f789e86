#include "platform/library_preload.h"

namespace qv {

void PreloadNetworkLibraries() {
    // Nothing to load ahead: transfers go through WinHTTP and digests through the system's
    // own cryptography, libraries the system maps in with the program.
}

}  // namespace qv
