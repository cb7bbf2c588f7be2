// Projects opened for a render or in the window: WAV sources read in place
// from their files give the decoded samples, peaks and lists, the same bounce
// and the same refusals, and hold no decoded copy of the files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "edit/decode.hpp"
#include "edit_fixture.hpp"
#include "edit/session.hpp"
#include "engine/offline.hpp"
#include "engine/stream.hpp"
#include "files.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/plyra/params.hpp"
#include "arrange/stretch.hpp"
#include "model/project_file.hpp"
#include "sound/cut_guard.hpp"
#include "sound/import.hpp"
#include "sound/sanitizers.hpp"
#include "tone_files.hpp"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed with everything in it at the end.
struct Scratch {
    fs::path dir = tone_files::scratch("render_open") / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Scratch() { fs::create_directories(dir); }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir.parent_path(), ec);
    }
    fs::path operator/(const std::string& name) const { return dir / name; }
};

// A file of `frames` frames whose samples sweep the whole range in uneven
// steps, with the most negative value, values near full scale and tiny ones
// among them; channel c differs from the others.
std::string write_sweep(const fs::path& p, int format, int channels, int rate, std::size_t frames) {
    std::vector<float> inter(frames * std::size_t(channels));
    for (std::size_t i = 0; i < inter.size(); ++i) {
        const std::uint32_t h = std::uint32_t(i) * 2654435761u;
        inter[i] = float(double(h) / 2147483648.0 - 1.0) * 0.9999f;
    }
    if (inter.size() > 3) inter[0] = -1.0f, inter[1] = 0.99998f, inter[2] = 1e-7f, inter[3] = -3e-6f;
    return tone_files::write_frames(p, format, channels, rate, inter);
}

// The two projects bounce to the same file, bit for bit, and not as two
// silences: every track of the song is heard in it.
void expect_same_bounce(model::Project first, model::Project second, const Scratch& dir) {
    const auto one = engine::bounce(std::move(first), (dir / "first.wav").string());
    const auto two = engine::bounce(std::move(second), (dir / "second.wav").string());
    ASSERT_TRUE(one.ok() && two.ok()) << one.error << two.error;
    const std::string a = tf::read_file(dir / "first.wav"), b = tf::read_file(dir / "second.wav");
    EXPECT_GT(a.size(), 48000u * 8);
    EXPECT_TRUE(a == b) << "the two bounces differ";
    const auto out = app::decode_audio((dir / "first.wav").string(), 48000);
    ASSERT_TRUE(out.audio);
    float peak = 0.0f;
    for (float v : out.audio->channels[0]) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.2f);
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Every sample read in place is the decoded one, bit for bit, on both sides
// (a mono file gives its one channel to both).
void expect_same_samples(const model::Audio& kept, const model::Audio& decoded, const std::string& what) {
    ASSERT_TRUE(kept.pcm) << what;
    ASSERT_EQ(kept.frames(), decoded.frames()) << what;
    ASSERT_FALSE(kept.empty()) << what;
    EXPECT_TRUE(kept.channels.empty()) << what;
    const model::Pcm& pcm = *kept.pcm;
    for (std::uint32_t c = 0; c < 2; ++c) {
        const auto& list = decoded.channels[std::min<std::size_t>(c, decoded.channels.size() - 1)];
        const std::uint32_t from = std::min(c, pcm.channels - 1);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!same_bits(pcm.at(from, i), list[i])) {
                ADD_FAILURE() << what << ": channel " << c << ", frame " << i << ": " << pcm.at(from, i)
                              << " read in place, " << list[i] << " decoded";
                return;
            }
    }
}

}  // namespace

TEST(RenderOpen, WavSamplesReadInPlaceAreTheDecodedOnes) {
    const Scratch dir;
    struct Case {
        int format;
        int channels;
        const char* name;
    };
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, "s16_mono"},   {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, "s16_stereo"},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, "s24_mono"},   {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, "s24_stereo"},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 3, "s24_three"},  {SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, "s32_stereo"},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, "f32_stereo"},  {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, "s24_ext"},
        {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 6, "f32_six_ext"},
    };
    for (const auto& c : cases) {
        const auto path = write_sweep(dir / (std::string(c.name) + ".wav"), c.format, c.channels, 48000, 10007);
        const auto kept = app::read_audio_in_place(path, 48000);
        const auto decoded = app::decode_audio(path, 48000);
        ASSERT_TRUE(kept.audio && decoded.audio) << c.name << ": " << kept.error << decoded.error;
        EXPECT_EQ(kept.audio->name, c.name);
        EXPECT_EQ(kept.audio->pcm->channels, std::uint32_t(c.channels));
        expect_same_samples(*kept.audio, *decoded.audio, c.name);
    }
}

// What is not a whole WAV file of a kind read in place, at the project's
// rate, is decoded, or refused with the decoder's own words.
TEST(RenderOpen, OtherFilesAreDecodedOrRefusedAsWhenDecoded) {
    const Scratch dir;
    std::vector<std::string> paths = {
        write_sweep(dir / "u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 48000, 3000),
        write_sweep(dir / "rate.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, 3000),
        write_sweep(dir / "big_end.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, 2, 48000, 3000),
        write_sweep(dir / "a.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 48000, 3000),
        write_sweep(dir / "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 48000, 3000),
        write_sweep(dir / "empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 0),
        (dir / "missing.wav").string(),
        dir.dir.string(),
    };
    const auto cut = write_sweep(dir / "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 30000);
    fs::resize_file(cut, fs::file_size(cut) / 2);
    paths.push_back(cut);
    const auto odd = write_sweep(dir / "odd.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 3000);
    fs::resize_file(odd, fs::file_size(odd) - 1);  // half a frame at the end
    paths.push_back(odd);
    // A header its recorder never finished: the data length left at all ones.
    const auto open_end = write_sweep(dir / "open.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 3000);
    {
        std::fstream f(open_end, std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes = tf::read_file(open_end);
        const auto at = bytes.find("data");
        ASSERT_NE(at, std::string::npos);
        f.seekp(std::streamoff(at + 4));
        f.write("\xff\xff\xff\xff", 4);
    }
    paths.push_back(open_end);
    tf::write_text(dir / "text.wav", "RIFF\x10\0\0\0WAVEjunk" + std::string(4000, 'x'));
    paths.push_back((dir / "text.wav").string());

    for (const auto& path : paths) {
        const auto kept = app::read_audio_in_place(path, 48000);
        const auto decoded = app::decode_audio(path, 48000);
        EXPECT_EQ(kept.error, decoded.error) << path;
        ASSERT_EQ(bool(kept.audio), bool(decoded.audio)) << path;
        if (!kept.audio) continue;
        if (kept.audio->pcm) {
            expect_same_samples(*kept.audio, *decoded.audio, path);
        } else {
            EXPECT_EQ(kept.audio->channels, decoded.audio->channels) << path;
            EXPECT_EQ(kept.audio->peaks, decoded.audio->peaks) << path;
        }
    }
    // Only the odd-length file (its whole frames) is plain enough to read in place.
    EXPECT_FALSE(app::read_audio_in_place(paths[0], 48000).audio->pcm);
    EXPECT_FALSE(app::read_audio_in_place(paths[1], 48000).audio->pcm);
    EXPECT_FALSE(app::read_audio_in_place(paths[2], 48000).audio->pcm);
    EXPECT_FALSE(app::read_audio_in_place(cut, 48000).audio);
}

// The last sample of a file that fills its last page exactly reads as a
// whole word without reaching past the mapping.
TEST(RenderOpen, LastSampleOfAFileEndingOnAPageBoundary) {
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t size = 2 * page, data = size - 44;
    ASSERT_EQ(data % 6, 0u);
    std::string bytes(size, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes[at + k] = char(v >> (8 * k));
    };
    std::memcpy(bytes.data(), "RIFF", 4);
    put32(4, std::uint32_t(size - 8));
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put32(20, 1 | 2u << 16);  // PCM, two channels
    put32(24, 48000);
    put32(28, 48000 * 6);
    put32(32, 6 | 24u << 16);  // six bytes a frame, 24 bits
    std::memcpy(bytes.data() + 36, "data", 4);
    put32(40, std::uint32_t(data));
    for (std::size_t i = 44; i < size; ++i) bytes[i] = char(i * 37);
    bytes[size - 3] = '\xff', bytes[size - 2] = '\xff', bytes[size - 1] = '\x7f';  // the largest value last
    const Scratch dir;
    const auto path = dir / "page.wav";
    tf::write_text(path, bytes);
    ASSERT_EQ(fs::file_size(path), size);
    const auto kept = app::read_audio_in_place(path.string(), 48000);
    const auto decoded = app::decode_audio(path.string(), 48000);
    ASSERT_TRUE(kept.audio && decoded.audio) << kept.error << decoded.error;
    expect_same_samples(*kept.audio, *decoded.audio, "page.wav");
    EXPECT_EQ(kept.audio->pcm->at(1, data / 6 - 1), float(0x7fffff) / float(0x800000));
}

namespace {

// A song of clips that play their sources every way the engine reads them:
// plain, cut with fades and gain, joined to the next cut, under an
// envelope, warped, as comped takes and as a frozen track's print; one file
// at another rate is decoded whatever the opening.
model::Project player_song(const Scratch& dir) {
    write_sweep(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 60000);
    write_sweep(dir / "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 50000);
    write_sweep(dir / "c.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 40000);
    write_sweep(dir / "d.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, 30000);
    model::Project p = model::Project::empty(48000);
    for (int i = 0; i < 4; ++i) p.add_track();
    std::vector<std::uint64_t> ids;
    for (const char* name : {"a", "b", "c", "d"}) {
        ids.push_back(p.take_id());
        p.sources.push_back({ids.back(), std::string(name) + ".wav", name, std::nullopt});
    }
    auto clip = [&](std::int64_t start, std::int64_t len, std::uint64_t source) {
        return edfix::audio_clip(p, start, len, source);
    };
    auto add = [&](std::size_t track, model::Clip c) { p.tracks[track].insert(std::move(c), p.next_id); };
    model::Clip a1 = clip(100, 20000, ids[0]);
    a1.fade_in = 3000;
    a1.gain_db = -3.0;
    a1.offset = 1000;
    add(0, a1);
    model::Clip a2 = clip(20100, 15000, ids[0]);
    a2.offset = 21000;  // carries on where the first cut stops
    a2.gain_db = -3.0;
    a2.fade_out = 4000;
    add(0, a2);
    model::Clip a3 = clip(40000, 12000, ids[2]);
    a3.env = {{0, 0.0f}, {8000, -12.0f}};
    add(0, a3);
    model::Clip b1 = clip(500, 30000, ids[1]);
    b1.warp = warp::Warp{120.0, 120.0, std::make_shared<const std::vector<std::int64_t>>(std::vector<std::int64_t>{0, 9000, 21000}), nullptr};
    add(1, b1);
    model::Clip comp = clip(32000, 16000, 0);
    comp.takes = {takes::Take{ids[0], 0, "one"}, takes::Take{ids[1], 0, "two"}};
    comp.comp = {takes::CompSeg{0, 0}, takes::CompSeg{6000, 1}};
    add(1, comp);
    add(2, clip(0, 28000, ids[3]));
    p.tracks[3].freeze = model::Freeze{ids[2], 0, false};
    return p;
}

}  // namespace

TEST(RenderOpen, ASongOpenedToRenderBouncesAsOneOpenedToEdit) {
    const Scratch dir;
    const model::Project song = player_song(dir);
    ASSERT_EQ(project_file::save(song, (dir / "song.tdl").string()), "");
    auto edit = app::load_project((dir / "song.tdl").string());
    auto render = app::load_project_to_render((dir / "song.tdl").string());
    ASSERT_TRUE(edit.project && render.project) << edit.error << render.error;
    EXPECT_TRUE(render.missing.empty());
    const auto& table = render.project->decoded_audio;
    ASSERT_EQ(table.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(table.at(song.sources[i].id)->pcm) << song.sources[i].name;
    EXPECT_FALSE(table.at(song.sources[3].id)->pcm);

    expect_same_bounce(std::move(*render.project), std::move(*edit.project), dir);
}

TEST(RenderOpen, StretchedAndInstrumentSourcesAreDecoded) {
    const Scratch dir;
    model::Project song = player_song(dir);
    // A second source naming file a.wav, played stretched: the file is read once, decoded.
    const std::uint64_t again = song.take_id();
    song.sources.push_back({again, "a.wav", "a again", std::nullopt});
    model::Clip s = edfix::audio_clip(song, 60000, 10000, again);
    s.stretch = 100.0;
    song.tracks[2].insert(std::move(s), song.next_id);
    ASSERT_EQ(project_file::save(song, (dir / "song.tdl").string()), "");
    auto loaded = app::load_project_to_render((dir / "song.tdl").string());
    ASSERT_TRUE(loaded.project) << loaded.error;
    const auto& table = loaded.project->decoded_audio;
    EXPECT_FALSE(table.at(song.sources[0].id)->pcm);
    EXPECT_EQ(table.at(again).get(), table.at(song.sources[0].id).get());
    EXPECT_TRUE(table.at(song.sources[1].id)->pcm);

    // Any instrument may play any source: all are decoded.
    song.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    ASSERT_EQ(project_file::save(song, (dir / "song.tdl").string()), "");
    loaded = app::load_project_to_render((dir / "song.tdl").string());
    ASSERT_TRUE(loaded.project) << loaded.error;
    for (const auto& [id, audio] : loaded.project->decoded_audio) EXPECT_FALSE(audio->pcm) << id;
}

namespace {

// The project as it was played before its sources could be read in place:
// every source with a file decoded whole into lists.
model::Project decoded_whole(model::Project p, const fs::path& dir) {
    for (const auto& s : p.sources) {
        if (s.path.empty() || !p.decoded_audio.contains(s.id)) continue;
        auto d = app::decode_audio((dir / s.path).string(), p.sample_rate);
        EXPECT_TRUE(d.audio) << d.error;
        p.decoded_audio[s.id] = d.audio;
    }
    return p;
}

}  // namespace

// Opened in the window, the sources that clips, takes and prints play are
// read in place (the WAV files at the project's rate from themselves, the
// others from converted copies), with the overview peaks and the lists a
// decoder gives; the song bounces to the bit as it did when every file was
// decoded whole.
TEST(WindowOpen, ASongOpenedInTheWindowPlaysAsWhenDecodedWhole) {
    const Scratch dir;
    const model::Project song = player_song(dir);
    ASSERT_EQ(project_file::save(song, (dir / "song.tdl").string()), "");
    auto opened = app::load_project((dir / "song.tdl").string());
    ASSERT_TRUE(opened.project) << opened.error;
    EXPECT_TRUE(opened.missing.empty() && opened.unreadable.empty());
    const model::Project whole = decoded_whole(*opened.project, dir.dir);
    const auto& table = opened.project->decoded_audio;
    ASSERT_EQ(table.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint64_t id = song.sources[i].id;
        const model::Audio& kept = *table.at(id);
        const model::Audio& decoded = *whole.decoded_audio.at(id);
        // The file at another rate from its converted copy.
        ASSERT_TRUE(kept.pcm) << song.sources[i].name;
        expect_same_samples(kept, decoded, song.sources[i].name);
        EXPECT_EQ(kept.peaks, decoded.peaks) << song.sources[i].name;
        EXPECT_EQ(kept.lanes(), decoded.channels.size()) << song.sources[i].name;
        EXPECT_TRUE(model::with_lists(table.at(id))->channels == decoded.channels) << song.sources[i].name;
        EXPECT_TRUE(kept.lists(777, 5000) == decoded_whole(*opened.project, dir.dir).decoded_audio.at(id)->lists(777, 5000))
            << song.sources[i].name;
    }

    expect_same_bounce(std::move(*opened.project), whole, dir);
}

// A stretched source and the sources an instrument plays by itself are
// decoded; the clips' sources stay read in place beside an instrument. A
// clip stretched after the opening renders from its source read in place
// as from the decoded one.
TEST(WindowOpen, StretchedAndInstrumentSourcesAreDecodedAndStretchingReadsInPlace) {
    const Scratch dir;
    model::Project song = player_song(dir);
    const std::uint64_t again = song.take_id();
    song.sources.push_back({again, "c.wav", "c again", std::nullopt});
    model::Clip s = edfix::audio_clip(song, 60000, 10000, again);
    s.stretch = 100.0;
    song.tracks[2].insert(std::move(s), song.next_id);
    const std::uint64_t sample = song.take_id();
    write_sweep(dir / "e.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 9000);
    song.sources.push_back({sample, "e.wav", "e", std::nullopt});
    sampler::SamplerParams sp;
    sp.source = sample;
    song.add_instrument_track(instrument::Instrument::of(sp));
    ASSERT_EQ(project_file::save(song, (dir / "song.tdl").string()), "");
    auto loaded = app::load_project((dir / "song.tdl").string());
    ASSERT_TRUE(loaded.project) << loaded.error;
    model::Project& p = *loaded.project;
    const auto& table = p.decoded_audio;
    EXPECT_FALSE(table.at(again)->pcm);
    EXPECT_EQ(table.at(again).get(), table.at(song.sources[2].id).get());  // one file, read once
    EXPECT_TRUE(table.at(song.sources[0].id)->pcm);
    EXPECT_TRUE(table.at(song.sources[1].id)->pcm);
    EXPECT_FALSE(table.at(sample)->pcm);

    // Stretching the first clip now: its render is the one made from the decoded file.
    model::Clip& first = p.tracks[0].clips.front();
    first.stretch = 90.0;
    const auto in_place = stretch::job(p, first);
    ASSERT_TRUE(in_place);
    ASSERT_TRUE(in_place->source->pcm);
    const model::Project whole = decoded_whole(p, dir.dir);
    const auto decoded = stretch::job(whole, whole.tracks[0].clips.front());
    ASSERT_TRUE(decoded && !decoded->source->pcm);
    auto [k1, a1] = stretch::Job(*in_place).run();
    auto [k2, a2] = stretch::Job(*decoded).run();
    EXPECT_EQ(k1, k2);
    ASSERT_TRUE(a1 && a2);
    EXPECT_GT(a1->frames(), 10000u);
    EXPECT_TRUE(a1->channels == a2->channels) << "the stretched renders differ";
}

namespace {

// The process's anonymous resident memory, in bytes.
std::size_t anonymous_bytes() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::size_t(std::stoull(line.substr(8))) * 1024;
    return 0;
}

}  // namespace

// A long multitrack song opened in the window holds no decoded copy of its
// files: its anonymous memory grows by a small part of what the decoded
// samples would take, whatever the length.
TEST(WindowOpen, AnOpenedSongHoldsNoDecodedCopyOfItsFiles) {
    const Scratch dir;
    constexpr std::size_t tracks = 8, frames = 48000 * 20;
    write_sweep(dir / "t0.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, frames);
    model::Project song = model::Project::empty(48000);
    for (std::size_t t = 0; t < tracks; ++t) {
        const std::string name = "t" + std::to_string(t) + ".wav";
        if (t > 0) fs::copy_file(dir / "t0.wav", dir / name);
        song.add_track();
        const std::uint64_t id = song.take_id();
        song.sources.push_back({id, name, name, std::nullopt});
        song.tracks.back().insert(edfix::audio_clip(song, 0, std::int64_t(frames), id), song.next_id);
    }
    ASSERT_EQ(project_file::save(song, (dir / "song.tdl").string()), "");
    const std::size_t decoded_bytes = tracks * frames * 2 * sizeof(float);
    const std::size_t before = anonymous_bytes();
    ASSERT_GT(before, 0u);
    auto loaded = app::load_project((dir / "song.tdl").string());
    const std::size_t after = anonymous_bytes();
    ASSERT_TRUE(loaded.project) << loaded.error;
    EXPECT_LT(after > before ? after - before : 0, decoded_bytes / 8)
        << "anonymous memory grew by " << (after - before) / 1024 << " KB, the decoded samples take "
        << decoded_bytes / 1024 << " KB";
    ASSERT_EQ(loaded.project->decoded_audio.size(), tracks);
    for (const auto& [id, audio] : loaded.project->decoded_audio) {
        ASSERT_TRUE(audio->pcm) << id;
        EXPECT_TRUE(audio->channels.empty()) << id;
        EXPECT_EQ(audio->peaks.size(), (frames + 255) / 256) << id;
    }
}

// While the song plays, the parts of the files read in place that the next
// frames play are the ones read ahead: each clip's part from its offset,
// each take's from its place, a frozen print's at the play position, a
// warped clip's where its slices read; muted clips and decoded files none.
TEST(WindowOpen, ReadAheadTakesThePartsTheSongPlaysNext) {
    const Scratch dir;
    constexpr std::int64_t S = 48000, N = 10 * S;
    const auto a_path = write_sweep(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, std::size_t(N));
    const auto b_path = write_sweep(dir / "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, std::size_t(N));
    model::Project p = model::Project::empty(48000);
    const std::uint64_t a = p.take_id(), b = p.take_id(), decoded = p.take_id();
    p.decoded_audio[a] = app::read_audio_in_place(a_path, 48000, app::kAudioFileCap, true).audio;
    p.decoded_audio[b] = app::read_audio_in_place(b_path, 48000, app::kAudioFileCap, true).audio;
    p.decoded_audio[decoded] = app::decode_audio(a_path, 48000).audio;
    ASSERT_TRUE(p.decoded_audio[a]->pcm && p.decoded_audio[b]->pcm && !p.decoded_audio[decoded]->pcm);
    for (int i = 0; i < 6; ++i) p.add_track();
    auto add = [&](std::size_t track, model::Clip c) { p.tracks[track].insert(std::move(c), p.next_id); };
    model::Clip plain = edfix::audio_clip(p, 2 * S, 4 * S, a);
    plain.offset = S;
    add(0, plain);
    model::Clip comp = edfix::audio_clip(p, 3 * S, 4 * S, 0);
    comp.offset = S / 2;
    comp.takes = {takes::Take{a, 0, "one"}, takes::Take{b, S / 4, "two"}};
    comp.comp = {takes::CompSeg{0, 0}, takes::CompSeg{S, 1}};
    add(1, comp);
    p.tracks[2].freeze = model::Freeze{b, 0, false};
    model::Clip muted = edfix::audio_clip(p, 0, N, b);
    muted.muted = true;
    add(3, muted);
    add(4, edfix::audio_clip(p, 0, N, decoded));
    model::Clip warped = edfix::audio_clip(p, 2 * S, 6 * S, b);
    warped.warp = warp::Warp{120.0, 120.0, std::make_shared<const std::vector<std::int64_t>>(std::vector<std::int64_t>{0, 2 * S, 4 * S}), nullptr};
    add(5, warped);

    using Span = std::tuple<const model::Pcm*, std::size_t, std::size_t>;
    const model::Pcm* A = p.decoded_audio[a]->pcm.get();
    const model::Pcm* B = p.decoded_audio[b]->pcm.get();
    auto u = [](std::int64_t v) { return std::size_t(v); };
    struct Case {
        std::int64_t pos, frames;
        std::vector<Span> want;
    };
    const Case cases[] = {
        // Before any clip: only the print, from the file's start.
        {0, S / 2, {{B, 0, u(S + S / 2)}}},
        // Three seconds in: the plain clip one second into its part, the
        // takes half a second in (the second from its later place), the
        // print, the warped clip one second in.
        {3 * S, S, {{A, u(S), u(4 * S)}, {A, 0, u(S / 2 + 2 * S)}, {B, 0, u(S / 2 - S / 4 + 2 * S)},
                    {B, u(2 * S), u(5 * S)}, {B, 0, u(3 * S)}}},
        // Near the end of the files: cut to their length.
        {9 * S, 4 * S, {{B, u(8 * S), u(N)}}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        std::vector<Span> got;
        for (const auto& s : engine::read_spans(p, c.pos, c.frames)) got.emplace_back(s.pcm, s.from, s.to);
        auto want = c.want;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "at " << c.pos << " for " << c.frames;
    }
}

namespace {

// Where the sample data of a WAV file written by the tests begins.
std::size_t data_offset(const fs::path& file) {
    const std::string bytes = tf::read_file(file);
    const auto at = bytes.find("data", 12);
    return at == std::string::npos ? 0 : at + 8;
}

// The output's largest magnitude over frames [from, to) of its first channel.
float peak_of(const model::Audio& a, std::size_t from, std::size_t to) {
    float peak = 0.0f;
    for (std::size_t i = from; i < std::min(to, a.frames()); ++i) peak = std::max(peak, std::fabs(a.channels[0][i]));
    return peak;
}

}  // namespace

// Another program cuts a file short while the song is open in the window
// (an editor saving it again in place): what is left reads as before, the
// lost part reads as silence (in the render and read directly), the program
// goes on, and the file is named once as changed on disk.
TEST(WindowOpen, AFileCutShortWhileOpenPlaysItsLostPartAsSilence) {
    const Scratch dir;
    constexpr std::size_t frames = 120000, kept = 30001;
    write_sweep(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, frames);
    model::Project song = model::Project::empty(48000);
    song.add_track();
    const std::uint64_t id = song.take_id();
    song.sources.push_back({id, "a.wav", "a", std::nullopt});
    song.tracks[0].insert(edfix::audio_clip(song, 0, std::int64_t(frames), id), song.next_id);
    ASSERT_EQ(project_file::save(song, (dir / "song.tdl").string()), "");
    const auto whole = app::decode_audio((dir / "a.wav").string(), 48000);
    ASSERT_TRUE(whole.audio) << whole.error;
    auto opened = app::load_project((dir / "song.tdl").string());
    ASSERT_TRUE(opened.project) << opened.error;
    const model::Project& p = *opened.project;
    const model::AudioRef audio = p.decoded_audio.at(id);
    ASSERT_TRUE(audio && audio->pcm);
    std::uint64_t seen = 0;
    std::vector<const void*> told;
    EXPECT_TRUE(app::files_cut_short(p, seen, told).empty());

    const std::size_t offset = data_offset(dir / "a.wav");
    ASSERT_GT(offset, 0u);
    ASSERT_EQ(::truncate((dir / "a.wav").c_str(), off_t(offset + kept * audio->pcm->stride)), 0);

    // The render reads through the cut first.
    const auto bounced = engine::bounce(p, (dir / "out.wav").string());
    ASSERT_TRUE(bounced.ok()) << bounced.error;
    const auto out = app::decode_audio((dir / "out.wav").string(), 48000);
    ASSERT_TRUE(out.audio) << out.error;
    EXPECT_GT(peak_of(*out.audio, 0, kept), 0.2f);
    EXPECT_EQ(peak_of(*out.audio, kept + 64, frames), 0.0f);

    // Every sample read in place: the kept ones as decoded, the rest zeros.
    std::size_t wrong = 0;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < frames; ++i) {
            const float want = i < kept ? whole.audio->channels[c][i] : 0.0f;
            if (!same_bits(audio->at(c, i), want) && wrong++ < 5)
                ADD_FAILURE() << "channel " << c << ", frame " << i << ": " << audio->at(c, i) << ", not " << want;
        }
    EXPECT_EQ(wrong, 0u);

    EXPECT_TRUE(import::changed_on_disk(audio->pcm->data));
    EXPECT_EQ(app::files_cut_short(p, seen, told), std::vector<std::string>{"a.wav"});
    EXPECT_TRUE(app::files_cut_short(p, seen, told).empty()) << "named twice";
}

// Mappings given up free their place among the guarded ones: far more files
// than there are places are mapped one after another, each guarded.
TEST(WindowOpen, MappingsGivenUpFreeTheirGuard) {
    const Scratch dir;
    const std::string path = write_sweep(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 100);
    for (int i = 0; i < 6000; ++i) {
        auto m = import::map_wav(path, app::kAudioFileCap);
        ASSERT_TRUE(m) << "mapping " << i;
        ASSERT_FALSE(import::changed_on_disk(m->data));
    }
}

#ifndef TDL_SANITIZED
// A fault outside the guarded mappings still ends the program as it would
// have without the guard.
TEST(WindowOpenDeathTest, AFaultOutsideTheGuardedMappingsStillEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Scratch dir;
    const std::string path = write_sweep(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 48000);
    const std::string other = write_sweep(dir / "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 48000);
    EXPECT_EXIT(
        {
            auto m = import::map_wav(path, app::kAudioFileCap);  // the guard is in place
            const int fd = ::open(other.c_str(), O_RDWR);
            void* base = ::mmap(nullptr, 96000, PROT_READ, MAP_PRIVATE, fd, 0);
            if (!m || fd < 0 || base == MAP_FAILED) std::_Exit(3);
            std::error_code ec;
            fs::remove_all(dir.dir.parent_path(), ec);  // this process leaves no files behind
            if (::ftruncate(fd, 0) != 0) std::_Exit(4);
            volatile const unsigned char* p = static_cast<const unsigned char*>(base);
            (void)p[8192];
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}
#endif

// A hand-edited song may have a sampler play the file a clip plays: the
// file is then decoded, so that the sampler sounds.
TEST(WindowOpen, ASourceASamplerAndAClipBothPlayIsDecoded) {
    const Scratch dir;
    write_sweep(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 48000);
    write_sweep(dir / "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 48000);
    model::Project song = model::Project::empty(48000);
    song.add_track();
    const std::uint64_t shared = song.take_id(), alone = song.take_id();
    song.sources.push_back({shared, "a.wav", "a", std::nullopt});
    song.sources.push_back({alone, "b.wav", "b", std::nullopt});
    song.tracks[0].insert(edfix::audio_clip(song, 96000, 24000, shared), song.next_id);
    song.tracks[0].insert(edfix::audio_clip(song, 144000, 24000, alone), song.next_id);
    struct Case {
        const char* what;
        instrument::Instrument inst;
    };
    sampler::SamplerParams one;
    one.source = shared;
    sampler::KitParams kit = sampler::KitParams::defaults();
    kit.pads[60].source = shared;
    const Case cases[] = {{"sampler", instrument::Instrument::of(one)}, {"drum kit", instrument::Instrument::of(kit)}};
    for (const auto& c : cases) {
        model::Project p = song;
        p.add_instrument_track(c.inst);
        p.tracks.back().insert(edfix::midi_clip(p, 0, 48000, {{60, 110, 0, 24000}}), p.next_id);
        ASSERT_EQ(project_file::save(p, (dir / "song.tdl").string()), "");
        auto opened = app::load_project((dir / "song.tdl").string());
        ASSERT_TRUE(opened.project) << c.what << ": " << opened.error;
        EXPECT_FALSE(opened.project->decoded_audio.at(shared)->pcm) << c.what;
        EXPECT_TRUE(opened.project->decoded_audio.at(alone)->pcm) << c.what;
        const auto bounced = engine::bounce(std::move(*opened.project), (dir / "out.wav").string());
        ASSERT_TRUE(bounced.ok()) << c.what << ": " << bounced.error;
        const auto out = app::decode_audio((dir / "out.wav").string(), 48000);
        ASSERT_TRUE(out.audio) << c.what << ": " << out.error;
        EXPECT_GT(peak_of(*out.audio, 0, 24000), 0.05f) << c.what << ": the instrument is silent";
        EXPECT_GT(peak_of(*out.audio, 96000, 120000), 0.2f) << c.what << ": the clip is silent";
    }
}
