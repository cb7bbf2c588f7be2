// A drum pattern dragged out of the drum machine's editor in its window of
// its own and let go over the main window's arranger, on an X server of the
// test's own, with the pointer moved and its button pressed and let go as a
// user's hand would (XTEST): a MIDI clip of the pattern lands on the track
// under the pointer at the snapped beat, as one undo step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "../gui/harness.hpp"
#include "hand.hpp"
#include "own_studio.hpp"
#include "instruments/briskbeat/groove.hpp"
#include "instruments/briskbeat/params.hpp"
#include "platform/window/renderer.hpp"
#include "platform/window/window.hpp"
#include "support/null_app.hpp"
#include "support/project_setup.hpp"
#include "support/xvfb.hpp"
#include "ui/arrange/view.hpp"
#include "ui/own_windows.hpp"
#include "ui/prefs/floating.hpp"
#include "ui/themes.hpp"

namespace {

TEST(OwnWindows, APatternDraggedOutOfItsEditorsWindowLandsInTheArranger) {
    TDL_NEED_XSERVER();
    if (!hand_to(5, 5)) GTEST_SKIP() << "the X server has no test extension";
    std::unique_ptr<platform::window::Window> main;
    platform::window::Renderer renderer;
    ASSERT_TRUE(own_studio::open_main(1000, 700, true, main, renderer));

    nullapp::Scope scope{"pattern-out"};
    auto a = own_studio::floating_app(scope);
    // two audio tracks and the drum machine's, at 100 points a second, snapping to the beat
    setup::project(*a).add_track();
    setup::project(*a).add_track();
    setup::project(*a).sample_rate = 48000;
    setup::project(*a).bpm = 120;
    briskbeat::BriskParams kit = briskbeat::BriskParams::defaults();
    kit.sane();
    const std::uint64_t drums = setup::project(*a).add_instrument_track(instrument::Instrument::of(kit));
    a->zoom = 100;
    a->scroll = 0;
    a->session.snap = app::Snap::Beat;
    setup::commit(*a);
    a->show_instrument(drums);
    ASSERT_EQ(a->float_wins.size(), 1u);
    const prefs::FloatWin win = a->float_wins[0];
    const std::string text = win.text();

    harness::Harness h;
    h.in.screen = {1000, 700};
    theme::select(h.ctx, *theme::find("slate"));
    const theme::Theme& t = theme::current();
    ui::prefs::Floating f;
    gui::InputQueue forward;
    {
        ui::OwnWindows own(*a, *main, renderer, true);
        auto main_pass = [&](gui::Ui& ui) {
            ui::arrange::show(*a, ui, t, {{0, 0}, {1000, 600}});
            ui::prefs::floating(*a, ui, t, f, nullptr);
        };
        auto frame = [&] {
            h.frame(main_pass);
            main->poll(0.005);
            own.frame(f, h.in.time, 1.0f, forward);
        };
        auto until = [&](const std::function<bool()>& state) { return own_studio::frames_until(frame, state); };
        ASSERT_TRUE(until([&] { return own.window_of(text) != nullptr; }));
        // the editor's window beside the main window, at the size its editor asks
        // (once the window has reached it)
        platform::window::Window& editor = *own.window_of(text);
        int ew = 0, eh = 0;
        ASSERT_TRUE(until([&] {
            int w = 0, ht = 0;
            editor.size(w, ht);
            const auto g = f.windows.find(text);
            const bool settled = w == ew && ht == eh && w > 400 && g != f.windows.end() && g->second.reached;
            ew = w, eh = ht;
            return settled;
        }));
        editor.place(1010, 40, ew, eh);
        int ex = 0, ey = 0;
        ASSERT_TRUE(until([&] {
            editor.position(ex, ey);
            return ex == 1010 && ey == 40;
        }));
        for (int i = 0; i < 3; ++i) frame();

        // where the pattern's chip lies in the window (right of the sequencer's header): the same
        // pass drawn headless at its size
        harness::Harness probe;
        probe.in.screen = {float(ew), float(eh)};
        theme::select(probe.ctx, theme::CUR);
        ui::prefs::Floating copy = f;
        const auto chip = harness::find_hover(
            probe, "Drag onto a track", [&](gui::Ui& ui) { ui::prefs::own_window(*a, ui, t, copy, nullptr, win); },
            {{0.6f * float(ew), 0.5f * float(eh)}, {float(ew), 0.68f * float(eh)}}, {40, 6});
        ASSERT_TRUE(chip);

        const ui::arrange::Rows rows = ui::arrange::row_layout(a->project, 126);
        ASSERT_EQ(rows.size(), 3u);
        const int drop_x = 214 + 200, drop_y = int(rows[2].first + rows[2].second / 2);  // 2 s into the drum track
        const std::size_t steps = a->session.history.undo_list().size();
        // pressed on the chip, dragged down a little in its window, across to the arranger, let go
        const int cx = ex + int(chip->x), cy = ey + int(chip->y);
        ASSERT_TRUE(hand_to(cx, cy));
        for (int i = 0; i < 3; ++i) frame();
        ASSERT_TRUE(hand_button(true));
        for (int i = 0; i < 3; ++i) frame();
        for (int step = 1; step <= 3; ++step) {
            hand_to(cx, cy + 12 * step);
            frame();
            frame();
        }
        for (int step = 1; step <= 6; ++step) {
            hand_to(cx + (drop_x - cx) * step / 6, cy + 36 + (drop_y - cy - 36) * step / 6);
            frame();
            frame();
        }
        ASSERT_TRUE(hand_button(false));
        const auto& clips = a->project.track(drums)->clips;
        EXPECT_TRUE(until([&] { return !clips.empty(); })) << a->status;
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_TRUE(clips[0].is_midi());
        EXPECT_EQ(clips[0].start, 96000) << "at the snapped beat under the pointer";
        const briskbeat::Pattern want = briskbeat::pattern(kit, 120, 48000.0f);
        ASSERT_FALSE(want.notes.empty());
        EXPECT_EQ(*clips[0].notes, want.notes);
        EXPECT_EQ(clips[0].len, want.length);
        EXPECT_EQ(a->session.history.undo_list().size(), steps + 1) << "one undo step";
        EXPECT_FALSE(a->pattern_drop) << "taken";
        a->session.undo();
        EXPECT_TRUE(a->project.track(drums)->clips.empty());
    }
    main->make_current();
}

}  // namespace
