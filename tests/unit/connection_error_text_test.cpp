#include "update/connection_error_text.h"

#include <gtest/gtest.h>

namespace {

using qv::ConnectionErrorText;
using qv::kChineseConnectLeadIn;
using qv::kChineseTimeOutText;
using qv::kEnglishConnectLeadIn;

TEST(ConnectionErrorText, FollowsThePhrasesAndTheLanguageCode) {
    const QString timeOut = QStringLiteral("Connection timed out after 5000 ms");
    const QString reset = QStringLiteral("Recv failure: Connection reset by peer");
    const QString both = QStringLiteral("timed out, then Connection reset by peer");
    const QString other = QStringLiteral("HTTP/1.1 404 Not Found");
    struct Case {
        QString message;
        QString gameLang;
        QString expected;
    };
    const Case cases[] = {
        {timeOut, "en", kEnglishConnectLeadIn + timeOut},
        {timeOut, "cn", kChineseTimeOutText},
        {timeOut, "de", kChineseTimeOutText},
        {timeOut, "EN", kChineseTimeOutText},  // whole text, case-sensitive
        {timeOut, "", kChineseTimeOutText},
        {reset, "en", kEnglishConnectLeadIn + reset},
        {reset, "cn", kChineseConnectLeadIn + reset},
        {reset, "fr", kChineseConnectLeadIn + reset},
        {both, "en", kEnglishConnectLeadIn + both},
        {both, "cn", kChineseTimeOutText},
        {other, "en", other},
        {other, "cn", other},
        {QStringLiteral("Connection Timed Out"), "en", QStringLiteral("Connection Timed Out")},
        {QStringLiteral("RESET BY PEER"), "cn", QStringLiteral("RESET BY PEER")},
        {QString(), "en", QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConnectionErrorText(c.message, c.gameLang), c.expected)
            << c.message.toStdString() << " / " << c.gameLang.toStdString();
    }
}

TEST(ConnectionErrorText, FixedTextsAreTheServicesOwn) {
    EXPECT_EQ(kEnglishConnectLeadIn,
              QStringLiteral("Cannot connect to Quorvane Patch Servers.\r\nPlease ensure your "
                             "Firewall or Antivirus software is not blocking the launcher.\r\n"));
    EXPECT_EQ(kChineseConnectLeadIn,
              QStringLiteral(
                  "无法连接到Quorvane服务器。?请确保您的防火墙或杀毒软件没有阻止启动器。\r\n"));
    EXPECT_EQ(kChineseTimeOutText,
              kChineseConnectLeadIn + QStringLiteral("错误代码 #10060\r\n连接超时。"));
}

}  // namespace
