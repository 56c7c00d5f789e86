#include "update/connection_error_text.h"

namespace qv {

const std::string kEnglishConnectLeadIn =
    "Cannot connect to Quorvane Patch Servers.\r\n"
    "Please ensure your Firewall or Antivirus software is not blocking the launcher.\r\n";
const std::string kChineseTimeOutText =
    "无法连接到Quorvane服务器。?请确保您的防火墙或杀毒软件没有阻止启动器。\r\n"
    "错误代码 #10060\r\n连接超时。";
const std::string kChineseConnectLeadIn =
    "无法连接到Quorvane服务器。?请确保您的防火墙或杀毒软件没有阻止启动器。\r\n";

std::string ConnectionErrorText(std::string_view message, std::string_view gameLang) {
    const bool english = gameLang == "en";
    std::string response(message);
    if (response.find("timed out") != std::string::npos) {
        response = english ? kEnglishConnectLeadIn + std::string(message) : kChineseTimeOutText;
    }
    // The second test looks at the text the first one left, so a time-out that also mentions
    // a reset keeps the Chinese time-out text: neither fixed text holds either phrase.
    if (response.find("reset by peer") != std::string::npos) {
        response = (english ? kEnglishConnectLeadIn : kChineseConnectLeadIn) + std::string(message);
    }
    return response;
}

}  // namespace qv
