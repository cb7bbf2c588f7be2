// The delay editors through the headless harness: the echo's screen drawn
// from the repeats heard.
#include <gtest/gtest.h>

#include "../fx_panels_rig.hpp"

namespace fxpanels_test {

TEST(FxPanels, EchoScreenShowsTheRepeatsHeard) {
    struct Case {
        bool sync;
        float time_ms;
        echo::Note note;
        float feedback;
    };
    const Case cases[] = {{false, 90.0f, echo::Note::Quarter, 0.5f}, {true, 0.0f, echo::Note::Sixteenth, 0.7f}};
    for (const Case& c : cases) {
        insert::Fx fx = *insert::Fx::of_kind("Echo");
        auto& e = rec<echo::Echo>(fx);
        e.mode = echo::EchoMode::Digital;
        e.sync = c.sync, e.time_ms = c.time_ms, e.note = c.note, e.feel = echo::Feel::Straight;
        e.feedback = c.feedback, e.mix = 1.0f, e.width = 1.0f, e.ping_pong = false;
        e.low_cut_hz = 10.0f, e.high_cut_hz = 20000.0f, e.drive = 0, e.diffusion = 0, e.mod_depth = 0, e.duck = 0;
        e.offset_ms = 0;
        const auto out = render(fx, [](std::size_t i) { return i == 0 ? 0.5f : 0.0f; }, 0.8);
        const auto taps = fxui::echo_taps(e, 120.0, 0.75);
        ASSERT_GE(taps.size(), 3u);
        std::vector<double> energy;
        for (const auto& tap : taps) {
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
        for (std::size_t i = 1; i < 3; ++i)
            EXPECT_NEAR(10 * std::log10(energy[i] / energy[i - 1]), 20 * std::log10(taps[i].level / taps[i - 1].level), 1.0)
                << "step after repeat " << i;
    }
    echo::Echo sixteenth;
    sixteenth.sync = true, sixteenth.note = echo::Note::Sixteenth, sixteenth.feel = echo::Feel::Dotted;
    EXPECT_DOUBLE_EQ(fxui::echo_seconds(sixteenth, 100.0), 0.6 * 0.25 * 1.5);
}

}  // namespace fxpanels_test
