// Rows editors hand to the panel kit: the BriskGuitar amp and pedal rows,
// the popup lists of sources, destinations, keys, scales and side-chain
// sources, the chord effect's note columns and the
// Padmora pad's columns, through the headless harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../gui/harness.hpp"
#include "ui/gui/menu.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/padmora/params.hpp"
#include "midifx/midifx.hpp"
#include "midifx/modmatrix.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"

namespace {

using gui::Vec2;

// Draws a list in a column at the top left and tells where its entries lie.
struct ListRig : harness::Harness {
    // The screen is as tall as the column drawn into it, so a long list can lay out to its end and
    // a click near its last entry is still on screen.
    ListRig() { in.screen = {800, 2000}; }
    // Every frame drawn through column() rewrites this. A click placed from used.max.y needs a
    // draw of the same list first, because the position is worked out before the click's own
    // frames run.
    gui::Rect used;
    // The frame's drawing: the list `f` draws in the column, noting its extent.
    std::function<void(gui::Ui&)> column(const std::function<void(gui::Ui&)>& f) {
        // The returned callable keeps a reference to f and must not outlive it. draw and click_at
        // use it up within one call, while the caller's argument is still alive.
        return [this, &f](gui::Ui& ui) { used = ui.part({{0, 0}, {300, 2000}}, gui::Dir::Down, [&](gui::Ui& l) { f(l); }); };
    }
    void draw(const std::function<void(gui::Ui&)>& f) { frame(column(f)); }
    // x = 100 lies inside the 300-point column, so y alone decides which entry is hit.
    void click_at(float y, const std::function<void(gui::Ui&)>& f) { click({100, y}, column(f)); }
};

}  // namespace

TEST(BriskGuitarRows, AmpOffAndPedalOffRowsAreInert) {
    harness::Harness h;
    // The checks rely on the struct's own default of 0.3 for gain: the first drag must leave it
    // there and the later one starts from it.
    briskguitar::BriskGuitarParams p;
    p.amp = briskguitar::AmpKind::Direct;
    bool changed = false, finished = false;
    auto draw = [&](gui::Ui& ui) {
        ui.part({{0, 0}, {800, 100}}, gui::Dir::Down, [&](gui::Ui& a) { briskguitar_ui::amp_row(a, 1, p, changed, finished); });
    };
    // eight knobs: seven in 700 points (100 each), the Output knob after them
    auto drag = [&](Vec2 at) {
        // A frame is drawn after each input step, so the row sees hover, press, movement and
        // release one after the other. The move is 60 points upward, which raises a knob.
        h.move(at);
        h.frame(draw);
        h.press();
        h.frame(draw);
        h.move(at + Vec2{0, -60});
        h.frame(draw);
        h.release();
        h.frame(draw);
    };
    drag({50, 29});
    EXPECT_FLOAT_EQ(p.gain, 0.3f) << "the amp knobs ignore input while the amp is off";
    // The first seven cells end at x = 700, so 750 is the middle of the eighth if it is as wide as
    // the others.
    drag({750, 29});
    EXPECT_GT(p.volume_db, 0.0f) << "the Output knob still works";
    p.amp = briskguitar::AmpKind::Crunch;
    drag({50, 29});
    // A full sweep takes 180 points, so 60 points up add a third of the range: 0.3 + 0.333 =
    // 0.633.
    EXPECT_NEAR(p.gain, 0.3f + 60.0f / 180.0f, 1e-4);
    EXPECT_TRUE(changed && finished);

    // a pedal switched off keeps its values and cannot be turned
    p.delay_on = false;
    auto pedal = [&](gui::Ui& ui) {
        ui.part({{0, 0}, {300, 100}}, gui::Dir::Down,
                [&](gui::Ui& a) { briskguitar_ui::pedal_row(a, 1, briskguitar_ui::Pedal::Delay, p, changed, finished); });
    };
    // The second press comes at the same point and with no time added to the clock, so the two
    // clicks count as a double click, which resets a knob.
    auto double_click = [&](Vec2 at) {
        h.click(at, pedal);
        h.press();
        h.frame(pedal);
        h.release();
        h.frame(pedal);
    };
    // 900 is well away from the reset value of 380, so a reset that slipped through while the
    // pedal is off would show.
    p.delay_ms = 900;
    double_click({150, 29});
    EXPECT_EQ(p.delay_ms, 900.0f);
    p.delay_on = true;
    double_click({150, 29});
    EXPECT_EQ(p.delay_ms, 380.0f) << "switched on, the same knob resets to 380 ms";
    p.delay_fb = 0.9f;
    double_click({250, 29});
    EXPECT_FLOAT_EQ(p.delay_fb, 0.35f);
    const device::Dial time{"Time", p.delay_ms, {}, 20, 2000, 380, true};
    // Halfway along a logarithmic sweep is the geometric mean: 20 * (2000 / 20)^0.5 = 200. A
    // linear sweep would give 1010.
    EXPECT_NEAR(device::value_at(time, 0.5f), 200.0f, 0.01f) << "the delay time sweeps logarithmically";

    // Each limit belongs to the range above it: 0.33 already reads as edge and 0.66 as off-axis.
    // NaN compares false with any limit and must still come out as a name, the last one.
    EXPECT_EQ(briskguitar_ui::mic_position(0.32f), "centre");
    EXPECT_EQ(briskguitar_ui::mic_position(0.33f), "edge");
    EXPECT_EQ(briskguitar_ui::mic_position(0.66f), "off-axis");
    EXPECT_EQ(briskguitar_ui::mic_position(std::nanf("")), "off-axis");
    EXPECT_EQ(briskguitar_ui::spring_seconds(0), "1.0 s");
    EXPECT_EQ(briskguitar_ui::spring_seconds(1), "4.5 s");
    EXPECT_EQ(device::fmt::signed_db(0), "+0.0 dB");

    // the strum direction chooser is inert while strumming is off
    p.strum = false;
    p.strum_dir = briskguitar::StrumDir::Down;
    // The amp and pedal rows have set this flag already, so it is cleared for the check at the end
    // to speak of the strum chooser alone.
    changed = false;
    auto strum = [&](gui::Ui& ui) { briskguitar_ui::strum_chooser(ui, 1, p, 408, changed); };
    // 178 / 3 is about 59.3, so the third cell starts near x = 119 and a click at 150 falls in it.
    // The same point is clicked with strumming off and on, so only the switch can explain the
    // difference.
    h.click({150, 11}, strum);
    EXPECT_EQ(p.strum_dir, briskguitar::StrumDir::Down);
    p.strum = true;
    h.click({150, 11}, strum);
    EXPECT_EQ(p.strum_dir, briskguitar::StrumDir::Alternate) << "178 points in three: the third is Alt";
    EXPECT_TRUE(changed);
}

TEST(ModulationLists, SourcesViaAndDestinations) {
    ListRig l;
    ASSERT_TRUE(l.fonts);
    auto src = modmatrix::Src::Velocity;
    const auto sources = [&](gui::Ui& u) { instrument_ui::source_list(u, src); };
    // This pass only fills l.used, which the next click reads to find the bottom of the list.
    l.draw(sources);
    // the last entry, below the separator, is "none"
    l.click_at(l.used.max.y - 5, sources);
    EXPECT_EQ(src, modmatrix::Src::None);
    l.click_at(5, sources);
    EXPECT_EQ(src, modmatrix::Src::Lfo1);
    // Hover text waits for the pointer to rest. The click left it on the first entry, so moving
    // the clock on by a second and drawing again brings the text up.
    l.in.time += 1.0;
    l.draw(sources);
    EXPECT_EQ(l.out.tooltip, "Swings up and down at the LFO's rate");

    // It starts at a value other than None, so that the pick of the first entry is seen to change
    // it.
    auto via = modmatrix::Src::Lfo2;
    const auto vias = [&](gui::Ui& u) { instrument_ui::via_list(u, via); };
    l.click_at(5, vias);
    EXPECT_EQ(via, modmatrix::Src::None) << "the via list starts with always (no scaling)";
    l.in.time += 1.0;
    l.draw(vias);
    EXPECT_EQ(l.out.tooltip, "") << "and it has no hover text";

    auto dst = modmatrix::Dst::Cutoff;
    const auto targets = [&](gui::Ui& u) { instrument_ui::target_list(u, dst); };
    l.draw(targets);
    const float total = l.used.height();
    l.click_at(l.used.max.y - 5, targets);
    EXPECT_EQ(dst, modmatrix::Dst::Reverb);
    // 32 entries and five headings
    ListRig probe;
    // Thirty-two bare entries give the height the list would have without headings. Whatever the
    // real list has beyond that belongs to its headings, and the bound of 40 points is met once
    // five of them take more than 8 each.
    probe.draw([&](gui::Ui& u) {
        for (int i = 0; i < 32; ++i) u.selectable("x", false);
    });
    EXPECT_GT(total, probe.used.height() + 4 * 10.0f) << "the headings take room of their own";
    EXPECT_STREQ(instrument_ui::target_label(28), "Unison detune");
    EXPECT_STREQ(instrument_ui::source_label(11), "Pitch wheel");
}

TEST(PopupLists, ScalesAndCompressorFacts) {
    // the scale chooser's list, open as a menu: where its entries lie and which is marked
    harness::Harness h;
    ASSERT_TRUE(h.fonts);
    auto scale = midifx::ScaleKind::Blues;
    bool finished = false;
    // The same id goes to gui::menu and gui::open_menu; with two different ids the call to open
    // would not reach this menu.
    const gui::Id id = gui::Id::root().with("scales");
    struct Drawn {
        std::string label;
        gui::Rect rect;
        bool selected;
    };
    std::vector<Drawn> drawn;
    const auto draw = [&](gui::Ui& ui) {
        // Cleared at the start of every pass, so the vector describes the latest frame only and is
        // empty when the menu is shut.
        drawn.clear();
        gui::MenuLook look;
        // This callback stands in for the drawing of an entry and records it instead. The label
        // arrives as a view, so it is copied into a string that can be read after the frame.
        look.entry = [&](gui::Ui&, const gui::Rect& r, std::string_view label, bool, bool, bool selected) {
            drawn.push_back({std::string(label), r, selected});
        };
        gui::menu(ui, id, look, [&](gui::Menu& m) { midifx_ui::scale_list(m, scale, finished); });
    };
    auto pick = [&](const std::string& label) {
        h.frame(draw);
        gui::open_menu(h.ctx, id, {0, 0});
        h.frame(draw);
        // The iterator points into drawn, which the click's frames clear and refill. It is used
        // only to work out the click position, before those frames run.
        const auto at = std::find_if(drawn.begin(), drawn.end(), [&](const Drawn& d) { return d.label == label; });
        // A failed ASSERT leaves only this lambda, not the whole test, and it needs the lambda to
        // return void.
        ASSERT_NE(at, drawn.end()) << label;
        h.click(at->rect.center(), draw);
        h.frame(draw);
    };
    h.frame(draw);
    gui::open_menu(h.ctx, id, {0, 0});
    h.frame(draw);
    // This is an ASSERT because the lines below index into the vector; with fewer entries they
    // would read past its end.
    ASSERT_EQ(drawn.size(), 13u);
    EXPECT_EQ(drawn[7].label, "Harmonic Minor");
    EXPECT_EQ(drawn[9].label, "Pentatonic Major");
    // Exactly one entry may be marked: index 11, where the current scale, Blues, stands.
    for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i].selected, i == 11) << drawn[i].label;
    pick("Blues");
    EXPECT_EQ(scale, midifx::ScaleKind::Blues) << "the scale it was";
    EXPECT_TRUE(finished) << "a pick of the current scale still ends the edit";
    // The pick of Blues has raised the flag, so it is lowered again to show that the next pick
    // raises it by itself.
    finished = false;
    pick("Chromatic");
    EXPECT_EQ(std::uint8_t(scale), 12);
    EXPECT_TRUE(finished);

    EXPECT_STREQ(device::lists::comp_facts(3, false).topology, "Feedback");
    // With the second argument true, entry 4 reads plainly while entry 0 carries the "(auto)"
    // suffix, so the suffix depends on the entry too.
    EXPECT_EQ(device::lists::comp_facts(4, true).release, "Two stage");
    EXPECT_EQ(device::lists::comp_facts(0, true).release, "Two stage (auto)");
}

TEST(ChordAndPadColumns, WidthsSwitchesAndHints) {
    harness::Harness h;
    midifx::ChordNote notes[6];
    // The third column gets a shift of its own, so that the later check can tell that flipping its
    // switch leaves the shift alone.
    notes[2].shift = 7;
    bool changed = false, finished = false;
    std::vector<float> widths;
    auto draw = [&](gui::Ui& ui) {
        widths.clear();
        ui.horizontal([&](gui::Ui& row) {
            for (std::uint8_t i = 0; i < 6; ++i) {
                // A column's width is taken from how far the row's cursor moves, which is why the
                // 6-point gap is part of the 81 measured.
                const float x = row.cursor().x;
                midifx_ui::chord_note_column(row, 462, 9, i, notes[i], changed, finished);
                widths.push_back(row.cursor().x - x);
            }
        });
    };
    h.frame(draw);
    ASSERT_EQ(widths.size(), 6u);
    EXPECT_FLOAT_EQ(widths[0], 75.0f + 6.0f) << "75 points a column, and the row's gap";
    // the third column's switch
    h.click({2 * 81.0f + 10, 9}, draw);
    // Columns repeat every 81 points, so the third starts at 162 and the click at x = 172 is 10
    // points into it. The second column is checked as well, to catch a click landing one column
    // early.
    EXPECT_TRUE(notes[2].on);
    EXPECT_FALSE(notes[1].on);
    EXPECT_TRUE(finished);
    EXPECT_EQ(notes[2].shift, 7);
    EXPECT_EQ(midifx_ui::shift_text(7), "+7 st");
    EXPECT_EQ(midifx_ui::shift_text(-12), "-12 st");
    EXPECT_EQ(midifx_ui::shift_text(0), "+0 st");
    // a knob a little below zero reads zero with its minus, and halves round away from it
    for (const auto& [value, text] : {std::pair{-0.3f, "-0 st"}, std::pair{-0.0f, "-0 st"}, std::pair{0.3f, "+0 st"},
                                      std::pair{-0.5f, "-1 st"}, std::pair{0.5f, "+1 st"}})
        EXPECT_EQ(midifx_ui::shift_text(value), text) << value;

    std::uint8_t filter = 0;
    gui::Rect used;
    h.frame([&](gui::Ui& ui) {
        used = ui.part({{0, 0}, {300, 100}}, gui::Dir::Down, [&](gui::Ui& c) {
            instrument_ui::padmora_filter_column(c, 1, 2, filter, {255, 120, 90, 255}, 300, changed);
        });
    });
    EXPECT_FLOAT_EQ(used.width(), 108.0f);
    // Pad 0 stays as constructed and pad 1 gets a source. Moving onto pad 1 therefore warns of a
    // replacement, while copying onto it gives the plain hint.
    sampler::Pad pads[2];
    pads[1].source = 4;
    EXPECT_EQ(instrument_ui::padmora_drop_hint(true, pads, 1), "Copy here");
    EXPECT_EQ(instrument_ui::padmora_drop_hint(false, pads, 0), "Move here");
    EXPECT_EQ(instrument_ui::padmora_drop_hint(false, pads, 1), "Move here (replaces this pad)");
}

TEST(SmallCallables, ArpRowAndPreviews) {
    harness::Harness h;
    std::uint8_t div = 2, feel = 0;
    bool changed = false;
    const auto row = [&](gui::Ui& ui) { instrument_ui::arp_row(ui, device::key(3, "arp"), true, div, feel, 300, changed); };
    // division cells: 186 points in six; feel cells from 192, 108 in three
    h.click({31 * 5 + 10, 11}, row);
    // Cells are 186 / 6 = 31 points wide. The one with index 5 starts at 155, so the click at x =
    // 165 is inside it.
    EXPECT_EQ(div, 5);
    EXPECT_TRUE(changed);
    changed = false;
    h.click({31 * 5 + 10, 11}, row);
    EXPECT_FALSE(changed) << "the selected cell is no new pick";
    // Feel cells are 108 / 3 = 36 points wide. The second starts at 192 + 36 = 228, and 18 more is
    // its middle.
    h.click({192 + 36 + 18, 11}, row);
    EXPECT_EQ(feel, 1);

    std::int32_t takes = 6;
    // Starts true, so that the later check passes only if the stepper really returned false.
    bool moved = true;
    h.click({131, 10}, [&](gui::Ui& ui) { moved = instrument_ui::round_robin_stepper(ui, 4, takes); });
    EXPECT_EQ(takes, 6);
    EXPECT_FALSE(moved);
    // With two cycles over the whole width, an eighth of it is a quarter of a cycle, and sin(pi /
    // 2) = 1.
    EXPECT_FLOAT_EQ(instrument_ui::lfo_preview(0, 0.125f), 1.0f) << "two sine cycles: the first peak at an eighth";
    EXPECT_FLOAT_EQ(instrument_ui::lfo_preview(3, 0.3f), -1.0f);
}
