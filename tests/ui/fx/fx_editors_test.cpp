// The insert effects' editors through the headless harness: the dispatch,
// the EQ's drawn curve against the response measured on a sine through the
// running filters, the compressor's reduction meter against a signal over
// its threshold, and each editor's knobs and handles changing what the
// running effect does to a signal.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "../gui/harness.hpp"
#include "fx/delay/echo.hpp"
#include "fx/dynamics/comp.hpp"
#include "fx/dynamics/limiter_params.hpp"
#include "fx/eq/eq.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "eq_scale.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/panels.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/rows.hpp"

// (a namespace of its own: the test files are built in batches)
namespace fxeditors_test {

using gui::Vec2;
constexpr float RATE = 48000.0f;
constexpr double PI = 3.14159265358979323846;

// The level in dB of the sine at `hz` after `fx`'s running state: the
// amplitude found by correlation over the last whole cycles of a second.
double gain_db(const insert::Fx& fx, double hz, double amp = 0.25, std::uint64_t id = 0) {
    auto st = insert::build_state(fx, std::uint32_t(RATE), nullptr);
    EXPECT_TRUE(st);
    if (!st) return 0;
    insert::FxSlot slot;
    slot.current = std::move(st);
    slot.wet = 1.0f;
    auto scratch = insert::FxScratch::make(512);
    const std::size_t total = std::size_t(RATE * 0.6);
    std::vector<float> l(total), r(total);
    for (std::size_t i = 0; i < total; ++i) l[i] = r[i] = float(amp * std::sin(2 * PI * hz * double(i) / RATE));
    for (std::size_t at = 0; at < total; at += 512) {
        const std::size_t n = std::min<std::size_t>(512, total - at);
        slot.process_fx(id, true, fx, l.data() + at, r.data() + at, n, scratch, nullptr, nullptr, RATE, 120.0);
    }
    const std::size_t cycles = std::size_t(0.25 * hz) + 1;
    const std::size_t len = std::size_t(std::lround(double(cycles) * RATE / hz));
    double si = 0, co = 0;
    for (std::size_t i = total - len; i < total; ++i) {
        const double ph = 2 * PI * hz * double(i) / RATE;
        si += l[i] * std::sin(ph);
        co += l[i] * std::cos(ph);
    }
    const double a = 2.0 * std::sqrt(si * si + co * co) / double(len);
    return 20.0 * std::log10(a / amp);
}

// The sine's level change through the running effect, in dB.
double level_after(const insert::Fx& fx, double hz, double amp) { return gain_db(fx, hz, amp); }

struct Rig : harness::Harness {
    std::uint64_t id = 77;
    insert::Fx fx;
    bool changed = false, finished = false;
    explicit Rig(insert::Fx f) : fx(std::move(f)) { in.screen = {1400, 700}; }
    void draw_once() {
        frame([&](gui::Ui& ui) {
            fxui::Panel p{id, fx, RATE};
            fxui::editor_for(fx.kind())(ui, p);
            changed |= p.changed;
            finished |= p.finished;
        });
    }
    // Looks for the control that moves `value` by hovering each control (then
    // each point of a grid) and turning the wheel there; where it first
    // moved, or none.
    std::optional<Vec2> find(const std::function<float()>& value) {
        return harness::wheel_point(*this, [&] { draw_once(); }, value, {{10, 40}, {1200, 420}}, {20, 16});
    }
    void drag(Vec2 from, Vec2 by) {
        move(from);
        draw_once();
        press();
        draw_once();
        for (int i = 1; i <= 8; ++i) {
            move(from + by * (float(i) / 8.0f));
            draw_once();
        }
        release();
        draw_once();
    }
};


TEST(FxEditors, DispatchNamesTheBuiltEditors) {
    for (const char* k : {"Eq", "Comp", "Limiter", "Echo", "Tuner", "AudioUnit"}) EXPECT_NE(fxui::editor_for(k), nullptr) << k;
    // names that are no kind
    for (const char* k : {"", "eq"}) EXPECT_EQ(fxui::editor_for(k), nullptr) << k;
}

TEST(FxEditors, SharedFormats) {
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {fxui::fmt::db(-12.04f), "-12.0 dB"}, {fxui::fmt::db(-0.01f), "0.0 dB"},   {fxui::fmt::gr(4.46f), "4.5 dB"},
        {fxui::fmt::gr(-1.0f), "0.0 dB"},     {fxui::fmt::ratio(4.0f), "4.0:1"},   {fxui::fmt::ratio(0.5f), "1.0:1"},
        {fxui::fmt::ratio(40.0f), "\u221E:1"}, {fxui::fmt::lufs(-14.0f), "-14.0 LUFS"}, {fxui::fmt::lufs(-200.0f), "\u2013 LUFS"},
        {fxui::fmt::ms(0.5f), "0.5 ms"},      {fxui::fmt::ms(120.0f), "120 ms"},   {fxui::fmt::ms(1200.0f), "1.20 s"},
        {fxui::fmt::q(0.707f), "0.71"},
        // the effects' shared time and frequency texts, at the edges where they change unit
        {fxui::ms(999.0f), "999 ms"},         {fxui::ms(1000.0f), "1.00 s"},       {fxui::ms(2500.0f), "2.50 s"},
        {fxui::hz(440.0f), "440 Hz"},         {fxui::hz(1000.0f), "1.0k"},         {fxui::hz(12345.0f), "12.3k"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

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

TEST(FxEditors, CompressorMeterShowsTheReductionHeard) {
    insert::Fx fx = *insert::Fx::of_kind("Comp");
    comp::Comp& c = *fx.get<comp::Comp>();
    c.mode = comp::Mode::Clean;
    c.threshold_db = -24.0f;
    c.ratio = 4.0f;
    c.knee_db = 0.0f;
    c.attack_ms = 1.0f;
    c.release_ms = 50.0f;
    const std::uint64_t id = 4242;
    // a sine peaking 6 dB over the threshold: 4:1 keeps 1.5 dB of it
    const double amp = std::pow(10.0, -18.0 / 20.0);
    const double heard = gain_db(fx, 1000.0, amp, id);
    EXPECT_NEAR(heard, -4.5, 0.2);
    EXPECT_NEAR(fxui::shown_reduction(id), 4.5f, 0.1f);
    EXPECT_NEAR(fxui::shown_reduction(id), -heard, 0.2);
    // another insert's meter shows nothing of it
    EXPECT_EQ(fxui::shown_reduction(id + 1), 0.0f);

    // the screen's history is what was heard: the newest at most 400 points,
    // their reduction the meter's; an insert sharing the history slot sees none
    const auto hist = fxui::comp_history(id);
    ASSERT_GE(hist.size(), 20u);
    EXPECT_LE(hist.size(), 400u);
    EXPECT_NEAR(hist.back().gr_db, -4.5f, 0.2f);
    EXPECT_NEAR(hist.back().out_db - hist.back().in_db, hist.back().gr_db, 0.3f);
    EXPECT_TRUE(fxui::comp_history(id + insert::COMP_HIST.size()).empty());
}

// The compressor's key is a drop-down of its own signal, the other tracks
// and their drum pads (names trimmed); a key track that is gone reads as
// missing and is in no row, and a pick repairs it. A row picks by a click,
// End and Enter the last; Escape and a click on the key it has change
// nothing.
TEST(FxEditors, CompressorKeyChooser) {
    const std::vector<device::lists::Source> keys{{5, std::nullopt, "Drums"}, {5, std::uint8_t(0), "Drums \u00B7 Kick"},
                                                  {9, std::nullopt, " Bass "}};
    constexpr int ESCAPE = -1, END = -2;
    struct Case {
        std::optional<std::uint64_t> sidechain;
        std::optional<std::uint8_t> pad;
        int row;  // the row clicked, or keys
        std::optional<std::uint64_t> want;
        std::optional<std::uint8_t> want_pad;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 1, 5, std::nullopt},    // own signal to the drums
        {5, std::nullopt, 2, 5, std::uint8_t(0)},            // the drums to its kick
        {5, std::uint8_t(0), 1, 5, std::nullopt},            // the kick to the drums
        {5, std::nullopt, 0, std::nullopt, std::nullopt},    // the drums to its own signal
        {9, std::nullopt, 3, 9, std::nullopt},               // the key it has
        {42, std::nullopt, 3, 9, std::nullopt},              // a track that is gone: repaired
        {std::nullopt, std::nullopt, END, 9, std::nullopt},  // End and Enter: the last
        {5, std::nullopt, ESCAPE, 5, std::nullopt},          // Escape: no change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        harness::Harness h;
        h.in.screen = {400, 300};
        std::optional<std::uint64_t> sc = c.sidechain;
        std::optional<std::uint8_t> pad = c.pad;
        bool changed = false;
        const auto draw = [&](gui::Ui& ui) { changed |= fxui::key_chooser(ui, 7, sc, pad, keys); };
        h.click({60, 10}, draw);
        ASSERT_TRUE(h.ctx.any_popup()) << "a click opens the list";
        const auto rows = harness::popup_rows(h, [&] { h.frame(draw); });
        ASSERT_EQ(rows.size(), keys.size() + 1) << "its own signal and every source, no row for a missing one";
        if (c.row >= 0) {
            h.click(rows[std::size_t(c.row)].center(), draw);
        } else {
            h.key(c.row == END ? gui::Key::End : gui::Key::Escape);
            h.frame(draw);
            if (c.row == END) h.key(gui::Key::Enter);
            h.frame(draw);
        }
        EXPECT_FALSE(h.ctx.any_popup());
        EXPECT_EQ(sc, c.want);
        EXPECT_EQ(pad, c.want_pad);
        EXPECT_EQ(changed, sc != c.sidechain || pad != c.pad);
    }
}

// The limiter's readings are its own insert's or none; the integrated
// loudness is told against the target.
TEST(FxEditors, LimiterMetersAreItsOwn) {
    insert::Fx fx = *insert::Fx::of_kind("Limiter");
    fx.get<fx_master::LimiterParams>()->gain_db = 12.0f;
    const std::uint64_t id = 5151;
    gain_db(fx, 1000.0, 0.25, id);
    const fxui::LimiterMeters m = fxui::limiter_meters(id);
    // a sine peaking at -12 dBFS, 12 dB up into a -1 dB ceiling: about 1 dB held back
    ASSERT_TRUE(m.live);
    EXPECT_NEAR(m.gr, -1.0f, 0.4f);
    EXPECT_GT(m.momentary, -8.0f);
    EXPECT_LT(m.momentary, 0.0f);
    EXPECT_LE(m.true_peak, -0.8f);
    EXPECT_FALSE(fxui::limiter_meters(id + insert::INSERT_GR.size()).live);
    struct Case {
        float integrated;
        const char* want;
    };
    for (const Case& c : {Case{-12.9f, "+1.1 LU from target"}, Case{-15.1f, "-1.1 LU from target"}, Case{-80.0f, ""}}) {
        fxui::LimiterMeters at = m;
        at.integrated = c.integrated;
        EXPECT_EQ(fxui::integrated_text(at, -14.0f), c.want);
    }
    EXPECT_EQ(fxui::integrated_text(fxui::LimiterMeters{}, -14.0f), "");
}

// The limiter's loudness target is dragged a tenth of an LU a point, from
// -30 to -5 LUFS, and every change of it only finishes (the metering reads
// it; the sound does not change).
TEST(FxEditors, LimiterTargetDragsInTenths) {
    Rig g(*insert::Fx::of_kind("Limiter"));
    auto target = [&]() -> float& { return g.fx.get<fx_master::LimiterParams>()->target_lufs; };
    // the control that a drag to the right moves the target with
    std::optional<Vec2> at;
    for (const Vec2 c : harness::control_points(g, [&] { g.draw_once(); }, {{0, 0}, {1400, 700}}, false)) {
        g.fx = *insert::Fx::of_kind("Limiter");
        g.drag(c, {8, 0});
        if (target() != -14.0f) {
            at = c;
            break;
        }
    }
    ASSERT_TRUE(at) << "no control drags the target";
    struct Case {
        float start;
        float by;    // points dragged to the right (negative: left)
        float want;  // LUFS
    };
    // (each drag moves in eight equal steps of 3 points or more, past the
    // toolkit's drag threshold from the first)
    const Case cases[] = {
        {-14.0f, 24.0f, -11.6f},    // 24 points: 2.4 LU
        {-14.0f, -32.0f, -17.2f},   // and down
        {-14.0f, 240.0f, -5.0f},    // held at the top
        {-20.0f, -240.0f, -30.0f},  // and at the bottom
        {-40.0f, 24.0f, -27.6f},    // a stored value below the range starts from its bottom
    };
    for (const Case& c : cases) {
        g.fx = *insert::Fx::of_kind("Limiter");
        target() = c.start;
        g.draw_once();
        g.changed = g.finished = false;
        g.drag(*at, {c.by, 0});
        EXPECT_NEAR(target(), c.want, 0.051f) << c.start << " by " << c.by;
        EXPECT_NEAR(target() * 10.0f, std::round(target() * 10.0f), 1e-3f) << "a whole number of tenths";
        EXPECT_TRUE(g.finished) << c.by;
        EXPECT_FALSE(g.changed) << c.by;
    }
}

// Each editor's knob, found by the wheel and then dragged: one gesture
// (changed while it runs, finished once), and the running effect sounds
// different for it.
TEST(FxEditors, KnobsChangeTheRunningEffect) {
    struct Case {
        const char* kind;
        std::function<float&(insert::Fx&)> field;
        float start;
        Vec2 drag;           // pointer movement of the gesture
        double hz, amp;      // the probe sine
        double min_change;   // dB of level the gesture must move it by (signed; 0: either way by 1 dB)
    };
    const Case cases[] = {
        // the selected band's Gain up: the bell at 2 kHz lifts 2 kHz
        {"Eq", [](insert::Fx& f) -> float& { return f.get<eq::Eq>()->bands[4].db; }, 0.0f, {0, -60}, 2000, 0.1, 4.0},
        // the threshold down into a -12 dB sine: it comes out quieter
        {"Comp", [](insert::Fx& f) -> float& { return f.get<comp::Comp>()->threshold_db; }, 0.0f, {0, 60}, 1000, 0.25,
         -3.0},
        // the limiter's input gain up on a quiet sine: louder
        {"Limiter", [](insert::Fx& f) -> float& { return f.get<fx_master::LimiterParams>()->gain_db; }, 0.0f, {0, -60},
         1000, 0.02, 4.0},
        // the echo's mix up from dry: its repeats join the sine
        {"Echo", [](insert::Fx& f) -> float& { return f.get<echo::Echo>()->mix; }, 0.0f, {0, -180}, 1000, 0.1, 0.0},
    };
    for (const Case& c : cases) {
        Rig g(*insert::Fx::of_kind(c.kind));
        g.ctx.data<std::int32_t>(device::key(g.id, "ins-eq-band")) = 4;
        const auto at = g.find([&] { return c.field(g.fx); });
        ASSERT_TRUE(at) << c.kind;
        // what the search's wheel moved on the way goes back
        g.fx = *insert::Fx::of_kind(c.kind);
        c.field(g.fx) = c.start;
        const insert::Fx before = g.fx;
        g.changed = g.finished = false;
        g.drag(*at, c.drag);
        EXPECT_TRUE(g.changed) << c.kind;
        EXPECT_TRUE(g.finished) << c.kind;
        EXPECT_NE(c.field(g.fx), c.start) << c.kind;
        const double moved = level_after(g.fx, c.hz, c.amp) - level_after(before, c.hz, c.amp);
        if (c.min_change > 0) EXPECT_GT(moved, c.min_change) << c.kind;
        else if (c.min_change < 0) EXPECT_LT(moved, c.min_change) << c.kind;
        else EXPECT_GT(std::abs(moved), 1.0) << c.kind;
    }
}

}  // namespace fxeditors_test

namespace fxeditors_test {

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
    EXPECT_NEAR(e.bands[4].q, 0.9f * 1.16f, 1e-4) << "one wheel step, forty points";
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
    EXPECT_EQ(e.bands[3].hz, 600.0f);
    EXPECT_TRUE(g.changed && g.finished);
    EXPECT_NEAR(gain_db(g.fx, 600), e.bands[3].db, 0.3);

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

}  // namespace fxeditors_test
