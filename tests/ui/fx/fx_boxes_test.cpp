// The boxes of the rotary, amp, pitch, pitch correction, multiband, Plushen,
// passive EQ and gain editors: their value texts, the keys they light, the
// curves their screens draw, and their gestures through the headless
// harness (switches, choosers, the Plushen's handles, the Space's decay
// screen drawn from the response it plays).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../gui/harness.hpp"
#include "fx/amp/amp.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/insert.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/pitch/pitch.hpp"
#include "fx/space/insert.hpp"
#include "fx/space/space.hpp"
#include "fx/utility/gain.hpp"
#include "fx/utility/tuner.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/device.hpp"

// (a namespace of its own: the test files are built in batches)
namespace fxboxes_test {

using gui::Vec2;
constexpr float RATE = 48000.0f;

TEST(FxBoxes, ValueTexts) {
    struct Case {
        std::function<std::string(float)> f;
        float v;
        const char* text;
    };
    const Case cases[] = {
        {fxui::inertia_text, 1.0f, "1.0x"},          {fxui::inertia_text, 2.5f, "2.5x"},
        {fxui::gate_text, -100.0f, "Off"},            {fxui::gate_text, -90.0f, "Off"},
        {fxui::gate_text, -72.0f, "-72 dB"},          {fxui::mic_text, 0.1f, "on-axis"},
        {fxui::mic_text, 0.15f, "15%"},               {fxui::mic_text, 0.85f, "85%"},
        {fxui::mic_text, 0.9f, "off-axis"},           {fxui::mic_text, 0.3f, "30%"},
        {fxui::retune_text, 0.99f, "snap"},           {fxui::retune_text, 1.0f, "1 ms"},
        {fxui::retune_text, 20.0f, "20 ms"},          {fxui::pan_text, -0.004f, "C"},
        {fxui::pan_text, -1.0f, "L100"},              {fxui::pan_text, 1.0f, "R100"},
        {fxui::pan_text, -0.25f, "L25"},              {fxui::width_text, 0.004f, "Mono"},
        {fxui::width_text, 0.005f, "0%"},             {fxui::width_text, 1.5f, "150%"},
        {fxui::passive_hz, 250.0f, "250 Hz"},         {fxui::passive_hz, 1500.0f, "1.5k Hz"},
        {fxui::passive_hz, 2431.6f, "2.4316k Hz"},    {fxui::passive_cut_hz, 25001.0f, "off"},
        {fxui::passive_cut_hz, 12000.0f, "12k Hz"},   {fxui::hz_or_off, 10.0f, "off"},
        {fxui::hz_or_off, 20.0f, "20 Hz"},            {fxui::mid_step_hz, 3.0f, "700"},
        {fxui::mid_step_hz, 3.6f, "1k"},              {fxui::mid_step_hz, 4.5f, "1.5k"},
        {fxui::mid_step_hz, 9.0f, "1.5k"},            {fxui::boost_step_hz, 6.0f, "16k"},
        {fxui::boost_step_hz, -1.0f, "3k"},           {fxui::bandwidth_word, 0.329f, "sharp"},
        {fxui::bandwidth_word, 0.33f, "medium"},      {fxui::bandwidth_word, 0.67f, "broad"},
        {fxui::q_text, 1.0f, "Q 1.0"},                {fxui::balance_text, 0.005f, "centre"},
        {fxui::balance_text, -0.009f, "centre"},      {fxui::balance_text, 0.01f, "1% R"},
        {fxui::balance_text, -1.0f, "100% L"},        {fxui::mb_ratio_text, 1.0f, "Off"},
        {fxui::mb_ratio_text, 1.5f, "1.5:1"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.f(c.v), c.text) << c.v;
}

TEST(FxBoxes, ScreenLabels) {
    EXPECT_EQ(fxui::notches_label(12), "6 notches");
    EXPECT_EQ(fxui::notches_label(2), "1 notches");
    EXPECT_EQ(fxui::notches_label(3), "1 notches");
    EXPECT_EQ(fxui::notches_label(1), "1 notches");  // held to two stages
    fx_mod::FlangerParams f;
    f.manual_ms = 0.6f;
    f.depth = 0.7f;
    f.through_zero = false;
    EXPECT_EQ(fxui::comb_label(f), "comb at 2.7 ms");
    f.through_zero = true;
    f.manual_ms = 9.0f;
    EXPECT_EQ(fxui::comb_label(f), "comb at 1.6 ms");
}

// The keyboards light what the settings make: the shifter C and its target,
// pitch correction the scale's notes on the key.
TEST(FxBoxes, KeysLit) {
    auto lit = [](const std::function<bool(int)>& rule) {
        std::vector<int> out;
        for (int pc = 0; pc < 12; ++pc)
            if (rule(pc)) out.push_back(pc);
        return out;
    };
    using V = std::vector<int>;
    EXPECT_EQ(lit([](int pc) { return fxui::shift_keys_lit(7, pc); }), (V{0, 7}));
    EXPECT_EQ(lit([](int pc) { return fxui::shift_keys_lit(8, pc); }), (V{0, 8}));  // 7 st and +50 ct
    EXPECT_EQ(lit([](int pc) { return fxui::shift_keys_lit(-5, pc); }), (V{0, 7}));
    EXPECT_EQ(lit([](int pc) { return fxui::shift_keys_lit(12, pc); }), (V{0}));
    EXPECT_EQ(lit([](int pc) { return fxui::shift_keys_lit(-24, pc); }), (V{0}));
    const auto scale = [&](fx_pitch::Scale s, int key) {
        const std::uint16_t c = fx_pitch::scale_classes(s);
        return lit([&](int pc) { return fxui::in_scale(c, key, pc); });
    };
    EXPECT_EQ(scale(fx_pitch::Scale::Chromatic, 0).size(), 12u);
    EXPECT_EQ(scale(fx_pitch::Scale::WholeTone, 0), (V{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(scale(fx_pitch::Scale::PentatonicMinor, 9), (V{0, 2, 4, 7, 9}));  // A C D E G
    EXPECT_EQ(scale(fx_pitch::Scale::Major, 2), (V{1, 2, 4, 6, 7, 9, 11}));     // D E F# G A B C#
    EXPECT_EQ(fxui::shift_latency_ms(fx_pitch::PitchQuality::Vocal), 32.3);
}

// The curves of the rotary's cabinet and the amp's tone stack.
TEST(FxBoxes, CabinetAndToneStackCurves) {
    const auto db = [](double g) { return 20.0 * std::log10(g); };
    EXPECT_NEAR(fxui::crossover_gain(800, 800), 1.7 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(db(fxui::crossover_gain(800, 20)), 0.0, 0.01);
    EXPECT_NEAR(db(fxui::crossover_gain(800, 20000)), db(0.7), 0.03);  // the drum's branch all but gone
    for (double f : {20.0, 200.0, 700.0, 2500.0, 20000.0})
        EXPECT_NEAR(db(fxui::tone_stack_gain(0.5f, 0.5f, 0.5f, 0.4f, f)), 0.0, 1e-6) << f;
    EXPECT_NEAR(db(fxui::tone_stack_gain(0.5f, 0.5f, 0.5f, 0.5f, 20000)), 0.94, 0.01);
    EXPECT_NEAR(db(fxui::tone_stack_gain(1.0f, 0.5f, 0.5f, 0.4f, 20)), 9.0, 0.05);
    // the chorus's darkening and the crusher's tone
    EXPECT_EQ(fxui::darken_gain(0.0f, 15000), 1.0);
    EXPECT_NEAR(fxui::darken_gain(1.0f, 3000), 1.0 / std::sqrt(2.0), 1e-12);
    EXPECT_EQ(fxui::crusher_tone_gain(0.999f, 18000), 1.0);
    EXPECT_NEAR(db(fxui::crusher_tone_gain(0.0f, 800)), db(1.0 / std::sqrt(17.0)), 1e-9);  // an octave above 400 Hz
    EXPECT_EQ(fxui::crusher_tone_label(1.0f), "open");
    EXPECT_EQ(fxui::crusher_tone_label(0.999f), "open");
    EXPECT_EQ(fxui::crusher_tone_label(0.998f), "19.8k");
    EXPECT_EQ(fxui::crusher_tone_label(0.0f), "400 Hz");
    // the ensemble's traces: one point per point of width, the slow sine kept at depth 0
    const gui::Rect area{{0, 0}, {100, 40}};
    const auto pts = fxui::ensemble_points(area, 0.0, 0.0f, 0.0f);
    ASSERT_EQ(pts.size(), 101u);
    float lo = 1e9f, hi = -1e9f;
    for (const auto& q : pts) lo = std::min(lo, q.y), hi = std::max(hi, q.y);
    EXPECT_NEAR(hi - lo, 2 * 0.4f * 40 * 0.05f, 0.05f);
}

// The crusher's picture: a 240-sample cycle held and rounded as the
// crusher of the given bits and rate makes it, under the sine it comes from.
TEST(FxBoxes, StaircaseHoldsAndRoundsTheCycle) {
    constexpr double PI = fxui::PI;
    const gui::Rect r{{10, 20}, {490, 60}};  // 480 points wide
    const float mid = r.center().y, swing = 0.42f * r.height();
    const auto levels = [&](const std::vector<Vec2>& pts) {
        std::vector<double> v;
        for (const Vec2& q : pts) v.push_back(double(mid - q.y) / swing);
        return v;
    };
    const auto steps = [](const std::vector<double>& v) {
        int n = 0;
        for (std::size_t i = 1; i < v.size(); ++i) n += std::abs(v[i] - v[i - 1]) > 1e-4;
        return n;
    };
    const struct {
        float bits, rate;
        int steps;          // changes of the crushed value across the cycle
        double max_error;   // from the reference sine
    } cases[] = {
        {24, 48000, 240, 2 * PI / 240},  // every sample of the cycle its own step
        {24, 96000, 240, 2 * PI / 240},  // the hold is never below a sample
        {24, 24000, 120, 2 * PI / 120},
        {1, 48000, 4, 1.0},              // to the step 2: 0, and 1 and -1 at the peaks
        {8, 200, 0, 1.0},                // held for the whole cycle: flat at the centre
        {8, 10, 0, 1.0},                 // rates below 50 Hz count as 50
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits at " << c.rate);
        const fxui::Staircase st = fxui::staircase_points(r, c.bits, c.rate);
        ASSERT_EQ(st.crushed.size(), 481u);
        ASSERT_EQ(st.reference.size(), 481u);
        const std::vector<double> v = levels(st.crushed), ref = levels(st.reference);
        EXPECT_EQ(steps(v), c.steps);
        double worst = 0;
        for (std::size_t i = 0; i < v.size(); ++i) worst = std::max(worst, std::abs(v[i] - ref[i]));
        EXPECT_LE(worst, c.max_error + 1e-6);
        EXPECT_NEAR(ref[120], 1.0, 1e-6);  // the reference's positive half upwards
        if (c.steps == 0)
            for (double x : v) EXPECT_NEAR(x, 0.0, 1e-6);
        if (c.bits == 1)
            for (double x : v)
                EXPECT_TRUE(std::abs(x + 1) < 1e-6 || std::abs(x) < 1e-6 || std::abs(x - 1) < 1e-6) << x;
    }
    // 24 bits round to 2^-23: the held values are the sine's own
    const fxui::Staircase fine = fxui::staircase_points(r, 24, 48000);
    EXPECT_NEAR(double(mid - fine.crushed[2].y) / swing, std::sin(2 * PI / 240), 1e-5);
}

// The pass band of a delay's or reverb's wet path: its two cuts, each off
// at its end of the range, and the label the screen writes.
TEST(FxBoxes, BandScreenCutsAndLabel) {
    const auto db = [](double g) { return 20.0 * std::log10(g); };
    const struct {
        float lo, hi;
        const char* label;
        double at_20, at_1k, at_20k;  // dB
    } cases[] = {
        {10, 20000, "Off \u2013 Off", 0, 0, 0},
        {10.5f, 19999, "Off \u2013 Off", 0, 0, 0},
        {10.6f, 20000, "11 Hz \u2013 Off", db(1 / std::sqrt(1 + std::pow(10.6 / 20, 4))), 0, 0},
        {120, 8000, "120 Hz \u2013 8.0k", db(1 / std::sqrt(1 + std::pow(6.0, 4))), db(1 / std::sqrt(1 + std::pow(0.12, 4)) / std::sqrt(1 + std::pow(0.125, 4))),
         db(1 / std::sqrt(1 + std::pow(2.5, 4)))},
        {1000, 1000, "1.0k \u2013 1.0k", db(1 / std::sqrt(1 + std::pow(50.0, 4))), db(0.5), db(1 / std::sqrt(1 + std::pow(20.0, 4)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fxui::band_label(c.lo, c.hi), c.label);
        EXPECT_NEAR(db(fxui::band_gain(c.lo, c.hi, 20)), c.at_20, 1e-3);
        EXPECT_NEAR(db(fxui::band_gain(c.lo, c.hi, 1000)), c.at_1k, 1e-3);
        EXPECT_NEAR(db(fxui::band_gain(c.lo, c.hi, 20000)), c.at_20k, 1e-3);
    }
    // each cut is 3 dB down at its own frequency and falls 12 dB an octave beyond
    EXPECT_NEAR(db(fxui::band_gain(200, 20000, 200)), -3.0103, 1e-3);
    EXPECT_NEAR(db(fxui::band_gain(10, 4000, 4000)), -3.0103, 1e-3);
    EXPECT_NEAR(db(fxui::band_gain(10, 4000, 16000)) - db(fxui::band_gain(10, 4000, 32000)), 12.0, 0.1);
}

// The tuner's target string: the nearest to the pitch heard, the earlier of two as near.
TEST(FxBoxes, TunerTargetString) {
    const tuner::Tuning& guitar = tuner::tuning_of(1);
    EXPECT_EQ(fxui::target_string(guitar, 56.0), std::optional<std::size_t>(3));  // G#3: G3
    EXPECT_EQ(fxui::target_string(guitar, 56.5), std::optional<std::size_t>(3));  // still nearer G3 than B3
    EXPECT_EQ(fxui::target_string(guitar, 57.0), std::optional<std::size_t>(3));  // midway: the earlier
    EXPECT_EQ(fxui::target_string(guitar, 30.0), std::optional<std::size_t>(0));
    EXPECT_EQ(fxui::target_string(tuner::tuning_of(0), 60.0), std::nullopt) << "chromatic has no strings";
    EXPECT_EQ(fxui::reference_text(440.0f), "A 440.0 Hz");
}

// The tuner's reading between frames: held 1.2 s after the last clear pitch,
// smoothed while one note keeps coming within 0.4 s, taken as it is when the
// note changes or comes late; the strobe turns by the cents while live.
TEST(FxBoxes, TunerReadingIsHeldAndSmoothed) {
    using R = std::optional<fxui::TunerReading>;
    const R a_flat = fxui::TunerReading{438.0, 69, -8.0f};
    const R a_sharp = fxui::TunerReading{442.0, 69, 8.0f};
    const R b_flat = fxui::TunerReading{492.0, 71, -6.0f};
    struct Step {
        double now;
        R fresh;
        bool live;
        int note;
        float cents;
        double hz;
    };
    const std::vector<Step> steps = {
        {0.50, R{}, false, 0, 0.0f, 0.0},          // nothing heard yet
        {1.00, a_flat, true, 69, -8.0f, 438.0},      // the first reading as it is
        {1.10, a_sharp, true, 69, -2.4f, 439.4},     // same note soon after: 35 % of the way
        {2.25, R{}, true, 69, -2.4f, 439.4},         // held: 1.15 s without a pitch
        {2.31, R{}, false, 69, -2.4f, 439.4},        // lapsed after 1.2 s
        {2.40, a_sharp, true, 69, 8.0f, 442.0},      // same note, but late: taken as it is
        {2.50, b_flat, true, 71, -6.0f, 492.0},      // another note: taken as it is
    };
    fxui::TunerView v;
    for (const auto& st : steps) {
        SCOPED_TRACE(st.now);
        EXPECT_EQ(fxui::tuner_update(v, st.fresh, st.now), st.live);
        if (st.note == 0) continue;
        EXPECT_EQ(v.note, st.note);
        EXPECT_NEAR(v.cents, st.cents, 1e-4f);
        EXPECT_NEAR(v.hz, st.hz, 1e-6);
    }

    // 10 cents sharp for a second of 50 ms frames: 0.6 of a turn; in tune: still
    fxui::TunerView s;
    fxui::tuner_update(s, fxui::TunerReading{442.5, 69, 10.0f}, 0.0);
    const float start = s.phase;
    for (int i = 1; i <= 20; ++i) fxui::tuner_update(s, fxui::TunerReading{442.5, 69, 10.0f}, 0.05 * i);
    EXPECT_NEAR(s.phase, std::fmod(start + 0.6f, 1.0f), 1e-3f);
    // a frame long after the last is taken as 0.1 s at most
    fxui::tuner_update(s, fxui::TunerReading{442.5, 69, 10.0f}, 1.0 + 0.5);
    EXPECT_NEAR(s.phase, std::fmod(start + 0.66f, 1.0f), 1e-3f);
    fxui::TunerView t;
    fxui::tuner_update(t, fxui::TunerReading{440.0, 69, 0.0f}, 0.0);
    const float still = t.phase;
    for (int i = 1; i <= 20; ++i) fxui::tuner_update(t, fxui::TunerReading{440.0, 69, 0.0f}, 0.05 * i);
    EXPECT_FLOAT_EQ(t.phase, still);
    EXPECT_GE(s.phase, 0.0f);
    EXPECT_LT(s.phase, 1.0f);
}

TEST(FxBoxes, MultibandEdgesAndWhatIsHeard) {
    fx_master::MultibandParams m;
    m.split_hz = {1000.0f, 1200.0f, 1500.0f};
    const auto e = fxui::band_edges(m);
    EXPECT_FLOAT_EQ(e[1], 1000.0f);
    EXPECT_FLOAT_EQ(e[2], 1500.0f);
    EXPECT_FLOAT_EQ(e[3], 2250.0f);
    m.bands[2].mute = true;
    EXPECT_TRUE(fxui::band_heard(m, 0));
    EXPECT_FALSE(fxui::band_heard(m, 2));
    m.bands[1].solo = true;
    EXPECT_FALSE(fxui::band_heard(m, 0));
    EXPECT_TRUE(fxui::band_heard(m, 1));
    m.bands[1].mute = true;  // soloed and muted: not heard
    EXPECT_FALSE(fxui::band_heard(m, 1));
}

// An editor drawn straight from its kind on a record of its own.
struct Editor {
    harness::Harness h;
    insert::Fx fx;
    std::uint64_t id = 77;
    bool changed = false, finished = false;
    const space::ImpulseCache* impulses = nullptr;
    explicit Editor(insert::Fx f) : fx(std::move(f)) { h.in.screen = {1400, 900}; }
    void draw() {
        changed = finished = false;
        h.frame([&](gui::Ui& ui) {
            fxui::Panel p{id, fx, RATE};
            p.impulses = impulses;
            fxui::editor_for(fx.kind())(ui, p);
            changed = p.changed;
            finished = p.finished;
        });
    }
    // Clicks at each control the editor lays out, then at each point of a
    // grid over it, the record put back after each, until a click makes
    // `hit` true; where it did.
    std::optional<Vec2> click_where(const std::function<bool(const insert::Fx&)>& hit, float step = 10) {
        const insert::Fx start = fx;
        auto probe = [&](Vec2 at) {
            click(at);  // (a second apart: no two probes make a double-click)
            const bool found = hit(fx);
            const bool flagged = finished;
            fx = start;
            if (found) EXPECT_TRUE(flagged) << "a click is a whole gesture";
            return found;
        };
        const gui::Rect area{{10, 40}, {1000, 700}};
        for (const Vec2 c : harness::control_points(h, [&] { draw(); }, area, false))
            if (probe(c)) return c;
        for (float y = area.min.y; y < area.max.y; y += step)
            for (float x = area.min.x; x < area.max.x; x += step)
                if (probe({x, y})) return Vec2{x, y};
        return std::nullopt;
    }
    void click(Vec2 at) {
        h.move(at);
        draw();
        h.press();
        draw();
        h.release();
        draw();
        h.in.time += 1.0;
    }
};

// Gain's Mono switch is a view of the width: it turns mono off at width 1.
TEST(FxBoxes, GainMonoSwitchSetsTheWidth) {
    insert::Fx fx = *insert::Fx::of_kind("Gain");
    fx.get<gain::GainParams>()->width = 1.5f;
    Editor e(fx);
    e.draw();
    const auto mono = e.click_where([](const insert::Fx& f) { return f.get<gain::GainParams>()->width == 0.0f; });
    ASSERT_TRUE(mono);
    e.click(*mono);
    EXPECT_EQ(e.fx.get<gain::GainParams>()->width, 0.0f);
    e.click(*mono);
    EXPECT_EQ(e.fx.get<gain::GainParams>()->width, 1.0f) << "back to the knob's default, not to 150%";
}

// The shifter keeps whole semitones without a gesture, and its Keep
// formants switch takes no click while the quality is Fast.
TEST(FxBoxes, PitchShifterRoundsAndKeepsFormantsOnlyWhenItCan) {
    for (const auto& [stored, whole] : {std::pair{4.6f, 5.0f}, std::pair{-2.5f, -3.0f}}) {
        insert::Fx fx = *insert::Fx::of_kind("Pitch");
        fx.get<fx_pitch::PitchParams>()->semitones = stored;
        Editor e(fx);
        e.draw();
        EXPECT_EQ(e.fx.get<fx_pitch::PitchParams>()->semitones, whole);
        EXPECT_FALSE(e.changed || e.finished) << "the rounding alone is no edit";
    }
    insert::Fx fx = *insert::Fx::of_kind("Pitch");
    auto* pp = fx.get<fx_pitch::PitchParams>();
    pp->quality = fx_pitch::PitchQuality::Vocal;
    Editor e(fx);
    e.draw();
    const auto keep = e.click_where([](const insert::Fx& f) { return f.get<fx_pitch::PitchParams>()->formant; });
    ASSERT_TRUE(keep);
    e.fx.get<fx_pitch::PitchParams>()->quality = fx_pitch::PitchQuality::Fast;
    e.draw();
    e.click(*keep);
    EXPECT_FALSE(e.fx.get<fx_pitch::PitchParams>()->formant) << "dimmed at Fast";
    EXPECT_FALSE(e.finished);
}

// A click on the multiband's band screen selects the band under it (no
// edit); its Solo switch then acts on that band.
TEST(FxBoxes, MultibandScreenPicksTheBand) {
    Editor e(*insert::Fx::of_kind("Multiband"));
    e.draw();
    const gui::Id sel = device::key(e.id, "mb-band");
    ASSERT_TRUE(e.h.ctx.find<std::int32_t>(sel));
    EXPECT_EQ(*e.h.ctx.find<std::int32_t>(sel), 1) << "the low mid band first";
    std::optional<Vec2> high;
    for (float y = 60; y < 200 && !high; y += 10)
        for (float x = 300; x < 500 && !high; x += 10) {
            e.click({x, y});
            if (*e.h.ctx.find<std::int32_t>(sel) == 3) high = Vec2{x, y};
            EXPECT_FALSE(e.changed || e.finished) << "picking is no edit";
        }
    ASSERT_TRUE(high) << "no click picks the high band";
    const auto solo = e.click_where([](const insert::Fx& f) { return f.get<fx_master::MultibandParams>()->bands[3].solo; });
    EXPECT_TRUE(solo) << "Solo acts on the band picked";
}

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
