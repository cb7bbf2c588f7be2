// The Briskbeat editor, headless: the value texts and the rules its boxes
// apply (model switch, INIT, step edits, Euclid fill, random lane, cursor);
// the pad picture and its cache; the pad lights; the groove keys' actions;
// and the boxes driven by pointer gestures, each change then stored in the
// track as the instrument panel stores it and heard in a render: steps
// clicked into the grid play where they were put, a model key and a knob
// change the pad's sound, and the pattern chip places or drags the pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "../gui/harness.hpp"
#include "engine/offline.hpp"
#include "instruments/briskbeat/groove.hpp"
#include "instruments/briskbeat/kits.hpp"
#include "instruments/briskbeat/presets.hpp"
#include "instruments/briskbeat/voice.hpp"
#include "null_app.hpp"
#include "ui/instruments/briskbeat/boxes.hpp"
#include "ui/instruments/briskbeat/editor.hpp"
#include "ui/instruments/briskbeat/pad.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"
#include "ui/themes.hpp"
#include "support/project_setup.hpp"

namespace briskbeat_editor_tests {

using briskbeat::Model;
using gui::Rect;
using gui::Vec2;
using namespace briskbeat_ui;

constexpr std::int64_t RATE = 48000;

// ------------------------------------------------------------ texts

TEST(BriskbeatTexts, EveryFormat) {
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {text::choke(0), "NO CHOKE"},
        {text::choke(4), "CHOKE 4"},
        {text::pan(0.01f), "C"},
        {text::pan(-0.35f), "L35"},
        {text::pan(0.2f), "R20"},
        {text::filter(0.015f), "off"},
        {text::filter(-0.4f), "LP 40%"},
        {text::filter(0.25f), "HP 25%"},
        {device::fmt::percent(0.45f), "45%"},
        {device::fmt::percent(2.0f), "200%"},
        {device::fmt::signed_db(-6), "-6.0 dB"},
        {device::fmt::signed_db(0), "+0.0 dB"},
        {text::time(0.001f), "Off"},
        {text::time(0.5f), "30.0 ms"},
        {text::time(1.0f), "120.0 ms"},
        {text::signed_percent(0.35f), "+35%"},
        {text::signed_percent(-0.01f), "0"},
        {text::gain(0.04f), "0 dB"},
        {text::gain(-0.06f), "-0.1 dB"},
        {text::gain(-3.5f), "-3.5 dB"},
        {text::ring_frequency(0.5f, 0.2f), "300 Hz"},
        {text::ring_frequency(0.5f, 0.0f), "off"},
        {text::ring_frequency(1.0f, 0.5f), "3.0k"},
        {text::send(0.004f), "off"},
        {text::send(0.02f), "2%"},
        {text::macro(0.004f), "0"},
        {text::macro(0.35f), "+35"},
        {text::macro(-0.2f), "-20"},
        {device::fmt::signed_st(2.5f), "+2.5 st"},
        {text::hits(5), "5 HITS"},
        {text::rotate(3), "ROTATE 3"},
        {text::note(36), "C1"},
        {text::note(61), "C#3"},
        {text::note_range(36), "C1\xE2\x80\x93" "D#2"},
        {text::note_range(0), "C-2\xE2\x80\x93" "D#-1"},
        {text::note_range(250), "A#18\xE2\x80\x93" "A-2"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// ------------------------------------------------------------ rules

TEST(BriskbeatRules, ModelSwitchKeepsTheMixAndRenamesDefaultNames) {
    struct Case {
        std::string name, want;
    };
    // the six fields of the mix a switch keeps
    const auto mixed = [](briskbeat::Pad p) {
        p.level = -4;
        p.pan = 0.3f;
        p.verb = 0.2f;
        p.delay = 0.1f;
        p.choke = 3;
        p.mute = true;
        return p;
    };
    for (const Case& c : {Case{"Snare", "Closed hat"}, Case{"Snare 2", "Snare 2"}, Case{"snare", "snare"}, Case{"", "Closed hat"}}) {
        briskbeat::Pad p = mixed(briskbeat::starting_pad(Model::Snare, c.name));
        p.shape = 2;
        p.tune = 7;
        p.to_main = false;
        p.sends = {{9, -3, true}};
        ASSERT_TRUE(switch_model(p, Model::ClosedHat));
        EXPECT_EQ(p.name, c.want) << c.name;
        EXPECT_EQ(p, mixed(briskbeat::starting_pad(Model::ClosedHat, c.want))) << "the six mix fields stay, the rest is the model's start, sends empty, main out on";
    }
    for (const Model m : {Model::Cymbal, Model::FmPerc, Model::Modal, Model::Kick, Model::Rim}) {
        briskbeat::Pad p = briskbeat::starting_pad(Model::Clap, "");
        switch_model(p, m);
        EXPECT_EQ(p.poly, m == Model::Cymbal || m == Model::FmPerc || m == Model::Modal) << model_info(m).name;
    }
    briskbeat::Pad same = briskbeat::starting_pad(Model::Tom, "Floor");
    same.tune = -5;
    const briskbeat::Pad before = same;
    EXPECT_FALSE(switch_model(same, Model::Tom));
    EXPECT_EQ(same, before) << "the lit key changes nothing";

    briskbeat::Pad rim = briskbeat::starting_pad(Model::Snare, "Rim fill");
    rim.level = -9;
    rim.mute = true;
    rim.sends = {{4, 0, true}};
    init_pad(rim);
    EXPECT_EQ(rim, briskbeat::starting_pad(Model::Snare, "Rim fill")) << "INIT resets the mix too but keeps model and name";
    EXPECT_EQ(pad_name(briskbeat::starting_pad(Model::Clap, "")), "Clap");
}

// The active steps that are on.
std::vector<std::size_t> on_steps(const briskbeat::Lane& l) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < l.length(); ++i)
        if (l.steps[i].on) out.push_back(i);
    return out;
}

TEST(BriskbeatRules, EuclidSpreadsHitsOverTheActiveSteps) {
    struct Case {
        std::uint8_t len;
        std::int32_t hits, rotate;
        std::vector<std::size_t> want;
    };
    std::vector<std::size_t> all16(16);
    for (std::size_t i = 0; i < 16; ++i) all16[i] = i;
    const Case cases[] = {
        {16, 5, 0, {0, 4, 7, 10, 13}}, {16, 5, 1, {1, 5, 8, 11, 14}}, {8, 3, 0, {0, 3, 6}}, {16, 0, 0, {}},
        {16, 16, 0, all16},            {16, 20, 0, all16},           {5, 2, 0, {0, 3}},    {5, 2, 2, {0, 2}},
        {5, 2, 7, {0, 2}},
    };
    for (const Case& c : cases) {
        briskbeat::Lane l;
        l.len = c.len;
        for (auto& s : l.steps) s = {true, true, 50, 3};  // every step on, with fields of its own
        euclid(l, c.hits, c.rotate);
        EXPECT_EQ(on_steps(l), c.want) << int(c.len) << " steps, " << c.hits << " hits, rotate " << c.rotate;
        for (std::size_t i = 0; i < l.steps.size(); ++i) {
            EXPECT_TRUE(l.steps[i].accent && l.steps[i].prob == 50 && l.steps[i].ratchet == 3) << "only on changes";
            if (i >= c.len) {
                EXPECT_TRUE(l.steps[i].on) << "steps beyond the lane stay";
            }
        }
    }
}

TEST(BriskbeatRules, StepEditsLanesAndCursor) {
    struct Case {
        briskbeat::Step before;
        StepEdit edit;
        briskbeat::Step want;
    };
    const Case cases[] = {
        {{true, true, 25, 3}, StepEdit::Toggle, {false, false, 100, 1}},
        {{false, true, 25, 3}, StepEdit::Toggle, {true, false, 100, 1}},
        {{false, false, 100, 1}, StepEdit::Accent, {true, true, 100, 1}},
        {{true, true, 100, 1}, StepEdit::Accent, {true, false, 100, 1}},
        {{true, false, 100, 4}, StepEdit::Ratchet, {true, false, 100, 1}},
        {{false, false, 100, 2}, StepEdit::Ratchet, {true, false, 100, 3}},
        {{true, false, 100, 0}, StepEdit::Ratchet, {true, false, 100, 1}},
        {{false, false, 30, 1}, StepEdit::Chance, {true, false, 100, 1}},
        {{true, false, 100, 1}, StepEdit::Chance, {true, false, 75, 1}},
        {{true, false, 25, 1}, StepEdit::Chance, {true, false, 100, 1}},
    };
    for (const Case& c : cases) {
        briskbeat::Step s = c.before;
        edit_step(s, c.edit);
        EXPECT_EQ(s, c.want) << int(c.edit) << " from prob " << int(c.before.prob) << " ratchet " << int(c.before.ratchet);
    }
    // FILL and RANDOM keep to the active steps, CLEAR resets all 32
    briskbeat::Lane l;
    l.len = 12;
    l.steps[20] = {true, true, 50, 2};
    fill_lane(l);
    EXPECT_EQ(on_steps(l).size(), 12u);
    EXPECT_EQ(l.steps[20], (briskbeat::Step{true, true, 50, 2}));
    random_lane(l, 77);
    EXPECT_EQ(l.steps[20], (briskbeat::Step{true, true, 50, 2}));
    briskbeat::Lane again;
    again.len = 12;
    random_lane(again, 77);
    EXPECT_EQ(std::vector(l.steps.begin(), l.steps.begin() + 12), std::vector(again.steps.begin(), again.steps.begin() + 12))
        << "the same seed gives the same lane";
    std::size_t on = 0;
    briskbeat::Lane wide;
    wide.len = 32;
    for (std::uint32_t seed = 1; seed < 40; ++seed) {
        random_lane(wide, seed * 2654435761u);
        on += on_steps(wide).size();
    }
    EXPECT_NEAR(double(on) / (39.0 * 32), 0.3, 0.06) << "sparse: about three steps in ten";
    clear_lane(l);
    for (const auto& s : l.steps) EXPECT_EQ(s, briskbeat::Step{});
    struct Cursor {
        std::uint8_t len;
        std::int64_t p;
        std::size_t want;
    };
    for (const Cursor c : {Cursor{16, -1, 15}, Cursor{16, 17, 1}, Cursor{5, 12, 2}, Cursor{1, 9, 0}}) {
        briskbeat::Lane k;
        k.len = c.len;
        EXPECT_EQ(cursor_step(k, c.p), c.want) << c.p << " on " << int(c.len);
    }
}

// ------------------------------------------------------------ picture, lights, actions

TEST(BriskbeatPicture, ColumnsHoldTheRenderAndAreCached) {
    const std::vector<float> ramp{0.5f, -0.25f, 0.75f, -1.0f, 0.1f};
    const auto r = reduce(ramp, 2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], (std::pair{-0.25f, 0.5f}));
    EXPECT_EQ(r[1], (std::pair{-1.0f, 0.75f}));
    const auto wide = reduce(ramp, 8);
    for (const auto& [lo, hi] : wide) EXPECT_TRUE(lo <= 0 && hi >= 0);
    EXPECT_EQ(reduce({}, 3), (std::vector<std::pair<float, float>>(3, {0.0f, 0.0f})));

    gui::Context ctx;
    const briskbeat::Pad kick = briskbeat::starting_pad(Model::Kick, "Kick");
    const Picture a = picture(ctx, kick, 40);
    ASSERT_EQ(a->size(), 40u);
    EXPECT_EQ(picture(ctx, kick, 40).get(), a.get()) << "an unchanged pad is not rendered again";
    EXPECT_NE(picture(ctx, kick, 41).get(), a.get());
    briskbeat::Pad renamed = kick;
    renamed.name = "Kick 2";
    EXPECT_NE(picture(ctx, renamed, 40).get(), a.get());
    // the picture is the pad's own hit: loud at the start, quiet at the end
    const auto samples = briskbeat::render_pad(kick, 22050, preview_seconds(Model::Kick));
    EXPECT_EQ(samples.size(), std::size_t(22050 * 1.2f));
    const float head = a->front().second - a->front().first, tail = a->back().second - a->back().first;
    EXPECT_GT(head, 0.1f);
    EXPECT_LT(tail, head * 0.1f);
}

TEST(BriskbeatLights, HitsAndNotesLightPadsForAQuarterSecond) {
    briskbeat::BriskParams rec = briskbeat::BriskParams::defaults();
    rec.sane();
    for (auto& l : rec.seq.lanes) clear_lane(l);
    rec.seq.lanes[2].steps[0].on = true;  // a hit at frame 0
    rec.seq.on = true;
    std::array<std::uint64_t, 128> stamps{};
    stamps[36 + 5] = 1000 + 1;  // pad 5 played at clock 1000
    Transport t{true, 6000, 1000 + 6000, 48000, 120};
    auto lv = flash_levels(rec, t, stamps);
    EXPECT_NEAR(lv[2], 0.5f, 1e-4) << "an eighth of a second after the hit";
    EXPECT_NEAR(lv[5], 0.5f, 1e-4);
    for (std::size_t j : {0u, 1u, 3u, 15u}) EXPECT_EQ(lv[j], 0.0f);
    t.position = 12000;
    t.clock = 13000;
    lv = flash_levels(rec, t, stamps);
    EXPECT_EQ(lv[2], 0.0f) << "dark a quarter second on";
    EXPECT_EQ(lv[5], 0.0f);
    t.playing = false;
    t.clock = 1000;
    lv = flash_levels(rec, t, stamps);
    EXPECT_EQ(lv[5], 1.0f) << "notes light the pad while the song is stopped";
    EXPECT_EQ(lv[2], 0.0f);
    rec.base_note = 40;
    lv = flash_levels(rec, t, stamps);
    EXPECT_EQ(lv[1], 1.0f) << "the pads follow the base note";

    struct Step {
        std::uint8_t rate;
        std::int64_t position;
        std::optional<std::int64_t> want;
    };
    for (const Step s : {Step{1, 6000, 1}, Step{1, 5999, 0}, Step{0, 36000, 3}, Step{3, -500, 0}, Step{2, 4001, 1}}) {
        rec.seq.rate = s.rate;
        EXPECT_EQ(current_step(rec, {true, s.position, 0, 48000, 120}), s.want) << int(s.rate) << " at " << s.position;
    }
    EXPECT_EQ(current_step(rec, {false, 6000, 0, 48000, 120}), std::nullopt);
}

TEST(BriskbeatActions, GrooveKeysChangeWhatTheySay) {
    const briskbeat::BriskParams start = [] {
        auto r = briskbeat::BriskParams::defaults();
        r.sane();
        return r;
    }();
    briskbeat::BriskParams r = start;
    EXPECT_TRUE(apply_action(r, EditorAction::ToggleSequencer, 1));
    EXPECT_NE(r.seq.on, start.seq.on);
    r = start;
    EXPECT_TRUE(apply_action(r, EditorAction::NewGroove, 99));
    EXPECT_EQ(r.pads, start.pads);
    EXPECT_NE(r.seq.lanes, start.seq.lanes);
    for (const EditorAction a : {EditorAction::RandomKit, EditorAction::MutateKit}) {
        r = start;
        EXPECT_TRUE(apply_action(r, a, 5));
        EXPECT_EQ(r.seq, start.seq);
        std::size_t moved = 0;
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(r.pads[i].model, start.pads[i].model);
            EXPECT_EQ(r.pads[i].name, start.pads[i].name);
            moved += r.pads[i] != start.pads[i];
        }
        EXPECT_EQ(moved, 16u) << int(a);
    }
    r = start;
    EXPECT_FALSE(apply_action(r, EditorAction::None, 1));
    EXPECT_EQ(r, start);
    EXPECT_NE(frame_seed(1.0, 7), frame_seed(1.0015, 7)) << "a new seed every millisecond";
    EXPECT_NE(frame_seed(1.0, 7), frame_seed(1.0, 8)) << "and for every track";
    EXPECT_EQ(frame_seed(1.0002, 7), frame_seed(1.0004, 7));
}

// ------------------------------------------------------------ boxes under the pointer

// Onsets of a render: the 64-frame blocks whose peak jumps above a tenth of
// the loudest after a quieter block (their first frame).
std::vector<std::int64_t> onsets(const std::vector<float>& x) {
    float top = 0;
    for (float v : x) top = std::max(top, std::abs(v));
    std::vector<std::int64_t> out;
    float before = 0;
    for (std::size_t b = 0; b + 64 <= x.size(); b += 64) {
        float peak = 0;
        for (std::size_t i = b; i < b + 64; ++i) peak = std::max(peak, std::abs(x[i]));
        if (peak > 0.1f * top && peak > 4 * before) out.push_back(std::int64_t(b));
        before = peak;
    }
    return out;
}

// One box of the editor alone at the top left (its body from (8, 28)),
// drawn skinned on the record of a Briskbeat track; `store` hands the
// record to the track as the instrument panel does.
struct Box {
    nullapp::Scope s{"briskbeat-editor"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;
    std::uint64_t track = 0;
    briskbeat::BriskParams rec;
    std::size_t selected = 0;
    std::optional<std::size_t> audition;
    std::array<float, 16> flash{};
    bool changed = false, committed = false, placed = false;
    using Fn = std::function<void(Frame&, gui::Ui&, gui::Ui&)>;
    Fn fn;
    float width = 1300, height = 268;

    Box(Fn body, float w, float hh) : fn(std::move(body)), width(w), height(hh) {
        setup::project(*a).sample_rate = RATE;
        rec = briskbeat::BriskParams::defaults();
        rec.sane();
        rec.master.punch_on = rec.master.tape_on = rec.master.verb_on = rec.master.delay_on = false;
        for (auto& l : rec.seq.lanes) clear_lane(l);
        track = setup::project(*a).add_instrument_track(instrument::Instrument::of(rec));
        setup::commit(*a);
        h.in.screen = {1400, 900};
    }
    void draw(gui::Ui& ui) {
        skin::with([&] {
            Frame f{*a, rec, track, ACCENT, selected, 1234, flash, audition, changed, committed};
            under_popup(f, ui, [&] { device::module(ui, "BOX", ACCENT, width, height, [&](gui::Ui& hd, gui::Ui& b) { fn(f, hd, b); }); });
            placed = placed || f.place_pattern;
        });
    }
    std::function<void(gui::Ui&)> drawer() {
        return [this](gui::Ui& ui) { draw(ui); };
    }
    void frame() { h.frame(drawer()); }
    void click(Vec2 p) { h.click(p, drawer()); }
    void store() {
        a->session.set_instrument_live(track, instrument::Instrument::of(rec));
        a->session.end_value_gesture();
        changed = committed = false;
    }
    // The track's first channel over [0, frames), with `notes` played.
    std::vector<float> render(std::int64_t frames, std::vector<midi::Note> notes = {}) {
        model::Project p = a->project;
        if (!notes.empty()) {
            model::Clip c;
            c.id = p.next_id++;
            c.len = frames;
            c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
            p.track(track)->clips.push_back(c);
        }
        return engine::bounce_tracks(p, {track}, 0, frames, false).at(0).left;
    }
    const briskbeat::BriskParams& stored() const { return *a->project.track(track)->instrument->record<briskbeat::BriskParams>(); }
};

Box sequencer() {
    return Box([](Frame& f, gui::Ui& hd, gui::Ui& b) { sequencer_box(f, hd, b, 268); }, 1300, 268);
}

// The centre of a grid step of the SEQUENCER box drawn by `Box`.
Vec2 step_at(std::size_t lane, std::size_t step) {
    // the grid takes the body's width and the box's height less 68 points, from the body's top
    const Rect g{{8, 28}, {1292, 28 + 268 - 68}};
    const float rh = (g.height() - 6) / 16, W = (g.max.x - 6 - (g.min.x + 104)) / 32;
    return {g.min.x + 104 + W * (float(step) + 0.5f), g.min.y + 3 + rh * (float(lane) + 0.5f)};
}

TEST(BriskbeatSequencer, StepsClickedPlayWhereTheyWerePut) {
    Box b = sequencer();
    b.rec.pads[0] = briskbeat::starting_pad(Model::Rim, "Rim");
    b.rec.seq.on = true;
    b.frame();
    for (std::size_t k : {0u, 4u}) {
        b.click(step_at(0, k));
        EXPECT_TRUE(b.committed);
        b.store();
    }
    const std::int64_t step = RATE / 8;  // a sixteenth at 120 beats a minute
    // the onsets, in whole steps (found within a block of 64 frames)
    auto hits = [&] {
        std::vector<std::int64_t> out;
        for (const std::int64_t at : onsets(b.render(6 * step))) {
            const std::int64_t k = (at + 64) / step;
            EXPECT_LT(std::abs(at - k * step), 64) << at;
            out.push_back(k);
        }
        return out;
    };
    EXPECT_EQ(hits(), (std::vector<std::int64_t>{0, 4}));
    b.click(step_at(0, 2));
    b.click(step_at(0, 4));  // off again
    b.store();
    EXPECT_EQ(hits(), (std::vector<std::int64_t>{0, 2}));
    EXPECT_EQ(on_steps(b.stored().seq.lanes[0]), (std::vector<std::size_t>{0, 2}));
    // a click on another lane selects it
    b.click(step_at(3, 1));
    EXPECT_EQ(b.selected, 3u);
    EXPECT_FALSE(b.audition);
}

TEST(BriskbeatSequencer, ModifiersDragsLabelsAndTheLaneTools) {
    Box b = sequencer();
    b.frame();
    auto with = [&](std::uint8_t mods, auto&& act) {
        b.h.in.mods = mods;
        act();
        b.h.in.mods = gui::NoMods;
    };
    with(gui::Shift, [&] { b.click(step_at(1, 3)); });
    EXPECT_EQ(b.rec.seq.lanes[1].steps[3], (briskbeat::Step{true, true, 100, 1}));
    with(gui::Alt, [&] { b.click(step_at(1, 3)); });
    EXPECT_EQ(b.rec.seq.lanes[1].steps[3].ratchet, 2);
    // a right click gives a chance
    b.h.move(step_at(1, 5));
    b.frame();
    b.h.in.down[1] = true;
    b.frame();
    b.h.in.down[1] = false;
    b.frame();
    EXPECT_EQ(b.rec.seq.lanes[1].steps[5], (briskbeat::Step{true, false, 75, 1}));
    // pressing an on step and dragging along turns the on steps passed off
    for (std::size_t k : {8u, 9u, 11u}) b.rec.seq.lanes[2].steps[k] = {true, true, 50, 1};
    b.committed = b.changed = false;
    b.h.drag(step_at(2, 8), step_at(2, 12), b.drawer(), 8);
    for (std::size_t k = 8; k <= 12; ++k) EXPECT_EQ(b.rec.seq.lanes[2].steps[k], briskbeat::Step{}) << k;
    EXPECT_TRUE(b.changed && b.committed);
    // a label plays its pad and selects the lane, steps untouched
    const auto lanes = b.rec.seq.lanes;
    b.click({30, step_at(6, 0).y});
    EXPECT_EQ(b.selected, 6u);
    EXPECT_EQ(b.audition, 6u);
    EXPECT_EQ(b.rec.seq.lanes, lanes);

    // EUCLID on the selected lane, then HITS and ROTATE re-apply it at once
    const auto euclid_key = harness::find_hover(b.h, "Spread the hits", b.drawer(), {{100, 240}, {900, 252}}, {40, 8});
    ASSERT_TRUE(euclid_key);
    b.click(*euclid_key);
    EXPECT_EQ(on_steps(b.rec.seq.lanes[6]), (std::vector<std::size_t>{0, 4, 7, 10, 13}));
    const auto random_key = harness::find_hover(b.h, "A random lane", b.drawer(), {{euclid_key->x, 240}, {1100, 252}}, {40, 8});
    ASSERT_TRUE(random_key);
    b.selected = 7;
    b.click(*random_key);
    briskbeat::Lane want;
    random_lane(want, 1234);
    EXPECT_EQ(b.rec.seq.lanes[7], want);
}

// The grid paints each step by what it holds: a faint light ground (given
// premultiplied, so it adds to the well) within the lane's length, dark
// beyond it, and a bar of the lane's colour lightened, opaque for an accent.
TEST(BriskbeatSequencer, GridPaintsStepsByWhatTheyHold) {
    Box b = sequencer();
    briskbeat::Lane& lane = b.rec.seq.lanes[0];
    lane.len = 8;
    lane.steps[2] = {true, true, 100, 1};
    lane.steps[3] = {true, false, 100, 1};
    lane.steps[12] = {true, true, 100, 1};  // stored, not played
    b.frame();
    const gui::Rgba colour = theme::rgb(device::plain_theme(), model_colour(b.rec.pads[0].model));
    // the meshes with a vertex of exactly this packed colour near the point
    auto near = [&](std::uint32_t packed, Vec2 at) {
        std::size_t n = 0;
        for (const auto& e : b.h.sink.entries)
            for (const gui::Vertex& v : e.mesh.vertices)
                if (v.color == packed && std::abs(v.pos.x - at.x) < 18 && std::abs(v.pos.y - at.y) < 6) {
                    ++n;
                    break;
                }
        return n;
    };
    const std::uint32_t ground = 56u | 56u << 8 | 56u << 16 | 10u << 24;
    struct Case {
        std::size_t step;
        std::uint32_t packed;
        std::size_t want;
        const char* what;
    };
    const Case cases[] = {
        {1, ground, 1, "an empty playable step has the light ground"},
        {2, ground, 1, "an on step has the ground under its bar"},
        {2, gui::premultiplied(studio::lighten(colour, 0.35f)), 1, "an accented bar is opaque, lightened by 0.35"},
        {3, skin::packed(skin::alpha(studio::lighten(colour, 0.1f), 170)), 1, "a plain bar is lightened by 0.1 at alpha 170"},
        {10, gui::premultiplied({0, 0, 0, 60}), 1, "a step beyond the length is dark"},
        {10, ground, 0, "a step beyond the length has no ground"},
        {12, gui::premultiplied(studio::lighten(colour, 0.35f)), 0, "a stored step beyond the length shows no bar"},
    };
    for (const Case& c : cases) EXPECT_EQ(near(c.packed, step_at(0, c.step)), c.want) << c.what;
}

TEST(BriskbeatSequencer, PatternChipPlacesOrDragsThePattern) {
    Box b = sequencer();
    b.rec.seq.lanes[0].steps[0].on = b.rec.seq.lanes[1].steps[4].on = true;
    b.frame();
    const auto chip = harness::find_hover(b.h, "Drag onto a track", b.drawer(), {{700, 4}, {1100, 20}}, {8, 6});
    ASSERT_TRUE(chip);
    b.click(*chip);
    EXPECT_TRUE(b.placed);
    // dragged, it carries the pattern
    b.h.move(*chip);
    b.frame();
    b.h.press();
    b.frame();
    b.h.move(*chip + Vec2{0, 60});
    b.frame();
    const app::PatternDrag* held = b.h.ctx.payload<app::PatternDrag>();
    ASSERT_NE(held, nullptr);
    const briskbeat::Pattern want = briskbeat::pattern(b.rec, 120, RATE);
    EXPECT_EQ(held->track, b.track);
    EXPECT_EQ(held->notes, want.notes);
    EXPECT_EQ(held->len, want.length);
    EXPECT_EQ(held->notes.size(), 2u);
    b.h.release();
    b.frame();
}

// The PAD box: a model key and the Level knob change the pad's sound.
TEST(BriskbeatPadBox, ModelKeysAndKnobsChangeTheSound) {
    Box b([](Frame& f, gui::Ui& hd, gui::Ui& bd) { pad_box(f, hd, bd); }, 702.667f, 300);
    b.rec.pads[0] = briskbeat::starting_pad(Model::Kick, "Big kick");
    b.store();
    const std::vector<midi::Note> hit{{36, 127, 0, RATE / 4}};
    // brightness: the energy of the first difference against the signal's
    auto bright = [](const std::vector<float>& x) {
        double e = 0, d = 0;
        for (std::size_t i = 1; i < x.size(); ++i) {
            e += double(x[i]) * x[i];
            d += double(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
        }
        return std::sqrt(d / std::max(e, 1e-12));
    };
    const auto kick = b.render(RATE / 2, hit);
    const float kw = (702.667f - 16 - 28) / 8;
    b.frame();
    b.click({8 + 4 * (kw + 4) + kw / 2, 28 + 9});  // CL HAT, the fifth key of the first row
    EXPECT_EQ(b.rec.pads[0].model, Model::ClosedHat);
    EXPECT_EQ(b.rec.pads[0].name, "Big kick") << "a name of its own stays";
    EXPECT_EQ(b.audition, 0u) << "the new sound is heard at once";
    EXPECT_TRUE(b.committed);
    b.store();
    const auto hat = b.render(RATE / 2, hit);
    EXPECT_GT(bright(hat), 4 * bright(kick));

    // the Level knob (the seventh of the first row) turned down by the wheel
    auto rms_db = [](const std::vector<float>& x) { return 10 * std::log10(std::max(nullapp::rms(x) * nullapp::rms(x), 1e-20)); };
    const double before = rms_db(hat);
    std::optional<Vec2> knob;
    for (float y = 150; y < 230 && !knob; y += 8) {
        b.h.move({8 + 6.5f * (702.667f - 16) / 8, y});
        b.frame();
        b.h.in.wheel = {0, -1};
        b.frame();
        if (b.rec.pads[0].level != 0) knob = b.h.in.pointer;
    }
    ASSERT_TRUE(knob) << "no knob moves the level";
    for (int i = 0; i < 9; ++i) {
        b.h.in.wheel = {0, -1};
        b.frame();
    }
    const float level = b.rec.pads[0].level;
    EXPECT_LT(level, -6.0f);
    b.store();
    EXPECT_NEAR(rms_db(b.render(RATE / 2, hit)) - before, double(level), 0.5) << "the level heard is the level set";
}

// PADS: a click selects and plays a pad, the pad menu mutes it; CHARACTER:
// a shape segment; SENDS: a channel of its own.
TEST(BriskbeatPadBoxes, GridMenuShapeAndOwnChannel) {
    Box pads([](Frame& f, gui::Ui& hd, gui::Ui& bd) { pads_box(f, hd, bd); }, 359.333f, 300);
    pads.frame();
    const float cw = (359.333f - 16 - 18) / 4;
    const auto cell = [&](std::size_t i) {
        // the grid starts under the note range caption; rows of about 57 points
        return Vec2{8 + float(i % 4) * (cw + 6) + cw / 2, 46 + float(3 - i / 4) * 63 + 28};
    };
    pads.click(cell(6));
    EXPECT_EQ(pads.selected, 6u);
    EXPECT_EQ(pads.audition, 6u);
    pads.audition.reset();
    pads.click(cell(6));
    EXPECT_EQ(pads.audition, 6u) << "the selected pad plays again";
    EXPECT_FALSE(pads.committed) << "selecting is no edit";
    pads.click(cell(0));
    EXPECT_EQ(pads.selected, 0u);
    // right click on pad 6: its menu opens under the pad; "Mute" is the first line
    pads.h.move(cell(6));
    pads.frame();
    pads.h.in.down[1] = true;
    pads.frame();
    pads.h.in.down[1] = false;
    pads.frame();
    ASSERT_EQ(popup(pads.h.ctx, pads.track).kind, Popup::Kind::PadMenu);
    const Rect drawn = popup(pads.h.ctx, pads.track).drawn;
    pads.click({drawn.min.x + 40, drawn.min.y + 14});
    EXPECT_TRUE(pads.rec.pads[6].mute);
    EXPECT_TRUE(pads.committed);
    EXPECT_EQ(popup(pads.h.ctx, pads.track).kind, Popup::Kind::None);

    Box ch([](Frame& f, gui::Ui& hd, gui::Ui& bd) { character_box(f, hd, bd); }, 716, 218);
    ch.frame();
    const Vec2 fold{8 + 47.5f * 2 + 24, 28 + 11 + 6 + 11};
    ch.click(fold);
    EXPECT_EQ(ch.rec.pads[0].shape, 2);
    EXPECT_TRUE(ch.committed);
    ch.committed = false;
    ch.click(fold);
    EXPECT_FALSE(ch.committed) << "the current shape again changes nothing";

    Box sends([](Frame& f, gui::Ui& hd, gui::Ui& bd) { sends_box(f, hd, bd); }, 576, 218);
    sends.rec.pads[1] = briskbeat::starting_pad(Model::Snare, "");
    sends.rec.pads[1].sends = {{901, -3, true}, {902, -3, true}, {903, -3, true}, {904, -3, true}};
    sends.selected = 1;
    sends.store();
    sends.frame();
    const auto own = harness::find_hover(sends.h, "A bus of its own", sends.drawer(), {{20, 230}, {90, 300}}, {25, 4});
    ASSERT_TRUE(own);
    const std::size_t steps = sends.a->session.history.undo_list().size();
    const auto four = sends.rec.pads[1].sends;
    sends.click(*own);
    const auto& buses = sends.a->project.buses;
    ASSERT_FALSE(buses.empty());
    EXPECT_EQ(buses.back().name, "Snare");
    const auto& s = sends.rec.pads[1].sends;
    ASSERT_EQ(s.size(), 4u) << "the fourth send gives way";
    EXPECT_EQ(s[0], (sampler::PadSend{buses.back().id, 0.0f, true}));
    EXPECT_EQ(s[3].bus, 903u);
    EXPECT_FALSE(sends.rec.pads[1].to_main);
    EXPECT_TRUE(sends.committed);
    sends.store();
    EXPECT_EQ(sends.a->session.history.undo_list().size(), steps + 1) << "the bus and the pad's sends are one step";
    sends.a->session.undo();
    EXPECT_TRUE(buses.empty());
    EXPECT_EQ(sends.stored().pads[1].sends, four);
}

// SENDS: a send removed from the middle, one added to a bus from the
// "+ Send" menu at -6 dB, and a send pointed at another bus from its list.
TEST(BriskbeatPadBoxes, SendRowsRemoveAddAndRetarget) {
    Box b([](Frame& f, gui::Ui& hd, gui::Ui& bd) { sends_box(f, hd, bd); }, 576, 218);
    const std::uint64_t verb = setup::project(*b.a).add_bus(), delay = setup::project(*b.a).add_bus();
    setup::project(*b.a).buses[0].name = "Verb";
    setup::project(*b.a).buses[1].name = "Delay";
    setup::commit(*b.a);
    b.rec.pads[0].sends = {{verb, -3, true}, {delay, -9, true}, {verb, -12, false}};
    b.frame();
    const Rect rows{{300, 120}, {576, 260}};
    const auto x0 = harness::find_hover(b.h, "Remove this send", b.drawer(), rows, {8, 4});
    ASSERT_TRUE(x0);
    const auto x1 = harness::find_hover(b.h, "Remove this send", b.drawer(), {{x0->x, x0->y + 22}, {x0->x + 1, 260}}, {8, 4});
    ASSERT_TRUE(x1);
    b.click(*x1);
    ASSERT_EQ(b.rec.pads[0].sends.size(), 2u);
    EXPECT_EQ(b.rec.pads[0].sends[0], (sampler::PadSend{verb, -3, true}));
    EXPECT_EQ(b.rec.pads[0].sends[1], (sampler::PadSend{verb, -12, false}));
    EXPECT_TRUE(b.committed);
    b.frame();
    // "+ Send" stands left of OWN CHANNEL on the row under the sends
    const auto own = harness::find_hover(b.h, "A bus of its own", b.drawer(), {{20, x0->y}, {200, 300}}, {20, 4});
    ASSERT_TRUE(own);
    b.click({20, own->y});
    ASSERT_EQ(popup(b.h.ctx, b.track).kind, Popup::Kind::SendMenu);
    const Rect menu = popup(b.h.ctx, b.track).drawn;
    b.click({menu.min.x + 40, menu.min.y + 14});  // the first bus
    ASSERT_EQ(b.rec.pads[0].sends.size(), 3u);
    EXPECT_EQ(b.rec.pads[0].sends[2], (sampler::PadSend{verb, -6, true}));
    // the first send's bus list: the second line is "Delay"
    b.click({80, x0->y});
    ASSERT_EQ(popup(b.h.ctx, b.track).kind, Popup::Kind::BusList);
    const Rect list = popup(b.h.ctx, b.track).drawn;
    const float line = (list.height() - 10) / 2;
    b.click({list.min.x + 40, list.min.y + 5 + 1.5f * line});
    EXPECT_EQ(b.rec.pads[0].sends[0].bus, delay);
    EXPECT_EQ(popup(b.h.ctx, b.track).kind, Popup::Kind::None);
    // the first send's level, typed after a double click, is held to 6 dB;
    // dragged, it moves 0.2 dB a point
    const Vec2 level{x0->x - 36, x0->y};
    b.committed = false;
    b.click(level);
    b.click(level);
    b.h.type("12");
    b.h.key(gui::Key::Enter);
    b.frame();
    b.frame();
    EXPECT_EQ(b.rec.pads[0].sends[0].level_db, 6.0f);
    EXPECT_TRUE(b.committed);
    b.h.drag(level, level - Vec2{25, 0}, b.drawer(), 5);
    EXPECT_NEAR(b.rec.pads[0].sends[0].level_db, 1.0f, 0.8f) << "25 points less 5 dB, but for the drag threshold";
}

// SOUND: the name typed in, COPY and PASTE through the clipboard the pad
// menu shares, and INIT.
TEST(BriskbeatPadBoxes, SoundBoxNamesCopiesPastesAndResets) {
    Box b([](Frame& f, gui::Ui& hd, gui::Ui& bd) { sound_box(f, hd, bd); }, 222, 300);
    b.rec.pads[2] = briskbeat::starting_pad(Model::Snare, "Rim fill");
    b.rec.pads[2].tune = 3;
    b.rec.pads[2].sends = {{12, -2, true}};
    b.selected = 2;
    b.frame();
    const auto init = harness::find_hover(b.h, "Back to the model's own", b.drawer(), {{30, 60}, {60, 200}}, {30, 4});
    ASSERT_TRUE(init);
    const Vec2 copy = *init - Vec2{0, 48}, paste = *init - Vec2{0, 24};
    b.click(copy);
    EXPECT_FALSE(b.committed) << "copying changes nothing";
    b.selected = 5;
    b.click(paste);
    EXPECT_EQ(b.rec.pads[5], b.rec.pads[2]) << "name and sends too";
    EXPECT_TRUE(b.committed);
    b.click(paste);
    EXPECT_EQ(b.rec.pads[5], b.rec.pads[2]) << "the clipboard keeps its copy";
    b.selected = 2;
    b.click(*init);
    EXPECT_EQ(b.rec.pads[2], briskbeat::starting_pad(Model::Snare, "Rim fill"));
    // the name field: typing goes into the pad's name at once
    b.committed = false;
    b.click({100, 56});
    b.h.key(gui::Key::End);
    b.h.type(" 2");
    b.frame();
    EXPECT_EQ(b.rec.pads[2].name, "Rim fill 2");
    EXPECT_TRUE(b.committed);
}

// The audition: a note for a quarter second; the same pad again only sounds longer.
TEST(BriskbeatAudition, QuarterSecondNotes) {
    nullapp::Scope s{"briskbeat-audition"};
    app::App a(s.quiet());
    gui::Context ctx;
    gui::Input in;
    in.time = 10;
    ctx.begin_frame(in);
    audition(a, ctx, 5, 40);
    EXPECT_EQ(audition_note(ctx), (std::optional<std::pair<std::uint64_t, std::uint8_t>>{{5, 40}}));
    ctx.end_frame();
    in.time = 10.2;
    ctx.begin_frame(in);
    tick_audition(a, ctx);
    audition(a, ctx, 5, 40);
    ctx.end_frame();
    in.time = 10.4;
    ctx.begin_frame(in);
    tick_audition(a, ctx);
    EXPECT_TRUE(audition_note(ctx)) << "the second click moved the deadline";
    audition(a, ctx, 5, 41);
    EXPECT_EQ(audition_note(ctx)->second, 41);
    ctx.end_frame();
    in.time = 10.7;
    ctx.begin_frame(in);
    tick_audition(a, ctx);
    EXPECT_FALSE(audition_note(ctx));
    ctx.end_frame();
}

}  // namespace briskbeat_editor_tests

namespace briskbeat_editor_tests {

// The whole editor in the instrument panel of a Briskbeat track: the groove
// keys in its header act on the track's record as one undo step each, and
// the pattern placed from the editor lands on its own track.
struct Editor {
    nullapp::Scope s{"briskbeat-panel"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;
    std::uint64_t track = 0;
    Editor() {
        setup::project(*a).sample_rate = RATE;
        briskbeat::BriskParams rec = briskbeat::BriskParams::defaults();
        rec.sane();
        track = setup::project(*a).add_instrument_track(instrument::Instrument::of(rec));
        a->selected_track = track;
        setup::commit(*a);
        h.in.screen = {1400, 1200};
    }
    std::function<void(gui::Ui&)> drawer() {
        return [this](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); };
    }
    const briskbeat::BriskParams& rec() const { return *a->project.track(track)->instrument->record<briskbeat::BriskParams>(); }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
};

TEST(BriskbeatEditor, HeaderKeysActOnTheTrackAsOneStepEach) {
    Editor e;
    e.h.frame(e.drawer());
    e.h.frame(e.drawer());
    ASSERT_FALSE(e.rec().seq.on);
    const auto seq = harness::find_hover(e.h, "The sequencer plays with the song", e.drawer(), {{790, 60}, {890, 100}}, {40, 8});
    ASSERT_TRUE(seq);
    const std::size_t steps = e.steps();
    e.h.click(*seq, e.drawer());
    EXPECT_TRUE(e.rec().seq.on);
    EXPECT_EQ(e.steps(), steps + 1);
    const auto lanes = e.rec().seq.lanes;
    const auto groove = harness::find_hover(e.h, "A new pattern", e.drawer(), {{seq->x - 90, seq->y - 28}, {seq->x - 10, seq->y - 12}}, {40, 8});
    ASSERT_TRUE(groove);
    e.h.click(*groove, e.drawer());
    EXPECT_NE(e.rec().seq.lanes, lanes);
    EXPECT_EQ(e.steps(), steps + 2);
    e.a->session.undo();
    EXPECT_EQ(e.rec().seq.lanes, lanes);
    EXPECT_TRUE(e.rec().seq.on);
}

TEST(BriskbeatEditor, PatternChipPutsThePatternOnItsTrack) {
    Editor e;
    e.h.frame(e.drawer());
    e.h.frame(e.drawer());
    const auto chip = harness::find_hover(e.h, "Drag onto a track", e.drawer(), {{1030, 645}, {1150, 695}}, {40, 6});
    ASSERT_TRUE(chip);
    // the sequencer on, so that placing the pattern switches it off
    briskbeat::BriskParams on = e.rec();
    on.seq.on = true;
    e.a->session.set_instrument_live(e.track, instrument::Instrument::of(on));
    e.a->session.end_value_gesture();
    const briskbeat::Pattern want = briskbeat::pattern(e.rec(), e.a->project.bpm, float(RATE));
    ASSERT_FALSE(want.notes.empty());
    e.h.click(*chip, e.drawer());
    const auto& clips = e.a->project.track(e.track)->clips;
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].name, "Briskbeat pattern");
    ASSERT_TRUE(clips[0].is_midi());
    EXPECT_EQ(*clips[0].notes, want.notes);
    EXPECT_EQ(clips[0].len, want.length);
    EXPECT_FALSE(e.rec().seq.on) << "the arranger plays it now";
    EXPECT_EQ(e.a->status.rfind("Pattern placed on ", 0), 0u) << e.a->status;
}

// The kit bar: the next kit of the category loads as one step, keeping the
// sequencer's switch; REVERT goes back to the kit as it is stored.
TEST(BriskbeatEditor, KitBarLoadsAndReverts) {
    Editor e;
    briskbeat::BriskParams kit = briskbeat_presets::new_track_kit();
    kit.seq.on = true;
    e.a->session.set_instrument_live(e.track, instrument::Instrument::of(kit));
    e.a->session.end_value_gesture();
    e.h.frame(e.drawer());
    e.h.frame(e.drawer());
    const auto next = harness::find_hover(e.h, "Next patch", e.drawer(), {{570, 60}, {630, 104}}, {12, 8});
    ASSERT_TRUE(next);
    // the kit after "909/Punchy Floor" among the 909 kits
    const auto lib = kit_list(briskbeat_presets::presets(), kit_folder());
    std::vector<std::string> keys;
    for (const auto& entry : lib.entries)
        if (entry.category == "909") keys.push_back(entry.key);
    const auto at = std::find(keys.begin(), keys.end(), "909/Punchy Floor");
    ASSERT_NE(at, keys.end());
    ASSERT_NE(at + 1, keys.end());
    const std::size_t steps = e.steps();
    e.h.click(*next, e.drawer());
    EXPECT_EQ(e.rec().preset, *(at + 1));
    briskbeat::BriskParams want = *load_key(*(at + 1), briskbeat_presets::presets(), kit_folder());
    want.seq.on = true;
    EXPECT_EQ(e.rec(), want) << "every field from the kit but the sequencer's switch";
    EXPECT_EQ(e.steps(), steps + 1);
    // an edit, then back to the kit as stored
    briskbeat::BriskParams changed = e.rec();
    changed.pads[3].tune = 11;
    e.a->session.set_instrument_live(e.track, instrument::Instrument::of(changed));
    e.a->session.end_value_gesture();
    const auto revert = harness::find_hover(e.h, "Back to the patch as saved", e.drawer(), {{660, 76}, {740, 104}}, {12, 6});
    ASSERT_TRUE(revert);
    e.h.click(*revert, e.drawer());
    EXPECT_EQ(e.rec(), want);
}

}  // namespace briskbeat_editor_tests
