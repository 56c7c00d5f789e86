// The embedded visual style and resource lookups by type and name.

#include "platform/dialogs.h"
#include "platform/resources.h"
#include "platform/style.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Lookups ignore case in both the type and the name, but each must still match as a whole.
TEST(Resources, TypeAndNameMatchWithoutRegardToCase) {
    // Only the first entry spells out std::pair. The element type of the list is deduced from it,
    // and the bare braces that follow convert to that type.
    for (const auto& [type, name] : {std::pair{"PNG", "background"},
                                     {"png", "BACKGROUND"},
                                     {"Png", "Logo"},
                                     {"vclstyle", "quorvane"},
                                     {"VERSION", "1"}}) {
        EXPECT_TRUE(qv::resources::Find(type, name).has_value()) << type << "/" << name;
        // The bytes where they lie are the bytes a copy gives.
        const auto view = qv::resources::View(type, name);
        // Both fallbacks are empty, so two misses would compare equal; the check on Find above
        // rules that out.
        EXPECT_EQ(view.value_or(std::string_view()), qv::resources::Find(type, name).value_or(""))
            << type << "/" << name;
    }
    // A real name with one letter more must miss, so a prefix is not enough.
    EXPECT_FALSE(qv::resources::Find("PNG", "backgroundx").has_value());
    EXPECT_FALSE(qv::resources::View("PNG", "backgroundx").has_value());
    // "background" exists under PNG, so this miss shows that the type takes part in the match.
    EXPECT_FALSE(qv::resources::Find("RCDATA", "background").has_value());
}

// Only blanks may stand before the comment, and the comment must carry the "Style:" label;
// otherwise the name is empty. Blanks around the name are cut and those inside it stay: "   Two
// Words  " gives "Two Words".
TEST(Style, DeclaredNameIsReadFromTheLeadingComment) {
    const std::pair<const char*, const char*> cases[] = {
        {"/* Style: Quorvane */\nQLabel{}", "Quorvane"},
        {"  /*Style:   Two Words  */", "Two Words"},
        {"QLabel{} /* Style: Late */", ""},
        {"/* Quorvane */", ""},
        {"", ""},
    };
    for (const auto& [sheet, name] : cases) {
        EXPECT_EQ(qv::style::DeclaredName(sheet), name) << sheet;
    }
}

class StyleBoxes : public ::testing::Test {
  protected:
    void SetUp() override {
        // The answerer captures this fixture, so it must be taken out again before the fixture is
        // destroyed, which TearDown does.
        qv::dialogs::SetAnswerer([this](const qv::dialogs::Request& r) {
            shown.push_back(r);
            return qv::dialogs::Button::Close;
        });
        // The style sheet belongs to the whole application, so a sheet left by another test would
        // otherwise satisfy or spoil the checks.
        qApp->setStyleSheet({});
    }
    void TearDown() override {
        qv::dialogs::SetAnswerer({});
        qApp->setStyleSheet({});
    }
    std::vector<qv::dialogs::Request> shown;
};

TEST_F(StyleBoxes, KnownNameInAnyCaseAppliesTheStyleSilently) {
    EXPECT_TRUE(qv::style::TrySetStyle("qUORVANE", true));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(qApp->styleSheet().contains("devModeLabel"));
}

TEST_F(StyleBoxes, UnknownNameShowsTheBoxAndKeepsTheDefaultLook) {
    EXPECT_FALSE(qv::style::TrySetStyle("Aurora", true));
    // ASSERT stops the test here when no box was shown, since shown[0] below would then read past
    // an empty vector.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, qv::dialogs::Kind::Error);
    EXPECT_EQ(shown[0].text, "Style 'Aurora' not found");
    EXPECT_EQ(shown[0].buttons, std::vector<qv::dialogs::Button>{qv::dialogs::Button::Close});
    EXPECT_TRUE(qApp->styleSheet().isEmpty());

    // With false as the second argument the failure is reported by the return value alone: the
    // count stays at the one box from the first call.
    EXPECT_FALSE(qv::style::TrySetStyle("Aurora", false));
    EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
