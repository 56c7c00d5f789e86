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
    // Lazy binding costs less than binding everything for the few calls a run makes; libcurl
    // and OpenSSL leave exit handlers behind, so the library must stay mapped to the end.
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
