// The message boxes on Windows: what MessageBoxW is asked to show for each request and what its
// answer stands for, and the answerer that stands in for the real boxes.

#include "platform/dialogs.h"
#include "platform/windows/message_box_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace {

using qv::dialogs::Button;
using qv::dialogs::Kind;

TEST(AppDialogs, RequestsBecomeCaptionsIconsAndButtons) {
    struct Case {
        const char* name;
        Kind kind;
        std::vector<Button> buttons;
        const wchar_t* caption;
        unsigned flags;
    };
    // The kind decides the caption and the icon, and the buttons decide the rest. Yes and No
    // together give MB_YESNO in either order, and the other sets here, even an empty one, give
    // MB_OK. Information has no icon flag.
    const Case cases[] = {
        {"error", Kind::Error, {Button::Ok}, L"Error", MB_ICONERROR | MB_OK},
        {"confirmation",
         Kind::Confirmation,
         {Button::Yes, Button::No},
         L"Confirm",
         MB_ICONQUESTION | MB_YESNO},
        {"no before yes",
         Kind::Confirmation,
         {Button::No, Button::Yes},
         L"Confirm",
         MB_ICONQUESTION | MB_YESNO},
        {"information", Kind::Information, {Button::Ok}, L"QVLauncher", MB_OK},
        {"yes alone", Kind::Information, {Button::Yes}, L"QVLauncher", MB_OK},
        {"close", Kind::Error, {Button::Close}, L"Error", MB_ICONERROR | MB_OK},
        {"no buttons", Kind::Error, {}, L"Error", MB_ICONERROR | MB_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::dialogs::MessageBoxStyle style =
            qv::dialogs::StyleOf({c.kind, "text", c.buttons});
        EXPECT_EQ(style.caption, c.caption);
        // MB_SETFOREGROUND is expected with every request, so it is added here and left out of the
        // table.
        EXPECT_EQ(style.flags, c.flags | MB_SETFOREGROUND);
    }
}

TEST(AppDialogs, AnswersBecomeButtons) {
    // MessageBoxW returns 0 when it fails, and that becomes None just as a cancelled box does, so
    // neither can pass for a Yes.
    const struct {
        int result;
        Button button;
    } cases[] = {
        {IDOK, Button::Ok},       {IDYES, Button::Yes},     {IDNO, Button::No},
        {IDCLOSE, Button::Close}, {IDCANCEL, Button::None}, {0, Button::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(qv::dialogs::ButtonOf(c.result), c.button);
    }
}

TEST(AppDialogs, TheAnswererStandsInForTheBoxes) {
    std::vector<qv::dialogs::Request> shown;
    // The answerer holds this by reference, so each new value below decides what the next box
    // answers.
    Button answer = Button::Yes;
    qv::dialogs::SetAnswerer([&](const qv::dialogs::Request& request) {
        shown.push_back(request);
        return answer;
    });
    // Bytes outside ASCII, compared again below to show that the text reaches the answerer
    // unchanged.
    const std::string chinese = "\xE5\x90\xAF\xE5\x8A\xA8\xE5\xA4\xB1\xE8\xB4\xA5";
    qv::dialogs::ErrorBox(chinese);
    EXPECT_TRUE(qv::dialogs::ConfirmYesNo("go on?"));
    answer = Button::No;
    EXPECT_FALSE(qv::dialogs::ConfirmYesNo("go on?"));
    // Only Yes confirms: a box that ends without a choice counts as a refusal.
    answer = Button::None;
    EXPECT_FALSE(qv::dialogs::ConfirmYesNo("go on?"));
    qv::dialogs::ShowMessage("<b>done</b>");
    answer = Button::Close;
    EXPECT_EQ(qv::dialogs::Show({Kind::Information, "x", {Button::Close}}), Button::Close);
    // The lambda refers to this test's locals, so it is replaced before the ASSERT below can leave
    // the test.
    qv::dialogs::SetAnswerer({});

    // One request for each call above: the error box is 0, the three confirmations are 1 to 3, the
    // message is 4 and the direct Show is 5. The count must hold before the list is indexed.
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].kind, Kind::Error);
    EXPECT_EQ(shown[0].text, chinese);
    EXPECT_EQ(shown[0].buttons, std::vector<Button>{Button::Ok});
    EXPECT_EQ(shown[1].kind, Kind::Confirmation);
    EXPECT_EQ(shown[1].text, "go on?");
    EXPECT_EQ(shown[1].buttons, (std::vector<Button>{Button::Yes, Button::No}));
    EXPECT_EQ(shown[4].kind, Kind::Information);
    EXPECT_EQ(shown[4].text, "<b>done</b>");
    EXPECT_EQ(shown[4].buttons, std::vector<Button>{Button::Ok});
}

}  // namespace
