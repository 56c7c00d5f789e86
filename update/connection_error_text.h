#pragma once
// The text the user is given when a transfer fails, chosen by the language code.

#include <QString>

namespace qv {

/// Lead-in before the transport's message for English players.
extern const QString kEnglishConnectLeadIn;
/// The whole text for a time-out when the language is not English.
extern const QString kChineseTimeOutText;
/// Lead-in before the transport's message for a reset when the language is not English.
extern const QString kChineseConnectLeadIn;

/// The connection error text for a failure whose message is `message`: "timed out" and
/// "reset by peer" (case-sensitive) select a lead-in, `gameLang` exactly "en" English.
QString ConnectionErrorText(const QString& message, const QString& gameLang);

}  // namespace qv
