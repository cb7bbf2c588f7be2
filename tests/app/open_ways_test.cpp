// Every way of opening a song reads its audio: File > Open, a project named
// on the command line and an autosave restored from the start screen all
// decode the sources (relative paths from the folder of the song's own
// file), and say which are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include <sndfile.h>
#include <unistd.h>

#include "export/job.hpp"
#include "model/project_file.hpp"
#include "null_app.hpp"
#include "wait_for.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t TONE_SOURCE = 700;
constexpr std::size_t TONE_FRAMES = 24000;

// A song in `dir` whose one clip plays "audio/tone.wav" (half a second of a
// 0.5 sine beside it), named by a relative path; the autosave copy of it
// holds the same record.
model::Project song_with_tone(const fs::path& dir) {
    fs::create_directories(dir / "audio");
    std::vector<float> tone(TONE_FRAMES);
    for (std::size_t i = 0; i < TONE_FRAMES; ++i) tone[i] = 0.5f * std::sin(6.2831853f * 440.0f * float(i) / 48000.0f);
    EXPECT_EQ(app::write_wav_float((dir / "audio" / "tone.wav").string(), {tone, tone}, 48000), "");
    model::Project p = model::Project::make(48000);
    p.name = "Tone";
    p.sources.push_back({TONE_SOURCE, "audio/tone.wav", "tone", std::nullopt});
    model::Clip c;
    c.id = 701;
    c.source = TONE_SOURCE;
    c.name = "tone";
    c.len = std::int64_t(TONE_FRAMES);
    p.tracks[0].clips.push_back(c);
    p.next_id = 800;
    return p;
}

// Takes jobs until nothing is loading (ten seconds at most).
bool opened_all(app::App& a) {
    return wait_for(
        [&] {
            a.update();
            return a.loading == 0;
        },
        10000ms, 2ms);
}

// The loudest sample of the stem of the song's first track, exported as it is open.
float stem_peak(const app::App& a, const fs::path& folder) {
    exporter::Opts o;
    o.name = "Tone";
    o.prefs.what = exporter::What::Stems;
    o.prefs.bits = 32;
    o.prefs.tail = 0;
    o.prefs.folder = folder.string();
    o.stems = {a.project.tracks[0].id};
    const auto written = exporter::run(exporter::prepare(a.project, o));
    const auto* paths = std::get_if<std::vector<std::string>>(&written);
    if (!paths || paths->size() != 1) return -1;
    SF_INFO info{};
    SNDFILE* f = sf_open(paths->front().c_str(), SFM_READ, &info);
    if (!f) return -1;
    std::vector<float> v(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(f, v.data(), info.frames);
    sf_close(f);
    float peak = 0;
    for (float x : v) peak = std::max(peak, std::fabs(x));
    return peak;
}

std::size_t tone_frames(const app::App& a) {
    const auto it = a.project.decoded_audio.find(TONE_SOURCE);
    return it == a.project.decoded_audio.end() || !it->second ? 0 : it->second->frames();
}

}  // namespace

TEST(OpenWays, EveryWayOfOpeningASongDecodesItsAudio) {
    enum class Way { FileOpen, CommandLine, Restore };
    for (const Way way : {Way::FileOpen, Way::CommandLine, Way::Restore}) {
        SCOPED_TRACE(int(way));
        nullapp::Scope s("open-ways");
        const fs::path song_dir = s.dir / "songs";
        const std::string song = (song_dir / "Tone.tdl").string();
        const model::Project p = song_with_tone(song_dir);
        ASSERT_EQ(project_file::save(p, song), "");
        app::App a(s.quiet());
        switch (way) {
            case Way::FileOpen: a.load(song); break;
            case Way::CommandLine: a.open_at_start(song); break;
            case Way::Restore: {
                // the copy lives in the autosave folder, far from the song's audio
                fs::create_directories(autosave::dir());
                autosave::Found f;
                f.path = autosave::dir() + "/4100000.tdl";
                f.meta_path = autosave::dir() + "/4100000.json";
                f.meta = {4100000, song, "Tone", autosave::wall_seconds(), false, false};
                ASSERT_EQ(project_file::save(p, f.path), "");
                ASSERT_EQ(project_file::write_file_atomic(f.meta_path, autosave::meta_json(f.meta)), "");
                a.restore_autosave(f);
                break;
            }
        }
        ASSERT_TRUE(opened_all(a));
        EXPECT_EQ(tone_frames(a), TONE_FRAMES) << a.status;
        EXPECT_EQ(a.status.find("missing"), std::string::npos) << a.status;
        EXPECT_EQ(a.project_path, song);
        // what opened plays: the track's stem is the tone, not silence
        EXPECT_NEAR(stem_peak(a, s.dir / "exports"), 0.5f, 0.02f);
        if (way == Way::Restore) {
            EXPECT_EQ(a.status, "Restored from the autosave: save it to keep it");
            EXPECT_FALSE(fs::exists(autosave::dir() + "/4100000.tdl")) << "a restored copy is taken in";
            EXPECT_TRUE(a.autosave_state.saved_edits != a.revision) << "a restored song counts as unsaved";
        } else {
            EXPECT_EQ(a.status, "Opened " + song);
        }
    }
}

TEST(OpenWays, ARestoredSongNamesTheSourcesItCouldNotFind) {
    nullapp::Scope s("open-ways");
    const fs::path song_dir = s.dir / "songs";
    const std::string song = (song_dir / "Tone.tdl").string();
    model::Project p = song_with_tone(song_dir);
    fs::remove(song_dir / "audio" / "tone.wav");
    fs::create_directories(autosave::dir());
    autosave::Found f;
    f.path = autosave::dir() + "/4100001.tdl";
    f.meta_path = autosave::dir() + "/4100001.json";
    f.meta = {4100001, song, "Tone", autosave::wall_seconds(), false, false};
    ASSERT_EQ(project_file::save(p, f.path), "");
    app::App a(s.quiet());
    a.restore_autosave(f);
    ASSERT_TRUE(opened_all(a));
    EXPECT_EQ(tone_frames(a), 0u);
    EXPECT_EQ(a.status, "Restored from the autosave: save it to keep it; but 1 file(s) are missing: tone");
    EXPECT_EQ(a.project.tracks[0].clips.size(), 1u) << "the clip stays without its audio";
}

// Another program cuts the song's file short while the window has it open:
// the window goes on, the export plays what is left, and the status line
// says once that the file changed on disk.
TEST(OpenWays, AFileCutShortWhileOpenIsToldOnce) {
    nullapp::Scope s("open-ways");
    const fs::path song_dir = s.dir / "songs";
    const std::string song = (song_dir / "Tone.tdl").string();
    ASSERT_EQ(project_file::save(song_with_tone(song_dir), song), "");
    app::App a(s.quiet());
    a.load(song);
    ASSERT_TRUE(opened_all(a));
    ASSERT_EQ(a.status, "Opened " + song);
    const auto audio = a.project.decoded_audio.at(TONE_SOURCE);
    ASSERT_TRUE(audio && audio->pcm) << "the file is read in place";
    // Keeps the header and the first quarter of the samples.
    const fs::path file = song_dir / "audio" / "tone.wav";
    const auto data = std::uintptr_t(audio->pcm->data) % std::uintptr_t(::sysconf(_SC_PAGESIZE));
    ASSERT_EQ(::truncate(file.c_str(), off_t(data + TONE_FRAMES / 4 * audio->pcm->stride)), 0);
    EXPECT_NEAR(stem_peak(a, s.dir / "exports"), 0.5f, 0.02f);
    EXPECT_EQ(audio->at(0, TONE_FRAMES - 1), 0.0f);
    a.update();
    EXPECT_EQ(a.status, "tone.wav changed on disk while the song was open; its missing part plays as silence.");
    a.status.clear();
    for (int i = 0; i < 3; ++i) a.update();
    EXPECT_EQ(a.status, "") << "told once";
}

// File > New project starts from the default template while its file is
// there, as an untitled song with the template's tracks; when the file is
// gone it starts an empty project.
TEST(OpenWays, NewProjectStartsFromTheDefaultTemplateWhileItIsThere) {
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present);
        nullapp::Scope s("open-ways");
        const std::string tpl = (s.dir / "templates" / "Band.tdl").string();
        fs::create_directories(s.dir / "templates");
        model::Project t = model::Project::make(48000);
        t.name = "Band";
        t.tracks[0].name = "Lead vocal";
        if (present) {
            ASSERT_EQ(project_file::save(t, tpl), "");
        }
        app::App a(s.quiet());
        ASSERT_TRUE(opened_all(a));
        a.settings.default_template = tpl;
        a.project_path = (s.dir / "old.tdl").string();
        a.edit(app::Edit::NewProject);
        if (present) {
            EXPECT_EQ(a.status, "Opening " + tpl + "\u2026") << "the load is under way";
            EXPECT_EQ(a.loading, 1u);
        }
        ASSERT_TRUE(opened_all(a));
        EXPECT_FALSE(a.project_path);
        if (present) {
            EXPECT_EQ(a.status, "New project from the template Band");
            EXPECT_EQ(a.project.name, "Untitled");
            ASSERT_EQ(a.project.tracks.size(), t.tracks.size());
            EXPECT_EQ(a.project.tracks[0].name, "Lead vocal");
        } else {
            EXPECT_EQ(a.status, "New project");
            EXPECT_TRUE(a.project.tracks.empty());
        }
    }
}
