// WinHTTP's error codes, and the Winsock codes Wine reports in their place, as the messages
// the connection error texts choose their lead-ins by.

#include "platform/windows/winhttp_error.h"

#include "update/connection_error_text.h"

#include <windows.h>

#include <winhttp.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row's code goes through WinHttpError, and the message it yields is then fed to
// ConnectionErrorText. This ties the two together: a message reworded so that its lead-in is no
// longer chosen fails the comparisons at the end of the loop.
TEST(WinHttpError, EveryOutcomeReadsAsTheConnectionTextsExpect) {
    enum class Phrase { TimedOut, Reset, Neither };
    struct Case {
        unsigned long code;
        const char* start;  // what the message starts with
        Phrase phrase;
    };
    // A WinHTTP code and the Winsock code for the same failure stand in neighbouring rows and
    // expect the same start and phrase.
    const Case cases[] = {
        {ERROR_WINHTTP_TIMEOUT, "Connection timed out", Phrase::TimedOut},
        {WSAETIMEDOUT, "Connection timed out", Phrase::TimedOut},
        {ERROR_WINHTTP_CONNECTION_ERROR, "Connection reset by peer", Phrase::Reset},
        {WSAECONNRESET, "Connection reset by peer", Phrase::Reset},
        {ERROR_WINHTTP_CANNOT_CONNECT, "Couldn't connect to server", Phrase::Neither},
        {WSAECONNREFUSED, "Couldn't connect to server", Phrase::Neither},
        {ERROR_WINHTTP_NAME_NOT_RESOLVED, "Could not resolve host", Phrase::Neither},
        {ERROR_WINHTTP_SECURE_FAILURE, "SSL certificate problem", Phrase::Neither},
        {ERROR_WINHTTP_SECURE_INVALID_CA, "SSL certificate problem", Phrase::Neither},
        {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, "SSL", Phrase::Neither},
        {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "Weird server reply", Phrase::Neither},
        {ERROR_WINHTTP_INVALID_URL, "URL using bad/illegal format", Phrase::Neither},
        {ERROR_WINHTTP_OPERATION_CANCELLED, "Operation was aborted", Phrase::Neither},
        // A code nobody foresaw still says something and names itself.
        {ERROR_ACCESS_DENIED, "", Phrase::Neither},
        {0xDEADu, "", Phrase::Neither},
    };
    for (const Case& c : cases) {
        // All rows share the same assertions, so the trace is what tells which code failed.
        SCOPED_TRACE(c.code);
        const qv::Exception error = qv::win::WinHttpError(c.code);
        const std::string& message = error.message();
        EXPECT_EQ(error.kind(), qv::ErrorKind::Transfer);
        EXPECT_EQ(message, qv::win::WinHttpErrorText(c.code));
        EXPECT_TRUE(message.starts_with(c.start)) << message;
        EXPECT_TRUE(message.ends_with(" (error " + std::to_string(c.code) + ")")) << message;
        // An empty start matches any message, so this is the check that the last two rows carry
        // some text before the suffix. For code 5 the bare suffix is 9 + 1 = 10 characters, so the
        // message needs at least 11.
        EXPECT_GT(message.size(), std::string(" (error )").size() + std::to_string(c.code).size())
            << message;
        EXPECT_EQ(qv::win::IsTimeOut(c.code), c.phrase == Phrase::TimedOut);
        // What the player is shown: the lead-in exactly where the phrase calls for one.
        const std::string english = qv::ConnectionErrorText(message, "en");
        EXPECT_EQ(english,
                  c.phrase == Phrase::Neither ? message : qv::kEnglishConnectLeadIn + message);
        const std::string chinese = qv::ConnectionErrorText(message, "cn");
        // Unlike English, which puts one lead-in before timeouts and resets alike, Chinese
        // replaces a timeout message entirely, error number included, and keeps the original text
        // only after a reset's lead-in.
        EXPECT_EQ(chinese, c.phrase == Phrase::TimedOut ? qv::kChineseTimeOutText
                           : c.phrase == Phrase::Reset  ? qv::kChineseConnectLeadIn + message
                                                        : message);
    }
}

}  // namespace
