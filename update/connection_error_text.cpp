#include "update/connection_error_text.h"

namespace qv {

const QString kEnglishConnectLeadIn = QStringLiteral(
    "Cannot connect to Quorvane Patch Servers.\r\n"
    "Please ensure your Firewall or Antivirus software is not blocking the launcher.\r\n");
const QString kChineseTimeOutText = QStringLiteral(
    "无法连接到Quorvane服务器。?请确保您的防火墙或杀毒软件没有阻止启动器。\r\n"
    "错误代码 #10060\r\n连接超时。");
const QString kChineseConnectLeadIn =
    QStringLiteral("无法连接到Quorvane服务器。?请确保您的防火墙或杀毒软件没有阻止启动器。\r\n");

QString ConnectionErrorText(const QString& message, const QString& gameLang) {
    const bool english = gameLang == QStringLiteral("en");
    QString response = message;
    if (response.contains(QStringLiteral("timed out"))) {
        response = english ? kEnglishConnectLeadIn + message : kChineseTimeOutText;
    }
    // The second test looks at the text the first one left, so a time-out that also mentions
    // a reset keeps the Chinese time-out text: neither fixed text holds either phrase.
    if (response.contains(QStringLiteral("reset by peer"))) {
        response = (english ? kEnglishConnectLeadIn : kChineseConnectLeadIn) + message;
    }
    return response;
}

}  // namespace qv
