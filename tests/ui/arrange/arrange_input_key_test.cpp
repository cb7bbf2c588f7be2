// The input key of an audio track's header opens the track's input menu and,
// clicked again while the menu shows, closes it (the press outside the menu
// closes it; the click does not open it again).
#include <gtest/gtest.h>

#include "arrange_song.hpp"
#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/arrange/hooks.hpp"
#include "ui/arrange/view.hpp"

namespace arrinputkey_test {

namespace am = ui::arrange;

// The arrangement and the toolkit's menus, a frame each, as the window draws them.
struct Window : screen::Rig {
    nullapp::Scope s{"arrange-input-key"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    gui::Context ctx;
    gui::RecordingSink sink;
    Window() : Rig({600, 500}) { arrange_song::two_tracks(*a); }
    void frame() {
        gui::Input in = input();
        in.screen = {1200, 600};
        layer_frame(ctx, sink, in, [&](gui::Ui& ui) {
            am::show(*a, ui, TH, {{0, 0}, {1200, 600}});
            am::drain_menu_requests(*a, ctx, am::state(ctx).shared);
            am::draw_open_menu(*a, ctx, kit, TH);
        });
    }
    bool input_menu_open() {
        const auto& m = am::open_menu(ctx);
        return m && m->kind == am::MenuKind::Input && m->track == a->project.tracks[0].id;
    }
};

TEST(ArrangeInputKey, ASecondClickClosesTheInputMenu) {
    Window w;
    w.frame();
    // the strip look's input key of the first track (row 126 to 202): x 167..205, y 183..199
    w.pointer = {186, 191};
    w.press([&] { w.frame(); });
    w.frame();
    ASSERT_TRUE(w.input_menu_open());
    w.press([&] { w.frame(); });
    w.frame();
    w.frame();
    EXPECT_FALSE(w.input_menu_open()) << "the second click closes it";
    w.press([&] { w.frame(); });
    w.frame();
    EXPECT_TRUE(w.input_menu_open()) << "a third opens it again";
}

}  // namespace arrinputkey_test
