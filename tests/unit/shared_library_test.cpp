// Libraries opened while the program runs: found by name and version, and refused with a
// message that names what is missing.

#include "platform/shared_library.h"
#include "platform/error.h"
#include "update/crypto_library.h"
#include "update/curl_library.h"
#include "update/tls_warm_up.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const qv::Exception& error) {
        EXPECT_EQ(error.kind(), qv::ErrorKind::Os);
        return error.message();
    }
    return "no error";
}

TEST(SharedLibrary, ResolvesWhatItHasAndNamesWhatIsMissing) {
    const qv::SharedLibrary curl = qv::SharedLibrary::Open("curl", 4);
    const char* (*version)() = nullptr;
    curl.Resolve(version, "curl_version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version()).rfind("libcurl/", 0), 0u);

    EXPECT_NE(MessageOf([] {
                  qv::SharedLibrary::Open("qv-no-such-library", 1);
              }).find("libqv-no-such-library.so.1"),
              std::string::npos);
    EXPECT_NE(MessageOf([&curl] {
                  void (*missing)() = nullptr;
                  curl.Resolve(missing, "qv_no_such_function");
              }).find("qv_no_such_function"),
              std::string::npos);
}

TEST(SharedLibrary, TheNetworkAndCryptoFunctionsAreAllFound) {
    const qv::curl::Functions& curl = qv::curl::Library();
    EXPECT_EQ(&curl, &qv::curl::Library()) << "loaded once";
    EXPECT_STREQ(curl.easy_strerror(CURLE_OK), "No error");
    const qv::crypto::Functions& crypto = qv::crypto::Library();
    EXPECT_NE(crypto.sha256(), nullptr);
    EXPECT_NO_THROW(qv::WarmUpTls());
}

}  // namespace
