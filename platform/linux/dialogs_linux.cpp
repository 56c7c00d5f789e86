#include "platform/dialogs.h"

#include "platform/qt_text.h"

#include <QApplication>
#include <QMessageBox>

namespace qv::dialogs {
namespace {

Answerer& CurrentAnswerer() {
    static Answerer answerer;
    return answerer;
}

QMessageBox::StandardButton ToStandard(Button b) {
    switch (b) {
        case Button::Ok:
            return QMessageBox::Ok;
        case Button::Yes:
            return QMessageBox::Yes;
        case Button::No:
            return QMessageBox::No;
        case Button::Close:
            return QMessageBox::Close;
        case Button::None:
            break;
    }
    return QMessageBox::NoButton;
}

Button FromStandard(int b) {
    switch (b) {
        case QMessageBox::Ok:
            return Button::Ok;
        case QMessageBox::Yes:
            return Button::Yes;
        case QMessageBox::No:
            return Button::No;
        case QMessageBox::Close:
            return Button::Close;
        default:
            return Button::None;
    }
}

Button ShowReal(const Request& request) {
    QMessageBox box;
    switch (request.kind) {
        case Kind::Error:
            box.setIcon(QMessageBox::Critical);
            box.setWindowTitle(QStringLiteral("Error"));
            break;
        case Kind::Confirmation:
            box.setIcon(QMessageBox::Question);
            box.setWindowTitle(QStringLiteral("Confirm"));
            break;
        case Kind::Information:
            box.setIcon(QMessageBox::NoIcon);
            box.setWindowTitle(QApplication::applicationName());
            break;
    }
    // Texts quote servers and error messages: markup in them is shown, never rendered.
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQString(request.text));
    QMessageBox::StandardButtons buttons;
    for (Button b : request.buttons) buttons |= ToStandard(b);
    box.setStandardButtons(buttons);
    return FromStandard(box.exec());
}

}  // namespace

void SetAnswerer(Answerer answerer) {
    CurrentAnswerer() = std::move(answerer);
}

Button Show(const Request& request) {
    if (CurrentAnswerer()) return CurrentAnswerer()(request);
    return ShowReal(request);
}

void ErrorBox(const std::string& text) {
    Show({Kind::Error, text, {Button::Ok}});
}

bool ConfirmYesNo(const std::string& text) {
    return Show({Kind::Confirmation, text, {Button::Yes, Button::No}}) == Button::Yes;
}

void ShowMessage(const std::string& text) {
    Show({Kind::Information, text, {Button::Ok}});
}

}  // namespace qv::dialogs
