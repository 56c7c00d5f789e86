#pragma once
// The HTTPS client behind every transfer of the launcher.

namespace qv {

class HttpsClient {
  public:
    HttpsClient() = default;
    HttpsClient(const HttpsClient&) = delete;
    HttpsClient& operator=(const HttpsClient&) = delete;
};

}  // namespace qv
