#pragma once
// Modal message boxes behind one seam: the system's real boxes by default, an answerer in tests
// (a real box's modal loop never returns under the offscreen platform unless someone clicks).

#include <functional>
#include <string>
#include <vector>

namespace qv::dialogs {

enum class Kind { Error, Confirmation, Information };
enum class Button { Ok, Yes, No, Close, None };

/// One message box as it would be shown; the text is UTF-8.
struct Request {
    Kind kind;
    std::string text;
    std::vector<Button> buttons;
};

using Answerer = std::function<Button(const Request&)>;

/// Replaces the real boxes by `answerer`; an empty answerer brings the real boxes back.
void SetAnswerer(Answerer answerer);

/// Shows the box modally and gives the button that closed it (None when closed otherwise).
Button Show(const Request& request);

/// An error box with a single OK button.
void ErrorBox(const std::string& text);
/// A confirmation with Yes and No; true only when Yes closed it.
bool ConfirmYesNo(const std::string& text);
/// A plain message with one OK button.
void ShowMessage(const std::string& text);

}  // namespace qv::dialogs
