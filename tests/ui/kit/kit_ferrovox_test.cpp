// The Ferrovox rows of the panel kit through the headless harness: A/B
// compare and morph, history requests, oversampling, wavetable controls,
// the MPE bend knob and macro link rows.
#include <gtest/gtest.h>

#include <cmath>

#include "../gui/harness.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/rows.hpp"
#include "ui/studio.hpp"

namespace {

using gui::Vec2;

// Widgets here react to the pointer only while they are drawn, so every change of the pointer
// needs another frame with the same drawing function.
struct FvxRig : harness::Harness {
    // Draws f in one horizontal row from the top left of the frame, which is what lets the tests
    // address keys by fixed x positions.
    void at_top(const std::function<void(gui::Ui&)>& f) {
        frame([&](gui::Ui& ui) { ui.horizontal([&](gui::Ui& row) { f(row); }); });
    }
    // Moving, pressing and releasing each get a frame of their own, so the key is hovered before
    // the button goes down and sees both edges of the click. The f passed in must draw the key
    // that lies under p in all three frames.
    void click_top(Vec2 p, const std::function<void(gui::Ui&)>& f) {
        move(p);
        at_top(f);
        press();
        at_top(f);
        release();
        at_top(f);
    }
};

}  // namespace

// The version on show lives in live, and its slot in ab can stay empty; the other version waits in
// its own slot. Both slots are filled once the Morph knob is turned, since live then holds a
// mixture.
TEST(PatchTools, CompareVersionsAndMorph) {
    FvxRig r;
    synth::SynthParams live;
    live.mpe_bend = 10;
    instrument_ui::AbState ab;
    bool changed = false, finished = false;
    // Everything is captured by reference, so one AbState and one patch carry over from click to
    // click. The x values 15, 48 and 86 used below are the middles of the three keys.
    const auto keys = [&](gui::Ui& ui) { instrument_ui::ab_keys(ui, ab, live, finished); };
    // A at 0..30, B at 33..63, COPY at 66..106
    r.click_top({15, 9}, keys);
    EXPECT_FALSE(finished) << "pressing the lit A does nothing";
    r.click_top({86, 9}, keys);
    EXPECT_TRUE(ab.b.has_value()) << "COPY stores A over B";
    EXPECT_FALSE(ab.a.has_value());
    EXPECT_FALSE(ab.b_active);
    // Dropping the copy makes the next press of B start with no version B. With the copy left in
    // place, live would read 10 either way and the test could not tell the two cases apart.
    ab.b.reset();
    r.click_top({48, 9}, keys);
    EXPECT_TRUE(ab.b_active);
    EXPECT_TRUE(finished);
    EXPECT_EQ(live.mpe_bend, 10.0f) << "B starts as a copy of A";
    // The patch is edited directly and ab is not told. The switch back to A must therefore store
    // live in B first, or the 20 would be lost.
    live.mpe_bend = 20;  // edit B
    r.click_top({15, 9}, keys);
    EXPECT_EQ(live.mpe_bend, 10.0f) << "A comes back exactly";
    r.click_top({48, 9}, keys);
    EXPECT_EQ(live.mpe_bend, 20.0f) << "and B as it was left";

    // the Morph knob blends the two versions
    r.click_top({15, 9}, keys);  // back to A (10)
    // The fixed part of 56 by 90 points keeps the knob in one place, with x 28 as its middle. The
    // drags below all start at (28, 29).
    const auto knob = [&](gui::Ui& ui) {
        ui.part({{0, 0}, {56, 90}}, gui::Dir::Down, [&](gui::Ui& a) { instrument_ui::morph_knob(a, ab, 1, live, changed, finished); });
    };
    // The B key has already set finished, so both flags are cleared to make the later check speak
    // for the drag alone.
    changed = finished = false;
    r.move({28, 29});
    r.frame(knob);
    r.press();
    r.frame(knob);
    // Dragging up raises the value, and 200 points are enough to go from 0 to the end stop. The
    // pointer leaves the part on the way, and the held press keeps the drag going.
    r.move({28, 29 - 200});
    r.frame(knob);
    r.release();
    r.frame(knob);
    EXPECT_FLOAT_EQ(ab.morph, 1.0f);
    EXPECT_EQ(instrument_ui::morph_text(ab.morph), "A 100 B");
    EXPECT_NEAR(live.mpe_bend, 20.0f, 1e-4) << "at the end of the travel the sound is B";
    EXPECT_TRUE(changed && finished);
    EXPECT_EQ(instrument_ui::morph_text(0.35f), "A 35 B");
    // turned back a little at a time, each turn blends the same two versions
    r.move({28, 29});
    r.frame(knob);
    r.press();
    r.frame(knob);
    // Each step drags 40 points further down within a single press. The expected value comes from
    // the stored 10 and 20, so a morph of 0.75 must give 17.5. Blending from the current live
    // value instead would pile up error from step to step.
    for (int i = 1; i <= 4; ++i) {
        r.move({28, 29 + 40.0f * float(i)});
        r.frame(knob);
        // A knob stuck at 1 would still satisfy the blend formula with 20, so the movement itself
        // has to be checked first.
        ASSERT_LT(ab.morph, 1.0f) << "the knob turns down";
        EXPECT_NEAR(live.mpe_bend, 10.0f + 10.0f * ab.morph, 1e-3) << "between the versions at " << ab.morph;
    }
    r.release();
    r.frame(knob);
    EXPECT_NEAR(live.mpe_bend, 10.0f + 10.0f * ab.morph, 1e-3);
    ASSERT_TRUE(ab.a && ab.b);
    EXPECT_EQ(ab.a->mpe_bend, 10.0f) << "version A is kept";
    EXPECT_EQ(ab.b->mpe_bend, 20.0f) << "and version B";
    // an edit between turns belongs to the version on show (A here)
    live.mpe_bend = 30;
    // The stored A is still 10 at this point. Reaching 30 at the start of the travel shows that
    // the knob took the edit into A before it blended; otherwise the old 10 would return.
    r.move({28, 29});
    r.frame(knob);
    r.press();
    r.frame(knob);
    r.move({28, 29 + 200});
    r.frame(knob);
    r.release();
    r.frame(knob);
    EXPECT_EQ(ab.morph, 0.0f);
    EXPECT_NEAR(live.mpe_bend, 30.0f, 1e-4) << "at the start of the travel the sound is the edited A";

    // without version B the knob is faded and inert
    instrument_ui::AbState fresh;
    // This knob has a state without a B and an id of its own, 2, so nothing of the first knob's
    // drag carries over to it.
    const auto faded = [&](gui::Ui& ui) {
        ui.part({{0, 0}, {56, 90}}, gui::Dir::Down, [&](gui::Ui& a) { instrument_ui::morph_knob(a, fresh, 2, live, changed, finished); });
    };
    r.move({28, 29});
    r.frame(faded);
    r.press();
    r.frame(faded);
    // A drag of 129 points upwards would visibly move a working knob, so a morph of exactly 0
    // afterwards means the drag was ignored.
    r.move({28, -100});
    r.frame(faded);
    r.release();
    r.frame(faded);
    EXPECT_EQ(fresh.morph, 0.0f);
    r.move({28, 40});
    r.frame(faded);
    // The tooltip waits for the pointer to rest: one frame starts the hover, then the clock moves
    // on a second and another frame shows the text.
    r.in.time += 1.0;
    r.frame(faded);
    EXPECT_EQ(r.out.tooltip, "Make a version B first (press B), then morph between them");
}

// A small key's caption on the skinned cap: 8.5-point text, the key print
// colour when unlit, white and 1.5 points lower (pressed) when lit.
TEST(SmallKey, CaptionSizeColourAndPressedOffset) {
    FvxRig r;
    ASSERT_TRUE(r.fonts);
    r.in.pixels_per_point = 2;  // glyphs snap to pixels: 1.5 points is then 3 of them
    // What a drawn caption looks like: the box around its glyph vertices, the colour of the last
    // vertex, and whether all vertices share that colour.
    struct Caption {
        gui::Rect ink = gui::Rect::nothing();
        std::uint32_t colour = 0;
        bool one_colour = true;
    };
    // the glyph quads painted over the key (textured meshes; the cap is untextured)
    const auto caption = [&](const std::function<void(gui::Ui&)>& draw) {
        r.frame([&](gui::Ui& ui) { skin::with([&] { draw(ui); }); });
        Caption c;
        bool first = true;
        for (const auto& e : r.sink.entries) {
            if (e.mesh.texture == 0) continue;
            for (const auto& v : e.mesh.vertices) {
                // The first vertex starts the box by itself, so the initial empty rectangle never
                // enters the union.
                c.ink = first ? gui::Rect{v.pos, v.pos} : c.ink.unite(gui::Rect{v.pos, v.pos});
                // Comparing each vertex with the one before is enough, because a second colour
                // anywhere makes at least one neighbouring pair differ.
                if (!first && v.color != c.colour) c.one_colour = false;
                c.colour = v.color;
                first = false;
            }
        }
        return c;
    };
    const auto key = [&](bool lit) {
        return caption([&](gui::Ui& ui) { instrument_ui::small_key(ui, "SAVE", lit, 60); });
    };
    const Caption unlit = key(false), lit = key(true);
    // With no glyphs drawn, the colours and boxes compared below would be mere starting values, so
    // the test stops here.
    ASSERT_TRUE(unlit.ink.width() > 0 && lit.ink.width() > 0) << "both keys write their caption";
    EXPECT_TRUE(unlit.one_colour && lit.one_colour);
    EXPECT_EQ(unlit.colour, skin::packed(device::KEY_PRINT)) << "unlit: the key print colour";
    EXPECT_EQ(lit.colour, skin::packed(device::WHITE)) << "lit: white";
    EXPECT_NEAR(lit.ink.min.y - unlit.ink.min.y, 1.5f, 0.01f) << "a lit key's caption sits 1.5 points lower";
    EXPECT_NEAR(lit.ink.min.x, unlit.ink.min.x, 0.01f) << "and is not moved sideways";
    // the same caption written in 8.5-point text centred in the key's rectangle
    const Caption reference = caption([&](gui::Ui& ui) {
        const studio::Canvas cv{ui.painter(), ui.ctx(), device::plain_theme()};
        // The point (30, 9) is the centre of a key 60 points wide and 18 high. Position and size
        // are both compared below, so another font size fails even if the text is centred.
        studio::text(cv, {30, 9}, {studio::HAlign::Center, studio::VAlign::Center}, "SAVE", "proportional", 8.5f, device::KEY_PRINT);
    });
    EXPECT_NEAR(unlit.ink.min.x, reference.ink.min.x, 0.01f);
    EXPECT_NEAR(unlit.ink.min.y, reference.ink.min.y, 0.01f);
    EXPECT_NEAR(unlit.ink.width(), reference.ink.width(), 0.01f) << "the caption is 8.5-point text";
    EXPECT_NEAR(unlit.ink.height(), reference.ink.height(), 0.01f);
}

// The keys do not change any history themselves. They leave a request in the context's data, 1
// from the first key and -1 from the second, and the second click here replaces the first request.
TEST(PatchTools, HistoryRequestsAndQuality) {
    FvxRig r;
    const auto keys = [&](gui::Ui& ui) { instrument_ui::undo_redo_keys(ui); };
    r.click_top({20, 9}, keys);
    EXPECT_EQ(r.ctx.data<std::int8_t>(instrument_ui::undo_request_id()), 1);
    r.click_top({70, 9}, keys);
    EXPECT_EQ(r.ctx.data<std::int8_t>(instrument_ui::undo_request_id()), -1);

    int idea_rows = 0;
    r.frame([&](gui::Ui& ui) {
        ui.part({{0, 0}, {300, 100}}, gui::Dir::Down, [&](gui::Ui& c) {
            // The column draws its caption and then calls back once for the row of keys, with the
            // cursor already below the caption.
            instrument_ui::new_ideas_column(c, [&](gui::Ui& row) {
                ++idea_rows;
                EXPECT_GT(row.cursor().y, 5.0f) << "the keys sit under the caption";
            });
        });
    });
    EXPECT_EQ(idea_rows, 1);
    std::uint8_t q = 1;
    bool finished = false;
    gui::Rect used;
    const auto column = [&](gui::Ui& ui) {
        used = ui.part({{0, 0}, {300, 100}}, gui::Dir::Down, [&](gui::Ui& c) { instrument_ui::quality_column(c, 1, q, finished); });
    };
    r.frame(column);
    // The options are measured from the bottom of the drawn column, so the height of the caption
    // does not matter. At this height x 66 hits quality 1 and x 110 quality 2.
    const float y = used.max.y - 11;
    r.click({66, y}, column);
    EXPECT_FALSE(finished) << "the quality already chosen is no edit";
    r.click({110, y}, column);
    EXPECT_EQ(q, 2);
    EXPECT_TRUE(finished);
    // what each choice costs shows over the whole column, caption and options alike
    for (const Vec2 at : {Vec2{20, 4}, Vec2{110, y}}) {
        // The pointer leaves the column before each place is tried, so a tooltip left from the
        // place before cannot pass for the new one.
        r.move({250, 95});
        r.frame(column);
        EXPECT_EQ(r.out.tooltip, "") << "nothing past the column";
        r.move(at);
        r.frame(column);
        r.in.time += 1.0;
        r.frame(column);
        EXPECT_EQ(r.out.tooltip, "ECO: no oversampling (lightest on the CPU). 2\xC3\x97: the standard. 4\xC3\x97: cleanest for hard "
                                 "FM, sync and high notes, at about twice the CPU")
            << at.x << "," << at.y;
    }
}

TEST(WavetableRows, OfferAndPositionKnob) {
    FvxRig r;
    struct Mods : device::Modulation {
        std::string asked;
        int target(std::string_view tag, std::string_view label) override {
            asked = std::string(tag) + "/" + std::string(label);
            return 12;
        }
        std::optional<std::string> knob_extras(gui::Ui&, const gui::Response&, int, const std::function<float(float)>&, Vec2, float,
                                               float) override {
            return std::nullopt;
        }
    } mods;
    device::MODULATION = &mods;
    synth::Osc osc;
    // A plain wave with level 0 covers both effects of accepting the offer: the switch to the
    // table wave and the raised level.
    osc.wave = synth::Wave::Saw;
    osc.level = 0;
    bool changed = false, finished = false;
    int table_rows = 0;
    gui::Rect used;
    const auto draw = [&](gui::Ui& ui) {
        used = ui.part({{0, 0}, {200, 300}}, gui::Dir::Down, [&](gui::Ui& c) {
            instrument_ui::wavetable_controls(c, osc, finished, 1, 1, changed, [&](gui::Ui&) { ++table_rows; });
        });
    };
    r.frame(draw);
    r.click({55, used.max.y - 9}, draw);
    EXPECT_EQ(osc.wave, synth::Wave::Table);
    EXPECT_EQ(osc.level, 0.6f) << "a silent oscillator is made heard";
    EXPECT_TRUE(finished);
    // The frames of the click may already have drawn the table rows, so the count restarts to
    // cover exactly one frame.
    table_rows = 0;
    r.frame(draw);
    EXPECT_EQ(table_rows, 1);
    EXPECT_EQ(mods.asked, "osc2/Pos") << "the Pos knob is the second oscillator's table position";
    // The tag is in force only while the oscillator's knobs are drawn; left set, it would name
    // later knobs as the second oscillator's.
    EXPECT_TRUE(device::TAG.empty());
    synth::Osc quiet;
    quiet.level = 0.3f;
    const auto other = [&](gui::Ui& ui) {
        used = ui.part({{0, 0}, {200, 300}}, gui::Dir::Down,
                       [&](gui::Ui& c) { instrument_ui::wavetable_controls(c, quiet, finished, 1, 0, changed, {}); });
    };
    r.frame(other);
    r.click({55, used.max.y - 9}, other);
    // Only a silent oscillator is lifted to 0.6; one that can already be heard keeps its level.
    EXPECT_EQ(quiet.level, 0.3f);
    EXPECT_EQ(instrument_ui::pos_text(0.6f), "60%");
    // The global pointer refers to a local object, so it must be cleared before the test returns
    // or later tests would reach a dead hook.
    device::MODULATION = nullptr;
}

TEST(ModulationPage, BendKnobAndMacroLinks) {
    FvxRig r;
    float bend = 12;
    bool mpe = false, changed = false, finished = false;
    const auto knob = [&](gui::Ui& ui) {
        ui.part({{0, 0}, {60, 90}}, gui::Dir::Down, [&](gui::Ui& a) { instrument_ui::bend_knob(a, mpe, 1, changed, finished, bend); });
    };
    // The clock does not advance between the click and the second press, so the two count as a
    // double click, which puts the bend back to 48.
    auto double_click = [&] {
        r.click({30, 29}, knob);
        r.press();
        r.frame(knob);
        r.release();
        r.frame(knob);
    };
    double_click();
    EXPECT_EQ(bend, 12.0f) << "faded while MPE is off";
    mpe = true;
    double_click();
    EXPECT_EQ(bend, 48.0f);
    // The literal is split because a hex escape takes every hex digit that follows; joined up, the
    // 4 and 8 would become part of the character code.
    EXPECT_EQ(instrument_ui::bend_text(bend), "\xC2\xB1" "48 st");

    modmatrix::Macro m;
    m.links = {{modmatrix::Dst::Cutoff, 0.5f}, {modmatrix::Dst::Pan, -0.25f}, {modmatrix::Dst::Reverb, 1.0f}};
    finished = false;
    gui::Rect used;
    const auto links = [&](gui::Ui& ui) {
        used = ui.part({{0, 0}, {120, 300}}, gui::Dir::Down, [&](gui::Ui& c) { instrument_ui::macro_links(c, m, finished); });
    };
    r.frame(links);
    const float first_row = used.min.y + 6;
    // The right end of a row removes its link. The remaining links close up in their old order, so
    // Pan moves to index 0 and Reverb, with amount 1, to index 1.
    r.click({used.max.x - 4, first_row}, links);
    ASSERT_EQ(m.links.size(), 2u);
    EXPECT_EQ(m.links[0].dst, modmatrix::Dst::Pan);
    EXPECT_EQ(m.links[1].amount, 1.0f);
    EXPECT_TRUE(finished);
    m.links.clear();
    r.frame(links);
    EXPECT_GT(used.height(), 30.0f) << "the three-line hint";
}

TEST(ModulationPage, MacroColumnsNamesAndAmounts) {
    FvxRig r;
    // One macro more than the columns show, so that the limit of four is put to the test.
    std::vector<modmatrix::Macro> macros(5);
    macros[0].links = {{modmatrix::Dst::Cutoff, 0.0f}};
    bool changed = false, finished = false;
    std::vector<std::string> hints;
    bool lose_focus = false;
    const instrument_ui::NameField field = [&](gui::Ui& ui, std::string&, std::string_view hint, float width) {
        hints.emplace_back(hint);
        ui.allocate_space({width, 20});
        return lose_focus;
    };
    gui::Rect used;
    const auto draw = [&](gui::Ui& ui) {
        used = ui.part({{0, 0}, {600, 400}}, gui::Dir::Down,
                       [&](gui::Ui& a) { instrument_ui::macro_columns(a, macros, 100, finished, 3, changed, field); });
    };
    r.frame(draw);
    ASSERT_EQ(hints.size(), 4u) << "only the first four macros";
    EXPECT_EQ(hints[3], "Macro 4");
    // Four columns of 100 points with three gaps of 3 between them make 409.
    EXPECT_FLOAT_EQ(used.width(), 4 * 100 + 3 * 3);
    EXPECT_FALSE(finished);
    // the amount bar of the first link: 96 points wide under its row, dragged 24 points right
    const float bar_y = 20 + 2 + 14;
    r.move({48, bar_y + 9});
    r.frame(draw);
    r.press();
    r.frame(draw);
    r.move({72, bar_y + 9});
    r.frame(draw);
    r.release();
    r.frame(draw);
    // The bar runs from -1 to 1 over 96 points, so the drag starts at its middle, x 48, where the
    // amount is 0. Moving 24 of the 48 points to the right end gives 0.5.
    EXPECT_NEAR(macros[0].links[0].amount, 0.5f, 1e-4) << "half the width is half the range";
    EXPECT_TRUE(changed && finished);
    // Cleared so that only the name field can set it again; no drag is under way in the next
    // frame.
    finished = false;
    lose_focus = true;
    r.frame(draw);
    EXPECT_TRUE(finished) << "a name field losing the focus ends an edit";
}

// The LFO box's preview shows half the free rate in cycles, or one over the
// synced division's beats, held to 1..4 and rounded half away from zero.
TEST(LfoBox, PreviewCycles) {
    struct Case {
        bool sync;
        float rate;
        std::uint8_t div;
        float cycles;
    };
    const float nan = std::nanf("");
    // The synced rows carry a rate of 2, which would give one cycle if it were used, so the rows
    // expecting 4 show it is ignored. A free rate of 0.02 gives 0.01 and is held up to 1, while 30
    // gives 15 and is held down to 4. NaN fails every comparison and could slip through a plain
    // clamp, so its result of 1 is checked too.
    for (const Case c : {Case{true, 2, 14, 4},  // "1/32": eight cycles a beat, held to four
                         Case{true, 2, 0, 1},   // "4 bars"
                         Case{true, 2, 12, 4},  // "1/16"
                         Case{true, 2, 9, 2},   // "1/8"
                         Case{true, 2, 8, 1},   // "1/8.": 1.33
                         Case{true, 2, 200, 4}, // past the table: the last division
                         Case{false, 5, 0, 3},  // 2.5 rounds up
                         Case{false, 3, 0, 2},  // 1.5 rounds up
                         Case{false, 0.02f, 0, 1}, Case{false, 30, 0, 4}, Case{false, nan, 0, 1}}) {
        synth::Lfo l;
        l.sync = c.sync;
        l.rate = c.rate;
        l.div = c.div;
        EXPECT_EQ(instrument_ui::lfo_cycles(l), c.cycles) << c.sync << " " << c.rate << " " << int(c.div);
    }
    // three cycles of a square: high in the first half of each
    EXPECT_EQ(instrument_ui::lfo_preview(3, 0.1f, 3), 1.0f);
    // Position 0.2 times three cycles is 0.6, in the second half of the first cycle and so low.
    // Position 0.1 gives 0.3 and 0.34 gives 1.02, both in a first half and so high.
    EXPECT_EQ(instrument_ui::lfo_preview(3, 0.2f, 3), -1.0f);
    EXPECT_EQ(instrument_ui::lfo_preview(3, 0.34f, 3), 1.0f);
    // S&H: the fourth of eight fixed steps of the one cycle
    EXPECT_FLOAT_EQ(instrument_ui::lfo_preview(4, 3.5f / 8, 1), -0.8f);
}

// The shape keys name their shapes on hover; a click on another shape
// picks it, on the current one nothing.
TEST(LfoBox, ShapeKeys) {
    FvxRig r;
    std::size_t shape = 0;
    int picks = 0;
    const auto keys = [&](gui::Ui& ui) {
        ui.part({{0, 0}, {240, 30}}, gui::Dir::Down, [&](gui::Ui& c) {
            // The keys return a shape only when a different one is clicked, and the caller stores
            // it. Without that the next frame would still treat the old shape as current.
            if (const auto pick = instrument_ui::lfo_shape_keys(c, device::key(std::uint64_t(3), "shape"), shape, {0xAF, 0x78, 0xFF, 255}, 240)) {
                shape = *pick;
                ++picks;
            }
        });
    };
    const char* names[] = {"Sine", "Tri", "Saw", "Square", "S&H"};
    for (std::size_t i = 0; i < 5; ++i) {
        // The search moves the pointer over the row until the tooltip reads the wanted name, and
        // finds nothing if no key has it.
        const auto at = harness::find_hover(r, names[i], keys, {{0, 0}, {240, 22}});
        ASSERT_TRUE(at) << names[i];
        // The tolerance is half a key, so the hit may lie anywhere within it: Square, at index 3,
        // is centred on 168 and covers 144 to 192.
        EXPECT_NEAR(at->x, 24.0f + 48.0f * float(i), 24.0f) << "the keys in shape order, 48 points each";
    }
    r.click({4 * 48 + 24, 11}, keys);
    EXPECT_EQ(shape, 4u);
    EXPECT_EQ(picks, 1);
    // The same spot again, x 216 in the middle of the fifth key, which the first click has made
    // the current shape.
    r.click({4 * 48 + 24, 11}, keys);
    EXPECT_EQ(picks, 1) << "the current shape is no pick";
}
