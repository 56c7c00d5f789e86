// The crossing between the program's UTF-8 text and Qt's strings loses nothing either way.

#include "platform/linux/qt_text.h"
#include "platform/error.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <string_view>

namespace {

TEST(QtText, TextCrossesBothWaysUnchanged) {
    const struct {
        const char* name;
        std::string utf8;
        QString qt;
    } cases[] = {
        {"ASCII", "Connection reset by peer", QStringLiteral("Connection reset by peer")},
        {"Chinese", "正在检查更新", QString::fromUtf16(u"正在检查更新")},
        {"outside the BMP", "\xF0\x9F\x8E\xAE game", QString::fromUtf16(u"\U0001F3AE game")},
        {"an embedded NUL", std::string("a\0b", 3), QString::fromUtf16(u"a\0b", 3)},
        {"empty", "", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::ToQString(c.utf8), c.qt);
        EXPECT_EQ(qv::ToUtf8(c.qt), c.utf8);
        EXPECT_EQ(qv::ToUtf8(qv::ToQString(c.utf8)), c.utf8);
    }
    // A view that is not NUL-terminated is read to its length only.
    const std::string_view part = std::string_view("下载中 extra").substr(0, 9);
    EXPECT_EQ(qv::ToQString(part), QString::fromUtf16(u"下载中"));
}

TEST(QtText, AnErrorsMessageReachesADialogUnchanged) {
    const qv::Exception error(qv::ErrorKind::Transfer, "下载失败: Connection timed out");
    EXPECT_EQ(qv::ToQString(error.message()),
              QString::fromUtf16(u"下载失败: Connection timed out"));
}

}  // namespace
