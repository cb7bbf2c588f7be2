// Tuned samples cut from stems: the files written, their tuning, fades and
// level, the bass line, and stems without a note.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "signal.hpp"
#include "sound/import.hpp"
#include "stems/notes.hpp"
#include "stems/tuned.hpp"
#include "tone_files.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kTunedRate = 48000;

// Equal temperament with key 69 at 440 Hz. Keys may be fractional: 40 gives 82.4 Hz and 59.7 gives
// 257.1 Hz, 30 cents under key 60.
double hz_of(double key) { return 440.0 * std::pow(2.0, (key - 69.0) / 12.0); }

// Silence with tones of (key, start s, length s, level) laid in.
model::AudioRef stem(std::vector<std::tuple<double, double, double, double>> tones, double secs = 3.0) {
    std::vector<float> x(std::size_t(secs * kTunedRate), 0.0f);
    for (auto [key, at, len, amp] : tones) {
        const auto t = sig::sine(hz_of(key), kTunedRate, std::size_t(len * kTunedRate), amp);
        // Tones that overlap add up. The index is not checked, so at + len must stay within secs;
        // the latest tone here ends at 1.8 s of 3.0 s.
        for (std::size_t i = 0; i < t.size(); ++i) x[std::size_t(at * kTunedRate) + i] += t[i];
    }
    // Both channels hold the same samples, so their mean is again the tone at its given level.
    return std::make_shared<const model::Audio>(model::Audio::make("stem", {x, x}));
}

}  // namespace

TEST(TunedSamples, EachStemGivesItsClearestNoteInTune) {
    const auto dir = tone_files::scratch("tuned");
    std::vector<std::pair<std::string, float>> steps;
    // The bass has two notes, the first longer and louder; the piano has one note 30 cents flat;
    // the vocals are plain noise in one channel.
    const std::vector<stems::NamedAudio> in = {
        {"Bass", stem({{40.0, 0.2, 0.8, 0.6}, {45.0, 1.2, 0.6, 0.3}})},
        {"Piano", stem({{60.0 - 0.30, 0.5, 1.0, 0.2}})},
        {"Vocals", std::make_shared<const model::Audio>(model::Audio::make("v", {sig::noise(kTunedRate * 2, 0.3)}))},
    };
    auto r = stems::tuned_samples(in, kTunedRate, dir.string(), "Demo/Live",
                                  [&](const std::string& t, float f) { steps.emplace_back(t, f); });
    // The streamed message is evaluated only when the check fails, so reading the string
    // alternative does not throw on success.
    ASSERT_TRUE(std::holds_alternative<stems::TunedSamples>(r)) << std::get<std::string>(r);
    const auto& got = std::get<stems::TunedSamples>(r);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].first, "Finding notes…");
    EXPECT_FLOAT_EQ(steps[0].second, 0.93f);
    EXPECT_EQ(got.remarks, std::vector<std::string>{"Vocals: no clear note found, so no Plyra"});
    // The stem without a note is not an error: it leaves a remark, and the others keep their input
    // order.
    ASSERT_EQ(got.sampled.size(), 2u);

    const auto& bass = got.sampled[0];
    EXPECT_EQ(bass.name, "Bass");
    EXPECT_EQ(bass.note, 40);
    EXPECT_NEAR(bass.tune, 0.0f, 0.05f);
    // Key 40 is written E1, so key 60 is C3 in these names. The slash of the title becomes a dash,
    // as it would otherwise split the path.
    EXPECT_EQ(fs::path(bass.path).filename(), "Bass E1 - Demo-Live.wav");
    EXPECT_EQ(bass.audio->name, "Bass E1 - Demo-Live");
    ASSERT_EQ(bass.notes.size(), 2u) << "the bass line comes with the bass stem";
    EXPECT_EQ(bass.notes[0].pitch, 40);
    EXPECT_EQ(bass.notes[1].pitch, 45);
    // Line notes are placed in frames of the whole stem, not of the cut: 1.2 s is frame 57600.
    EXPECT_NEAR(double(bass.notes[1].start), 1.2 * kTunedRate, 512.0);

    const auto& piano = got.sampled[1];
    EXPECT_EQ(piano.note, 60);
    EXPECT_NEAR(piano.tune, 0.3f, 0.05f) << "30 cents flat is tuned up by 0.3 semitones";
    EXPECT_TRUE(piano.notes.empty());

    // The file holds the cut: both channels, peak 0.89, faded to 0 at both
    // ends, about as long as the note (from 5 ms before it).
    const auto back = import::decode(piano.path, 0, std::uintmax_t{1} << 30);
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back.channels.size(), 2u);
    const auto& c = back.channels[0];
    // Exact equality on purpose: writing and decoding must give back every float unchanged.
    EXPECT_EQ(c, piano.audio->channels[0]);
    // The piano tone came in at 0.2, so the cut is raised about 4.45 times.
    EXPECT_NEAR(sig::peak(c), 0.89, 1e-4);
    EXPECT_EQ(c.front(), 0.0f);
    EXPECT_EQ(c.back(), 0.0f);
    EXPECT_NEAR(double(c.size()), 1.0 * kTunedRate, 1024.0);
    // The 2048 frames from 10000 lie well inside the note, away from both fades.
    const auto p = stems::pitch_of(std::span<const float>(c).subspan(10000, 2048), kTunedRate);
    ASSERT_TRUE(p);
    EXPECT_NEAR(1200.0 * std::log2(p->first / hz_of(60.0)), -30.0, 5.0) << "the sound itself is left as it was";
    EXPECT_NEAR(sig::amplitude_at(c, hz_of(59.7), kTunedRate, 2000, 40000), 0.89, 0.03);
}

TEST(TunedSamples, AFileThatCannotBeWrittenEndsTheAnalysis) {
    // Only the scratch folder exists. The two folders below it are not made, so opening the file
    // fails.
    const auto dir = tone_files::scratch("tuned_bad") / "missing" / "folder";
    const std::vector<stems::NamedAudio> in = {{"Bass", stem({{40.0, 0.2, 0.8, 0.6}})}};
    const auto r = stems::tuned_samples(in, kTunedRate, dir.string(), "Demo", {});
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    // rfind at position 0 tests for a prefix; the reason after the colon comes from the system and
    // is left open.
    EXPECT_EQ(std::get<std::string>(r).rfind("Could not write " + (dir / "Bass E1 - Demo.wav").string() + ": ", 0), 0u)
        << std::get<std::string>(r);
}

TEST(TunedSamples, ShortCutsGetOneFrameFades) {
    const auto a = model::Audio::make("x", {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f}});
    const auto three = stems::cut_note(a, 1, 4, kTunedRate);
    ASSERT_EQ(three.size(), 1u);
    // The end frame is exclusive, so 1 to 4 gives three samples. The gain is 0.89 / 0.5 = 1.78,
    // and the fades zero just the outer two, leaving the middle at full level.
    EXPECT_EQ(three[0], (std::vector<float>{0.0f, 0.89f, 0.0f}));
    // A cut reaching past the end stops there.
    EXPECT_EQ(stems::cut_note(a, 3, 99, kTunedRate)[0].size(), 2u);
    // A start beyond the five samples still gives a channel, but an empty one.
    EXPECT_TRUE(stems::cut_note(a, 7, 9, kTunedRate)[0].empty());
}
