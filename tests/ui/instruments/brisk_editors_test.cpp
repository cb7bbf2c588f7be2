// The four Brisk editors, headless: knob gestures heard in the render (level
// and brightness before and after), the library bar's stepping with its
// status line and kept output level, user sounds saved, found and loaded in
// the browser and renamed through its menu; the pictures' geometry and the
// knob texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "../gui/harness.hpp"
#include "engine/offline.hpp"
#include "instruments/brisk_air/params.hpp"
#include "instruments/brisk_air/voice.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "instruments/brisk_keys/sounds.hpp"
#include "instruments/brisk_keys/voice.hpp"
#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/common/registry.hpp"
#include "null_app.hpp"
#include "ui/instruments/brisk_air/editor.hpp"
#include "ui/instruments/brisk_keys/editor.hpp"
#include "ui/instruments/brisk_strings/editor.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/sound_shell.hpp"
#include "ui/kit/rows.hpp"
#include "support/project_setup.hpp"

namespace brisk_editors_tests {

using gui::Rect;
using gui::Vec2;

constexpr std::int64_t RATE = 48000, SPAN = RATE * 3 / 10;

// A track of the instrument playing a chord from the start; selected.
struct BriskRig {
    nullapp::Scope s{"brisk-editors"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;
    std::uint64_t track = 0;
    explicit BriskRig(instrument::Instrument inst, std::vector<std::uint8_t> chord) {
        setup::project(*a).sample_rate = RATE;
        track = setup::project(*a).add_instrument_track(std::move(inst));
        std::vector<midi::Note> notes;
        for (const std::uint8_t n : chord) notes.push_back({n, 100, 0, SPAN});
        model::Clip c;
        c.id = setup::project(*a).next_id++;
        c.len = 2 * SPAN;
        c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
        setup::project(*a).track(track)->clips.push_back(c);
        a->selected_track = track;
        setup::commit(*a);
        h.in.screen = {1400, 1000};
    }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
    void frame() {
        h.frame([&](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); });
    }
    std::vector<float> render() const { return engine::bounce_tracks(a->project, {track}, 0, SPAN, false).at(0).left; }
    const instrument::Instrument& inst() const { return *a->project.track(track)->instrument; }
    // The knob whose hover text starts with `label`, looked for in `band`.
    std::optional<Vec2> knob(const std::string& label, Rect band) {
        return harness::find_hover(h, label + ":", [&](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); }, band,
                                   {16, 16});
    }
};

double rms(const std::vector<float>& x) {
    double sum = 0;
    for (const float v : x) sum += double(v) * v;
    return std::sqrt(sum / double(std::max<std::size_t>(x.size(), 1)));
}
// The share of the signal's energy in its slope: rises with the upper partials.
double brightness(const std::vector<float>& x) {
    double slope = 0;
    for (std::size_t i = 1; i < x.size(); ++i) slope += double(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
    return std::sqrt(slope / double(std::max<std::size_t>(x.size(), 1))) / std::max(rms(x), 1e-12);
}

instrument::Instrument new_track(const char* kind) { return instrument::find_kind(kind)->ops->new_track(); }

// ------------------------------------------------------------ controls heard

// Each instrument's tone knob and then its level knob turned up by the
// wheel: the render after the first is brighter, after the second louder by
// the knob's decibels; each gesture is one undo step.
TEST(BriskEditors, KnobsChangeTheRunningSound) {
    struct Knob {
        const char* label;
        Rect band;  // where it lies
    };
    struct Case {
        const char* kind;
        std::vector<std::uint8_t> chord;
        Knob tone, level;
        double tolerance = 0.8;  // dB; the bass's pickup level drives its amp
    };
    const Case cases[] = {
        {"BriskGuitar", {52, 59, 64}, {"Treble", {{340, 700}, {460, 800}}}, {"Output", {{760, 700}, {880, 800}}}},
        {"BriskBass", {40, 47}, {"Pickup", {{620, 360}, {740, 460}}}, {"Volume", {{760, 360}, {880, 460}}}, 2.0},
        {"BriskKeys", {60, 64, 67}, {"Tone", {{700, 400}, {820, 500}}}, {"Volume", {{840, 400}, {960, 500}}}},
        {"BriskAir", {72}, {"Bright", {{360, 700}, {480, 800}}}, {"Output", {{780, 700}, {900, 800}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        BriskRig r(new_track(c.kind), c.chord);
        std::vector<float> before = r.render();
        ASSERT_GT(rms(before), 1e-4) << "the instrument plays";
        for (const bool level : {false, true}) {
            const Knob& k = level ? c.level : c.tone;
            const auto at = r.knob(k.label, k.band);
            ASSERT_TRUE(at) << "no knob " << k.label;
            const std::size_t steps = r.steps();
            for (int i = 0; i < 10; ++i) {
                r.h.in.wheel = {0, 1};
                r.frame();
            }
            EXPECT_EQ(r.steps(), steps + 10) << k.label;
            const std::vector<float> after = r.render();
            if (!level) EXPECT_GT(brightness(after), brightness(before) * 1.05) << k.label;
            // ten steps of 2 % over a sweep of 36 dB
            else EXPECT_NEAR(20 * std::log10(rms(after) / rms(before)), 7.2, c.tolerance) << k.label;
            before = after;
        }
    }
}

// Clicks on the choosers and switches: each changes its field as one undo
// step, and the rules tied to them hold in the same frame (a family picks
// its first wind; the cabinet waits while the amp is DI).
TEST(BriskEditors, ChoosersAndSwitches) {
    struct Click {
        Vec2 at;
        std::function<bool(const instrument::Instrument&)> holds;
        bool step = true;  // the click is an undo step
    };
    struct Case {
        const char* kind;
        std::vector<Click> clicks;
    };
    const auto air = [](const instrument::Instrument& i) { return *i.record<briskair::BriskAirParams>(); };
    const auto keys = [](const instrument::Instrument& i) { return *i.record<briskkeys::BriskKeysParams>(); };
    const auto guitar = [](const instrument::Instrument& i) { return *i.record<briskguitar::BriskGuitarParams>(); };
    const auto bass = [](const instrument::Instrument& i) { return *i.record<briskbass::BriskBassParams>(); };
    const Case cases[] = {
        {"BriskAir",
         {{{311, 392}, [&](const auto& i) { return air(i).model == briskair::Wind::Trumpet; }},
          {{89, 392}, [&](const auto& i) { return air(i).model == briskair::Wind::Flute; }}}},
        {"BriskKeys", {{{171, 339}, [&](const auto& i) { return keys(i).model == briskkeys::Model::Tine; }}}},
        {"BriskGuitar",
         {{{99, 724}, [&](const auto& i) { return guitar(i).amp == briskguitar::AmpKind::Direct; }},
          {{747, 724}, [&](const auto& i) { return guitar(i).cab == briskguitar::GuitarCab::Open1x12; }, false}}},
        {"BriskBass",
         {{{60, 326}, [&](const auto& i) { return bass(i).five; }},
          {{91, 353}, [&](const auto& i) { return bass(i).technique == briskbass::Technique::Finger; }, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        BriskRig r(new_track(c.kind), {60});
        r.frame();
        r.frame();
        for (const Click& k : c.clicks) {
            const std::size_t steps = r.steps();
            r.h.click(k.at, [&](gui::Ui& ui) { instrument_ui::instrument_panel(*r.a, ui, r.track); });
            EXPECT_TRUE(k.holds(r.inst())) << k.at.x << "," << k.at.y;
            EXPECT_EQ(r.steps(), steps + (k.step ? 1 : 0)) << k.at.x << "," << k.at.y;
        }
    }
}

// ------------------------------------------------------------ the library bar and browser

struct ShellRig : BriskRig {
    ShellRig() : BriskRig(new_track("BriskKeys"), {60}) { briskkeys_presets::user().refresh(); }
    const briskkeys::BriskKeysParams& keys() const { return *inst().record<briskkeys::BriskKeysParams>(); }
    void set_volume(float db) {
        instrument::Instrument i = inst();
        i.edit<briskkeys::BriskKeysParams>()->volume_db = db;
        a->session.set_instrument_live(track, i);
        a->session.end_value_gesture();
    }
    void click(Vec2 p) { h.click(p, [&](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); }); }
    // Text typed into the field that has the keyboard, then Enter.
    void enter(const std::string& text) {
        frame();
        h.type(text);
        frame();
        h.key(gui::Key::Enter);
        frame();
        frame();
    }
    std::optional<Vec2> hover(const std::string& text, Rect area) {
        return harness::find_hover(h, text, [&](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); }, area, {8, 8});
    }
    // The first point in the column at x, going down from y0, with the cursor.
    std::optional<Vec2> cursor_at(float x, float y0, float y1, gui::Cursor want = gui::Cursor::Hand) {
        for (float y = y0; y < y1; y += 4) {
            h.move({x, y});
            frame();
            if (h.out.cursor == want) return Vec2{x, y};
        }
        return std::nullopt;
    }
};

// "Next patch" loads the second factory sound: the status line names it,
// the output level stays where the track had it, and it is one undo step.
TEST(BriskEditors, BarStepsLoadsAndKeepsTheLevel) {
    ShellRig r;
    r.set_volume(-6);
    const auto next = r.hover("Next patch", {{300, 20}, {460, 110}});
    ASSERT_TRUE(next);
    const std::size_t steps = r.steps();
    r.click(*next);
    const std::vector<briskkeys::Preset> factory = briskkeys::presets();
    EXPECT_EQ(r.keys().patch, std::string("Factory/") + factory.at(1).name);
    EXPECT_EQ(r.a->status, std::string("Loaded ") + factory.at(1).name);
    EXPECT_EQ(r.keys().volume_db, -6.0f);
    EXPECT_EQ(r.keys().model, factory.at(1).params.model);
    EXPECT_EQ(r.steps(), steps + 1);
}

// SAVE with a typed name stores the sound (the bar names it and the track
// follows its key); in the browser, typing its name and Enter loads it back
// over other edits; its menu renames it, and the track follows the rename.
TEST(BriskEditors, UserSoundsSavedLoadedAndRenamed) {
    ShellRig r;
    // the SAVE key stands under BROWSE, right of the name plate and its arrows
    std::optional<Vec2> browse;
    for (float x = 340; x < 520 && !browse; x += 6) {
        r.h.move({x, 0});
        if (auto p = r.cursor_at(x, 30, 120)) browse = p;
    }
    ASSERT_TRUE(browse) << "no key right of the name plate";
    // press the SAVE key (below BROWSE), name the sound in its form and press Enter
    r.click({browse->x, browse->y + 22});
    const auto field = r.cursor_at(browse->x + 30, browse->y + 30, browse->y + 120, gui::Cursor::Text);
    ASSERT_TRUE(field) << "no name field under SAVE";
    r.click(*field);
    r.h.key(gui::Key::End);  // the click placed the caret where it fell
    for (int i = 0; i < 20; ++i) r.h.key(gui::Key::Backspace);
    r.enter("My Piano");
    ASSERT_EQ(r.keys().patch, "Grand/My Piano") << r.a->status;
    EXPECT_EQ(r.a->status, "Saved BriskKeys sound My Piano");
    EXPECT_TRUE(briskkeys_presets::user().find("Grand/My Piano"));

    // another sound loaded, then the saved one found in the browser by name
    instrument::Instrument other = r.inst();
    auto* k = other.edit<briskkeys::BriskKeysParams>();
    *k = briskkeys::presets().at(3).params;
    r.a->session.set_instrument_live(r.track, other);
    r.a->session.end_value_gesture();
    r.click(*browse);  // BROWSE
    r.enter("My Pia");
    EXPECT_EQ(r.keys().patch, "Grand/My Piano");
    EXPECT_EQ(r.keys().model, briskkeys::presets().at(0).params.model);
    EXPECT_EQ(r.a->status, "Loaded My Piano");

    // the browser again, filtered to the one sound: its menu renames it
    r.click(*browse);
    for (int i = 0; i < 10; ++i) r.h.key(gui::Key::Backspace);
    r.frame();
    r.h.type("My Pia");
    r.frame();
    const auto cell = r.cursor_at(300, 100, 400);
    ASSERT_TRUE(cell) << "no entry in the browser";
    r.h.in.down[1] = true;
    r.frame();
    r.h.in.down[1] = false;
    r.frame();
    // the menu opens at the entry with the name in its field
    std::optional<Vec2> name_field;
    for (float x = cell->x; x < cell->x + 320 && !name_field; x += 40)
        name_field = r.cursor_at(x, cell->y + 6, cell->y + 80, gui::Cursor::Text);
    ASSERT_TRUE(name_field) << "no menu";
    r.click(*name_field);
    r.h.key(gui::Key::A, gui::Ctrl);
    r.enter("Warm Piano");
    const bool renamed = r.keys().patch == "Grand/Warm Piano";
    EXPECT_TRUE(renamed) << r.keys().patch << " / " << r.a->status;
    EXPECT_TRUE(briskkeys_presets::user().find("Grand/Warm Piano"));
    EXPECT_FALSE(briskkeys_presets::user().find("Grand/My Piano"));
}

// ------------------------------------------------------------ texts and geometry

TEST(BriskEditors, KnobTexts) {
    struct Case {
        std::string got, want;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        // guitar
        {briskguitar_ui::bright_text(0.3f), "30%"},
        {briskguitar_ui::bright_text(0.29f), "old"},
        {briskguitar_ui::bright_text(0.75f), "75%"},
        {briskguitar_ui::bright_text(0.76f), "new"},
        {briskguitar_ui::vibrato_text(0), "\xC2\xB1" "0 ct"},
        {briskguitar_ui::vibrato_text(0.35f), "\xC2\xB1" "35 ct"},
        {briskguitar_ui::tenths_text(0.75f), "7.5"},
        {briskguitar_ui::tenths_text(1), "10.0"},
        {briskguitar_ui::mic_position(0.329f), "centre"},
        {briskguitar_ui::mic_position(0.33f), "edge"},
        {briskguitar_ui::mic_position(0.66f), "off-axis"},
        {briskguitar_ui::spring_seconds(0.4f), "2.4 s"},
        {briskguitar_ui::spring_seconds(1), "4.5 s"},
        {brisk_ui::position_text(0.329f), "bridge"},
        {brisk_ui::position_text(0.33f), "middle"},
        {brisk_ui::position_text(0.66f), "neck"},
        // bass
        {briskbass_ui::pickup_text(0.14f), "neck"},
        {briskbass_ui::pickup_text(0.15f), "15% bridge"},
        {briskbass_ui::pickup_text(0.85f), "85% bridge"},
        {briskbass_ui::pickup_text(0.86f), "bridge"},
        {briskbass_ui::blend_text(0.01f), "DI"},
        {briskbass_ui::blend_text(0.35f), "35% amp"},
        {briskbass_ui::blend_text(0.99f), "amp"},
        // keys
        {briskkeys_ui::hardness_text(0.25f), "25%"},
        {briskkeys_ui::hardness_text(0.2f), "soft felt"},
        {briskkeys_ui::hardness_text(0.8f), "hard"},
        {briskkeys_ui::strike_text(0), "1/17"},
        {briskkeys_ui::strike_text(0.4f), "1/9"},
        {briskkeys_ui::strike_text(1), "1/6"},
        {briskkeys_ui::damper_text(0), "50 ms"},
        {briskkeys_ui::damper_text(1), "950 ms"},
        {briskkeys_ui::stretch_text(0.5f), "\xC2\xB1" "9 ct"},
        {briskkeys_ui::lid_text(0.1f), "10%"},
        {briskkeys_ui::lid_text(0.05f), "closed"},
        {briskkeys_ui::lid_text(0.95f), "open"},
        {briskkeys_ui::tone_text(0.5f), "+0 dB"},
        {briskkeys_ui::tone_text(0.49f), "-0 dB"},
        {briskkeys_ui::tone_text(0), "-6 dB"},
        {briskkeys_ui::pickup_text(0.33f), "middle"},
        {briskkeys_ui::pickup_text(0.66f), "close"},
        {briskkeys_ui::pickup_text(0.2f), "far"},
        {briskkeys_ui::size_text(0), "0.5 s"},
        {briskkeys_ui::size_text(1), "4.3 s"},
        // air
        {briskair_ui::ms(999.4f), "999 ms"},
        {briskair_ui::ms(999.6f), "1000 ms"},
        {briskair_ui::ms(1000), "1.00 s"},
        {briskair_ui::ms(2000), "2.00 s"},
        {briskair_ui::glide_text(0), "slur"},
        {briskair_ui::glide_text(0.99f), "slur"},
        {briskair_ui::glide_text(1), "1 ms"},
        {briskair_ui::octave_text(0), "8va 0"},
        {briskair_ui::octave_text(2), "8va +2"},
        {briskair_ui::octave_text(-2), "8va -2"},
        {briskair_ui::firmness_text(0.33f), "33%"},
        {briskair_ui::firmness_text(0.7f), "firm"},
        {briskair_ui::darkness_text(0.2f), "dark"},
        {briskair_ui::cents_text(16), "\xC2\xB1" "16 ct"},
        {brisk_ui::decimals(12.5, 0), "12"},
        {brisk_ui::decimals(13.5, 0), "14"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(BriskEditors, PictureGeometry) {
    // the fret rules put the last fret on the board's right edge
    EXPECT_NEAR(briskguitar_ui::fret_x(100, 900, 22), 900, 0.01);
    EXPECT_NEAR(briskguitar_ui::fret_x(100, 900, 0), 100, 0.01);
    EXPECT_NEAR(briskbass_ui::fret_x(100, 900, 21), 900, 0.01);
    // the twelfth fret halves the string: at the same place of both rules' scales
    EXPECT_NEAR(briskguitar_ui::fret_x(0, 1, 12), 0.5 / 0.719384491, 1e-5);

    // notes, holes and pipes of the bore view
    struct Note {
        std::int32_t key;
        float cents;
        const char* want;
    };
    for (const Note& n : {Note{60, 0, "C3"}, {69, 0, "A3"}, {21, 0, "A-1"}, {60, 4, "C3"}, {60, 4.1f, "C3  +4 ct"},
                          {60, -12.6f, "C3  -13 ct"}, {60, 12, "C3  +12 ct"}})
        EXPECT_EQ(briskair_ui::note_label(n.key, n.cents), n.want);
    briskair::BriskAirParams p;
    struct Holes {
        briskair::Wind wind;
        std::int32_t key;
        int open, pipe;
    };
    for (const Holes& c : {Holes{briskair::Wind::Clarinet, 50, 0, 0}, {briskair::Wind::Clarinet, 91, 12, 8},
                           {briskair::Wind::Clarinet, -1, 0, -1}, {briskair::Wind::PanPipes, 55, 0, 0},
                           {briskair::Wind::PanPipes, 91, 12, 8}, {briskair::Wind::PanPipes, 40, 0, -4}}) {
        p.model = c.wind;
        EXPECT_EQ(briskair_ui::open_holes(p, c.key), c.open) << c.key;
        EXPECT_EQ(briskair_ui::sounding_pipe(p, c.key), c.pipe) << c.key;
    }
    p.model = briskair::Wind::Vessel;
    EXPECT_NEAR(briskair_ui::tube_radius(p, 0.5f), 35.2f, 1e-4);
    p.model = briskair::Wind::AltoSax;
    EXPECT_NEAR(briskair_ui::tube_radius(p, 1), 11 * 1.5f, 1e-4);

    // the playing caption
    struct Play {
        briskair::PlayMode mode;
        std::uint8_t players;
        bool legato;
        const char* want;
    };
    using briskair::PlayMode;
    for (const Play& c : {Play{PlayMode::Section, 1, true, "Chords: one player per note"},
                          {PlayMode::Section, 3, false, "Chords: a section, out of time and tune a little"},
                          {PlayMode::Solo, 2, true, "One line, doubled by the players"},
                          {PlayMode::Solo, 1, true, "One player: overlapping notes slur"},
                          {PlayMode::Solo, 1, false, "One player: every note tongued"}}) {
        p.mode = c.mode;
        p.players = c.players;
        p.legato = c.legato;
        EXPECT_STREQ(briskair_ui::playing_caption(p), c.want);
    }
    // the keys' box titles follow the model
    using briskkeys::Model;
    EXPECT_STREQ(briskkeys_ui::model_box_title(Model::Grand), "STRINGS");
    EXPECT_STREQ(briskkeys_ui::model_box_title(Model::Tine), "TINES");
    EXPECT_STREQ(briskkeys_ui::model_box_title(Model::Reed), "REEDS");
    EXPECT_STREQ(briskkeys_ui::model_box_title(Model::Toy), "BARS");
    EXPECT_STREQ(briskkeys_ui::partials_box_title(Model::Clav), "PARTIALS \xC2\xB7 PICKUP");
    EXPECT_STREQ(briskkeys_ui::partials_box_title(Model::Celesta), "PARTIALS");
    // the attack caption: kind and shown length
    briskguitar::BriskGuitarParams g;
    EXPECT_EQ(briskguitar_ui::attack_caption(g).rfind("pick stroke \xC2\xB7 ", 0), 0u);
    g.harmonics = true;
    g.hand = briskguitar::Hand::Fingers;
    EXPECT_EQ(briskguitar_ui::attack_caption(g).rfind("harmonic touch", 0), 0u);
    EXPECT_EQ(instrument_ui::shown_name(""), "New sound");
    EXPECT_EQ(instrument_ui::shown_name("Factory/Concert Grand"), "Concert Grand");
    EXPECT_EQ(instrument_ui::shown_name("Plain"), "Plain");
    EXPECT_EQ(instrument_ui::shown_name("Grand/"), "");
}

}  // namespace brisk_editors_tests
