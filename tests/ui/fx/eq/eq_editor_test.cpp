// The EQ-family editors through the headless harness: the EQ's curve and
// handles, the passive EQ's ends and curve, and the Plushen's handles,
// screen and spectrum.
#include <gtest/gtest.h>

#include "../fx_boxes_rig.hpp"
#include "../fx_panels_rig.hpp"
#include "../fx_editors_rig.hpp"

namespace fxboxes_test {

// The passive EQ's High cut at its top stores off (0) and a record with the
// cut off opens with the knob at its top; a low cut below 10 Hz is raised.
TEST(FxBoxes, PassiveFiltersAtTheirEndsAreOff) {
    insert::Fx fx = *insert::Fx::of_kind("Passive");
    auto* pe = fx.get<fx_master::PassiveEqParams>();
    pe->model = fx_master::PassiveModel::Massive;
    pe->lpf_hz = 12000.0f;
    pe->hpf_hz = 5.0f;
    Editor e(fx);
    e.draw();
    EXPECT_EQ(e.fx.get<fx_master::PassiveEqParams>()->hpf_hz, 10.0f);
    EXPECT_FALSE(e.changed || e.finished);
    // the High cut knob: the one whose wheel moves the cut
    const float before = e.fx.get<fx_master::PassiveEqParams>()->lpf_hz;
    const std::optional<Vec2> knob = harness::wheel_point(
        e.h, [&] { e.draw(); }, [&] { return e.fx.get<fx_master::PassiveEqParams>()->lpf_hz; }, {{600, 200}, {1000, 500}},
        {8, 8});
    e.fx.get<fx_master::PassiveEqParams>()->lpf_hz = before;
    ASSERT_TRUE(knob);
    for (int i = 0; i < 80; ++i) {
        e.h.in.wheel = {0, 1};
        e.draw();
    }
    EXPECT_EQ(e.fx.get<fx_master::PassiveEqParams>()->lpf_hz, 0.0f) << "the top end stores off";
    e.draw();
    EXPECT_EQ(e.fx.get<fx_master::PassiveEqParams>()->lpf_hz, 0.0f) << "and stays off";
}

// The Plushen's handles: a double-click on one turns its band off, a drag
// moves it in frequency and sensitivity (held to the screen), a click far
// from every handle does nothing.
TEST(FxBoxes, PlushenHandles) {
    insert::Fx fx = *insert::Fx::of_kind("Plushen");
    Editor e(fx);
    e.draw();
    // the screen: where a double-click turns the second band (selected, at its handle) off
    std::optional<Vec2> handle;
    const insert::Fx start = e.fx;
    // (every point lies within 22 / sqrt 2 = 15.6 points of a grid point 22
    // apart, inside a handle's reach of 16 points: the grid finds every handle)
    for (float y = 60; y < 400 && !handle; y += 22)
        for (float x = 20; x < 800 && !handle; x += 22) {
            e.h.move({x, y});
            e.draw();
            for (int k = 0; k < 2; ++k) {
                e.h.press();
                e.draw();
                e.h.release();
                e.draw();
            }
            const auto& b = e.fx.get<plushen::PlushenParams>()->bands[1];
            if (!b.on) {
                EXPECT_TRUE(e.finished);
                handle = Vec2{x, y};
            }
            e.fx = start;
            e.h.in.time += 1.0;
        }
    ASSERT_TRUE(handle) << "no handle of band 2 answers a double-click";
    const float hz0 = e.fx.get<plushen::PlushenParams>()->bands[1].hz;
    e.h.drag(*handle, *handle + Vec2{60, -30}, [&](gui::Ui& ui) {
        fxui::Panel p{e.id, e.fx, RATE};
        fxui::editor_for("Plushen")(ui, p);
    });
    const auto& moved = e.fx.get<plushen::PlushenParams>()->bands[1];
    EXPECT_GT(moved.hz, hz0 * 1.2f);
    EXPECT_GT(moved.sens_db, 1.0f);
    e.h.in.time += 1.0;
    // dragged far out: held to 20 kHz and +12 dB
    const gui::Rect screen{{0, 0}, {1400, 900}};
    e.h.drag(*handle + Vec2{60, -30}, screen.max + Vec2{400, -1200}, [&](gui::Ui& ui) {
        fxui::Panel p{e.id, e.fx, RATE};
        fxui::editor_for("Plushen")(ui, p);
    });
    EXPECT_FLOAT_EQ(e.fx.get<plushen::PlushenParams>()->bands[1].hz, 20000.0f);
    EXPECT_FLOAT_EQ(e.fx.get<plushen::PlushenParams>()->bands[1].sens_db, 12.0f);
}

TEST(FxBoxes, PlushenScreenGeometry) {
    const gui::Rect r{{100, 50}, {700, 234}};
    namespace ps = fxui::plushen_screen;
    EXPECT_NEAR(ps::x_of(r, 20), 100, 1e-3);
    EXPECT_NEAR(ps::x_of(r, 20000), 700, 1e-3);
    EXPECT_NEAR(ps::hz_at(r, ps::x_of(r, 1234)), 1234, 0.1);
    EXPECT_NEAR(ps::y_of(r, 15) - r.center().y, -0.3 * r.height() * 1.25, 1e-3);
    EXPECT_NEAR(ps::y_of(r, 20) - r.center().y, -0.39 * r.height(), 1e-3);
    EXPECT_NEAR(ps::sens_at(r, ps::y_of(r, -7)), -7, 1e-4);
    plushen::View v{};
    v.points = 500;
    EXPECT_EQ(ps::drawn_points(v), 479u);
    EXPECT_EQ(ps::spectrum_points(v, r).size(), 479u);
    plushen::PlushenParams p;
    EXPECT_EQ(ps::band_points(p, r).size(), 201u);
    // two handles on one spot: the lower band wins; far from all: none
    p.bands[2] = p.bands[3];
    const auto at = ps::handle(p.bands[3], r);
    EXPECT_EQ(ps::pick(p, r, at), std::optional<std::size_t>(2));
    EXPECT_EQ(ps::pick(p, r, at + Vec2{0, 400}), std::nullopt);
}

}  // namespace fxboxes_test

namespace fxpanels_test {

// The passive EQ's drawn curve is the response measured on sines through the
// running effect, within 0.1 dB at thirty frequencies.
TEST(FxPanels, PassiveCurveIsTheMeasuredResponse) {
    insert::Fx fx = *insert::Fx::of_kind("Passive");
    auto& e = rec<fx_master::PassiveEqParams>(fx);
    e.drive = 0.0f;
    e.low_boost = 6.0f;
    e.mid_db = -4.0f;
    e.high_boost = 5.0f;
    e.high_atten = 3.0f;
    for (auto model : {fx_master::PassiveModel::Program, fx_master::PassiveModel::Massive}) {
        e.model = model;
        e.bands[1].gain_db = 6.0f;
        e.bands[2].gain_db = -5.0f;
        const gui::Rect r{{0, 0}, {600, 120}};
        const auto pts = fxui::passive_curve_points(e, r, 600);
        double lo = 0, hi = 0;
        for (int k = 0; k < 30; ++k) {
            const gui::Vec2 v = pts[std::size_t(k + 1) * (pts.size() - 1) / 31];
            const double hz = fxui::eq_hz(r, v.x);
            if (hz < 30 || hz > 16000) continue;
            const double measured = level_db(render(fx, [&](std::size_t i) {
                                                 return float(0.1 * std::sin(2 * PI * hz * double(i) / RATE));
                                             }, 0.5), hz) - 20 * std::log10(0.1);
            // ±18 dB span ±46 % of the height
            const double drawn = double(r.center().y - v.y) / (0.46 * r.height()) * 18.0;
            EXPECT_NEAR(drawn, measured, 0.1) << hz << " Hz, model " << int(model);
            lo = std::min(lo, measured), hi = std::max(hi, measured);
        }
        EXPECT_GT(hi - lo, 5.0) << "the curve is not flat";
    }
    // Beyond ±18 dB the curve runs along the edge of that band: two bands
    // boosting one frequency, another two cutting one.
    e.model = fx_master::PassiveModel::Massive;
    e.bands[0].hz = e.bands[1].hz = 100.0f;
    e.bands[0].gain_db = e.bands[1].gain_db = 16.0f;
    e.bands[2].hz = e.bands[3].hz = 5000.0f;
    e.bands[2].gain_db = e.bands[3].gain_db = -16.0f;
    e.bands[0].shelf = e.bands[3].shelf = false;
    ASSERT_GT(e.response_db(48000, 100), 18.0);
    ASSERT_LT(e.response_db(48000, 5000), -18.0);
    const gui::Rect r{{0, 0}, {600, 120}};
    float top = r.max.y, bottom = r.min.y;
    for (const gui::Vec2& v : fxui::passive_curve_points(e, r, 600)) top = std::min(top, v.y), bottom = std::max(bottom, v.y);
    EXPECT_NEAR(top, 60.0f - 0.46f * 120.0f, 1e-3f);
    EXPECT_NEAR(bottom, 60.0f + 0.46f * 120.0f, 1e-3f);
}

// The resonance suppressor's spectrum screen puts what its running insert
// analyses where it is heard: a 1 kHz sine peaks at the point drawn at 1 kHz.
TEST(FxPanels, SuppressorSpectrumPeaksAtThePitchPlayed) {
    const std::uint64_t id = 515;
    for (double hz : {250.0, 1000.0, 4000.0}) {
        insert::Fx fx = *insert::Fx::of_kind("Plushen");
        render(fx, [&](std::size_t i) { return float(0.3 * std::sin(2 * PI * hz * double(i) / RATE)); }, 0.5, id);
        const auto view = plushen::view(id);
        ASSERT_TRUE(view) << hz;
        ASSERT_GT(view->points, 0u);
        std::size_t peak = 0;
        for (std::size_t i = 0; i < std::min<std::size_t>(view->points, plushen::POINTS); ++i)
            if (view->spectrum_db[i] > view->spectrum_db[peak]) peak = i;
        EXPECT_NEAR(std::log2(fxui::analysis_hz(peak) / hz), 0.0, 3.0 / 48.0) << hz;  // within three points
    }
}

}  // namespace fxpanels_test

namespace fxeditors_test {

TEST(FxEditors, EqCurveIsTheMeasuredResponse) {
    insert::Fx fx = *insert::Fx::of_kind("Eq");
    eq::Eq& e = *fx.get<eq::Eq>();
    e.bands[0].on = true;  // low cut at 30 Hz, 24 dB/oct
    e.bands[1].db = -4.0f;
    e.bands[3].db = 6.0f;
    e.bands[3].q = 1.8f;
    e.bands[4].db = -9.0f;
    e.bands[6].db = 3.0f;
    e.out_db = -1.5f;
    for (bool hq : {true, false}) {
        e.hq = hq;
        const gui::Rect r{{100, 50}, {644, 220}};
        const std::vector<Vec2> pts = fxui::eq_curve(e, RATE, r);
        ASSERT_GT(pts.size(), 400u);
        // thirty of the drawn points between 25 Hz and 16 kHz
        std::vector<Vec2> picked;
        for (const Vec2& v : pts)
            if (fxui::eq_hz(r, v.x) >= 25 && fxui::eq_hz(r, v.x) <= 16000) picked.push_back(v);
        ASSERT_GE(picked.size(), 30u);
        double lo = 0, hi = -100;
        for (std::size_t k = 0; k < 30; ++k) {
            const Vec2 v = picked[k * (picked.size() - 1) / 29];
            const double hz = fxui::eq_hz(r, v.x), measured = gain_db(fx, hz);
            EXPECT_NEAR(fxtest::eq_db(r, v.y, fxui::EQ_GRAPH_DB), measured, 0.1) << hz << " Hz, hq " << hq;
            lo = std::min(lo, measured), hi = std::max(hi, measured);
        }
        EXPECT_LT(lo, -9.0);  // the cut at 2 kHz and the low cut are among them
        EXPECT_GT(hi, 3.0);   // and the bell at 600 Hz
    }
}

// The EQ's boxes: the band selector's labels come from a new EQ's bands;
// the wheel over a band's handle sets its Q by 0.4 % a point scrolled, a
// double-click switches the band and a drag up raises its gain, each heard
// at once; FLAT puts every band back, keeping HQ and switching the EQ on.
// The EQ insert's own switch, off in a record from a file, is on once its
// editor has been drawn, and an edit made there is heard.
TEST(FxEditors, EqEditorHoldsTheRecordOn) {
    insert::Fx fx = *insert::Fx::of_kind("Eq");
    fx.get<eq::Eq>()->on = false;
    fx.get<eq::Eq>()->bands[4].db = 6.0f;
    Rig g(fx);
    g.draw_once();
    EXPECT_TRUE(g.fx.get<eq::Eq>()->on);
    EXPECT_NEAR(gain_db(g.fx, 2000), 6.0, 0.2);
}

TEST(FxEditors, EqHandlesAndFlat) {
    const char* labels[] = {"HP", "LS", "1", "2", "3", "4", "HS", "LP", "", ""};
    for (std::size_t i = 0; i < std::size(labels); ++i) EXPECT_EQ(fxui::eq_band_label(i), labels[i]) << i;

    insert::Fx fx = *insert::Fx::of_kind("Eq");
    eq::Eq& start = *fx.get<eq::Eq>();
    start.bands[4].db = 6.0f;  // the bell at 2 kHz
    Rig g(fx);
    eq::Eq& e = *g.fx.get<eq::Eq>();
    g.draw_once();
    const gui::Rect plot = g.ctx.data<gui::Rect>(fxui::eq_plot_key(g.id));
    ASSERT_GT(plot.width(), 100);
    const Vec2 handle{fxui::eq_x(plot, 2000), fxui::eq_y(plot, 6, fxui::EQ_GRAPH_DB)};
    g.move(handle);
    g.draw_once();
    g.in.wheel = {0, 1};
    g.draw_once();
    EXPECT_NEAR(e.bands[4].q, 0.9f * (1.0f + 0.004f * gui::Context::WHEEL_STEP), 1e-4) << "one wheel step";
    EXPECT_TRUE(g.changed && g.finished);
    EXPECT_NEAR(gain_db(g.fx, 2000), 6.0, 0.2);
    g.changed = g.finished = false;
    g.move(handle);
    for (int i = 0; i < 2; ++i) {
        g.press();
        g.draw_once();
        g.release();
        g.draw_once();
    }
    EXPECT_FALSE(e.bands[4].on) << "a double-click switches the band off";
    EXPECT_TRUE(g.changed && g.finished);
    EXPECT_NEAR(gain_db(g.fx, 2000), 0.0, 0.2) << "and it is no longer heard";

    // a drag up on the bell at 600 Hz: its gain rises by the height dragged
    // on the graph's ±24 dB, heard at 600 Hz
    g.changed = g.finished = false;
    g.drag({fxui::eq_x(plot, 600), fxui::eq_y(plot, 0, fxui::EQ_GRAPH_DB)}, {0, -plot.height() / 6});
    EXPECT_NEAR(e.bands[3].db, 8.0f, 0.3f) << "a sixth of the height: 8 dB";
    EXPECT_NEAR(e.bands[3].hz, 600.0f, 0.5f);
    EXPECT_TRUE(g.changed && g.finished);
    EXPECT_NEAR(gain_db(g.fx, 600), e.bands[3].db, 0.3);

    // a handle grabbed off its centre lands where the pointer is let go: the
    // bell at 600 Hz taken 5 points right of it, let go over 5 kHz and +12 dB,
    // then over the left edge and beyond the top
    struct Drop {
        Vec2 to;
        float hz, db;
    };
    for (const Drop d : {Drop{{fxui::eq_x(plot, 5000), fxui::eq_y(plot, 12, fxui::EQ_GRAPH_DB)}, 5000, 12},
                         Drop{{plot.min.x - 40, plot.min.y - 60}, 20, 24}}) {
        g.changed = g.finished = false;
        const Vec2 at{fxui::eq_x(plot, e.bands[3].hz) + 5, fxui::eq_y(plot, e.bands[3].db, fxui::EQ_GRAPH_DB)};
        g.drag(at, d.to - at);
        EXPECT_NEAR(e.bands[3].hz, d.hz, d.hz * 0.01f) << "let go at " << d.to.x;
        EXPECT_NEAR(e.bands[3].db, d.db, 0.1f) << "let go at " << d.to.y;
        EXPECT_TRUE(g.changed && g.finished);
        EXPECT_EQ(g.ctx.data<std::int32_t>(device::key(g.id, "ins-eq-band")), 3) << "the band dragged is selected";
    }

    e.hq = false;
    e.on = false;
    e.out_db = -4.0f;
    const auto flat = harness::find_hover(g, "Every band back to flat", [&](gui::Ui& ui) {
        fxui::Panel p{g.id, g.fx, RATE};
        fxui::editor_for("Eq")(ui, p);
    }, {{600, 40}, {900, 140}}, {8, 6});
    ASSERT_TRUE(flat);
    g.move(*flat);
    g.press();
    g.draw_once();
    g.release();
    g.draw_once();
    eq::Eq want{};
    want.hq = false;
    want.on = true;
    EXPECT_TRUE(*g.fx.get<eq::Eq>() == want) << "a new EQ's bands, HQ kept, switched on";
    EXPECT_NEAR(gain_db(g.fx, 2000), 0.0, 0.05);
}

// A click on another band's segment of the selector selects it and, in
// that same frame, the BAND box already holds the new band's knobs, so the
// box never shows without them.
TEST(FxEditors, EqBandPickedShowsItsControlsInTheSameFrame) {
    Rig g(*insert::Fx::of_kind("Eq"));
    std::vector<gui::Context::Interaction> seen;
    const auto frame_seen = [&] {
        seen.clear();
        g.ctx.interactions = &seen;
        g.draw_once();
        g.ctx.interactions = nullptr;
    };
    const auto count = [&](gui::Sense sense) {
        return std::count_if(seen.begin(), seen.end(), [&](const auto& i) { return i.sense == sense; });
    };
    frame_seen();
    // the selector: eight segments of a new EQ, 22 points high, side by side
    std::vector<gui::Rect> segments;
    const float seg_w = 0.55f * 792 / 8;
    for (const auto& i : seen)
        if (i.sense == gui::Sense::Click && std::abs(i.rect.height() - 22) < 0.5f && std::abs(i.rect.width() - seg_w) < 0.5f)
            segments.push_back(i.rect);
    ASSERT_EQ(segments.size(), 8u);
    std::sort(segments.begin(), segments.end(), [](const gui::Rect& a, const gui::Rect& b) { return a.min.x < b.min.x; });
    const auto bell_drags = count(gui::Sense::ClickAndDrag);  // the fifth band, a bell, is shown first
    struct Case {
        std::size_t band;
        std::ptrdiff_t more_drags;  // knobs more or fewer than the bell's three
    };
    // a bell, the high pass (two knobs), the high shelf
    for (const Case c : {Case{3, 0}, Case{0, -1}, Case{6, 0}}) {
        g.move(segments[c.band].center());
        g.draw_once();
        g.press();
        g.draw_once();
        g.release();
        frame_seen();  // the click's frame
        EXPECT_EQ(g.ctx.data<std::int32_t>(device::key(g.id, "ins-eq-band")), std::int32_t(c.band));
        EXPECT_EQ(count(gui::Sense::ClickAndDrag), bell_drags + c.more_drags) << "band " << c.band;
        frame_seen();
        EXPECT_EQ(count(gui::Sense::ClickAndDrag), bell_drags + c.more_drags) << "band " << c.band << ", the frame after";
        g.move({-100, -100});
        g.draw_once();
        g.draw_once();
    }
}

}  // namespace fxeditors_test
