#include "platform/linux/curl_library.h"

#include "platform/error.h"
#include "platform/shared_library.h"

namespace qv::curl {
namespace {

struct Loaded {
    SharedLibrary library;
    Functions functions{};
};

Loaded Load() {
    try {
        Loaded loaded{SharedLibrary::Open("curl", 4)};
        const SharedLibrary& from = loaded.library;
        Functions& f = loaded.functions;
        from.Resolve(f.global_init, "curl_global_init");
        from.Resolve(f.easy_init, "curl_easy_init");
        from.Resolve(f.easy_cleanup, "curl_easy_cleanup");
        from.Resolve(f.easy_setopt, "curl_easy_setopt");
        from.Resolve(f.easy_perform, "curl_easy_perform");
        from.Resolve(f.easy_getinfo, "curl_easy_getinfo");
        from.Resolve(f.easy_strerror, "curl_easy_strerror");
        from.Resolve(f.slist_append, "curl_slist_append");
        from.Resolve(f.slist_free_all, "curl_slist_free_all");
        // The first handle would do it anyway; done here, it happens wherever the library is
        // loaded, so a preload also takes the TLS library's own start off the first transfer.
        if (f.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw Exception(ErrorKind::Os, "libcurl could not be initialised");
        }
        return loaded;
    } catch (const Exception& error) {
        // Shown to the player as a connection failure, which is what it amounts to.
        throw Exception(ErrorKind::Transfer, error.message());
    }
}

}  // namespace

const Functions& Library() {
    // Loaded once and kept to the end: handles and lists may outlive any one transfer.
    static const Loaded loaded = Load();
    return loaded.functions;
}

}  // namespace qv::curl
