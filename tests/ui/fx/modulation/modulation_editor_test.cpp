// The modulation editors through the headless harness: the phaser's and
// flanger's screen labels and sweep screens, and the crusher's staircase.
#include <gtest/gtest.h>

#include "../fx_boxes_rig.hpp"
#include "../fx_panels_rig.hpp"

namespace fxboxes_test {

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
        if (c.steps == 0) {
            for (double x : v) EXPECT_NEAR(x, 0.0, 1e-6);
        }
        if (c.bits == 1) {
            for (double x : v)
                EXPECT_TRUE(std::abs(x + 1) < 1e-6 || std::abs(x) < 1e-6 || std::abs(x - 1) < 1e-6) << x;
        }
    }
    // 24 bits round to 2^-23: the held values are the sine's own
    const fxui::Staircase fine = fxui::staircase_points(r, 24, 48000);
    EXPECT_NEAR(double(mid - fine.crushed[2].y) / swing, std::sin(2 * PI / 240), 1e-5);
}

}  // namespace fxboxes_test

namespace fxpanels_test {

// The phaser's and the flanger's screens at frequencies where the curves
// are known by hand: with 2 stages the chain turns by -pi at the centre
// (a notch at mix 0.5, a third through feedback 0.5 at mix 1), at 0 Hz by
// nothing; the comb at 1 ms cancels at 500 Hz and doubles through feedback
// 0.5 at 1 kHz.
TEST(FxPanels, SweepScreensFollowTheirCurves) {
    const struct {
        double stages, centre, feedback, mix, f, gain;
    } phaser[] = {
        {2, 700, 0, 0.5, 700, 0},          // the notch
        {2, 700, 0, 0.5, 0, 1},            // nothing turned at 0 Hz
        {2, 700, 0.6, 0.5, 0, 1},          // nor with feedback
        {2, 700, 0.5, 1, 700, 1.0 / 3},    // (1 - 0.5) / (1 + 0.5)
        {4, 300, 0, 1, 123, 1},            // all-passes alone pass everything
        {12, 900, 0.3, 0, 2000, 1},        // dry alone
        {2, 1000, 0, 0.5, 1000 * std::tan(PI / 8), std::cos(PI / 4)},  // a quarter turn short of the notch: |1 + e^-i pi/2| / 2
        {2, 700, -0.95, 1, 700, 1.95 / 0.05},  // the least divisor feedback reaches: 0.05
    };
    for (const auto& c : phaser)
        EXPECT_NEAR(fxui::phaser_response(c.stages, c.centre, c.feedback, c.mix, c.f), c.gain, 1e-9)
            << c.stages << " stages at " << c.f << " Hz, feedback " << c.feedback << ", mix " << c.mix;
    const struct {
        double delay_ms, feedback, f, gain;
    } comb[] = {
        {1, 0, 500, 0}, {1, 0, 1000, 1}, {1, 0.5, 1000, 2}, {1, 0.5, 500, 0}, {2, 0, 0, 1}, {1, 0, 250, std::cos(PI / 4)},
        {1, -0.95, 500, 0},  // cancelled whatever the feedback
        {1, 0.95, 1000, 1 / 0.05},
    };
    for (const auto& c : comb)
        EXPECT_NEAR(fxui::comb_response(c.delay_ms, c.feedback, c.f), c.gain, 1e-9)
            << c.delay_ms << " ms at " << c.f << " Hz, feedback " << c.feedback;
    // the comb is drawn at 1.6 ms through zero, else at the manual delay and three times the depth
    fx_mod::FlangerParams f;
    f.manual_ms = 1.3f, f.depth = 0.4f, f.through_zero = false;
    EXPECT_NEAR(fxui::comb_ms(f), 2.5, 1e-6);
    f.through_zero = true;
    EXPECT_FLOAT_EQ(fxui::comb_ms(f), 1.6f);
}

// A compressor's and the Doriv's editors ask for a frame 50 ms on while the
// reduction the insert last published is below -0.05 dB, so the meter keeps
// moving without input; a reduction written by another insert in the same
// slot reads as none.
TEST(FxPanels, AReductionKeepsTheEditorDrawing) {
    struct Case {
        const char* kind;
        std::uint64_t writer;  // the insert that publishes; ID is the one drawn
        float gr;
        bool repaints;
    };
    // an id no other test's insert has, so no history of its own is shown
    constexpr std::uint64_t ID = 64 * 777 + 9;
    const Case cases[] = {
        {"Comp", ID, -0.06f, true}, {"Comp", ID, -0.05f, false}, {"Comp", ID + 64, -6.0f, false},
        {"Opto", ID, -3.0f, true},  {"Opto", ID, -0.05f, false}, {"Eq", ID, -6.0f, false},
    };
    for (const auto& c : cases) {
        harness::Harness h;
        h.in.screen = {1400, 900};
        insert::Fx fx = *insert::Fx::of_kind(c.kind);
        insert::store_insert_gr(c.writer, c.gr);
        const auto draw = [&] {
            h.frame([&](gui::Ui& ui) {
                fxui::Panel p{ID, fx, RATE};
                fxui::draw_skinned(ui, fxui::editor_for(fx.kind()), p);
            });
        };
        // the editors' own pictures settle in the first frames
        for (int i = 0; i < 3; ++i) {
            h.in.time += 1;
            draw();
        }
        const double drawn_at = h.in.time - 1.0 / 60.0;
        EXPECT_EQ(h.out.repaint_at <= drawn_at + 0.05 + 1e-9, c.repaints) << c.kind << " at " << c.gr << " dB from insert " << c.writer;
        insert::store_insert_gr(c.writer, 0.0f);
    }
}

}  // namespace fxpanels_test
