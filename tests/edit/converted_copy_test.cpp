// Sources a song opened in the window cannot read in place as they are
// (compressed files, WAV files at another rate or in a layout not read in
// place) are read from converted copies beside the project: the samples the
// decoder gives, to the bit, made once and made again when the source
// changes or the copy is damaged.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "edit/decode.hpp"
#include "edit_fixture.hpp"
#include "edit/session.hpp"
#include "engine/offline.hpp"
#include "files.hpp"
#include "model/project_file.hpp"
#include "tone_files.hpp"

namespace {

namespace fs = std::filesystem;

struct CopyScratch {
    fs::path dir = tone_files::scratch("converted") / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CopyScratch() { fs::create_directories(dir); }
    ~CopyScratch() {
        std::error_code ec;
        fs::remove_all(dir.parent_path(), ec);
    }
    fs::path operator/(const std::string& name) const { return dir / name; }
};

std::string write_copy_noise(const fs::path& p, int format, int channels, int rate, std::size_t frames, std::uint32_t seed) {
    std::vector<float> inter(frames * std::size_t(channels));
    std::uint32_t h = seed;
    for (auto& v : inter) {
        h = h * 1664525u + 1013904223u;
        v = float(double(h) / 4294967296.0 * 1.6 - 0.8);
    }
    return tone_files::write_frames(p, format, channels, rate, inter);
}

std::string save_copy_song(const CopyScratch& dir, const std::vector<std::string>& files) {
    model::Project song = model::Project::empty(48000);
    for (const auto& f : files) {
        song.add_track();
        const std::uint64_t id = song.take_id();
        song.sources.push_back({id, f, f, std::nullopt});
        song.tracks.back().insert(edfix::audio_clip(song, 0, 40000, id), song.next_id);
    }
    const std::string path = (dir / "song.tdl").string();
    EXPECT_EQ(project_file::save(song, path), "");
    return path;
}

// The converted copies' folder of the song saved at `song`.
fs::path copy_folder(const std::string& song) {
    const auto loaded = project_file::load(song);
    return app::converted_folder(song, loaded.project ? loaded.project->name : "");
}

std::vector<fs::path> copies_of(const std::string& song) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(copy_folder(song), ec)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The audio read in place holds, bit for bit, the samples and peaks the
// decoder gives for the file.
void expect_decoded(const model::AudioRef& audio, const fs::path& file, const std::string& what) {
    ASSERT_TRUE(audio && audio->pcm) << what << ": not read in place";
    const auto d = app::decode_audio(file.string(), 48000);
    ASSERT_TRUE(d.audio) << what << ": " << d.error;
    ASSERT_EQ(audio->frames(), d.audio->frames()) << what;
    ASSERT_EQ(audio->lanes(), d.audio->channels.size()) << what;
    EXPECT_EQ(audio->peaks, d.audio->peaks) << what;
    std::size_t wrong = 0;
    for (std::size_t c = 0; c < audio->lanes(); ++c)
        for (std::size_t i = 0; i < audio->frames(); ++i)
            wrong += std::bit_cast<std::uint32_t>(audio->at(c, i)) != std::bit_cast<std::uint32_t>(d.audio->channels[c][i]);
    EXPECT_EQ(wrong, 0u) << what << ": samples differ from the decoded ones";
}

}  // namespace

// Each kind of file is read in place from one converted copy; opened again
// the song maps the same copy, and the song bounces to the bit as when its
// files are decoded whole.
TEST(ConvertedCopies, FilesNotReadableInPlaceAreReadFromOneConvertedCopy) {
    const CopyScratch dir;
    const std::vector<std::string> files = {"flac.flac", "rate.wav", "bytes.wav", "aiff.aiff"};
    write_copy_noise(dir / files[0], SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, 45000, 1);
    write_copy_noise(dir / files[1], SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, 41000, 2);
    write_copy_noise(dir / files[2], SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 48000, 42000, 3);
    write_copy_noise(dir / files[3], SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 96000, 90000, 4);
    const std::string song = save_copy_song(dir, files);

    auto opened = app::load_project(song);
    ASSERT_TRUE(opened.project) << opened.error;
    EXPECT_TRUE(opened.missing.empty() && opened.unreadable.empty());
    for (std::size_t i = 0; i < files.size(); ++i)
        expect_decoded(opened.project->decoded_audio.at(opened.project->sources[i].id), dir / files[i], files[i]);
    const auto made = copies_of(song);
    ASSERT_EQ(made.size(), files.size());
    std::vector<std::pair<ino_t, std::int64_t>> ids;
    for (const auto& m : made) {
        struct stat st{};
        ASSERT_EQ(::stat(m.c_str(), &st), 0);
        ids.emplace_back(st.st_ino, std::int64_t(st.st_mtim.tv_nsec) + std::int64_t(st.st_mtim.tv_sec) * 1000000000);
    }

    auto again = app::load_project(song);
    ASSERT_TRUE(again.project) << again.error;
    for (std::size_t i = 0; i < files.size(); ++i)
        expect_decoded(again.project->decoded_audio.at(again.project->sources[i].id), dir / files[i], files[i]);
    ASSERT_EQ(copies_of(song), made);
    for (std::size_t i = 0; i < made.size(); ++i) {
        struct stat st{};
        ASSERT_EQ(::stat(made[i].c_str(), &st), 0);
        EXPECT_EQ(ids[i], std::make_pair(st.st_ino, std::int64_t(st.st_mtim.tv_nsec) +
                                                        std::int64_t(st.st_mtim.tv_sec) * 1000000000))
            << made[i] << " was made again";
    }

    model::Project whole = *again.project;
    for (std::size_t i = 0; i < files.size(); ++i)
        whole.decoded_audio[whole.sources[i].id] = app::decode_audio((dir / files[i]).string(), 48000).audio;
    const auto one = engine::bounce(std::move(*again.project), (dir / "one.wav").string());
    const auto two = engine::bounce(std::move(whole), (dir / "two.wav").string());
    ASSERT_TRUE(one.ok() && two.ok()) << one.error << two.error;
    EXPECT_GT(fs::file_size(dir / "one.wav"), 40000u * 8);
    EXPECT_TRUE(tf::read_file(dir / "one.wav") == tf::read_file(dir / "two.wav")) << "the bounces differ";
}

// A source that changed gets a new copy in place of its old one; a damaged
// copy is made again; either way the samples are the source's as it is now.
TEST(ConvertedCopies, AChangedSourceOrADamagedCopyIsConvertedAgain) {
    const CopyScratch dir;
    const fs::path flac = dir / "a.flac";
    struct Case {
        const char* what;
        std::function<void(const fs::path& copy)> change;
    };
    const Case cases[] = {
        {"the source written again",
         [&](const fs::path&) {
             const auto when = fs::last_write_time(flac);
             write_copy_noise(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, 47000, 9);
             fs::last_write_time(flac, when + std::chrono::seconds(2));
         }},
        {"the copy cut short", [](const fs::path& copy) { fs::resize_file(copy, fs::file_size(copy) / 2); }},
        {"the copy emptied", [](const fs::path& copy) { fs::resize_file(copy, 0); }},
        {"the copy garbage", [](const fs::path& copy) { std::ofstream(copy, std::ios::trunc) << std::string(5000, 'q'); }},
    };
    for (const auto& c : cases) {
        fs::remove_all(copy_folder((dir / "song.tdl").string()).parent_path());
        write_copy_noise(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, 45000, 1);
        const std::string song = save_copy_song(dir, {"a.flac"});
        ASSERT_TRUE(app::load_project(song).project) << c.what;
        const auto made = copies_of(song);
        ASSERT_EQ(made.size(), 1u) << c.what;
        c.change(made[0]);

        auto opened = app::load_project(song);
        ASSERT_TRUE(opened.project) << c.what << ": " << opened.error;
        expect_decoded(opened.project->decoded_audio.at(opened.project->sources[0].id), flac, c.what);
        EXPECT_EQ(copies_of(song).size(), 1u) << c.what << ": the old copy stayed";
    }
}

// Where no copy can be made the file is decoded whole, as before.
TEST(ConvertedCopies, WithoutAPlaceForTheCopyTheFileIsDecoded) {
    const CopyScratch dir;
    write_copy_noise(dir / "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 48000, 30000, 5);
    const std::string song = save_copy_song(dir, {"a.flac"});
    const fs::path folder = copy_folder(song);
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "a file where the folder would be";
    auto opened = app::load_project(song);
    ASSERT_TRUE(opened.project) << opened.error;
    const auto& audio = opened.project->decoded_audio.at(opened.project->sources[0].id);
    ASSERT_TRUE(audio);
    EXPECT_FALSE(audio->pcm);
    EXPECT_TRUE(audio->channels == app::decode_audio((dir / "a.flac").string(), 48000).audio->channels);
}
