// The widget style the skinned instrument editors draw with: the greys,
// corners, hover-only outline, selection and field ground each finish gives
// them, kept inside the editor's call, and the device frame inside an
// editor keeping the kit's own look.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../gui/harness.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "instruments/ferrovox/params.hpp"
#include "null_app.hpp"
#include "support/project_setup.hpp"
#include "ui/instruments/kind_entry.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/skin_look.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"

namespace skin_look_test {

using gui::Rgba;

// What a probe editor saw while the panel's skinned run drew it.
struct Seen {
    gui::Style style, frame_style;
    bool on = false;
};
thread_local Seen SEEN;

void probe(app::App&, gui::Ui& ui, synth::SynthParams&, std::uint64_t, bool&, bool&) {
    SEEN.style = ui.style();
    SEEN.on = skin::ON;
}

void framed_probe(app::App&, gui::Ui& ui, synth::SynthParams&, std::uint64_t, bool&, bool&) {
    const device::Header h{"P", "PROBE", "style probe", {255, 92, 170, 255}, {}, {}};
    device::device(ui, h, [](gui::Ui& body) { SEEN.frame_style = body.style(); });
}

// The values each finish gives the editors, written out from its screen,
// accent and screen ground colours.
struct Want {
    std::uint8_t finish;
    Rgba outline, selection, field;
};
const Want WANT[] = {
    {0, {0xFF, 0xB8, 0x56, 150}, {0xFF, 0x80, 0x34, 110}, {0x0E, 0x0C, 0x09, 255}},  // Walnut & Charcoal
    {1, {0x64, 0xBA, 0xFF, 150}, {0xDE, 0x40, 0x26, 110}, {0x07, 0x0B, 0x14, 255}},  // Rosewood & Silver
    {2, {0x6E, 0xDC, 0xFF, 150}, {0x46, 0xC4, 0xFF, 110}, {0x06, 0x0A, 0x10, 255}},  // Midnight
    {5, {0x6E, 0xBE, 0xFF, 150}, {0xD6, 0x48, 0x28, 110}, {0x08, 0x0C, 0x14, 255}},  // Oak & Ivory, a light panel
    {7, {0x5A, 0xB4, 0xFF, 150}, {0xFF, 0x4C, 0x3C, 110}, {0x04, 0x08, 0x0E, 255}},  // Maple & Black
};

// A skinned editor run by the panel draws in the editors' greys (the same
// for light and dark panels), corner 4, an outline on hovered widgets only
// in the screen colour, selected text on the accent at 110 and fields on
// the screen ground; what the caller draws afterwards keeps its own style.
TEST(SkinnedEditorLook, ThePanelRunsEditorsInTheirOwnStyle) {
    const std::uint8_t keep = skin::THEME;
    for (const Want& w : WANT) {
        SCOPED_TRACE(skin::FINISHES[w.finish].name);
        skin::THEME = w.finish;
        nullapp::Scope s{"skin-look"};
        app::App a(s.quiet());
        harness::Harness h;
        instrument::Instrument work = instrument::Instrument::of(synth::SynthParams::defaults());
        SEEN = {};
        gui::Style before, after;
        bool drawn = false, changed = false, finished = false;
        h.frame([&](gui::Ui& ui) {
            ui.style().widget_stroke = {1, 2, 3, 4};
            // a light application theme prints dark
            ui.style().widget_text = ui.style().text = ui.style().weak_text = {0x18, 0x19, 0x1C, 255};
            before = ui.style();
            drawn = instrument_ui::draw_on_kit<synth::SynthParams, probe>(a, ui, work, 1, changed, finished);
            after = ui.style();
        });
        ASSERT_TRUE(drawn);
        EXPECT_TRUE(SEEN.on) << "drawn with the skinned look on";
        EXPECT_FALSE(skin::ON);
        const gui::Style& e = SEEN.style;
        EXPECT_EQ(e.widget, (Rgba{0x22, 0x24, 0x2A, 255}));
        EXPECT_EQ(e.widget_hover, (Rgba{0x2C, 0x2E, 0x34, 255}));
        EXPECT_EQ(e.widget_active, (Rgba{0x34, 0x36, 0x3C, 255}));
        EXPECT_FLOAT_EQ(e.rounding, 4);
        EXPECT_EQ(e.outline(false).a, 0) << "no outline at rest";
        EXPECT_EQ(e.outline(true), w.outline);
        EXPECT_EQ(e.selection_fill(), w.selection);
        EXPECT_EQ(e.field, w.field);
        // keys and fields in the kit's light ink, plain text light enough to
        // read on those greys whatever the application's theme prints in
        EXPECT_EQ(e.widget_text, (Rgba{0xE8, 0xE2, 0xD4, 255}));
        const auto luma = [](Rgba c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; };
        EXPECT_GT(luma(e.text), luma(e.widget_active) + 30) << "plain text";
        EXPECT_GT(luma(e.weak_text), luma(e.widget_active) + 30) << "weak text";
        // the caller's style is as it was
        EXPECT_EQ(after.widget, before.widget);
        EXPECT_EQ(after.rounding, before.rounding);
        EXPECT_EQ(after.outline(true), (Rgba{1, 2, 3, 4}));
        EXPECT_EQ(after.selection_fill(), before.selection_fill());
        EXPECT_EQ(after.field, before.field);
        EXPECT_EQ(after.text, before.text);
    }
    skin::THEME = keep;
}

// Inside its device frame an editor's controls keep the kit's look: its
// greys, corner 3, selection at 140 and one dark outline hovered or not.
TEST(SkinnedEditorLook, TheDeviceFrameKeepsTheKitsLook) {
    const std::uint8_t keep = skin::THEME;
    for (const std::uint8_t finish : {std::uint8_t(1), std::uint8_t(5)}) {
        skin::THEME = finish;
        const skin::Finish& f = skin::current();
        SCOPED_TRACE(f.name);
        nullapp::Scope s{"skin-look-frame"};
        app::App a(s.quiet());
        harness::Harness h;
        h.in.screen = {1400, 800};
        instrument::Instrument work = instrument::Instrument::of(synth::SynthParams::defaults());
        SEEN = {};
        bool changed = false, finished = false;
        h.frame([&](gui::Ui& ui) { instrument_ui::draw_on_kit<synth::SynthParams, framed_probe>(a, ui, work, 1, changed, finished); });
        const gui::Style& k = SEEN.frame_style;
        const std::uint8_t idle = f.light ? 56 : 46, hover = f.light ? 70 : 60;
        EXPECT_EQ(k.widget, (Rgba{idle, idle, idle, 255}));
        EXPECT_EQ(k.widget_hover, (Rgba{hover, hover, hover, 255}));
        EXPECT_FLOAT_EQ(k.rounding, 3);
        EXPECT_EQ(k.outline(false), (Rgba{0, 0, 0, 170}));
        EXPECT_EQ(k.outline(true), (Rgba{0, 0, 0, 170}));
        EXPECT_EQ(k.selection_fill(), skin::alpha(f.accent, 140));
    }
    skin::THEME = keep;
}

// A real skinned editor: the name field of the BriskKeys library bar's save
// form (which stands outside the device frame) is ringed in the finish's
// screen colour while the pointer rests on it, and not otherwise.
TEST(SkinnedEditorLook, BriskKeysSaveFieldRingedOnlyUnderThePointer) {
    // the panel sets up the stored finish; later tests start from the one they found
    struct FinishKept {
        const std::uint8_t was = skin::THEME;
        ~FinishKept() { skin::THEME = was; }
    } kept;
    nullapp::Scope s{"skin-look-keys"};
    app::App a(s.quiet());
    harness::Harness h;
    h.in.screen = {1400, 900};
    const std::uint64_t track = setup::project(a).add_instrument_track(instrument::Instrument::of(briskkeys::BriskKeysParams{}));
    setup::commit(a);
    a.settings.ferrovox_finish = "Midnight";
    const auto frame = [&] { h.frame([&](gui::Ui& ui) { instrument_ui::instrument_panel(a, ui, track); }); };
    const auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(a, ui, track); };
    frame();
    frame();
    // the library bar's two 58-point columns: BROWSE above SAVE
    std::vector<gui::Rect> keys = harness::rects_of_size(h, {58, 18}, frame);
    ASSERT_GE(keys.size(), 2u);
    std::sort(keys.begin(), keys.end(), [](const gui::Rect& x, const gui::Rect& y) { return x.min.y < y.min.y; });
    const gui::Rect browse = keys[0];
    const auto save = std::find_if(keys.begin() + 1, keys.end(), [&](const gui::Rect& r) { return r.min.x == browse.min.x; });
    ASSERT_NE(save, keys.end());
    h.click(save->center(), draw);
    h.move({-100, -100});
    frame();
    // the name field: the topmost 220-point-wide control under the SAVE key
    const std::vector<gui::Rect> wide = harness::rects_where(h, frame, [&](const gui::Context::Interaction& i) {
        return std::abs(i.rect.width() - 220) < 0.5f && i.rect.min.y > save->max.y;
    });
    ASSERT_FALSE(wide.empty()) << "the save form opened";
    const gui::Rect field = *std::min_element(wide.begin(), wide.end(), [](const gui::Rect& x, const gui::Rect& y) { return x.min.y < y.min.y; });
    const std::uint32_t ring = skin::packed({0x6E, 0xDC, 0xFF, 150});  // Midnight's screen colour at 150
    const auto ringed = [&] {
        std::size_t n = 0;
        for (const auto& e : h.sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (v.color == ring && field.shrink(-2).contains(v.pos) && !field.shrink(2).contains(v.pos)) ++n;
        return n;
    };
    frame();
    EXPECT_EQ(ringed(), 0u) << "at rest";
    h.move(field.center());
    frame();
    frame();
    EXPECT_GT(ringed(), 0u) << "under the pointer";
    h.move({-100, -100});
    frame();
    EXPECT_EQ(ringed(), 0u) << "after the pointer left";
}

}  // namespace skin_look_test
