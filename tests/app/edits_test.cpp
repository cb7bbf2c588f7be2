// The editing layer and the frame's automation and MIDI-effect steps,
// through the headless application on the stepped null device.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/start.hpp"
#include "edit/session.hpp"
#include "fx/utility/gain.hpp"
#include "instruments/common/instrument.hpp"
#include "model/project_file.hpp"
#include "null_app.hpp"
#include "wait_for.hpp"
#include "support/project_setup.hpp"

using namespace std::chrono_literals;

namespace {

// A played note's level: the note sounds for a while and is let go.
double note_level(nullapp::Scope& s, app::App& a, std::uint64_t track) {
    s.host->step(4);
    s.host->take_output();
    a.play_note(track, 60, 100, true);
    s.host->step(40);
    const double level = nullapp::rms(s.host->take_output());
    a.play_note(track, 60, 0, false);
    s.host->step(200);  // the release dies away
    s.host->take_output();
    return level;
}

}  // namespace

// A chain set on a track reaches the engine with the frame step: a velocity
// gate that lets no loud note through silences the played note; a chain
// emptied again lets it sound.
TEST(FrameSteps, AMidiEffectChainChangesWhatTheInstrumentPlays) {
    nullapp::Scope s("edits");
    app::App a(s.options());
    ASSERT_TRUE(a.audio);
    const auto t = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    setup::commit(a);
    a.update();
    EXPECT_GT(note_level(s, a, t), 0.01) << "no chain: the note sounds";

    midifx::Velocity gate;
    gate.mode = midifx::VelMode::Gate;
    gate.lowest = 0;
    gate.range = 10;
    setup::project(a).track(t)->midi_fx.push_back({true, midifx::MidiFx{gate}});
    setup::commit(a);
    a.update();
    EXPECT_EQ(a.midifx_keys.at(t), "Velocity");
    EXPECT_LT(note_level(s, a, t), 1e-5) << "the gate drops the note";

    // A field edit keeps the running state: nothing new is sent, and the
    // engine runs the chain with the new fields.
    std::get<midifx::Velocity>(setup::project(a).track(t)->midi_fx[0].second.effect).range = 127;
    setup::commit(a);
    a.update();
    EXPECT_GT(note_level(s, a, t), 0.01) << "the gate now lets the note through";

    setup::project(a).track(t)->midi_fx.clear();
    setup::commit(a);
    a.update();
    EXPECT_EQ(a.midifx_keys.at(t), "");
    EXPECT_GT(note_level(s, a, t), 0.01) << "no chain again: the note sounds";
}

// A deleted track's states go back from the engine with the plan that lacks
// it; undoing the delete brings them back: its instrument sounds, its
// insert works on it and its MIDI-effect chain acts, as before the delete.
// The same for an instrument taken off a track and given back by undo.
TEST(FrameSteps, StatesComeBackWithAnUndoneDelete) {
    nullapp::Scope s("edits");
    app::App a(s.options());
    ASSERT_TRUE(a.audio);
    const auto t = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    gain::GainParams quiet;
    quiet.gain_db = -20.0f;
    model::Project& p = setup::project(a);
    p.track(t)->ch.inserts.push_back({p.next_id++, true, insert::Fx{quiet}, ""});
    setup::commit(a);
    a.update();
    const double level = note_level(s, a, t);
    ASSERT_GT(level, 0.001);

    midifx::Velocity gate;
    gate.mode = midifx::VelMode::Gate;
    gate.lowest = 0;
    gate.range = 10;
    setup::project(a).track(t)->midi_fx.push_back({true, midifx::MidiFx{gate}});
    setup::commit(a);
    a.update();
    ASSERT_LT(note_level(s, a, t), 1e-5) << "the gate drops the note";

    struct Case {
        const char* what;
        std::function<void()> take_away;
    };
    const Case cases[] = {
        {"track deleted", [&] { a.pending_deletes = {t}; }},
        {"instrument taken off",
         [&] {
             setup::project(a).track(t)->instrument.reset();
             setup::commit(a);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.take_away();
        a.update();
        a.update();
        s.host->step(4);  // the engine takes the plan without them
        a.session.undo();
        a.update();
        ASSERT_NE(setup::project(a).track(t), nullptr);
        ASSERT_TRUE(setup::project(a).track(t)->instrument);
        EXPECT_LT(note_level(s, a, t), 1e-5) << "the gate is back";
        setup::project(a).track(t)->midi_fx.clear();
        setup::commit(a);
        a.update();
        const double back = note_level(s, a, t);
        EXPECT_GT(back, level / 2) << "the instrument is back";
        EXPECT_LT(back, level * 2) << "and so is its insert";
        setup::project(a).track(t)->midi_fx.push_back({true, midifx::MidiFx{gate}});
        setup::commit(a);
        a.update();
    }
}

// Pan moved while the song plays on a Latch track: the frame records a lane,
// the stop commits one undo step with its message, and undo takes it away.
TEST(FrameSteps, AScriptedAutomationPassRecordsALane) {
    nullapp::Scope s("edits");
    app::App a(s.options());
    ASSERT_TRUE(a.audio);
    const auto t = setup::project(a).add_track();
    setup::project(a).track(t)->auto_mode = autorec::Mode::Latch;
    setup::commit(a);
    const auto before = app::fingerprint(a.project);
    a.update();
    a.toggle_play();
    a.update({}, true);
    for (int i = 1; i <= 30; ++i) {
        s.host->step(8);
        s.host->take_output();
        setup::project(a).track(t)->ch.pan = float(i) / 40.0f;
        a.frame_start();
        a.frame_states(true);
        EXPECT_TRUE(a.replan) << "a recording frame asks for a new render plan";
        a.frame_finish();
    }
    s.host->step(8);
    a.shared->playing.store(false);
    const auto revision = a.revision;
    a.update();
    EXPECT_EQ(a.status, "Automation recorded");
    EXPECT_EQ(a.revision, revision + 1);
    const auto& lanes = a.project.track(t)->auto_;
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<automation::Pan>(lanes[0].target));
    ASSERT_GE(lanes[0].points.size(), 2u);
    EXPECT_NEAR(lanes[0].points.back().v, (30.0f / 40.0f + 1.0f) / 2.0f, 1e-3f) << "the last pan value";
    EXPECT_LT(lanes[0].points.front().t, lanes[0].points.back().t);

    // A Write track writes every lane and turns to Latch.
    setup::project(a).track(t)->auto_mode = autorec::Mode::Write;
    a.toggle_play();
    a.update({}, true);
    for (int i = 1; i <= 10; ++i) {
        s.host->step(8);
        a.update({}, true);
    }
    a.shared->playing.store(false);
    a.update();
    EXPECT_EQ(a.status, "Automation written; Write tracks are now in Latch");
    EXPECT_EQ(a.project.track(t)->auto_mode, autorec::Mode::Latch);

    ASSERT_TRUE(a.edit(app::Edit::Undo));
    ASSERT_TRUE(a.edit(app::Edit::Undo));
    EXPECT_EQ(app::fingerprint(a.project), before) << "undo takes both passes away";
}

// Loads made by the worker and imports decoded by the editing layer are
// applied through the session: the history starts afresh with a load.
TEST(FrameSteps, LoadsAndImportsGoThroughTheSession) {
    nullapp::Scope s("edits");
    app::App a(s.options());
    setup::project(a).add_track();
    setup::commit(a);
    ASSERT_FALSE(a.session.history.undo_list().empty());

    model::Project p = model::Project::make(48000);
    p.name = "Song";
    const std::string path = (s.dir / "song.tdl").string();
    ASSERT_EQ(project_file::save(p, path), "");
    a.loading = 1;
    a.jobs->send(app::load_project(path));
    a.update();
    EXPECT_EQ(a.loading, 0u);
    EXPECT_EQ(a.status, "Opened " + path);
    EXPECT_EQ(a.project_path, std::optional<std::string>(path));
    EXPECT_EQ(a.session.history.undo_list().size(), 1u) << "a fresh history holding the opened project";
    const auto opened = app::fingerprint(a.project);
    a.edit(app::Edit::Undo);
    EXPECT_EQ(app::fingerprint(a.project), opened) << "nothing before the opened project to go back to";

    a.jobs->send(app::load_project((s.dir / "missing.tdl").string()));
    a.update();
    EXPECT_EQ(a.project_path, std::optional<std::string>(path)) << "a failed load keeps the open project";
    EXPECT_FALSE(a.status.empty());

    app::Imported bad;
    bad.path = "/nowhere/x.wav";
    bad.decoded.error = "x.wav could not be read";
    a.loading = 1;
    a.jobs->send(std::move(bad));
    a.update();
    EXPECT_EQ(a.status, "x.wav could not be read");
    EXPECT_EQ(a.loading, 0u);
}

// Audio files imported by the shell are decoded on a worker and placed by
// the session; what is not audio is refused at once.
TEST(FrameSteps, ImportedFilesAreDecodedAndPlaced) {
    nullapp::Scope s("edits");
    app::App a(s.options());
    setup::project(a).add_track();
    setup::commit(a);
    const std::string wav = (s.dir / "tone.wav").string();
    std::vector<float> tone(24000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * float(std::sin(double(i) * 0.05));
    ASSERT_EQ(app::write_wav(wav, {tone}, 1, 48000), "");
    a.import_files({wav, (s.dir / "notes.txt").string()}, 0, 48000);
    EXPECT_EQ(a.loading, 1u) << "only the audio file is decoded";
    ASSERT_TRUE(wait_for(
        [&] {
            a.update();
            return a.loading == 0;
        },
        5000ms, 2ms));
    ASSERT_EQ(a.project.tracks[0].clips.size(), 1u) << a.status;
    const auto& c = a.project.tracks[0].clips[0];
    EXPECT_EQ(c.start, 48000);
    EXPECT_EQ(a.selected_clips, std::vector<std::uint64_t>{c.id});
    ASSERT_TRUE(a.edit(app::Edit::Undo));
    ASSERT_EQ(a.project.tracks.size(), 1u);
    EXPECT_TRUE(a.project.tracks[0].clips.empty()) << "the import is one undo step";

    a.import_files({(s.dir / "notes.txt").string()}, 0, 0);
    EXPECT_EQ(a.loading, 0u);
    EXPECT_EQ(a.status, "Not an audio file");
}

// The file commands of the window: a song without a file is saved in the
// songs folder under its name, Save as… keeps the old file and writes a new
// one, Open… shows the songs folder; none of them opens the start screen,
// nor do the note editor's commands.
TEST(FileCommands, SaveSaveAsAndOpenAct) {
    nullapp::Scope s("file-commands");
    app::App a(s.quiet());
    setup::project(a).add_track();
    setup::project(a).name = "Night/Drive";
    setup::commit(a);
    const std::filesystem::path songs = start::songs_dir();

    ASSERT_TRUE(a.edit(app::Edit::Save));
    EXPECT_FALSE(a.chooser) << "Save opened the start screen";
    const std::string first = (songs / "Night-Drive.tdl").string();
    EXPECT_EQ(a.project_path, std::optional<std::string>(first));
    EXPECT_EQ(a.status, "Saved " + first);
    const auto back = project_file::load(first);
    ASSERT_TRUE(back.project) << back.error;
    EXPECT_EQ(back.project->tracks.size(), 1u);
    EXPECT_EQ(a.settings.recent.front(), first);
    EXPECT_EQ(a.session.saved_edits, a.session.edits) << "marked saved";

    // Save again writes the same file
    setup::project(a).add_track();
    setup::commit(a);
    ASSERT_TRUE(a.edit(app::Edit::Save));
    EXPECT_EQ(a.project_path, std::optional<std::string>(first));
    EXPECT_EQ(project_file::load(first).project->tracks.size(), 2u);

    // Save as… never replaces a song: a numbered file next to it
    ASSERT_TRUE(a.edit(app::Edit::SaveAs));
    EXPECT_FALSE(a.chooser) << "Save as opened the start screen";
    const std::string second = (songs / "Night-Drive 2.tdl").string();
    EXPECT_EQ(a.project_path, std::optional<std::string>(second));
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));

    ASSERT_TRUE(a.edit(app::Edit::Open));
    EXPECT_FALSE(a.chooser) << "Open opened the start screen";
    EXPECT_EQ(a.status, "Drop a project file from the file manager on the window to open it");

    for (const auto e : {app::Edit::QuantizeNotes, app::Edit::SelectAllNotes, app::Edit::DeleteNotes}) {
        EXPECT_FALSE(a.edit(e));
        EXPECT_FALSE(a.chooser) << int(e);
    }
    ASSERT_TRUE(a.edit(app::Edit::StartScreen));
    EXPECT_TRUE(a.chooser);
}

// A project's name as the file a new song is saved to: one file name in the
// songs folder, never another song's.
TEST(FileCommands, NewSongPaths) {
    nullapp::Scope s("song-paths");
    const std::filesystem::path songs = start::songs_dir();
    const std::pair<const char*, const char*> cases[] = {
        {"Night Drive", "Night Drive.tdl"}, {"", "Untitled.tdl"},       {"   ", "Untitled.tdl"},
        {"../../etc/x", "-..-etc-x.tdl"},    {".hidden", "hidden.tdl"},  {"a\\b:c\td", "a-b-c-d.tdl"},
        {"...", "Untitled.tdl"},             {"  Demo ", "Demo.tdl"},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(app::new_song_path(name), (songs / file).string()) << name;
    std::filesystem::create_directories(songs);
    std::ofstream(songs / "Demo.tdl") << "{}";
    std::ofstream(songs / "Demo 2.tdl") << "{}";
    EXPECT_EQ(app::new_song_path("Demo"), (songs / "Demo 3.tdl").string());
}
