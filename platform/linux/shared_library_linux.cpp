#include "platform/shared_library.h"

#include "platform/error.h"

#include <dlfcn.h>

#include <string>

namespace qv {
namespace {

std::string LoaderMessage() {
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string("unknown reason");
}

}  // namespace

SharedLibrary SharedLibrary::Open(const char* name, int majorVersion) {
    const std::string fileName = "lib" + std::string(name) + ".so." + std::to_string(majorVersion);
    // Functions are bound as they are first called, as for the libraries loaded at start:
    // binding every symbol of the library and all it depends on at once costs more than the
    // few calls a run makes. Once open, a library stays mapped to the end of the process:
    // libcurl and OpenSSL leave exit handlers and per-thread state behind, which must not
    // point into unmapped code when the handle is closed at exit.
    void* handle = dlopen(fileName.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        throw Exception(ErrorKind::Os,
                        "The library " + fileName + " could not be loaded: " + LoaderMessage());
    }
    return SharedLibrary(handle);
}

void* SharedLibrary::Find(const char* symbol) const {
    dlerror();  // a null symbol is legal, so only a fresh error text tells a failure
    void* address = dlsym(handle_.get(), symbol);
    if (address == nullptr) {
        throw Exception(ErrorKind::Os,
                        std::string("The library has no ") + symbol + ": " + LoaderMessage());
    }
    return address;
}

void SharedLibrary::Closer::operator()(void* handle) const noexcept {
    dlclose(handle);
}

}  // namespace qv
