// Results of background work applied by the frame: project loads (from a
// real worker and as scripted results), imports and time-stretch renders.
#include <gtest/gtest.h>

#include <chrono>

#include "edit/live_cmd.hpp"
#include "model/project_file.hpp"
#include "null_app.hpp"
#include "wait_for.hpp"
#include "support/project_setup.hpp"
#include "support/env.hpp"

using namespace std::chrono_literals;

namespace {

std::shared_ptr<const model::Audio> seconds_of_audio(const std::string& name, double seconds, std::uint32_t rate = 48000) {
    return std::make_shared<const model::Audio>(
        model::Audio::make(name, {std::vector<float>(std::size_t(seconds * rate), 0.25f)}));
}

}  // namespace

TEST(Jobs, AProjectFileIsReadOnAWorkerAndOpened) {
    nullapp::Scope s("jobs");
    app::App a(s.options());
    model::Project p = model::Project::make(48000);
    p.name = "Song";
    const std::string path = (s.dir / "song.tdl").string();
    ASSERT_EQ(project_file::save(p, path), "");
    a.shared->playing.store(true);
    a.locator = 500;
    a.selected_clips = {9};
    a.load(path);
    EXPECT_EQ(a.loading, 1u);
    ASSERT_TRUE(wait_for(
        [&] {
            a.update();
            return a.loading == 0;
        },
        5000ms, 2ms));
    EXPECT_EQ(a.status, "Opened " + path);
    EXPECT_EQ(a.project_path, path);
    EXPECT_EQ(a.project.name, "Song");
    EXPECT_FALSE(a.shared->playing.load()) << "the transport stops";
    EXPECT_EQ(a.locator, 0);
    EXPECT_TRUE(a.selected_clips.empty());
    EXPECT_EQ(a.selected_track, a.project.tracks.front().id);

    a.load((s.dir / "missing.tdl").string());
    ASSERT_TRUE(wait_for(
        [&] {
            a.update();
            return a.loading == 0;
        },
        5000ms, 2ms));
    EXPECT_NE(a.status.find("missing.tdl"), std::string::npos) << a.status;
    EXPECT_EQ(a.project.name, "Song") << "a failed load keeps the open project";
}

TEST(Jobs, LoadedResultsTemplatesRatesAndOrder) {
    nullapp::Scope s("jobs");
    app::App a(s.options());
    ASSERT_TRUE(a.audio);
    // Two results in one frame: both applied, in arrival order; the counter never goes below zero.
    a.loading = 1;
    app::LoadedProject first, second;
    first.error = "first";
    second.error = "second";
    a.jobs->send(std::move(first));
    a.jobs->send(std::move(second));
    a.update();
    EXPECT_EQ(a.status, "second");
    EXPECT_EQ(a.loading, 0u);

    // The same rate leaves the output running; another rate restarts it.
    a.output_error = "marker";
    a.jobs->send(app::LoadedProject{.project = model::Project::empty(48000), .path = "/x/a.tdl"});
    a.update();
    EXPECT_EQ(a.output_error, std::optional<std::string>("marker"));
    EXPECT_FALSE(a.selected_track) << "a project without tracks selects none";
    a.jobs->send(app::LoadedProject{.project = model::Project::empty(44100), .missing = {"kick.wav", "snare.wav"}, .path = "/x/b.tdl"});
    a.update();
    EXPECT_FALSE(a.output_error) << "the output was started again";
    EXPECT_EQ(a.status, "Opened, but 2 file(s) are missing: kick.wav, snare.wav");

    // A template: no path, named Untitled, its first ordinary track armed alone.
    model::Project t = model::Project::make(44100);
    for (auto& tr : t.tracks) tr.arm = true;
    t.tracks[0].folder = model::Folder{};
    a.load_as_template = true;
    a.jobs->send(app::LoadedProject{.project = t, .path = "/templates/Band.demo.tdl"});
    a.update();
    EXPECT_FALSE(a.load_as_template);
    EXPECT_FALSE(a.project_path);
    EXPECT_EQ(a.project.name, "Untitled");
    EXPECT_EQ(a.status, "New project from the template Band.demo");
    EXPECT_EQ(a.selected_track, a.project.tracks[1].id);
    for (std::size_t i = 0; i < a.project.tracks.size(); ++i)
        EXPECT_EQ(a.project.tracks[i].arm, i == 1) << "the folder is skipped; every other track is disarmed";
    s.host->step(2);
}

TEST(Jobs, ImportsPlaceClipsAndNameTracks) {
    nullapp::Scope s("jobs");
    app::App a(s.options());
    setup::project(a).tracks.clear();
    a.loading = 3;
    // Onto index 2 of an empty project: the missing tracks are made.
    a.jobs->send(app::job::Imported{2, 48000, "/s/pad.wav", seconds_of_audio("pad", 2.0), std::nullopt});
    a.update();
    ASSERT_EQ(a.project.tracks.size(), 3u);
    EXPECT_EQ(a.status, "Imported pad (2.0 s)");
    const auto& c = a.project.tracks[2].clips.at(0);
    EXPECT_EQ(c.start, 48000);
    EXPECT_EQ(c.len, 96000);
    EXPECT_EQ(a.selected_clips, std::vector<std::uint64_t>{c.id});
    EXPECT_EQ(a.project.tracks[2].name, "pad") << "an \"Audio \" track holding only this source takes its name";

    // A drum loop at 120 BPM in a 100 BPM song lasts 1.2 times as long.
    setup::project(a).bpm = 100;
    setup::project(a).tracks[0].name = "Audio3";
    a.jobs->send(app::job::Imported{0, 0, "/s/loop.wav", seconds_of_audio("loop", 1.0),
                                    app::job::Analysis{120.0, {0, 12000, 24000}}});
    a.update();
    EXPECT_EQ(a.status, "Imported loop (1.0 s, a 120.0 BPM drum loop following the song's 100.0 BPM in 3 slices)");
    const auto& l = a.project.tracks[0].clips.at(0);
    EXPECT_EQ(l.len, 57600);
    ASSERT_TRUE(l.warp);
    EXPECT_EQ(l.warp->bpm, 120.0);
    EXPECT_EQ(a.project.tracks[0].name, "Audio3");

    a.jobs->send(app::job::Imported{0, 0, "/s/bad.wav", std::string("bad.wav is not an audio file"), std::nullopt});
    a.update();
    EXPECT_EQ(a.status, "bad.wav is not an audio file");
    EXPECT_EQ(a.loading, 0u);
}

TEST(Jobs, AStretchRenderForADeletedClipIsPruned) {
    nullapp::Scope s("jobs");
    app::App a(s.options());
    a.replan = false;
    a.jobs->send(app::job::Stretched{seconds_of_audio("r", 0.1), 1234});
    a.update();
    EXPECT_TRUE(a.project.stretched_audio.empty()) << "no clip wants key 1234";
}

// Start-up switches of scripted runs: live mode, the dock's editor, a track
// being renamed, and a project opened through the job channel.
TEST(Jobs, ScriptedStartSwitches) {
    nullapp::Scope s("jobs");
    app::App::Options o = s.options();
    o.start_audio = false;
    app::App a(std::move(o));
    model::Project p = model::Project::make(48000);
    p.name = "Scripted";
    const std::string path = (s.dir / "scripted.tdl").string();
    ASSERT_EQ(project_file::save(p, path), "");
    testenv::set("TDL_LIVE", "", 1);
    testenv::set("TDL_VIEW", "clip", 1);
    testenv::set("TDL_RENAME", "1", 1);
    testenv::set("TDL_LOAD", path.c_str(), 1);
    const auto tracks = a.project.tracks.size();
    a.scripted_start();
    for (const char* v : {"TDL_LIVE", "TDL_VIEW", "TDL_RENAME", "TDL_LOAD"}) testenv::unset(v);
    EXPECT_TRUE(live::on());
    live::set_on(a.session, false);
    EXPECT_EQ(a.dock_view, 1);
    EXPECT_EQ(a.editor_page, 3);
    ASSERT_EQ(a.project.tracks.size(), tracks + 1);
    EXPECT_TRUE(a.renaming);
    EXPECT_EQ(a.selected_track, a.project.tracks.back().id);
    EXPECT_TRUE(a.project.tracks.back().arm);
    ASSERT_TRUE(wait_for(
        [&] {
            a.update();
            return a.loading == 0;
        },
        5000ms, 2ms));
    EXPECT_EQ(a.project.name, "Scripted");
}

// A scripted import and the track renamed at start-up each get a track of
// their own (the file lands when it is decoded), and the renamed track is
// both the selected track and the channel in focus.
TEST(Jobs, AScriptedImportAndTheRenamedTrackKeepTheirOwnTracks) {
    nullapp::Scope s("jobs");
    app::App::Options o = s.options();
    o.start_audio = false;
    app::App a(std::move(o));
    const std::string wav = (s.dir / "hit.wav").string();
    ASSERT_EQ(app::write_wav_float(wav, {std::vector<float>(4800, 0.25f)}, 48000), "");
    const auto tracks = a.project.tracks.size();
    testenv::set("TDL_IMPORT", wav.c_str(), 1);
    testenv::set("TDL_RENAME", "", 1);
    a.scripted_start();
    testenv::unset("TDL_IMPORT");
    testenv::unset("TDL_RENAME");
    ASSERT_TRUE(wait_for(
        [&] {
            a.update();
            return a.loading == 0;
        },
        5000ms, 2ms));
    ASSERT_EQ(a.project.tracks.size(), tracks + 2);
    const auto& renamed = a.project.tracks[tracks];
    const auto& imported = a.project.tracks[tracks + 1];
    EXPECT_TRUE(renamed.clips.empty());
    EXPECT_EQ(imported.clips.size(), 1u);
    EXPECT_TRUE(a.renaming);
    EXPECT_EQ(a.selected_track, renamed.id);
    ASSERT_TRUE(a.focus.has_value());
    EXPECT_EQ(*a.focus, model::Node(model::NodeTrack{renamed.id}));
}

// Two switches of scripted runs act on an imported clip when it lands: one
// shows it in the lower dock's editor, the other slices it into a Padmora
// (a clip that does not follow the song tempo is refused in plain words).
TEST(Jobs, ScriptedSwitchesActOnAnImportedClip) {
    struct Case {
        const char* variable;
        bool clip_editor;
        std::string status_start;
    };
    const std::vector<Case> cases{
        {"TDL_NOTHING_HERE", false, "Imported hit"},
        {"TDL_OPENCLIP", true, "Imported hit"},
        {"TDL_TOKIT", false, "Only a region that follows the song tempo is sliced"},
    };
    for (const Case& c : cases) {
        nullapp::Scope s("jobs");
        app::App::Options o = s.options();
        o.start_audio = false;
        app::App a(std::move(o));
        a.dock_open = false;
        const std::string wav = (s.dir / "hit.wav").string();
        ASSERT_EQ(app::write_wav_float(wav, {std::vector<float>(4800, 0.25f)}, 48000), "");
        testenv::set(c.variable, "", 1);
        a.import_files({wav}, a.project.tracks.size(), 0);
        const bool landed = wait_for(
            [&] {
                a.update();
                return a.loading == 0;
            },
            5000ms, 2ms);
        testenv::unset(c.variable);
        ASSERT_TRUE(landed) << c.variable;
        ASSERT_EQ(a.selected_clips.size(), 1u) << c.variable;
        EXPECT_EQ(a.dock_open && a.dock_view == 1 && a.editor_page == 3, c.clip_editor) << c.variable;
        EXPECT_EQ(a.status.rfind(c.status_start, 0), 0u) << c.variable << ": " << a.status;
    }
}
