// Libraries opened while the program runs: found by name and version, and refused with a
// message that names what is missing.

#include "platform/shared_library.h"
#include "platform/error.h"
#include "platform/https_client.h"
#include "platform/library_preload.h"
#include "platform/linux/crypto_library.h"
#include "platform/linux/curl_library.h"
#include "platform/linux/tls_warm_up.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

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

bool IsLoaded(const char* file) {
    void* const handle = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

// Run in a process of its own, where nothing has loaded either library yet: ends with 0 when
// the client is made without them and the preload brings both, else names what went wrong.
[[noreturn]] void MakeTheClientThenPreload() {
    const auto fail = [](const char* what) {
        std::fputs(what, stderr);
        std::_Exit(1);
    };
    // The test support links libcrypto for signing of its own, and a sanitizer build keeps
    // that link: there only libcurl can show what the client loads.
    const bool cryptoAtStart = IsLoaded("libcrypto.so.3");
    const auto anyLoaded = [cryptoAtStart] {
        return IsLoaded("libcurl.so.4") || (!cryptoAtStart && IsLoaded("libcrypto.so.3"));
    };
    if (anyLoaded()) fail("loaded at start");
    // The form makes its client before its window is painted.
    const std::unique_ptr<qv::HttpsClient> client = qv::MakeHttpsClient({});
    client->SetProgressHandler([](std::int64_t) {});
    if (anyLoaded()) fail("loaded by the client");
    qv::PreloadNetworkLibraries();
    // The loading thread is left to finish in its own time; a generous bound, not a figure.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!IsLoaded("libcurl.so.4") || !IsLoaded("libcrypto.so.3")) {
        if (std::chrono::steady_clock::now() > giveUp) fail("not loaded by the preload");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::_Exit(0);
}

TEST(SharedLibrary, TheNetworkAndCryptoLibrariesWaitForTheirFirstUseOrThePreload) {
    // A fresh copy of this program: in this one another test may have loaded them already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MakeTheClientThenPreload(), testing::ExitedWithCode(0), "");
}

}  // namespace
