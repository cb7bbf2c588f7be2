/*
 * Drives an editing session through live tempo changes, saving and loading of projects, and audio
 * import, and checks the resulting project together with the exact status text. The session tests
 * each build a fresh session and call entry points such as load_now and import_now, whose results
 * can be checked on the next line. Tests that need files make them in a TempDir, which must
 * outlive their use. Refused actions are compared with the state before them, as they must change
 * nothing. The frame numbers rest on 48000 frames a second, so one beat at 120 BPM is 24000
 * frames.
 */
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "edit_fixture.hpp"
#include "instruments/kinds.hpp"
#include "json/codec.hpp"
#include "model/project_file.hpp"

namespace {

using edfix::add;
using edfix::audio_clip;

namespace fs = std::filesystem;

// One scratch folder per test: the process id keeps parallel runs apart, the test name keeps the
// tests of one run apart. The name comes from current_test_info(), which is null outside a running
// test, so make a TempDir inside a test body, not as a global.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("tdl_edit_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // Write permission is given back first, because one test takes it from the folder and the
    // entries could not be removed without it. The error_code overloads keep a failed cleanup from
    // throwing out of the destructor, which would end the test program.
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
    // Gives a string, so that messages can be built in place: in dir / "bad.tdl" + ": " the slash
    // binds first and the rest is string joining.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

TEST(Tempo, TapsTakeTheMiddleInterval) {
    auto s = edfix::session(0);
    s.project.bpm = 100;
    for (double t : {0.0, 0.5, 1.0, 1.5}) s.tap_tempo(t);
    EXPECT_EQ(s.status, "Tap tempo: 120.0 BPM");
    EXPECT_EQ(s.project.bpm, 120.0);
    // A pause of 2.5 s starts a new series, so the earlier intervals of 0.5 s no longer count.
    s.tap_tempo(4.0);
    EXPECT_EQ(s.status, "Tap tempo: keep tapping");
    // Intervals 0.50, 0.52, 0.48, 0.60: the middle taken is 0.52.
    s.tap_tempo(4.5);
    s.tap_tempo(5.02);
    s.tap_tempo(5.5);
    s.tap_tempo(6.1);
    // Sorted, the intervals are 0.48, 0.50, 0.52 and 0.60; with an even count the upper of the two
    // middle ones is used. 60 / 0.52 = 115.38, rounded to one decimal in the status and in the
    // stored tempo alike.
    EXPECT_EQ(s.status, "Tap tempo: 115.4 BPM");
    EXPECT_DOUBLE_EQ(s.project.bpm, 115.4);
    // Taps 0.1 s apart mean 600 BPM, which is held at the upper limit of 300.
    for (double t = 10; t < 11; t += 0.1) s.tap_tempo(t);
    EXPECT_EQ(s.project.bpm, 300.0);
}

TEST(Tempo, TapThatChangesNothingSaysNothing) {
    auto s = edfix::session(0);
    s.status = "x";
    s.tap_tempo(0);
    // The first tap of a series writes a message of its own, so the marker is set again to show
    // that the second tap writes none.
    s.status = "x";
    const auto steps = s.history.undo_list().size();
    s.tap_tempo(0.5);  // 120.0, already in effect
    EXPECT_EQ(s.status, "x");
    EXPECT_EQ(s.history.undo_list().size(), steps);
}

// Live changes are worked out from the state at the start of the gesture, not from the last live
// value. Beat 2 is frame 48000 at 120 BPM, 64000 at 90 and 96000 at 60; going to 90 and back must
// give exactly 48000, where chained conversions could gather rounding errors. The undo step comes
// with end_tempo_change, so one undo takes back the whole gesture.
TEST(Tempo, AGestureIsOneStepAndRetimesFromItsOrigin) {
    auto s = edfix::session(1);
    add(s, 0, audio_clip(s.project, 48000, 1000));  // beat 2
    s.locator = 96000;                                // beat 4
    s.commit();
    const auto before = app::fingerprint(s.project);
    const auto steps = s.history.undo_list().size();
    s.set_tempo_live(90);
    s.set_tempo_live(120);
    EXPECT_EQ(s.project.tracks[0].clips[0].start, 48000);
    s.set_tempo_live(60);
    EXPECT_EQ(s.project.tracks[0].clips[0].start, 96000);
    EXPECT_EQ(s.locator, 192000);
    EXPECT_EQ(s.history.undo_list().size(), steps) << "nothing commits during the gesture";
    s.end_tempo_change();
    EXPECT_EQ(s.history.undo_list().size(), steps + 1);
    s.undo();
    EXPECT_EQ(app::fingerprint(s.project), before);
    EXPECT_EQ(s.project.bpm, 120);
}

// With no point named, a live tempo goes to whatever governs the playhead. The point sits at beat
// 16: from beat 20 the point itself changes, with 500 held at 300, and from beat 8 the project's
// own tempo changes.
TEST(Tempo, LiveChangesFindThePointInEffectAndClamp) {
    auto s = edfix::session(0);
    app::TempoChange add_point{app::TempoChange::Kind::AddPoint, std::nullopt, 100, 16.0};
    s.change_tempo_live(add_point);
    ASSERT_EQ(s.project.tempo_map.size(), 1u);
    s.play_pos = s.project.at_beat(20);
    s.set_tempo_live(500);
    EXPECT_EQ(s.project.tempo_map[0].bpm, 300);
    EXPECT_EQ(s.project.bpm, 120);
    s.play_pos = s.project.at_beat(8);
    s.set_tempo_live(90);
    EXPECT_EQ(s.project.bpm, 90);
    // A point at beat 0 does not survive tidying.
    s.change_tempo_live({app::TempoChange::Kind::AddPoint, std::nullopt, 70, 0.0});
    EXPECT_EQ(s.project.tempo_map.size(), 1u);
    // Index 0 names the point to change, since the playhead at beat 8 has not reached it.
    s.change_tempo_live({app::TempoChange::Kind::SetRamp, 0, 0, std::nullopt, true, 2});
    EXPECT_TRUE(s.project.tempo_map[0].ramp);
    app::TempoChange clear;
    clear.kind = app::TempoChange::Kind::ClearPoints;
    s.change_tempo_live(clear);
    EXPECT_TRUE(s.project.tempo_map.empty());
    s.end_tempo_change();
    EXPECT_FALSE(s.tempo_gesture());
}

// The playhead keeps its beat, not its frame. Two beats last 1 s at 120 BPM, 2 s at 60 and 0.5 s
// at 240, hence 48000, 96000 and 24000.
TEST(Tempo, StoppedPlayheadStaysOnItsBeat) {
    auto s = edfix::session(0);
    s.play_pos = 48000;  // beat 2
    s.set_tempo_live(60);
    EXPECT_EQ(s.play_pos, 96000);
    s.set_tempo_live(240);
    EXPECT_EQ(s.play_pos, 24000);
}

TEST(Files, SaveRenamesAfterTheFileAndLoadsBack) {
    TempDir dir;
    auto s = edfix::session(2);
    add(s, 0, audio_clip(s.project, 0, 1000));
    const auto path = dir / "My Song.tdl";
    ASSERT_TRUE(s.save_to(path));
    EXPECT_EQ(s.status, "Saved " + path);
    EXPECT_EQ(s.project.name, "My Song");
    EXPECT_EQ(s.path, path);
    // Anything else in the folder would be a leftover of the save, such as a temporary file.
    for (const auto& e : fs::directory_iterator(dir.path)) EXPECT_EQ(e.path().extension(), ".tdl") << e.path();
    app::Session t;
    t.load_now(path);
    EXPECT_EQ(t.status, "Opened " + path);
    EXPECT_EQ(t.project.name, "My Song");
    EXPECT_EQ(t.sel_track, t.project.tracks[0].id);
    EXPECT_EQ(t.history.undo_list().size(), 1u);
    EXPECT_EQ(app::fingerprint(t.project), app::fingerprint(s.project));
}

TEST(Files, AFailedSaveKeepsTheOldFileAndSaysSo) {
    TempDir dir;
    {
        // The writer refuses the project (a source path that is no UTF-8).
        auto s = edfix::session(1);
        const auto path = dir / "song.tdl";
        ASSERT_TRUE(s.save_to(path));
        // The old bytes are kept for comparison: a save that opened the target before it had
        // checked the project would have emptied the file.
        std::ifstream in(path);
        const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        s.project.sources.push_back({s.project.take_id(), "\xff\xfe", "bad", std::nullopt});
        EXPECT_FALSE(s.save_to(path));
        EXPECT_EQ(s.status.rfind("Could not save: ", 0), 0u) << s.status;
        std::ifstream again(path);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
        EXPECT_EQ(s.path, path);
        // The file system refuses: a file stands where the folder should be.
        EXPECT_FALSE(s.save_to(path + "/inner.tdl"));
        EXPECT_EQ(s.status.rfind("Could not save: ", 0), 0u) << s.status;
        EXPECT_EQ(s.path, path) << "the project path stays";
    }
    if (::geteuid() == 0) return;  // root writes into read-only folders
    auto s = edfix::session(1);
    const auto path = dir / "song.tdl";
    ASSERT_TRUE(s.save_to(path));
    const auto old_size = fs::file_size(path);
    // The extra track makes the project differ from the file, so a save that got through would
    // show as a changed size.
    s.project.add_track();
    // Read and execute still let the file be found and measured, while the missing write
    // permission stops entries from being created or replaced. The file is made read-only too, so
    // that writing straight into it fails as well.
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(s.save_to(path));
    EXPECT_EQ(s.status.rfind("Could not save: ", 0), 0u) << s.status;
    EXPECT_EQ(fs::file_size(path), old_size);
}

TEST(Files, RefusedProjectsLoseNothing) {
    TempDir dir;
    struct Case {
        std::string text;
        std::string status_prefix;
    };
    std::string newer;
    {
        model::Project p = model::Project::empty(48000);
        // The version number alone is the ground for refusal here, as the normal writer produces
        // the text. The second case breaks off inside an array; the third is not valid UTF-8 and
        // is reported under its path.
        p.version = 2;
        model::write_project_json(p, newer);
    }
    const Case cases[] = {{newer, "This project was made by a newer version"},
                          {"{\"version\": 1, \"tracks\": [", "Not a readable project: "},
                          {"\xff\xfe", dir / "bad.tdl" + ": "}};
    for (const auto& c : cases) {
        const auto path = dir / "bad.tdl";
        std::ofstream(path, std::ios::binary) << c.text;
        auto s = edfix::session(3);
        // The rename is committed so that the session holds work which a wrongly applied load
        // would lose; the fingerprint and the number of undo steps would then differ.
        s.project.tracks[0].name = "Keep me";
        s.commit();
        const auto print = app::fingerprint(s.project);
        const auto steps = s.history.undo_list().size();
        s.load_now(path);
        // Starting at position 0, rfind can match at the beginning alone, so this is a test for a
        // prefix.
        EXPECT_EQ(s.status.rfind(c.status_prefix, 0), 0u) << s.status;
        EXPECT_EQ(app::fingerprint(s.project), print);
        EXPECT_EQ(s.history.undo_list().size(), steps);
        EXPECT_EQ(s.busy, 0u);
    }
    // A folder as a project.
    auto s = edfix::session(1);
    s.load_now(dir.path.string());
    EXPECT_EQ(s.project.tracks.size(), 1u);
    EXPECT_FALSE(s.status.empty());
}

TEST(Files, VersionsZeroAndOneOpenMissingSourcesAreListedAndOverlapsRepaired) {
    TempDir dir;
    for (std::uint32_t version : {0u, 1u}) {
        model::Project p = model::Project::empty(48000);
        p.version = version;
        p.add_track();
        p.sources.push_back({p.take_id(), "", "Drums", std::nullopt});
        p.sources.push_back({p.take_id(), "", "Bass", std::nullopt});
        p.sources.push_back({p.take_id(), "audio/take.wav", "take", std::nullopt});
        auto a = audio_clip(p, 0, 1000);
        auto b = audio_clip(p, 500, 1000);
        p.tracks[0].clips = {a, b};  // overlapping, as a file may hold them
        fs::create_directories(dir.path / "audio");
        app::write_wav_float(dir / "audio/take.wav", {std::vector<float>(100, 0.25f)}, 48000);
        const auto path = dir / "v.tdl";
        ASSERT_EQ(project_file::save(p, path), "");
        app::Session s;
        s.load_now(path);
        EXPECT_EQ(s.status, "Opened, but 2 file(s) are missing: Drums (generated), Bass (generated)");
        ASSERT_EQ(s.project.tracks[0].clips.size(), 2u);
        // The clips cover 0 to 1000 and 500 to 1500. Loading keeps both and cuts the earlier one
        // where the later begins, which leaves it 500 frames.
        EXPECT_EQ(s.project.tracks[0].clips[0].len, 500);
        // Ids survive saving and loading, so an id from p finds the audio in the loaded session.
        // The file itself is found by its path relative to the project's folder.
        EXPECT_EQ(s.project.decoded_audio.at(p.sources[2].id)->frames(), 100u);
    }
}

TEST(Files, NewProjectAndTemplates) {
    TempDir dir;
    auto s = edfix::session(2);
    s.path = "/x.tdl";
    s.locator = 5;
    s.new_project();
    EXPECT_EQ(s.status, "New project");
    EXPECT_TRUE(s.project.tracks.empty());
    EXPECT_FALSE(s.path);
    EXPECT_EQ(s.locator, 0);
    model::Project t = model::Project::empty(48000);
    t.add_track();
    t.add_track();
    t.tracks[1].arm = true;
    t.name = "Band";
    ASSERT_EQ(project_file::save(t, dir / "Band.tdl"), "");
    // This makes the next load use the file as a starting point: its tracks come in, but the
    // project is called Untitled and has no path, so it is not tied to the template file. The
    // second track is armed in the file; afterwards the first is armed and the second is not.
    s.template_next = true;
    s.load_now(dir / "Band.tdl");
    EXPECT_EQ(s.status, "New project from the template Band");
    EXPECT_EQ(s.project.name, "Untitled");
    EXPECT_FALSE(s.path);
    EXPECT_TRUE(s.project.tracks[0].arm);
    EXPECT_FALSE(s.project.tracks[1].arm);
}

TEST(Import, RefusesFoldersSpecialFilesAndOversizedFiles) {
    TempDir dir;
    const auto big = dir / "big.wav";
    std::ofstream(big) << std::string(4096, 'x');
    struct Case {
        std::string path;
        std::uintmax_t cap;
        std::string says;
    };
    // big.wav appears twice: its 4096 bytes exceed a cap of 1024, while under the normal cap it
    // gets as far as decoding and fails there, because it holds nothing but the letter x.
    const Case cases[] = {{dir.path.string(), app::kAudioFileCap, " is a folder, not an audio file"},
                          {"/dev/null", app::kAudioFileCap, " is not a regular file"},
                          {big, 1024, " is too large to import"},
                          {dir / "none.wav", app::kAudioFileCap, ": the file does not exist"},
                          {big, app::kAudioFileCap, big + ": "}};
    for (const auto& c : cases) {
        const auto d = app::decode_audio(c.path, 48000, c.cap);
        EXPECT_FALSE(d.audio) << c.path;
        EXPECT_NE(d.error.find(c.says), std::string::npos) << d.error;
    }
}

// Decoding a list must give what decoding each file alone gives, in the order of the paths.
// Lengths grow from 3000 to 10000 frames and the samples depend on k, so a result in the wrong
// slot would not match.
TEST(Import, ManyFilesDecodeAsOneByOneAndAFileListedTwiceIsShared) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int k = 0; k < 11; ++k) {
        std::vector<float> l(3000 + 700 * k), r(l.size());
        for (std::size_t i = 0; i < l.size(); ++i) {
            // The remainder runs from 0 to 2000, so samples lie between -1 and 1: a remainder of
            // 500 gives -0.5 on the left and 0.25 on the right, and swapped channels would show.
            l[i] = float((i * 7919 + k * 31) % 2001) / 1000.0f - 1.0f;
            r[i] = -0.5f * l[i];
        }
        paths.push_back(dir / ("f" + std::to_string(k) + ".wav"));
        // every third file at another rate, so that some are converted
        ASSERT_EQ(app::write_wav_float(paths.back(), {l, r}, k % 3 == 0 ? 44100 : 48000), "");
    }
    paths.push_back(dir / "missing.wav");
    paths.push_back(paths[4]);
    const auto all = app::decode_audio_all(paths, 48000);
    ASSERT_EQ(all.size(), paths.size());
    // Stops before the last two entries, the missing file at index 11 and the repeat of paths[4]
    // at index 12, which are checked below.
    for (std::size_t i = 0; i + 2 < paths.size(); ++i) {
        const auto one = app::decode_audio(paths[i], 48000);
        ASSERT_TRUE(one.audio && all[i].audio) << paths[i];
        EXPECT_EQ(all[i].audio->name, one.audio->name);
        EXPECT_EQ(all[i].audio->channels, one.audio->channels) << paths[i];
        EXPECT_EQ(all[i].audio->peaks, one.audio->peaks);
    }
    EXPECT_FALSE(all[11].audio);
    EXPECT_NE(all[11].error.find("does not exist"), std::string::npos) << all[11].error;
    // Equal pointers, not just equal samples, show that the repeated file holds no second copy of
    // its audio.
    EXPECT_EQ(all[12].audio.get(), all[4].audio.get());
    EXPECT_TRUE(app::decode_audio_all({}, 48000).empty());
}

TEST(Files, SourcesOfOneFileShareTheirAudioAndMissingOnesKeepTheirOrder) {
    TempDir dir;
    model::Project p = model::Project::empty(48000);
    p.add_track();
    ASSERT_EQ(app::write_wav_float(dir / "a.wav", {std::vector<float>(200, 0.5f)}, 48000), "");
    p.sources.push_back({p.take_id(), "a.wav", "a", std::nullopt});
    p.sources.push_back({p.take_id(), "gone.wav", "gone", std::nullopt});
    p.sources.push_back({p.take_id(), "", "Synth", std::nullopt});
    p.sources.push_back({p.take_id(), "a.wav", "a again", std::nullopt});
    ASSERT_EQ(project_file::save(p, dir / "s.tdl"), "");
    const auto loaded = app::load_project(dir / "s.tdl");
    ASSERT_TRUE(loaded.project);
    EXPECT_EQ(loaded.missing, (std::vector<std::string>{"gone", "Synth (generated)"}));
    const auto& table = loaded.project->decoded_audio;
    // Four sources give two entries: the two on a.wav have ids of their own but share one buffer,
    // and the two without audio get no entry.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at(p.sources[0].id)->frames(), 200u);
    EXPECT_EQ(table.at(p.sources[3].id).get(), table.at(p.sources[0].id).get());
}

TEST(Files, UnreadableSourcesAreToldApartFromMissingOnes) {
    TempDir dir;
    model::Project p = model::Project::empty(48000);
    p.add_track();
    std::ofstream(dir / "notes.wav") << "these are words, not audio";
    p.sources.push_back({p.take_id(), "notes.wav", "notes", std::nullopt});
    p.sources.push_back({p.take_id(), "gone.wav", "gone", std::nullopt});
    ASSERT_EQ(project_file::save(p, dir / "s.tdl"), "");
    app::LoadedProject loaded = app::load_project(dir / "s.tdl");
    ASSERT_TRUE(loaded.project);
    EXPECT_EQ(loaded.missing, (std::vector<std::string>{"gone"}));
    ASSERT_EQ(loaded.unreadable.size(), 1u);
    EXPECT_EQ(loaded.unreadable[0].rfind("notes (not a readable audio file (", 0), 0u) << loaded.unreadable[0];
    EXPECT_EQ(loaded.unreadable[0].find("System error"), std::string::npos) << loaded.unreadable[0];
    EXPECT_EQ(loaded.unreadable[0].find(dir.path.string()), std::string::npos) << "the reason names no path";
    const std::string status = app::opened_status(loaded);
    EXPECT_EQ(status, "Opened, but 1 file(s) are missing: gone; 1 file(s) could not be read: " + loaded.unreadable[0]);
    // Emptying one list at a time takes the status through its other forms, down to the plain
    // message with the path.
    loaded.missing.clear();
    EXPECT_EQ(app::opened_status(loaded), "Opened, but 1 file(s) could not be read: " + loaded.unreadable[0]);
    loaded.unreadable.clear();
    EXPECT_EQ(app::opened_status(loaded), "Opened " + loaded.path);
}

TEST(Import, FileLandsOnTheTargetTrackAndNamesIt) {
    TempDir dir;
    const auto wav = dir / "Guitar.wav";
    ASSERT_EQ(app::write_wav_float(wav, {std::vector<float>(24000, 0.1f), std::vector<float>(24000, 0.1f)}, 48000), "");
    auto s = edfix::session(1);
    // Index 2 lies past the end of a project with one track, so tracks are added until it exists,
    // three in all. 24000 frames at 48000 a second are the 0.5 s of the status.
    s.import_now(wav, app::ImportTarget{2, 4800});
    EXPECT_EQ(s.status, "Imported Guitar (0.5 s)");
    ASSERT_EQ(s.project.tracks.size(), 3u);
    EXPECT_EQ(s.project.tracks[2].name, "Guitar");
    ASSERT_EQ(s.project.tracks[2].clips.size(), 1u);
    EXPECT_EQ(s.project.tracks[2].clips[0].start, 4800);
    EXPECT_EQ(s.project.tracks[2].clips[0].len, 24000);
    EXPECT_EQ(s.sel_clips, std::set<std::uint64_t>{s.project.tracks[2].clips[0].id});
    // A 44.1 kHz file comes in at the project's rate.
    const auto other = dir / "Other.wav";
    app::write_wav_float(other, {std::vector<float>(44100, 0.1f)}, 44100);
    s.import_now(other, std::nullopt);
    EXPECT_EQ(s.status, "Imported Other (1.0 s)");
    EXPECT_EQ(s.project.decoded_audio.at(s.project.sources.back().id)->frames(), 48000u);
}

TEST(Import, TargetsThatCannotTakeAudio) {
    auto s = edfix::session(4);
    s.project.tracks[0].folder = model::Folder{};
    s.project.tracks[1].automates = model::NodeMaster{};
    s.project.tracks[2].instrument = instrument::Instrument::of(synth::SynthParams::defaults());
    s.project.tracks[3].instrument = instrument::Instrument{};
    s.project.tracks[3].instrument->data.kind = "Tutora";
    struct Case {
        std::size_t track;
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {0, "a.wav", "That is a folder: drop the file on a track inside it"},
        {1, "a.wav", "That row is automation for a bus or the master: drop audio on a track"},
        {2, "a.wav", "Ferrovox makes its own sound; drop samples on an audio, Plyra or Padmora track"},
        {3, "a.wav", "Tutora plays SFZ and SoundFont instruments; drop a .sfz or .sf2 file on it"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(s.import(c.path, app::ImportTarget{c.track, 0}));
        EXPECT_EQ(s.status, c.says);
    }
    // Refusals happen before a job is counted, so there is nothing left to wait for.
    EXPECT_EQ(s.busy, 0u);
    s.import_now("/banks/Strings.SF2", app::ImportTarget{3, 0});
    const auto* name = s.project.tracks[3].instrument->data.settings.find("name");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text, "Strings");
    // This route takes audio files alone: even an .sf2, accepted above as a drop on Tutora, gives
    // no job.
    EXPECT_EQ(s.import_many({"x.sf2", "y.txt"}, 0, 0).size(), 0u);
    EXPECT_EQ(s.status, "Not an audio file");
}

// A sample file dropped on an instrument that makes its own sound is refused
// in the words of the instrument's kind, or by the name it is shown under.
TEST(Import, EachKindThatMakesItsOwnSoundSaysWhy) {
    struct Case {
        const char* kind;
        const char* settings;
        const char* says;  // before the hint where samples go
    };
    // Gear is shown by its model and not by its kind, so the setting 1 reads as Tarn Fell 2x.
    // Harpsichord is a kind the program does not know and falls back on its own name.
    const Case cases[] = {
        {"Ferrovox", "{}", "Ferrovox makes its own sound"},
        {"Kestrin", R"({"rom":""})", "Kestrin makes its own sound"},
        {"Gear", R"({"gear":"Starwell","rom":""})", "Starwell II makes its own sound"},
        {"Gear", R"({"gear":1})", "Tarn Fell 2x makes its own sound"},
        {"External", "{}", "An external instrument plays your hardware"},
        {"AudioUnit", "{}", "Audio Unit makes its own sound"},
        {"Briskbeat", "{}", "Briskbeat synthesizes every sound"},
        {"BriskBass", "{}", "BriskBass synthesizes its strings"},
        {"BriskKeys", "{}", "BriskKeys synthesizes its pianos"},
        {"BriskGuitar", "{}", "BriskGuitar synthesizes its strings"},
        {"BriskAir", "{}", "BriskAir synthesizes its wind instruments"},
        {"Skyrell", "{}", "Skyrell paints its sound from light"},
        {"Ringmoss", "{}", "Ringmoss is a synthesizer"},
        {"Harpsichord", "{}", "Harpsichord makes its own sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto s = edfix::session(1);
        // The kind's default record, or the settings the case names; a kind
        // this program does not know is kept as named.
        instrument::Instrument inst;
        inst.data.kind = c.kind;
        if (std::string_view(c.settings) != "{}") {
            ASSERT_EQ(json::read_document(std::string("{\"") + c.kind + "\":" + c.settings + "}", inst), "");
        }
        s.project.tracks[0].instrument = std::move(inst);
        EXPECT_FALSE(s.import("a.wav", app::ImportTarget{0, 0}));
        EXPECT_EQ(s.status, std::string(c.says) + "; drop samples on an audio, Plyra or Padmora track");
    }
}

TEST(Import, BetweenTracksInsideAFolder) {
    auto s = edfix::session(3);
    // The order is now track, folder, member, member, so index 2 lies inside the folder and tracks
    // inserted there take it as their parent.
    const auto f = s.project.make_folder({s.project.tracks[1].id, s.project.tracks[2].id}, "F", false);
    const auto jobs = s.import_between({"/x/a.wav", "/x/b.txt", "/x/c.flac"}, 2, 0);
    // The text file is dropped and leaves no gap: the audio files get new tracks at 2 and 3, which
    // makes 4 + 2 = 6 tracks.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].second.track, 3u);
    EXPECT_EQ(s.project.tracks.size(), 6u);
    EXPECT_EQ(s.project.tracks[2].parent, f);
    EXPECT_EQ(s.project.tracks[3].parent, f);
    EXPECT_EQ(s.busy, 2u);
    // Each applied result takes one off the busy count, even a failed one: the test creates none
    // of these files.
    for (auto& [path, target] : jobs) s.apply_imported(app::import_file(path, target, 48000, false));
    EXPECT_EQ(s.busy, 0u);
}

}  // namespace
