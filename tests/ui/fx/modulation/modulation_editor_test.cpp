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

// The phaser's and the flanger's screens draw the response the running
// effects have where their sweeps are centred (no sweep: depth 0),
// measured on sines within 0.1 dB.
TEST(FxPanels, SweepScreensAreTheMeasuredResponse) {
    struct Case {
        const char* kind;
        std::function<void(insert::Fx&)> setup;
        std::function<double(const insert::Fx&, double)> drawn;
    };
    const Case cases[] = {
        {"Phaser",
         [](insert::Fx& f) {
             auto& p = rec<fx_mod::PhaserParams>(f);
             p.depth = 0, p.feedback = 0.6f, p.stages = 8, p.centre_hz = 900, p.mix = 0.5f;
         },
         [](const insert::Fx& f, double hz) { return fxui::phaser_db(*f.get<fx_mod::PhaserParams>(), RATE, hz); }},
        {"Phaser",
         [](insert::Fx& f) {
             auto& p = rec<fx_mod::PhaserParams>(f);
             p.depth = 0, p.feedback = -0.5f, p.stages = 3, p.centre_hz = 300, p.mix = 0.8f;
         },
         [](const insert::Fx& f, double hz) { return fxui::phaser_db(*f.get<fx_mod::PhaserParams>(), RATE, hz); }},
        {"Flanger",
         [](insert::Fx& f) {
             auto& p = rec<fx_mod::FlangerParams>(f);
             p.depth = 0, p.feedback = 0.55f, p.manual_ms = 1.3f;
         },
         [](const insert::Fx& f, double hz) { return fxui::flanger_db(*f.get<fx_mod::FlangerParams>(), RATE, hz); }},
        {"Flanger",
         [](insert::Fx& f) {
             auto& p = rec<fx_mod::FlangerParams>(f);
             p.depth = 0, p.feedback = -0.7f, p.through_zero = true;
         },
         [](const insert::Fx& f, double hz) { return fxui::flanger_db(*f.get<fx_mod::FlangerParams>(), RATE, hz); }},
    };
    for (const Case& c : cases) {
        insert::Fx fx = *insert::Fx::of_kind(c.kind);
        c.setup(fx);
        double lo = 0, hi = -100;
        for (int k = 0; k < 12; ++k) {
            const double hz = 60.0 * std::pow(2.0, k * 0.6);
            const double measured = level_db(render(fx, [&](std::size_t i) {
                                                 return float(0.02 * std::sin(2 * PI * hz * double(i) / RATE));
                                             }, 0.5), hz) - 20 * std::log10(0.02);
            EXPECT_NEAR(c.drawn(fx, hz), measured, 0.1) << c.kind << " at " << hz << " Hz";
            lo = std::min(lo, measured), hi = std::max(hi, measured);
        }
        EXPECT_GT(hi - lo, 2.5) << c.kind << ": notches or peaks among the probes";
    }
}

}  // namespace fxpanels_test
