#include "platform/tls_library_files.h"

namespace qv::platform {

std::vector<TlsLibraryFile> TlsLibraryFiles() {
    // TLS comes from the system's OpenSSL here; the two files have always been written beside
    // the program, and main launchers of this service may look for them.
    return {{"ssleay32.dll", "ssleay32_dll"}, {"libeay32.dll", "libeay32_dll"}};
}

}  // namespace qv::platform
