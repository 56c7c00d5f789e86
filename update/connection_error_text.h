#pragma once
// The text the user is given when a transfer fails, chosen by the language code.

#include <string>
#include <string_view>

namespace qv {

/// Lead-in before the transport's message for English players.
extern const std::string kEnglishConnectLeadIn;
/// The whole text for a time-out when the language is not English.
extern const std::string kChineseTimeOutText;
/// Lead-in before the transport's message for a reset when the language is not English.
extern const std::string kChineseConnectLeadIn;

/// The connection error text for a failure whose message is `message`: "timed out" and
/// "reset by peer" (case-sensitive) select a lead-in, `gameLang` exactly "en" English.
std::string ConnectionErrorText(std::string_view message, std::string_view gameLang);

}  // namespace qv
