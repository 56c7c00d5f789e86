#pragma once
// The TLS library files that the program writes beside itself before it goes online, each from
// an embedded resource, when they are missing.

#include <string>
#include <vector>

namespace qv::platform {

struct TlsLibraryFile {
    std::string fileName;      ///< relative to the working folder
    std::string resourceName;  ///< of type RCDATA
};

/// The files this system's HTTPS client is given; empty where it needs none.
std::vector<TlsLibraryFile> TlsLibraryFiles();

}  // namespace qv::platform
