// The arrangement's room in the main window: the side inspector's and the
// browser's edges, dragged as wide as they go, leave it its header column
// and lanes that still take clicks, at the smallest window and when a wide
// window shrinks to it.
#include <gtest/gtest.h>

#include "../gui/harness.hpp"
#include "null_app.hpp"
#include "slate_theme.hpp"
#include "support/project_setup.hpp"
#include "ui/main_view.hpp"

namespace {

struct RoomWindow {
    nullapp::Scope s{"arrange-room"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;

    explicit RoomWindow(gui::Vec2 size) {
        h.in.screen = size;
        setup::project(*a).add_track();
        setup::project(*a).add_track();
        setup::commit(*a);
        a->show_inspector = true;
        a->show_browser = true;
        a->browser_panel = true;
        a->dock_open = false;
        a->zoom = 100;
        a->scroll = 0;
        frame();
    }
    void draw(gui::Ui& ui) { ui::main_view(*a, ui, TH); }
    void frame() {
        h.frame([&](gui::Ui& ui) { draw(ui); });
    }
    void drag(gui::Vec2 from, gui::Vec2 to) {
        h.drag(from, to, [&](gui::Ui& ui) { draw(ui); });
    }
    // Where the locator goes after a click on the first track's lane at x.
    std::int64_t locate_at(float x) {
        a->locator = -1;
        h.click({x, 46 + 126 + 30}, [&](gui::Ui& ui) { draw(ui); });
        return a->locator;
    }
    // Both side panels dragged as wide as their edges take them, from
    // their first places: the browser's right edge, then the inspector's.
    void widen_both() {
        const float y = 400;
        drag({ui::INSPECTOR_DEFAULT + 230, y}, {h.in.screen.x - 5, y});
        drag({ui::INSPECTOR_DEFAULT, y}, {h.in.screen.x - 5, y});
        frame();
    }
    // The lanes take clicks near the window's right edge: the locator moves
    // with the pointer over at least the last 150 points.
    void expect_lanes(const char* what) {
        const float right = h.in.screen.x;
        const std::int64_t near = locate_at(right - 150), far = locate_at(right - 10);
        EXPECT_GE(near, 0) << what;
        EXPECT_GT(far, near) << what;
    }
};

TEST(ArrangeRoom, TheSidePanelsLeaveTheArrangementItsLanes) {
    {
        RoomWindow w({1000, 620});
        w.widen_both();
        w.expect_lanes("both panels widened at the smallest window");
    }
    {
        RoomWindow w({1600, 900});
        w.widen_both();
        w.expect_lanes("both panels widened in a wide window");
        w.h.in.screen = {1000, 620};
        w.frame();
        w.expect_lanes("the wide window shrunk to the smallest");
    }
}

}  // namespace
