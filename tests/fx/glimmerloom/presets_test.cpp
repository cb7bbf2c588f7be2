// Glimmerloom's factory presets: the list, its variations, the level
// corrections, and the list the insert's preset menu shows.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "fx/glimmerloom/presets.hpp"
#include "fx/insert.hpp"
#include "instruments/common/fx_presets.hpp"

using glimmerloom_presets::Row;

namespace {

// The result refers into `rows`, so the list must outlive it. An unknown name fails the test and
// yields the first row, which lets the caller go on but requires a list that is not empty.
const Row& named(const std::vector<Row>& rows, const std::string& name) {
    for (const Row& r : rows)
        if (r.name == name) return r;
    ADD_FAILURE() << name;
    return rows.front();
}

}  // namespace

TEST(GlimmerPresets, ListOrderNamesAndCorrections) {
    const auto rows = glimmerloom_presets::factory_presets();
    ASSERT_EQ(rows.size(), 256u);
    // A set drops repeats, so a size of 256 at the end proves that no two presets share a name.
    std::set<std::string> names;
    std::map<std::string, int> per_category;
    // Both extremes start at 0, which works because the list holds corrections on either side of
    // it.
    float lo = 0, hi = 0;
    for (const Row& r : rows) {
        names.insert(r.name);
        ++per_category[r.category];
        EXPECT_FALSE(r.settings.ir_file) << r.name;
        lo = std::min(lo, r.settings.output_db);
        hi = std::max(hi, r.settings.output_db);
    }
    EXPECT_EQ(names.size(), 256u);
    EXPECT_EQ(per_category.size(), 8u);
    // Eight categories of 32 account for all 256 rows.
    for (const auto& [cat, n] : per_category) EXPECT_EQ(n, 32) << cat;
    EXPECT_EQ(rows[0].name, "Glass Sparkle");
    EXPECT_EQ(rows[1].name, "Glass Sparkle Canyon");
    // The first base preset and its variations fill rows 0 to 3, so the next base starts at row 4.
    EXPECT_EQ(rows[4].name, "Round Clean");
    EXPECT_EQ(rows[255].name, "Reverse Bloom Swell");
    EXPECT_EQ(lo, -8.3f);
    EXPECT_EQ(hi, 9.2f);
    EXPECT_EQ(named(rows, "Warm Push Hot").settings.output_db, -8.3f);
    EXPECT_EQ(named(rows, "Toy Box Far").settings.output_db, 9.2f);
    EXPECT_EQ(named(rows, "Glimmer Loom").settings.output_db, 4.4f);
    // A variation has its own level correction instead of taking over its base's: 4.2 here against
    // 4.4.
    EXPECT_EQ(named(rows, "Glimmer Loom Dark").settings.output_db, 4.2f);

    // A base preset as written down, with the template's room.
    const auto& glass = rows[0].settings;
    // The expected record starts from the plain defaults, not from `fresh()`. Comparing whole
    // records means that a field not listed here must still have its default.
    glimmerloom::GlimmerloomParams want;
    want.room = 0.12f;
    want.amp = 1;
    want.amp_gain = 0.3f;
    want.amp_treble = 0.62f;
    want.amp_presence = 0.6f;
    want.mic = 0.3f;
    want.mod_on = 0;
    want.delay_on = 0;
    want.verb_type = 3;
    want.verb_decay = 1.8f;
    want.verb_mix = 0.18f;
    // The level correction is already part of the settings a preset carries.
    want.output_db = -2.8f;
    EXPECT_EQ(glass, want);
}

TEST(GlimmerPresets, VariationsFollowTheirRules) {
    const auto rows = glimmerloom_presets::factory_presets();
    const auto& shore = named(rows, "Endless Shore").settings;
    const auto& shore_swell = named(rows, "Endless Shore Swell").settings;
    EXPECT_EQ(shore.swell, 0.7f);
    EXPECT_EQ(shore_swell.swell, 1.0f);
    EXPECT_EQ(shore_swell.swell_ms, 1100.0f);
    const auto& tape = named(rows, "Tape Memory").settings;
    const auto& tape_shimmer = named(rows, "Tape Memory Shimmer").settings;
    EXPECT_EQ(tape.verb_on, 0.0f);
    // The base has its reverb off, so the variation must switch it on as well as set its type,
    // decay and mix, or it would sound no different.
    EXPECT_EQ(tape_shimmer.verb_on, 1.0f);
    EXPECT_EQ(tape_shimmer.verb_type, 6.0f);
    EXPECT_EQ(tape_shimmer.verb_decay, 5.0f);
    EXPECT_EQ(tape_shimmer.verb_mix, 0.3f);
    // The rate is a computed value, so it gets a small tolerance; fixed values are compared
    // exactly.
    EXPECT_NEAR(named(rows, "Seasick Vibrato Fast").settings.mod_rate, 9.12f, 1e-5f);
    for (const Row& r : rows) {
        if (r.category != "Modulated") continue;
        // The limits hold for bases and variations alike, so a variation that speeds up or slows
        // down a rate must stay within 0.05 to 12.
        EXPECT_GE(r.settings.mod_rate, 0.05f) << r.name;
        EXPECT_LE(r.settings.mod_rate, 12.0f) << r.name;
    }
    const auto& vhs = named(rows, "VHS Memory Ruined").settings;
    EXPECT_NEAR(vhs.lofi_amount, 0.7f, 1e-6f);
    EXPECT_NEAR(vhs.lofi_noise, 0.65f, 1e-6f);
    EXPECT_EQ(vhs.lofi_wobble, 1.0f);
    // A variation changes only what its rule names (and the level).
    auto a = named(rows, "Desert Road").settings, b = named(rows, "Desert Road Gentle").settings;
    // `a` and `b` are copies, so the list is untouched. Levelling these three fields leaves the
    // final comparison to catch a change in any other; it does not show that the three differed.
    b.drive = a.drive;
    b.amp_gain = a.amp_gain;
    b.output_db = a.output_db;
    EXPECT_EQ(a, b);
}

TEST(GlimmerPresets, InsertPresetMenuListsThemAll) {
    const auto list = fx_presets::factory("Glimmerloom");
    ASSERT_EQ(list.size(), 256u);
    // The key is built from the source, the category and the preset's name, so renaming either of
    // the last two changes it.
    EXPECT_EQ(list[0].key, "factory/Clean/Glass Sparkle");
    // The typed access gives null when the slot holds another kind of effect, so this shows that
    // the preset really carries Glimmerloom settings.
    ASSERT_NE(list[5].preset.fx.get<glimmerloom::GlimmerloomParams>(), nullptr);
    EXPECT_EQ(list.back().preset.name, "Reverse Bloom Swell");
    EXPECT_EQ(list.back().preset.cat, "Odd Spaces");
}
