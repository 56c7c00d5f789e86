// The real message boxes behind the dialog seam, answered by clicking their buttons.

#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Seen {
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Waits for the modal box, notes what it shows and clicks `answer` on it.
void AnswerNextBox(QMessageBox::StandardButton answer, Seen& seen) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, answer, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll->stop();
        poll->deleteLater();
        seen = {box->text(), box->standardButtons(), box->icon()};
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
    poll->start(10);
}

TEST(RealDialogs, ShowTheirTextAndButtonsAndReportTheAnswer) {
    qv::dialogs::SetAnswerer({});
    Seen seen;

    AnswerNextBox(QMessageBox::Yes, seen);
    EXPECT_TRUE(qv::dialogs::ConfirmYesNo(QStringLiteral("Restart?")));
    EXPECT_EQ(seen.text, QStringLiteral("Restart?"));
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen.icon, QMessageBox::Question);

    AnswerNextBox(QMessageBox::No, seen);
    EXPECT_FALSE(qv::dialogs::ConfirmYesNo(QStringLiteral("Restart?")));

    AnswerNextBox(QMessageBox::Ok, seen);
    qv::dialogs::ErrorBox(QStringLiteral("无法连接"));
    EXPECT_EQ(seen.text, QStringLiteral("无法连接"));
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

}  // namespace
