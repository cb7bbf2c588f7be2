/*
 * Samples single pixels of the icon's RGBA bytes, then checks that a window place survives being
 * written as text and read back, and that malformed text is refused.
 */
#include <gtest/gtest.h>

#include "ui/icon.hpp"

TEST(Icon, ARoundedSquareOfTheNightScene) {
    const platform::window::Image icon = ui::app_icon();
    ASSERT_EQ(icon.width, 256);
    ASSERT_EQ(icon.height, 256);
    // Fatal on a mismatch, since px indexes the buffer without a bounds check.
    ASSERT_EQ(icon.rgba.size(), 256u * 256u * 4u);
    // Four bytes a pixel, row after row: px(186, 68, 0) reads byte (68 * 256 + 186) * 4 = 70376.
    auto px = [&](int x, int y, int c) { return int(icon.rgba[(std::size_t(y) * 256 + x) * 4 + c]); };
    for (const auto& [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}, {4, 8}})
        EXPECT_EQ(px(x, y, 3), 0) << "the rounded corner at " << x << "," << y << " is transparent";
    EXPECT_EQ(px(128, 0, 3), 255) << "the edges between the corners are filled";
    EXPECT_EQ(px(128, 128, 3), 255);
    // the moon is pale, the sky dark blue, the boathouse cyan
    EXPECT_GT(px(186, 68, 0), 220);
    EXPECT_LT(px(60, 20, 0), 40);
    EXPECT_GT(px(60, 20, 2), px(60, 20, 0));
    EXPECT_GT(px(110, 160, 1), 180);
    EXPECT_GT(px(110, 160, 2), 180);
    EXPECT_LT(px(110, 160, 0), 100);
    // a partly covered pixel of the rounded edge is neither empty nor whole
    int partial = 0;
    for (int x = 0; x < 60; ++x) {
        const int a = px(x, 20, 3);
        if (a > 0 && a < 255) ++partial;
    }
    EXPECT_GE(partial, 1) << "the corner's edge is smoothed";
}

TEST(Icon, WindowPlacesReadBackAndNonsenseIsIgnored) {
    EXPECT_EQ(ui::place_text({40, -12, 1480, 920}), "40,-12,1480,920");
    EXPECT_EQ(ui::read_place("40,-12,1480,920"), (std::array<int, 4>{40, -12, 1480, 920}));
    // A wrong count, letters, a width of 10, a height of 99999 or one trailing space rejects the
    // whole text, while the negative position above is accepted.
    for (const char* bad : {"", "1,2,3", "1,2,1480,920,5", "a,b,c,d", "0,0,10,920", "0,0,1480,99999", "0,0,1480,920 "})
        EXPECT_FALSE(ui::read_place(bad)) << bad;
}
