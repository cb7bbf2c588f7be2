// Audio into a Plyra sampler: the note found and cut, the file written, the
// new track's place, the tuning and the messages; kit cut points; region
// renders.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "convert/convert.hpp"
#include "convert_session.hpp"
#include "files.hpp"
#include "instruments/plyra/kind.hpp"
#include "projects.hpp"
#include "signal.hpp"
#include "sound/import.hpp"
#include "stems/notes.hpp"
#include "tone_files.hpp"

namespace fs = std::filesystem;

namespace {

// Frames per second for the project and the test tones alike, so `len * kPlyraRate` turns seconds
// into frames.
constexpr std::uint32_t kPlyraRate = 48000;

// Equal temperament around key 69 at 440 Hz: key 45 is two octaves lower, 110 Hz. Fractions of a
// key are cents, so 45.12 is key 45 played 12 cents sharp.
double hz_of(double key) { return 440.0 * std::pow(2.0, (key - 69.0) / 12.0); }

// Silence, a tone of `key` from 0.25 s for `len` seconds, silence.
std::vector<float> note(double key, double len, double amp = 0.5) {
    // The extra 0.6 s is 0.25 s of silence before the tone and 0.35 s after it, so there is
    // something to cut at both ends and the copy below fits.
    std::vector<float> x(std::size_t((len + 0.6) * kPlyraRate), 0.0f);
    const auto t = sig::sine(hz_of(key), kPlyraRate, std::size_t(len * kPlyraRate), amp);
    std::copy(t.begin(), t.end(), x.begin() + kPlyraRate / 4);
    return x;
}

struct PlyraFixture : ConvertSession {
    PlyraFixture() : ConvertSession(kPlyraRate, "convert") {}
    // Returns a copy, so the result stays valid when later conversions add tracks. A track without
    // a sampler record fails the expectation and gives default parameters instead of a null
    // dereference.
    const sampler::SamplerParams params(std::size_t track) const {
        const auto* p = s.project.tracks.at(track).instrument->record<sampler::SamplerParams>();
        EXPECT_NE(p, nullptr);
        return p ? *p : sampler::SamplerParams{};
    }
};

}  // namespace

TEST(PlyraConversion, ANoteIsCutTunedAndPlacedBelowItsTrack) {
    PlyraFixture f;
    auto& p = f.s.project;
    // A region on the first track: A1 (key 45) played 12 cents sharp.
    const auto src = projects::source(p, {note(45.12, 1.0), note(45.12, 1.0)});
    auto& clip = projects::clip(p, p.tracks[0].id, src, 9600);
    clip.name = "  Lead/Bass: take  ";
    // Kept because adding a track may move the tracks, after which `clip` must not be used.
    const auto clip_id = clip.id;
    p.tracks[0].color = {1, 2, 3};
    const auto before = f.s.edits;
    convert::clip_to_plyra(f.s, clip_id);
    ASSERT_EQ(f.s.status, "Lead/Bass: take on a new Plyra, root A1 (+12 cents)");
    ASSERT_EQ(p.tracks.size(), 3u);
    const auto& t = p.tracks[1];
    EXPECT_EQ(t.name, "Lead/Bass: take \u00B7 Plyra");
    EXPECT_EQ(t.color, (model::Colour{1, 2, 3}));
    EXPECT_EQ(f.s.sel_track, t.id);
    EXPECT_EQ(f.s.editor_track, t.id);
    EXPECT_GT(f.s.edits, before) << "one undo step";

    const auto sp = f.params(1);
    EXPECT_EQ(sp.root, 45);
    // The tuning is in semitones and opposes the error: a note 12 cents sharp of its root needs
    // -0.12 to sound in tune. The tolerance of 0.04 is 4 cents.
    EXPECT_NEAR(sp.tune, -0.12f, 0.04f);
    EXPECT_EQ(sp.aenv, (synth::Adsr{0.002f, 0.3f, 1.0f, 0.25f}));
    EXPECT_EQ(sp.mode, synth::FilterMode::Lp12);
    ASSERT_TRUE(sp.source);
    // The slash and the colon each become a dash in the file name, and the root's name is added:
    // "Lead/Bass: take" gives "Lead-Bass- take A1.wav". The track name keeps the original
    // characters.
    const auto path = (f.dir / "Recordings" / "Lead-Bass- take A1.wav").string();
    EXPECT_EQ(p.source(*sp.source)->path, path);

    // The file holds the note from 5 ms before its attack, its tail faded to 0.
    const auto d = import::decode(path, 0, std::uintmax_t{1} << 30);
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_EQ(d.channels.size(), 2u);
    const auto& c = d.channels[0];
    // The region was 1.6 s long, 76800 frames; about 48000 are left once the silence around the
    // tone is cut away.
    EXPECT_NEAR(double(c.size()), 1.0 * kPlyraRate, 1024.0);
    EXPECT_EQ(c.back(), 0.0f);
    // The window starts 0.25 s into the file, well clear of the attack and of the faded tail,
    // where the tone is steady.
    const auto pitch = stems::pitch_of(std::span<const float>(c).subspan(12000, 2048), kPlyraRate);
    ASSERT_TRUE(pitch);
    // 1200 * log2 of the frequency ratio is the distance in cents. The file must still be 12 cents
    // sharp, because the correction is made by the sampler's tuning; retuning the file as well
    // would correct it twice.
    EXPECT_NEAR(1200.0 * std::log2(pitch->first / hz_of(45.0)), 12.0, 4.0) << "the sound is left as played";
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, so the level must come
    // through unchanged.
    EXPECT_NEAR(sig::rms(c, 2000, 40000), 0.5 / std::sqrt(2.0), 0.01);
}

TEST(PlyraConversion, NoClearPitchPlaysOnC3AndLongAudioIsCutAt20s) {
    PlyraFixture f;
    convert::audio_to_plyra(f.s, {sig::noise(kPlyraRate * 25, 0.3)}, "  ", false, 0, std::nullopt);
    EXPECT_EQ(f.s.status, "Sound on a new Plyra: no clear pitch was found, so it plays on C3");
    ASSERT_EQ(f.s.project.tracks.size(), 3u);
    EXPECT_EQ(f.s.project.tracks[2].name, "Sound \u00B7 Plyra") << "not below anything: at the end";
    const auto sp = f.params(2);
    EXPECT_EQ(sp.root, 60);
    EXPECT_EQ(sp.tune, 0.0f);
    const auto& a = f.s.project.decoded_audio.at(*sp.source);
    // 25 s went in, and 20 s, 960000 frames, are kept.
    EXPECT_EQ(a->channels.at(0).size(), std::size_t(kPlyraRate) * 20);
    EXPECT_TRUE(fs::exists(f.dir / "Recordings" / "Sound C3.wav"));
}

TEST(PlyraConversion, TooShortMissingAndUnwritableAreRefused) {
    PlyraFixture f;
    const auto tracks = f.s.project.tracks.size();
    // Exactly 0.05 s converts; a frame less does not.
    convert::audio_to_plyra(f.s, {std::vector<float>(kPlyraRate / 20 - 1, 0.1f)}, "x", false, 0, std::nullopt);
    EXPECT_EQ(f.s.status, "Too short for Plyra");
    EXPECT_EQ(f.s.project.tracks.size(), tracks);
    convert::audio_to_plyra(f.s, {std::vector<float>(kPlyraRate / 20, 0.1f)}, "x", false, 0, std::nullopt);
    EXPECT_EQ(f.s.project.tracks.size(), tracks + 1);

    // A region whose source is gone.
    model::Clip c;
    c.id = f.s.project.take_id();
    // No source has this id, so the region can be found by its own id while its audio can't.
    c.source = 999;
    c.len = 1000;
    f.s.project.tracks[0].clips.push_back(c);
    convert::clip_to_plyra(f.s, c.id);
    EXPECT_EQ(f.s.status, "The region's audio is missing");

    // A recordings folder that cannot be made: nothing is added.
    tone_files::write(f.dir / "file", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kPlyraRate, 10);
    // The path leads through a plain file, so the folder can't be created.
    f.s.recordings = (f.dir / "file" / "sub").string();
    // Counted again here, since the conversion at the exact limit has already added a track; only
    // the failing attempt is measured.
    const auto n = f.s.project.tracks.size(), sources = f.s.project.sources.size();
    convert::audio_to_plyra(f.s, {note(60, 0.5)}, "Keys", false, 0, std::nullopt);
    EXPECT_EQ(f.s.status.rfind("Could not write " + (f.dir / "file" / "sub" / "Keys C3.wav").string() + ": ", 0), 0u)
        << f.s.status;
    EXPECT_EQ(f.s.project.tracks.size(), n);
    EXPECT_EQ(f.s.project.sources.size(), sources);
}

TEST(PlyraConversion, FilesGoBelowTheSelectedTrackOrReportTheDecoder) {
    PlyraFixture f;
    const auto wav = (f.dir / "Flute take.wav").string();
    ASSERT_EQ(app::write_wav_float(wav, {note(69.0, 0.8)}, kPlyraRate), "");
    // With the first of the two empty tracks selected, the new one must appear at index 1.
    f.s.sel_track = f.s.project.tracks[0].id;
    convert::file_to_plyra(f.s, wav);
    ASSERT_EQ(f.s.project.tracks.size(), 3u);
    EXPECT_EQ(f.s.project.tracks[1].name, "Flute take \u00B7 Plyra");
    EXPECT_EQ(f.params(1).root, 69) << "the file's 440 Hz tone";

    tf::write_text(f.dir / "junk.wav", "not audio");
    convert::file_to_plyra(f.s, (f.dir / "junk.wav").string());
    EXPECT_EQ(f.s.status.rfind((f.dir / "junk.wav").string() + ": not a readable audio file", 0), 0u) << f.s.status;
    EXPECT_EQ(f.s.project.tracks.size(), 3u);
}

TEST(KitSlices, PointsAtOnsetsKeptApartAndLimited) {
    std::vector<float> x(kPlyraRate, 0.0f);
    // Bursts at 0.1 s, 0.1 s + 10 ms (too close), 0.4 s and 0.7 s.
    for (double at : {0.1, 0.11, 0.4, 0.7}) {
        const auto n = sig::noise(2400, 0.8, std::uint32_t(at * 1000));
        // Adding rather than assigning matters here: the burst at 0.11 s starts 480 frames into
        // the 2400-frame burst at 0.1 s, and both must sound. The last burst ends at 0.75 s, so no
        // bound is needed.
        for (std::size_t i = 0; i < n.size(); ++i) x[std::size_t(at * kPlyraRate) + i] += n[i] * float(std::exp(-double(i) / 300.0));
    }
    const auto pts = convert::slice_points({x, x}, kPlyraRate, 92);
    // Three onsets remain once the one at 0.11 s is dropped for being too close, and frame 0 is
    // added in front, so the audio before the first hit belongs to a slice too.
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[0], 0);
    const double want[] = {0.0, 0.1, 0.4, 0.7};
    for (std::size_t i = 1; i < 4; ++i) EXPECT_NEAR(double(pts[i]), want[i] * kPlyraRate, 512.0);
    // The limit counts the point at frame 0, so a limit of 2 leaves room for one onset.
    EXPECT_EQ(convert::slice_points({x}, kPlyraRate, 2).size(), 2u);
    // Silence still gives one slice over the whole audio, but no channels at all give no points.
    EXPECT_EQ(convert::slice_points({std::vector<float>(kPlyraRate, 0.0f)}, kPlyraRate, 92), std::vector<std::int64_t>{0});
    EXPECT_TRUE(convert::slice_points({}, kPlyraRate, 92).empty());
    // Outer spaces are trimmed first, then each slash, colon and backslash becomes a dash. A blank
    // name comes back empty, so the caller has to supply a name of its own.
    EXPECT_EQ(convert::safe("  a/b:c\\d  "), "a-b-c-d");
    EXPECT_EQ(convert::safe("   "), "");
}

TEST(RegionRender, MidiRegionsAreRenderedAndCancelsSay) {
    PlyraFixture f;
    auto& p = f.s.project;
    const auto tone = projects::source(p, {sig::sine(300.0, kPlyraRate, kPlyraRate / 2, 0.5)});
    projects::clip(p, p.tracks[0].id, tone, 4800);
    std::atomic<bool> cancel{false};
    float last = 0;
    // The range is exactly the region, 4800 to 28800, so the result is 24000 frames with the tone
    // starting at frame 0.
    auto r = convert::render_track(p, p.tracks[0].id, 4800, 4800 + kPlyraRate / 2, cancel, [&](float v) { last = v; });
    ASSERT_TRUE(std::holds_alternative<convert::Channels>(r)) << std::get<std::string>(r);
    const auto& ch = std::get<convert::Channels>(r);
    ASSERT_EQ(ch.size(), 2u);
    EXPECT_EQ(ch[0].size(), std::size_t(kPlyraRate / 2));
    EXPECT_NEAR(sig::amplitude_at(ch[0], 300.0, kPlyraRate, 1000, 20000), 0.5, 0.01);
    // The source has one channel, yet both rendered channels carry it at its full amplitude of
    // 0.5.
    EXPECT_NEAR(sig::amplitude_at(ch[1], 300.0, kPlyraRate, 1000, 20000), 0.5, 0.01);
    EXPECT_FLOAT_EQ(last, 1.0f);
    // The flag is set before the render starts, so the outcome doesn't depend on timing.
    cancel = true;
    const auto c = convert::render_track(p, p.tracks[0].id, 0, kPlyraRate, cancel);
    ASSERT_TRUE(std::holds_alternative<std::string>(c));
    EXPECT_EQ(std::get<std::string>(c), "Cancelled");

    // A MIDI region goes to the renderer with its track and range.
    const auto midi = projects::notes(p, p.tracks[1].id, 96000, 48000, {});
    std::tuple<std::uint64_t, std::int64_t, std::int64_t> asked{};
    convert::Then then;
    convert::clip_to_plyra(f.s, midi.id, [&](std::uint64_t t, std::int64_t a, std::int64_t b, convert::Then th) {
        asked = {t, a, b};
        then = std::move(th);
    });
    // The end is the start plus the length: 96000 + 48000 = 144000.
    EXPECT_EQ(asked, std::make_tuple(p.tracks[1].id, std::int64_t(96000), std::int64_t(144000)));
    const auto* sampler = std::get_if<convert::Sampler>(&then);
    ASSERT_NE(sampler, nullptr) << "the rendered audio is to become a Plyra below the track";
    EXPECT_EQ(sampler->index, 1u);
    EXPECT_TRUE(sampler->below);
}
