// The Ringmoss editor headless: the panel's rules and tables (point lists,
// knob travel, gate steps, meters, layout, the control table), its knobs,
// pills, switches, gate chooser and HYPE knob driven by the pointer, the
// controls heard in the running sound as one undo step each, and the
// library bar saving and loading the user's sounds with their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <algorithm>
#include <set>

#include "../gui/harness.hpp"
#include "engine/offline.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "instruments/ringmoss/sounds.hpp"
#include "null_app.hpp"
#include "signal.hpp"
#include "ui/instruments/library.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/ringmoss/ringmoss.hpp"
#include "ui/kit/finish.hpp"
#include "support/project_setup.hpp"

namespace ringmoss_editor_tests {

using gui::Rect;
using gui::Vec2;
using ringmoss::RingmossParams;
namespace ix = ringmoss::ix;
namespace fs = std::filesystem;

// ------------------------------------------------------------ point lists

TEST(RingmossCurves, ArcPoints) {
    const auto full = ringmoss_ui::arc_points(0.33f, 0.5f, 0.31f, 0.5f, -40, -320, 18, 0, 18);
    ASSERT_EQ(full.size(), 19u);
    EXPECT_NEAR(full.front().x, 0.33f + 0.31f * std::cos(-40 * 0.017453292f), 1e-6);
    EXPECT_NEAR(full.back().y, 0.5f + 0.5f * std::sin(-320 * 0.017453292f), 1e-6);
    EXPECT_TRUE(ringmoss_ui::arc_points(0, 0, 1, 1, 0, 90, 18, 5, 4).empty());
    const auto quarter = ringmoss_ui::arc_points(2, 3, 4, 4, 0, 90, 1, 0, 1);
    ASSERT_EQ(quarter.size(), 2u);
    EXPECT_NEAR(quarter[0].x, 6, 1e-5);
    EXPECT_NEAR(quarter[0].y, 3, 1e-5);
    EXPECT_NEAR(quarter[1].x, 2, 1e-5);
    EXPECT_NEAR(quarter[1].y, 7, 1e-5) << "90 degrees points down";
}

TEST(RingmossCurves, WavePoints) {
    const Rect r{{10, 20}, {138, 120}};
    RingmossParams p;
    // silent sources: a flat line through the middle, x even from edge to edge
    p.osc1_level = p.osc2_level = p.sub = p.drive = p.grit = 0;
    const auto flat = ringmoss_ui::wave_points(p, r, 64, 1, 3, 2.0f);
    ASSERT_EQ(flat.size(), 65u);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        EXPECT_NEAR(flat[i].x, 10 + 2.0f * float(i), 1e-4);
        EXPECT_FLOAT_EQ(flat[i].y, 70);
    }
    // a square of oscillator 1: two cycles between the heights of tanh(+-0.8)
    p.osc1_level = 1;
    p.osc1_pw = 0.5f;
    const auto sq = ringmoss_ui::wave_points(p, r, 64, 2, 0, 1.0f);
    const float hi = 70 - std::tanh(0.8f) * 100 * 0.36f, lo = 70 + std::tanh(0.8f) * 100 * 0.36f;
    int flips = 0;
    for (std::size_t i = 0; i < sq.size(); ++i) {
        EXPECT_TRUE(std::fabs(sq[i].y - hi) < 1e-3 || std::fabs(sq[i].y - lo) < 1e-3) << i;
        if (i > 0 && sq[i].y != sq[i - 1].y) ++flips;
    }
    EXPECT_EQ(flips, 4) << "two cycles: up, down, up, down";
    // oscillator 2 off adds nothing, whatever its level
    p.osc2_level = 1;
    EXPECT_EQ(ringmoss_ui::wave_points(p, r, 64, 2, 0, 1.0f), sq);
    // the preview never leaves the middle 72 % of the rectangle
    p = ringmoss::first();
    p.drive = p.grit = 1;
    for (const Vec2 v : ringmoss_ui::wave_preview(p, r)) {
        EXPECT_GE(v.y, 70 - 36.0001f);
        EXPECT_LE(v.y, 70 + 36.0001f);
    }
}

// ------------------------------------------------------------ rules and tables

TEST(RingmossPanel, ControlTableCoversEveryParameterOnce) {
    std::multiset<std::size_t> seen;
    for (const auto& c : ringmoss_ui::controls()) seen.insert(c.index);
    for (std::size_t i = 0; i < ringmoss::param_count; ++i) EXPECT_EQ(seen.count(i), 1u) << ringmoss::PARAMS[i].label;
    EXPECT_EQ(seen.size(), ringmoss::param_count);
    // the second oscillator's knobs run Tune, Fine, Detune, Level
    std::vector<std::size_t> osc2;
    for (const auto& c : ringmoss_ui::controls())
        if (c.section == 1 && c.knob) osc2.push_back(c.index);
    EXPECT_EQ(osc2, (std::vector<std::size_t>{ix::osc2_tune, ix::osc2_fine, ix::osc2_detune, ix::osc2_level}));
    const float sums[3] = {20.0f, 18.4f, 19.8f};
    for (int row = 0; row < 3; ++row) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += ringmoss_ui::sections()[std::size_t(row * 4 + k)].weight;
        EXPECT_NEAR(s, sums[row], 1e-4);
    }
    EXPECT_STREQ(ringmoss_ui::short_label(ix::resonance), "Reso");
    EXPECT_STREQ(ringmoss_ui::short_label(ix::hype), "Hype") << "without a short label, the display name";
    EXPECT_STREQ(ringmoss_ui::description(ix::osc1_tune), "");
}

TEST(RingmossPanel, Rules) {
    struct Step {
        float rate, beat;
        int step;
    };
    for (const Step s : {Step{4, 3.30f, 13}, Step{0, 7.9f, 3}, Step{NAN, 4.1f, 2}, Step{6, 2.0f, 0}, Step{1, -1.0f, 15}})
        EXPECT_EQ(ringmoss_ui::gate_step(s.rate, s.beat), s.step) << s.rate << " at " << s.beat;
    struct Meter {
        float v;
        int count, lit;
    };
    for (const Meter m : {Meter{1, 20, 20}, Meter{0.5f, 20, 16}, Meter{0.0158f, 20, 0}, Meter{0, 20, 0}, Meter{1, 14, 14},
                          Meter{0.5f, 14, 11}, Meter{2, 14, 14}, Meter{NAN, 14, 0}})
        EXPECT_EQ(ringmoss_ui::lit_segments(m.v, m.count), m.lit) << m.v;
    struct Size {
        Vec2 room;
        bool fixed;
        float width, height, row, stage;
    };
    for (const Size s : {Size{{2000, 1000}, false, 1500, 764, 132, 330}, Size{{600, 400}, false, 780, 500, 104, 150},
                         Size{{300, 300}, true, 900, 170 + 12 + 350 + 26, 116.6667f, 170}}) {
        const auto L = ringmoss_ui::layout(s.room, s.fixed);
        EXPECT_FLOAT_EQ(L.width, s.width);
        EXPECT_NEAR(L.height, s.height, 1e-3);
        EXPECT_NEAR(L.row, s.row, 1e-3);
        EXPECT_FLOAT_EQ(L.stage, s.stage);
    }
    // the knob's travel: even in log frequency for the cutoff, whole numbers for tunings
    EXPECT_NEAR(ringmoss_ui::knob_value(ix::cutoff, 0.5f), 565.7f, 0.5f);
    EXPECT_FLOAT_EQ(ringmoss_ui::knob_value(ix::osc1_tune, 0.51f), 0);
    EXPECT_FLOAT_EQ(ringmoss_ui::knob_value(ix::filter_type, 0.6f), 2);
    EXPECT_FLOAT_EQ(ringmoss_ui::knob_position(ix::cutoff, 1e6f), 1);
    // the envelope picture's segments: 4 s each leaves the sustain 0.16 of the sum
    const auto w = ringmoss_ui::env_widths(4, 4, 4);
    EXPECT_NEAR(w[0], 0.28f, 1e-4);
    EXPECT_NEAR(w[2] / (w[0] + w[1] + w[2] + w[3]), 0.16f, 1e-4);
    EXPECT_FLOAT_EQ(ringmoss_ui::env_widths(0.001f, 0.001f, 0.001f)[0], 0.02f);
    EXPECT_FLOAT_EQ(ringmoss_ui::env_widths(40, 40, 40)[2], 0.08f) << "the sustain's floor";
    // the palette wraps and the hash stays in [0, 1)
    const auto a = ringmoss_ui::palette_phase(-0.2f), b = ringmoss_ui::palette_phase(0.8f);
    EXPECT_FLOAT_EQ(a.r, b.r);
    EXPECT_FLOAT_EQ(ringmoss_ui::palette_at(4.0f).g, 82);
    for (std::uint32_t s : {0u, 1u, 0xFFFFFFFFu, 12345u}) {
        EXPECT_GE(ringmoss_ui::hash01(s), 0.0f);
        EXPECT_LT(ringmoss_ui::hash01(s), 1.0f);
    }
    EXPECT_NE(ringmoss_ui::hash01(1), ringmoss_ui::hash01(2));
    // tooltips float above their control, held inside the panel
    struct Tip {
        float anchor_x, left;
    };
    const Rect P{{100, 0}, {900, 500}};
    for (const Tip t : {Tip{500, 450}, Tip{110, 106}, Tip{890, 794}})
        EXPECT_FLOAT_EQ(ringmoss_ui::tooltip_box({t.anchor_x, 200}, {100, 30}, P).min.x, t.left) << t.anchor_x;
    EXPECT_FLOAT_EQ(ringmoss_ui::tooltip_box({500, 200}, {100, 30}, P).max.y, 194);
}

// ------------------------------------------------------------ the panel alone

// Where the panel's parts lie, worked out from its placement: section `si`
// (rows of four, widths by weight), knob `i` of `n` in its knob area (or
// the left `share` of it), and cell `i` of `n` of its strip from fraction
// f0 to f1.
struct Geometry {
    ringmoss_ui::Placed at;
    Rect section(std::size_t si) const {
        const Rect& P = at.panel;
        const float y0 = P.min.y + at.stage + 20, hr = (P.max.y - 22 - y0 - 12) / 3;
        const std::size_t row = si / 4;
        float sum = 0;
        for (std::size_t k = 0; k < 4; ++k) sum += ringmoss_ui::sections()[row * 4 + k].weight;
        const float span = P.width() - 16 - 18;
        float x = P.min.x + 8;
        for (std::size_t k = 0; k < si % 4; ++k) x += span * ringmoss_ui::sections()[row * 4 + k].weight / sum + 6;
        const float top = y0 + float(row) * (hr + 6);
        return {{x, top}, {x + span * ringmoss_ui::sections()[si].weight / sum, top + hr}};
    }
    Vec2 knob(std::size_t si, std::size_t i, std::size_t n, float share = 1) const {
        const Rect s = section(si);
        const Rect k{{s.min.x + 4, s.min.y + 38}, {s.min.x + 4 + (s.width() - 8) * share - (share < 1 ? 3 : 0), s.max.y - 4}};
        return {k.min.x + k.width() / float(n) * (float(i) + 0.5f), k.min.y + 0.44f * k.height()};
    }
    Vec2 cell(std::size_t si, std::size_t i, std::size_t n, float f0 = 0, float f1 = 1) const {
        const Rect s = section(si);
        auto split = [&](float f) { return s.min.x + 8 + f * (s.width() - 16); };
        const float x0 = f0 == 0 ? s.min.x + 8 : split(f0) + 3, x1 = f1 == 1 ? s.max.x - 8 : split(f1) - 3;
        return {x0 + (x1 - x0) / float(n) * (float(i) + 0.5f), s.min.y + 24};
    }
};

// The club drawn at the top left of a 1200 x 800 area.
struct Club : Geometry {
    harness::Harness h;
    RingmossParams p = ringmoss::first();
    bool changed = false, committed = false;
    Club() {
        h.in.screen = {1200, 800};
        frame();
        at = *ringmoss_ui::placed(h.ctx, 7);
    }
    void draw(gui::Ui& ui) { ringmoss_ui::club(ui, p, 7, changed, committed, false); }
    void frame() {
        changed = committed = false;
        h.frame([&](gui::Ui& ui) { draw(ui); });
    }
    auto drawer() {
        return [this](gui::Ui& ui) { draw(ui); };
    }
    void drag(Vec2 from, float dy, std::uint8_t mods = gui::NoMods) {
        h.in.mods = mods;
        h.drag(from, from + Vec2{0, dy}, drawer(), 4);
        h.in.mods = gui::NoMods;
    }
};

TEST(RingmossPanel, PanelLiesWhereItsLayoutSays) {
    Club c;
    c.frame();
    const auto L = ringmoss_ui::layout({1190, 790}, false);
    EXPECT_EQ(c.at.panel.min, (Vec2{0, 0}));
    EXPECT_FLOAT_EQ(c.at.panel.width(), L.width);
    EXPECT_FLOAT_EQ(c.at.panel.height(), L.height);
    EXPECT_FLOAT_EQ(c.at.stage, L.stage);
    EXPECT_FALSE(c.changed || c.committed) << "drawing edits nothing";
}

// Knob drags: upward raises, a stepped parameter writes whole choices, Shift
// is five times finer, the end of a drag commits, a double click resets.
TEST(RingmossPanel, KnobDragsAndResets) {
    Club c;
    c.frame();
    const Vec2 cutoff = c.knob(3, 0, 5);
    c.p.cutoff = 100;
    const float before = c.p.cutoff;
    bool committed = false;
    c.h.move(cutoff);
    c.frame();
    c.h.press();
    c.frame();
    for (int i = 0; i < 5; ++i) {
        c.h.move(cutoff + Vec2{0, -19.0f * float(i + 1)});
        c.frame();
        EXPECT_FALSE(c.committed);
    }
    c.h.release();
    c.frame();
    committed = c.committed;
    EXPECT_GT(c.p.cutoff, before * 2) << "95 points up is about half the log range";
    EXPECT_TRUE(committed);
    const float pos = ringmoss_ui::knob_position(ix::cutoff, c.p.cutoff) - ringmoss_ui::knob_position(ix::cutoff, before);
    EXPECT_NEAR(pos, 95.0f / 190, 0.06f);

    // Shift: the same travel moves a fifth as far
    const float res0 = c.p.resonance;
    c.drag(c.knob(3, 1, 5), -60, gui::Shift);
    EXPECT_NEAR(c.p.resonance - res0, 60.0f / 950, 0.02f);

    // the filter envelope's bipolar knob down, then a reset by double click
    c.drag(c.knob(3, 2, 5), 400);
    EXPECT_FLOAT_EQ(c.p.filter_env, -1);
    c.h.click(c.knob(3, 2, 5), c.drawer());
    c.changed = c.committed = false;
    c.h.move(c.knob(3, 2, 5));
    c.h.press();
    c.h.frame(c.drawer());
    c.h.release();
    c.h.frame(c.drawer());
    EXPECT_FLOAT_EQ(c.p.filter_env, ringmoss::PARAMS[ix::filter_env].def);
    EXPECT_TRUE(c.committed);

    // a tuning knob and a stepped one write whole numbers
    for (float dy : {-23.0f, 61.0f}) {
        c.drag(c.knob(0, 0, 5), dy);
        EXPECT_EQ(c.p.osc1_tune, std::round(c.p.osc1_tune));
        c.drag(c.knob(10, 2, 6), dy);
        EXPECT_EQ(c.p.delay_div, std::round(c.p.delay_div));
    }
}

// Pills and switches set their parameter at a click; the LFO's first knob
// follows the sync switch; the gate chooser wraps; HYPE drags and resets.
TEST(RingmossPanel, PillsSwitchesGateAndHype) {
    Club c;
    c.frame();
    c.h.click(c.cell(0, 5, 6), c.drawer());
    EXPECT_EQ(c.p.osc1_wave, 5) << "Sine";
    c.h.click(c.cell(3, 4, 5), c.drawer());
    EXPECT_EQ(c.p.filter_type, 4) << "Acid";
    c.h.click(c.cell(7, 2, 6, 0.42f, 1), c.drawer());
    EXPECT_EQ(c.p.chord, 2) << "Octave";
    // the sync switch, and the first LFO knob then edits the division
    c.p.lfo_sync = 0.5f;
    const float rate = c.p.lfo_rate, div = c.p.lfo_div;
    c.h.click(c.cell(6, 0, 1, 0.78f, 1), c.drawer());
    EXPECT_EQ(c.p.lfo_sync, 1) << "0.5 is off, so a click turns it on";
    c.drag(c.knob(6, 0, 4), -130);
    EXPECT_EQ(c.p.lfo_rate, rate);
    EXPECT_GT(c.p.lfo_div, div);
    c.h.click(c.cell(8, 0, 1, 0, 0.22f), c.drawer());
    EXPECT_EQ(c.p.arp, 1);

    // the gate chooser: left of Chop is Hands Up, the name of Hands Up steps to Chop
    const Rect g = c.section(9);
    const float box_right = g.min.x + 8 + 0.4f * (g.width() - 16) - 4.5f;
    c.p.gate_pattern = 0;
    c.h.click({g.min.x + 9.5f + 9, g.min.y + 24}, c.drawer());
    EXPECT_EQ(c.p.gate_pattern, 7);
    c.h.click({(g.min.x + 9.5f + box_right) / 2, g.min.y + 24}, c.drawer());
    EXPECT_EQ(c.p.gate_pattern, 0);
    c.h.click({box_right - 9, g.min.y + 24}, c.drawer());
    EXPECT_EQ(c.p.gate_pattern, 1);

    // HYPE: 85 points up is half its range; a double click puts it back to 0
    const Rect o = c.section(11);
    const Rect ka{{o.min.x + 4, o.min.y + 38}, {o.max.x - 4, o.max.y - 4}};
    const float left = ka.min.x + 0.62f * ka.width() + 3;
    const Vec2 hype{(left + ka.max.x) / 2, ka.min.y + 0.46f * ka.height()};
    c.p.hype = 0;
    c.drag(hype, -85);
    EXPECT_NEAR(c.p.hype, 0.5f, 0.06f);
    c.h.click(hype, c.drawer());
    c.h.move(hype);
    c.h.press();
    c.h.frame(c.drawer());
    c.h.release();
    c.committed = false;
    c.h.frame(c.drawer());
    EXPECT_EQ(c.p.hype, 0);
}

// Two tracks keep their own memory; a track's animation record is made
// with 80 floor tiles and 40 wall lights, and its clock capped at 0.2 s.
TEST(RingmossPanel, MemoryPerTrack) {
    Club c;
    c.frame();
    const auto* m7 = c.h.ctx.find<ringmoss_ui::Anim>(gui::Id::root().with("rgm-anim").with(std::uint64_t(7)));
    ASSERT_TRUE(m7);
    EXPECT_EQ(m7->bars.size(), 80u);
    EXPECT_EQ(m7->lights.size(), 40u);
    // the stage's clock: the last frame's time while the synth sounds, the
    // first frame's while it stands still
    const double first = 0, last = c.h.in.time - 1.0 / 60.0;
    EXPECT_TRUE(m7->last_time == first || m7->last_time == last) << m7->last_time;
    EXPECT_FALSE(c.h.ctx.find<ringmoss_ui::Anim>(gui::Id::root().with("rgm-anim").with(std::uint64_t(8))));
}

// The stage's memory: one voice at note 60 raises the wall around column
// 17 and floor column 8 in all five rows by their depth; silence lets both
// fall; the phases run on with the frame's time.
TEST(RingmossStage, LightsAndFloorFollowTheVoices) {
    harness::Harness h;
    h.in.screen = {1000, 400};
    ringmoss::Shown s;
    for (auto& v : s.voices) v.note = -1;
    s.voices[3] = {60, 1.0f};
    ringmoss_ui::Anim m;
    m.bars.assign(80, 0.0f);
    const RingmossParams p;
    auto stage = [&](float dt) {
        h.frame([&](gui::Ui& ui) { ringmoss_ui::draw_stage(ui, {{0, 0}, {1000, 300}}, p, s, m, 1.0f, dt, 0.0f, 0.0f); });
    };
    stage(0.2f);
    ASSERT_EQ(m.lights.size(), 40u);
    EXPECT_EQ(std::max_element(m.lights.begin(), m.lights.end()) - m.lights.begin(), 17);
    const float rise = 1 - std::exp(-25 * 0.2f);
    EXPECT_NEAR(m.lights[17], 0.8f * std::exp(-(17 - 36.0f / 84 * 40) * (17 - 36.0f / 84 * 40) / 18) * rise, 1e-4);
    const float depth[5] = {1, 0.88f, 0.76f, 0.64f, 0.52f};
    for (int r = 0; r < 5; ++r) {
        EXPECT_NEAR(m.bars[std::size_t(r * 16 + 8)], depth[r] * (1 - std::exp(-30 * 0.2f)), 1e-4) << "row " << r;
        EXPECT_EQ(m.bars[std::size_t(r * 16 + 7)], 0) << "the neighbours stay dark";
    }
    EXPECT_NEAR(m.phase_a, 0.35f * 0.2f, 1e-6) << "the ball turns at 0.35 rad/s in silence without HYPE";
    // a note past the shown range counts as its last column
    s.voices[3] = {200, 1.0f};
    m = {};
    m.bars.assign(80, 0.0f);
    stage(0.2f);
    EXPECT_EQ(std::max_element(m.lights.begin(), m.lights.end()) - m.lights.begin(), 39);
    EXPECT_GT(m.bars[15], 0.9f);
    // silence: both fall at their own rates
    const float wall = m.lights[39], tile = m.bars[15];
    s.voices[3] = {-1, 0};
    stage(0.1f);
    EXPECT_NEAR(m.lights[39], wall * std::exp(-2.2f * 0.1f), 1e-5);
    EXPECT_NEAR(m.bars[15], tile * std::exp(-3.5f * 0.1f), 1e-5);
}

// ------------------------------------------------------------ the editor on a track

constexpr std::int64_t RATE = 48000, BEAT = 24000;

struct Rig {
    nullapp::Scope s{"ringmoss-editor"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;
    std::uint64_t track = 0;
    Rig() {
        setup::project(*a).sample_rate = RATE;
        RingmossParams p = ringmoss::first();
        p.delay_mix = p.reverb = p.chorus = 0;
        p.pump = 0;
        track = setup::project(*a).add_instrument_track(instrument::Instrument::of(p));
        model::Clip c;
        c.id = setup::project(*a).next_id++;
        c.len = 4 * BEAT;
        c.notes = std::make_shared<const std::vector<midi::Note>>(std::vector<midi::Note>{{57, 100, 0, 2 * BEAT}});
        setup::project(*a).track(track)->clips.push_back(c);
        a->selected_track = track;
        setup::commit(*a);
        h.in.screen = {1400, 900};
    }
    const RingmossParams& params() const { return *a->project.track(track)->instrument->record<RingmossParams>(); }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
    auto drawer() {
        return [this](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); };
    }
    void frame() { h.frame(drawer()); }
    std::vector<float> render() const { return engine::bounce_tracks(a->project, {track}, BEAT / 2, BEAT, false).at(0).left; }
    double rms() const { return nullapp::rms(render()); }
    // The share of the sound's energy above 1.5 kHz.
    double brightness() const {
        const std::vector<float> v = render();
        return sig::band_energy(v, 1500, 10000, RATE, 0, 2048) / sig::band_energy(v, 50, 10000, RATE, 0, 2048);
    }
};

// The panel's knobs and pills are heard in the track's sound, each gesture one undo step.
TEST(RingmossEditor, ControlsChangeTheRunningSound) {
    Rig r;
    r.frame();
    r.frame();
    const auto at = ringmoss_ui::placed(r.h.ctx, r.track);
    ASSERT_TRUE(at);
    const Geometry g{*at};
    const double loud = r.rms(), bright = r.brightness();
    ASSERT_GT(loud, 0.01);
    const std::size_t steps = r.steps();
    // the master knob (OUTPUT's third knob, in the left 0.62 of its area) all the way down
    const Vec2 master = g.knob(11, 2, 3, 0.62f);
    r.h.drag(master, master + Vec2{0, 260}, r.drawer(), 8);
    EXPECT_EQ(r.params().master, 0);
    EXPECT_EQ(r.steps(), steps + 1) << "one gesture, one undo step";
    EXPECT_LT(r.rms(), loud * 0.01) << "the master at 0 silences the track";
    r.a->session.undo();
    EXPECT_NEAR(r.rms(), loud, loud * 1e-3);

    // OSC 1 as a sine: the same note loses its upper partials
    r.h.click(g.cell(0, 5, 6), r.drawer());
    EXPECT_EQ(r.params().osc1_wave, 5);
    EXPECT_EQ(r.steps(), steps + 1) << "the undone step is replaced by the click's";
    EXPECT_LT(r.brightness(), bright * 0.1) << "a sine has no upper partials to speak of";
}

// The bar's SAVE form stores a user sound and the status says so; the
// sound is then in the library and loads again from it; a new sound shows
// "New sound" and is not edited.
TEST(RingmossEditor, SavesAndLoadsUserSounds) {
    nullapp::Scope s{"ringmoss-lib"};
    harness::Harness h;
    h.in.screen = {1400, 900};
    RingmossParams p;
    std::string status;
    bool changed = false, committed = false;
    auto draw = [&](gui::Ui& ui) { skin::with([&] { ringmoss_ui::editor(ui, status, p, 3, changed, committed); }); };
    ringmoss_presets::user().refresh();
    h.frame(draw);
    EXPECT_FALSE(ringmoss_presets::user().edited(p));
    // SAVE sits below BROWSE beside the plate and the step keys; the form
    // starts with the shown name in "My Sounds"
    h.click({26 + 4 + 300 + 4 + 26 + 6 + 29, 22 + 9}, draw);
    // the form's name field, primed with the default name, takes the keyboard
    h.ctx.focus(gui::Id::root().with("lib-save-field").with(std::string_view("Ringmoss")).with(std::uint64_t(3)));
    h.type(" Test");
    h.frame(draw);
    h.key(gui::Key::Enter);
    committed = false;
    h.frame(draw);
    ASSERT_TRUE(committed) << status;
    EXPECT_EQ(p.patch, "My Sounds/New sound Test");
    EXPECT_EQ(status, "Saved Ringmoss sound New sound Test");
    const std::string root = ringmoss_presets::user().root();
    EXPECT_TRUE(fs::exists(fs::path(root) / "My Sounds" / "New sound Test.json")) << root;
    const auto found = ringmoss_presets::user().find(p.patch);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->eq(p));

    // a changed sound is edited; REVERT-like loading of the key puts it back
    p.cutoff = 123;
    EXPECT_TRUE(ringmoss_presets::user().edited(p));
    // the next sound of the bar's list (every sound: the last wraps to the first), then back by the previous key
    h.ctx.data<instrument_ui::LibFilter>(gui::Id::root().with("lib-filter").with(std::string_view("Ringmoss"))) = {"All", ""};
    committed = false;
    h.click({26 + 4 + 300 + 4 + 13, 20}, draw);
    ASSERT_TRUE(committed);
    EXPECT_NE(p.patch, "My Sounds/New sound Test");
    EXPECT_EQ(status, "Loaded " + p.patch.substr(p.patch.rfind('/') + 1));
    h.click({13, 20}, draw);
    EXPECT_EQ(p.patch, "My Sounds/New sound Test");
    EXPECT_EQ(p.cutoff, found->cutoff) << "loaded as saved";

    // the browser: its search takes the keyboard as it opens, Enter loads the first match and closes it
    h.click({26 + 4 + 300 + 4 + 13, 20}, draw);
    ASSERT_NE(p.patch, "My Sounds/New sound Test");
    const gui::Id browsing = gui::Id::root().with("rgm-browsing").with(std::uint64_t(3));
    h.ctx.data<bool>(browsing) = true;
    const gui::Id anim = gui::Id::root().with("rgm-anim").with(std::uint64_t(3));
    const double drawn = h.ctx.data<ringmoss_ui::Anim>(anim).last_time;
    h.frame(draw);
    EXPECT_EQ(h.ctx.data<ringmoss_ui::Anim>(anim).last_time, drawn) << "the panel is not drawn while browsing";
    h.type("sound test");
    h.frame(draw);
    committed = false;
    h.key(gui::Key::Enter);
    h.frame(draw);
    EXPECT_TRUE(committed);
    EXPECT_EQ(p.patch, "My Sounds/New sound Test");
    EXPECT_EQ(status, "Loaded New sound Test");
    EXPECT_FALSE(h.ctx.data<bool>(browsing)) << "and closes";
    // the library's folder was made under a test's home on first use
    fs::remove_all(root);
}

}  // namespace ringmoss_editor_tests
