#pragma once
// libcurl's functions, taken from the library when the first transfer needs them: its loading
// (and that of the TLS libraries it brings) is not on the way to the first painted window.

#include <curl/curl.h>

namespace qv::curl {

struct Functions {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

/// The functions; loads the library and sets it up (TLS included) on the first call. Throws
/// qv::Exception (kind Transfer) when it cannot be loaded; a later call tries again.
const Functions& Library();

}  // namespace qv::curl
