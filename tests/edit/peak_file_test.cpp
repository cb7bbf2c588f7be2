// The waveform peaks of a song opened in the window are kept in peak files
// beside the project: opened again, the song reads no page of its audio
// for them; a peak file that no longer matches its source, or is damaged,
// is passed over and written again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "edit/decode.hpp"
#include "edit/peak_file.hpp"
#include "edit_fixture.hpp"
#include "edit/session.hpp"
#include "files.hpp"
#include "model/project_file.hpp"
#include "tone_files.hpp"

namespace {

namespace fs = std::filesystem;

struct PeakScratch {
    fs::path dir = tone_files::scratch("peak_file") / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    PeakScratch() { fs::create_directories(dir); }
    ~PeakScratch() {
        std::error_code ec;
        fs::remove_all(dir.parent_path(), ec);
    }
    fs::path operator/(const std::string& name) const { return dir / name; }
};

// A stereo 24-bit file of `frames` frames whose samples follow `seed`.
void write_peak_noise(const fs::path& p, std::size_t frames, std::uint32_t seed) {
    std::vector<float> inter(frames * 2);
    std::uint32_t h = seed;
    for (auto& v : inter) {
        h = h * 1664525u + 1013904223u;
        v = float(double(h) / 4294967296.0 * 1.8 - 0.9);
    }
    tone_files::write_frames(p, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, inter);
}

// A song of one track per file, each clip playing its whole file.
std::string save_peak_song(const PeakScratch& dir, const std::vector<std::string>& files, std::size_t frames) {
    model::Project song = model::Project::empty(48000);
    for (const auto& f : files) {
        song.add_track();
        const std::uint64_t id = song.take_id();
        song.sources.push_back({id, f, f, std::nullopt});
        song.tracks.back().insert(edfix::audio_clip(song, 0, std::int64_t(frames), id), song.next_id);
    }
    const std::string path = (dir / "song.tdl").string();
    EXPECT_EQ(project_file::save(song, path), "");
    return path;
}

std::string peak_path(const std::string& song, const fs::path& source) {
    const auto opened = project_file::load(song);
    return app::peak_file::path_for(app::peak_file::folder(song, opened.project ? opened.project->name : ""),
                                    source.lexically_normal().string());
}

// The peaks read from the file's samples, as a song opened without peak files has them.
app::peak_file::Peaks peaks_from_samples(const fs::path& source) {
    const auto d = app::decode_audio(source.string(), 48000);
    EXPECT_TRUE(d.audio) << d.error;
    return d.audio ? d.audio->peaks : app::peak_file::Peaks{};
}

// How much of the file the system holds in memory, as a share of its pages.
double resident_share(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    const auto size = std::size_t(fs::file_size(file));
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED) return -1;
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((size + page - 1) / page);
    const bool ok = ::mincore(base, size, in.data()) == 0;
    ::munmap(base, size);
    if (!ok) return -1;
    std::size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return double(n) / double(in.size());
}

// Asks the system to drop the file's pages from memory.
void evict(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

}  // namespace

// Opened once, the song's peaks are worked out from its samples and kept;
// opened again with its files out of memory, it has the same peaks and the
// system has read next to nothing of the files; without its peak files it
// reads them whole.
TEST(PeakFiles, ReopeningASongReadsNoAudioForItsPeaks) {
    const PeakScratch dir;
    constexpr std::size_t frames = 48000 * 60;  // 17 MB a file
    write_peak_noise(dir / "a.wav", frames, 1);
    write_peak_noise(dir / "b.wav", frames, 2);
    const std::string song = save_peak_song(dir, {"a.wav", "b.wav"}, frames);

    std::vector<app::peak_file::Peaks> first;
    {
        auto opened = app::load_project(song);
        ASSERT_TRUE(opened.project) << opened.error;
        for (const auto& s : opened.project->sources) {
            const auto& audio = opened.project->decoded_audio.at(s.id);
            ASSERT_TRUE(audio && audio->pcm) << s.name;
            EXPECT_EQ(audio->peaks, peaks_from_samples(dir / s.path)) << s.name;
            EXPECT_TRUE(fs::exists(peak_path(song, dir / s.path))) << s.name << ": no peak file";
            first.push_back(audio->peaks);
        }
    }
    for (const char* f : {"a.wav", "b.wav"}) {
        evict(dir / f);
        if (resident_share(dir / f) > 0.1) GTEST_SKIP() << "the system keeps the files' pages in memory";
    }

    auto again = app::load_project(song);
    ASSERT_TRUE(again.project) << again.error;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& s = again.project->sources[i];
        const auto& audio = again.project->decoded_audio.at(s.id);
        ASSERT_TRUE(audio && audio->pcm) << s.name;
        EXPECT_LT(resident_share(dir / s.path), 0.1) << s.name << ": its audio was read to open the song";
        EXPECT_EQ(audio->peaks, first[i]) << s.name;
    }

    // Without its peak files the song reads its audio again, as this
    // measure sees.
    for (const char* f : {"a.wav", "b.wav"}) {
        fs::remove(peak_path(song, dir / f));
        evict(dir / f);
    }
    auto without = app::load_project(song);
    ASSERT_TRUE(without.project) << without.error;
    for (const char* f : {"a.wav", "b.wav"}) EXPECT_GT(resident_share(dir / f), 0.9) << f;
}

// A peak file that does not match its source now, or is damaged, is not
// used: the peaks are the ones the samples give, and the peak file is
// written again so that it matches.
TEST(PeakFiles, AStaleOrDamagedPeakFileIsPassedOverAndWrittenAgain) {
    const PeakScratch dir;
    constexpr std::size_t frames = 48000 * 3 + 77;
    const fs::path wav = dir / "a.wav";
    auto flip = [](std::size_t at) {
        return [at](std::string& b, const fs::path&) {
            if (at < b.size()) b[at] ^= 0x40;
        };
    };
    struct Case {
        const char* what;
        std::function<void(std::string&, const fs::path&)> change;  // the peak file's bytes, the source
    };
    const Case cases[] = {
        {"the source written again with other samples",
         [](std::string&, const fs::path& src) {
             // Set apart from the first time, which the system may round.
             const auto when = fs::last_write_time(src);
             write_peak_noise(src, frames, 99);
             fs::last_write_time(src, when + std::chrono::seconds(2));
         }},
        {"the source saved again later", [](std::string&, const fs::path& src) {
             fs::last_write_time(src, fs::last_write_time(src) + std::chrono::seconds(5));
         }},
        {"the source made longer", [](std::string&, const fs::path& src) { write_peak_noise(src, frames + 1000, 1); }},
        {"a byte of the magic", flip(2)},
        {"a byte of the stamp", flip(20)},
        {"a byte of a peak", flip(700)},
        {"a byte of the check", [](std::string& b, const fs::path&) { b.back() ^= 1; }},
        {"cut short", [](std::string& b, const fs::path&) { b.resize(b.size() / 2); }},
        {"empty", [](std::string& b, const fs::path&) { b.clear(); }},
        {"grown", [](std::string& b, const fs::path&) { b += std::string(4096, 'x'); }},
        {"all of it garbage", [](std::string& b, const fs::path&) {
             for (std::size_t i = 0; i < b.size(); ++i) b[i] = char(i * 131 + 7);
         }},
    };
    for (const auto& c : cases) {
        write_peak_noise(wav, frames, 1);
        const std::string song = save_peak_song(dir, {"a.wav"}, frames);
        const std::string file = peak_path(song, wav);
        fs::remove(file);
        ASSERT_TRUE(app::load_project(song).project) << c.what;
        ASSERT_TRUE(fs::exists(file)) << c.what;
        std::string bytes = tf::read_file(file);
        c.change(bytes, wav);
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

        auto opened = app::load_project(song);
        ASSERT_TRUE(opened.project) << c.what << ": " << opened.error;
        const auto& audio = opened.project->decoded_audio.at(opened.project->sources[0].id);
        ASSERT_TRUE(audio && audio->pcm) << c.what;
        const auto want = peaks_from_samples(wav);
        EXPECT_EQ(audio->peaks, want) << c.what;
        // Written again: it matches the source as it is now.
        const auto stamp = app::peak_file::stamp(wav.string(), *audio->pcm, 48000);
        ASSERT_TRUE(stamp) << c.what;
        const auto kept = app::peak_file::read(file, wav.lexically_normal().string(), *stamp);
        ASSERT_TRUE(kept) << c.what << ": the peak file was not written again";
        EXPECT_EQ(*kept, want) << c.what;
    }
}

// Where the peak files cannot be written the song still opens with its
// peaks, worked out from the samples.
TEST(PeakFiles, ASongWhosePeakFolderCannotBeWrittenStillOpens) {
    const PeakScratch dir;
    constexpr std::size_t frames = 30000;
    write_peak_noise(dir / "a.wav", frames, 3);
    const std::string song = save_peak_song(dir, {"a.wav"}, frames);
    const fs::path folder = fs::path(peak_path(song, dir / "a.wav")).parent_path();
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "a file where the folder would be";
    for (int round = 0; round < 2; ++round) {
        auto opened = app::load_project(song);
        ASSERT_TRUE(opened.project) << opened.error;
        EXPECT_EQ(opened.project->decoded_audio.begin()->second->peaks, peaks_from_samples(dir / "a.wav"));
    }
    EXPECT_TRUE(fs::is_regular_file(folder));
}
