// The controller screens' drawing layer: buffer layout, clipping, shapes,
// text measuring and fitting, badges and the text mapping.
#include <gtest/gtest.h>

#include <algorithm>

#include "wmc/canvas.hpp"

namespace {

// Adds up `pixel` over 128 columns and the canvas's own height, so a count that matches exactly
// also rules out stray ink elsewhere on the screen.
std::size_t lit(const wmc::Canvas& c) {
    std::size_t n = 0;
    for (std::int32_t y = 0; y < std::int32_t(c.height); ++y)
        for (std::int32_t x = 0; x < 128; ++x) n += c.pixel(x, y);
    return n;
}

}  // namespace

TEST(Canvas, PixelsLandInTheirPageBytes) {
    wmc::Canvas c(32);
    wmc_pixel(c.display, 5, 9);
    // Each page is 128 bytes wide and eight rows high: row 9 falls in page 9 / 8 = 1, so the byte
    // is 1 * 128 + 5 = 133 and the bit is 9 % 8 = 1.
    EXPECT_EQ(c.buffer[133], 0x02) << "pixel (5, 9) is bit 1 of byte 133";
    EXPECT_EQ(lit(c), 1u);
    // One point just past the right, left and bottom edges. Unchecked, (128, 0) would fall into
    // byte 128 and light column 0 of the next page, which the count would show.
    wmc_pixel(c.display, 128, 0);
    wmc_pixel(c.display, -1, 3);
    wmc_pixel(c.display, 3, 32);
    EXPECT_EQ(lit(c), 1u) << "pixels off the screen are dropped";
    wmc::Canvas big(64);
    ASSERT_EQ(big.buffer.size(), 1024u);
    wmc_pixel(big.display, 127, 63);
    // The last corner: page 63 / 8 = 7 gives byte 7 * 128 + 127 = 1023, and row 63 is bit 7.
    EXPECT_EQ(big.buffer[1023], 0x80);
}

TEST(Canvas, ShapesWithNoLengthDrawNothingAndColoursSetClearAndInvert) {
    wmc::Canvas c(32);
    wmc_hline(c.display, 0, 0, 0);
    wmc_vline(c.display, 0, 0, -3);
    wmc_box(c.display, 0, 0, 5, 0);
    wmc_frame(c.display, 0, 0, 0, 5);
    EXPECT_EQ(lit(c), 0u);
    wmc_box(c.display, 10, 4, 6, 3);
    EXPECT_EQ(lit(c), 18u);
    // Covers x 40 to 44 and y 10 to 13, clear of the box at x 10 to 15 and y 4 to 6, so the two
    // areas simply add up.
    wmc_frame(c.display, 40, 10, 5, 4);
    EXPECT_EQ(lit(c), 18u + 14u) << "a 5x4 outline has 14 pixels";
    EXPECT_FALSE(c.pixel(42, 11)) << "inside the outline stays dark";
    // Colour 2 inverts. The line below covers x 8 to 17 on row 5, where the box already lights 10
    // to 15.
    wmc_color(c.display, 2);
    wmc_hline(c.display, 8, 5, 10);  // crosses the box: 6 pixels go dark, 4 light up
    EXPECT_EQ(lit(c), 18u + 14u - 6u + 4u);
    wmc_color(c.display, 0);
    wmc_box(c.display, 0, 0, 128, 32);
    EXPECT_EQ(lit(c), 0u);
    // The drawing colour stays until it is changed; left at 0, the next line would draw dark on
    // dark. Of its x -5 to 4, columns 0 to 4 are visible.
    wmc_color(c.display, 1);
    wmc_hline(c.display, -5, 2, 10);
    EXPECT_EQ(lit(c), 5u) << "a line starting left of the screen keeps its visible part";
}

TEST(Canvas, DiscAndTriangleFill) {
    wmc::Canvas c(64);
    // Radius 5 about x 122 reaches from 117 to exactly 127, the last column. The corner (117, 28)
    // lies about 7 pixels from the centre.
    wmc_disc(c.display, 122, 33, 5);
    EXPECT_TRUE(c.pixel(122, 33));
    EXPECT_TRUE(c.pixel(117, 33));
    EXPECT_TRUE(c.pixel(127, 33));
    EXPECT_TRUE(c.pixel(122, 28));
    EXPECT_FALSE(c.pixel(117, 28)) << "corners stay outside";
    wmc::Canvas t(64);
    wmc_triangle(t.display, 2, 25, 2, 41, 13, 33);
    EXPECT_TRUE(t.pixel(2, 25));
    EXPECT_TRUE(t.pixel(2, 41));
    EXPECT_TRUE(t.pixel(13, 33));
    EXPECT_TRUE(t.pixel(7, 33));
    // The shape narrows towards its tip at (13, 33): at x 12 it spans less than a pixel either
    // side of row 33, so row 27 is well outside.
    EXPECT_FALSE(t.pixel(12, 27));
    EXPECT_FALSE(t.pixel(14, 33));
}

TEST(Canvas, FontTenIsTheSixByTenFont) {
    wmc::Canvas c(32);
    wmc_font(c.display, 2);
    const auto w2 = wmc_width(c.display, "Volume 12");
    wmc_font(c.display, 10);
    EXPECT_EQ(wmc_width(c.display, "Volume 12"), w2);
    // Font 5 shows that the width does depend on the font, so the equality above means something.
    wmc_font(c.display, 5);
    EXPECT_NE(wmc_width(c.display, "Volume 12"), w2);
}

// A text's measured width runs to the right edge of its last glyph's ink
// (a trailing blank counts its advance); drawing returns the pen's advance.
TEST(Canvas, EveryFontMeasuresTextToTheEndOfItsInk) {
    for (std::uint32_t f = 0; f < 10; ++f) {
        wmc::Canvas c(64);
        wmc_font(c.display, f);
        const auto advance = wmc_text(c.display, 0, 40, "Ag9");
        const auto w = wmc_width(c.display, "Ag9");
        EXPECT_GT(w, 0) << "font " << f;
        // Strictly less, because the advance includes the blank space after the last glyph and the
        // measured width stops at its ink.
        EXPECT_LT(w, advance) << "font " << f;
        EXPECT_GT(lit(c), 10u) << "font " << f;
        bool last_column = false;
        for (std::int32_t y = 0; y < 64; ++y) {
            last_column = last_column || c.pixel(w - 1, y);
            // The assert ends the whole test at the first stray pixel, so later fonts are not
            // reached.
            for (std::int32_t x = w; x < 128; ++x) ASSERT_FALSE(c.pixel(x, y)) << "font " << f << " at " << x;
        }
        EXPECT_TRUE(last_column) << "font " << f << ": the ink reaches column " << w - 1;
        EXPECT_EQ(wmc_width(c.display, "Ag9 "), advance + wmc_width(c.display, " ")) << "font " << f;
    }
}

// Right-aligned text of every font ends on the screen's last column.
TEST(Canvas, RightAlignedTextTouchesTheRightBorderInEveryFont) {
    for (const char* text : {"1/4", "Vol", "-12.5 dB", "a", "Ag9"})
        for (std::uint32_t f = 0; f < 10; ++f) {
            wmc::Canvas c(64);
            wmc_font(c.display, f);
            c.text_right(40, text);
            // Starts at -1 so that a canvas with nothing drawn fails the check.
            std::int32_t right = -1;
            for (std::int32_t x = 0; x < 128; ++x)
                for (std::int32_t y = 0; y < 64; ++y)
                    if (c.pixel(x, y)) right = std::max(right, x);
            EXPECT_EQ(right, 127) << "font " << f << " text " << text;
        }
}

// Every font draws each printable character of ASCII and Latin-1 (a
// space and the no-break space only move the pen), so no letter of a
// track or patch name vanishes from a screen.
TEST(Canvas, EveryFontHasEveryPrintableLatin1Character) {
    for (std::uint32_t f = 0; f < 10; ++f) {
        std::string missing;
        for (std::uint32_t code = 32; code < 256; ++code) {
            // Skips DEL and the control codes 128 to 159, which are not printable.
            if (code >= 127 && code < 160) continue;
            wmc::Canvas c(64);
            wmc_font(c.display, f);
            // Codes from 0x80 up are built as two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80
            // | 0x29 = 0xA9.
            const std::string text = wmc::latin1(code < 0x80 ? std::string(1, char(code))
                                                             : std::string{char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))});
            const bool blank = code == 32 || code == 0xA0;
            const auto w = wmc_text(c.display, 4, 40, text.c_str());
            // Catches both faults: a printable character that leaves no ink and a blank that
            // leaves some. Codes are collected so one failure lists them all for the font.
            if (w <= 0 || (lit(c) == 0) != blank) missing += " " + std::to_string(code);
        }
        EXPECT_EQ(missing, "") << "font " << f;
    }
}

TEST(Canvas, TextMapsToTheFontsRange) {
    EXPECT_EQ(wmc::latin1("caf\xC3\xA9 \xC3\x97"), "caf\xC3\xA9 \xC3\x97") << "e acute and the times sign stay";
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(wmc::latin1("a\xE2\x80\x94" "b"), "a-b");
    EXPECT_EQ(wmc::latin1("wait\xE2\x80\xA6"), "wait.");
    EXPECT_EQ(wmc::latin1("5 \xE2\x82\xAC"), "5 ?");
    EXPECT_EQ(wmc::latin1("\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x98s\xE2\x80\x99"), "\"q\" 's'");
    // The explicit length keeps the embedded null, which would otherwise end the string after "a".
    EXPECT_EQ(wmc::latin1(std::string("a\0b", 3)), "a?b");
    EXPECT_EQ(wmc::latin1("\xFF\xC3"), "??") << "broken UTF-8 becomes question marks";
}

TEST(Canvas, RightAlignedAndCentredText) {
    wmc::Canvas c(32);
    wmc_font(c.display, 1);
    c.text_right(7, "");
    c.text_centred(7, "");
    EXPECT_EQ(lit(c), 0u) << "empty text draws nothing";
    c.text_right(7, "1/4");
    std::int32_t right = -1;
    for (std::int32_t x = 0; x < 128; ++x)
        for (std::int32_t y = 0; y < 8; ++y)
            if (c.pixel(x, y)) right = x;
    EXPECT_GE(right, 125);
    EXPECT_GE(128 - c.width("1/4"), 0);
    wmc::Canvas wide(32);
    wmc_font(wide.display, 1);
    const std::string long_text(30, 'W');
    // Guards the premise: the clipping check below only means something if the text is wider than
    // the screen.
    ASSERT_GT(wide.width(long_text), 128);
    wide.text_right(7, long_text);
    EXPECT_TRUE(wide.pixel(0, 3) || wide.pixel(1, 3) || wide.pixel(2, 3)) << "clipped on the left, not moved";
    wmc::Canvas mid(32);
    wmc_font(mid.display, 2);
    mid.text_centred(10, "ABC");
    // Both start outside the screen, so if nothing is drawn the midpoint is 99.5 and the check
    // below fails.
    std::int32_t l = 200, r = -1;
    for (std::int32_t x = 0; x < 128; ++x)
        for (std::int32_t y = 0; y < 32; ++y)
            if (mid.pixel(x, y)) l = std::min(l, x), r = std::max(r, x);
    // Columns run from 0 to 127, so the middle is 63.5; the tolerance allows for uneven glyph
    // sides.
    EXPECT_NEAR((l + r) / 2.0, 64 - 0.5, 2.0);
}

TEST(Canvas, FitShortensWithTwoDots) {
    wmc::Canvas c(32);
    wmc_font(c.display, 2);  // six pixels a character
    struct Case {
        std::string text;
        std::int32_t max;
        std::string want;
    };
    // Six pixels a character; the last one counts to the end of its ink
    // ("d" 5 pixels, "." 3).
    const Case cases[] = {
        {"hello world", 65, "hello world"},  // exactly wide enough
        {"hello world", 64, "hello wor.."},
        {"hello world", 45, "hello.."},      // never "hello ..", though that would fit
        {"hello world", 38, "hell.."},
        {"W", 4, ""},
        {"Wide", 9, ".."},
        {"Wide", 8, ""},
        {"abc", -1, ""},
    };
    // At width 64, nine characters and the dots take 9 * 6 + 6 + 3 = 63, while ten would take 69.
    // At 45, "hello .." would fit exactly, but the blank is dropped.
    for (const auto& k : cases) EXPECT_EQ(c.fit(k.text, k.max), k.want) << k.text << " in " << k.max;
    // Three characters and the dots take 3 * 6 + 9 = 27 pixels, though the three are five bytes
    // long.
    EXPECT_EQ(c.fit("\xC3\xA9t\xC3\xA9 long", 30), "\xC3\xA9t\xC3\xA9..") << "whole characters go";
    // Any Unicode white space before the dots goes: a no-break space, an em space, a tab.
    EXPECT_EQ(c.fit("hello\xC2\xA0world", 48), "hello..");
    EXPECT_EQ(c.fit("hello\xE2\x80\x83\tworld", 48), "hello..");
}

TEST(Canvas, BadgesChainRightToLeftWithAGap) {
    wmc::Canvas c(32);
    wmc_font(c.display, 0);
    // A badge is its text plus four pixels, measured in the font set above.
    const std::int32_t w = c.width("M") + 4;
    // The first argument is the column just past the badge's right edge. The result is that column
    // for the next badge, with the two-pixel gap already taken off, so calls chain leftwards.
    const std::int32_t next = c.badge(128, 25, "M", true);
    EXPECT_EQ(next, 128 - w - 2);
    const std::int32_t after = c.badge(next, 25, "S", false);
    EXPECT_EQ(after, next - (c.width("S") + 4) - 2);
    // The filled badge covers x from 128 - w to 127, rows 25 to 31, with its letter dark.
    std::size_t dark_inside = 0;
    for (std::int32_t x = 128 - w; x < 128; ++x)
        for (std::int32_t y = 25; y < 32; ++y) dark_inside += !c.pixel(x, y);
    EXPECT_GT(dark_inside, 0u) << "the letter is cut out of the filled box";
    EXPECT_TRUE(c.pixel(128 - w, 25));
    EXPECT_FALSE(c.pixel(next, 28)) << "two dark columns between the badges";
    EXPECT_FALSE(c.pixel(next + 1, 28));
    EXPECT_TRUE(c.pixel(next - 1, 28)) << "the outlined badge's right edge";
    EXPECT_FALSE(c.pixel(next - 2, 26)) << "its inside is not filled";
}
