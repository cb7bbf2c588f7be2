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
