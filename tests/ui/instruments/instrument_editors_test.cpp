// The instrument panel and the piano roll, headless: the Ferrovox editor
// opening for its track, a knob turned being heard in the render and left
// as one undo step; the piano roll's clicks and drags on notes, keys and
// the velocity lane, each gesture one undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

#include "../engine/engine_fixture.hpp"
#include "../gui/harness.hpp"
#include "../zero_cross.hpp"
#include "engine/offline.hpp"
#include "engine/scope.hpp"
#include "instruments/ferrovox/osc.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "instruments/ferrovox/wavetable.hpp"
#include "null_app.hpp"
#include "ui/arrange/hooks.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/instruments/audition.hpp"
#include "ui/instruments/ferrovox/editor.hpp"
#include "ui/instruments/ferrovox/modui.hpp"
#include "ui/instruments/ferrovox/pages.hpp"
#include "ui/instruments/ferrovox/scope.hpp"
#include "ui/instruments/ferrovox/views.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/piano_roll.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "support/keep_finish.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/menu_rows.hpp"
#include "ui/studio.hpp"
#include "support/project_setup.hpp"
#include "instrument_rig.hpp"

namespace {

// ------------------------------------------------------------ the instrument panel

// A track seen for the first time opens on the page TDL_SYNTHPAGE names: a
// decimal number 0..255 with at most one plus sign before it; anything else
// opens the SYNTH page.
TEST(InstrumentPanel, FerrovoxOpensOnThePageTheEnvironmentNames) {
    const struct {
        std::optional<std::string> value;
        std::uint8_t page;
    } cases[] = {{std::nullopt, 0}, {"5", 5}, {"+5", 5}, {"0005", 5}, {"255", 255}, {"", 0},  {"-1", 0},
                 {"5a", 0},         {"300", 0}, {"++5", 0}, {"99999999999", 0}, {" 5", 0}, {"08", 8}};
    for (const auto& c : cases) {
        testenv::Scoped var("TDL_SYNTHPAGE", c.value);
        Panel p;
        p.frame();
        ASSERT_TRUE(p.shown);
        const std::uint8_t* page = p.h.ctx.find<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(p.track));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(*page, c.page) << "'" << c.value.value_or("(unset)") << "'";
    }
}

TEST(InstrumentPanel, FerrovoxEditorOpensForItsTrack) {
    Panel p;
    const std::size_t steps = p.steps();
    p.frame();
    p.frame();
    EXPECT_TRUE(p.shown);
    EXPECT_GT(p.h.sink.entries.size(), 50u) << "the device frame and its boxes are drawn";
    EXPECT_EQ(p.steps(), steps) << "showing it edits nothing";
    // a track that is gone, or an audio track, has no editor here
    Panel gone;
    gone.track = 999999;
    gone.frame();
    EXPECT_FALSE(gone.shown);
    Panel audio;
    audio.track = setup::project(*audio.a).add_track();
    audio.frame();
    EXPECT_FALSE(audio.shown);
}

// The envelope knobs named in full, each envelope's double-click going
// back to its own start: the filter envelope to 0.4 s decay, 30% sustain
// and 0.4 s release, the amp envelope to 0.3 s, 80% and 0.35 s.
TEST(InstrumentPanel, EnvelopeKnobsResetToTheirOwnStarts) {
    Panel p;
    p.h.in.screen = {1400, 900};  // the SYNTH page's second row
    synth::SynthParams s = p.params();
    s.fenv = s.aenv = synth::Adsr{0.1f, 2, 0.9f, 3};
    p.a->session.set_instrument_live(p.track, instrument::Instrument::of(s));
    p.a->session.end_value_gesture();
    p.frame();
    struct Case {
        const char* label;
        float synth::Adsr::*field;
        float filter, amp;
    };
    const Case cases[] = {{"Decay", &synth::Adsr::d, 0.4f, 0.3f},
                          {"Sustain", &synth::Adsr::s, 0.3f, 0.8f},
                          {"Release", &synth::Adsr::r, 0.4f, 0.35f}};
    // where the wheel moves a knob; the search's wheel steps undone
    const auto knob = [&](const std::function<float()>& value) {
        const synth::SynthParams was = p.params();
        const auto at = p.find(value, 300, 1000, 420, 900);
        for (int i = 0; i < 40 && p.params() != was; ++i) p.a->session.undo();
        return at;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto filter = knob([&] { return p.params().fenv.*c.field; });
        const auto amp = knob([&] { return p.params().aenv.*c.field; });
        ASSERT_TRUE(filter && amp);
        for (const Vec2 at : {*filter, *amp}) {
            p.h.move(at);
            p.frame();
            p.h.in.time += 2.0;
            p.frame();
            EXPECT_EQ(p.h.out.tooltip.rfind(std::string(c.label) + ": ", 0), 0u) << p.h.out.tooltip;
            for (int k = 0; k < 2; ++k) {
                p.h.press();
                p.frame();
                p.h.release();
                p.frame();
            }
        }
        EXPECT_FLOAT_EQ(p.params().fenv.*c.field, c.filter);
        EXPECT_FLOAT_EQ(p.params().aenv.*c.field, c.amp);
    }
}

// The VOICE box's Volume knob dragged up: heard in the render, one undo step
// for the whole gesture, and undo brings the old sound back.
TEST(InstrumentPanel, KnobGestureChangesTheRunningSoundInOneStep) {
    Panel p;
    p.frame();
    const auto at = p.find([&] { return p.params().volume_db; }, 960, 1390, 120, 420);
    ASSERT_TRUE(at) << "the Volume knob";
    // back to where it was, then the gesture proper
    p.a->session.undo();
    const std::size_t before_steps = p.steps();
    const float before_db = p.params().volume_db;
    const double before = p.rms();
    p.h.move(*at);
    p.frame();
    p.h.press();
    p.frame();
    for (int i = 1; i <= 6; ++i) {
        p.h.move({at->x, at->y - 10.0f * float(i)});
        p.frame();
        EXPECT_EQ(p.steps(), before_steps) << "no step while the knob turns";
    }
    EXPECT_GT(p.params().volume_db, before_db) << "the project plays the new value while the knob moves";
    p.h.release();
    p.frame();
    EXPECT_EQ(p.steps(), before_steps + 1);
    const double after = p.rms();
    EXPECT_GT(20 * std::log10(after / before), 3.0) << "louder by the gesture";
    p.a->session.undo();
    EXPECT_EQ(p.params().volume_db, before_db);
}

TEST(InstrumentPanel, UndoKeyOfTheEditorUndoesTheLastEdit) {
    Panel p;
    synth::SynthParams louder = p.params();
    louder.volume_db = 0;
    p.a->session.set_instrument_live(p.track, instrument::Instrument::of(louder));
    p.a->session.end_value_gesture();
    ASSERT_EQ(p.params().volume_db, 0.0f);
    p.h.ctx.data<std::int8_t>(instrument_ui::undo_request_id()) = 1;
    p.frame();
    EXPECT_EQ(p.params().volume_db, synth::SynthParams::defaults().volume_db);
    EXPECT_EQ(p.h.ctx.data<std::int8_t>(instrument_ui::undo_request_id()), 0) << "the request is taken";
    p.h.ctx.data<std::int8_t>(instrument_ui::undo_request_id()) = -1;
    p.frame();
    EXPECT_EQ(p.params().volume_db, 0.0f) << "and redo puts it back";
}

// The rects of this size that one frame of the panel lays out, top down.
std::vector<Rect> rects_of(Panel& p, Vec2 size) { return harness::rects_of_size(p.h, size, [&] { p.frame(); }); }

// A finish picked in the editor's finish list is stored in the settings by
// the panel that drew the editor, and the editor shows it from then on.
TEST(InstrumentPanel, AFinishPickedInTheEditorIsStoredAndShown) {
    const testenv::KeepFinish finish;
    Panel p;
    p.a->settings.ferrovox_finish = "Walnut & Charcoal";
    p.a->settings.ferrovox_theme = 0;
    for (int i = 0; i < 3; ++i) p.frame();
    const std::vector<Rect> keys = rects_of(p, {76, 22});
    ASSERT_EQ(keys.size(), 1u) << "the Finish key of the header";
    auto draw = [&](gui::Ui& ui) { p.shown = instrument_ui::instrument_panel(*p.a, ui, p.track); };
    p.h.click(keys[0].center(), draw);
    ASSERT_TRUE(device::finish_list_open(p.h.ctx));
    const std::vector<Rect> rows = rects_of(p, {250, 36});
    ASSERT_EQ(rows.size(), 8u) << "one row a finish, whole although the key is near the panel's right edge";
    p.h.click(rows[2].center(), draw);
    EXPECT_FALSE(device::finish_list_open(p.h.ctx));
    EXPECT_EQ(p.a->settings.ferrovox_finish, "Midnight") << "the pick is stored with the settings";
    EXPECT_FALSE(skin::ASKED.has_value()) << "and the request is taken";
    if (!std::getenv("TDL_FVXTHEME")) {
        p.frame();
        EXPECT_EQ(skin::THEME, 2) << "the editor draws in the finish picked";
    }
}

// Every page opens from its tab's memory and draws without editing, and
// the shown track is the one the engine observes.
TEST(InstrumentPanel, EveryFerrovoxPageDrawsWithoutEditing) {
    Panel p;
    const std::size_t steps = p.steps();
    for (std::uint8_t page = 0; page <= 8; ++page) {
        p.h.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(p.track)) = page;
        p.frame();
        p.frame();
        EXPECT_TRUE(p.shown) << int(page);
        EXPECT_GT(p.h.sink.entries.size(), 100u) << int(page);
    }
    EXPECT_EQ(p.steps(), steps);
    EXPECT_EQ(p.a->shared->observed_track.load(), p.track) << "the engine keeps the scope ring and held keys of this track";
}

// The patch bar's next key loads the first patch of the browser's list as
// one undo step; the track's side-chain key stays as it was.
TEST(InstrumentPanel, PatchBarLoadsKeepingTheSideChainKey) {
    Panel p;
    synth::SynthParams keyed = p.params();
    keyed.sc.source = 77;
    keyed.sc.pad = 3;
    p.a->session.set_instrument_live(p.track, instrument::Instrument::of(keyed));
    p.a->session.end_value_gesture();
    p.frame();
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*p.a, ui, p.track); };
    const auto next = harness::find_hover(p.h, "Next patch", draw, {{540, 20}, {660, 60}}, {8, 8});
    ASSERT_TRUE(next);
    const std::size_t steps = p.steps();
    p.h.click(*next, draw);
    const auto first = fvx_patches::filtered("All", "", fvx_patches::favourites()).at(0);
    EXPECT_EQ(p.params().patch, first.key);
    EXPECT_EQ(p.params().sc.source, 77u);
    EXPECT_EQ(p.params().sc.pad, 3);
    EXPECT_EQ(p.params().cutoff, first.params->cutoff);
    EXPECT_EQ(p.steps(), steps + 1);
    p.h.click(*next, draw);
    const auto second = fvx_patches::filtered("All", "", fvx_patches::favourites()).at(1);
    EXPECT_EQ(p.params().patch, second.key);
}

// The side-chain DESTINATIONS knobs turned to their ends on a synthesizer
// keyed by a loud second track: Pitch stops at +12 st and the note sounds
// an octave (1200 cents) higher; FM stops at -100% and takes away all of
// the patch's FM, so the output nulls against the patch without FM. Each
// drag is one undo step.
TEST(InstrumentPanel, SideChainPitchAndFmKnobsReachTheirEnds) {
    Panel p({{69, 100, 0, 16 * BEAT}});
    const std::uint64_t key = setup::project(*p.a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    model::Clip kc;
    kc.id = setup::project(*p.a).next_id++;
    kc.len = 16 * BEAT;
    kc.notes = std::make_shared<const std::vector<midi::Note>>(std::vector<midi::Note>{{36, 127, 0, 16 * BEAT}});
    setup::project(*p.a).track(key)->clips.push_back(kc);
    // a plain sine through an open filter, the key held at full level
    synth::SynthParams s = p.params();
    s.osc1.wave = synth::Wave::Sine;
    s.osc2.wave = synth::Wave::Sine;
    s.osc2.fine = 0;
    s.osc2.level = 0;
    s.cutoff = 20000;
    s.env_amt = 0;
    s.drive = 0;
    s.lfo1 = s.lfo2 = synth::Lfo{};
    for (auto& pd : s.pedals) pd.on = false;
    s.nebulo.on = false;
    s.sc.source = key;
    s.sc.gain = 24;
    s.sc.attack = 0.1f;
    s.sc.release = 2000;
    p.a->session.set_instrument_live(p.track, instrument::Instrument::of(s));
    p.a->session.end_value_gesture();
    p.h.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(p.track)) = 4;
    p.frame();
    p.frame();

    const auto output = [&] { return engine::bounce_tracks(p.a->project, {p.track}, 0, BEAT, false).at(0).left; };
    const auto drag = [&](Vec2 at, float dy) {
        p.h.move(at);
        p.frame();
        p.h.press();
        p.frame();
        for (int i = 1; i <= 8; ++i) {
            p.h.move({at.x, at.y + dy * float(i) / 8});
            p.frame();
        }
        p.h.release();
        p.frame();
    };

    const std::vector<float> plain = output();
    const double f0 = testsig::zero_cross_pitch(plain, 4800, plain.size());
    ASSERT_NEAR(f0, 440.0, 2.0) << "the patch plays its A";
    // where the wheel moves a knob; the search's wheel steps (on the knobs before it too) undone
    const auto knob = [&](const std::function<float()>& value) {
        const synth::SynthParams was = p.params();
        const auto at = p.find(value, 340, 1390, 60, 420);
        for (int i = 0; i < 16 && p.params() != was; ++i) p.a->session.undo();
        EXPECT_TRUE(p.params() == was);
        return at;
    };
    const auto pitch = knob([&] { return p.params().sc.pitch; });
    ASSERT_TRUE(pitch) << "the Pitch knob";
    std::size_t steps = p.steps();
    drag(*pitch, -600);
    EXPECT_EQ(p.params().sc.pitch, 12.0f) << "the top of the range";
    EXPECT_EQ(p.steps(), steps + 1);
    const std::vector<float> up = output();
    EXPECT_NEAR(1200 * std::log2(testsig::zero_cross_pitch(up, 4800, up.size()) / f0), 1200.0, 3.0) << "cents higher";
    drag(*pitch, 1200);
    EXPECT_EQ(p.params().sc.pitch, -12.0f) << "the bottom of the range";
    p.a->session.undo();
    p.a->session.undo();
    ASSERT_EQ(p.params().sc.pitch, 0.0f);

    // oscillator 2 heard and frequency-modulated by oscillator 1
    s = p.params();
    s.osc1.level = 0;
    s.osc2.level = 0.8f;
    s.osc2.semi = 7;
    const auto render_with = [&](float fm) {
        synth::SynthParams t = s;
        t.fm = fm;
        p.a->session.set_instrument_live(p.track, instrument::Instrument::of(t));
        p.a->session.end_value_gesture();
        return output();
    };
    const std::vector<float> no_fm = render_with(0), with_fm = render_with(0.6f);
    const auto diff_db = [&](const std::vector<float>& a, const std::vector<float>& b) {
        double d = 0, e = 0;
        for (std::size_t i = 4800; i < a.size(); ++i) d += double(a[i] - b[i]) * (a[i] - b[i]), e += double(b[i]) * b[i];
        return 10 * std::log10(std::max(d, 1e-30) / e);
    };
    ASSERT_GT(diff_db(with_fm, no_fm), -20.0) << "the patch's FM is heard";

    p.frame();
    const auto fm = knob([&] { return p.params().sc.fm; });
    ASSERT_TRUE(fm) << "the FM knob";
    steps = p.steps();
    drag(*fm, 1200);
    EXPECT_EQ(p.params().sc.fm, -1.0f) << "the bottom of the range";
    EXPECT_EQ(p.steps(), steps + 1);
    EXPECT_LT(diff_db(output(), no_fm), -90.0) << "the key takes all of the FM away";
}

// The NEBULO page's header, through clicks: the Shift stepper shows only in
// Shimmer mode and each of its six intervals is picked by a click of its
// arrows in one undo step; an interval off the table shows as +12 and stays
// until the stepper is used; Freeze cannot flip while the reverb is off.
TEST(InstrumentPanel, NebuloShiftStepperAndFreeze) {
    Panel p;
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*p.a, ui, p.track); };
    auto edit = [&](const std::function<void(nebulo::Nebulo&)>& change) {
        synth::SynthParams s = p.params();
        change(s.nebulo);
        p.a->session.set_instrument_live(p.track, instrument::Instrument::of(s));
        p.a->session.end_value_gesture();
        p.frame();
        p.frame();
    };
    // the controls one frame lays out, with their senses
    auto laid_out = [&] {
        std::vector<gui::Context::Interaction> seen;
        p.h.ctx.interactions = &seen;
        p.frame();
        p.h.ctx.interactions = nullptr;
        return seen;
    };
    auto arrows = [&] {
        std::vector<gui::Rect> out;
        for (const auto& i : laid_out())
            if (i.sense == gui::Sense::Click && std::abs(i.rect.width() - 18) < 0.01f && std::abs(i.rect.height() - 20) < 0.01f)
                out.push_back(i.rect);
        return out;
    };
    p.h.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(p.track)) = 3;
    edit([](nebulo::Nebulo& n) {
        n.on = true;
        n.mode = nebulo::Mode::Hall;
    });
    const std::vector<gui::Rect> before = arrows();
    edit([](nebulo::Nebulo& n) { n.mode = nebulo::Mode::Shimmer; });
    std::vector<gui::Rect> shift;
    for (const gui::Rect& r : arrows())
        if (std::none_of(before.begin(), before.end(), [&](const gui::Rect& b) { return b.min.x == r.min.x && b.min.y == r.min.y; }))
            shift.push_back(r);
    ASSERT_EQ(shift.size(), 2u) << "the stepper's two arrows appear in Shimmer mode";
    std::sort(shift.begin(), shift.end(), [](const gui::Rect& a, const gui::Rect& b) { return a.min.x < b.min.x; });
    const gui::Vec2 left = shift[0].center(), right = shift[1].center();
    ASSERT_EQ(p.params().nebulo.interval, 12.0f);
    struct Step {
        gui::Vec2 at;
        float interval;
        bool moves;
    };
    const Step steps[] = {{right, 19, true}, {right, 24, true}, {right, 24, false}, {left, 19, true}, {left, 12, true},
                          {left, 7, true},   {left, 5, true},   {left, -12, true},  {left, -12, false}};
    for (const Step& st : steps) {
        const std::size_t was = p.steps();
        p.h.click(st.at, draw);
        EXPECT_EQ(p.params().nebulo.interval, st.interval);
        EXPECT_EQ(p.steps(), was + (st.moves ? 1 : 0)) << "one undo step a click, none at the end of the table";
    }
    // an interval off the table is kept while shown as +12, and stepping leaves it
    edit([](nebulo::Nebulo& n) { n.interval = 9; });
    const std::size_t was = p.steps();
    p.frame();
    EXPECT_EQ(p.params().nebulo.interval, 9.0f);
    EXPECT_EQ(p.steps(), was);
    p.h.click(right, draw);
    EXPECT_EQ(p.params().nebulo.interval, 19.0f);
    // in any other mode the stepper is gone and a click there changes nothing
    edit([](nebulo::Nebulo& n) {
        n.mode = nebulo::Mode::Plate;
        n.interval = 7;
    });
    const std::size_t plate = p.steps();
    p.h.click(right, draw);
    p.h.click(left, draw);
    EXPECT_EQ(p.params().nebulo.interval, 7.0f);
    EXPECT_EQ(p.steps(), plate);

    // the header's switches: Freeze is the rightmost, and only works while the reverb is on
    std::optional<gui::Vec2> freeze;
    for (const auto& i : laid_out())
        if (i.sense == gui::Sense::Click && std::abs(i.rect.height() - 18) < 0.01f && std::abs(i.rect.center().y - right.y) < 4 &&
            (!freeze || i.rect.center().x > freeze->x))
            freeze = i.rect.center();
    ASSERT_TRUE(freeze);
    edit([](nebulo::Nebulo& n) { n.on = false; });
    const std::size_t off = p.steps();
    p.h.click(*freeze, draw);
    EXPECT_FALSE(p.params().nebulo.freeze) << "no freeze while the reverb is off";
    EXPECT_EQ(p.steps(), off);
    edit([](nebulo::Nebulo& n) { n.on = true; });
    const std::size_t on = p.steps();
    p.h.click(*freeze, draw);
    EXPECT_TRUE(p.params().nebulo.freeze);
    EXPECT_EQ(p.steps(), on + 1);
}

// The main page's first LFO box: its S&H key, found by its hover text, picks
// the Random shape in one undo step.
TEST(InstrumentPanel, LfoShapeKeyIsOneStep) {
    Panel p;
    p.frame();
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*p.a, ui, p.track); };
    const auto sh = harness::find_hover(p.h, "S&H", draw, {{700, 150}, {1400, 560}}, {8, 6});
    ASSERT_TRUE(sh);
    const std::size_t steps = p.steps();
    p.h.click(*sh, draw);
    EXPECT_EQ(p.params().lfo1.shape, synth::LfoShape::Random);
    EXPECT_EQ(p.params().lfo2.shape, synth::LfoShape::Sine);
    EXPECT_EQ(p.steps(), steps + 1);
}

// The first oscillator's Wavetable key, found by its hover text: one undo
// step, heard (the table is not the saw it replaces), and the third knob
// becomes Pos, the table position, leaving the pulse width alone.
TEST(InstrumentPanel, OscillatorWavetableKey) {
    Panel p;
    p.frame();
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*p.a, ui, p.track); };
    const auto key = harness::find_hover(p.h, "Wavetable", draw, {{0, 100}, {700, 300}}, {8, 6});
    ASSERT_TRUE(key);
    const auto out = [&] { return engine::bounce_tracks(p.a->project, {p.track}, 0, BEAT / 2, false).at(0).left; };
    const std::vector<float> saw = out();
    const std::size_t steps = p.steps();
    p.h.click(*key, draw);
    ASSERT_EQ(p.params().osc1.wave, synth::Wave::Table);
    EXPECT_EQ(p.params().osc2.wave, synth::Wave::Saw);
    EXPECT_EQ(p.steps(), steps + 1);
    const std::vector<float> table = out();
    double d = 0, e = 0;
    for (std::size_t i = 0; i < saw.size(); ++i) d += double(table[i] - saw[i]) * (table[i] - saw[i]), e += double(saw[i]) * saw[i];
    EXPECT_GT(10 * std::log10(d / e), -20.0) << "the table sounds";
    const float pw = p.params().osc1.pw;
    const auto pos = p.find([&] { return p.params().osc1.pos; }, 0, 700, 100, 420);
    ASSERT_TRUE(pos) << "the Pos knob";
    EXPECT_GT(p.params().osc1.pos, 0.0f);
    EXPECT_EQ(p.params().osc1.pw, pw);
    // the box's header now holds the table's drop-down: a click opens it,
    // a row picks the table in one undo step, typing finds one by name
    p.h.ctx.open_popup(gui::Id::root().with("choose").with(instrument_ui::table_pick_key(device::key(p.track, "t1")).value));
    const std::vector<gui::Rect> rows = harness::popup_rows(p.h, [&] { p.frame(); });
    ASSERT_EQ(rows.size(), instrument_ui::WAVETABLE_NAMES.size());
    p.h.key(gui::Key::Escape);
    p.frame();
    ASSERT_FALSE(p.h.ctx.any_popup());
    const gui::Vec2 face = harness::chooser_face(rows, 18);
    p.h.click(face, draw);
    ASSERT_TRUE(p.h.ctx.any_popup()) << "a click on the table's name opens the list";
    const std::uint8_t was = p.params().osc1.table;
    const std::size_t before = p.steps();
    p.h.click(rows[5].center(), draw);
    EXPECT_FALSE(p.h.ctx.any_popup());
    EXPECT_EQ(p.params().osc1.table, 5);
    EXPECT_NE(was, 5);
    EXPECT_EQ(p.params().osc2.table, 0) << "the other oscillator keeps its table";
    EXPECT_EQ(p.steps(), before + 1);
    p.h.click(face, draw);
    p.h.type(std::string(instrument_ui::WAVETABLE_NAMES[2]).substr(0, 3));
    p.frame();
    p.h.key(gui::Key::Enter);
    p.frame();
    EXPECT_EQ(p.params().osc1.table, 2);
    EXPECT_EQ(p.steps(), before + 2);
    p.a->session.undo();
    EXPECT_EQ(p.params().osc1.table, 5);
}

// The WAVETABLES box of the OSC 3 page: its three 44-point keys pick which
// oscillator it shows without an undo step, and USE WAVETABLE switches that
// one to its table in one step, leaving a level other than 0 alone; the
// table's drop-down then takes the key's place.
TEST(InstrumentPanel, WavetablesBoxOscillatorKeys) {
    Panel p;
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*p.a, ui, p.track); };
    p.h.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(p.track)) = 5;
    auto clicks = [&](float w) {
        std::vector<gui::Context::Interaction> seen;
        p.h.ctx.interactions = &seen;
        p.frame();
        p.h.ctx.interactions = nullptr;
        std::vector<gui::Rect> out;
        for (const auto& i : seen)
            if (i.sense == gui::Sense::Click && std::abs(i.rect.width() - w) < 0.01f && std::abs(i.rect.height() - 18) < 0.01f &&
                i.rect.min.y > 200)
                out.push_back(i.rect);
        std::sort(out.begin(), out.end(), [](const gui::Rect& a, const gui::Rect& b) { return a.min.x < b.min.x; });
        return out;
    };
    synth::SynthParams s = p.params();
    s.osc1.wave = synth::Wave::Table;
    ASSERT_NE(s.osc2.wave, synth::Wave::Table);
    s.osc2.level = 0.3f;
    p.a->session.set_instrument_live(p.track, instrument::Instrument::of(s));
    p.a->session.end_value_gesture();
    p.frame();
    const std::vector<gui::Rect> keys = clicks(44);
    ASSERT_EQ(keys.size(), 3u) << "OSC 1, OSC 2, OSC 3";
    EXPECT_EQ(keys[0].min.y, keys[2].min.y);
    EXPECT_EQ(keys[1].min.x - keys[0].max.x, keys[2].min.x - keys[1].max.x);
    EXPECT_TRUE(clicks(110).empty()) << "the first oscillator, shown first, plays its table";
    EXPECT_EQ(clicks(86).size(), 1u) << "the table's drop-down";
    const std::size_t steps = p.steps();
    p.h.click(keys[1].center(), draw);
    EXPECT_EQ(p.steps(), steps) << "a key only changes what the box shows";
    EXPECT_EQ(p.h.ctx.data<std::uint8_t>(gui::Id::root().with("fvx-wt-osc").with(p.track)), 1);
    const std::vector<gui::Rect> use = clicks(110);
    ASSERT_EQ(use.size(), 1u) << "USE WAVETABLE for the second oscillator";
    EXPECT_TRUE(clicks(86).empty());
    p.h.click(use[0].center(), draw);
    EXPECT_EQ(p.params().osc2.wave, synth::Wave::Table);
    EXPECT_FLOAT_EQ(p.params().osc2.level, 0.3f);
    EXPECT_EQ(p.params().osc1, s.osc1);
    EXPECT_EQ(p.steps(), steps + 1);
    p.frame();
    EXPECT_TRUE(clicks(110).empty());
    EXPECT_EQ(clicks(86).size(), 1u) << "the drop-down in its place";
}

// The third oscillator's header holds its table's drop-down only while it
// plays a table; a pick there is one undo step and leaves the other
// oscillators' tables alone.
TEST(InstrumentPanel, ThirdOscillatorTableChooser) {
    Panel p;
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*p.a, ui, p.track); };
    p.h.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(p.track)) = 5;
    const gui::Id list = gui::Id::root().with("choose").with(instrument_ui::table_pick_key(device::key(p.track, "t3")).value);
    p.frame();
    p.h.ctx.open_popup(list);
    EXPECT_TRUE(harness::popup_rows(p.h, [&] { p.frame(); }).empty()) << "no chooser while it plays a saw";
    p.h.key(gui::Key::Escape);
    p.frame();
    synth::SynthParams s = p.params();
    s.osc3.wave = synth::Wave::Table;
    p.a->session.set_instrument_live(p.track, instrument::Instrument::of(s));
    p.a->session.end_value_gesture();
    p.frame();
    p.h.ctx.open_popup(list);
    const std::vector<gui::Rect> rows = harness::popup_rows(p.h, [&] { p.frame(); });
    ASSERT_EQ(rows.size(), instrument_ui::WAVETABLE_NAMES.size());
    EXPECT_LT(rows[0].center().x, 700) << "under the OSCILLATOR 3 box";
    const std::size_t steps = p.steps();
    p.h.click(rows[6].center(), draw);
    EXPECT_EQ(p.params().osc3.table, 6);
    EXPECT_EQ(p.params().osc1.table, s.osc1.table);
    EXPECT_EQ(p.params().osc2.table, s.osc2.table);
    EXPECT_EQ(p.steps(), steps + 1);
}

// The VOICE box's Detune knob reads the outer members' offset in cents
// (50 at a full turn), without a sign.
TEST(InstrumentPanel, DetuneKnobReadsCents) {
    Panel p;
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*p.a, ui, p.track); };
    struct Case {
        float detune;
        const char* text;
    };
    for (const Case c : {Case{0.15f, "Detune: 8 ct"}, Case{1, "Detune: 50 ct"}, Case{0, "Detune: 0 ct"}}) {
        synth::SynthParams s = p.params();
        s.detune = c.detune;
        p.a->session.set_instrument_live(p.track, instrument::Instrument::of(s));
        p.a->session.end_value_gesture();
        p.frame();
        const auto knob = harness::find_hover(p.h, "Detune", draw, {{960, 120}, {1390, 420}}, {8, 6});
        ASSERT_TRUE(knob);
        EXPECT_EQ(p.h.out.tooltip.substr(0, p.h.out.tooltip.find("  ")), c.text);
    }
}

// The ARP page's STEP PATTERN keys: RESET makes every step play plainly,
// RANDOM writes a new pattern of rests, accents and ties; one step each.
TEST(InstrumentPanel, StepPatternResetAndRandom) {
    Panel p;
    const auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*p.a, ui, p.track); };
    p.h.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(p.track)) = 7;
    p.frame();
    const auto reset = harness::find_hover(p.h, "Every step plays", draw, {{1200, 236}, {1260, 252}}, {6, 4});
    ASSERT_TRUE(reset);
    const auto random = harness::find_hover(p.h, "A new pattern", draw, {*reset + Vec2{20, -4}, *reset + Vec2{90, 4}}, {4, 4});
    ASSERT_TRUE(random);
    const std::size_t steps = p.steps();
    p.h.click(*random, draw);
    p.frame();
    const auto& made = p.params().arp.pattern;
    int rests = 0, accents = 0, ties = 0;
    for (const synth::ArpStep& s : made) {
        rests += s.on ? 0 : 1;
        accents += s.accent ? 1 : 0;
        ties += s.tie ? 1 : 0;
    }
    EXPECT_GT(rests + accents + ties, 0) << "not the plain pattern";
    EXPECT_LT(rests, 12) << "mostly steps that play";
    EXPECT_EQ(p.steps(), steps + 1);
    p.h.click(*reset, draw);
    p.frame();
    for (const synth::ArpStep& s : p.params().arp.pattern) EXPECT_EQ(s, (synth::ArpStep{true, false, false}));
    EXPECT_EQ(p.steps(), steps + 2);
}

// ------------------------------------------------------------ patch audition

// A fake clock and the events an audition sends, with the time each went.
struct Audition {
    harness::Harness h;
    std::vector<std::pair<double, instrument_ui::AuditionNote>> sent;
    instrument_ui::AuditionSend send = [this](const instrument_ui::AuditionNote& n) { sent.emplace_back(h.in.time, n); };
    void at(double t) {
        h.in.time = t;
        h.frame([](gui::Ui&) {});
        h.in.time = t;
    }
    void start(std::uint64_t track, std::uint8_t mode) {
        h.frame([&](gui::Ui& ui) { instrument_ui::start_patch_audition(ui.ctx(), track, mode, send); });
    }
    // Ticks a frame every 1/60 s from the clock's time to `until`.
    void run(double until) {
        while (h.in.time < until) h.frame([&](gui::Ui& ui) { instrument_ui::tick_patch_audition(ui.ctx(), send); });
    }
};

// Each setting's notes: their order, their times from 30 ms after the start,
// each sent at the first frame that reaches it, and every note-on followed
// by its note-off.
TEST(PatchAudition, ChordAndPhraseSchedules) {
    using Ev = std::tuple<double, std::uint8_t, bool>;  // from the start, note, on
    std::vector<Ev> chord, phrase;
    for (const std::uint8_t n : {48, 55, 60, 64, 67}) chord.insert(chord.end(), {Ev{0.03, n, true}, Ev{1.43, n, false}});
    const std::uint8_t steps[] = {48, 55, 60, 64, 67, 64, 60, 55};
    for (int k = 0; k < 8; ++k) phrase.insert(phrase.end(), {Ev{0.03 + 0.16 * k, steps[k], true}, Ev{0.17 + 0.16 * k, steps[k], false}});
    for (const std::uint8_t n : {48, 60, 67}) phrase.insert(phrase.end(), {Ev{1.31, n, true}, Ev{2.01, n, false}});
    const std::pair<std::uint8_t, std::vector<Ev>> cases[] = {{instrument_ui::AuditionChord, chord},
                                                              {instrument_ui::AuditionPhrase, phrase},
                                                              {instrument_ui::AuditionOff, {}}};
    for (const auto& [mode, want] : cases) {
        SCOPED_TRACE(int(mode));
        Audition au;
        au.at(10.0);
        au.start(7, mode);
        const std::vector<instrument_ui::AuditionNote> listed = instrument_ui::pending_audition(au.h.ctx);
        ASSERT_EQ(listed.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(listed[i].due, 10.0 + std::get<0>(want[i]), 1e-9) << i;
            EXPECT_EQ(listed[i].note, std::get<1>(want[i])) << i;
            EXPECT_EQ(listed[i].on, std::get<2>(want[i])) << i;
            EXPECT_EQ(listed[i].track, 7u);
        }
        EXPECT_TRUE(au.sent.empty()) << "nothing goes before its time";
        au.run(13.0);
        ASSERT_EQ(au.sent.size(), want.size());
        // sent in the listed order of their due times, each within a frame of it
        std::vector<instrument_ui::AuditionNote> by_due = listed;
        std::stable_sort(by_due.begin(), by_due.end(), [](const auto& x, const auto& y) { return x.due < y.due; });
        for (std::size_t i = 0; i < au.sent.size(); ++i) {
            EXPECT_EQ(au.sent[i].second, by_due[i]) << i;
            EXPECT_GE(au.sent[i].first, by_due[i].due);
            EXPECT_LT(au.sent[i].first, by_due[i].due + 1.0 / 60 + 1e-9);
        }
        EXPECT_TRUE(instrument_ui::pending_audition(au.h.ctx).empty());
    }
}

// A pick while a chord still holds releases it at once; the new chord comes
// 30 ms later and every note-on ends with its note-off. A start with the
// setting off only releases.
TEST(PatchAudition, ANewPickReleasesTheLastOne) {
    Audition au;
    au.at(1.0);
    au.start(3, instrument_ui::AuditionChord);
    au.run(1.5);
    EXPECT_EQ(au.sent.size(), 5u) << "the first chord's note-ons";
    const double picked = au.h.in.time;  // the second pick's frame
    au.start(4, instrument_ui::AuditionChord);
    ASSERT_EQ(au.sent.size(), 10u);
    for (std::size_t i = 5; i < 10; ++i) {
        EXPECT_FALSE(au.sent[i].second.on);
        EXPECT_EQ(au.sent[i].second.track, 3u) << "released on the track it played";
    }
    au.run(picked + 0.025);
    EXPECT_EQ(au.sent.size(), 10u);
    au.run(picked + 2.0);
    ASSERT_EQ(au.sent.size(), 20u);
    EXPECT_EQ(au.sent[10].second.track, 4u);
    std::map<std::pair<std::uint64_t, int>, int> held;
    for (const auto& [t, n] : au.sent) held[{n.track, n.note}] += n.on ? 1 : -1;
    for (const auto& [key, count] : held) EXPECT_EQ(count, 0) << key.first << " " << key.second;

    au.start(4, instrument_ui::AuditionChord);
    au.run(au.h.in.time + 0.1);
    const std::size_t before = au.sent.size();
    au.start(4, instrument_ui::AuditionOff);
    EXPECT_EQ(au.sent.size(), before + 5) << "its five note-offs";
    EXPECT_TRUE(instrument_ui::pending_audition(au.h.ctx).empty());
}

// The audition through the engine: the chord's keys are held on the track
// once the note-ons are due and it sounds; a second pick releases them and
// at the end no key stays down.
TEST(PatchAudition, TheEnginePlaysItAndLetsGo) {
    model::Project pr = model::Project::empty(48000);
    const std::uint64_t t = pr.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    rig::Studio studio(pr, false);
    studio.shared->observed_track.store(t);
    studio.tx.send(engine::cmd::Inst{t, instrument::InstState::make(*pr.track(t)->instrument, 48000)});
    Audition au;
    au.send = [&](const instrument_ui::AuditionNote& n) {
        studio.tx.send(engine::cmd::Event{n.track, midi::Ev{n.on ? midi::NOTE_ON : midi::NOTE_OFF, n.note, std::uint8_t(n.on ? 96 : 0), 0, 0.0f, 0}});
    };
    auto keys = [&] {
        std::vector<int> down;
        for (int k = 0; k < 128; ++k)
            if (studio.shared->key_held(std::uint8_t(k))) down.push_back(k);
        return down;
    };
    au.at(0.0);
    au.start(t, instrument_ui::AuditionChord);
    au.run(0.1);
    const auto out = studio.run(2048);
    EXPECT_EQ(keys(), (std::vector<int>{48, 55, 60, 64, 67}));
    EXPECT_GT(rig::rms(out, 0, 2, 1024, 2048), 0.01) << "the chord sounds";
    const double picked = au.h.in.time;
    au.start(t, instrument_ui::AuditionPhrase);
    studio.run(256);
    EXPECT_TRUE(keys().empty()) << "the chord let go at the second pick";
    au.run(picked + 0.05);
    studio.run(256);
    EXPECT_EQ(keys(), (std::vector<int>{48})) << "the phrase's first step";
    au.run(picked + 2.1);
    studio.run(256);
    EXPECT_TRUE(keys().empty());
}

// The browser's PLAY key cycles its setting; a patch picked in the browser
// is loaded and, unless the setting is off, starts its audition on the track.
TEST(InstrumentPanel, BrowserPickStartsTheAuditionItsPlayKeyAsks) {
    Panel p;
    p.h.ctx.data<bool>(gui::Id::root().with("fvx-browse").with(p.track)) = true;
    p.frame();
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*p.a, ui, p.track); };
    const auto play = harness::find_hover(p.h, "When you pick a patch", draw, {{1100, 100}, {1300, 130}}, {10, 6});
    ASSERT_TRUE(play);
    std::uint8_t& mode = instrument_ui::audition_mode(p.h.ctx);
    EXPECT_EQ(mode, instrument_ui::AuditionOff);
    for (const std::uint8_t want : {instrument_ui::AuditionChord, instrument_ui::AuditionPhrase, instrument_ui::AuditionOff,
                                    instrument_ui::AuditionChord}) {
        p.h.in.time += 1.0;  // a click of its own, not a double click
        p.h.click(*play, draw);
        EXPECT_EQ(mode, want);
    }
    // Down steps to the next patch: it loads, and the chord waits its time for this track
    for (const std::uint8_t setting : {instrument_ui::AuditionChord, instrument_ui::AuditionOff}) {
        SCOPED_TRACE(int(setting));
        mode = setting;
        const std::string before = p.params().patch;
        p.h.key(gui::Key::Down);
        p.frame();
        EXPECT_NE(p.params().patch, before);
        const auto& listed = instrument_ui::pending_audition(p.h.ctx);
        if (setting == instrument_ui::AuditionOff) {
            EXPECT_TRUE(listed.empty()) << "PLAY: OFF sends nothing";
            continue;
        }
        ASSERT_EQ(listed.size(), 10u);
        EXPECT_EQ(listed.front().track, p.track);
        EXPECT_GT(listed.front().due, p.h.ctx.time());
        instrument_ui::start_patch_audition(*p.a, p.h.ctx, p.track, instrument_ui::AuditionOff);  // no engine: nothing is sent
    }
}

// VARY changes the sound as one step and keeps the side-chain key; the
// pedal slot's ">" swaps it with the next slot.
TEST(InstrumentPanel, PatchToolsAndPedalMoves) {
    Panel p;
    synth::SynthParams keyed = p.params();
    keyed.sc.source = 5;
    p.a->session.set_instrument_live(p.track, instrument::Instrument::of(keyed));
    p.a->session.end_value_gesture();
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*p.a, ui, p.track); };
    p.frame();
    const auto vary = harness::find_hover(p.h, "Nudge the sound a little", draw, {{500, 130}, {800, 180}}, {10, 8});
    ASSERT_TRUE(vary);
    const synth::SynthParams before = p.params();
    const std::size_t steps = p.steps();
    p.h.click(*vary, draw);
    EXPECT_NE(p.params(), before);
    EXPECT_EQ(p.params().sc.source, 5u);
    EXPECT_EQ(p.steps(), steps + 1);

    p.h.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(p.track)) = 2;
    p.frame();
    const auto later = harness::find_hover(p.h, "Move later in the chain", draw, {{300, 230}, {460, 290}}, {6, 6});
    ASSERT_TRUE(later);
    const auto pedals = p.params().pedals;
    ASSERT_GE(pedals.size(), 2u);
    p.h.click(*later, draw);
    EXPECT_EQ(p.params().pedals[0], pedals[1]);
    EXPECT_EQ(p.params().pedals[1], pedals[0]);
    EXPECT_EQ(p.steps(), steps + 2);
}

// A pedal box's first row is a menu button naming its kind; a click opens
// the six categories, each opening its kinds beside it with their
// descriptions as hover texts, and a pick gives the pedal that kind with
// its starting knobs as one step and closes the menu. The knobs under the
// open list take no pointer, and Escape leaves it without changing anything.
TEST(InstrumentPanel, APedalPicksItsKindFromTheCategoryMenu) {
    Panel p;
    synth::SynthParams start = p.params();
    start.pedals.assign(6, synthfx::Pedal::make(synthfx::PedalKind::Chorus, 0.1f, 0.9f, 0.2f, 0.3f, true, true));
    p.a->session.set_instrument_live(p.track, instrument::Instrument::of(start));
    p.a->session.end_value_gesture();
    p.h.ctx.data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(p.track)) = 2;
    auto draw = [&](gui::Ui& ui) { instrument_ui::instrument_panel(*p.a, ui, p.track); };
    p.frame();
    const auto later = harness::find_hover(p.h, "Move later in the chain", draw, {{300, 230}, {460, 290}}, {6, 6});
    ASSERT_TRUE(later);
    // the chooser: the first click target of the first box below its head
    const auto targets = harness::rects_where(p.h, [&] { p.frame(); }, [&](const gui::Context::Interaction& i) {
        return i.sense == gui::Sense::Click && !i.popup && i.rect.min.y > later->y + 8 && i.rect.max.x < later->x;
    });
    ASSERT_FALSE(targets.empty());
    const gui::Rect chooser = targets.front();
    EXPECT_GT(chooser.width(), 100.0f) << "it names the category and the kind";
    const auto menu_rows = [&] { return harness::popup_rows(p.h, [&] { p.frame(); }); };
    EXPECT_TRUE(menu_rows().empty()) << "closed before the click";
    const std::size_t steps = p.steps();
    p.h.click(chooser.center(), draw);
    const std::vector<gui::Rect> rows = menu_rows();
    ASSERT_EQ(rows.size(), 6u) << "Drive, Filter, Modulation, Pitch, Time, Amp";
    EXPECT_GE(rows.front().min.y, chooser.max.y) << "the menu opens beneath the button";
    // the knobs under the open list take no pointer: a drag there moves none of them
    const gui::Rect list{rows.front().min, rows.back().max};
    const auto under = harness::rects_where(p.h, [&] { p.frame(); }, [&](const gui::Context::Interaction& i) {
        return !i.popup && (i.sense == gui::Sense::Drag || i.sense == gui::Sense::ClickAndDrag) && list.contains(i.rect.center());
    });
    ASSERT_FALSE(under.empty()) << "the list covers a knob of the box";
    p.h.drag(under.front().center(), under.front().center() + Vec2{0, -60}, draw);
    EXPECT_EQ(p.params().pedals, start.pedals) << "nothing under the list moved";
    EXPECT_FALSE(menu_rows().empty()) << "a drag inside the list leaves it open";
    p.h.key(gui::Key::Escape);  // the submenu the pointer opened
    p.h.key(gui::Key::Escape);
    p.frame();
    EXPECT_TRUE(menu_rows().empty()) << "Escape closes it";
    EXPECT_EQ(p.params().pedals, start.pedals) << "leaving the menu changes nothing";
    EXPECT_EQ(p.steps(), steps);

    p.h.click(chooser.center(), draw);
    p.h.move(rows[3].center());  // Pitch
    p.frame();
    p.h.in.time += 1.0;
    p.frame();
    std::vector<gui::Rect> kinds;
    for (const gui::Rect& r : menu_rows())
        if (r.min.x >= rows[3].max.x - 8) kinds.push_back(r);
    ASSERT_EQ(kinds.size(), 3u) << "Warp, Ice and Whammy beside the categories";
    const gui::Rect beside{{kinds[0].min.x, kinds[0].min.y}, {kinds[0].max.x, kinds[2].max.y}};
    const auto whammy = harness::find_hover(p.h, "pitch shift by an interval, with detune", draw, beside, {8, 6});
    ASSERT_TRUE(whammy) << "each kind is described by its hover text";
    EXPECT_GT(whammy->y, kinds[2].min.y) << "only the Whammy row shows the Whammy text";
    p.h.click(*whammy, draw);
    const synthfx::Pedal& picked = p.params().pedals[0];
    EXPECT_EQ(picked.kind, synthfx::PedalKind::Whammy);
    EXPECT_EQ(picked.a, 0.85f);
    EXPECT_EQ(picked.b, 0.5f);
    EXPECT_EQ(picked.c, 0.5f);
    EXPECT_EQ(picked.mix, 1.0f);
    EXPECT_FALSE(picked.sync);
    EXPECT_TRUE(picked.on) << "the on switch keeps its state";
    EXPECT_EQ(p.params().pedals[1], start.pedals[1]) << "only the chosen pedal";
    EXPECT_EQ(p.steps(), steps + 1) << "the pick is one step";
    EXPECT_TRUE(menu_rows().empty()) << "a pick closes the whole menu";

    // picking the kind it has again restores the starting knobs, one step more
    synth::SynthParams moved = p.params();
    moved.pedals[0].a = 0.2f;
    p.a->session.set_instrument_live(p.track, instrument::Instrument::of(moved));
    p.a->session.end_value_gesture();
    const std::size_t before = p.steps();
    p.frame();
    p.h.click(chooser.center(), draw);
    p.h.move(menu_rows()[3].center());
    p.frame();
    p.h.in.time += 1.0;
    p.frame();
    std::vector<gui::Rect> again;
    for (const gui::Rect& r : menu_rows())
        if (r.min.x >= rows[3].max.x - 8) again.push_back(r);
    ASSERT_EQ(again.size(), 3u);
    p.h.click(again[2].center(), draw);
    EXPECT_EQ(p.params().pedals[0].a, 0.85f);
    EXPECT_EQ(p.steps(), before + 1);
}

// ------------------------------------------------------------ the piano roll
// The roll drawn over 1000 x 600 points: the toolbar on two lines, then
// the grid from x 46 to 1000 (4 bars, 1/16 = 6000 frames = 14.9 points),
// rows 11 points high above y 540, and the lane from y 544 to 596.

struct Roll : Song {
    const gui::Rect area{{0, 0}, {1000, 600}};
    Roll(std::vector<midi::Note> n) : Song(std::move(n)) { h.in.screen = {1000, 600}; }
    Roll() { h.in.screen = {1000, 600}; }
    void frame() {
        h.frame([&](gui::Ui& ui) { instrument_ui::piano_roll(*a, ui, area, t); });
    }
    instrument_ui::PianoRoll& st() { return instrument_ui::piano_roll_state(h.ctx); }
    float x(std::int64_t frames) const { return 46 + float(double(frames) / double(16 * BEAT) * 954); }
    float y(int pitch) { return 540 - (float(pitch) - st().low_key + 0.5f) * 11; }
    // the controls the frame lays out at exactly `size`, top down and then left to right
    std::vector<gui::Rect> controls(Vec2 size) {
        return harness::rects_of_size(h, size, [&] { frame(); });
    }
    void click(Vec2 p) { h.click(p, [&](gui::Ui& ui) { instrument_ui::piano_roll(*a, ui, area, t); }); }
    void drag(Vec2 from, Vec2 by, std::uint8_t mods = gui::NoMods) {
        h.in.mods = mods;
        h.move(from);
        frame();
        h.press();
        frame();
        for (int i = 1; i <= 6; ++i) {
            h.move(from + by * (float(i) / 6));
            frame();
        }
        h.release();
        frame();
        h.in.mods = gui::NoMods;
    }
};

TEST(PianoRoll, ShowsTheFirstSelectedMidiClipCentred) {
    Roll r({{36, 90, 0, BEAT}, {84, 90, 0, BEAT}});
    r.frame();
    ASSERT_TRUE(instrument_ui::midi_clip(*r.a));
    EXPECT_EQ(r.st().clip, r.clip);
    // 43 rows: the middle of 36..84 (60) minus 21
    EXPECT_EQ(r.st().low_key, 39.0f);
    r.a->selected_clips.clear();
    EXPECT_FALSE(instrument_ui::midi_clip(*r.a));
}

TEST(PianoRoll, ClickOnEmptyGridAddsASnappedNoteAsOneStep) {
    struct Case {
        const char* what;
        std::uint8_t mods;
        std::int64_t at;    // where the pointer is, frames
        std::int64_t want;  // the new note's start
    };
    const Case cases[] = {
        {"on the sixteenth at or before the pointer", gui::NoMods, 3 * 6000 + 4000, 3 * 6000},
        {"with Ctrl on the frame under the pointer (to a point's worth)", gui::Ctrl, 3 * 6000 + 4000, 3 * 6000 + 4000},
    };
    for (const Case& c : cases) {
        Roll r;
        r.frame();
        const std::size_t steps = r.steps();
        r.h.in.mods = c.mods;
        r.click({r.x(c.at), r.y(72)});
        ASSERT_EQ(r.notes().size(), 4u) << c.what;
        const midi::Note& n = r.notes().back();
        EXPECT_EQ(n.pitch, 72) << c.what;
        EXPECT_EQ(n.vel, 100) << c.what;
        EXPECT_EQ(n.len, 6000) << c.what;
        EXPECT_NEAR(double(n.start), double(c.want), 410) << c.what;
        if (!c.mods) {
            EXPECT_EQ(n.start % 6000, 0) << c.what;
        }
        EXPECT_EQ(r.st().sel, std::set<std::size_t>{3}) << c.what;
        EXPECT_EQ(r.steps(), steps + 1) << c.what;
        r.a->session.undo();
        EXPECT_EQ(r.notes().size(), 3u) << c.what;
    }
}

TEST(PianoRoll, NoteDragsAreOneStepEach) {
    struct Case {
        const char* what;
        float grab;   // points left of the note's right end
        Vec2 by;
        std::function<void(const std::vector<midi::Note>&)> check;
    };
    const float beat = float(954.0 / 16);
    const Case cases[] = {
        {"a drag 7 points left of the end moves the note a beat later and two keys up", 7, {beat, -22},
         [](const std::vector<midi::Note>& n) {
             EXPECT_EQ(n[0].start, BEAT);
             EXPECT_EQ(n[0].pitch, 62);
             EXPECT_EQ(n[0].len, BEAT);
             EXPECT_EQ(n[1].start, 0) << "an unselected note stays";
         }},
        {"a drag 5 points left of the end makes it two beats long", 5, {beat, 0},
         [](const std::vector<midi::Note>& n) {
             EXPECT_EQ(n[0].start, 0);
             EXPECT_EQ(n[0].len, 2 * BEAT);
             EXPECT_EQ(n[0].pitch, 60);
         }},
    };
    for (const Case& c : cases) {
        Roll r({{60, 100, 0, BEAT}, {67, 100, 0, BEAT}});
        r.frame();
        const std::size_t steps = r.steps();
        r.drag({r.x(BEAT) - c.grab, r.y(60)}, c.by);
        c.check(r.notes());
        EXPECT_EQ(r.steps(), steps + 1) << c.what;
        r.a->session.undo();
        EXPECT_EQ(r.notes()[0], (midi::Note{60, 100, 0, BEAT})) << c.what;
    }
}

// What a note under the pointer sounds on its track: a drag that changes
// its key strikes each new key once (never again for the frames it stays
// on one), and a second press while the clicked note still sounds holds it
// instead of striking it again, until the button is let go.
TEST(PianoRoll, NotesSoundOnceAKeyAndASecondPressHolds) {
    Roll r({{60, 100, 0, BEAT}, {67, 100, 2 * BEAT, BEAT}});
    // the notes the roll sends to the engine, as the engine would take them
    auto [tx, rx] = engine::channel<engine::Cmd>();
    auto [gout, gin] = engine::garbage_channel<engine::Garbage>();
    r.a->audio = app::AudioLink{audio::Output{}, tx, std::move(gin), "test"};
    std::vector<std::pair<bool, int>> sent;  // note-on or off, key
    auto take = [&] {
        for (const engine::Cmd& c : rx.take())
            if (const auto* e = std::get_if<engine::cmd::Event>(&c))
                if (e->track == r.track && (e->ev.kind == midi::NOTE_ON || e->ev.kind == midi::NOTE_OFF))
                    sent.emplace_back(e->ev.kind == midi::NOTE_ON && e->ev.d2 > 0, int(e->ev.d1));
        rx.take().clear();
    };
    auto ons = [&] {
        std::vector<int> out;
        for (const auto& [on, key] : sent)
            if (on) out.push_back(key);
        return out;
    };
    auto offs = [&] {
        std::vector<int> out;
        for (const auto& [on, key] : sent)
            if (!on) out.push_back(key);
        return out;
    };
    r.frame();
    take();
    sent.clear();
    // a drag two keys up, over six frames
    r.drag({r.x(BEAT / 2), r.y(60)}, {0, -22});
    take();
    EXPECT_EQ(ons(), (std::vector<int>{60, 61, 62})) << "each key once";
    EXPECT_EQ(offs(), (std::vector<int>{60, 61, 62})) << "each key ended as the next sounds, the last as the drag ends";
    // a click on the other note, then a second press while it sounds
    sent.clear();
    const Vec2 other{r.x(2 * BEAT + BEAT / 2), r.y(67)};
    r.click(other);
    take();
    EXPECT_EQ(ons(), std::vector<int>{67});
    ASSERT_TRUE(offs().empty()) << "a clicked note sounds on for a moment";
    r.h.press();
    r.frame();
    for (int i = 0; i < 30; ++i) r.frame();  // half a second held
    take();
    EXPECT_EQ(ons(), std::vector<int>{67}) << "the second press is not struck again";
    EXPECT_TRUE(offs().empty()) << "and is held while the button is down";
    r.h.release();
    for (int i = 0; i < 30; ++i) r.frame();
    take();
    EXPECT_EQ(ons(), std::vector<int>{67});
    EXPECT_EQ(offs(), std::vector<int>{67}) << "let go, it ends once";
    r.a->audio.reset();
}

TEST(PianoRoll, ChordMovesByItsPressedNoteOnTheGrid) {
    Roll r;
    r.frame();
    // a box around the chord selects all three, and changes nothing
    const std::size_t steps = r.steps();
    r.drag({r.x(BEAT / 4) + 2, r.y(75)}, {r.x(BEAT + 2000) - r.x(BEAT / 4), r.y(55) - r.y(75)});
    EXPECT_EQ(r.st().sel, (std::set<std::size_t>{0, 1, 2}));
    EXPECT_EQ(r.steps(), steps);
    // dragged by the E, a little past two sixteenths: the chord lands on the second
    r.drag({r.x(BEAT / 2), r.y(64)}, {r.x(2 * 6000 + 1000) - r.x(0), 0});
    for (const auto& n : r.notes()) EXPECT_EQ(n.start, 2 * 6000);
    EXPECT_EQ(r.notes()[0].pitch, 60);
    EXPECT_EQ(r.steps(), steps + 1);
}

// A box drag selects the notes it touches; with Shift it adds them to the
// selection there was.
TEST(PianoRoll, BoxDragWithShiftAddsToTheSelection) {
    const struct {
        std::uint8_t mods;
        std::set<std::size_t> want;
    } cases[] = {{gui::NoMods, {2}}, {gui::Shift, {0, 2}}};
    for (const auto& c : cases) {
        Roll r({{60, 100, 0, BEAT}, {62, 100, 4 * BEAT, BEAT}, {64, 100, 8 * BEAT, BEAT}});
        r.frame();
        r.click({r.x(BEAT / 2), r.y(60)});
        ASSERT_EQ(r.st().sel, std::set<std::size_t>{0});
        // from empty grid above and left of the third note to inside it
        r.drag({r.x(8 * BEAT - 3000), r.y(67)}, {r.x(8 * BEAT + 2000) - r.x(8 * BEAT - 3000), r.y(64) - r.y(67)}, c.mods);
        EXPECT_EQ(r.st().sel, c.want) << "mods " << int(c.mods);
        EXPECT_EQ(r.notes().size(), 3u);
    }
}

// The note-offs the roll sends to the engine for its track, as the engine would take them.
struct NoteOffs {
    engine::Receiver<engine::Cmd> rx;
    engine::GarbageOut<engine::Garbage> gout;
    std::uint64_t track;
    std::vector<int> keys;
    std::vector<int>& take() {
        for (const engine::Cmd& c : rx.take())
            if (const auto* e = std::get_if<engine::cmd::Event>(&c))
                if (e->track == track && (e->ev.kind == midi::NOTE_OFF || (e->ev.kind == midi::NOTE_ON && e->ev.d2 == 0)))
                    keys.push_back(int(e->ev.d1));
        return keys;
    }
};
NoteOffs listen(Roll& r) {
    auto [tx, rx] = engine::channel<engine::Cmd>();
    auto [gout, gin] = engine::garbage_channel<engine::Garbage>();
    r.a->audio = app::AudioLink{audio::Output{}, tx, std::move(gin), "test"};
    return {std::move(rx), std::move(gout), r.track, {}};
}

TEST(PianoRoll, DoubleClickRemovesTheNoteOnTop) {
    Roll r({{60, 100, 0, BEAT}, {60, 80, 0, BEAT / 2}});
    NoteOffs heard = listen(r);
    r.frame();
    const std::size_t steps = r.steps();
    r.click({r.x(BEAT / 4), r.y(60)});
    r.click({r.x(BEAT / 4), r.y(60)});
    ASSERT_EQ(r.notes().size(), 1u);
    EXPECT_EQ(r.notes()[0].vel, 100) << "the later note in the list goes";
    EXPECT_TRUE(r.st().sel.empty());
    EXPECT_EQ(r.steps(), steps + 1);
    EXPECT_TRUE(heard.take().empty()) << "the second click sounds for a moment, as any click";
    for (int i = 0; i < 60 && heard.take().empty(); ++i) r.frame();
    EXPECT_EQ(heard.take(), std::vector<int>{60}) << "then ends once";
    r.a->audio.reset();
}

// Over a note the cursor tells a move from a length change, while a drag
// goes on as well as before it.
TEST(PianoRoll, TheCursorOverANoteSaysWhatADragDoes) {
    const struct {
        const char* what;
        float grab;   // points left of the note's right end
        float by;     // a drag across that far first (0: none)
        gui::Cursor want;
    } cases[] = {
        {"over the note's body", 7, 0, gui::Cursor::Grab},
        {"over its last points", 5, 0, gui::Cursor::ResizeH},
        {"moving it", 7, 30, gui::Cursor::Grab},
        {"lengthening it", 5, 30, gui::Cursor::ResizeH},
    };
    for (const auto& c : cases) {
        Roll r({{60, 100, 0, BEAT}});
        r.frame();
        r.h.move({r.x(BEAT) - c.grab, r.y(60)});
        r.frame();
        if (c.by > 0) {
            r.h.press();
            r.frame();
            for (int i = 1; i <= 6; ++i) {
                r.h.move({r.x(BEAT) - c.grab + c.by * float(i) / 6, r.y(60)});
                r.frame();
            }
        }
        EXPECT_EQ(r.h.out.cursor, c.want) << c.what;
        r.h.release();
        r.frame();
    }
}

TEST(PianoRoll, LaneDragDrawsVelocitiesInOneStep) {
    Roll r({{60, 100, 0, BEAT}, {62, 100, BEAT, BEAT}, {64, 100, 4 * BEAT, BEAT}});
    r.frame();
    const std::size_t steps = r.steps();
    // lane from y 544 to 596: a drag at a quarter of its height over the first two notes
    const float y = 596 - 2 - (52 - 4) * 0.25f;
    r.drag({r.x(0), y}, {r.x(BEAT) - r.x(0), 0});
    EXPECT_NEAR(r.notes()[0].vel, 32, 1);
    EXPECT_NEAR(r.notes()[1].vel, 32, 1);
    EXPECT_EQ(r.notes()[2].vel, 100) << "a note the drag did not pass";
    EXPECT_EQ(r.steps(), steps + 1);
}

TEST(PianoRoll, KeysAndRulerChangeNoNotes) {
    Roll r;
    r.frame();
    const std::size_t steps = r.steps();
    r.click({20, r.y(60)});
    // the ruler places the locator on the grid inside the clip
    const auto ruler = harness::find_hover(r.h, "Click or drag to place the locator", [&](gui::Ui& ui) {
        instrument_ui::piano_roll(*r.a, ui, r.area, r.t);
    }, {{500, 0}, {501, 120}}, {1, 2});
    ASSERT_TRUE(ruler);
    r.a->locator = 0;
    r.click({r.x(6000 * 5 + 2500), ruler->y});
    EXPECT_EQ(r.a->locator, 6000 * 5);
    r.click({999, ruler->y});
    EXPECT_LE(r.a->locator, 16 * BEAT);
    EXPECT_EQ(r.steps(), steps);
    EXPECT_EQ(r.notes().size(), 3u);
}

// Quantizing notes takes the strength and swing the clips' quantizing uses:
// half strength moves a note half way; a swing of 0.75 puts the second
// eighth of each pair at three quarters of the pair.
TEST(PianoRoll, QuantizeTakesTheStudiosStrengthAndSwing) {
    const struct {
        std::int64_t at;
        float strength, swing;
        std::int64_t want;
        const char* status;
    } cases[] = {
        {1000, 0.5f, 0.5f, 500, "Quantized 1 note to 1/8 at 50%"},
        {17000, 1, 0.5f, 12000, "Quantized 1 note to 1/8 at 100%"},
        {17000, 1, 0.75f, 18000, "Quantized 1 note to 1/8 at 100%"},
    };
    for (const auto& c : cases) {
        Roll r({{60, 100, c.at, BEAT / 4}});
        r.frame();
        r.a->session.q_strength = c.strength;
        r.a->session.q_swing = c.swing;
        r.st().grid = 0.5;
        r.st().sel = {0};
        instrument_ui::quantize_selected_notes(*r.a, r.h.ctx);
        EXPECT_EQ(r.notes()[0].start, c.want) << c.at << " " << c.strength << " " << c.swing;
        EXPECT_EQ(r.a->status, c.status);
    }
}

// The note commands the keys and the toolbar reach: select all, quantize
// (its status line), delete, each edit one undo step; without a shown clip
// they change nothing.
TEST(PianoRoll, NoteCommandsOnTheSelection) {
    Roll r({{60, 100, 1000, BEAT}, {64, 100, 7000, BEAT}, {67, 100, 20000, BEAT}});
    r.frame();
    app::App& a = *r.a;
    instrument_ui::install_note_edits(a, r.h.ctx);
    const std::size_t steps = r.steps();
    EXPECT_TRUE(a.edit(app::Edit::SelectAllNotes));
    EXPECT_EQ(r.st().sel, (std::set<std::size_t>{0, 1, 2}));
    r.st().sel = {0, 1};
    r.st().grid = 0.5;
    a.session.q_strength = 1;
    EXPECT_TRUE(a.edit(app::Edit::QuantizeNotes));
    EXPECT_EQ(a.status, "Quantized 2 notes to 1/8 at 100%");
    EXPECT_EQ(r.notes()[0].start, 0);
    EXPECT_EQ(r.notes()[1].start, 12000);
    EXPECT_EQ(r.notes()[2].start, 20000) << "not selected";
    EXPECT_EQ(r.steps(), steps + 1);
    // the grid off quantizes to sixteenths, and says so
    r.st().grid = 0;
    r.st().sel = {2};
    instrument_ui::quantize_selected_notes(a, r.h.ctx);
    EXPECT_EQ(a.status, "Quantized 1 note to 1/16 at 100%");
    EXPECT_EQ(r.notes()[2].start, 18000);
    r.st().sel = {0, 2, 7};  // an index past the end is skipped
    EXPECT_TRUE(a.edit(app::Edit::DeleteNotes));
    ASSERT_EQ(r.notes().size(), 1u);
    EXPECT_EQ(r.notes()[0].pitch, 64);
    EXPECT_TRUE(r.st().sel.empty());
    EXPECT_EQ(r.steps(), steps + 3);
    // without a MIDI clip selected nothing is done
    a.selected_clips.clear();
    EXPECT_FALSE(a.edit(app::Edit::SelectAllNotes));
    a.edit(app::Edit::DeleteNotes);
    EXPECT_EQ(r.steps(), steps + 3);
}

// Copy takes the selected notes while the pointer is over the roll (the
// earliest at 0); paste puts them at the locator and selects the new ones;
// away from the roll copy falls back to the clips.
TEST(PianoRoll, CopyAndPasteNotesAtTheLocator) {
    Roll r({{60, 100, 1000, BEAT}, {64, 90, 4000, BEAT}, {67, 80, 2500, BEAT}});
    app::App& a = *r.a;
    instrument_ui::install_note_edits(a, r.h.ctx);
    r.frame();
    r.st().sel = {0, 1, 2};
    EXPECT_FALSE(instrument_ui::selected_notes(a, r.h.ctx)) << "the pointer is away";
    r.h.move({500, 300});
    r.frame();
    const auto copied = instrument_ui::selected_notes(a, r.h.ctx);
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->size(), 3u);
    EXPECT_EQ((*copied)[0].start, 0);
    EXPECT_EQ((*copied)[1].start, 3000);
    EXPECT_EQ((*copied)[2].start, 1500);
    EXPECT_TRUE(a.edit(app::Edit::Copy));
    EXPECT_EQ(a.status, "Copied 3 notes");
    EXPECT_EQ(a.session.system_clipboard, "3 notes copied in Tundrel Studio Pro");
    const std::size_t steps = r.steps();
    for (int i = 1; i <= 2; ++i) {
        a.locator = 8 * BEAT;
        a.edit(app::Edit::Paste);
        EXPECT_EQ(a.status, "Pasted 3 notes");
        ASSERT_EQ(r.notes().size(), 3u + 3u * std::size_t(i));
        EXPECT_EQ(r.notes()[3 * std::size_t(i)].start, 8 * BEAT);
        EXPECT_EQ(r.notes()[3 * std::size_t(i) + 1].pitch, 64);
        EXPECT_EQ(r.st().sel.size(), 3u) << "only the newest copy is selected";
        EXPECT_EQ(*r.st().sel.begin(), 3 * std::size_t(i));
    }
    EXPECT_EQ(r.steps(), steps + 2);
    // a locator before the clip pastes from its origin
    a.locator = -BEAT;
    instrument_ui::paste_notes(a, r.h.ctx, {{70, 100, 0, 100}});
    EXPECT_EQ(r.notes().back().start, 0);
}

// The piano roll drawn with the toolkit's menus over it: a frame draws both,
// a click presses and lets go of a button at a point over four frames.
struct RollMenus {
    Roll& r;
    ui::Toolkit kit;
    explicit RollMenus(Roll& roll) : r(roll) {
        int w = 0, hh = 0;
        std::vector<std::uint32_t> px;
        kit.font_atlas(w, hh, px);
        r.h.ctx.blocked = [this](Vec2) { return kit.wants_pointer(); };
    }
    RollMenus(const RollMenus&) = delete;
    RollMenus& operator=(const RollMenus&) = delete;
    void frame() {
        kit.new_frame(r.h.in, 1.0 / 60);
        r.h.frame([&](gui::Ui& ui) { instrument_ui::piano_roll(*r.a, ui, r.area, r.t, &kit); });
        kit.render();
    }
    void click(Vec2 at, int button) {
        r.h.move(at);
        frame();
        r.h.in.down[button] = true;
        frame();
        r.h.in.down[button] = false;
        frame();
        frame();
    }
};

// A right-click on an unselected note selects it alone and opens the note
// menu; its Quantize and its Delete each are one undo step.
TEST(PianoRoll, NoteMenuQuantizesAndDeletes) {
    Roll r({{60, 100, 0, BEAT}, {64, 100, 0, BEAT}, {67, 100, 1000, BEAT}});
    RollMenus m(r);
    ui::Toolkit& kit = m.kit;
    auto frame = [&] { m.frame(); };
    auto click = [&](Vec2 at, int button) { m.click(at, button); };
    frame();
    r.st().sel = {0, 1};
    const std::size_t steps = r.steps();
    click({r.x(BEAT / 2), r.y(67)}, 1);
    EXPECT_EQ(r.st().sel, std::set<std::size_t>{2});
    ASSERT_TRUE(kit.popup_open());
    const auto quantize = kit.rect_of("Quantize   Ctrl+U");
    ASSERT_TRUE(quantize);
    click(quantize->center(), 0);
    EXPECT_EQ(r.notes()[2].start, 0);
    EXPECT_EQ(r.a->status, "Quantized 1 note to 1/16 at 100%");
    EXPECT_EQ(r.steps(), steps + 1);
    EXPECT_FALSE(kit.popup_open());

    click({r.x(BEAT / 2), r.y(60)}, 1);
    const auto del = kit.rect_of("Delete   Del");
    ASSERT_TRUE(del);
    click(del->center(), 0);
    ASSERT_EQ(r.notes().size(), 2u);
    EXPECT_EQ(r.notes()[0].pitch, 64);
    EXPECT_TRUE(r.st().sel.empty());
    EXPECT_EQ(r.steps(), steps + 2);
}

// The note menu's velocity: a pick of 32, 64, 96 or 127 (or the slider)
// chooses the value, starting from the first selected note's; the button
// "Set the note to 64" sets it, as one undo step.
TEST(PianoRoll, NoteMenuSetsTheVelocityPicked) {
    Roll r({{60, 100, 0, BEAT}, {64, 90, 0, BEAT}, {67, 80, 1000, BEAT}});
    RollMenus m(r);
    ui::Toolkit& kit = m.kit;
    auto frame = [&] { m.frame(); };
    auto click = [&](Vec2 at, int button) { m.click(at, button); };
    auto hover = [&](const std::string& label) {
        const auto at = kit.rect_of(label);
        if (!at) return false;
        r.h.move(at->center());
        for (int i = 0; i < 4; ++i) frame();
        return true;
    };
    frame();
    const std::size_t steps = r.steps();
    click({r.x(BEAT / 2), r.y(67)}, 1);
    ASSERT_TRUE(kit.popup_open());
    ASSERT_TRUE(hover("Set velocity"));
    EXPECT_TRUE(kit.rect_of("Set the note to 80")) << "the selected note's own velocity first";
    const auto pick = kit.rect_of("64");
    ASSERT_TRUE(pick);
    click(pick->center(), 0);
    EXPECT_EQ(r.steps(), steps) << "a pick only chooses";
    ASSERT_TRUE(kit.popup_open()) << "and leaves the menu open";
    hover("Set velocity");
    const auto set = kit.rect_of("Set the note to 64");
    ASSERT_TRUE(set);
    click(set->center(), 0);
    EXPECT_EQ(r.notes()[2].vel, 64);
    EXPECT_EQ(r.notes()[0].vel, 100) << "only the selected note";
    EXPECT_EQ(r.steps(), steps + 1);
    EXPECT_FALSE(kit.popup_open());
}

// The velocity submenu keeps the value it showed for the next opening of
// the note menu, whether or not it was picked; a menu closed without that
// submenu shown keeps nothing. Each right-click selects another note, so
// the value a later opening shows tells which velocity was kept.
TEST(PianoRoll, TheVelocitySubmenuKeepsTheValueItShowed) {
    // far apart in time, so that no menu covers the next note
    Roll r({{60, 80, 0, BEAT}, {64, 90, 8 * BEAT, BEAT}, {67, 100, 12 * BEAT, BEAT}});
    RollMenus m(r);
    ui::Toolkit& kit = m.kit;
    auto frame = [&] { m.frame(); };
    auto right_click = [&](Vec2 at) { m.click(at, 1); };
    // the "Set the note to ..." button the velocity submenu shows
    auto shown_button = [&]() -> std::string {
        const auto at = kit.rect_of("Set velocity");
        if (!at) return "no velocity submenu";
        r.h.move(at->center());
        for (int i = 0; i < 4; ++i) frame();
        for (int v = 1; v <= 127; ++v)
            if (kit.rect_of("Set the note to " + std::to_string(v))) return "Set the note to " + std::to_string(v);
        return "no button";
    };
    frame();
    const std::size_t steps = r.steps();
    struct Open {
        int pitch;
        std::int64_t at;
        bool show;
        const char* want;  // the button shown, when the submenu is
        const char* what;
    };
    const Open opens[] = {
        {60, BEAT / 2, false, nullptr, "a menu closed with the submenu never shown"},
        {64, 8 * BEAT + BEAT / 2, true, "Set the note to 90", "keeps nothing: the selected note's own velocity"},
        {67, 12 * BEAT + BEAT / 2, true, "Set the note to 90", "the value shown last time, though nothing was picked"},
    };
    for (const Open& o : opens) {
        right_click({r.x(o.at), r.y(o.pitch)});
        ASSERT_TRUE(kit.popup_open()) << o.what;
        ASSERT_EQ(r.st().sel.size(), 1u) << o.what;
        EXPECT_EQ(r.notes()[*r.st().sel.begin()].pitch, o.pitch) << o.what;
        if (o.show) EXPECT_EQ(shown_button(), o.want) << o.what;
    }
    EXPECT_EQ(r.steps(), steps) << "showing a value changes no note";
    EXPECT_EQ(r.notes()[2].vel, 100);
}

// The note menu's "Transpose" shares its custom interval with the clip
// menu's: a value set in one is the one "Apply" uses in the other.
TEST(PianoRoll, NoteMenuTransposeSharesTheClipMenusInterval) {
    Roll r({{60, 100, 0, BEAT}, {64, 90, 0, BEAT}, {67, 80, 1000, BEAT}});
    // the clip menu's field, as a right-click in the lanes builds it
    namespace am = ui::arrange;
    const am::OpenMenu lane{am::MenuKind::Lane, 0, 0, {0, 0}, true, 1, std::nullopt};
    auto clip_field = [&]() -> int* {
        const am::Menu menu = am::menu_for(*r.a, r.h.ctx, lane, nullptr);
        for (const auto& e : menu)
            if (e.label == "Transpose")
                for (const auto& c : e.children)
                    if (c.kind == ui::menus::Entry::Kind::Number) return c.number;
        return nullptr;
    };
    ASSERT_NE(clip_field(), nullptr) << "the shown MIDI clip is selected, so its menu transposes";
    EXPECT_EQ(*clip_field(), 7) << "the interval starts at 7";
    *clip_field() = -5;

    RollMenus m(r);
    ui::Toolkit& kit = m.kit;
    auto frame = [&] { m.frame(); };
    auto click = [&](Vec2 at, int button) { m.click(at, button); };
    frame();
    const std::size_t steps = r.steps();
    click({r.x(BEAT / 2), r.y(67)}, 1);
    ASSERT_TRUE(kit.popup_open());
    const auto sub = kit.rect_of("Transpose");
    ASSERT_TRUE(sub);
    r.h.move(sub->center());
    for (int i = 0; i < 4; ++i) frame();
    const auto apply = kit.rect_of("Apply");
    ASSERT_TRUE(apply);
    click(apply->center(), 0);
    EXPECT_EQ(r.notes()[2].pitch, 62) << "moved by the clip menu's -5";
    EXPECT_EQ(r.notes()[0].pitch, 60) << "only the selected note";
    EXPECT_EQ(r.steps(), steps + 1);
    EXPECT_FALSE(kit.popup_open()) << "Apply closes the menu";
}

// Ctrl and the wheel zoom time around the pointer (over the keys or with
// Alt the note height), held to their ranges; Fit brings both back.
TEST(PianoRoll, ZoomStaysInItsRangesAndFitRestoresIt) {
    Roll r;
    r.frame();
    r.h.move({500, 300});
    struct Case {
        const char* what;
        Vec2 at;
        std::uint8_t mods;
        float steps;  // wheel steps a frame, for 60 frames
        double zoom;
        float row_h;
    };
    const Case cases[] = {
        {"in to the limit", {500, 300}, gui::Ctrl, 4, 256, 11},
        {"out to the whole clip", {500, 300}, gui::Ctrl, -4, 1, 11},
        {"the note height over the keys", {20, 300}, gui::Ctrl, 4, 1, 32},
        {"and with Alt down to its least", {500, 300}, std::uint8_t(gui::Ctrl | gui::Alt), -4, 1, 5},
    };
    for (const Case& c : cases) {
        r.h.move(c.at);
        r.h.in.mods = c.mods;
        for (int i = 0; i < 60; ++i) {
            r.h.in.wheel = {0, c.steps};
            r.frame();
        }
        EXPECT_DOUBLE_EQ(r.st().zoom, c.zoom) << c.what;
        EXPECT_FLOAT_EQ(r.st().row_h, c.row_h) << c.what;
        EXPECT_GE(r.st().scroll, 0) << c.what;
    }
    r.h.in.mods = gui::NoMods;
    r.st().zoom = 8;
    r.st().scroll = 1e12;
    r.frame();
    EXPECT_DOUBLE_EQ(r.st().scroll, 16.0 * BEAT - 16.0 * BEAT / 8) << "scroll held to the clip";
    // the Fit key shows in the toolbar while the view is zoomed
    const std::size_t steps = r.steps();
    const auto fit = harness::find_hover(r.h, "Show the whole clip at the normal note height", [&](gui::Ui& ui) {
        instrument_ui::piano_roll(*r.a, ui, r.area, r.t);
    }, {{0, 0}, {1000, 40}});
    ASSERT_TRUE(fit);
    r.click(*fit);
    EXPECT_EQ(r.st().zoom, 1.0);
    EXPECT_EQ(r.st().row_h, 11.0f);
    EXPECT_EQ(r.steps(), steps);
}

// A pinch zooms the time over the notes, keeping the time under the
// fingers, and the note height over the keys or with Alt, keeping the pitch
// under them; the wheel moves the rows only over the note grid, and the
// time anywhere in the roll.
TEST(PianoRoll, PinchZoomsAndTheWheelScrolls) {
    Roll r;
    r.frame();
    const double len = 16.0 * BEAT;
    const double f = (500.0 - 46) / 954;  // where x 500 lies across the grid
    const float d = 540 - 300;            // and y 300 above its foot
    struct Case {
        const char* what;
        Vec2 at;
        std::uint8_t mods;
        Vec2 zoom, wheel;
        double zoom_from, zoom_to, scroll_to;
        float row_h_to, low_key_to;
    };
    const Case cases[] = {
        {"a pinch over the notes: the time", {500, 300}, gui::NoMods, {2, 2}, {}, 1, 2, len * f - len * f / 2, 11, 40},
        {"a pinch over the keys: the height", {20, 300}, gui::NoMods, {1.5f, 1.5f}, {}, 1, 1, 0, 16.5f, 40 + d / 11 - d / 16.5f},
        {"a pinch with Alt: the height", {500, 300}, gui::Alt, {1.5f, 1.5f}, {}, 1, 1, 0, 16.5f, 40 + d / 11 - d / 16.5f},
        {"a pinch wider than tall: both", {500, 300}, gui::NoMods, {2, 1.5f}, {}, 1, 2, len * f - len * f / 2, 16.5f,
         40 + d / 11 - d / 16.5f},
        {"the wheel over the notes: the rows", {500, 300}, gui::NoMods, {1, 1}, {0, 1}, 1, 1, 0, 11, 40 + 48.0f / 11 * 0.5f},
        {"the wheel over the lane: not the rows", {500, 570}, gui::NoMods, {1, 1}, {0, 1}, 1, 1, 0, 11, 40},
        {"the wheel across over the lane: the time", {500, 570}, gui::NoMods, {1, 1}, {-1, 0}, 4, 4, 4 * BEAT + 48.0 / 954 * len / 4, 11,
         40},
    };
    for (const Case& c : cases) {
        r.st().zoom = c.zoom_from;
        r.st().scroll = c.zoom_from > 1 ? 4 * BEAT : 0;
        r.st().row_h = 11;
        r.st().low_key = 40;
        r.h.move(c.at);
        r.h.in.mods = c.mods;
        r.h.in.zoom = c.zoom;
        r.h.in.wheel = c.wheel;
        r.frame();
        r.h.in.mods = gui::NoMods;
        EXPECT_DOUBLE_EQ(r.st().zoom, c.zoom_to) << c.what;
        EXPECT_NEAR(r.st().scroll, c.scroll_to, 1e-6 * len) << c.what;
        EXPECT_FLOAT_EQ(r.st().row_h, c.row_h_to) << c.what;
        EXPECT_NEAR(r.st().low_key, c.low_key_to, 1e-4) << c.what;
    }
}

// The ruler over the notes is the theme's grey 1, a darker grey of its own
// under "graphite", whose grey 1 would stand out of its flat desk.
TEST(PianoRoll, TheRulersGround) {
    for (const char* key : {"slate", "graphite"}) {
        Roll r;
        const theme::Theme& t = theme::THEMES[*theme::find(key)];
        r.h.frame([&](gui::Ui& ui) { instrument_ui::piano_roll(*r.a, ui, r.area, t); });
        const gui::Rgba want = std::string_view(key) == "graphite" ? gui::Rgba{41, 41, 44, 255} : theme::grey(t, 1);
        const std::uint32_t c = gui::premultiplied(want);
        // the ruler is the widest band of that colour right of the keys
        float widest = 0;
        for (const auto& e : r.h.sink.entries) {
            float lo = 1e9f, hi = -1e9f;
            for (const auto& v : e.mesh.vertices)
                if (v.color == c && v.pos.x >= 46) lo = std::min(lo, v.pos.x), hi = std::max(hi, v.pos.x);
            widest = std::max(widest, hi - lo);
        }
        EXPECT_NEAR(widest, 954, 1) << key;
    }
}

// The toolbar's grid drop-down lists the eight grids in order and sets the
// grid and the length of new notes; Escape closes it choosing nothing. The
// strength field is the studio's quantize strength (the clips' own): a drag
// left lowers it a percent a point, and Quantize then moves by it. None of
// it is an undo step.
TEST(PianoRoll, ToolbarGridAndStrength) {
    Roll r({{60, 100, 1000, BEAT}});
    r.frame();
    const std::size_t steps = r.steps();
    const std::vector<gui::Rect> faces = r.controls({70, 20});
    ASSERT_EQ(faces.size(), 1u) << "the grid drop-down, 70 points wide";
    const struct {
        std::size_t row;
        double grid;
        std::int64_t note_len;
    } cases[] = {{3, 1.0 / 3, 8000}, {0, 0, 8000}, {7, 2, 48000}, {4, 0.25, 6000}};
    for (const auto& c : cases) {
        r.click(faces[0].center());
        const std::vector<gui::Rect> rows = harness::popup_rows(r.h, [&] { r.frame(); });
        ASSERT_EQ(rows.size(), 8u) << "Off, 1/4, 1/8, 1/8 T, 1/16, 1/16 T, 1/32, 1/2";
        r.click(rows[c.row].center());
        EXPECT_DOUBLE_EQ(r.st().grid, c.grid) << c.row;
        EXPECT_EQ(r.st().note_len, c.note_len) << "Off keeps the last length; row " << c.row;
        EXPECT_TRUE(harness::popup_rows(r.h, [&] { r.frame(); }).empty()) << "a pick closes the list";
    }
    r.click(faces[0].center());
    r.h.key(gui::Key::Escape);
    r.frame();
    EXPECT_TRUE(harness::popup_rows(r.h, [&] { r.frame(); }).empty());
    EXPECT_DOUBLE_EQ(r.st().grid, 0.25);

    const std::vector<gui::Rect> fields = r.controls({50, 20});
    ASSERT_EQ(fields.size(), 1u) << "the strength field";
    r.a->session.q_strength = 1;
    r.h.drag(fields[0].center(), fields[0].center() + Vec2{-30, 0}, [&](gui::Ui& ui) {
        instrument_ui::piano_roll(*r.a, ui, r.area, r.t);
    });
    EXPECT_NEAR(r.a->session.q_strength, 0.7f, 1e-6f);
    r.h.drag(fields[0].center(), fields[0].center() + Vec2{-200, 0}, [&](gui::Ui& ui) {
        instrument_ui::piano_roll(*r.a, ui, r.area, r.t);
    });
    EXPECT_EQ(r.a->session.q_strength, 0.0f) << "held at 0%";
    r.h.drag(fields[0].center(), fields[0].center() + Vec2{50, 0}, [&](gui::Ui& ui) {
        instrument_ui::piano_roll(*r.a, ui, r.area, r.t);
    });
    EXPECT_NEAR(r.a->session.q_strength, 0.5f, 1e-6f);
    EXPECT_EQ(r.steps(), steps);
    r.st().sel = {0};
    instrument_ui::quantize_selected_notes(*r.a, r.h.ctx);
    EXPECT_EQ(r.notes()[0].start, 500);
    EXPECT_EQ(r.a->status, "Quantized 1 note to 1/16 at 50%");
}

// The lane drop-down, 130 points wide: its nine lanes in order, and "Other
// CC", whose number a drag sets a quarter a point; dragged from 21 to 74
// the lane is CC 74 (Brightness).
TEST(PianoRoll, LaneDropDownChoosesTheLane) {
    Roll r;
    r.frame();
    const std::vector<gui::Rect> faces = r.controls({130, 20});
    ASSERT_EQ(faces.size(), 1u);
    const std::int16_t want[] = {-1, 128, 1, 2, 7, 10, 11, 64, 74};
    for (std::size_t i : {std::size_t(7), std::size_t(1), std::size_t(0), std::size_t(8)}) {
        r.click(faces[0].center());
        const std::vector<gui::Rect> rows = harness::popup_rows(r.h, [&] { r.frame(); });
        ASSERT_EQ(rows.size(), 9u);
        r.click(rows[i].center());
        EXPECT_EQ(r.st().lane, want[i]) << i;
    }
    r.st().lane = -1;
    r.click(faces[0].center());
    const std::vector<gui::Rect> other = harness::rects_where(r.h, [&] { r.frame(); }, [](const gui::Context::Interaction& i) {
        return i.popup && i.sense == gui::Sense::ClickAndDrag;
    });
    ASSERT_EQ(other.size(), 1u) << "the Other CC number";
    const std::vector<gui::Rect> rows = harness::popup_rows(r.h, [&] { r.frame(); });
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(other[0].min.y, rows.back().max.y + 6) << "below the lanes, past the separator";
    r.h.drag(other[0].center(), other[0].center() + Vec2{212, 0}, [&](gui::Ui& ui) {
        instrument_ui::piano_roll(*r.a, ui, r.area, r.t);
    });
    EXPECT_EQ(r.st().lane, 74);
    EXPECT_EQ(instrument_ui::lane_name(r.st().lane), "CC 74 Brightness");
}

// A controller lane: a drag leaves one point a frame on the step (a quarter
// of a sixteenth), replacing what lay under its path, an Alt-drag erases,
// a pitch bend near the centre is stored as 0; each gesture one undo step.
TEST(PianoRoll, ControllerLanesDrawAndErasePoints) {
    Roll r;
    r.frame();
    r.st().lane = 74;
    r.frame();
    const std::size_t steps = r.steps();
    const float bottom = 596 - 2, H = 52;
    r.drag({r.x(0), bottom - (H - 4) * 0.5f}, {r.x(8 * BEAT) - r.x(0), 0});
    const auto& cc = r.a->project.track(r.track)->clips[0].cc;
    ASSERT_EQ(cc.size(), 7u) << "the press and six frames";
    for (std::size_t i = 0; i < cc.size(); ++i) {
        EXPECT_EQ(cc[i].ctl, 74);
        EXPECT_EQ(cc[i].t % 1500, 0);
        EXPECT_NEAR(cc[i].v, 0.5f, 0.02f);
        if (i) {
            EXPECT_GT(cc[i].t, cc[i - 1].t);
        }
    }
    EXPECT_EQ(r.steps(), steps + 1);
    // redrawn lower over its first half: the old points there go
    r.drag({r.x(0), bottom - (H - 4) * 0.25f}, {r.x(4 * BEAT) - r.x(0), 0});
    for (const auto& q : r.a->project.track(r.track)->clips[0].cc)
        EXPECT_NEAR(q.v, q.t <= 4 * BEAT ? 0.25f : 0.5f, 0.02f) << q.t;
    // Alt erases along the path and adds nothing
    r.drag({r.x(0), bottom - 10}, {r.x(16 * BEAT) - r.x(0) - 1, 0}, gui::Alt);
    EXPECT_TRUE(r.a->project.track(r.track)->clips[0].cc.empty());
    EXPECT_EQ(r.steps(), steps + 3);
    // pitch bend a little off the centre is the centre
    r.st().lane = 128;
    r.click({r.x(2 * BEAT), 570 - 0.5f});
    ASSERT_EQ(r.a->project.track(r.track)->clips[0].cc.size(), 1u);
    EXPECT_EQ(r.a->project.track(r.track)->clips[0].cc[0].v, 0.0f);
    EXPECT_EQ(r.a->project.track(r.track)->clips[0].cc[0].ctl, 128);
    EXPECT_EQ(instrument_ui::lane_name(74), "CC 74 Brightness");
    EXPECT_EQ(instrument_ui::lane_name(21), "CC 21");
    EXPECT_EQ(instrument_ui::lane_name(-1), "Velocity");
}

}  // namespace
