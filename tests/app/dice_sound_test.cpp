// Not under the sanitizers: short renders of built-in instruments, no outside data.
// Quick sounds heard: a note on the rolled track changes its sound with the
// next roll, while the kept copy plays the sound it was kept with.
#include <gtest/gtest.h>

#include <cmath>

#include "app/dice.hpp"
#include "engine/engine_fixture.hpp"
#include "live_state.hpp"
#include "midi_events.hpp"
#include "null_app.hpp"
#include "spectrum.hpp"

namespace {

constexpr std::size_t QUICK_FRAMES = 4096;

// A note of the track's instrument, alone, from its onset: mono samples.
std::vector<float> quick_note(const model::Project& p, std::uint64_t track) {
    rig::Studio st(p, false);
    st.tx.send(engine::cmd::Inst{track, instrument::InstState::make(*p.track(track)->instrument, p.sample_rate)});
    st.tx.send(engine::cmd::Event{track, events::on(45, 110)});
    const auto out = st.run(QUICK_FRAMES);
    std::vector<float> m(QUICK_FRAMES);
    for (std::size_t i = 0; i < QUICK_FRAMES; ++i) m[i] = 0.5f * (out[2 * i] + out[2 * i + 1]);
    return m;
}

// How alike two sounds' spectra are: the cosine of their magnitude vectors
// up to 8 kHz (1 for the same spectrum shape).
double likeness(const std::vector<float>& x, const std::vector<float>& y, double rate) {
    const auto a = spectrum::magnitudes(x, 0, QUICK_FRAMES), b = spectrum::magnitudes(y, 0, QUICK_FRAMES);
    const auto top = std::size_t(8000.0 / rate * double(QUICK_FRAMES));
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t k = 1; k < top; ++k) ab += a[k] * b[k], aa += a[k] * a[k], bb += b[k] * b[k];
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace

TEST(QuickSoundsHeard, ARollChangesTheRunningSoundAndAKeptOneStays) {
    livefix::Fresh fresh;
    nullapp::Scope scope("dice-heard");
    app::App a(scope.quiet());
    dice::random_state() = 31337;
    ASSERT_TRUE(dice::roll(a, dice::Role::Bass, "Funk & Soul").ok);
    const live::LivePatch rolled = a.project.live.patches.at(0);
    const std::uint64_t track = rolled.layers.at(0).track;
    const auto first = quick_note(a.project, track);
    const double rate = a.project.sample_rate;
    EXPECT_GT(sig::rms(first), 1e-3) << rolled.name << " sounds";

    const dice::Kept kept = dice::keep(a, rolled.id);
    ASSERT_TRUE(kept.kept);
    ASSERT_TRUE(dice::roll(a, dice::Role::Bass, "Funk & Soul").ok);
    const std::string second_name = a.project.live.patches.at(0).name;
    ASSERT_NE(second_name, rolled.name);
    const auto second = quick_note(a.project, track);
    EXPECT_GT(sig::rms(second), 1e-3) << second_name << " sounds";
    const std::uint64_t copy = live::patch(a.project.live, kept.id)->layers.at(0).track;
    const auto held = quick_note(a.project, copy);

    const double changed = likeness(first, second, rate), same = likeness(first, held, rate);
    EXPECT_GT(same, 0.99) << "the kept copy plays " << rolled.name;
    EXPECT_LT(changed, same - 0.05) << rolled.name << " then " << second_name;
    const double level_ratio = sig::rms(held) / sig::rms(first);
    EXPECT_NEAR(level_ratio, 1.0, 0.02);
}
