// The program's one error type carries its message as UTF-8 text, unchanged.

#include "platform/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Each message goes in once and is compared through both message() and what(), so the two views
// must carry the same bytes whatever the kind; an empty message stays empty and gets no default
// text.
TEST(Error, TheMessageComesBackAsItWasGiven) {
    const struct {
        const char* name;
        qv::ErrorKind kind;
        std::string message;
    } cases[] = {
        {"English", qv::ErrorKind::Transfer, "Connection timed out"},
        {"Chinese", qv::ErrorKind::Transfer, "无法连接到服务器。请检查您的网络连接。"},
        {"mixed, with a path", qv::ErrorKind::Os, "Cannot create file \"/游戏/qv.exe\". 拒绝访问"},
        {"empty", qv::ErrorKind::Format, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::Exception error(c.kind, c.message);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

// The expected text is the context, a colon with a space, then what strerror says for the number.
// It is built at run time, so the system's own wording does not matter; without a context the
// colon goes too.
TEST(Error, AnOsErrorNamesItsContextAndTheSystemsText) {
    const struct {
        const char* name;
        int err;
        std::string context;
        std::string expected;
    } cases[] = {
        {"with a context", ENOENT, "cannot open 设置.reg",
         "cannot open 设置.reg: " + std::string(std::strerror(ENOENT))},
        {"another errno", EACCES, "cannot write hkcu.reg",
         "cannot write hkcu.reg: " + std::string(std::strerror(EACCES))},
        {"without a context", EEXIST, "", std::string(std::strerror(EEXIST))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::Exception error = qv::OsError(c.err, c.context);
        EXPECT_EQ(error.kind(), qv::ErrorKind::Os);
        EXPECT_EQ(error.message(), c.expected);
        EXPECT_EQ(std::string(error.what()), c.expected);
    }
    // The system's own text, not a number or an empty string.
    EXPECT_NE(qv::OsError(ENOENT, "").message(), qv::OsError(EACCES, "").message());
    // The check above rules out two empty texts, but one of them could still be empty.
    EXPECT_FALSE(qv::OsError(ENOENT, "").message().empty());
}

// Code that knows only std::exception has to get the full text, so the catch is by that base and
// reads what().
TEST(Error, IsCaughtAsAStandardException) {
    try {
        throw qv::OsError(ENOENT, "cannot read 配置");
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot read 配置: " + std::string(std::strerror(ENOENT)));
    }
}

}  // namespace
