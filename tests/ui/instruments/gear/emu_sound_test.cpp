// The Parameters page of the library emulators: sections placed in their
// groups by title, parameters found by text keys, rows packed to the page's
// width, and through the headless harness a knob that shows the patch's
// value, keeps a turn as an edit in id order (live while it turns, one
// commit when it ends) and resets to the patch's value on a double-click.
#include <gtest/gtest.h>

#include "../gui/harness.hpp"
#include "ui/instruments/gear/sound.hpp"
#include "ui/kit/finish.hpp"

namespace emu_sound {

using gear::Gear;
using gui::Vec2;

TEST(EmuSound, SectionsFallIntoGroupsByTheirTitles) {
    struct Case {
        const char* title;
        const char* group;
    };
    for (const Case& c : {Case{"Filter Envelope", "Envelopes"}, Case{"Pitch Envelope", "Envelopes"},
                          Case{"Pitch Mod", "Oscillators"}, Case{"Routing & Effects", "Arp & more"},
                          Case{"Patch Common", "Arp & more"}, Case{"Play Mode", "Arp & more"},
                          Case{"Wave 1", "Arp & more"}, Case{"LFO 2", "LFOs"}, Case{"Filter 2", "Mixer & Filters"},
                          Case{"Standard Modulations", "Modulation"}, Case{"Mod Env", "Envelopes"},
                          Case{"Oscillators & Waves", "Oscillators"}, Case{"Tone Control", "Mixer & Filters"}})
        EXPECT_EQ(gear_ui::section_of(c.title), c.group) << c.title;
    EXPECT_EQ(gear_ui::groups_present(Gear::Quillon),
              (std::vector<std::string>{"Oscillators", "Mixer & Filters", "Envelopes", "LFOs", "Modulation", "Arp & more"}));
    EXPECT_TRUE(gear_ui::groups_present(Gear::Starwell).empty());
}

TEST(EmuSound, TextKeysNameParameters) {
    struct Case {
        Gear kind;
        const char* key;
        int id;  // -1: none
    };
    for (const Case& c : {Case{Gear::Quillon, "Oscillator 1/Octave", 1008}, Case{Gear::Quillon, "Mixer/Level#1", 1000 + 8 * 63},
                          Case{Gear::Quillon, "Mixer/Level#+2", 1000 + 8 * 65}, Case{Gear::Quillon, "Mixer/Level#3", -1},
                          Case{Gear::Quillon, "Mixer/Level#-1", -1}, Case{Gear::Quillon, "Mixer/Level#", -1},
                          Case{Gear::Quillon, "Mixer/Level#99999999999999999999", -1}, Case{Gear::Quillon, "Mixer", -1},
                          Case{Gear::Quillon, "mixer/Level", -1}, Case{Gear::Tarnfell, "Filter/Cutoff", 74},
                          Case{Gear::Starwell, "Filter/Cutoff", -1}}) {
        const gear::ParamDef* d = gear_ui::gkey(c.kind, c.key);
        if (c.id < 0) {
            EXPECT_EQ(d, nullptr) << c.key;
        } else {
            ASSERT_NE(d, nullptr) << c.key;
            EXPECT_EQ(d->id, c.id) << c.key;
        }
    }
}

TEST(EmuSound, RowsHoldWhatFitsAndAtLeastOneSection) {
    // widths: min(n, 6) * 68 + 24
    EXPECT_EQ(gear_ui::pack_rows({2, 6, 13}, 1180), (std::vector<std::vector<std::size_t>>{{0, 1, 2}}));
    EXPECT_EQ(gear_ui::pack_rows({6, 6, 6, 6}, 1180), (std::vector<std::vector<std::size_t>>{{0, 1}, {2, 3}}));
    EXPECT_EQ(gear_ui::pack_rows({6, 6, 6, 6}, 1296), (std::vector<std::vector<std::size_t>>{{0, 1, 2}, {3}})) << "exactly full";
    EXPECT_EQ(gear_ui::pack_rows({6, 6}, 100), (std::vector<std::vector<std::size_t>>{{0}, {1}})) << "wider than the page";
    EXPECT_TRUE(gear_ui::pack_rows({}, 500).empty());
    const gear::ParamDef& cutoff = *gear_ui::gkey(Gear::Quillon, "Filter 1/Cutoff");
    EXPECT_EQ(gear_ui::patch_value(cutoff, nullptr), 63) << "the middle without a patch";
    std::vector<std::vector<std::uint8_t>> patch{std::vector<std::uint8_t>(100, 0)};
    patch[0][78 + 7] = 99;
    EXPECT_EQ(gear_ui::patch_value(cutoff, &patch), 99);
    const gear::ParamDef& octave = *gear_ui::gkey(Gear::Quillon, "Oscillator 1/Octave");
    EXPECT_EQ(gear_ui::patch_value(octave, &patch), 16) << "kept within the range";
}

// The page's sizes in both looks, measured on the knobs the harness sees:
// knob cells as high as the look's knobs (62 plain, 80 skinned), knob lines
// 6 points apart, a row as high as its tallest box (E x lines + 28 + 6 per
// line after the first + 8), and the group chooser 110 points a group.
TEST(EmuSound, RowsAndKnobLinesHaveTheLooksSizes) {
    for (const bool skinned : {false, true}) {
        SCOPED_TRACE(skinned ? "skinned" : "plain");
        const float E = skinned ? 80 : 62;
        harness::Harness h;
        h.in.screen = {1300, 1000};
        gear::GearParams rec;
        rec.gear = Gear::Quillon;
        bool live = false, commit = false;
        float gap = -1;  // between the rows of boxes: the page's own spacing
        auto draw = [&](gui::Ui& ui) {
            gap = ui.style().spacing.y;
            auto page = [&] { gear_ui::sound(ui, rec, nullptr, Gear::Quillon, {90, 180, 255, 255}, 7, live, commit); };
            if (skinned) skin::with(page);
            else page();
        };
        h.frame(draw);
        h.frame(draw);  // boxes settle on the height their bodies took
        const auto frame = [&] { h.frame(draw); };
        const auto cells = harness::rects_where(h, frame, [](const gui::Context::Interaction& i) {
            return i.sense == gui::Sense::ClickAndDrag;
        });
        // the Oscillators group: Oscillator 1 (13) and 2 (14), then Oscillator 3 (11) and the small ones
        ASSERT_EQ(cells.size(), 13u + 14 + 11 + 2 + 3 + 3);
        for (const gui::Rect& c : cells) EXPECT_FLOAT_EQ(c.height(), E);
        float left = cells.front().min.x;
        for (const gui::Rect& c : cells) left = std::min(left, c.min.x);
        std::vector<float> column;
        for (const gui::Rect& c : cells)
            if (c.min.x == left) column.push_back(c.min.y);
        ASSERT_EQ(column.size(), 3u + 2) << "three lines of Oscillator 1, two of Oscillator 3";
        EXPECT_FLOAT_EQ(column[1] - column[0], E + 6);
        EXPECT_FLOAT_EQ(column[2] - column[1], E + 6);
        const float row = E * 3 + 28 + 2 * 6 + 8;
        EXPECT_FLOAT_EQ(row, skinned ? 288 : 234);
        EXPECT_FLOAT_EQ(column[3] - column[0], row + gap) << "the second row starts under the first";
        EXPECT_FLOAT_EQ(column[4] - column[3], E + 6);

        const auto segments = harness::rects_where(h, frame, [&](const gui::Context::Interaction& i) {
            return i.sense == gui::Sense::Click && i.rect.max.y <= column[0];
        });
        ASSERT_EQ(segments.size(), 6u) << "one segment a group";
        float a = segments.front().min.x, b = segments.front().max.x;
        for (const gui::Rect& s : segments) a = std::min(a, s.min.x), b = std::max(b, s.max.x);
        EXPECT_NEAR(b - a, 6 * 110, 1);
    }
}

TEST(EmuSound, AKnobKeepsItsTurnAsAnEditAndResetsToThePatch) {
    harness::Harness h;
    h.in.screen = {1200, 700};
    std::vector<std::vector<std::uint8_t>> patch{std::vector<std::uint8_t>(400, 0)};
    patch[0][2 + 7] = 60;  // Semi: shown as -4
    gear::GearParams rec;
    rec.gear = Gear::Quillon;
    rec.edits = {{1000, 5}, {3000, 9}};
    bool live = false, commit = false;
    auto draw = [&](gui::Ui& ui) { gear_ui::sound(ui, rec, &patch, Gear::Quillon, {90, 180, 255, 255}, 7, live, commit); };
    const auto semi = harness::find_hover(h, "Semi", draw, {{2, 2}, {400, 200}});
    ASSERT_TRUE(semi) << "the Oscillators group shows Oscillator 1 first";
    EXPECT_NE(h.out.tooltip.find("-4"), std::string::npos) << h.out.tooltip;
    EXPECT_FALSE(live);

    h.move(*semi);
    h.frame(draw);
    h.press();
    h.frame(draw);
    for (int i = 1; i <= 6; ++i) {
        h.move(*semi + Vec2{0, -10.0f * float(i)});
        h.frame(draw);
    }
    EXPECT_TRUE(live);
    EXPECT_FALSE(commit);
    h.release();
    h.frame(draw);
    EXPECT_TRUE(commit);
    ASSERT_EQ(rec.edits.size(), 3u);
    EXPECT_EQ(rec.edits[0].index, 1000);
    EXPECT_EQ(rec.edits[1].index, 1016) << "in id order";
    EXPECT_GT(rec.edits[1].value, 60);
    EXPECT_EQ(rec.edits[2].index, 3000);

    // a double-click brings the patch's value back, kept as an edit
    commit = false;
    h.move(*semi);
    for (int i = 0; i < 2; ++i) {
        h.press();
        h.frame(draw);
        h.release();
        h.frame(draw);
    }
    EXPECT_TRUE(commit);
    ASSERT_EQ(rec.edits.size(), 3u);
    EXPECT_EQ(rec.edits[1].value, 60);
}

}  // namespace emu_sound
