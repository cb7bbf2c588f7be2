// The amp editor's screens through the headless harness: the cabinet and
// tone-stack curves it draws.
#include <gtest/gtest.h>

#include "../fx_boxes_rig.hpp"

namespace fxboxes_test {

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
    EXPECT_NEAR(hi - lo, 2 * 0.38f * 40 * 0.05f, 0.02f);
}

}  // namespace fxboxes_test
