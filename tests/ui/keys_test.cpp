// The keys of the main window, driven frame by frame with scripted key
// events and a fake clock: the shortcut table and the computer keyboard
// played into an armed instrument track on the stepped null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "edit/live_cmd.hpp"
#include "app/start.hpp"
#include "instruments/common/instrument.hpp"
#include "null_app.hpp"
#include "ui/keys.hpp"
#include "support/project_setup.hpp"

namespace {

using gui::letter;
using app::Edit;

// Runs the frame's steps that touch keys, in the frame loop's order.
struct Frames {
    app::App& a;
    gui::Input in;
    bool typing = false;
    explicit Frames(app::App& app) : a(app) {}
    void frame(std::vector<gui::KeyEvent> keys, std::uint8_t mods = 0) {
        in.keys = std::move(keys);
        in.mods = mods;
        a.frame_start();
        ui::shortcuts(a, in, typing);
        a.frame_states(false);
        ui::keyboard_play(a, in, typing);
        a.frame_finish();
        in.time += 1.0 / 60.0;
    }
    void press(gui::Key k, std::uint8_t mods = 0) { frame({{k, true, false, mods}}, mods); }
};

// A two-second region from one second on the track.
model::Clip clip_on(app::App& a, std::uint64_t track) {
    model::Clip c;
    c.id = setup::project(a).next_id++;
    c.start = 48000;
    c.len = 96000;
    setup::project(a).track(track)->clips.push_back(c);
    return c;
}

gui::KeyEvent down(gui::Key k, bool repeat = false) { return {k, true, repeat, 0}; }
gui::KeyEvent up(gui::Key k) { return {k, false, false, 0}; }

// No output runs; the null host keeps device lists and input starts away
// from the machine's sound system.
struct Quiet {
    nullapp::Scope s{"keys"};
    app::App::Options options() const {
        app::App::Options o = s.options();
        o.start_audio = false;
        return o;
    }
};

}  // namespace

TEST(KeyboardPlay, NoteNumbersOfTheKeys) {
    struct Case {
        gui::Key key;
        int octave;
        int note;
    };
    const Case cases[] = {
        {letter('A'), 3, 60}, {letter('W'), 3, 61}, {letter('K'), 3, 72}, {gui::Key::Semicolon, 3, 76},
        {gui::Key::Semicolon, 8, 127},  // 16 + 96 + 24 = 136, held to 127
        {letter('A'), -1, 12},          {letter('P'), 0, 39},
    };
    for (const auto& c : cases) {
        const auto semi = ui::key_semitone(c.key);
        ASSERT_TRUE(semi);
        EXPECT_EQ(ui::key_note(*semi, c.octave), c.note) << int(c.key) << " at octave " << c.octave;
    }
    EXPECT_FALSE(ui::key_semitone(letter('Z')));
    EXPECT_FALSE(ui::key_semitone(letter('Q')));
}

// Keys played while recording land in the take: what the engine heard is
// what the keyboard sent.
TEST(KeyboardPlay, NotesReachTheArmedInstrumentTrack) {
    nullapp::Scope s("keys");
    app::App a(s.options());
    ASSERT_TRUE(a.audio);
    const auto t = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    setup::project(a).track(t)->arm = true;
    setup::commit(a);
    Frames f(a);
    f.frame({});
    ASSERT_EQ(a.route_targets, std::vector<std::uint64_t>{t});
    s.host->step(4);
    s.host->take_output();

    f.press(letter('A'));
    EXPECT_TRUE(a.held_keys.empty()) << "keyboard playing is off";
    a.keyboard_play = true;
    a.toggle_record();
    ASSERT_TRUE(a.recording);
    f.frame({down(letter('A'))});
    ASSERT_EQ(a.held_keys.size(), 1u);
    s.host->step(40);
    EXPECT_GT(nullapp::rms(s.host->take_output()), 0.01) << "the note sounds";
    f.frame({down(letter('A'), true), down(letter('A'), true)});
    EXPECT_EQ(a.held_keys.size(), 1u) << "repeats of a held key play nothing";
    f.frame({down(letter('X'))});
    EXPECT_EQ(a.key_octave, 4);
    s.host->step(10);
    f.frame({up(letter('A'))});
    EXPECT_TRUE(a.held_keys.empty());
    s.host->step(10);
    f.frame({down(letter('A')), {letter('S'), true, false, gui::Alt}});  // Alt: not played
    s.host->step(10);
    // A text field taking the keyboard releases what sounds.
    f.typing = true;
    f.frame({});
    EXPECT_TRUE(a.held_keys.empty());
    s.host->step(10);
    a.stop_record();
    EXPECT_EQ(a.status, "Recorded 1 take");
    const auto& clips = a.project.track(t)->clips;
    ASSERT_EQ(clips.size(), 1u);
    ASSERT_TRUE(clips[0].is_midi());
    const auto& notes = *clips[0].notes;
    ASSERT_EQ(notes.size(), 2u) << "one note per key-down, repeats and Alt left out";
    EXPECT_EQ(notes[0].pitch, 60) << "A at octave 3; its release after X still ends it";
    EXPECT_EQ(notes[0].vel, 100);
    EXPECT_NEAR(double(notes[0].len), 50 * 256.0, 2 * 256.0) << "from the key-down to the key-up";
    EXPECT_EQ(notes[1].pitch, 72) << "A again, an octave up";
    EXPECT_NEAR(double(notes[1].len), 10 * 256.0, 2 * 256.0) << "ended when the text field took the keys";
}

TEST(KeyboardPlay, AHeldKeyEndsOnTheTracksItStartedOn) {
    nullapp::Scope s("keys");
    app::App a(s.options());
    const auto t1 = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    const auto t2 = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    setup::project(a).track(t1)->arm = true;
    a.keyboard_play = true;
    Frames f(a);
    f.frame({down(letter('D'))});
    ASSERT_EQ(a.held_keys.size(), 1u);
    EXPECT_EQ(a.held_keys[0].tracks, std::vector<std::uint64_t>{t1});
    EXPECT_EQ(a.held_keys[0].note, 64);
    setup::project(a).track(t1)->arm = false;
    setup::project(a).track(t2)->arm = true;
    f.frame({down(letter('F'))});
    ASSERT_EQ(a.held_keys.size(), 2u);
    EXPECT_EQ(a.held_keys[1].tracks, std::vector<std::uint64_t>{t2}) << "the new key follows the new routes";
    f.frame({up(letter('D'))});
    ASSERT_EQ(a.held_keys.size(), 1u);
    EXPECT_EQ(a.held_keys[0].note, 65);
    // Z and X stop at the ends of the range.
    for (int i = 0; i < 12; ++i) f.frame({down(letter('Z'))});
    EXPECT_EQ(a.key_octave, -1);
    for (int i = 0; i < 12; ++i) f.frame({down(letter('X'))});
    EXPECT_EQ(a.key_octave, 8);
    setup::project(a).track(t2)->arm = false;
    f.frame({down(letter('G'))});
    EXPECT_EQ(a.held_keys.size(), 1u) << "no route: the key plays nothing";
}

// Which command each key asks for, with the modifiers held (Ctrl is the
// command key, Super the control key).
TEST(Shortcuts, TheTableAsksForItsCommands) {
    Quiet q;
    app::App a(q.options());
    std::vector<Edit> asked;
    a.edits = [&](app::App&, Edit e) {
        asked.push_back(e);
        return false;
    };
    const auto C = gui::Ctrl, S = gui::Shift, A = gui::Alt, K = gui::Super;
    struct Case {
        gui::Key key;
        std::uint8_t mods;
        std::vector<Edit> edits;
    };
    const std::vector<Case> cases = {
        {letter('C'), C, {Edit::Copy}},
        {letter('X'), C, {Edit::Cut}},
        {letter('V'), C, {Edit::Paste}},
        {letter('G'), C, {Edit::GroupSelected}},
        {letter('G'), std::uint8_t(C | S), {}},  // gain lines instead
        {letter('J'), std::uint8_t(C | S), {Edit::JoinSelected}},
        {letter('T'), S, {Edit::TapTempo}},
        {gui::Key::Left, 0, {Edit::NudgeLeft}},
        {gui::Key::Right, S, {Edit::NudgeRight}},
        {gui::Key::Left, C, {}},
        {letter('Z'), C, {Edit::Undo}},
        {letter('Z'), std::uint8_t(C | S), {Edit::Redo}},
        {letter('Y'), C, {Edit::Redo}},
        {letter('E'), C, {Edit::SplitAtMarker}},
        {letter('E'), std::uint8_t(C | S), {Edit::Export}},
        {letter('U'), C, {Edit::QuantizeSelected}},
        {letter('S'), C, {Edit::Save}},
        {letter('S'), std::uint8_t(C | S), {Edit::SaveAs}},
        {letter('O'), C, {Edit::Open}},
        {letter('N'), C, {Edit::NewProject}},
        {letter('N'), std::uint8_t(C | S), {Edit::StartScreen}},
        {gui::Key::Comma, C, {Edit::Preferences}},
        {letter('B'), std::uint8_t(C | K), {Edit::Bounce}},
        {letter('B'), std::uint8_t(C | A), {}},  // the browser
        {letter('S'), 0, {}},
        {letter('Z'), 0, {}},
    };
    for (const auto& c : cases) {
        asked.clear();
        Frames f(a);
        f.press(c.key, c.mods);
        EXPECT_EQ(asked, c.edits) << "key " << int(c.key) << " mods " << int(c.mods);
    }
}

// Ctrl+U quantizes the note editor's notes only while the editor has the
// focus and shows a MIDI clip; with the focus left over from a frame in which
// it showed one, the selected regions are quantized.
TEST(Shortcuts, QuantizeGoesToTheNotesOnlyWhileAClipIsShown) {
    Quiet q;
    app::App a(q.options());
    std::vector<Edit> asked;
    a.edits = [&](app::App&, Edit e) {
        asked.push_back(e);
        return false;
    };
    const auto t = setup::project(a).add_track();
    const model::Clip audio = clip_on(a, t);
    model::Clip notes;
    notes.id = setup::project(a).next_id++;
    notes.start = 500000;
    notes.len = 48000;
    notes.notes = std::make_shared<const std::vector<midi::Note>>();
    setup::project(a).track(t)->clips.push_back(notes);
    struct Case {
        bool focus;
        std::uint64_t selected;
        Edit expected;
    };
    for (const Case c : {Case{true, notes.id, Edit::QuantizeNotes}, Case{true, audio.id, Edit::QuantizeSelected},
                         Case{false, notes.id, Edit::QuantizeSelected}}) {
        asked.clear();
        a.notes_focus = c.focus;
        a.selected_clips = {c.selected};
        Frames f(a);
        f.press(letter('U'), gui::Ctrl);
        EXPECT_EQ(asked, std::vector<Edit>{c.expected}) << c.focus << " " << c.selected;
    }
}

TEST(Shortcuts, ViewSwitchesTransportAndTheProject) {
    Quiet q;
    app::App a(q.options());
    const auto t = setup::project(a).add_track();
    const model::Clip c = clip_on(a, t);
    Frames f(a);
    const auto C = gui::Ctrl, S = gui::Shift, A = gui::Alt;

    // Loop over the selection with Ctrl+L; L alone flips it back off.
    a.selected_clips = {c.id};
    const auto rev = a.revision;
    f.press(letter('L'), C);
    EXPECT_TRUE(a.project.loop_on);
    EXPECT_EQ(a.project.loop_start, 48000);
    EXPECT_EQ(a.project.loop_end, 144000);
    f.press(letter('L'));
    EXPECT_FALSE(a.project.loop_on);
    EXPECT_EQ(a.revision, rev + 2) << "both loop keys commit";

    // With the computer keyboard playing, the letter shortcuts rest; Ctrl+L still loops.
    a.keyboard_play = true;
    f.press(letter('M'));
    f.press(letter('L'));
    f.press(gui::Key::Num0);
    EXPECT_FALSE(a.project.metronome);
    EXPECT_FALSE(a.project.loop_on);
    EXPECT_FALSE(a.project.track(t)->clips[0].muted);
    f.press(letter('L'), C);
    EXPECT_TRUE(a.project.loop_on);
    a.keyboard_play = false;
    f.press(letter('M'));
    EXPECT_TRUE(a.project.metronome);
    EXPECT_TRUE(a.replan == false) << "the plan was sent in the same frame";
    f.press(gui::Key::Num0);
    EXPECT_TRUE(a.project.track(t)->clips[0].muted);

    // Zoom within its range; panels; the dock cycle with Tab.
    for (int i = 0; i < 40; ++i) f.press(gui::Key::Equal, C);
    EXPECT_EQ(a.zoom, 4000.0);
    for (int i = 0; i < 60; ++i) f.press(gui::Key::Minus, C);
    EXPECT_EQ(a.zoom, 2.0);
    f.press(letter('B'), std::uint8_t(C | A));
    EXPECT_FALSE(a.show_browser);
    f.press(letter('I'), std::uint8_t(C | A));
    EXPECT_TRUE(a.show_inspector);
    f.press(letter('L'), std::uint8_t(C | A));
    EXPECT_FALSE(a.dock_open);
    f.press(gui::Key::Tab);
    EXPECT_TRUE(a.dock_open);
    EXPECT_EQ(a.dock_view, 0);
    f.press(gui::Key::Tab);
    EXPECT_EQ(a.dock_view, 1);
    f.press(gui::Key::Tab);
    EXPECT_EQ(a.dock_view, 0);
    f.press(letter('T'), std::uint8_t(C | S));
    EXPECT_TRUE(a.show_tempo_track);
    f.press(letter('G'), std::uint8_t(C | S));
    EXPECT_TRUE(a.gain_lines);
    EXPECT_EQ(a.status, "Region gain lines: click a region to add a point, drag to move, Alt-click to remove");
    f.press(letter('G'), std::uint8_t(C | S));
    EXPECT_EQ(a.status, "Region gain lines off");
    f.press(gui::Key::Slash, C);
    EXPECT_TRUE(a.show_shortcuts);

    // Escape drops the drag, the clip selection and the range.
    a.dragging = true;
    a.time_range = {{0, 10}};
    f.press(gui::Key::Escape);
    EXPECT_FALSE(a.dragging);
    EXPECT_TRUE(a.selected_clips.empty());
    EXPECT_FALSE(a.time_range);

    // Ctrl+A selects every clip; Delete removes the selected ones.
    f.press(letter('A'), C);
    EXPECT_EQ(a.selected_clips, std::vector<std::uint64_t>{c.id});
    f.press(gui::Key::Backspace);
    EXPECT_TRUE(a.project.track(t)->clips.empty());
    EXPECT_TRUE(a.selected_clips.empty());

    // Ctrl+T: a new audio track, armed alone, selected and the strip in focus.
    setup::project(a).track(t)->arm = true;
    a.focus = model::NodeMaster{};
    const auto n = a.project.tracks.size();
    f.press(letter('T'), C);
    ASSERT_EQ(a.project.tracks.size(), n + 1);
    EXPECT_TRUE(a.project.tracks.back().arm);
    EXPECT_FALSE(a.project.track(t)->arm);
    EXPECT_EQ(a.selected_track, a.project.tracks.back().id);
    EXPECT_EQ(a.focus, std::optional<model::Node>(model::NodeTrack{a.project.tracks.back().id}));

    // Back to the start with Enter or Home.
    a.locator = 5000;
    a.play_start = 5000;
    a.scroll = 3;
    f.press(gui::Key::Home);
    EXPECT_EQ(a.locator, 0);
    EXPECT_EQ(a.play_start, 0);
    EXPECT_EQ(a.scroll, 0);
    EXPECT_EQ(a.shared->seek.load(), 0);

    // Command+Space plays; a frame with a text field typing leaves it alone.
    f.press(gui::Key::Space, C);
    EXPECT_TRUE(a.shared->playing.load());
    f.typing = true;
    f.press(gui::Key::Space);
    EXPECT_TRUE(a.shared->playing.load());
}

TEST(Shortcuts, DuplicateDeleteAndLiveMode) {
    Quiet q;
    app::App a(q.options());
    std::vector<Edit> asked;
    a.edits = [&](app::App&, Edit e) {
        asked.push_back(e);
        return false;
    };
    Frames f(a);
    const auto C = gui::Ctrl, S = gui::Shift;
    const auto t = setup::project(a).add_track();
    a.selected_tracks = {t};
    f.press(letter('D'), std::uint8_t(C | S));
    f.press(letter('D'), C);
    a.selected_clips = {77};
    f.press(letter('D'), C);
    a.time_range = {{100, 50}};
    f.press(letter('D'), C);
    a.time_range = {{50, 100}};
    f.press(letter('D'), C);
    f.press(gui::Key::Delete);
    f.press(letter('E'), C);
    a.dock_open = true;
    a.dock_view = 1;
    a.editor_page = 3;
    // the clip page without a MIDI clip: Delete stays with the arrangement
    f.press(gui::Key::Delete);
    // the note editor has the focus and shows a MIDI clip
    model::Clip shown;
    shown.id = setup::project(a).next_id++;
    shown.len = 48000;
    shown.notes = std::make_shared<const std::vector<midi::Note>>();
    setup::project(a).track(t)->clips.push_back(shown);
    a.selected_clips = {shown.id};
    a.notes_focus = true;
    f.press(gui::Key::Delete);
    f.press(letter('U'), C);
    EXPECT_EQ(asked, (std::vector<Edit>{Edit::DuplicateTracksBare, Edit::DuplicateTracks, Edit::Duplicate,
                                        Edit::Duplicate, Edit::DuplicateRange, Edit::DeleteRange, Edit::SplitRange,
                                        Edit::DeleteRange, Edit::DeleteNotes, Edit::QuantizeNotes}));

    // Shift+Ctrl+L turns Live Mode on; no later row fires. Its screen
    // takes the keys then: here only Ctrl+S is left.
    asked.clear();
    f.press(letter('L'), std::uint8_t(C | S));
    EXPECT_TRUE(live::on());
    EXPECT_FALSE(a.project.loop_on) << "Ctrl+L's row comes later and does not fire";
    f.press(gui::Key::Space);
    f.press(letter('Z'), C);
    f.press(letter('S'), C);
    EXPECT_FALSE(a.shared->playing.load());
    EXPECT_EQ(asked, std::vector<Edit>{Edit::Save});
    f.press(letter('L'), std::uint8_t(C | S));
    EXPECT_FALSE(live::on()) << "and leaves it";
    f.press(gui::Key::Space);
    EXPECT_TRUE(a.shared->playing.load()) << "the keys work again";
}

// The clip page of an audio clip has no notes to delete: Delete removes
// the selected clips as it does with any other page, in one step that undo
// takes back; with a MIDI clip shown there it deletes the notes instead.
TEST(Shortcuts, DeleteOnAnAudioClipsPageRemovesTheClip) {
    Quiet q;
    app::App a(q.options());
    const auto t = setup::project(a).add_track();
    const model::Clip audio = clip_on(a, t);
    setup::commit(a);
    struct Case {
        bool dock_open;
        std::uint8_t page;
    };
    for (const Case c : {Case{true, 3}, Case{true, 1}, Case{false, 3}}) {
        SCOPED_TRACE(int(c.dock_open) * 10 + c.page);
        a.dock_open = c.dock_open;
        a.dock_view = 1;
        a.editor_page = c.page;
        a.selected_clips = {audio.id};
        a.notes_focus = false;
        const auto steps = a.session.history.undo_list().size();
        Frames f(a);
        f.press(gui::Key::Delete);
        EXPECT_TRUE(a.project.track(t)->clips.empty()) << "the clip is deleted";
        EXPECT_EQ(a.session.history.undo_list().size(), steps + 1);
        f.press(letter('Z'), gui::Ctrl);
        ASSERT_EQ(a.project.track(t)->clips.size(), 1u) << "undo brings it back";
        EXPECT_EQ(a.project.track(t)->clips[0].id, audio.id);
    }
}

// Ctrl+Q asks the window to close, on the arrangement, in Live Mode and
// while a field or a modal window has the keys; Q alone, or with Shift or
// Alt, does not.
TEST(Shortcuts, CtrlQQuits) {
    Quiet q;
    const auto C = gui::Ctrl;
    struct Case {
        std::uint8_t mods;
        bool live, typing, quits;
    };
    const Case cases[] = {
        {C, false, false, true},  {C, true, false, true},  {0, false, false, false},
        {std::uint8_t(C | gui::Shift), false, false, false}, {std::uint8_t(C | gui::Alt), false, false, false},
        {C, false, true, true},   {0, false, true, false},
    };
    for (const auto& c : cases) {
        app::App a(q.options());
        Frames f(a);
        if (c.live) live::set_on(a.session, true);
        f.typing = c.typing;
        f.press(letter('Q'), c.mods);
        EXPECT_EQ(a.quit, c.quits) << "mods " << int(c.mods) << (c.live ? " live" : "") << (c.typing ? " typing" : "");
        if (c.live) {
            live::ST.on = false;
            live::ST.open_layer.reset();
        }
    }
}

// Each key press acts with the modifiers it came with, whatever the frame
// holds at its end: a chord pressed and let go within one frame keeps its
// modifiers, and a modifier pressed after a key in the same frame does not
// reach back to it.
TEST(Shortcuts, EachPressKeepsItsOwnModifiers) {
    Quiet q;
    app::App a(q.options());
    std::vector<Edit> asked;
    a.edits = [&](app::App&, Edit e) {
        asked.push_back(e);
        return true;
    };
    Frames f(a);
    const std::uint8_t C = gui::Ctrl, S = gui::Shift, CS = C | S;
    struct Case {
        std::vector<gui::KeyEvent> keys;
        std::uint8_t frame_mods;  // held when the frame ends
        std::vector<Edit> edits;
        std::size_t tracks_added;
    };
    const Case cases[] = {
        // Ctrl+T let go with Ctrl inside one frame: a new audio track
        {{{letter('T'), true, false, C}, {letter('T'), false, false, C}}, 0, {}, 1},
        // Shift+Ctrl+N the same way: the start screen, not a new project
        {{{letter('N'), true, false, CS}, {letter('N'), false, false, CS}}, 0, {Edit::StartScreen}, 0},
        // Shift+T, then Ctrl pressed before the frame ends: tap tempo, no track
        {{{letter('T'), true, false, S}}, CS, {Edit::TapTempo}, 0},
        // two chords in one frame: each its own
        {{{letter('Z'), true, false, C}, {letter('Z'), true, false, CS}}, 0, {Edit::Undo, Edit::Redo}, 0},
    };
    for (const auto& c : cases) {
        asked.clear();
        const std::size_t before = a.project.tracks.size();
        f.frame(c.keys, c.frame_mods);
        EXPECT_EQ(asked, c.edits) << "keys " << c.keys.size() << " frame mods " << int(c.frame_mods);
        EXPECT_EQ(a.project.tracks.size() - before, c.tracks_added);
    }
}

// The editing shortcuts run the session's commands: split at the locator,
// copy and paste, each one undo step; undo brings the project's
// fingerprint back step by step and redo goes forward again; Ctrl+S saves a
// project that has a path and Ctrl+N starts a new one.
TEST(Shortcuts, EditingKeysRunTheCommandsAndUndoRestoresTheProject) {
    Quiet q;
    app::App a(q.options());
    const auto t = setup::project(a).add_track();
    const model::Clip c = clip_on(a, t);
    setup::commit(a);
    Frames f(a);
    const auto C = gui::Ctrl, S = gui::Shift;
    std::vector<std::uint64_t> prints{app::fingerprint(a.project)};

    a.selected_clips = {c.id};
    a.locator = 96000;
    f.press(letter('E'), C);
    ASSERT_EQ(a.project.track(t)->clips.size(), 2u) << a.status;
    EXPECT_EQ(a.project.track(t)->clips[1].start, 96000);
    prints.push_back(app::fingerprint(a.project));

    a.selected_clips = {a.project.track(t)->clips[0].id};
    f.press(letter('C'), C);
    a.locator = 480000;
    f.press(letter('V'), C);
    ASSERT_EQ(a.project.track(t)->clips.size(), 3u) << a.status;
    EXPECT_EQ(a.project.track(t)->clips[2].start, 480000);
    EXPECT_EQ(a.selected_clips, std::vector<std::uint64_t>{a.project.track(t)->clips[2].id})
        << "the pasted region is selected in the shell";
    prints.push_back(app::fingerprint(a.project));

    f.press(letter('Z'), C);
    EXPECT_EQ(app::fingerprint(a.project), prints[1]);
    f.press(letter('Z'), C);
    EXPECT_EQ(app::fingerprint(a.project), prints[0]);
    EXPECT_EQ(a.status, "Undo");
    // Back to the empty project the application started with, and no further.
    f.press(letter('Z'), C);
    EXPECT_TRUE(a.project.tracks.empty());
    const auto start = app::fingerprint(a.project);
    f.press(letter('Z'), C);
    EXPECT_EQ(app::fingerprint(a.project), start) << "nothing older to go back to";
    f.press(letter('Z'), std::uint8_t(C | S));
    EXPECT_EQ(app::fingerprint(a.project), prints[0]);
    f.press(letter('Z'), std::uint8_t(C | S));
    EXPECT_EQ(app::fingerprint(a.project), prints[1]);
    f.press(letter('Y'), C);
    EXPECT_EQ(app::fingerprint(a.project), prints[2]);

    // Save: without a path, a new song in the songs folder; with one, written there.
    f.press(letter('S'), C);
    ASSERT_TRUE(a.project_path);
    EXPECT_EQ(std::filesystem::path(*a.project_path).parent_path(), std::filesystem::path(start::songs_dir()));
    EXPECT_TRUE(std::filesystem::exists(*a.project_path));
    const std::string path = (q.s.dir / "song.tdl").string();
    a.project_path = path;
    f.press(letter('S'), C);
    EXPECT_EQ(a.status, "Saved " + path);
    EXPECT_TRUE(std::filesystem::exists(path));

    f.press(letter('N'), C);
    EXPECT_EQ(a.status, "New project");
    EXPECT_FALSE(a.project_path);
    EXPECT_TRUE(a.selected_clips.empty());
    EXPECT_EQ(a.session.history.undo_list().size(), 1u) << "a new project starts a fresh history";
}
