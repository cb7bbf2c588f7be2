// The pictures of the Ferrovox boxes, measured: the arithmetic each draws,
// and what it paints, read back from the meshes of a headless frame.
#include <gtest/gtest.h>

#include <cmath>

#include "../gui/harness.hpp"
#include "instruments/ferrovox/wavetable.hpp"
#include "ui/instruments/ferrovox/pages.hpp"
#include "ui/instruments/ferrovox/views.hpp"
#include "ui/kit/finish.hpp"

namespace fvx_views {

using gui::Vec2;

// The vertices painted in exactly `colour` in the last frame.
std::vector<Vec2> painted_in(const harness::Harness& h, gui::Rgba colour) {
    const studio::Packed want = skin::packed(colour);
    std::vector<Vec2> out;
    for (const auto& e : h.sink.entries)
        for (const auto& v : e.mesh.vertices)
            if (v.color == want) out.push_back(v.pos);
    return out;
}

TEST(FerrovoxViews, ReverbLevelsAndCaptions) {
    nebulo::Nebulo n;
    n.decay = 2;
    n.predelay = 0.1f;
    EXPECT_EQ(instrument_ui::reverb_level(n, -0.01f), 0.0f) << "silent through the pre-delay";
    EXPECT_NEAR(instrument_ui::reverb_level(n, 0.01f), 0.5f * std::pow(10.0f, -0.015f), 1e-5) << "a 20 ms onset";
    EXPECT_NEAR(instrument_ui::reverb_level(n, 2.0f), 1e-3, 1e-6) << "60 dB down after the decay time";
    EXPECT_FLOAT_EQ(instrument_ui::reverb_span(n), 2.7f);
    n.decay = 0.01f;
    EXPECT_NEAR(instrument_ui::reverb_level(n, 0.1f), 1e-3, 1e-6) << "a decay under 0.1 s counts as 0.1 s";
    n.decay = 2;
    n.mode = nebulo::Mode::Swell;
    EXPECT_NEAR(instrument_ui::reverb_level(n, 0.45f), 0.5f * std::pow(10.0f, -0.675f), 1e-5) << "swells over 0.9 s";
    n.mode = nebulo::Mode::Bloom;
    n.size = 0.5f;
    EXPECT_NEAR(instrument_ui::reverb_level(n, 0.275f), std::pow(0.5f, 0.7f) * std::pow(10.0f, -0.4125f), 1e-5);
    n.freeze = true;
    EXPECT_EQ(instrument_ui::reverb_level(n, 0.55f), 1.0f) << "frozen, it holds at full level";
    EXPECT_EQ(instrument_ui::reverb_level(n, 500.0f), 1.0f);
    EXPECT_EQ(instrument_ui::reverb_caption(n), "frozen: holds forever");
    n.freeze = false;
    n.decay = 3.5f;
    struct Case {
        std::uint8_t mode;
        const char* caption;
    };
    const Case cases[] = {{0, "a tight, natural room  \xC2\xB7  3.5 s"},
                          {1, "a big concert hall  \xC2\xB7  3.5 s"},
                          {3, "the boing of a spring tank  \xC2\xB7  3.5 s"},
                          {6, "the tail climbs in pitch into a halo  \xC2\xB7  3.5 s"},
                          {7, "notes fade into the reverb, no attack  \xC2\xB7  3.5 s"},
                          {200, "notes fade into the reverb, no attack  \xC2\xB7  3.5 s"}};
    for (const Case& c : cases) {
        n.mode = nebulo::Mode(c.mode);
        EXPECT_EQ(instrument_ui::reverb_caption(n), c.caption) << int(c.mode);
    }
}

TEST(FerrovoxViews, OutputBandResponse) {
    struct Case {
        float f, low, high, db;
    };
    const Case cases[] = {
        {1000, 20, 20000, 0},            // both cuts off: flat
        {20, 21, 19500, 0},              // at the ends of their sweeps they are still off
        {500, 500, 20000, -3.0103f},     // a 2-pole cut is 3 dB down at its frequency
        {4000, 20, 4000, -3.0103f},
        {50, 500, 20000, -36},           // far under the low cut: held to -36
        {1000, 100, 10000, 20 * std::log10(100.0f / std::sqrt(200.06f + 99.0f * 99.0f)) +
                               20 * std::log10(1 / std::sqrt(0.02f + 0.99f * 0.99f))},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(instrument_ui::band_db(c.f, c.low, c.high), c.db, 0.01) << c.f << " Hz, cuts " << c.low << " and " << c.high;
    EXPECT_EQ(instrument_ui::band_caption(0), "width 100%");
    EXPECT_EQ(instrument_ui::band_caption(1), "width 220%");

    // drawn: with both cuts off, a flat line 6/42 of the plot below its top
    harness::Harness h;
    const gui::Rgba colour{0xE6, 0xE6, 0xF0, 255};
    h.frame([&](gui::Ui& ui) { instrument_ui::band_view(ui, colour, {300, 74}, 20, 20000, 0); });
    const std::vector<Vec2> line = painted_in(h, colour);
    ASSERT_GT(line.size(), 100u);
    const float flat = 6 + 62.0f * 6 / 42;
    for (const Vec2 v : line) EXPECT_NEAR(v.y, flat, 1.0f);
}

TEST(FerrovoxViews, ReverbViewDrawsTheRecord) {
    const gui::Rgba colour{0x78, 0xAA, 0xFF, 255};
    harness::Harness h;
    nebulo::Nebulo n;
    n.on = true;
    n.decay = 1;
    n.predelay = 0;
    auto draw = [&] { h.frame([&](gui::Ui& ui) { instrument_ui::reverb_view(ui, n, colour, {404, 46}); }); };
    // the span is 2 s over 396 points: up within 20 ms, 60 dB down by x 202
    draw();
    std::vector<Vec2> curve = painted_in(h, colour);
    ASSERT_GT(curve.size(), 300u);
    float peak = 1e9f;
    for (const Vec2 v : curve) {
        if (v.x < 12) peak = std::min(peak, v.y);
        if (v.x > 210) {
            EXPECT_GT(v.y, 39.5f) << "silent after the decay, at " << v.x;
        }
    }
    EXPECT_LT(peak, 5 + 36 * 0.15f) << "the onset reaches the top";
    n.freeze = true;
    draw();
    curve = painted_in(h, colour);
    for (const Vec2 v : curve)
        if (v.x > 12) {
            EXPECT_LT(v.y, 7.5f) << "frozen, it holds at full level, at " << v.x;
        }
    // switched off, the curve is grey: nothing in the colour
    n.on = false;
    draw();
    EXPECT_TRUE(painted_in(h, colour).empty());
    // shimmer adds its fourteen dots while on
    n.on = true;
    n.freeze = false;
    n.mode = nebulo::Mode::Shimmer;
    draw();
    EXPECT_FALSE(painted_in(h, device::WHITE).empty());
}

TEST(FerrovoxViews, SignalChainBlocks) {
    synth::SynthParams p = synth::SynthParams::defaults();
    p.pedals.clear();
    p.nebulo.on = false;
    p.out.amount = 0.75f;
    auto labels = [](const synth::SynthParams& s) {
        std::vector<std::string> out;
        for (const auto& b : instrument_ui::chain_blocks(s)) out.push_back(b.label + (b.on ? "+" : "-"));
        return out;
    };
    EXPECT_EQ(labels(p), (std::vector<std::string>{"Voices+", "Nebulo-", "Output+"}));
    EXPECT_EQ(instrument_ui::chain_summary(p), "0 of 0 pedals on  \xC2\xB7  reverb off  \xC2\xB7  FX amount 75%");
    p.pedals = {synthfx::Pedal::make(synthfx::PedalKind::Phaser, 0.3f, 0.5f, 0.5f, 0.5f, true),
                synthfx::Pedal::make(synthfx::PedalKind::Fuzz, 0.3f, 0.5f, 0.5f, 0.5f, false),
                synthfx::Pedal::make(synthfx::PedalKind::TapeEcho, 0.3f, 0.5f, 0.5f, 0.5f, true)};
    p.nebulo.on = true;
    EXPECT_EQ(labels(p), (std::vector<std::string>{"Voices+", "Phaser+", "Fuzz-", "Tape Echo+", "Nebulo+", "Output+"}));
    EXPECT_EQ(instrument_ui::chain_summary(p), "2 of 3 pedals on  \xC2\xB7  reverb on  \xC2\xB7  FX amount 75%");
    EXPECT_TRUE(instrument_ui::chain_blocks(p)[1].colour == instrument_ui::pedal_colour(synthfx::PedalKind::Phaser));
}

TEST(FerrovoxViews, UnisonStems) {
    const gui::Rect plot{{14, 8}, {286, 38}};
    // seven voices with no spread stand on the centre line, raised by the detune
    std::vector<Vec2> tips = instrument_ui::unison_tips(plot, 7, 0.5f, 0);
    ASSERT_EQ(tips.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(tips[i].x, 150.0f);
        EXPECT_NEAR(tips[i].y, 23 - 15 * 0.5f * (float(i) / 3 - 1), 1e-4);
    }
    // full spread reaches the plot's edges; a detune past 1 counts as 1
    tips = instrument_ui::unison_tips(plot, 3, 4, 1);
    EXPECT_EQ(tips.front().x, 14.0f);
    EXPECT_EQ(tips.back().x, 286.0f);
    EXPECT_EQ(tips.front().y, 38.0f);
    EXPECT_EQ(tips.back().y, 8.0f);
    for (const int voices : {0, 1}) {
        tips = instrument_ui::unison_tips(plot, voices, 1, 1);
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0].x, 150.0f);
        EXPECT_EQ(tips[0].y, 23.0f);
    }
    // drawn: the dots in the colour, all on the centre line without spread
    harness::Harness h;
    const gui::Rgba colour{0xFF, 0x8C, 0x3C, 255};
    h.frame([&](gui::Ui& ui) { instrument_ui::unison_view(ui, 7, colour, {300, 46}, 0.8f, 0); });
    const std::vector<Vec2> dots = painted_in(h, colour);
    ASSERT_FALSE(dots.empty());
    float low = 1e9f, high = -1e9f;
    for (const Vec2 v : dots) {
        EXPECT_NEAR(v.x, 150.0f, 3.5f);
        low = std::min(low, v.y);
        high = std::max(high, v.y);
    }
    EXPECT_NEAR(high - low, 15 * 0.8f * 2 + 6, 1.5f) << "spanning the detune's height, dot radius on either end";
}

// The frame stack read from the table store itself: curve i blends the two
// frames about 31i/23 of level 2, each point its sample at the phase.
TEST(FerrovoxViews, WavetableStackIsTheStoredFrames) {
    EXPECT_EQ(instrument_ui::table_lit_curve(0), 0);
    EXPECT_EQ(instrument_ui::table_lit_curve(1), 23);
    EXPECT_EQ(instrument_ui::table_lit_curve(0.5f), 12);
    EXPECT_EQ(instrument_ui::table_lit_curve(-3), 0);
    EXPECT_EQ(instrument_ui::table_lit_curve(7), 23);
    const gui::Rect r{{0, 0}, {400, 140}};
    const std::vector<float>& store = wavetable::tables();
    const float Wu = 372, Hu = 116, Hc = 0.22f * Hu;
    struct Case {
        std::uint8_t table;
        int curve;
    };
    for (const Case c : {Case{0, 0}, Case{3, 23}, Case{5, 11}, Case{9, 17}}) {
        const std::vector<Vec2> pts = instrument_ui::table_curve(r, c.table, c.curve);
        ASSERT_EQ(pts.size(), 97u);
        const std::size_t t = std::min<std::size_t>(c.table, 7);
        const double q = std::clamp(c.curve / 23.0, 0.0, 1.0) * 31;
        const std::size_t f = std::min<std::size_t>(std::size_t(q), 30);
        const double base = 128 - Hc - 0.45 * Hu * c.curve / 24;
        for (const int j : {0, 24, 48, 72, 96}) {
            const std::size_t s = std::size_t(j) * 1024 / 96 % 1024;  // these phases fall on samples
            const double a = store[wavetable::index(t, f, 2, s)], b = store[wavetable::index(t, f + 1, 2, s)];
            const double want = a + (q - double(f)) * (b - a);
            EXPECT_NEAR(pts[std::size_t(j)].y, base - Hc * want, 1e-3) << int(c.table) << " curve " << c.curve << " point " << j;
            EXPECT_NEAR(pts[std::size_t(j)].x, 14 + 0.22 * Wu * c.curve / 24 + 0.78 * Wu * j / 96, 1e-3);
        }
    }
    synth::Osc o;
    o.table = 3;
    o.pos = 0.5f;
    EXPECT_EQ(instrument_ui::table_caption(o), "Organ  \xC2\xB7  frame 13/24");
    o.table = 40;
    o.pos = 1;
    EXPECT_EQ(instrument_ui::table_caption(o), "Fold  \xC2\xB7  frame 24/24");
}

// The wander over a 292 x 62 plot: flat with nothing set, raised by the
// drift, a sine of 2.4 cycles for the wobble, and for the jitter a random
// target the line moves a third of the way towards each point, the same on
// every draw.
TEST(FerrovoxViews, PitchWanderFromItsSettings) {
    const gui::Rect plot{{4, 6}, {296, 68}};
    const float mid = 37, H = 62;
    std::vector<Vec2> pts = instrument_ui::wander_points(plot, 0, 0, 0);
    ASSERT_EQ(pts.size(), 292u) << "one point a pixel";
    for (std::size_t i = 0; i < pts.size(); ++i) {
        EXPECT_EQ(pts[i].x, 4.0f + float(i));
        EXPECT_EQ(pts[i].y, mid);
    }
    pts = instrument_ui::wander_points(plot, 0, 0, 1);
    for (const Vec2 v : pts) EXPECT_NEAR(v.y, mid - 0.072f * H, 1e-4) << "the drift holds the pitch off centre";
    pts = instrument_ui::wander_points(plot, 0, 1, 0);
    float top = 1e9f;
    for (const Vec2 v : pts) top = std::min(top, v.y);
    EXPECT_NEAR(top, mid - 0.3f * H, 0.01f);
    std::size_t at = 0;
    while (pts[at].y > top + 0.01f) ++at;
    EXPECT_NEAR(float(at), 292 / 9.6f, 1.0f) << "the first crest a quarter of a 2.4-cycle wave in";
    EXPECT_NEAR(pts[146].y, mid - 0.3f * H * std::sin(2.4f * float(M_PI)), 0.01f);

    // the first target comes from the generator's first two numbers
    std::uint64_t x = 0x2545F4914F6CDD1Dull;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return double(x >> 11) / 9007199254740992.0;
    };
    const double w = (2 * next() - 1) * 0.4, u2 = next();
    const int hold = int(u2 * 9) + 4;
    pts = instrument_ui::wander_points(plot, 1, 0, 0);
    ASSERT_GE(hold, 4);
    for (int i = 0; i < hold; ++i)
        EXPECT_NEAR(pts[std::size_t(i)].y, mid - H * w * (1 - std::pow(0.65, i + 1)), 1e-3) << "held for " << hold << ", point " << i;
    float low = 1e9f, high = -1e9f;
    for (const Vec2 v : pts) low = std::min(low, v.y), high = std::max(high, v.y);
    EXPECT_GE(low, mid - 0.4f * H - 1e-3f);
    EXPECT_LE(high, mid + 0.4f * H + 1e-3f);
    EXPECT_GT(high - low, 0.2f * H) << "the jitter moves";
    const std::vector<Vec2> again = instrument_ui::wander_points(plot, 1, 0, 0);
    for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(again[i].y, pts[i].y);
    EXPECT_TRUE(instrument_ui::wander_points({{4, 6}, {4.5f, 68}}, 1, 1, 1).empty()) << "no plot, no line";

    // drawn: the wander in the colour, over a screen of the given size
    harness::Harness h;
    const gui::Rgba colour{0x78, 0xDC, 0xC8, 255};
    h.frame([&](gui::Ui& ui) { instrument_ui::pitch_wander(ui, colour, {300, 74}, 0, 0, 0.5f); });
    const std::vector<Vec2> line = painted_in(h, colour);
    ASSERT_GT(line.size(), 200u);
    for (const Vec2 v : line) {
        EXPECT_NEAR(v.y, mid - 0.036f * H, 1.0f);
        EXPECT_GE(v.x, 3.0f);
        EXPECT_LE(v.x, 297.0f);
    }
}

// The envelope's shape in seconds and levels, and the picture it makes.
TEST(FerrovoxViews, ModEnvelopeShape) {
    synth::ModEnv e;
    e.delay = 0.1f;
    e.a = 0.2f;
    e.hold = 0.3f;
    e.d = 0.4f;
    e.s = 0.5f;
    e.r = 0.6f;
    struct Case {
        float curve, half;  // the curve, and its value half way through a segment
    };
    for (const Case c : {Case{0, 0.5f}, Case{0.5f, 0.875f}, Case{-0.5f, 0.125f}, Case{1, 1 - 1 / 32.0f}}) {
        e.curve = c.curve;
        const std::vector<Vec2> q = instrument_ui::mod_env_shape(e);
        ASSERT_EQ(q.size(), 76u);
        EXPECT_EQ(q[0].x, 0.0f);
        EXPECT_EQ(q[1].x, 0.1f) << "silent through the delay";
        EXPECT_EQ(q[1].y, 0.0f);
        EXPECT_NEAR(q[13].x, 0.2f, 1e-6);
        EXPECT_NEAR(q[13].y, c.half, 1e-5) << "attack half way, curve " << c.curve;
        EXPECT_NEAR(q[26].x, 0.6f, 1e-6) << "the hold ends at 0.6 s";
        EXPECT_EQ(q[26].y, 1.0f);
        EXPECT_NEAR(q[38].y, 1 - 0.5f * c.half, 1e-5) << "decay half way";
        EXPECT_NEAR(q[51].x, 0.6f + 0.4f + 0.3f, 1e-5) << "a sustain a quarter of attack, decay and release";
        EXPECT_EQ(q[51].y, 0.5f);
        EXPECT_NEAR(q[63].y, 0.5f * (1 - c.half), 1e-5) << "release half way";
        EXPECT_NEAR(q[75].x, 1.9f, 1e-5);
        EXPECT_NEAR(q[75].y, 0.0f, 1e-6);
    }

    // every time at 0: 0.05 s of sustain across the whole width
    harness::Harness h;
    const synth::ModEnv zero{0, 0, 0, 0, 0.25f, 0, 0.5f};
    EXPECT_NEAR(instrument_ui::mod_env_shape(zero).back().x, 0.05f, 1e-7);
    h.frame([&](gui::Ui& ui) { instrument_ui::mod_env_view(ui, zero, {300, 74}); });
    // the glow's core, a lighter shade of the finish's screen colour
    const std::vector<Vec2> line = painted_in(h, studio::lighten(skin::current().screen, 0.25f));
    ASSERT_GT(line.size(), 20u);
    // the attack and decay stand at the left edge, the release at the right,
    // and between them one straight stretch of sustain
    const float sustain_y = 66 - 58 * 0.25f;
    float left_top = 1e9f, left_bottom = -1e9f, right_top = 1e9f, right_bottom = -1e9f;
    for (const Vec2 v : line) {
        const bool left = std::abs(v.x - 8) < 3, right = std::abs(v.x - 292) < 3;
        EXPECT_TRUE(left || right) << "a corner of the line at " << v.x << ", " << v.y;
        float& top = left ? left_top : right_top;
        float& bottom = left ? left_bottom : right_bottom;
        top = std::min(top, v.y);
        bottom = std::max(bottom, v.y);
    }
    EXPECT_NEAR(left_top, 8, 2) << "the attack reaches full level";
    EXPECT_NEAR(left_bottom, 66, 2);
    EXPECT_NEAR(right_top, sustain_y, 2) << "the sustain reaches the right edge";
    EXPECT_NEAR(right_bottom, 66, 2) << "and the release falls to silence there";
}

// The wavetable drop-down: 86 wide with its hover text, its list the eight
// tables in order; a pick sets the index and the flag and nothing else.
TEST(FerrovoxViews, TablePickChoosesATable) {
    harness::Harness h;
    const gui::Id source = gui::Id::root().with("t1");
    std::uint8_t table = 40;
    bool changed = false;
    auto draw = [&](gui::Ui& ui) { instrument_ui::table_pick(ui, source, table, changed); };
    std::vector<gui::Context::Interaction> seen;
    h.ctx.interactions = &seen;
    h.frame(draw);
    h.ctx.interactions = nullptr;
    ASSERT_FALSE(seen.empty());
    for (const auto& i : seen) {
        EXPECT_FLOAT_EQ(i.rect.width(), 86);
        EXPECT_FLOAT_EQ(i.rect.height(), 18);
    }
    const auto face = harness::find_hover(h, "The wavetable: the Pos knob moves through its frames", draw, {{0, 0}, {100, 20}});
    ASSERT_TRUE(face);
    EXPECT_EQ(h.out.tooltip, "The wavetable: the Pos knob moves through its frames");
    EXPECT_FALSE(changed);
    h.click(*face, draw);
    ASSERT_TRUE(h.ctx.any_popup());
    const std::vector<gui::Rect> rows = harness::popup_rows(h, [&] { h.frame(draw); });
    ASSERT_EQ(rows.size(), 8u);
    h.click(rows[7].center(), draw);
    EXPECT_EQ(table, 40) << "an index past the list shows as Fold: picking Fold again changes nothing";
    EXPECT_FALSE(changed);
    h.click(*face, draw);
    h.click(harness::popup_rows(h, [&] { h.frame(draw); })[2].center(), draw);
    EXPECT_EQ(table, 2);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(h.ctx.any_popup());
}

// The MIX preview: silent with nothing in the mix, the first oscillator's
// own wave when it is all there is, the sub a square an octave down, and
// the second oscillator read at its pitch above the first.
TEST(FerrovoxViews, MixPreview) {
    synth::SynthParams p = synth::SynthParams::defaults();
    p.osc1.level = p.osc2.level = p.sub = p.ring = p.noise = 0;
    for (const float x : {0.0f, 0.13f, 0.5f, 0.77f}) EXPECT_EQ(instrument_ui::mix_value(p, x), 0.0f) << x;
    p.osc1.wave = synth::Wave::Triangle;
    p.osc1.level = 1;
    for (const float x : {0.0f, 0.13f, 0.5f, 0.77f})
        EXPECT_FLOAT_EQ(instrument_ui::mix_value(p, x), instrument_ui::osc_value(p.osc1, 2 * x)) << x;
    p.osc1.level = 0;
    p.sub = 0.5f;
    EXPECT_FLOAT_EQ(instrument_ui::mix_value(p, 0.2f), 0.5f);
    EXPECT_FLOAT_EQ(instrument_ui::mix_value(p, 0.7f), -0.5f);
    p.sub = 0;
    p.osc2.wave = synth::Wave::Sine;
    p.osc2.level = 2;
    p.osc1.semi = 3;
    p.osc2.semi = 15;
    p.osc2.fine = 0;
    for (const float x : {0.05f, 0.3f}) {
        EXPECT_NEAR(instrument_ui::mix_value(p, x), instrument_ui::osc_value(p.osc2, 4 * x), 1e-4) << "an octave up, divided by its level";
    }
    p.osc2.level = 0;
    p.noise = 1;
    float low = 1, high = -1;
    for (int i = 0; i < 311; ++i) {
        const float v = instrument_ui::mix_value(p, (float(i) + 0.5f) / 311);
        EXPECT_LE(std::abs(v), 1.0f);
        EXPECT_EQ(v, instrument_ui::mix_value(p, (float(i) + 0.25f) / 311)) << "one noise value a step";
        low = std::min(low, v), high = std::max(high, v);
    }
    EXPECT_LT(low, -0.8f);
    EXPECT_GT(high, 0.8f);
}

}  // namespace fvx_views
