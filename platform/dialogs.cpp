/*
 * Routes each box through Show, which asks the installed answerer first and otherwise the native
 * dialog; the helpers only build requests.
 */
#include "platform/dialogs.h"

#include "platform/native_dialog.h"

#include <utility>

namespace qv::dialogs {
namespace {

Answerer& CurrentAnswerer() {
    // Built on first use, so SetAnswerer works even while other files' statics are still being
    // initialised.
    static Answerer answerer;
    return answerer;
}

}  // namespace

void SetAnswerer(Answerer answerer) {
    CurrentAnswerer() = std::move(answerer);
}

Button Show(const Request& request) {
    if (CurrentAnswerer()) return CurrentAnswerer()(request);
    return ShowNative(request);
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
