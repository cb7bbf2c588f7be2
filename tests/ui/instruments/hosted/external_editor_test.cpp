// The external instrument's editor through the headless harness: each kind
// of panel control played by pointer (knobs by vertical drags, finer with
// Shift, sliders to the pointer, toggles by clicks, buttons while held),
// the choosers' texts and the panel's height, "Send all" handing back every
// control's controller in panel order, the return level dragged live and
// committed at the release, and presets that keep the current connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../gui/harness.hpp"
#include "edit/emu_record.hpp"
#include "edit/session.hpp"
#include "null_app.hpp"
#include "ui/instruments/hosted/external.hpp"
#include "ui/kit/device.hpp"
#include "ui/prefs/io.hpp"
#include "support/project_setup.hpp"

namespace external_editor {

using external::Control;
using external::Kind;
using gui::Vec2;

Control make_control(Kind kind, std::uint8_t lo, std::uint8_t hi, std::uint8_t value) {
    Control c;
    c.id = 9;
    c.kind = kind;
    c.lo = lo;
    c.hi = hi;
    c.value = value;
    return c;
}

TEST(ExternalEditor, ControlsPlayAsTheirKindSays) {
    struct Case {
        const char* what;
        Control c;
        Vec2 press;       // in the 60 x 92 cell
        Vec2 move;        // then, in one frame, while held
        std::uint8_t mods;
        std::uint8_t held;  // the value while held
        std::uint8_t after;  // and after the release
    };
    const Case cases[] = {
        {"knob up 150 points: the whole range", make_control(Kind::Knob, 20, 40, 20), {30, 42}, {0, -150}, 0, 40, 40},
        {"knob with Shift: five times finer", make_control(Kind::Knob, 20, 40, 20), {30, 42}, {0, -150}, gui::Shift, 24, 24},
        {"knob moved 0.4 of a step stays", make_control(Kind::Knob, 20, 40, 20), {30, 42}, {0, -3}, 0, 20, 20},
        {"knob down past its low end", make_control(Kind::Knob, 0, 127, 10), {30, 42}, {0, 60}, 0, 0, 0},
        {"slider to the middle of its track", make_control(Kind::Slider, 0, 127, 0), {30, 67}, {0, -24}, 0, 64, 64},
        {"button held, then let go", make_control(Kind::Button, 10, 90, 10), {30, 42}, {0, 0}, 0, 90, 10},
        {"toggle clicked on", make_control(Kind::Toggle, 0, 127, 0), {30, 42}, {0, 0}, 0, 0, 127},
        {"toggle clicked off", make_control(Kind::Toggle, 0, 127, 127), {30, 42}, {0, 0}, 0, 127, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        harness::Harness h;
        Control c = k.c;
        std::vector<std::uint8_t> moved;
        auto draw = [&](gui::Ui& ui) {
            const auto r = external_ui::control(ui, gui::Id::root().with("t"), c, false);
            if (r.changed) moved.push_back(r.value);
        };
        h.move(k.press);
        h.frame(draw);
        h.in.mods = k.mods;
        h.press();
        h.frame(draw);
        h.move(k.press + k.move);
        h.frame(draw);
        EXPECT_EQ(c.value, k.held);
        h.release();
        h.frame(draw);
        h.frame(draw);
        EXPECT_EQ(c.value, k.after);
        if (k.after != k.c.value) {
            ASSERT_FALSE(moved.empty()) << "a change is reported";
            EXPECT_EQ(moved.back(), k.after);
        }
    }
}

TEST(ExternalEditor, ChooserTextsAndPanelHeights) {
    const std::vector<std::string> outs{"Synth A", "Synth B"};
    EXPECT_EQ(external_ui::output_label("", outs), "Choose\u2026");
    EXPECT_EQ(external_ui::output_label("Synth B", outs), "Synth B");
    EXPECT_EQ(external_ui::output_label("Gone", outs), "Gone (not connected)");
    const std::vector<prefs::IoChoice> ins{{0, false, "In 1"}, {0, true, "In 1+2 (stereo)"}};
    EXPECT_EQ(external_ui::input_label(ins, 0, true), "In 1+2 (stereo)");
    EXPECT_EQ(external_ui::input_label(ins, 0, false), "In 1");
    EXPECT_EQ(external_ui::input_label(ins, 5, false), "In 6");
    EXPECT_EQ(external_ui::panel_height(0), 134);
    EXPECT_EQ(external_ui::panel_height(6), 134);
    EXPECT_EQ(external_ui::panel_height(11), 230);
}

// The MIDI output and the audio input are drop-downs, the output's left
// of the input's. The output's lists the system's outputs, an output that
// is gone showing its name until another is picked; the input's lists the
// interface's inputs. A click on a row or Home and Enter picks it, a
// committed edit; Escape changes nothing.
TEST(ExternalEditor, OutputAndInputArePickedFromDropDowns) {
    nullapp::Scope scope{"external-choosers"};
    app::App a(scope.quiet());
    harness::Harness h;
    h.in.screen = {1300, 700};
    external::ExtParams rec = external::ExtParams::defaults();
    rec.midi_out = "Gone";
    bool changed = false, committed = false;
    external_ui::Sends sends;
    // the outputs the system lists, as if just read
    const auto outs = [&] {
        h.ctx.data<std::pair<double, std::vector<std::string>>>(device::key("ext-outs", 0, 0)) = {h.in.time, {"Synth A", "Synth B"}};
    };
    auto draw = [&](gui::Ui& ui) {
        outs();
        external_ui::editor(a, ui, rec, 7, changed, committed, sends);
    };
    const std::vector<prefs::IoChoice> ins = ui::prefs::input_choices(a);
    ASSERT_GE(ins.size(), 2u);
    h.frame(draw);
    const external::ExtParams start = rec;
    std::vector<Vec2> faces;
    for (const Vec2 p : harness::control_points(h, draw, {{0, 0}, {560, 120}}, false)) {
        h.click(p, draw);
        if (!h.ctx.any_popup()) {
            rec = start;
            continue;
        }
        faces.push_back(p);
        h.key(gui::Key::Escape);
        h.frame(draw);
        EXPECT_FALSE(h.ctx.any_popup());
        EXPECT_EQ(rec, start) << "Escape changes nothing";
    }
    ASSERT_EQ(faces.size(), 2u) << "the output's and the input's drop-downs";
    std::sort(faces.begin(), faces.end(), [](Vec2 l, Vec2 r) { return l.x < r.x; });
    struct Case {
        const char* what;
        Vec2 face;
        std::size_t count;
        std::function<bool(std::size_t)> picked;  // row i is what the record holds
    };
    const Case cases[] = {
        {"output", faces[0], 2, [&](std::size_t i) { return rec.midi_out == (i == 0 ? "Synth A" : "Synth B"); }},
        {"input", faces[1], ins.size(),
         [&](std::size_t i) { return rec.audio_in == ins[i].ch && rec.stereo == ins[i].stereo; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t i = 0; i < c.count; ++i) {
            rec = start;
            h.click(c.face, draw);
            ASSERT_TRUE(h.ctx.any_popup());
            const auto rows = harness::popup_rows(h, [&] { h.frame(draw); });
            ASSERT_EQ(rows.size(), c.count);
            committed = false;
            h.click(rows[i].center(), draw);
            EXPECT_FALSE(h.ctx.any_popup()) << "a pick closes the list";
            EXPECT_TRUE(c.picked(i)) << "row " << i;
            EXPECT_EQ(committed, !(rec == start)) << "row " << i;
        }
        rec = start;
        rec.audio_in = ins.back().ch, rec.stereo = ins.back().stereo;
        rec.midi_out = "Synth B";
        h.click(c.face, draw);
        ASSERT_TRUE(h.ctx.any_popup());
        committed = false;
        h.key(gui::Key::Home);
        h.frame(draw);
        h.key(gui::Key::Enter);
        h.frame(draw);
        EXPECT_FALSE(h.ctx.any_popup());
        EXPECT_TRUE(c.picked(0)) << "Home and Enter: the first";
        EXPECT_TRUE(committed);
    }
}

TEST(ExternalEditor, SendAllHandsBackEveryControlAndTheReturnLevelDrags) {
    nullapp::Scope scope{"external-editor"};
    app::App a(scope.quiet());
    harness::Harness h;
    h.in.screen = {1300, 700};
    external::ExtParams rec = external::ExtParams::defaults();
    rec.channel = 16;
    bool changed = false, committed = false;
    external_ui::Sends sends;
    auto draw = [&](gui::Ui& ui) { external_ui::editor(a, ui, rec, 7, changed, committed, sends); };
    h.frame(draw);
    const auto all = harness::find_hover(h, "Send every control", draw, {{300, 40}, {1300, 52}}, {10, 6});
    ASSERT_TRUE(all) << "no Send all button";
    sends.clear();
    h.click(*all, draw);
    EXPECT_EQ(sends, (external_ui::Sends{{74, 127}, {71, 0}, {73, 0}, {72, 40}, {1, 0}, {7, 100}}));
    EXPECT_EQ(rec.channel, 16);
    EXPECT_FALSE(committed) << "sending changes nothing";

    // the return level: dragged sideways, stored live, one step at the release
    const auto gain = harness::find_hover(h, "Return level", draw, {{300, 40}, {1300, 52}}, {10, 6});
    ASSERT_TRUE(gain);
    h.press();
    h.frame(draw);
    h.move(*gain + Vec2{30, 0});
    h.frame(draw);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(committed);
    EXPECT_NEAR(rec.gain_db, 3.0f, 0.01f);
    h.release();
    h.frame(draw);
    EXPECT_TRUE(committed);
}

TEST(ExternalEditor, PresetsKeepTheConnectionsAndNameTheirFilesSafely) {
    nullapp::Scope scope{"external-presets"};
    external::ExtParams rec = external::ExtParams::defaults();
    rec.midi_out = "Synth A";
    rec.audio_in = 2;
    rec.stereo = false;
    rec.gain_db = -6;
    EXPECT_FALSE(external_ui::save_preset("   ", rec)) << "a name of spaces saves nothing";
    ASSERT_TRUE(external_ui::save_preset("My/Synth", rec));
    EXPECT_EQ(rec.preset, "My-Synth");
    const auto listed = external_ui::preset_list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, "My-Synth");

    external::ExtParams other = external::ExtParams::defaults();
    other.midi_out = "Synth B";
    other.audio_in = 4;
    other.stereo = true;
    ASSERT_TRUE(external_ui::load_preset(listed[0].second, other));
    EXPECT_EQ(other.gain_db, -6);
    EXPECT_EQ(other.preset, "My-Synth");
    EXPECT_EQ(other.midi_out, "Synth B") << "the connections stay";
    EXPECT_EQ(other.audio_in, 4);
    EXPECT_TRUE(other.stereo);

    // a damaged file loads nothing
    const auto bad = std::filesystem::path(listed[0].second).parent_path() / "Bad.json";
    std::FILE* f = std::fopen(bad.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("{\"channel\": ", f);
    std::fclose(f);
    const external::ExtParams before = other;
    EXPECT_FALSE(external_ui::load_preset(bad.string(), other));
    EXPECT_EQ(other, before);
}

// A track of an external instrument with its reader's defaults.
std::uint64_t external_track(app::App& a) {
    instrument::Instrument ext;
    ext.data.kind = "External";
    return a.session.add_instrument(ext, "Synth");
}

// The editor's record reaches the track through the edit command: a preview
// while a gesture lasts, one undo step when it ends; other kinds refuse it.
TEST(ExternalEditor, TheRecordIsStoredAsOneUndoStep) {
    nullapp::Scope scope{"external-store"};
    app::App a(scope.quiet());
    const std::uint64_t track = external_track(a);
    const std::uint64_t audio = setup::project(a).add_track();
    const std::size_t steps = a.session.history.undo_list().size();
    external::ExtParams rec = external::params_of(*a.project.track(track)->instrument);
    rec.gain_db = -3;
    EXPECT_TRUE(app::set_external_settings(a.session, track, external::to_value(rec), false));
    EXPECT_EQ(a.session.history.undo_list().size(), steps) << "a preview is no step";
    rec.gain_db = -4.5f;
    EXPECT_TRUE(app::set_external_settings(a.session, track, external::to_value(rec), true));
    EXPECT_EQ(a.session.history.undo_list().size(), steps + 1);
    EXPECT_EQ(external::params_of(*a.project.track(track)->instrument).gain_db, -4.5f);
    a.session.undo();
    EXPECT_EQ(external::params_of(*a.project.track(track)->instrument).gain_db, 0.0f);
    EXPECT_FALSE(app::set_external_settings(a.session, audio, external::to_value(rec), true));
}

// The presets list takes a typed name: a slash is made safe in the file's
// name, the button reads "Replace" once that name is listed, a name of
// spaces saves nothing, and Escape puts the field back.
TEST(ExternalEditor, PresetNamesAreTypedInTheList) {
    nullapp::Scope scope{"external-typed"};
    app::App a(scope.quiet());
    harness::Harness h;
    h.in.screen = {1300, 700};
    external::ExtParams rec = external::ExtParams::defaults();
    bool changed = false, committed = false;
    external_ui::Sends sends;
    auto draw = [&](gui::Ui& ui) { external_ui::editor(a, ui, rec, 7, changed, committed, sends); };
    h.frame(draw);
    external_ui::open_presets(h.ctx, 7);
    h.frame(draw);
    h.frame(draw);
    EXPECT_TRUE(h.ctx.wants_text()) << "the name field has the keyboard";
    h.type("My/Synth");  // replaces "My synth", which the field selected
    h.key(gui::Key::Enter);
    h.frame(draw);
    EXPECT_TRUE(committed);
    EXPECT_EQ(rec.preset, "My-Synth");
    auto listed = external_ui::preset_list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, "My-Synth");
    EXPECT_EQ(external_ui::save_label("My/Synth", listed), "Replace");
    EXPECT_EQ(external_ui::save_label("my synth", listed), "Save");

    // a name of spaces: nothing is saved and the list stays open
    committed = false;
    external_ui::open_presets(h.ctx, 7);
    h.frame(draw);
    h.frame(draw);
    h.type("   ");
    h.key(gui::Key::Enter);
    h.frame(draw);
    EXPECT_FALSE(committed);
    EXPECT_EQ(external_ui::preset_list().size(), 1u);
    EXPECT_EQ(rec.preset, "My-Synth");

    // another name, saved beside the first; Escape first puts back what was typed
    external_ui::open_presets(h.ctx, 7);
    h.frame(draw);
    h.frame(draw);
    h.type("Lead");
    h.key(gui::Key::Escape);
    h.frame(draw);
    external_ui::open_presets(h.ctx, 7);
    h.frame(draw);
    h.frame(draw);
    h.type("Bass 2");
    h.key(gui::Key::Enter);
    h.frame(draw);
    listed = external_ui::preset_list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].first, "Bass 2");
    EXPECT_EQ(rec.preset, "Bass 2");
}

// The return level typed after a double click: heard as it is typed, one
// step when the field lets the keyboard go.
TEST(ExternalEditor, TheReturnLevelCanBeTyped) {
    nullapp::Scope scope{"external-gain"};
    app::App a(scope.quiet());
    harness::Harness h;
    h.in.screen = {1300, 700};
    external::ExtParams rec = external::ExtParams::defaults();
    bool changed = false, committed = false;
    external_ui::Sends sends;
    auto draw = [&](gui::Ui& ui) { external_ui::editor(a, ui, rec, 7, changed, committed, sends); };
    h.frame(draw);
    const auto gain = harness::find_hover(h, "Return level", draw, {{300, 40}, {1300, 52}}, {10, 6});
    ASSERT_TRUE(gain);
    h.click(*gain, draw);
    h.click(*gain, draw);
    h.frame(draw);
    EXPECT_TRUE(h.ctx.wants_text());
    changed = committed = false;
    h.type("-7,5");
    h.frame(draw);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(committed);
    EXPECT_FLOAT_EQ(rec.gain_db, -7.5f);
    h.type("0");  // -7,50
    h.key(gui::Key::Enter);
    h.frame(draw);
    EXPECT_TRUE(committed);
    EXPECT_FLOAT_EQ(rec.gain_db, -7.5f);
    // out of range is held to it
    h.click(*gain, draw);
    h.click(*gain, draw);
    h.frame(draw);
    h.type("99");
    h.key(gui::Key::Enter);
    h.frame(draw);
    EXPECT_FLOAT_EQ(rec.gain_db, 12.0f);
}

// Edit mode's panel changes: a new control of each kind takes the next id,
// its kind's name, a colour by its id and the first free controller; a copy
// goes after its original.
TEST(ExternalEditor, ControlsAreAddedAndCopied) {
    std::vector<Control> controls;
    EXPECT_EQ(external_ui::add_control(controls, Kind::Knob), 1u);
    EXPECT_EQ(external_ui::add_control(controls, Kind::Button), 2u);
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].name, "Knob 1");
    EXPECT_EQ(controls[0].cc, 14);
    EXPECT_EQ(controls[0].value, 64);
    EXPECT_EQ(controls[1].name, "Button 2");
    EXPECT_EQ(controls[1].cc, 15);
    EXPECT_EQ(controls[1].value, 0);
    EXPECT_EQ(controls[1].color, (std::array<std::uint8_t, 3>{64, 160, 222})) << "id 2 takes the third colour";
    controls[0].id = 40;
    EXPECT_EQ(external_ui::add_control(controls, Kind::Slider), 41u) << "one past the largest id";
    EXPECT_EQ(external_ui::duplicate_control(controls, 0), 42u);
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_EQ(controls[3].name, "Knob 1 copy") << "the copy goes at the end";
    EXPECT_EQ(controls[3].cc, controls[0].cc);
    EXPECT_EQ(controls[1].name, "Button 2");
    EXPECT_EQ(external_ui::duplicate_control(controls, 3), 43u) << "the copy of the copy has an id of its own";
    ASSERT_EQ(controls.size(), 5u);
    EXPECT_EQ(controls[4].name, "Knob 1 copy copy");
    // every controller from 14 to 119 taken: a new control goes on 1
    std::vector<Control> full;
    for (int n = 14; n <= 119; ++n) {
        Control c;
        c.id = std::uint32_t(n);
        c.cc = std::uint8_t(n);
        full.push_back(c);
    }
    external_ui::add_control(full, Kind::Toggle);
    EXPECT_EQ(full.back().cc, 1);
}

// The inspector of the chosen control in edit mode: its name typed, and a
// controller learned from the next message of a MIDI input as one undo step.
TEST(ExternalEditor, TheInspectorNamesAControlAndLearnsItsController) {
    nullapp::Scope scope{"external-inspector"};
    app::App a(scope.quiet());
    const std::uint64_t track = external_track(a);
    harness::Harness h;
    h.in.screen = {1300, 800};
    external::ExtParams rec = external::params_of(*a.project.track(track)->instrument);
    ASSERT_FALSE(rec.controls.empty());
    const std::uint32_t first = rec.controls.front().id;
    h.ctx.data<bool>(device::key("ext-edit", track, 0)) = true;
    h.ctx.data<std::optional<std::uint32_t>>(device::key("ext-sel", track, 0)) = first;
    bool changed = false, committed = false;
    external_ui::Sends sends;
    auto draw = [&](gui::Ui& ui) { external_ui::editor(a, ui, rec, track, changed, committed, sends); };
    h.frame(draw);
    // the name field: the one place under the pointer that shows a text cursor
    std::optional<Vec2> field;
    for (float y = 200; y < 760 && !field; y += 6)
        for (float x = 10; x < 700 && !field; x += 12) {
            h.move({x, y});
            h.frame(draw);
            if (h.out.cursor == gui::Cursor::Text) field = Vec2{x, y};
        }
    ASSERT_TRUE(field) << "no name field in the inspector";
    h.click(*field, draw);
    changed = committed = false;
    h.key(gui::letter('A'), gui::Ctrl);
    h.type("Filter");
    h.frame(draw);
    EXPECT_EQ(rec.controls.front().name, "Filter");
    EXPECT_TRUE(changed);
    h.key(gui::Key::Enter);
    h.frame(draw);
    EXPECT_TRUE(committed);
    app::set_external_settings(a.session, track, external::to_value(rec), true);

    // MIDI learn: the next controller message of any input
    const std::size_t steps = a.session.history.undo_list().size();
    a.start_learn(track, first);
    a.take_learned();
    EXPECT_TRUE(a.learn) << "nothing came yet";
    app::MidiInputs::Conn conn;
    const std::uint8_t cc[] = {0xB0, 21, 99};
    app::MidiInputs::on_message(*a.midi, conn, cc, 3);
    a.take_learned();
    EXPECT_FALSE(a.learn);
    const external::ExtParams now = external::params_of(*a.project.track(track)->instrument);
    EXPECT_EQ(now.controls.front().cc, 21);
    EXPECT_EQ(a.status, "Filter learned CC 21");
    EXPECT_EQ(a.session.history.undo_list().size(), steps + 1);
}


// The CONTROL box of the chosen control: the kind from a drop-down of the
// four, thirty-six colours (base, light and dark), and the keys that move
// it along the panel; the PANEL's title band adds controls.
TEST(ExternalEditor, TheControlBoxPicksKindColourAndPlace) {
    nullapp::Scope scope{"external-control-box"};
    app::App a(scope.quiet());
    const std::uint64_t track = external_track(a);
    harness::Harness h;
    h.in.screen = {1300, 800};
    external::ExtParams rec = external::params_of(*a.project.track(track)->instrument);
    ASSERT_GE(rec.controls.size(), 2u);
    rec.controls[0].kind = Kind::Knob;
    const std::uint32_t first = rec.controls.front().id;
    h.ctx.data<bool>(device::key("ext-edit", track, 0)) = true;
    h.ctx.data<std::optional<std::uint32_t>>(device::key("ext-sel", track, 0)) = first;
    bool changed = false, committed = false;
    external_ui::Sends sends;
    auto draw = [&](gui::Ui& ui) { external_ui::editor(a, ui, rec, track, changed, committed, sends); };
    std::vector<gui::Context::Interaction> seen;
    h.ctx.interactions = &seen;
    h.frame(draw);
    h.ctx.interactions = nullptr;
    std::vector<gui::Rect> swatches, kinds;
    for (const auto& i : seen) {
        if (i.rect.width() == 16 && i.rect.height() == 16) swatches.push_back(i.rect);
        if (i.rect.width() == 80 && i.rect.height() == 20) kinds.push_back(i.rect);
    }
    ASSERT_EQ(swatches.size(), 36u);
    h.click(swatches[12].center(), draw);
    EXPECT_EQ(rec.controls[0].color, (std::array<std::uint8_t, 3>{0xF4, 0xA0, 0x96})) << "the first light colour";
    EXPECT_TRUE(committed);
    h.click(swatches[35].center(), draw);
    EXPECT_EQ(rec.controls[0].color, (std::array<std::uint8_t, 3>{0x50, 0x50, 0x5A})) << "the last dark colour";

    ASSERT_EQ(kinds.size(), 1u) << "the Type drop-down";
    h.click(kinds[0].center(), draw);
    const std::vector<gui::Rect> rows = harness::popup_rows(h, [&] { h.frame(draw); });
    ASSERT_EQ(rows.size(), 4u);
    committed = false;
    h.click(rows[3].center(), draw);
    EXPECT_EQ(rec.controls[0].kind, Kind::Toggle);
    EXPECT_TRUE(committed);
    // the kind it already has, picked again, completes an edit too
    h.click(kinds[0].center(), draw);
    const std::vector<gui::Rect> again = harness::popup_rows(h, [&] { h.frame(draw); });
    ASSERT_EQ(again.size(), 4u);
    committed = false;
    h.click(again[3].center(), draw);
    EXPECT_EQ(rec.controls[0].kind, Kind::Toggle);
    EXPECT_TRUE(committed);

    const std::size_t count = rec.controls.size();
    // the first control's way left is there but does nothing
    const auto stay = harness::find_hover(h, "Move left", draw, {{0, 0}, {1300, 800}}, {8, 6});
    ASSERT_TRUE(stay) << "no Move left key on the first control";
    committed = false;
    h.click(*stay, draw);
    EXPECT_EQ(rec.controls[0].id, first) << "the first control moved left";
    EXPECT_FALSE(committed) << "Move left on the first control completed an edit";
    const auto right = harness::find_hover(h, "Move right", draw, {{0, 0}, {1300, 800}}, {8, 6});
    ASSERT_TRUE(right);
    committed = false;
    h.click(*right, draw);
    EXPECT_EQ(rec.controls[1].id, first);
    EXPECT_TRUE(committed);
    EXPECT_EQ(rec.controls.size(), count);
    const auto left = harness::find_hover(h, "Move left", draw, {{0, 0}, {1300, 800}}, {8, 6});
    ASSERT_TRUE(left) << "the second control may go left";
    committed = false;
    h.click(*left, draw);
    EXPECT_EQ(rec.controls[0].id, first);
    EXPECT_TRUE(committed);

    // the controller number follows a drag live and completes once, as the drag ends
    std::vector<gui::Rect> numbers;
    for (const auto& i : seen)
        if (i.rect.width() == 44 && i.rect.height() == 20) numbers.push_back(i.rect);
    ASSERT_EQ(numbers.size(), 3u) << "CC, low and high";
    const std::uint8_t cc = rec.controls[0].cc;
    const gui::Vec2 at = numbers[0].center();
    h.move(at);
    h.frame(draw);
    h.press();
    h.frame(draw);
    int completed = 0;
    changed = false;
    for (int i = 1; i <= 6; ++i) {
        committed = false;
        h.move(at + gui::Vec2{8.0f * float(i), 0});
        h.frame(draw);
        completed += committed ? 1 : 0;
    }
    EXPECT_EQ(completed, 0) << "no edit completes while the drag runs";
    EXPECT_TRUE(changed);
    EXPECT_NE(rec.controls[0].cc, cc) << "the number moved with the drag";
    h.release();
    h.frame(draw);
    EXPECT_TRUE(committed) << "the drag's end completes the edit";
}

// The CONTROL box's last row: MIDI learn, Duplicate, Delete and the moves
// take effect once the frame's boxes are drawn, each as one completed edit
// (learn as none); a delete removes every control of the id, as a file may
// hold two; the last control's way right changes nothing.
TEST(ExternalEditor, StructuralKeysOfTheControlBoxActAfterTheFrame) {
    nullapp::Scope scope{"external-actions"};
    app::App a(scope.quiet());
    const std::uint64_t track = external_track(a);
    enum Key { LEARN, DUPLICATE, DELETE, LEFT, RIGHT };
    struct Case {
        const char* what;
        std::size_t selected;  // index of the chosen control
        Key key;
        std::vector<std::uint32_t> ids;  // after
        std::optional<std::uint32_t> sel;
        bool committed;
        bool learning;
    };
    const Case cases[] = {
        {"duplicate", 1, DUPLICATE, {3, 5, 3, 8, 9}, 9, true, false},
        {"delete every control of the id", 0, DELETE, {5, 8}, std::nullopt, true, false},
        {"left", 1, LEFT, {5, 3, 3, 8}, 5, true, false},
        {"right", 1, RIGHT, {3, 3, 5, 8}, 5, true, false},
        {"right of the last", 3, RIGHT, {3, 5, 3, 8}, 8, true, false},
        {"learn", 1, LEARN, {3, 5, 3, 8}, 5, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        harness::Harness h;
        h.in.screen = {1300, 800};
        external::ExtParams rec = external::params_of(*a.project.track(track)->instrument);
        rec.controls.clear();
        for (const auto& [id, name] : std::vector<std::pair<std::uint32_t, const char*>>{{3, "A"}, {5, "B"}, {3, "C"}, {8, "D"}}) {
            Control c = make_control(Kind::Knob, 0, 127, 64);
            c.id = id;
            c.name = name;
            c.cc = std::uint8_t(20 + rec.controls.size());
            rec.controls.push_back(c);
        }
        a.learn.reset();
        h.ctx.data<bool>(device::key("ext-edit", track, 0)) = true;
        auto& sel = h.ctx.data<std::optional<std::uint32_t>>(device::key("ext-sel", track, 0));
        sel = rec.controls[k.selected].id;
        bool changed = false, committed = false;
        external_ui::Sends sends;
        auto draw = [&](gui::Ui& ui) { external_ui::editor(a, ui, rec, track, changed, committed, sends); };
        h.frame(draw);
        // the row's keys, left to right: learn, Duplicate, Delete, left, right
        const auto left = harness::find_hover(h, "Move left", draw, {{0, 0}, {1300, 800}}, {8, 6});
        ASSERT_TRUE(left);
        std::vector<gui::Rect> keys = harness::rects_where(h, [&] { h.frame(draw); }, [&](const gui::Context::Interaction& i) {
            return i.rect.min.y <= left->y && i.rect.max.y >= left->y && i.rect.height() < 30;
        });
        std::sort(keys.begin(), keys.end(), [](const gui::Rect& l, const gui::Rect& r) { return l.min.x < r.min.x; });
        ASSERT_EQ(keys.size(), 5u);
        ASSERT_TRUE(keys[LEFT].contains(*left));
        changed = committed = false;
        h.click(keys[k.key].center(), draw);
        std::vector<std::uint32_t> ids;
        for (const Control& c : rec.controls) ids.push_back(c.id);
        EXPECT_EQ(ids, k.ids);
        EXPECT_EQ(sel, k.sel);
        EXPECT_EQ(committed, k.committed);
        EXPECT_EQ(bool(a.learn), k.learning);
        if (k.key == DUPLICATE) {
            EXPECT_EQ(rec.controls.back().name, "B copy");
            EXPECT_EQ(rec.controls.back().cc, rec.controls[1].cc);
        }
        if (k.key == LEARN) {
            ASSERT_TRUE(a.learn);
            EXPECT_EQ(a.learn->track, track);
            EXPECT_EQ(a.learn->control, 5u);
            h.click(keys[LEARN].center(), draw);
            EXPECT_FALSE(a.learn) << "a second click stops listening";
            EXPECT_FALSE(committed);
        }
    }
}

// Controller messages from a MIDI input: the armed learn target takes the
// first one that came after learning began, number and value; every other
// message moves the panel's controls on that number, without an undo step.
TEST(ExternalEditor, IncomingControllersLearnAndMoveThePanel) {
    nullapp::Scope scope{"external-follow"};
    app::App a(scope.quiet());
    const std::uint64_t track = external_track(a);
    external::ExtParams rec = external::params_of(*a.project.track(track)->instrument);
    ASSERT_GE(rec.controls.size(), 2u);
    rec.controls[0].name = "Filter";
    rec.controls[0].lo = 20;
    rec.controls[0].hi = 40;
    rec.controls[0].value = 30;
    rec.controls[1].cc = 21;
    rec.controls[1].value = 64;
    ASSERT_TRUE(app::set_external_settings(a.session, track, external::to_value(rec), true));
    const std::uint32_t first = rec.controls[0].id;
    app::MidiInputs::Conn conn;
    auto send = [&](std::uint8_t number, std::uint8_t value) {
        const std::uint8_t m[] = {0xB0, number, value};
        app::MidiInputs::on_message(*a.midi, conn, m, 3);
    };
    auto controls = [&] { return external::params_of(*a.project.track(track)->instrument).controls; };

    send(30, 99);  // pending when learning begins: not learned
    a.start_learn(track, first);
    a.take_learned();
    ASSERT_TRUE(a.learn);
    EXPECT_EQ(controls()[0].cc, rec.controls[0].cc);

    const std::size_t steps = a.session.history.undo_list().size();
    send(21, 99);
    a.take_learned();
    EXPECT_FALSE(a.learn);
    EXPECT_EQ(controls()[0].cc, 21);
    EXPECT_EQ(controls()[0].value, 40) << "the learned value, held in the control's range";
    EXPECT_EQ(a.status, "Filter learned CC 21");
    EXPECT_EQ(a.session.history.undo_list().size(), steps + 1);

    struct Case {
        std::uint8_t number, value;
        std::uint8_t want0, want1;
        bool replan;
    };
    const Case cases[] = {
        {21, 25, 25, 25, true},   // both controls on 21 follow
        {21, 25, 25, 25, false},  // the same value again changes nothing
        {21, 5, 20, 5, true},     // below the first control's range
        {74, 90, 20, 5, false},   // a number no control uses
    };
    for (const Case& k : cases) {
        a.session.replan = false;
        send(k.number, k.value);
        a.take_learned();
        EXPECT_EQ(controls()[0].value, k.want0) << "CC " << int(k.number) << " = " << int(k.value);
        EXPECT_EQ(controls()[1].value, k.want1) << "CC " << int(k.number) << " = " << int(k.value);
        EXPECT_EQ(a.session.replan, k.replan) << "CC " << int(k.number) << " = " << int(k.value);
        a.take_learned();  // a frame without a new message
    }
    EXPECT_EQ(a.session.history.undo_list().size(), steps + 1) << "following a controller is no undo step";
}


// A control chosen in edit mode opens its CONTROL box under the panel; in a
// dock too short for both the dock scrolls once so that the box's last row of
// keys shows whole, and leaves the musician's own scrolling alone after,
// until another control is chosen.
TEST(ExternalEditor, ChoosingAControlScrollsTheDockToItsBox) {
    nullapp::Scope scope{"external-reveal"};
    app::App a(scope.quiet());
    const std::uint64_t track = external_track(a);
    external::ExtParams rec = external::params_of(*a.project.track(track)->instrument);
    ASSERT_GE(rec.controls.size(), 2u);
    bool changed = false, committed = false;
    external_ui::Sends sends;
    std::optional<gui::Id> dock;
    auto draw = [&](gui::Ui& ui) {
        ui.scroll_area(ui.max_rect(), "dock", gui::Vertical, [&](gui::Ui& s) {
            dock = s.id();
            external_ui::editor(a, s, rec, track, changed, committed, sends);
        });
    };
    // the dock's scroll once it holds still (a few frames at most)
    const auto settled = [&](harness::Harness& h) {
        gui::ScrollState last{};
        for (int i = 0; i < 12; ++i) {
            h.frame(draw);
            const gui::ScrollState* st = h.ctx.scroll_state(*dock);
            if (st && i > 0 && st->offset.y == last.offset.y && st->content.y == last.content.y) return *st;
            if (st) last = *st;
        }
        ADD_FAILURE() << "the dock kept scrolling";
        return last;
    };
    // In a dock tall enough for everything: how far the editor's end lies
    // below the box's last keys (the lowest things to press).
    float below_keys = 0;
    {
        harness::Harness tall;
        tall.in.screen = {1000, 900};
        tall.ctx.data<bool>(device::key("ext-edit", track, 0)) = true;
        tall.ctx.data<std::optional<std::uint32_t>>(device::key("ext-sel", track, 0)) = rec.controls.front().id;
        const gui::ScrollState st = settled(tall);
        ASSERT_LT(st.content.y, st.viewport.y);
        const auto keys = harness::rects_where(tall, [&] { tall.frame(draw); }, [](const gui::Context::Interaction& i) { return i.rect.height() < 40; });
        ASSERT_FALSE(keys.empty());
        float lowest = 0;
        for (const gui::Rect& r : keys) lowest = std::max(lowest, r.max.y);
        below_keys = st.content.y - lowest;
        ASSERT_GT(below_keys, 0.0f);
    }
    harness::Harness h;
    h.in.screen = {1000, 330};
    h.ctx.data<bool>(device::key("ext-edit", track, 0)) = true;
    const auto& sel = h.ctx.data<std::optional<std::uint32_t>>(device::key("ext-sel", track, 0));
    ASSERT_EQ(settled(h).offset.y, 0.0f);
    ASSERT_FALSE(sel);
    // the panel's control cells, left to right
    const std::vector<gui::Rect> cells = harness::rects_of_size(h, {60, 92}, [&] { h.frame(draw); });
    ASSERT_GE(cells.size(), 2u);
    for (std::size_t pick : {std::size_t(0), std::size_t(1)}) {
        SCOPED_TRACE(pick);
        h.click(cells[pick].center(), draw);
        ASSERT_EQ(sel, rec.controls[pick].id);
        const gui::ScrollState shown = settled(h);
        ASSERT_GT(shown.content.y, shown.viewport.y) << "the dock is short enough to hide the box";
        EXPECT_GE(shown.offset.y + shown.viewport.y, shown.content.y - below_keys - 0.5f) << "the box's last keys are cut";
        EXPECT_GT(shown.offset.y, 0.0f);
        // scrolled back to the top by the musician, the dock stays there
        h.ctx.data<gui::ScrollState>(*dock).offset = {0, 0};
        EXPECT_EQ(settled(h).offset.y, 0.0f);
    }
}

}  // namespace external_editor
