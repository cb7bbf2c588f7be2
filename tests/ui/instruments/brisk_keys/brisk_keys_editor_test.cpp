// The Brisk keys' keyboard shows the keys, dampers and pedal sounding.
#include <gtest/gtest.h>

#include "../brisk_pictures.hpp"

namespace brisk_editors_tests {

// The keyboard lights held keys, brightens sounding ones toward the accent,
// lifts or drops the dampers by the released bit and lights the pedal.
TEST(BriskEditors, KeyboardShowsKeysDampersAndPedal) {
    harness::Harness h;
    const Rect r{{0, 0}, {864, 104}};
    for (auto& w : briskkeys::SHOWN) w.store(0);
    briskkeys::SHOWN[60].store(briskkeys::light_held | 200);
    briskkeys::SHOWN[62].store(255 | briskkeys::light_damped);
    briskkeys::SHOWN[100].store(128);  // above the Grand's dampers
    briskkeys::PEDAL.store(1);
    h.frame([&](gui::Ui& ui) { briskkeys_ui::keyboard(ui, r, briskkeys::Model::Grand); });
    EXPECT_EQ(drawn(h.sink, rgb(0xA2DFC9)), 1u) << "the held C";
    // D, sounding at full brightness: ivory moved 53 % toward the accent
    EXPECT_EQ(drawn(h.sink, brisk_ui::toward(rgb(0xE8E2D2), rgb(0x78DEC4), 0.53)), 1u);
    EXPECT_EQ(drawn(h.sink, rgb(0x75BAA6)), 1u) << "the held key's damper is up";
    EXPECT_EQ(drawn(h.sink, rgb(0x6E6860)), 1u) << "the released key's damper is down";
    EXPECT_EQ(drawn(h.sink, rgb(0x78DEC4, 50)), 1u) << "the pedal's halo";
    // the Toy has no dampers; with the pedal up its lamp is dark
    briskkeys::PEDAL.store(0);
    h.frame([&](gui::Ui& ui) { briskkeys_ui::keyboard(ui, r, briskkeys::Model::Toy); });
    EXPECT_EQ(drawn(h.sink, rgb(0x75BAA6)) + drawn(h.sink, rgb(0x6E6860)), 0u);
    EXPECT_EQ(drawn(h.sink, rgb(0x78DEC4, 50)), 0u);
    EXPECT_EQ(drawn(h.sink, rgb(0x404048)), 1u);
    for (auto& w : briskkeys::SHOWN) w.store(0);
}

}  // namespace brisk_editors_tests
