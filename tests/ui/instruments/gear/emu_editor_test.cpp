// The emulated instruments' editor pages through the headless harness: a
// Virus section box's size in either look, its knob shows the ROM patch's value, a drag keeps an
// edit on top of it (in parameter order, with the other edits kept) and
// ends the gesture once; the Virus track without a ROM shows the ROM box,
// whose "Import ROM…" opens the Import ROM window for that track. Knobs and
// buttons are found where the frame drew them, by their hover texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "../gui/harness.hpp"
#include "kestrin/record.hpp"
#include "null_app.hpp"
#include "ui/instruments/gear/editors.hpp"
#include "ui/instruments/gear/rom_window.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/device.hpp"

namespace emu_editor {

using gui::Vec2;

const kestrin_ui::Section& section(const char* name) {
    for (const auto& p : kestrin_ui::pages())
        for (const auto& s : p.sections)
            if (std::string(s.name) == name) return s;
    throw std::runtime_error(name);
}

// A Virus section box is six knobs wide at most, and as many knob lines
// high as its parameters need, six to a line; the lines are taller in the
// skinned look, where the knob at the end of a line's second half still
// answers the pointer.
TEST(EmuEditor, AVirusSectionBoxIsSizedByItsKnobLines) {
    struct Case {
        const char* name;
        bool skinned;
        float width, height;
        const char* last;  // the last knob's label
    };
    const Case cases[] = {
        {"LFO 1", false, 304, 166, "> Gain"},  // 12 knobs: two lines of 62
        {"LFO 1", true, 304, 202, "> Gain"},   // two lines of 80
        {"MODES", false, 208, 98, "Saturation"},
        {"MODES", true, 208, 116, "Saturation"},
    };
    for (const Case& c : cases) {
        harness::Harness h;
        std::array<std::uint8_t, 256> patch{};
        patch.fill(64);
        kestrin::KestrinParams rec;
        bool changed = false, finished = false;
        gui::Rect box;
        auto draw = [&](gui::Ui& ui) {
            auto body = [&] {
                box = ui.horizontal([&](gui::Ui& row) {
                    kestrin_ui::section_box(row, section(c.name), patch, rec, 7, changed, finished);
                });
            };
            if (c.skinned) skin::with(body);
            else body();
        };
        h.frame(draw);
        EXPECT_FLOAT_EQ(box.width(), c.width) << c.name << (c.skinned ? " skinned" : "");
        EXPECT_FLOAT_EQ(box.height(), c.height) << c.name << (c.skinned ? " skinned" : "");
        // the last knob's cell reaches down to the box's last line
        const auto last = harness::find_hover(h, c.last, draw, {{box.max.x - 48, box.max.y - 40}, box.max}, {4, 4});
        EXPECT_TRUE(last) << c.name << (c.skinned ? " skinned" : "") << ": no " << c.last << " knob at the bottom";
    }
}

TEST(EmuEditor, AVirusKnobKeepsItsEditOnTopOfTheRomPatch) {
    harness::Harness h;
    std::array<std::uint8_t, 256> patch{};
    patch.fill(64);
    patch[40] = 30;  // Cutoff
    kestrin::KestrinParams rec;
    rec.edits = {{17, 5}, {42, 100}};
    bool changed = false, finished = false;
    auto draw = [&](gui::Ui& ui) {
        ui.horizontal([&](gui::Ui& row) {
            kestrin_ui::section_box(row, section("FILTERS"), patch, rec, 7, changed, finished);
        });
    };
    const auto cutoff = harness::find_hover(h, "Cutoff", draw, {{2, 2}, {330, 200}}, {4, 4});
    ASSERT_TRUE(cutoff) << "no Cutoff knob";
    EXPECT_NE(h.out.tooltip.find("30"), std::string::npos) << "the patch's value is shown: " << h.out.tooltip;
    const auto reso = harness::find_hover(h, "Reso 1", draw, {{2, 2}, {330, 200}}, {4, 4});
    ASSERT_TRUE(reso);
    EXPECT_NE(h.out.tooltip.find("100"), std::string::npos) << "the edit is shown: " << h.out.tooltip;
    EXPECT_FALSE(changed);

    // 90 points up: half the range more
    h.move(*cutoff);
    h.frame(draw);
    h.press();
    h.frame(draw);
    for (int i = 1; i <= 9; ++i) {
        h.move(*cutoff + Vec2{0, -10.0f * float(i)});
        h.frame(draw);
    }
    EXPECT_TRUE(changed);
    EXPECT_FALSE(finished);
    h.release();
    h.frame(draw);
    EXPECT_TRUE(finished);
    ASSERT_EQ(rec.edits.size(), 3u);
    EXPECT_EQ(rec.edits[0].param, 17);
    EXPECT_EQ(rec.edits[1].param, 40);
    EXPECT_NEAR(rec.edits[1].value, 30 + 64, 2);
    EXPECT_EQ(rec.edits[2].param, 42);
    EXPECT_EQ(rec.edits[2].value, 100);
}

// A Virus knob cell: its hover text names the label and the value; Shift
// drags at about an eighth of the speed; a double-click goes back to the
// patch's value (clamped to the knob's range), keeping a pair equal to it,
// and ends the gesture; on a knob with no edit it changes nothing but still
// ends the gesture. An edit outside the range shows as stored.
TEST(EmuEditor, AVirusKnobCellDragsFineAndResetsToThePatch) {
    harness::Harness h;
    std::array<std::uint8_t, 256> patch{};
    patch.fill(64);
    patch[40] = 30;   // Cutoff
    patch[51] = 200;  // Filter 1, 0..7: the patch's value is 7
    kestrin::KestrinParams rec;
    rec.edits = {{42, 100}, {52, 9}};  // Filter 2 (0..3) edited past its range
    bool changed = false, finished = false;
    auto draw = [&](gui::Ui& ui) {
        ui.horizontal([&](gui::Ui& row) {
            kestrin_ui::section_box(row, section("FILTERS"), patch, rec, 7, changed, finished);
            kestrin_ui::section_box(row, section("MODES"), patch, rec, 7, changed, finished);
        });
    };
    const auto cutoff = harness::find_hover(h, "Cutoff", draw, {{2, 2}, {330, 200}}, {4, 4});
    ASSERT_TRUE(cutoff);
    EXPECT_EQ(h.out.tooltip, "Cutoff: 30  \u00B7  double-click resets, Shift drags fine");
    const auto filter1 = harness::find_hover(h, "Filter 1", draw, {{330, 2}, {600, 200}}, {4, 4});
    ASSERT_TRUE(filter1);
    EXPECT_EQ(h.out.tooltip.rfind("Filter 1: Analog 4-pole", 0), 0u) << h.out.tooltip;
    const auto filter2 = harness::find_hover(h, "Filter 2", draw, {{330, 2}, {600, 200}}, {4, 4});
    ASSERT_TRUE(filter2);
    // the stored 9, not a name of the range's clamped end
    EXPECT_EQ(h.out.tooltip.rfind("Filter 2: 9  \u00B7", 0), 0u) << h.out.tooltip;
    EXPECT_EQ(rec.edits[1].value, 9) << "shown as stored, not clamped, until moved";

    // 90 points up with Shift: a step a frame, not half the range
    h.in.mods = gui::Shift;
    h.drag(*cutoff, *cutoff + Vec2{0, -90}, draw, 9);
    h.in.mods = gui::NoMods;
    ASSERT_EQ(rec.edits.size(), 3u);
    EXPECT_EQ(rec.edits[0].param, 40);
    EXPECT_NEAR(rec.edits[0].value, 30 + 9, 1);
    EXPECT_TRUE(finished);

    // a double-click goes back to the patch and keeps the pair
    changed = finished = false;
    h.click(*cutoff, draw);
    h.click(*cutoff, draw);
    ASSERT_EQ(rec.edits.size(), 3u);
    EXPECT_EQ(rec.edits[0].value, 30);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(finished);
    // on Filter 1, with no pair and the patch's value shown, nothing changes
    changed = finished = false;
    h.in.time += 2;
    h.click(*filter1, draw);
    h.click(*filter1, draw);
    EXPECT_EQ(rec.edits.size(), 3u);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(finished);
}

TEST(EmuEditor, AVirusTrackWithoutRomOffersTheImportForItself) {
    nullapp::Scope scope{"emu-editor"};
    app::App a(scope.quiet());
    instrument::Instrument inst;
    inst.data.kind = "Kestrin";
    inst.data.settings = json::Value::object();
    a.add_instrument_track(std::move(inst));
    const std::uint64_t track = a.project.tracks.back().id;
    ui::emu::window().reset();

    harness::Harness h;
    h.in.screen = {1280, 700};
    const theme::Theme* keep = device::THEME;
    auto draw = [&](gui::Ui& ui) { kestrin_ui::editor(a, ui, track); };
    const auto button = harness::find_hover(h, "Choose a Virus A, B or C ROM", draw, {{2, 2}, {800, 120}}, {4, 4});
    ASSERT_TRUE(button) << "the header's Import ROM button";
    const auto edits = a.revision;
    h.click(*button, draw);
    ASSERT_TRUE(ui::emu::window());
    EXPECT_EQ(ui::emu::window()->track, track);
    EXPECT_EQ(ui::emu::window()->target, rom_import::Target::Kestrin);
    EXPECT_EQ(a.revision, edits) << "asking for the import changes nothing";
    ui::emu::window().reset();
    device::THEME = keep;
}

// A colour moved toward another by t, rounded, opaque.
gui::Rgba toward(gui::Rgba c, gui::Rgba to, float t) {
    const auto ch = [&](std::uint8_t a, std::uint8_t b) {
        return std::uint8_t(std::min(255.0f, std::round(float(a) + (float(b) - float(a)) * t)));
    };
    return {ch(c.r, to.r), ch(c.g, to.g), ch(c.b, to.b), 255};
}

// The plain look's frames: the kit's own is a rounded frame in shade 28
// outlined in shade 54 with a header band tinted toward the accent; the one
// panel (the Virus editor's) is a single rounded panel behind the header
// and the page, 10 points wider on each side and below, in shade 28 moved 10 % toward
// the accent and outlined in shade 54 moved 35 % toward it, under every
// other shape. The Virus editor without a ROM draws the one panel.
TEST(EmuEditor, TheVirusFrameIsOnePanelBehindItsHeaderAndPage) {
    const gui::Rgba accent{232, 64, 72, 255};
    const std::uint32_t kit_fill = gui::painted(device::shade(28)), kit_line = gui::painted(device::shade(54));
    const std::uint32_t tinted = gui::painted(toward(device::shade(28), accent, 0.1f));
    const std::uint32_t outline = gui::painted(toward(device::shade(54), accent, 0.35f));
    nullapp::Scope scope{"emu-editor"};
    app::App a(scope.quiet());
    instrument::Instrument inst;
    inst.data.kind = "Kestrin";
    inst.data.settings = json::Value::object();
    a.add_instrument_track(std::move(inst));
    const std::uint64_t track = a.project.tracks.back().id;
    const struct {
        const char* what;
        bool one_panel;
        std::function<void(gui::Ui&)> draw;
    } cases[] = {
        {"the kit's frame", false,
         [&](gui::Ui& ui) {
             device::Header h{"G", "GAIN", "level", accent, "detail", {}};
             device::device(ui, h, [](gui::Ui& body) {
                 body.painter().rect_filled(body.allocate_space({400, 120}), {}, {10, 200, 10, 255});
             });
         }},
        {"one panel", true,
         [&](gui::Ui& ui) {
             device::Header h{"V", "Kestrin", "emulated", accent, "detail", {}};
             h.one_panel = true;
             device::device(ui, h, [](gui::Ui& body) {
                 body.painter().rect_filled(body.allocate_space({400, 120}), {}, {10, 200, 10, 255});
             });
         }},
        {"the Virus editor", true, [&](gui::Ui& ui) { kestrin_ui::editor(a, ui, track); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Harness h;
        h.in.screen = {1280, 700};
        for (int i = 0; i < 3; ++i) h.frame(c.draw);
        // the first shape drawn lies under the rest
        const auto bounds = [](const gui::Mesh& m) {
            gui::Rect r = gui::Rect::nothing();
            for (const auto& v : m.vertices) r = r.unite({v.pos, v.pos});
            return r;
        };
        const auto first_in = [&](std::uint32_t colour) -> std::optional<std::size_t> {
            for (std::size_t i = 0; i < h.sink.entries.size(); ++i)
                for (const auto& v : h.sink.entries[i].mesh.vertices)
                    if (v.color == colour) return i;
            return std::nullopt;
        };
        if (!c.one_panel) {
            EXPECT_EQ(first_in(kit_fill), std::size_t(0));
            EXPECT_TRUE(first_in(kit_line));
            ASSERT_TRUE(first_in(tinted)) << "the header band";
            EXPECT_LT(bounds(h.sink.entries[*first_in(tinted)].mesh).height(), 60) << "only the header is tinted";
            continue;
        }
        EXPECT_FALSE(first_in(kit_fill)) << "no frame of the kit's";
        EXPECT_FALSE(first_in(kit_line));
        ASSERT_EQ(first_in(tinted), std::size_t(0)) << "the panel is painted under everything";
        ASSERT_EQ(first_in(outline), std::size_t(1));
        const gui::Rect panel = bounds(h.sink.entries[0].mesh);
        gui::Rect content = gui::Rect::nothing();
        for (std::size_t i = 2; i < h.sink.entries.size(); ++i) content = content.unite(bounds(h.sink.entries[i].mesh));
        // within the panel's one-pixel fringe: the panel runs from the header's top to the page's foot
        EXPECT_NEAR(panel.min.y, 0, 1.01f);
        EXPECT_GE(content.min.y, panel.min.y - 0.01f);
        EXPECT_NEAR(panel.max.y - content.max.y, 10, 1.01f) << "everything lies on the panel, 10 points in from its foot";
        EXPECT_NEAR(content.min.x - panel.min.x, 10, 1.01f) << "10 points beyond the content on the left";
        EXPECT_GE(panel.max.x - content.max.x, 9 - 0.01f) << "and on the right";
        EXPECT_LE(panel.max.x - content.max.x, 11.01f);
    }
}

// The skinned header's title block: the kit's widens for a long name, the
// Virus's stays 178 x 46 points, so its header controls begin at the same
// place whatever the name (the block, 10 points of space and the row's
// item spacing of 8 after it).
TEST(EmuEditor, TheVirusSkinnedTitleBlockKeepsItsSize) {
    const struct {
        const char* name;
        bool fixed;
    } cases[] = {{"Kestrin", false}, {"Kestrin extended edition", false}, {"Kestrin", true}, {"Kestrin extended edition", true}};
    std::map<std::pair<bool, bool>, float> starts;  // (fixed, long name) -> where the extras began, from the frame's left
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness::Harness h;
        h.in.screen = {1400, 600};
        float start = 0, left = 0;
        const auto draw = [&](gui::Ui& ui) {
            left = ui.cursor().x;
            device::Header hd{"V", c.name, "emulated", {232, 64, 72, 255}, {}, {}};
            hd.fixed_title = c.fixed;
            hd.extras = [&](gui::Ui& row) {
                start = row.cursor().x;
                device::button(row, "Import ROM\u2026");
            };
            skin::with([&] { device::device(ui, hd, [](gui::Ui& body) { body.allocate_space({600, 100}); }); });
        };
        for (int i = 0; i < 3; ++i) h.frame(draw);
        starts[{c.fixed, std::string(c.name).size() > 10}] = start - left;
    }
    const float kit_short = starts[std::pair(false, false)], kit_long = starts[std::pair(false, true)];
    const float fixed_short = starts[std::pair(true, false)], fixed_long = starts[std::pair(true, true)];
    EXPECT_GT(kit_long, kit_short + 20) << "the kit's block widens for the long name";
    EXPECT_FLOAT_EQ(fixed_long, fixed_short) << "the Virus's keeps its width";
    EXPECT_FLOAT_EQ(fixed_short, kit_short) << "a short name fits either";
}

}  // namespace emu_editor
