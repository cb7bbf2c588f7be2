// The guitar multi-effect's insert window: its cabinet row taking a file,
// and its impulse menu picking a recent file in one undo step.
#include <gtest/gtest.h>

#include "../fx_panels_rig.hpp"

namespace fxpanels_test {

// The guitar multi-effect's cabinet row asks for a file for its own insert
// through the same chooser: the file chosen becomes its cabinet ("Your IR")
// in one undo step and heads the recent list.
TEST(FxPanels, GlimmerloomTakesACabinetFile) {
    insert::Fx fx = *insert::Fx::of_kind("Glimmerloom");
    rec<glimmerloom::GlimmerloomParams>(fx).cab = 4;
    Window w(fx);
    w.h.in.screen = {1400, 1000};  // the whole editor in view
    const auto show = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
    w.draw();
    // the Amp & Cab tab of the 1280-point editor, then the row's button under the cabinet's knobs
    const float tw = (1236.0f - 60) / 11, row_y = 846;
    w.h.click({22 + 3 * (tw + 6) + tw / 2, 300}, show);
    w.a.impulse_insert = 0;
    w.h.click({44, row_y}, show);
    w.h.click({44, row_y + 12 + 4 + 6 + 11}, show);  // the menu's only line: no file was used yet
    ASSERT_EQ(w.a.impulse_insert, w.id) << "Load IR file\u2026 asks for a file for this insert";
    const std::size_t steps = w.steps();
    rec<glimmerloom::GlimmerloomParams>(w.fx()).cab = 1;
    ASSERT_TRUE(w.a.use_impulse_file(w.id, "/irs/cab 57.wav"));
    EXPECT_EQ(w.steps(), steps + 1);
    const auto& g = rec<glimmerloom::GlimmerloomParams>(w.fx());
    ASSERT_TRUE(g.ir_file);
    EXPECT_EQ(*g.ir_file, "/irs/cab 57.wav");
    EXPECT_EQ(g.cab, 4.0f) << "the cabinet is the file";
    ASSERT_FALSE(w.a.recent_impulses.empty());
    EXPECT_EQ(w.a.recent_impulses.front(), "/irs/cab 57.wav");
}

// The impulse-response row's menu drops down on the popup layer: Escape and
// a press outside close it and change nothing; a recent file chosen by a
// click, or by Down and Enter, becomes the insert's file with the cabinet
// on "Your IR", one undo step each.
TEST(FxPanels, GlimmerloomImpulseMenuPicksARecentFileInOneUndoStep) {
    insert::Fx fx = *insert::Fx::of_kind("Glimmerloom");
    rec<glimmerloom::GlimmerloomParams>(fx).cab = 4;  // the row shows with "Your IR"
    Window w(fx);
    w.h.in.screen = {1400, 1000};
    w.a.recent_impulses = {"/irs/Room A.wav", "/irs/Shed.flac"};
    const auto show = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
    const auto g = [&]() -> const glimmerloom::GlimmerloomParams& { return rec<glimmerloom::GlimmerloomParams>(w.fx()); };
    w.draw();
    const float tw = (1236.0f - 60) / 11, row_y = 846;
    w.h.click({22 + 3 * (tw + 6) + tw / 2, 300}, show);  // the Amp & Cab tab
    const auto open = [&] {
        w.h.click({44, row_y}, show);
        return harness::popup_rows(w.h, [&] { w.h.frame(show); });
    };
    const std::size_t start = w.steps();
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "a press outside");
        ASSERT_EQ(open().size(), 3u) << "the two recent files and Load IR file\u2026";
        if (escape) {
            w.h.key(gui::Key::Escape);
            w.h.frame(show);
        } else {
            w.h.click({1300, 980}, show);
        }
        EXPECT_FALSE(w.h.ctx.any_popup());
        EXPECT_TRUE(harness::popup_rows(w.h, [&] { w.h.frame(show); }).empty());
    }
    EXPECT_FALSE(g().ir_file);
    EXPECT_EQ(w.steps(), start);

    const auto rows = open();
    ASSERT_EQ(rows.size(), 3u);
    w.h.click(rows[1].center(), show);
    EXPECT_FALSE(w.h.ctx.any_popup());
    ASSERT_TRUE(g().ir_file);
    EXPECT_EQ(*g().ir_file, "/irs/Shed.flac");
    EXPECT_EQ(g().cab, 4.0f) << "the cabinet is the file";
    EXPECT_EQ(w.steps(), start + 1);

    ASSERT_EQ(open().size(), 3u);
    w.h.key(gui::Key::Down);
    w.h.key(gui::Key::Enter);
    w.h.frame(show);
    EXPECT_FALSE(w.h.ctx.any_popup());
    EXPECT_EQ(*g().ir_file, "/irs/Room A.wav");
    EXPECT_EQ(w.steps(), start + 2);
    w.a.session.undo();
    EXPECT_EQ(*g().ir_file, "/irs/Shed.flac") << "one undo takes back one pick";
}

}  // namespace fxpanels_test
