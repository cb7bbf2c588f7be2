// The reverb editors through the headless harness: the Space's decay
// screen drawn from the response it plays, and its impulse-file source.
#include <gtest/gtest.h>

#include "../fx_boxes_rig.hpp"
#include "../fx_panels_rig.hpp"

namespace fxboxes_test {

// Space's decay screen is drawn from the response it plays: an exponential
// decay of 60 dB a second falls 60 dB a second after the pre-delay, and
// reversed it rises instead; stretched it falls half as fast, shortened it
// ends early, and the screen spans the length played and a twentieth more.
TEST(FxBoxes, SpaceDecayIsTheResponsePlayed) {
    const std::size_t n = std::size_t(RATE);
    std::vector<float> ir(n);
    for (std::size_t i = 0; i < n; ++i) ir[i] = float(std::pow(10.0, -3.0 * double(i) / double(n)) * (i % 2 ? 1 : -1));
    space::Space s;
    s.stretch = 1.0f;
    s.length = 1.0f;
    s.reverse = false;
    s.predelay_ms = 100.0f;
    // 120 columns, and a baseline 66 points below the top: a point's depth is its level in dB
    const gui::Rect r{{0, 0}, {128, 76}};
    const auto db_at = [&](const fxui::DecayPlot& plot, std::size_t i) { return -(double(plot.points[i].y) - 5.0); };
    const auto time_at = [&](const fxui::DecayPlot& plot, std::size_t i) {
        return plot.span * double(i - 1) / 120.0 - double(s.predelay_ms) / 1000.0;
    };
    struct Case {
        const char* what;
        float stretch, length;
        bool reverse;
        double shown;                     // the seconds played, pre-delay included
        std::function<double(double)> db;  // the level heard t seconds after the pre-delay
        double ends;                       // seconds after the pre-delay that nothing more is heard
    };
    const Case cases[] = {
        {"as recorded", 1, 1, false, 1.1, [](double t) { return -60 * t; }, 1.0},
        // read from its end backwards: the loudest of a column is its last sample
        {"reversed", 1, 1, true, 1.1, [](double t) { return -60 * (1 - t - 1.155 / 120); }, 1.0},
        {"stretched", 2, 1, false, 2.1, [](double t) { return -30 * t; }, 2.0},
        {"half its length", 1, 0.5f, false, 0.6, [](double t) { return -60 * t; }, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.stretch = c.stretch;
        s.length = c.length;
        s.reverse = c.reverse;
        const fxui::DecayPlot plot = fxui::space_decay_plot(ir, s, RATE, r);
        EXPECT_NEAR(plot.shown, c.shown, 1e-9);
        EXPECT_NEAR(plot.span, c.shown * 1.05, 1e-9);
        ASSERT_EQ(plot.points.size(), 121u);
        EXPECT_EQ(plot.points[0].x, 4.0f);
        EXPECT_EQ(plot.points[0].y, 71.0f) << "the first point on the baseline";
        int heard = 0;
        for (std::size_t i = 1; i <= 120; ++i) {
            const double t = time_at(plot, i);
            EXPECT_EQ(plot.points[i].x, 4.0f + float(i - 1));
            if (t < 0 || t >= c.ends - 1e-9) {
                EXPECT_EQ(plot.points[i].y, 71.0f) << "silent before the pre-delay and after the end, column " << i;
                continue;
            }
            const double want = std::clamp(c.db(t), -66.0, 0.0);
            EXPECT_NEAR(db_at(plot, i), want, 0.1) << "column " << i;
            ++heard;
        }
        EXPECT_GT(heard, 40);
    }
    // fewer than one sample kept: one is used
    s.stretch = 1.0f;
    s.reverse = false;
    s.length = 0.0f;
    EXPECT_NEAR(fxui::space_decay_plot(ir, s, RATE, r).shown, 0.1 + 1.0 / RATE, 1e-9);
}

// Until the response is made the screen says so and asks to be drawn
// again; once the cache holds it, the curve takes its place.
TEST(FxBoxes, SpaceWaitsForItsResponse) {
    insert::Fx fx = *insert::Fx::of_kind("Space");
    space::ImpulseCache cache;
    Editor e(fx);
    e.impulses = &cache;
    for (int i = 0; i < 3; ++i) e.draw();  // the frame settles its size
    const std::size_t waiting = e.h.sink.entries.size();
    EXPECT_LT(e.h.out.repaint_at, e.h.in.time + 1.0) << "drawn again while it waits";
    ASSERT_TRUE(cache.get(space::impulse_source(*fx.get<space::Space>()), std::uint32_t(RATE)));
    for (int i = 0; i < 3; ++i) e.draw();
    EXPECT_GT(e.h.sink.entries.size(), waiting) << "the curve is drawn";
    EXPECT_EQ(e.h.out.repaint_at, INFINITY) << "and nothing more is waited for";
}

}  // namespace fxboxes_test

namespace fxpanels_test {

// The echo's screen draws the repeats where they are heard: a click comes
// back at each drawn time, each repeat quieter than the last by the step
// the drawn levels take (free time, and a note value at the tempo).
// The convolution reverb's source is a menu under the header's button, which
// names the source and "…": "Built in" and its rooms, the recent files under
// "Recent" (only when there are any, named without their extension, their
// path on hover) and "Load IR file…", which asks for a file for this insert.
// The file chosen becomes the source in one undo step and heads the recent
// list unless it is there already, where it keeps its place (twelve at most,
// no repeats); a row of the menu picks its source in one undo step and closes it.
TEST(FxPanels, SpaceTakesAnImpulseFileAndOffersTheRecentOnes) {
    Window w(*insert::Fx::of_kind("Space"));
    w.draw();
    const auto draw = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
    const std::optional<Vec2> button = harness::find_hover(w.h, "The room or file the reverb plays", draw, {{0, 0}, {1400, 160}});
    ASSERT_TRUE(button) << "no source button in the header";
    // the menu's rows, opened afresh from the button
    const auto open = [&] {
        if (!w.h.ctx.any_popup()) w.h.click(*button, draw);
        EXPECT_TRUE(w.h.ctx.any_popup()) << "the button opens the source menu";
        std::vector<gui::Rect> rows = harness::popup_rows(w.h, [&] { w.h.frame(draw); });
        return rows;
    };
    const auto tip = [&](const gui::Rect& r) {
        w.h.move(r.center());
        w.h.frame(draw);
        w.h.in.time += 2.0;
        w.h.frame(draw);
        return w.h.out.tooltip;
    };
    // no recent files: the eleven rooms and "Load IR file…"
    std::vector<gui::Rect> rows = open();
    ASSERT_EQ(rows.size(), 12u) << "no Recent part without recent files";
    w.a.impulse_insert = 0;
    w.h.click(rows.back().center(), draw);
    EXPECT_FALSE(w.h.ctx.any_popup()) << "Load IR file… closes the menu";
    EXPECT_EQ(w.a.impulse_insert, w.id) << "Load IR file… asks for a file for this insert";
    const std::size_t steps = w.steps();
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(w.a.use_impulse_file(w.id, "/irs/room" + std::to_string(i) + ".wav"));
    ASSERT_TRUE(w.a.use_impulse_file(w.id, "/irs/room3.wav"));
    EXPECT_EQ(w.steps(), steps + 15);
    ASSERT_EQ(w.a.recent_impulses.size(), 12u);
    EXPECT_EQ(w.a.recent_impulses[0], "/irs/room13.wav");
    EXPECT_EQ(w.a.recent_impulses[1], "/irs/room12.wav");
    EXPECT_EQ(w.a.recent_impulses[10], "/irs/room3.wav") << "a file already in the list keeps its place";
    EXPECT_EQ(w.a.recent_impulses[11], "/irs/room2.wav");
    EXPECT_EQ(std::count(w.a.recent_impulses.begin(), w.a.recent_impulses.end(), "/irs/room3.wav"), 1);
    const space::Space& s = rec<space::Space>(w.fx());
    ASSERT_TRUE(s.ir.path());
    EXPECT_EQ(*s.ir.path(), "/irs/room3.wav");
    // the rooms, the twelve recent files in their order, then "Load IR file…"
    ASSERT_TRUE(w.a.use_impulse_file(w.id, "/irs/room13.wav"));
    rows = open();
    ASSERT_EQ(rows.size(), 11u + 12u + 1u);
    EXPECT_EQ(tip(rows[11]), "/irs/room13.wav") << "a recent file shows its path";
    EXPECT_EQ(tip(rows[22]), "/irs/room2.wav");
    using B = space::Builtin;
    static constexpr std::array<B, 11> ROOMS{B::Ambience, B::Studio, B::Room,      B::Chamber, B::VocalPlate, B::Plate,
                                             B::Hall,     B::LargeHall, B::Cathedral, B::Gated, B::Spring};
    const space::IrSource now = rec<space::Space>(w.fx()).ir;
    std::vector<space::IrSource> reached;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        rows = open();
        const std::size_t before = w.steps();
        w.h.click(rows[i].center(), draw);
        EXPECT_FALSE(w.h.ctx.any_popup()) << "a pick closes the menu";
        const space::IrSource got = rec<space::Space>(w.fx()).ir;
        const space::IrSource want = i < 11 ? space::IrSource::builtin(ROOMS[i])
                                            : space::IrSource::file(w.a.recent_impulses[i - 11]);
        EXPECT_TRUE(got == want) << "row " << i;
        if (!(got == now)) {
            EXPECT_EQ(w.steps(), before + 1) << "one undo step, row " << i;
        }
        reached.push_back(got);
        while (w.steps() > before) w.a.session.undo();
        EXPECT_TRUE(rec<space::Space>(w.fx()).ir == now);
    }
    EXPECT_EQ(reached.size(), rows.size() - 1);
    // by keys: the menu opens on the current source; the row after the newest file is the next recent one
    rows = open();
    const std::size_t before = w.steps();
    w.h.key(gui::Key::Down);
    w.h.frame(draw);
    w.h.key(gui::Key::Enter);
    w.h.frame(draw);
    EXPECT_FALSE(w.h.ctx.any_popup());
    EXPECT_TRUE(rec<space::Space>(w.fx()).ir == space::IrSource::file("/irs/room12.wav"));
    EXPECT_EQ(w.steps(), before + 1);
    EXPECT_FALSE(w.a.use_impulse_file(w.id + 999, "/irs/x.wav")) << "no such reverb";
    EXPECT_FALSE(w.a.status.empty());
}

}  // namespace fxpanels_test

namespace fxboxes_test {

// The Space's "Reverse" switch is a whole gesture: a click flips it and
// finishes the edit without counting as a value moving on the way.
TEST(FxBoxes, SpaceReverseOnlyFinishes) {
    Editor e(*insert::Fx::of_kind("Space"));
    for (int i = 0; i < 3; ++i) e.draw();
    const auto reversed = [](const insert::Fx& f) { return f.get<space::Space>()->reverse; };
    const std::optional<Vec2> at = e.click_where(reversed);
    ASSERT_TRUE(at) << "no Reverse switch";
    bool changed = false, finished = false;
    const auto watch = [&] {
        e.draw();
        changed = changed || e.changed;
        finished = finished || e.finished;
    };
    e.h.move(*at);
    watch();
    e.h.press();
    watch();
    e.h.release();
    watch();
    watch();
    EXPECT_TRUE(reversed(e.fx));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(changed);
}

}  // namespace fxboxes_test
