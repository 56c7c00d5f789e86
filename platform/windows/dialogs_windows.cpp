#include "platform/native_dialog.h"
#include "platform/windows/message_box_windows.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace qv::dialogs {
namespace {

bool Has(const std::vector<Button>& buttons, Button button) {
    return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
}

}  // namespace

MessageBoxStyle StyleOf(const Request& request) {
    MessageBoxStyle style;
    switch (request.kind) {
        case Kind::Error:
            style = {L"Error", MB_ICONERROR};
            break;
        case Kind::Confirmation:
            style = {L"Confirm", MB_ICONQUESTION};
            break;
        case Kind::Information:
            style = {L"QVLauncher", 0};
            break;
    }
    const bool yesNo = Has(request.buttons, Button::Yes) && Has(request.buttons, Button::No);
    // The boxes come before or beside the splash window, which has no say over them: they must
    // come to the front by themselves.
    style.flags |= (yesNo ? MB_YESNO : MB_OK) | MB_SETFOREGROUND;
    return style;
}

Button ButtonOf(int result) {
    switch (result) {
        case IDOK:
            return Button::Ok;
        case IDYES:
            return Button::Yes;
        case IDNO:
            return Button::No;
        case IDCLOSE:
            return Button::Close;
        default:
            return Button::None;
    }
}

Button ShowNative(const Request& request) {
    const MessageBoxStyle style = StyleOf(request);
    // MessageBoxW shows its text as it is: markup in a server's message is never rendered.
    return ButtonOf(::MessageBoxW(nullptr, win::ToWide(request.text).c_str(), style.caption.c_str(),
                                  style.flags));
}

}  // namespace qv::dialogs
