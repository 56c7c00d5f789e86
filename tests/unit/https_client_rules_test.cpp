// The response reader's table against libcurl's client and the real TLS test service.

#include "platform/linux/qt_text.h"
#include "tests/support/response_rule_cases.h"
#include "tests/support/tls_test_server.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using qv::test::TlsTestServer;

[[maybe_unused]] testing::Environment* const kServer =
    testing::AddGlobalTestEnvironment(new qv::test::TlsServerEnvironment);

TEST(HttpsClientRules, EveryAnswerRuleHoldsOverTls) {
    const TlsTestServer& server = TlsTestServer::Instance();
    server.ClearRequests();
    qv::test::RunResponseRuleCases({
        .setRules =
            [&](const std::string& json) {
                server.SetRules(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object());
            },
        .url =
            [&](const std::string& path) { return qv::ToUtf8(server.BaseUrl()) + path.substr(1); },
        .sentBytes =
            [&](const std::string& path) {
                return std::int64_t{server.SentBytes(qv::ToQString(path))};
            },
    });
    server.ClearRules();
}

}  // namespace
