// The insert effects' editors through the headless harness, across the
// kinds: the dispatch, the shared formats, and each editor's knobs changing
// what the running effect does to a signal, and their screens keeping the
// colours they are handed on a panel.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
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
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"
#include "fx_editors_rig.hpp"

// (a namespace of its own: the test files are built in batches)
namespace fxeditors_test {

// The sine's level change through the running effect, in dB.
double level_after(const insert::Fx& fx, double hz, double amp) { return gain_db(fx, hz, amp); }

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

// The knobs' shared value texts round the f32 they print (a percentage
// after its multiplication in f32) to the nearest, ties to even, keep the
// minus of a negative value that rounds to zero, and sign zero with "+".
TEST(FxEditors, KnobValueTexts) {
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {fxui::signed_db_text(3.0f), "+3.0 dB"},      {fxui::signed_db_text(-12.25f), "-12.2 dB"},
        {fxui::signed_db_text(-0.04f), "-0.0 dB"},    {fxui::signed_db_text(0.0f), "+0.0 dB"},
        {fxui::signed_db_text(-0.0f), "-0.0 dB"},     {fxui::whole_db_text(-6.4f), "-6 dB"},
        {fxui::whole_db_text(2.5f), "2 dB"},          {fxui::whole_db_text(-0.4f), "-0 dB"},
        {fxui::tenth_db_text(-3.25f), "-3.2 dB"},     {fxui::percent_text(0.7f), "70%"},
        {fxui::percent_text(0.125f), "12%"},          {fxui::percent_text(1.0f), "100%"},
        {fxui::percent_text(2.0f), "200%"},           {fxui::signed_percent_text(0.45f), "+45%"},
        {fxui::signed_percent_text(-0.95f), "-95%"},  {fxui::signed_percent_text(0.0f), "+0%"},
        {fxui::tenth_text(7.0f), "7.0"},              {fxui::rate_hz_text(0.35f), "0.35 Hz"},
        {fxui::tenth_ms_text(9.0f), "9.0 ms"},        {fxui::hundredth_ms_text(0.6f), "0.60 ms"},
        {fxui::hundredth_ms_text(10.0f), "10.00 ms"}, {fxui::degrees_text(90.0f), "90\u00B0"},
        // 0.165 as an f32 is a little above it: times 100 in f32 is exactly
        // 16.5 (even: 16), where the product in double would read 17
        {fxui::percent_text(0.165f), "16%"},          {fxui::signed_percent_text(0.165f), "+16%"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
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

// On a panel the kit takes the finish's accent, but what the bodies draw on
// their screens (traces, dots, handles, needles, labels) keeps the colour
// each body hands its screen.
TEST(FxEditors, ScreensOnAPanelKeepTheColoursTheyAreHanded) {
    struct Case {
        const char *kind, *what;
        gui::Rgba colour;  // found at any opacity
        std::function<void(insert::Fx&)> set = {};
    };
    constexpr gui::Rgba CYAN{70, 210, 240, 255}, PURPLE{175, 120, 255, 255}, ORANGE{255, 170, 70, 255};
    const std::vector<Case> cases{
        {"Ensemble", "the three voice traces", {120, 220, 200, 255}},
        {"Ensemble", "the stereo field's dots", CYAN},
        {"Chorus", "the voices' traces", PURPLE},
        {"Phaser", "the two output traces", CYAN},
        {"Rotary", "the horn and the drum", {255, 190, 80, 255}},
        {"Crusher", "the quantised sine", {255, 110, 90, 255}},
        {"Tuner", "the needle's zero tick and in-tune zone", {120, 230, 150, 255}},
        {"Eq", "the band handles", CYAN},
        {"Echo", "the repeats (no high cut to darken them)", ORANGE,
         [](insert::Fx& fx) { fx.get<echo::Echo>()->high_cut_hz = 20000; }},
        {"Echo", "the wobble traces", PURPLE},
        {"Space", "the stereo field's dots", PURPLE},
        {"Gain", "the stereo field's dots", CYAN},
        // the screen's light ink and the labels' text grey, as in the plain look
        {"Comp", "the transfer curve and the grid", device::shade(222)},
        {"Crusher", "the tone screen's label", device::text()},
    };
    for (const Case& c : cases) {
        Rig w(*insert::Fx::of_kind(c.kind));
        if (c.set) c.set(w.fx);
        std::set<studio::Packed> wanted;
        w.frame([&](gui::Ui& ui) {
            skin::with([&] {
                fxui::Panel p{w.id, w.fx, RATE};
                fxui::editor_for(w.fx.kind())(ui, p);
                for (int a = 1; a <= 255; ++a) wanted.insert(skin::packed(skin::alpha(c.colour, std::uint8_t(a))));
            });
        });
        // the screens' contents: what is drawn clipped to a screen
        std::size_t found = 0;
        for (const auto& e : w.sink.entries) {
            if (e.clip.height() > 200 || e.clip.width() > 700) continue;
            for (const auto& v : e.mesh.vertices) found += wanted.count(v.color);
        }
        EXPECT_GT(found, 0u) << c.kind << ": " << c.what;
    }
}

}  // namespace fxeditors_test
