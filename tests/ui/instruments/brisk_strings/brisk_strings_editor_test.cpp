// The Brisk guitar's and bass's fretboards show the strings sounding.
#include <gtest/gtest.h>

#include "../brisk_pictures.hpp"

namespace brisk_editors_tests {

// The fretboards mark what the engines publish: the open string left of the
// nut, a fretted note in its fret's space at the intensity its level gives,
// a harmonic as a ring on the fret wire; silent strings and the bass's B on
// a four-string bass draw nothing.
TEST(BriskEditors, FretboardsShowTheSoundingStrings) {
    harness::Harness h;
    const Rect r{{0, 0}, {830, 104}};
    const float bx0 = 30, bx1 = 820, by0 = 8, by1 = 96;
    auto y = [&](int k) { return (by1 - 7) - float(k) * (by1 - by0 - 14) / 5; };
    auto space = [&](int f) { return (briskguitar_ui::fret_x(bx0, bx1, f - 1) + briskguitar_ui::fret_x(bx0, bx1, f)) / 2; };
    for (auto& w : briskguitar::SHOWN) w.store(briskguitar::silent_word);
    briskguitar::SHOWN[0].store(briskguitar::pack_shown(0, false, 0.5f));
    briskguitar::SHOWN[2].store(briskguitar::pack_shown(5, false, 0.05f));
    briskguitar::SHOWN[4].store(briskguitar::pack_shown(7, true, 1.0f));
    briskguitar::SHOWN[5].store(briskguitar::pack_shown(3, false, 0.001f));  // too quiet to show
    h.frame([&](gui::Ui& ui) { briskguitar_ui::fretboard(ui, r); });
    const gui::Rgba halo = rgb(0xFF9660, 90), dot = rgb(0xFFE0B4);
    EXPECT_EQ(drawn(h.sink, halo, {bx0 - 9, y(0)}, 10.5f), 1u) << "the open E";
    EXPECT_EQ(drawn(h.sink, dot, {bx0 - 9, y(0)}, 6), 1u);
    EXPECT_EQ(drawn(h.sink, rgb(0xFF9660, 22), {space(5), y(2)}, 11), 1u) << "the quiet D at a quarter";
    EXPECT_EQ(drawn(h.sink, rgb(0xFFE0B4, 63), {space(5), y(2)}, 6), 1u);
    EXPECT_EQ(drawn(h.sink, rgb(0xFFE6BE), {briskguitar_ui::fret_x(bx0, bx1, 7), y(4)}, 8), 1u) << "the harmonic's ring";
    EXPECT_EQ(drawn(h.sink, dot), 1u) << "only the open E has a plain dot at full strength";
    EXPECT_EQ(drawn(h.sink, halo), 2u) << "the loud strings";

    // the bass: a four-string bass leaves its B cell out
    for (auto& w : briskbass::SHOWN) w.store(briskbass::silent_word);
    briskbass::SHOWN[0].store(briskbass::pack_shown(5, 1.0f));  // B, not fitted
    briskbass::SHOWN[1].store(briskbass::pack_shown(0, 1.0f));  // open E
    briskbass::SHOWN[4].store(briskbass::pack_shown(4, 1.0f));  // G at the fourth fret
    briskbass::BriskBassParams four;
    four.five = false;
    const Rect rb{{0, 0}, {784, 96}};
    h.frame([&](gui::Ui& ui) { briskbass_ui::fretboard(ui, rb, four); });
    const gui::Rgba bass_halo = rgb(0xFFB050, 90);
    EXPECT_EQ(drawn(h.sink, bass_halo), 2u);
    EXPECT_EQ(drawn(h.sink, bass_halo, {26 - 8, 96 - 12}, 11.5f), 1u) << "the open E left of the nut, on the lowest line";
    four.five = true;
    h.frame([&](gui::Ui& ui) { briskbass_ui::fretboard(ui, rb, four); });
    EXPECT_EQ(drawn(h.sink, bass_halo), 3u) << "five strings show the B";
    for (auto& w : briskguitar::SHOWN) w.store(briskguitar::silent_word);
    for (auto& w : briskbass::SHOWN) w.store(briskbass::silent_word);
}

}  // namespace brisk_editors_tests
