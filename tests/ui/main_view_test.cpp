/*
 * Sends hand-made key events straight to ui::shortcuts and checks what they change in the
 * application, then checks how a theme name is resolved. The shortcut steps share one App, so each
 * starts from the play state that the step before it left.
 */
#include <gtest/gtest.h>

#include "null_app.hpp"
#include "ui/keys.hpp"
#include "ui/main_view.hpp"
#include "ui/themes.hpp"

namespace {


gui::Input keys(std::initializer_list<gui::KeyEvent> k) {
    gui::Input in;
    in.keys = k;
    return in;
}

}  // namespace

TEST(Shortcuts, SpacePlaysRRecordsEnterReturns) {
    nullapp::Scope scope("view");
    app::App::Options o = scope.options();
    o.start_audio = false;
    app::App a(std::move(o));
    a.shared->position.store(4800);
    ui::shortcuts(a, keys({{gui::Key::Space, true, false, gui::Ctrl}}), false);
    EXPECT_TRUE(a.shared->playing.load()) << "Space plays whatever the modifiers";
    EXPECT_EQ(a.play_start, 4800);
    ui::shortcuts(a, keys({{gui::Key::Space, true, false, 0}}), true);
    EXPECT_TRUE(a.shared->playing.load()) << "typing into a field: Space is a space";
    ui::shortcuts(a, keys({{gui::Key::Space, true, true, 0}}), false);
    EXPECT_FALSE(a.shared->playing.load()) << "an automatic repeat is a press like any other";
    ui::shortcuts(a, keys({{static_cast<gui::Key>('R'), true, false, 0}}), false);
    EXPECT_EQ(a.status, "Arm a track to record (the R button in its header)");
    // Set to something other than 0, so the check below shows that Home moved it.
    a.locator = 999;
    ui::shortcuts(a, keys({{gui::Key::Home, true, false, 0}}), false);
    EXPECT_EQ(a.shared->seek.load(), 0);
    EXPECT_EQ(a.locator, 0);
}

TEST(MainView, Themes) {
    // The first name wins if a theme has it, otherwise the second; when neither names one, slate
    // is used.
    EXPECT_EQ(theme::choose("fjord", "walnut"), *theme::find("fjord"));
    EXPECT_EQ(theme::choose("nonsense", "walnut"), *theme::find("walnut"));
    EXPECT_EQ(theme::choose(nullptr, ""), *theme::find("slate"));
    EXPECT_EQ(theme::THEMES[*theme::find("graphite")].font_set, 8);
    EXPECT_EQ(theme::style(theme::THEMES[*theme::find("studio")]).family, "proportional");
    EXPECT_EQ(theme::style(theme::THEMES[*theme::find("slate")]).family, "proportional");
}
