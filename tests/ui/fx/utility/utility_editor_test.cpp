// The utility editors through the headless harness: the tuner's target,
// its held and smoothed reading and muting, and the gain's Mono switch.
#include <gtest/gtest.h>

#include "../fx_boxes_rig.hpp"
#include "../fx_panels_rig.hpp"

namespace fxboxes_test {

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

}  // namespace fxboxes_test

namespace fxpanels_test {

// The tuner shows the pitch its running insert hears, and its Mute switch
// silences the output.
TEST(FxPanels, TunerReadsThePitchPlayedAndMutes) {
    struct Case {
        double hz;
        int note;
        float cents;
        const char* name;  // as the tuner writes it, in scientific pitch
    };
    const Case cases[] = {
        {440.0, 69, 0.0f, "A4"}, {452.0, 69, 46.6f, "A4"}, {110.0, 45, 0.0f, "A2"}, {329.63, 64, 0.0f, "E4"}, {82.41, 40, 0.0f, "E2"}};
    std::uint64_t id = 9001;
    for (const Case& c : cases) {
        insert::Fx fx = *insert::Fx::of_kind("Tuner");
        const auto out = render(fx, [&](std::size_t i) { return float(0.3 * std::sin(2 * PI * c.hz * double(i) / RATE)); },
                                0.5, id);
        const auto r = fxui::tuner_reading(id, 440.0f);
        ASSERT_TRUE(r) << c.hz;
        EXPECT_NEAR(r->hz, c.hz, c.hz * 0.001) << c.hz;
        EXPECT_EQ(r->note, c.note) << c.hz;
        EXPECT_NEAR(r->cents, c.cents, 1.0) << c.hz;
        EXPECT_EQ(fxui::note_name(r->note), c.name) << c.hz;
        EXPECT_NEAR(level_db(out, c.hz), 20 * std::log10(0.3), 0.1) << "the tuner passes the signal";
        ++id;
    }
    // another insert's ring is not read, silence gives no pitch
    EXPECT_FALSE(fxui::tuner_reading(id + 8 * 1000 + 1, 440.0f));
    insert::Fx fx = *insert::Fx::of_kind("Tuner");
    render(fx, [](std::size_t) { return 0.0f; }, 0.3, id);
    EXPECT_FALSE(fxui::tuner_reading(id, 440.0f));

    // Mute, clicked in the window: silence and one undo step
    Window w(fx);
    w.draw();
    const insert::Fx before = w.fx();
    bool found = false;
    const auto draw = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
    for (const Vec2 p : harness::control_points(w.h, draw, {{10, 40}, {1000, 400}}, false)) {
        const std::size_t steps = w.steps();
        w.h.click(p, draw);
        if (w.fx().get<tuner::TunerParams>()->mute) {
            found = true;
            EXPECT_EQ(w.steps(), steps + 1);
            break;
        }
        if (w.steps() != steps) w.a.session.undo();  // another switch
    }
    ASSERT_TRUE(found);
    const auto muted = render(w.fx(), chord, 0.3);
    EXPECT_LT(level_db(muted, 440.0), -90.0);
}

}  // namespace fxpanels_test
