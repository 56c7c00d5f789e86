#include "platform/tls_library_files.h"

namespace qv::platform {

std::vector<TlsLibraryFile> TlsLibraryFiles() {
    // WinHTTP brings its own TLS: no OpenSSL library is loaded, and a text file named like one
    // could break a program that loads DLLs from this folder.
    return {};
}

}  // namespace qv::platform
