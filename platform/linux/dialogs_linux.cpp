/*
 * Shows a dialog request as a modal Qt message box and returns the button that ended it.
 * ShowNative fills the box from the request, turns the wanted buttons into Qt's flags through
 * ToStandard, and maps what exec returns back through FromStandard. It blocks in exec's own event
 * loop, so it needs an existing QApplication and must run on the GUI thread.
 */
#include "platform/linux/qt_text.h"
#include "platform/native_dialog.h"

#include <QApplication>
#include <QMessageBox>

namespace qv::dialogs {
namespace {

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
        // NoButton is 0, so None adds nothing to the set of buttons.
        case Button::None:
            break;
    }
    return QMessageBox::NoButton;
}

// Takes an int because that is what exec returns; a value outside the four cases becomes None.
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

}  // namespace

Button ShowNative(const Request& request) {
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
    // Flags are combined, so neither the order nor a repeat in request.buttons has an effect.
    QMessageBox::StandardButtons buttons;
    for (Button b : request.buttons) buttons |= ToStandard(b);
    box.setStandardButtons(buttons);
    return FromStandard(box.exec());
}

}  // namespace qv::dialogs
