// The delay editors through the headless harness: the echo's screen drawn
// from the repeats heard, and the tape's saturation curve and drive.
#include <gtest/gtest.h>

#include "../fx_editors_rig.hpp"
#include "../fx_panels_rig.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxpanels_test {

// Feeds a single click through the echo and holds the drawn taps against the audio: each tap must
// sit on a peak, and the first level steps must match in decibels.
TEST(FxPanels, EchoScreenShowsTheRepeatsHeard) {
    struct Case {
        bool sync;
        float time_ms;
        echo::Note note;
        float feedback;
    };
    // With sync on the note sets the time: at 120 beats a minute a straight sixteenth is 0.5 *
    // 0.25 = 0.125 s.
    const Case cases[] = {{false, 90.0f, echo::Note::Quarter, 0.5f}, {true, 0.0f, echo::Note::Sixteenth, 0.7f}};
    for (const Case& c : cases) {
        insert::Fx fx = *insert::Fx::of_kind("Echo");
        auto& e = rec<echo::Echo>(fx);
        e.mode = echo::EchoMode::Digital;
        e.sync = c.sync, e.time_ms = c.time_ms, e.note = c.note, e.feel = echo::Feel::Straight;
        e.feedback = c.feedback, e.mix = 1.0f, e.width = 1.0f, e.ping_pong = false;
        // Filters wide open and no drive, diffusion, modulation or ducking, so a repeat stays one
        // sharp peak whose level can be measured.
        e.low_cut_hz = 10.0f, e.high_cut_hz = 20000.0f, e.drive = 0, e.diffusion = 0, e.mod_depth = 0, e.duck = 0;
        e.offset_ms = 0;
        const auto out = render(fx, [](std::size_t i) { return i == 0 ? 0.5f : 0.0f; }, 0.8);
        const auto taps = fxui::echo_taps(e, 120.0, 0.75);
        // The step checks below index the first three repeats, so stop here if there are fewer.
        ASSERT_GE(taps.size(), 3u);
        std::vector<double> energy;
        for (const auto& tap : taps) {
            // The window is 4 ms either side of the tap. These are unsigned, so a tap earlier than
            // 4 ms would wrap the start around.
            const auto at = std::size_t(tap.t * RATE), span = std::size_t(0.004 * RATE);
            std::size_t loudest = at - span;
            double sum = 0;
            for (std::size_t i = at - span; i < std::min(out.size(), at + span); ++i) {
                sum += double(out[i]) * out[i];
                if (std::abs(out[i]) > std::abs(out[loudest])) loudest = i;
            }
            EXPECT_NEAR(double(loudest) / RATE, tap.t, 0.0015) << "repeat at " << tap.t << " s";
            energy.push_back(sum);
        }
        // Energy is a sum of squares, hence 10 * log10 against 20 * log10 for the level: half the
        // level is a quarter of the energy, about -6 dB either way.
        for (std::size_t i = 1; i < 3; ++i)
            EXPECT_NEAR(10 * std::log10(energy[i] / energy[i - 1]), 20 * std::log10(taps[i].level / taps[i - 1].level), 1.0)
                << "step after repeat " << i;
    }
    echo::Echo sixteenth;
    sixteenth.sync = true, sixteenth.note = echo::Note::Sixteenth, sixteenth.feel = echo::Feel::Dotted;
    // A beat at 100 is 0.6 s, a sixteenth a quarter of it, and the dot adds half: 0.225 s.
    EXPECT_DOUBLE_EQ(fxui::echo_seconds(sixteenth, 100.0), 0.6 * 0.25 * 1.5);
}

// The tape's saturation curve: the input across, the output up, at the
// slope of the straight reference line through the middle; flatter ends as
// the drive grows, and nothing past the screen's edges.
TEST(FxPanels, TapeSaturationCurve) {
    const gui::Rect r{{0, 0}, {120, 60}};
    const double g24 = std::pow(10.0, 24.0 / 20.0);
    struct Case {
        const char* name;
        double g, b, k;
        Vec2 first, middle, last;
    };
    // y grows downwards from the top, with 30 as the zero line and 20 points to a unit of output
    // over slope. The first case ends near 30 - 20 * 0.762 = 14.8, the second only about 1.3 from
    // the middle.
    const Case cases[] = {
        {"0 dB, no bias: tanh", 1, 0, 1, {0, 30 + 15 * float(std::tanh(1.0)) / 0.75f}, {60, 30}, {120, 30 - 15 * float(std::tanh(1.0)) / 0.75f}},
        {"24 dB: nearly flat", g24, 0, g24, {0, 30 + 20 * float(std::tanh(g24) / g24)}, {60, 30}, {120, 30 - 20 * float(std::tanh(g24) / g24)}},
        {"a slope too small: held at the edges", 1, 0.35, 0.1, {0, 60}, {60, 30}, {120, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<Vec2> pts = fxui::tape::curve_points(c.g, c.b, c.k, r);
        // 61 points across a width of 120 are 2 apart, which puts index 30 at the centre.
        ASSERT_EQ(pts.size(), 61u) << c.name;
        for (const auto& [got, want] : {std::pair{pts.front(), c.first}, std::pair{pts[30], c.middle}, std::pair{pts.back(), c.last}}) {
            EXPECT_NEAR(got.x, want.x, 1e-3) << c.name;
            EXPECT_NEAR(got.y, want.y, 1e-3) << c.name;
        }
        for (const Vec2 p : pts) EXPECT_TRUE(p.y >= 0 && p.y <= 60) << c.name;
    }
    // a bias leans the two halves apart
    const std::vector<Vec2> leaned = fxui::tape::curve_points(2, 0.35, 2 * (1 - std::tanh(0.35) * std::tanh(0.35)), r);
    // The slope passed in is that of tanh(2x + 0.35) at x = 0, about 1.77. The biased curve must
    // still cross the centre.
    EXPECT_NEAR(leaned[30].y, 30, 1e-3);
    EXPECT_GT(leaned.front().y - 30, 30 - leaned.back().y) << "the low half reaches further";

    // on a panel the curve keeps the tape's amber, over the faint reference line
    fxeditors_test::Rig w(*insert::Fx::of_kind("Tape"));
    auto& tape = *w.fx.get<fx_master::TapeParams>();
    const studio::Packed amber = skin::packed({230, 175, 95, 255}), line = studio::pm(96, 96, 96, 30);
    const auto draw = [&](gui::Ui& ui) {
        skin::with([&] {
            fxui::Panel p{w.id, w.fx, float(RATE)};
            fxui::editor_for(w.fx.kind())(ui, p);
        });
    };
    // the curve's points: amber ones over the reference line's span
    const auto curve = [&] {
        w.frame(draw);
        std::vector<Vec2> ref, out;
        for (const auto& e : w.sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (v.color == line) ref.push_back(v.pos);
        // The lambda returns a value, so ASSERT can't be used in it; the early return below keeps
        // the end iterators from being dereferenced.
        EXPECT_FALSE(ref.empty()) << "the reference line";
        if (ref.empty()) return out;
        const auto [lx, hx] = std::minmax_element(ref.begin(), ref.end(), [](Vec2 a, Vec2 b) { return a.x < b.x; });
        EXPECT_GT(lx->y, hx->y) << "the reference line rises to the right";
        // Colour alone doesn't place a vertex, so amber counts only near the reference line's span
        // and within 30 of its mid-height.
        for (const auto& e : w.sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (v.color == amber && v.pos.x >= lx->x - 2 && v.pos.x <= hx->x + 2 && std::abs(v.pos.y - (lx->y + hx->y) / 2) < 30)
                    out.push_back(v.pos);
        return out;
    };
    tape.bias = 1;
    const std::vector<Vec2> at_one = curve();
    // Two empty results would compare equal, so the clamping checks below need a curve that was
    // really found.
    ASSERT_FALSE(at_one.empty()) << "the curve in the tape's amber";
    tape.bias = 5;
    EXPECT_EQ(curve(), at_one) << "a bias above 1 draws as 1";
    tape.bias = 0;
    const std::vector<Vec2> at_zero = curve();
    // Proves that bias moves the curve; otherwise the equalities around it would hold even if bias
    // were ignored.
    EXPECT_NE(at_zero, at_one);
    tape.bias = -1;
    EXPECT_EQ(curve(), at_zero) << "a negative bias draws as 0";

    EXPECT_EQ(fxui::drive_db_text(6), "+6 dB");
    EXPECT_EQ(fxui::drive_db_text(0), "+0 dB");
    EXPECT_EQ(fxui::drive_db_text(23.6f), "+24 dB");
    tape.drive_db = 6;
    ASSERT_TRUE(harness::find_hover(w, "Drive: ", draw, {{0, 0}, {1400, 700}}));
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(w.out.tooltip.rfind("Drive: +6 dB  ", 0), 0u) << w.out.tooltip;
}

}  // namespace fxpanels_test
