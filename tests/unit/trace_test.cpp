// The trace port on Linux: each topic is a Qt logging category, off until QT_LOGGING_RULES
// (or a filter rule) switches it on, and a line arrives as the UTF-8 text it was given.

#include "platform/trace.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// The category is copied into a QByteArray because the message context hands over a bare pointer,
// while these records are read after the handler has returned.
struct Line {
    QtMsgType type;
    QByteArray category;
    QString text;
};

// Collects every message of the qv.* categories while it lives.
class Catcher {
  public:
    // current_ is set before the handler goes in, since Handle finds its object through it.
    explicit Catcher(const QString& rules) {
        current_ = this;
        QLoggingCategory::setFilterRules(rules);
        previous_ = qInstallMessageHandler(&Handle);
    }
    // The handler is put back before current_ is cleared, and the empty rules undo the filter so
    // that it does not reach the next case.
    ~Catcher() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        current_ = nullptr;
    }
    // A copy would restore the handler and clear current_ a second time while the first object
    // still lives.
    Catcher(const Catcher&) = delete;
    Catcher& operator=(const Catcher&) = delete;
    QList<Line> lines;

  private:
    // Qt takes a plain function pointer, so this is static. Messages of other categories go on to
    // the handler that was there before.
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (current_ && context.category && QByteArray(context.category).startsWith("qv.")) {
            current_->lines.push_back({type, context.category, text});
        } else if (current_ && current_->previous_) {
            current_->previous_(type, context, text);
        }
    }
    static inline Catcher* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

TEST(Trace, EachTopicIsItsOwnCategorySwitchedOnByItsRule) {
    struct Case {
        const char* rules;
        bool phases;
        bool commandLine;
    };
    const Case cases[] = {
        {"", false, false},
        {"qv.trace.debug=true", true, false},
        {"qv.commandline.debug=true", false, true},
        {"qv.*.debug=true", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        Catcher catcher(QString::fromLatin1(c.rules));
        qv::Trace(qv::TraceTopic::Phases, "UpdateCheck");
        qv::Trace(qv::TraceTopic::CommandLine, "devMode on, label shown");
        QList<std::pair<QByteArray, QString>> expected;
        if (c.phases) expected.push_back({"qv.trace", QStringLiteral("UpdateCheck")});
        if (c.commandLine) {
            expected.push_back({"qv.commandline", QStringLiteral("devMode on, label shown")});
        }
        // An assertion that stops the test, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(catcher.lines.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(catcher.lines[i].type, QtDebugMsg);
            EXPECT_EQ(catcher.lines[i].category, expected[i].first);
            EXPECT_EQ(catcher.lines[i].text, expected[i].second);
        }
    }
}

TEST(Trace, TheTextArrivesAsGivenUnquoted) {
    Catcher catcher(QStringLiteral("qv.trace.debug=true"));
    // The length 6 is given because a plain literal would end at its nul after three characters.
    const std::string texts[] = {"启动中...", "a \"quoted\" word", "", std::string("nul\0in", 6)};
    for (const std::string& text : texts) qv::Trace(qv::TraceTopic::Phases, text);
    // Four lines for four texts: the empty one arrives as a line too.
    ASSERT_EQ(catcher.lines.size(), 4);
    EXPECT_EQ(catcher.lines[0].text, QStringLiteral("启动中..."));
    EXPECT_EQ(catcher.lines[1].text, QStringLiteral("a \"quoted\" word"));
    EXPECT_EQ(catcher.lines[2].text, QString());
    EXPECT_EQ(catcher.lines[3].text, QString::fromUtf8("nul\0in", 6));
}

}  // namespace
