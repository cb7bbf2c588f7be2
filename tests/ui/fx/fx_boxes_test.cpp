// The boxes the effect editors of several families share: the value texts
// of every kind's knobs, the pass band of a delay's or reverb's wet path
// with the label its screen writes, and the flags a switch or chooser
// click raises.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../gui/harness.hpp"
#include "fx/amp/amp.hpp"
#include "fx/delay/tape.hpp"
#include "fx/dynamics/comp.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/eq/eq.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/insert.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/pitch/pitch.hpp"
#include "fx/space/insert.hpp"
#include "fx/space/nebulo.hpp"
#include "fx/space/space.hpp"
#include "fx/utility/gain.hpp"
#include "fx/utility/tuner.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/device.hpp"
#include "fx_boxes_rig.hpp"

// (a namespace of its own: the test files are built in batches)
namespace fxboxes_test {

// Table test: a row pairs one formatter with one input and the exact string it must give, so a new
// wording or an edge moved in a formatter needs its row changed here too.
TEST(FxBoxes, ValueTexts) {
    struct Case {
        std::function<std::string(float)> f;
        float v;
        const char* text;
    };
    // Rows sit on both sides of the edges where a text changes form: retune_text gives "snap" at
    // 0.99 and "1 ms" at 1.0, and width_text turns from "Mono" to a percentage between 0.004 and
    // 0.005. The step formatters take a fractional index, round it and hold it inside their table:
    // for mid_step_hz, 3.6 lands on "1k", the tie 4.5 goes up to "1.5k", and 9 stays on that last
    // entry; boost_step_hz at -1 gives "3k".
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
    // The text is compared by content, since one side is a std::string. EXPECT lets the remaining
    // rows run after a mismatch.
    for (const Case& c : cases) EXPECT_EQ(c.f(c.v), c.text) << c.v;
}

// The pass band of a delay's or reverb's wet path: its two cuts, each off
// at its end of the range, and the label the screen writes.
TEST(FxBoxes, BandScreenCutsAndLabel) {
    // Linear gain to dB, so 0.5 reads as about -6.02. The gain must be above zero, as the
    // logarithm of zero is minus infinity and no tolerance would hold.
    const auto db = [](double g) { return 20.0 * std::log10(g); };
    // The expected levels follow second-order slopes: a cut at fc has gain 1/sqrt(1 + r^4), where
    // r is fc/f for the low cut and f/fc for the high one. With a low cut of 120 Hz, 20 Hz gives r
    // = 6 and about -31.1 dB. With both cuts at 1000 Hz, the gain at 1 kHz is 1/sqrt(2) twice
    // over, which is 0.5.
    const struct {
        float lo, hi;
        const char* label;
        // Zero means the cut is bypassed, not merely weak: a working low cut at 10.5 Hz would
        // still take about 0.32 dB off at 20 Hz, and a high cut at 19999 Hz about 3 dB off at 20
        // kHz.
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
        // The table leaves out the far cut where it hardly counts: an 8 kHz high cut changes 20 Hz
        // by far less than this tolerance.
        EXPECT_NEAR(db(fxui::band_gain(c.lo, c.hi, 20)), c.at_20, 1e-3);
        EXPECT_NEAR(db(fxui::band_gain(c.lo, c.hi, 1000)), c.at_1k, 1e-3);
        EXPECT_NEAR(db(fxui::band_gain(c.lo, c.hi, 20000)), c.at_20k, 1e-3);
    }
    // each cut is 3 dB down at its own frequency and falls 12 dB an octave beyond
    EXPECT_NEAR(db(fxui::band_gain(200, 20000, 200)), -3.0103, 1e-3);
    EXPECT_NEAR(db(fxui::band_gain(10, 4000, 4000)), -3.0103, 1e-3);
    // The slope is measured two octaves above the cut, where the curve is nearly straight: about
    // -24.10 dB at 16 kHz and -36.13 dB at 32 kHz, 12.03 dB apart. The first octave, from 4 to 8
    // kHz, falls only about 9.3 dB and would miss the tolerance.
    EXPECT_NEAR(db(fxui::band_gain(10, 4000, 16000)) - db(fxui::band_gain(10, 4000, 32000)), 12.0, 0.1);
}

// The rotary speaker's speed chooser: a click on another segment stores its
// speed and ends the gesture (the finished flag alone); a click on the lit
// one changes nothing and raises no flag.
TEST(FxBoxes, RotorSpeedChooserRaisesOnlyTheFinishedFlag) {
    harness::Harness h;
    h.in.screen = {1400, 760};
    insert::Fx fx = *insert::Fx::of_kind("Rotary");
    const fxui::Editor editor = fxui::editor_for("Rotary");
    ASSERT_NE(editor, nullptr);
    // These gather flags over several frames: draw only ever ORs into them, so a flag raised in
    // one frame of a click is not lost in the next. Whoever starts a new measurement must clear
    // them first.
    bool changed = false, finished = false;
    std::vector<gui::Context::Interaction> seen;
    const auto draw = [&](gui::Ui& ui) {
        fxui::Panel p{77, fx, 48000.0f};
        editor(ui, p);
        changed = changed || p.changed;
        finished = finished || p.finished;
    };
    // The rectangles are recorded for a single frame. Detaching the list afterwards keeps later
    // frames from adding to it and leaves no pointer to a local behind in the context.
    h.ctx.interactions = &seen;
    h.frame(draw);
    h.ctx.interactions = nullptr;
    // the chooser: the three 22-point-high segments side by side, the leftmost row of them
    std::vector<gui::Rect> segs;
    for (const auto& i : seen)
        if (i.sense == gui::Sense::Click && std::abs(i.rect.height() - 22) < 0.1f) segs.push_back(i.rect);
    // Top to bottom, then left to right, so that the first three entries are neighbours in the
    // topmost row of this height.
    std::sort(segs.begin(), segs.end(), [](const gui::Rect& a, const gui::Rect& b) {
        return a.min.y != b.min.y ? a.min.y < b.min.y : a.min.x < b.min.x;
    });
    ASSERT_GE(segs.size(), 3u);
    // Edges that touch confirm that the three rectangles form one chooser. If the layout changes
    // and other controls of the same height come first, the test stops here instead of clicking
    // them.
    ASSERT_FLOAT_EQ(segs[1].min.x, segs[0].max.x);
    ASSERT_FLOAT_EQ(segs[2].min.x, segs[1].max.x);
    // The cases below count on this starting speed: none of them clicks segment 0, and the first
    // must be a real change.
    ASSERT_EQ(fx.get<fx_mod::RotaryParams>()->speed, fx_mod::RotorSpeed::Slow);
    struct Case {
        std::size_t segment;
        fx_mod::RotorSpeed after;
        bool flag;
    };
    // Order matters, because the record carries over from case to case: Slow to Fast raises the
    // flag, the same segment again finds Fast already lit and raises none, then Fast to Stop
    // raises it again.
    const Case cases[] = {{1, fx_mod::RotorSpeed::Fast, true}, {1, fx_mod::RotorSpeed::Fast, false}, {2, fx_mod::RotorSpeed::Stop, true}};
    for (const Case& c : cases) {
        changed = finished = false;
        h.click(segs[c.segment].center(), draw);
        EXPECT_EQ(fx.get<fx_mod::RotaryParams>()->speed, c.after) << "segment " << c.segment;
        EXPECT_EQ(finished, c.flag) << "segment " << c.segment;
        EXPECT_FALSE(changed) << "segment " << c.segment << ": a pick is no running change";
    }
}

// A switch, chooser or stepper ends an edit in one click: the finished flag
// alone, no moving value. The EQ's HQ and band switches and the
// compressor's key pick move the drawn response as well: both flags.
TEST(FxBoxes, SwitchesAndChoosersFinishTheirEdit) {
    using Hit = std::function<bool(const insert::Fx&, const insert::Fx&)>;
    // true when the click moved the setting away from the start record
    auto field = [](auto pick) -> Hit {
        // The picker is captured by value because the returned closure outlives this call's
        // parameter.
        return [pick](const insert::Fx& start, const insert::Fx& now) { return pick(start) != pick(now); };
    };
    struct Case {
        const char* kind;
        const char* what;
        Hit hit;
        bool changed;
    };
    // The last column is the expected changed flag; the finished flag is expected in every row.
    const std::vector<Case> cases{
        {"Phaser", "Sync", field([](const insert::Fx& f) { return f.get<fx_mod::PhaserParams>()->sync; }), false},
        {"Phaser", "shape", field([](const insert::Fx& f) { return f.get<fx_mod::PhaserParams>()->shape; }), false},
        {"Phaser", "stages", field([](const insert::Fx& f) { return f.get<fx_mod::PhaserParams>()->stages; }), false},
        {"Flanger", "Through-zero", field([](const insert::Fx& f) { return f.get<fx_mod::FlangerParams>()->through_zero; }), false},
        {"Flanger", "Sync", field([](const insert::Fx& f) { return f.get<fx_mod::FlangerParams>()->sync; }), false},
        {"Chorus", "Sync", field([](const insert::Fx& f) { return f.get<fx_mod::ChorusParams>()->sync; }), false},
        {"Ensemble", "Mono in", field([](const insert::Fx& f) { return f.get<fx_mod::EnsembleParams>()->mono_input; }), false},
        {"Crusher", "Anti-alias", field([](const insert::Fx& f) { return f.get<fx_mod::CrusherParams>()->anti_alias; }), false},
        {"Crusher", "Dither", field([](const insert::Fx& f) { return f.get<fx_mod::CrusherParams>()->dither; }), false},
        {"Amp", "Bright", field([](const insert::Fx& f) { return f.get<fx_amp::AmpParams>()->bright; }), false},
        {"Tune", "Keep formants", field([](const insert::Fx& f) { return f.get<fx_pitch::TuneParams>()->formant; }), false},
        {"Tape", "speed", field([](const insert::Fx& f) { return f.get<fx_master::TapeParams>()->speed; }), false},
        {"Nebulo", "Freeze", field([](const insert::Fx& f) { return f.get<nebulo::Nebulo>()->freeze; }), false},
        {"Gain", "\u00D8 Left", field([](const insert::Fx& f) { return f.get<gain::GainParams>()->invert_l; }), false},
        {"Gain", "Swap L/R", field([](const insert::Fx& f) { return f.get<gain::GainParams>()->swap; }), false},
        {"Tuner", "Mute output", field([](const insert::Fx& f) { return f.get<tuner::TunerParams>()->mute; }), false},
        {"Tuner", "Strobe", field([](const insert::Fx& f) { return f.get<tuner::TunerParams>()->strobe; }), false},
        {"Multiband", "Solo", field([](const insert::Fx& f) {
             // All four bands are compared together, so the search may settle on whichever band's
             // switch it meets first.
             std::array<bool, 4> solo{};
             for (std::size_t i = 0; i < 4; ++i) solo[i] = f.get<fx_master::MultibandParams>()->bands[i].solo;
             return solo;
         }), false},
        {"Plushen", "On", field([](const insert::Fx& f) {
             std::array<bool, 4> on{};
             for (std::size_t i = 0; i < 4; ++i) on[i] = f.get<plushen::PlushenParams>()->bands[i].on;
             return on;
         }), false},
        {"Comp", "Auto release", field([](const insert::Fx& f) { return f.get<comp::Comp>()->auto_release; }), false},
        {"Comp", "Listen", field([](const insert::Fx& f) { return f.get<comp::Comp>()->sc_listen; }), false},
        {"Comp", "Stereo link", field([](const insert::Fx& f) { return f.get<comp::Comp>()->stereo_link; }), false},
        {"Comp", "Delta", field([](const insert::Fx& f) { return f.get<comp::Comp>()->delta; }), false},
        {"Eq", "HQ", field([](const insert::Fx& f) { return f.get<eq::Eq>()->hq; }), true},
        {"Eq", "On", field([](const insert::Fx& f) {
             // Collected into a vector, as the number of bands is read from the record; a click
             // that altered that number would count as a hit too.
             std::vector<bool> on;
             for (const eq::Band& b : f.get<eq::Eq>()->bands) on.push_back(b.on);
             return on;
         }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.what);
        // A fresh editor for each row, so neither the record nor the interface state of one
        // control reaches the next.
        Editor e(*insert::Fx::of_kind(c.kind));
        e.draw();
        // Must be a copy taken before the search, since the clicks write to e.fx itself.
        const insert::Fx start = e.fx;
        // The control is found by its effect on the record, not by its position, so a moved switch
        // is still found. The search puts the record back after each probe, and the click below
        // therefore starts from the same values.
        const auto at = e.click_where([&](const insert::Fx& now) { return c.hit(start, now); });
        ASSERT_TRUE(at);
        e.click(*at);
        ASSERT_TRUE(c.hit(start, e.fx));
        // Editor::draw clears both flags each frame and a click ends with the release frame, so
        // these two checks read what that last frame raised.
        EXPECT_TRUE(e.finished);
        EXPECT_EQ(e.changed, c.changed);
    }
}

}  // namespace fxboxes_test
