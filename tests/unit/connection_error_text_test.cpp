/*
 * Checks how a transport's error message becomes the text for a language code. A table sends
 * messages through ConnectionErrorText and builds its expected values from the shared constants,
 * so it would still pass if their wording changed. The second test pins that wording.
 */
#include "update/connection_error_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qv::ConnectionErrorText;
using qv::kChineseConnectLeadIn;
using qv::kChineseTimeOutText;
using qv::kEnglishConnectLeadIn;

TEST(ConnectionErrorText, FollowsThePhrasesAndTheLanguageCode) {
    const std::string timeOut = "Connection timed out after 5000 ms";
    const std::string reset = "Recv failure: Connection reset by peer";
    const std::string both = "timed out, then Connection reset by peer";
    const std::string other = "HTTP/1.1 404 Not Found";
    // A transport's text in another language is carried through unchanged.
    const std::string localReset = "接收失败: Connection reset by peer";
    struct Case {
        std::string message;
        std::string gameLang;
        std::string expected;
    };
    // "en" puts the English lead-in before a message holding either phrase. The other codes here,
    // "EN" and the empty one included, take the Chinese branch, where a time-out is looked for
    // first and replaces the message: `both` with "cn" gives kChineseTimeOutText. A message
    // without a phrase in its exact case comes back as it was.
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
        {"Connection Timed Out", "en", "Connection Timed Out"},
        {"RESET BY PEER", "cn", "RESET BY PEER"},
        {"", "en", ""},
        {localReset, "en", kEnglishConnectLeadIn + localReset},
        {localReset, "cn", kChineseConnectLeadIn + localReset},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConnectionErrorText(c.message, c.gameLang), c.expected)
            << c.message << " / " << c.gameLang;
    }
}

TEST(ConnectionErrorText, FixedTextsAreTheServicesOwn) {
    EXPECT_EQ(kEnglishConnectLeadIn,
              "Cannot connect to Quorvane Patch Servers.\r\nPlease ensure your "
              "Firewall or Antivirus software is not blocking the launcher.\r\n");
    EXPECT_EQ(kChineseConnectLeadIn,
              "无法连接到Quorvane服务器。?请确保您的防火墙或杀毒软件没有阻止启动器。\r\n");
    // Built on the lead-in, so a change to that text changes this one too.
    EXPECT_EQ(kChineseTimeOutText, kChineseConnectLeadIn + "错误代码 #10060\r\n连接超时。");
}

}  // namespace
