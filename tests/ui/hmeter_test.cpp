// The header meter: decibels of a peak, the two rows of a meter, the bar's
// length and colour, and what it paints in both looks.
#include <gtest/gtest.h>

#include "ui/hmeter.hpp"

namespace {

// Checks the header meter from level to pixels: a linear peak becomes decibels, the decibels a bar
// length and colour within one of two stacked rows, and the whole is painted into a recording sink
// whose entries are counted. The first three tests call the pure helpers directly; the last runs
// the full drawing under a flat and a hardware theme. Themes are looked up by key, and a key must
// exist in the table because the lookup result is dereferenced directly.
const theme::Theme& theme_named(const char* key) { return theme::THEMES[*theme::find(key)]; }

}  // namespace

TEST(HeaderMeter, LevelsInDecibels) {
    EXPECT_FLOAT_EQ(ui::hmeter_db(0.0f), -60.0f) << "silence is floored at -60";
    EXPECT_FLOAT_EQ(ui::hmeter_db(-1.0f), -60.0f);
    EXPECT_FLOAT_EQ(ui::hmeter_db(1.0f), 0.0f);
    EXPECT_NEAR(ui::hmeter_db(0.5f), -6.02f, 0.01f);
    EXPECT_FLOAT_EQ(ui::hmeter_db(2.0f), 20.0f * std::log10(2.0f)) << "overs are shown as they are";
    EXPECT_FLOAT_EQ(ui::hmeter_db(0.0001f), -60.0f) << "-80 dB is below the meter";
}

TEST(HeaderMeter, RowsOfTheTwoChannels) {
    const gui::Rect nine{{10, 20}, {90, 29}};
    for (bool hw : {false, true}) {
        const auto [l, r] = ui::hmeter_rows(nine, hw);
        EXPECT_FLOAT_EQ(l.min.y, 20);
        EXPECT_FLOAT_EQ(l.height(), 4);
        EXPECT_FLOAT_EQ(r.min.y, 25) << "one point between the rows";
        EXPECT_FLOAT_EQ(r.height(), 4);
        EXPECT_FLOAT_EQ(l.width(), 80);
        EXPECT_FLOAT_EQ(r.width(), 80);
    }
    // Two points less the one-point gap leave 0.5 for each row, so the second starts at 0.5 + 1 =
    // 1.5. The hardware look raises the height to 1 instead.
    const gui::Rect two{{0, 0}, {40, 2}};
    EXPECT_FLOAT_EQ(ui::hmeter_rows(two, true).first.height(), 1.0f) << "hardware rows keep one point";
    EXPECT_FLOAT_EQ(ui::hmeter_rows(two, false).first.height(), 0.5f);
    EXPECT_FLOAT_EQ(ui::hmeter_rows(two, false).second.min.y, 1.5f);
}

TEST(HeaderMeter, BarLengthAndColour) {
    const theme::Theme& t = theme_named("slate");
    const gui::Rect row{{100, 10}, {160, 14}};
    struct Case {
        float level;
        float width;
        theme::Rgb colour;
    };
    // The 60-point row spans -60 to 0 dB, one point per dB: 0.1 is -20 dB and fills 40 points, 0.5
    // is -6.02 dB and fills about 53.98. A level of 4 is about +12 dB, yet the bar stops at the
    // row's full width.
    const Case cases[] = {{0.0f, 0.0f, t.good}, {1.0f, 60.0f, t.alert}, {0.5f, 60.0f * (60 - 6.0206f) / 60, t.warn},
                          {0.1f, 40.0f, t.good}, {4.0f, 60.0f, t.alert}};
    for (const auto& c : cases) {
        const auto [bar, colour] = ui::hmeter_bar(t, row, ui::hmeter_db(c.level));
        EXPECT_NEAR(bar.width(), c.width, 0.01f) << c.level;
        EXPECT_EQ(bar.min, row.min);
        EXPECT_FLOAT_EQ(bar.max.y, row.max.y);
        EXPECT_EQ(colour, theme::rgba(c.colour)) << c.level;
    }
}

TEST(HeaderMeter, PaintsBarsOrLedRows) {
    gui::Context ctx;
    const gui::Rect r{{100, 50}, {160, 59}};
    auto paint = [&](const theme::Theme& t, std::pair<float, float> levels) {
        // Each call records into a fresh sink, so the entry counts of separate paints don't add
        // up.
        gui::RecordingSink sink;
        gui::Painter p(sink);
        ui::draw_hmeter({p, ctx, t}, r, levels);
        return sink;
    };
    // flat: the background plus one bar per sounding channel, none past the rectangle
    const theme::Theme& flat = theme_named("graphite");
    ASSERT_FALSE(flat.tone.hardware_look);
    EXPECT_EQ(paint(flat, {0.0f, 0.0f}).entries.size(), 1u) << "silence draws only the background";
    const auto both = paint(flat, {1.0f, 0.1f});
    EXPECT_EQ(both.entries.size(), 3u);
    EXPECT_LE(both.bounds().max.x, r.max.x + 1.0f);
    // hardware look: a plate one point larger, then LED segments
    const theme::Theme& hw = theme_named("studio");
    ASSERT_TRUE(hw.tone.hardware_look);
    const auto leds = paint(hw, {1.0f, 0.0f});
    EXPECT_GT(leds.entries.size(), 20u) << "segments of both rows";
    EXPECT_LE(leds.bounds().min.x, r.min.x - 0.5f);
    EXPECT_LE(leds.bounds().min.y, r.min.y - 0.5f);
}
