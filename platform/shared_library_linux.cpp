#include "platform/shared_library.h"

#include "platform/error.h"

#include <dlfcn.h>

#include <string>

namespace qv {
namespace {

QString LoaderMessage() {
    const char* text = dlerror();
    return text != nullptr ? QString::fromLocal8Bit(text) : QStringLiteral("unknown reason");
}

}  // namespace

SharedLibrary SharedLibrary::Open(const char* name, int majorVersion) {
    const std::string fileName = "lib" + std::string(name) + ".so." + std::to_string(majorVersion);
    // Functions are bound as they are first called, as for the libraries loaded at start:
    // binding every symbol of the library and all it depends on at once costs more than the
    // few calls a run makes.
    void* handle = dlopen(fileName.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        throw Exception(ErrorKind::Os, QStringLiteral("The library %1 could not be loaded: %2")
                                           .arg(QString::fromStdString(fileName), LoaderMessage()));
    }
    return SharedLibrary(handle);
}

void* SharedLibrary::Find(const char* symbol) const {
    dlerror();  // a null symbol is legal, so only a fresh error text tells a failure
    void* address = dlsym(handle_.get(), symbol);
    if (address == nullptr) {
        throw Exception(ErrorKind::Os, QStringLiteral("The library has no %1: %2")
                                           .arg(QLatin1String(symbol), LoaderMessage()));
    }
    return address;
}

void SharedLibrary::Closer::operator()(void* handle) const noexcept {
    dlclose(handle);
}

}  // namespace qv
