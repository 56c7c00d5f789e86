// The real message boxes behind the dialog seam, answered by clicking their buttons.

#include "platform/dialogs.h"
#include "platform/linux/qt_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// What AnswerNextBox saw just before its click. The label fields keep AutoText and an empty string
// when no label was found.
struct Seen {
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat boxFormat = Qt::AutoText;
    Qt::TextFormat labelFormat = Qt::AutoText;  // the label that draws the text
    QString labelText;
};

// Waits for the modal box, notes what it shows and clicks `answer` on it.
void AnswerNextBox(QMessageBox::StandardButton answer, Seen& seen) {
    // A modal box blocks its caller in a nested event loop, so this timer has to be running before
    // the box is shown. It deletes itself once it has found a box.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, answer, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll->stop();
        poll->deleteLater();
        // This is the object name Qt gives the text label inside a QMessageBox.
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        seen = {box->text(),
                box->standardButtons(),
                box->icon(),
                box->textFormat(),
                label ? label->textFormat() : Qt::AutoText,
                label ? label->text() : QString()};
        // The click comes last because it closes the box, and everything noted above has to be
        // read while it is open.
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
    poll->start(10);
}

TEST(RealDialogs, ShowTheirTextAndButtonsAndReportTheAnswer) {
    // An empty answerer takes out any scripted one, so the real boxes appear.
    qv::dialogs::SetAnswerer({});
    Seen seen;

    AnswerNextBox(QMessageBox::Yes, seen);
    EXPECT_TRUE(qv::dialogs::ConfirmYesNo("Restart?"));
    EXPECT_EQ(seen.text, QStringLiteral("Restart?"));
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen.icon, QMessageBox::Question);

    AnswerNextBox(QMessageBox::No, seen);
    EXPECT_FALSE(qv::dialogs::ConfirmYesNo("Restart?"));

    AnswerNextBox(QMessageBox::Ok, seen);
    // Text outside ASCII also checks that UTF-8 reaches the box unharmed.
    qv::dialogs::ErrorBox("无法连接");
    EXPECT_EQ(seen.text, QStringLiteral("无法连接"));
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

TEST(RealDialogs, ShowMarkupAsPlainText) {
    qv::dialogs::SetAnswerer({});
    const std::string markup = R"(<b>x</b><img src="file:///etc/passwd">)";
    struct Box {
        const char* kind;
        std::function<void()> show;
        QMessageBox::StandardButton answer;
    };
    // The confirmation is closed with No because it has no Ok button to click.
    const Box boxes[] = {
        {"error", [&] { qv::dialogs::ErrorBox(markup); }, QMessageBox::Ok},
        {"confirmation", [&] { qv::dialogs::ConfirmYesNo(markup); }, QMessageBox::No},
        {"message", [&] { qv::dialogs::ShowMessage(markup); }, QMessageBox::Ok},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.kind);
        Seen seen;
        AnswerNextBox(box.answer, seen);
        box.show();
        EXPECT_EQ(seen.boxFormat, Qt::PlainText);
        // The label is checked as well as the box, since the label is what draws the text and
        // would render the markup.
        EXPECT_EQ(seen.labelFormat, Qt::PlainText);
        EXPECT_EQ(seen.labelText, qv::ToQString(markup));
    }
}

}  // namespace
