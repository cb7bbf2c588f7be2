// The built-in EQ and compressor settings.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fx/dynamics/comp.hpp"
#include "fx/eq/eq.hpp"
#include "signal.hpp"

namespace {

// Returns the first entry with that name, or null when there is none. The pointer goes into the
// caller's list, so that list must outlive it; the tests keep theirs in a local for this reason.
template <class P>
const P* find(const std::vector<P>& list, const std::string& name) {
    for (const auto& p : list)
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace

TEST(EqPresets, SixteenBasesInEightVariations) {
    const auto list = eq::factory_presets();
    // Stops the test on a wrong count, because the fixed indexes below reach up to 127.
    ASSERT_EQ(list.size(), 128u);
    std::set<std::string> names;
    for (const auto& p : list) names.insert(p.name);
    // A set drops duplicates, so 128 names left means that all are distinct and a lookup by name
    // can match one entry only.
    EXPECT_EQ(names.size(), 128u);
    // Each base is followed by its seven variations, so base b in variation v sits at 8 * b + v.
    // Index 7 is the last variation of the first base, and 127 = 8 * 15 + 7 the last variation of
    // the sixteenth.
    EXPECT_EQ(list[0].name, "Vocal Presence");
    EXPECT_EQ(list[1].name, "Vocal Presence Stronger");
    EXPECT_EQ(list[7].name, "Vocal Presence Smooth Top");
    EXPECT_EQ(list[127].name, "Mix Smile Smooth Top");
    EXPECT_EQ(list[127].category, "Mix & Master");

    const auto* radio = find(list, "Radio Voice");
    ASSERT_NE(radio, nullptr);
    EXPECT_TRUE(radio->settings.bands[0].on);
    EXPECT_EQ(radio->settings.bands[0].hz, 400.0f);
    EXPECT_EQ(radio->settings.bands[0].slope, 3);
    EXPECT_TRUE(radio->settings.bands[7].on);
    EXPECT_EQ(radio->settings.bands[7].hz, 4000.0f);
    EXPECT_EQ(radio->settings.bands[3].db, 4.0f);

    // Gains such as 3.75 and 1.25 are exact in binary, so they can be compared for equality with
    // no tolerance.
    EXPECT_EQ(find(list, "Vocal Presence Stronger")->settings.bands[4].db, 3.75f);
    EXPECT_EQ(find(list, "Vocal Presence Gentle")->settings.bands[6].db, 1.25f);
    const auto& lean = find(list, "Kick Punch Leaner")->settings;
    EXPECT_EQ(lean.bands[0].hz, 45.0f);
    EXPECT_EQ(lean.bands[1].db, 1.0f);
    const auto& lean_off = find(list, "Drum Bus Shape Leaner")->settings;
    EXPECT_TRUE(lean_off.bands[0].on);
    EXPECT_EQ(lean_off.bands[0].hz, 60.0f);
    EXPECT_EQ(find(list, "Bass Clarity Smooth Top")->settings.bands[7].hz, 6400.0f);
    const auto& smooth = find(list, "Mix Smile Smooth Top")->settings;
    EXPECT_TRUE(smooth.bands[7].on);
    EXPECT_EQ(smooth.bands[7].hz, 14000.0f);
    EXPECT_EQ(smooth.bands[1].q, 0.71f);  // shelves keep their quality
    EXPECT_EQ(find(list, "Pad Space Darker")->settings.bands[6].db, -5.0f);
}

TEST(EqPresets, EveryPresetFiltersToFiniteAudio) {
    const auto in = sig::noise(4096, 0.5);
    for (const auto& p : eq::factory_presets()) {
        // A new state for each preset, so that no filter memory from the one before reaches this
        // result.
        eq::EqState st = eq::EqState::make();
        // The filter writes over its buffers, so each preset gets its own copies of the same
        // noise.
        auto l = in, r = in;
        st.process(p.settings, l.data(), r.data(), l.size(), 48000.0f);
        ASSERT_TRUE(sig::all_finite(l)) << p.name;
        ASSERT_LT(sig::peak(l), 4.0) << p.name;
    }
}

TEST(CompPresets, TwentyFourSwitchedOnInTableOrder) {
    const auto list = comp::factory_presets();
    ASSERT_EQ(list.size(), 24u);
    // Not fatal, so one run names each preset that is switched off.
    for (const auto& p : list) EXPECT_TRUE(p.settings.on) << p.name;
    EXPECT_EQ(list.front().name, "Vocal Leveler");
    EXPECT_EQ(list.back().name, "Peak Catcher");
    const auto& de = find(list, "De-Esser")->settings;
    EXPECT_EQ(de.mode, comp::Mode::Clean);
    EXPECT_EQ(de.threshold_db, -30.0f);
    EXPECT_EQ(de.sc_hpf_hz, 3500.0f);
    EXPECT_EQ(de.range_db, 8.0f);
    EXPECT_EQ(de.lookahead_ms, 1.5f);
    EXPECT_EQ(de.sc_bell_hz, 7000.0f);
    EXPECT_EQ(de.sc_bell_db, 9.0f);
    const auto& ms = find(list, "Mastering Mid/Side")->settings;
    EXPECT_TRUE(ms.mid_side);
    EXPECT_FALSE(ms.stereo_link);
    // The f suffix matters: 0.35 has no exact binary form, and the float nearest to it differs
    // from the double.
    EXPECT_EQ(find(list, "Parallel Smash")->settings.mix, 0.35f);
    EXPECT_TRUE(find(list, "Hear the Squeeze")->settings.delta);
    EXPECT_EQ(find(list, "Kick Punch")->settings.sc_hpf_hz, 0.0f);
}
