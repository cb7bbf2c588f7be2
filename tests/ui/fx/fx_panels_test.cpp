// The effect editors in their insert's window, across the kinds: every kind
// opens an editor; a knob of each, dragged through the insert's window,
// changes what the running effect does to a signal and is one undo step;
// and each editor's one-of-a-list value is a drop-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../au/au_support.hpp"
#include "../gui/harness.hpp"
#include "app/app.hpp"
#include "edit/session.hpp"
#include "fx/amp/amp.hpp"
#include "fx/delay/echo.hpp"
#include "fx/delay/tape.hpp"
#include "fx/dynamics/comp.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/dynamics/opto.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/glimmerloom/params.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/pitch/pitch.hpp"
#include "fx/registry.hpp"
#include "fx/space/insert.hpp"
#include "fx/space/nebulo.hpp"
#include "fx/space/space.hpp"
#include "fx/utility/gain.hpp"
#include "fx/utility/tuner.hpp"
#include "null_app.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/host.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/instruments/gear/hw_layouts.hpp"
#include "support/keep_finish.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/rows.hpp"
#include "support/project_setup.hpp"
#include "fx_panels_rig.hpp"

// (a namespace of its own: the test files are built in batches)
namespace fxpanels_test {

// Every kind the program knows opens an editor, which draws at its defaults.
TEST(FxPanels, EveryKindHasAnEditor) {
    harness::Harness h;
    h.in.screen = {1400, 760};
    for (const insert::EffectKind* k : insert::effect_kinds()) {
        const fxui::Editor e = fxui::editor_for(k->name);
        ASSERT_NE(e, nullptr) << k->name;
        insert::Fx fx = *insert::Fx::of_kind(k->name);
        bool changed = false;
        h.frame([&](gui::Ui& ui) {
            fxui::Panel p{1234, fx, float(RATE)};
            e(ui, p);
            changed = p.changed || p.finished;
        });
        EXPECT_FALSE(h.sink.entries.empty()) << k->name;
        EXPECT_FALSE(changed) << k->name << ": drawing alone changes nothing";
        EXPECT_EQ(fx, *insert::Fx::of_kind(k->name)) << k->name;
    }
    for (const char* k : {"", "eq", "Reverb"}) EXPECT_EQ(fxui::editor_for(k), nullptr) << k;
}

// A knob of each editor, found by the wheel and then dragged in the insert's
// window: the project's insert changes, the change is one undo step, and the
// running effect sounds measurably different for it.
TEST(FxPanels, AKnobGestureChangesTheSoundInOneUndoStep) {
    struct Case {
        const char* kind;
        std::function<void(insert::Fx&)> setup;
        std::function<float&(insert::Fx&)> field;
        Vec2 drag;
        Signal probe = chord;
    };
    // a sine 47 cents above A4: pitch correction moves it
    const Signal sharp_a = [](std::size_t i) { return float(0.3 * std::sin(2 * PI * 452.0 * double(i) / RATE)); };
    const auto none = [](insert::Fx&) {};
    const Case cases[] = {
        {"Space", none, [](insert::Fx& f) -> float& { return rec<space::Space>(f).mix; }, {0, -90}},
        {"Nebulo", [](insert::Fx& f) { rec<nebulo::Nebulo>(f).on = true; },
         [](insert::Fx& f) -> float& { return rec<nebulo::Nebulo>(f).mix; }, {0, -90}},
        {"Tape", none, [](insert::Fx& f) -> float& { return rec<fx_master::TapeParams>(f).drive_db; }, {0, -90}},
        {"Phaser", none, [](insert::Fx& f) -> float& { return rec<fx_mod::PhaserParams>(f).depth; }, {0, 90}},
        {"Flanger", none, [](insert::Fx& f) -> float& { return rec<fx_mod::FlangerParams>(f).feedback; }, {0, 90}},
        {"Chorus", none, [](insert::Fx& f) -> float& { return rec<fx_mod::ChorusParams>(f).mix; }, {0, -90}},
        {"Ensemble", none, [](insert::Fx& f) -> float& { return rec<fx_mod::EnsembleParams>(f).mix; }, {0, 90}},
        {"Rotary", none, [](insert::Fx& f) -> float& { return rec<fx_mod::RotaryParams>(f).drive; }, {0, -120}},
        {"Crusher", none, [](insert::Fx& f) -> float& { return rec<fx_mod::CrusherParams>(f).bits; }, {0, 60}},
        {"Amp", none, [](insert::Fx& f) -> float& { return rec<fx_amp::AmpParams>(f).gain; }, {0, -90}},
        {"Pitch", none, [](insert::Fx& f) -> float& { return rec<fx_pitch::PitchParams>(f).semitones; }, {0, 60}},
        {"Tune", none, [](insert::Fx& f) -> float& { return rec<fx_pitch::TuneParams>(f).mix; }, {0, 150}, sharp_a},
        {"Multiband", none,
         [](insert::Fx& f) -> float& { return rec<fx_master::MultibandParams>(f).bands[1].gain_db; }, {0, -90}},
        {"Passive", none, [](insert::Fx& f) -> float& { return rec<fx_master::PassiveEqParams>(f).mid_db; }, {0, -90}},
        {"Plushen", none, [](insert::Fx& f) -> float& { return rec<plushen::PlushenParams>(f).trim_db; }, {0, -90}},
        {"Gain", none, [](insert::Fx& f) -> float& { return rec<gain::GainParams>(f).gain_db; }, {0, -90}},
    };
    for (const Case& c : cases) {
        insert::Fx fx = *insert::Fx::of_kind(c.kind);
        c.setup(fx);
        Window w(fx);
        ASSERT_TRUE(w.draw()) << c.kind;
        const auto at = w.find([&] { return c.field(w.fx()); });
        ASSERT_TRUE(at) << c.kind << ": no knob moves the value";
        const insert::Fx before = w.fx();
        const std::size_t steps = w.steps();
        w.drag(*at, c.drag);
        EXPECT_NE(c.field(w.fx()), c.field(const_cast<insert::Fx&>(before))) << c.kind;
        EXPECT_EQ(w.steps(), steps + 1) << c.kind << ": one undo step";
        const double diff = difference_db(render(before, c.probe), render(w.fx(), c.probe));
        EXPECT_GT(diff, -30.0) << c.kind << ": the sound changes";
        w.a.session.undo();
        EXPECT_EQ(w.fx(), before) << c.kind << ": undo puts it back";
    }
}

// The editors' one-of-a-list values are drop-downs, each the only one of
// its editor: the amp's cabinet, the tuner's tuning, and the division of a
// synced phaser, flanger and chorus (fifteen, twelve rows shown and the rest
// scrolled to). A click on a row picks it in one undo step, Home and Enter
// the first, End and Enter the last; Escape closes the list and changes
// nothing.
TEST(FxPanels, ListValuesArePickedFromDropDowns) {
    struct Case {
        const char* kind;
        std::function<void(insert::Fx&)> set_up;
        std::function<std::size_t(insert::Fx&)> value;
        std::size_t count;
    };
    const Case cases[] = {
        {"Amp", [](insert::Fx&) {}, [](insert::Fx& f) { return std::size_t(rec<fx_amp::AmpParams>(f).cab); }, fx_amp::cab_labels.size()},
        {"Tuner", [](insert::Fx&) {}, [](insert::Fx& f) { return std::size_t(rec<tuner::TunerParams>(f).tuning); }, tuner::tuning_count},
        {"Phaser", [](insert::Fx& f) { rec<fx_mod::PhaserParams>(f).sync = true; },
         [](insert::Fx& f) { return std::size_t(rec<fx_mod::PhaserParams>(f).division); }, fx_mod::division_count},
        {"Flanger", [](insert::Fx& f) { rec<fx_mod::FlangerParams>(f).sync = true; },
         [](insert::Fx& f) { return std::size_t(rec<fx_mod::FlangerParams>(f).division); }, fx_mod::division_count},
        {"Chorus", [](insert::Fx& f) { rec<fx_mod::ChorusParams>(f).sync = true; },
         [](insert::Fx& f) { return std::size_t(rec<fx_mod::ChorusParams>(f).division); }, fx_mod::division_count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        insert::Fx fx = *insert::Fx::of_kind(c.kind);
        c.set_up(fx);
        Window w(fx);
        w.draw();
        const auto draw = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
        const auto value = [&] { return c.value(w.fx()); };
        const std::vector<Vec2> faces = list_faces(w, draw, {{12, 40}, {1000, 400}});
        ASSERT_EQ(faces.size(), 1u) << "one drop-down";
        const std::size_t was = value();
        ASSERT_GT(was, 0u);
        ASSERT_LT(was, c.count - 1);
        const std::size_t shown = std::min<std::size_t>(c.count, 12);
        for (std::size_t i = 0; i < shown; ++i) {
            w.h.click(faces[0], draw);
            ASSERT_TRUE(w.h.ctx.any_popup());
            if (c.count > shown) {  // the list opens at the value chosen: Home shows the first rows
                w.h.key(gui::Key::Home);
                w.h.frame(draw);
            }
            const auto rows = harness::popup_rows(w.h, [&] { w.h.frame(draw); });
            ASSERT_EQ(rows.size(), shown);
            const std::size_t before = w.steps();
            w.h.click(rows[i].center(), draw);
            EXPECT_FALSE(w.h.ctx.any_popup()) << "a pick closes the list";
            EXPECT_EQ(value(), i) << "row " << i;
            EXPECT_EQ(w.steps(), before + (i == was ? 0 : 1)) << "row " << i << ": one undo step";
            while (w.steps() > before) w.a.session.undo();
            EXPECT_EQ(value(), was) << "undo puts it back";
        }
        for (const auto& [k, want] : {std::pair{gui::Key::Home, std::size_t(0)}, std::pair{gui::Key::End, c.count - 1}}) {
            w.h.click(faces[0], draw);
            ASSERT_TRUE(w.h.ctx.any_popup());
            const std::size_t before = w.steps();
            w.h.key(k);
            w.h.frame(draw);
            w.h.key(gui::Key::Enter);
            w.h.frame(draw);
            EXPECT_FALSE(w.h.ctx.any_popup());
            EXPECT_EQ(value(), want);
            EXPECT_EQ(w.steps(), before + 1);
            w.a.session.undo();
        }
    }
}

// A kind with a parameter table and no editor of its own is drawn as its
// table's rows, and a row of named choices is a drop-down of them. The
// Glimmerloom's table (two such rows: Loop Place, Lo-Fi Place) is drawn
// here through the edit path of the insert windows: a click on the other
// entry picks it in one undo step, a click on the chosen one changes
// nothing, and undo puts it back.
TEST(FxPanels, TableChoiceRowsArePickedFromDropDowns) {
    Window w(*insert::Fx::of_kind("Glimmerloom"));
    w.h.in.screen = {1400, 1200};
    const auto draw = [&](gui::Ui& ui) {
        insert::Fx copy = w.fx();
        fxui::Panel p{w.id, copy, float(RATE)};
        fxui::rows_editor(ui, p);
        if (p.changed || p.finished) w.a.session.set_insert_live(w.id, copy);
        if (p.finished) w.a.session.end_value_gesture();
    };
    w.h.frame(draw);
    const std::vector<Vec2> faces = list_faces(w, draw, {{0, 0}, {1400, 1200}});
    ASSERT_EQ(faces.size(), 2u) << "one drop-down per choice row";
    using G = glimmerloom::GlimmerloomParams;
    constexpr float G::*fields[] = {&G::loop_place, &G::lofi_place};
    for (std::size_t f = 0; f < faces.size(); ++f) {
        SCOPED_TRACE(f);
        const insert::Fx start = w.fx();
        ASSERT_EQ(rec<G>(w.fx()).*fields[f], 0.0f);
        for (const std::size_t row : {std::size_t(0), std::size_t(1)}) {
            const std::size_t before = w.steps();
            w.h.click(faces[f], draw);
            ASSERT_TRUE(w.h.ctx.any_popup());
            const auto rows = harness::popup_rows(w.h, [&] { w.h.frame(draw); });
            ASSERT_EQ(rows.size(), 2u);
            w.h.click(rows[row].center(), draw);
            EXPECT_FALSE(w.h.ctx.any_popup()) << "a pick closes the list";
            EXPECT_EQ(rec<G>(w.fx()).*fields[f], float(row));
            EXPECT_EQ(w.steps(), before + row) << "a new pick is one undo step, the chosen one none";
        }
        insert::Fx other = start;
        rec<G>(other).*fields[f] = 1.0f;
        EXPECT_EQ(w.fx(), other) << "only that row changed";
        w.a.session.undo();
        EXPECT_EQ(w.fx(), start) << "undo puts it back";
    }
}

// A finish picked in an insert editor's finish list is kept with the
// settings by the window that drew the editor.
TEST(FxPanels, AFinishPickedInTheEditorIsStored) {
    // first, so that the finish the first frames draw in goes back too
    const testenv::KeepFinish finish;
    Window w(*insert::Fx::of_kind("Comp"));
    w.a.settings.ferrovox_finish = "Walnut & Charcoal";
    for (int i = 0; i < 3; ++i) w.draw();
    const auto rects = [&](Vec2 size) { return harness::rects_of_size(w.h, size, [&] { w.draw(); }); };
    const auto draw = [&](gui::Ui& ui) { fxui::show_insert(w.a, ui, w.id); };
    const std::vector<gui::Rect> keys = rects({76, 22});
    ASSERT_EQ(keys.size(), 1u) << "the Finish key of the header";
    w.h.click(keys[0].center(), draw);
    const std::vector<gui::Rect> rows = rects({250, 36});
    ASSERT_EQ(rows.size(), 8u);
    w.h.click(rows[5].center(), draw);
    EXPECT_EQ(w.a.settings.ferrovox_finish, "Oak & Ivory");
    EXPECT_FALSE(skin::ASKED.has_value());
}

}  // namespace fxpanels_test

