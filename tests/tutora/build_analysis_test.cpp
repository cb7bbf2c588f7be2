/*
 * Checks how a folder of recordings becomes a list of Found entries. The tests climb through the
 * steps: parse_name reads a name, detect_pitch hears samples, look_at joins both for one file,
 * settle and settle_octaves correct the whole list, audio_files walks the folder, and analyse runs
 * it all as a Job. Tones are synthesised, so their pitches are known, as fractional MIDI notes
 * with 69 at 440 Hz. A Job may still be running when analyse returns, so its fields are read under
 * its lock, after wait.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files.hpp"
#include "soundfont/temp_dir.hpp"
#include "tones.hpp"
#include "tutora/tutora_build.hpp"

namespace {

namespace fs = std::filesystem;
using tutora_build::Found;
using tutora_build::NoteSource;
using tutora_build::ParsedName;
using tutora_test::tone;
using tutora_test::write_wav;

constexpr std::optional<std::uint32_t> none32 = std::nullopt;

// A note is 12 * (octave + 1) + semitone: F#3 is 12 * 4 + 6 = 54. Accidentals may cross the
// octave, so B#3 is 59 + 1 = 60. Above 127 there is no note: G#9 would be 128.
TEST(TutoraBuildNames, NotesLayersAndRoundRobinsAreReadFromNames) {
    struct Case {
        const char* text;
        ParsedName want;  // layer, note, rr
    };
    // When two words claim one field, the later wins for layers and round robins ("pp v90" is 90,
    // "v90 pp" is 32), but the first wins for notes. A word that fits a pattern just in part, such
    // as "mf2", is ignored.
    const std::vector<Case> cases{
        {"Piano_C4_ff_rr2", {112, 60, 2}},
        {"Strings F#3 vel1", {1, 54, none32}},
        {"F", {96, std::nullopt, none32}},  // a dynamics word: a note needs its octave
        {"Gb2", {none32, 42, none32}},
        {"Cs4", {none32, 61, none32}},
        {"B#3", {none32, 60, none32}},
        {"Cb0", {none32, 11, none32}},
        {"a4", {none32, 69, none32}},
        {"G#9", {none32, std::nullopt, none32}},
        {"B9", {none32, std::nullopt, none32}},
        {"C10", {none32, std::nullopt, none32}},
        {"C-1", {none32, std::nullopt, none32}},
        {"Ab", {none32, std::nullopt, none32}},
        {"C4#", {none32, std::nullopt, none32}},
        {"vel100", {100, std::nullopt, none32}},
        {"v3", {3, std::nullopt, none32}},
        {"velocity", {none32, std::nullopt, none32}},
        {"Velocity7", {7, std::nullopt, none32}},
        {"take12", {none32, std::nullopt, 12}},
        {"var4 rnd5", {none32, std::nullopt, 5}},  // the later word wins
        {"v12345678901", {none32, std::nullopt, none32}},  // eleven digits
        {"v4294967296", {none32, std::nullopt, none32}},   // beyond 32 bits
        {"v4294967295", {4294967295u, std::nullopt, none32}},
        {"D3 E5", {none32, 50, none32}},  // the first note counts
        {"f2", {none32, 41, none32}},
        {"mf2 p2", {none32, std::nullopt, none32}},
        {"C4ff", {112, 60, none32}},
        {"E4vel2", {2, 64, none32}},
        {"pp v90", {90, std::nullopt, none32}},
        {"v90 pp", {32, std::nullopt, none32}},
        {"piano soft", {32, std::nullopt, none32}},
        {"Piano", {none32, std::nullopt, none32}},
        {"Soft/RR2", {32, std::nullopt, 2}},
        {"Flügel_C4", {none32, 60, none32}},  // letters outside ASCII separate
        {"MEDIUM_loud", {112, std::nullopt, none32}},
    };
    for (const Case& c : cases) EXPECT_EQ(tutora_build::parse_name(c.text), c.want) << c.text;
}

// Hundredths of a semitone, positive when sharp: 45.34 against 45.3 is 4 cents.
double cents(float pitch, double note) { return 100.0 * (double(pitch) - note); }

TEST(TutoraBuildPitch, TonesAreHeardWithinFiveCents) {
    struct Case {
        double note;
        double rate;
        std::vector<double> partials;
    };
    // In the row for 72.0 the second partial is six times as strong as the first, which could draw
    // a detector to 84; the fundamental is still the answer wanted.
    const std::vector<Case> cases{
        {69.0, 16000, {0.5}},
        {60.0, 16000, {0.5}},
        {33.0, 44100, {0.5}},                    // 55 Hz
        {45.3, 48000, {0.4, 0.3, 0.2}},          // between the keys
        {72.0, 44100, {0.1, 0.6, 0.3, 0.2}},     // weak fundamental, strong octave
        {84.0, 48000, {0.5, 0.25}},
        {100.0, 48000, {0.5}},                   // 2637 Hz
        {57.25, 96000, {0.3, 0.3, 0.3, 0.3, 0.3}},
    };
    for (const Case& c : cases) {
        const auto x = tone(c.note, c.rate, 1.0, c.partials);
        const auto p = tutora_build::detect_pitch(x.data(), x.size(), float(c.rate));
        ASSERT_TRUE(p) << c.note;
        EXPECT_NEAR(cents(*p, c.note), 0.0, 5.0) << c.note << " at " << c.rate;
    }
}

TEST(TutoraBuildPitch, TooShortSilentNoisyOrOutOfRangeGivesNothingOrTheLowerOctave) {
    const auto a = tone(69.0, 16000, 1.0);
    // 640 samples are skipped; 1151 leave just enough for the window.
    EXPECT_TRUE(tutora_build::detect_pitch(a.data(), 1151, 16000.0f));
    EXPECT_FALSE(tutora_build::detect_pitch(a.data(), 1150, 16000.0f));
    // Shorter even than the 640 samples skipped: the length left must not be computed as an
    // unsigned 100 - 640, which would wrap to a huge count.
    EXPECT_FALSE(tutora_build::detect_pitch(a.data(), 100, 16000.0f));
    const std::vector<float> silence(48000, 0.0f);
    EXPECT_FALSE(tutora_build::detect_pitch(silence.data(), silence.size(), 48000.0f));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> noise(48000);
    for (float& v : noise) v = u(rng);
    EXPECT_FALSE(tutora_build::detect_pitch(noise.data(), noise.size(), 48000.0f));
    const auto low = tone(12.0 * std::log2(20.0 / 440.0) + 69.0, 48000, 1.0);  // 20 Hz
    EXPECT_FALSE(tutora_build::detect_pitch(low.data(), low.size(), 48000.0f));
    // 6000 Hz is about note 114.2. Such a wave also repeats after two periods, so the answer
    // expected is 3000 Hz, an octave lower at about 102.2.
    const double n6000 = 12.0 * std::log2(6000.0 / 440.0) + 69.0;
    const auto high = tone(n6000, 48000, 1.0);
    const auto p = tutora_build::detect_pitch(high.data(), high.size(), 48000.0f);
    ASSERT_TRUE(p);
    EXPECT_NEAR(*p, n6000 - 12.0, 0.5);
    EXPECT_FALSE(tutora_build::detect_pitch(a.data(), a.size(), 0.0f));
}

Found named(int note, std::optional<float> pitch) {
    Found f;
    f.note = static_cast<std::uint8_t>(note);
    f.pitch = pitch;
    f.source = NoteSource::Named;
    return f;
}

TEST(TutoraBuildPitch, NamedNotesMoveAnOctaveWhenMostPitchesSayso) {
    struct Case {
        int down, same, up;
        int shift;
    };
    // The counts are pitches an octave below, level with and an octave above their names. 8 of 10
    // below move the named notes down, 5 of 10 do not. With 3, 2 and 3 the displaced ones are 6 of
    // 8 and the tie goes up; 2, 2 and 2 changes nothing. In the last row no named file has a pitch
    // to go by.
    for (const Case c : {Case{8, 2, 0, -12}, Case{5, 5, 0, 0}, Case{3, 2, 3, 12}, Case{0, 0, 4, 12}, Case{2, 2, 2, 0},
                         Case{0, 0, 0, 0}}) {
        std::vector<Found> f;
        // The pitches need not be exact: note 60 is heard at 48.3, which is 11.7 below and counts
        // as an octave, and note 70 at 69.5 counts as level.
        for (int i = 0; i < c.down; ++i) f.push_back(named(60 + i, float(60 + i - 12) + 0.3f));
        for (int i = 0; i < c.same; ++i) f.push_back(named(70 + i, float(70 + i) - 0.5f));
        for (int i = 0; i < c.up; ++i) f.push_back(named(40 + i, float(40 + i + 12)));
        f.push_back(named(50, std::nullopt));  // moves along, heard or not
        Found heard;
        heard.note = 30;
        heard.pitch = 30.0f;
        heard.source = NoteSource::Heard;
        f.push_back(heard);
        const auto before = f;
        tutora_build::settle_octaves(f);
        for (std::size_t i = 0; i + 1 < f.size(); ++i)
            EXPECT_EQ(int(*f[i].note), int(*before[i].note) + c.shift) << c.down << c.same << c.up;
        EXPECT_EQ(int(*f.back().note), 30);  // placed by hearing: never moved
    }
    // Both are heard an octave low, but 5 - 12 = -7 is no MIDI note, so it is held at 0. Further
    // down, 120 + 12 = 132 is held at 127.
    std::vector<Found> edge{named(5, 5.0f - 12.0f), named(6, 6.0f - 12.0f)};
    tutora_build::settle_octaves(edge);
    EXPECT_EQ(int(*edge[0].note), 0);
    std::vector<Found> top{named(120, 132.0f), named(121, 133.0f)};
    tutora_build::settle_octaves(top);
    EXPECT_EQ(int(*top[0].note), 127);
}

TEST(TutoraBuildPitch, HeardNotesGoWhenMostFilesAreNamed) {
    // The limit lies at 6 of 10: there the heard notes are dropped, at 5 of 10 they stay. Dropping
    // clears the note and sets the source to None but keeps the pitch, so the measurement is not
    // lost.
    for (const int named_count : {6, 5}) {
        std::vector<Found> f;
        for (int i = 0; i < 10; ++i) {
            Found x;
            x.note = static_cast<std::uint8_t>(40 + i);
            x.pitch = float(40 + i);
            x.source = i < named_count ? NoteSource::Named : NoteSource::Heard;
            f.push_back(x);
        }
        tutora_build::settle(f);
        for (int i = named_count; i < 10; ++i) {
            EXPECT_EQ(f[i].note.has_value(), named_count < 6) << named_count;
            EXPECT_EQ(f[i].source, named_count < 6 ? NoteSource::Heard : NoteSource::None);
            EXPECT_TRUE(f[i].pitch);
        }
    }
}

// Cuts base off by text alone and keeps the order. Links are not resolved, so a file reached
// through a link shows the link's name.
std::vector<std::string> rel(const std::vector<fs::path>& v, const fs::path& base) {
    std::vector<std::string> out;
    for (const auto& p : v) out.push_back(p.lexically_relative(base).string());
    return out;
}

// The files hold just "x", so the choice rests on the extension, whatever its letter case. ".wav"
// is a bare name without an extension, and four.wav lies one folder too deep.
TEST(TutoraBuildFolder, AudioFilesDownToThreeFoldersInPathOrder) {
    sftest::TempDir t("tutora_build");
    const fs::path d = t.path;
    for (const char* f : {"A.WAV", "b.Flac", "c.aiff", "notes.txt", ".wav", "x.wave", "._C4.wav", "C4.wav", "z.mp3",
                          "y.OGG", "w.m4a", "v.caf", "u.aif", "1/one.wav", "1/2/two.wav", "1/2/3/three.wav",
                          "1/2/3/4/four.wav", "B/upper.wav"})
        tf::write_text(d / f, "x");
    std::vector<fs::path> found;
    tutora_build::audio_files(d, 0, found);
    // Paths compare by character code: dot, digits, capitals, then small letters, so "C4.wav"
    // comes before "b.Flac".
    const std::vector<std::string> want{"._C4.wav", "1/2/3/three.wav", "1/2/two.wav", "1/one.wav", "A.WAV",
                                        "B/upper.wav", "C4.wav", "b.Flac", "c.aiff", "u.aif", "v.caf", "w.m4a",
                                        "y.OGG", "z.mp3"};
    EXPECT_EQ(rel(found, d), want);
}

TEST(TutoraBuildFolder, LinkedFoldersAreReadOnce) {
    sftest::TempDir t("tutora_build");
    const fs::path d = t.path;
    tf::write_text(d / "Sub" / "C4.wav", "x");
    // A loop: Sub/Up leads back to the folder where the walk began.
    fs::create_directory_symlink(d, d / "Sub" / "Up");
    for (int i = 0; i < 4; ++i) fs::create_directory_symlink(d / "Sub", d / ("Link" + std::to_string(i)));
    std::vector<fs::path> found;
    tutora_build::audio_files(d, 0, found);
    // Sub and its four links are one folder under five names, and the first in path order wins.
    // Link0 sorts before Sub, so the file is listed there although it lies in Sub.
    EXPECT_EQ(rel(found, d), (std::vector<std::string>{"Link0/C4.wav"}));
}

TEST(TutoraBuildFolder, EachFileIsNamedMeasuredAndHeard) {
    sftest::TempDir t("tutora_build");
    const fs::path d = t.path;
    const std::uint32_t rate = 44100;
    // A named file in a layer folder: the folder fills the missing layer.
    write_wav(d / "ff" / "C4.wav", tone(60.0, rate, 0.5, {0.5}, 0.1), rate);
    // Name with note and layer: the folder's round robin is not read.
    write_wav(d / "rr3" / "C4_p.wav", tone(60.0, rate, 0.5), rate);
    // No name: heard; the level is measured from the onset.
    write_wav(d / "unnamed.wav", tone(64.3, rate, 0.5, {0.25}, 0.2), rate);
    // The sampler chunk's unity note comes before hearing.
    write_wav(d / "rooted.wav", tone(50.0, rate, 0.5), rate, 72);
    write_wav(d / "silent.wav", std::vector<float>(rate / 2, 0.0f), rate);
    tf::write_text(d / "._C4.wav", "not audio at all");

    const Found a = tutora_build::look_at(d, d / "ff" / "C4.wav");
    EXPECT_EQ(a.name, "C4");
    EXPECT_EQ(a.note, 60);
    EXPECT_EQ(a.layer, 112u);
    EXPECT_EQ(a.source, NoteSource::Named);
    ASSERT_TRUE(a.pitch);
    EXPECT_NEAR(cents(*a.pitch, 60.0), 0.0, 5.0);
    EXPECT_NEAR(a.seconds, 0.5f, 1e-4f);
    // The level is an RMS: a sine with a peak of 0.5 gives 0.5 / sqrt(2), about 0.354.
    EXPECT_NEAR(a.level, 0.5f / std::sqrt(2.0f), 0.01f);

    const Found b = tutora_build::look_at(d, d / "rr3" / "C4_p.wav");
    EXPECT_EQ(b.layer, 48u);
    EXPECT_FALSE(b.rr);

    const Found c = tutora_build::look_at(d, d / "unnamed.wav");
    EXPECT_EQ(c.source, NoteSource::Heard);
    EXPECT_EQ(c.note, 64);
    ASSERT_TRUE(c.pitch);
    EXPECT_NEAR(cents(*c.pitch, 64.3), 0.0, 5.0);
    EXPECT_NEAR(c.level, 0.25f / std::sqrt(2.0f), 0.01f);

    const Found r = tutora_build::look_at(d, d / "rooted.wav");
    // The tone sounds at 50, yet the pitch as well as the note is the chunk's 72.
    EXPECT_EQ(r.pitch, 72.0f);
    EXPECT_EQ(r.note, 72);

    const Found s = tutora_build::look_at(d, d / "silent.wav");
    EXPECT_FALSE(s.pitch);
    EXPECT_EQ(s.level, 0.0f);
    EXPECT_EQ(s.source, NoteSource::None);

    const Found broken = tutora_build::look_at(d, d / "._C4.wav");
    EXPECT_EQ(broken.note, 60);
    EXPECT_EQ(broken.source, NoteSource::Named);
    EXPECT_FALSE(broken.pitch);
    EXPECT_EQ(broken.seconds, 0.0f);
    EXPECT_EQ(broken.level, 0.0f);

    // A file outside the folder: its name only.
    const Found out = tutora_build::look_at(d / "elsewhere", d / "ff" / "C4.wav");
    // The same file got layer 112 above; with a base that does not contain it, its folder "ff" is
    // not read.
    EXPECT_FALSE(out.layer);
}

// Polls for 6000 * 5 ms, about 30 s, and returns on time-out too, so callers must check finished
// themselves. The reference points into the caller's job, which has to be kept as long as it is
// used.
tutora_build::Job& wait(const std::shared_ptr<tutora_build::Job>& job) {
    for (int i = 0; i < 6000; ++i) {
        {
            // The inner block releases the lock before the sleep; held through it, the lock would
            // keep the analysis from storing its progress.
            std::lock_guard l(job->lock);
            if (job->finished) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return *job;
}

TEST(TutoraBuildFolder, AnalysisOfAFolderHearsItsTonesAndSettlesOctaves) {
    sftest::TempDir t("tutora_build");
    const fs::path d = t.path;
    const std::uint32_t rate = 48000;
    // Named an octave low (the "C3 is 60" habit): three of four named files
    // are heard an octave above their names, so all named notes move up.
    write_wav(d / "Keys C3.wav", tone(60.0, rate, 0.6, {0.4, 0.2}), rate);
    write_wav(d / "Keys E3.wav", tone(64.0, rate, 0.6, {0.4, 0.2}), rate);
    write_wav(d / "Keys G3.wav", tone(67.0, rate, 0.6, {0.4, 0.2}), rate);
    write_wav(d / "Keys B3.wav", tone(50.0, rate, 0.6, {0.4, 0.2}), rate);  // heard below: moves all the same
    // Unnamed files placed by their pitch (fewer than 60 % are named).
    const std::vector<double> heard{36.0, 43.2, 55.0, 70.8, 81.0};
    for (std::size_t i = 0; i < heard.size(); ++i)
        write_wav(d / "sub" / ("take " + std::to_string(i) + ".wav"), tone(heard[i], rate, 0.6, {0.3, 0.3}), rate);
    tf::write_text(d / "sub" / "broken.wav", "RIFF....WAVEjunk");
    tf::write_text(d / "readme.txt", "not audio");

    auto job = tutora_build::analyse(d);
    tutora_build::Job& j = wait(job);
    std::lock_guard l(j.lock);
    ASSERT_TRUE(j.finished);
    EXPECT_FALSE(j.error);
    EXPECT_EQ(j.total, 10u);
    EXPECT_EQ(j.done, 10u);
    ASSERT_EQ(j.found.size(), 10u);
    // Entries come in path order: the capital K before "sub", and "broken" before "take". The
    // indices below depend on this.
    EXPECT_EQ(j.found[0].name, "Keys B3");
    EXPECT_EQ(j.found[0].note, 71);  // 59 + 12
    EXPECT_EQ(j.found[1].note, 60);
    EXPECT_EQ(j.found[2].note, 64);
    EXPECT_EQ(j.found[3].note, 67);
    EXPECT_EQ(j.found[4].name, "broken");
    EXPECT_EQ(j.found[4].source, NoteSource::None);
    EXPECT_FALSE(j.found[4].pitch);
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const Found& f = j.found[5 + i];
        EXPECT_EQ(f.source, NoteSource::Heard) << f.name;
        ASSERT_TRUE(f.pitch) << f.name;
        EXPECT_NEAR(cents(*f.pitch, heard[i]), 0.0, 5.0) << f.name;
        // The nearest key: 43.2 gives 43 and 70.8 gives 71. The octave added to the named notes
        // has not touched these.
        EXPECT_EQ(f.note, static_cast<int>(std::lround(heard[i])));
    }
}

// Three causes share one message: no audio file within reach, a folder that does not exist, and a
// path that is a file. The job still finishes, with the reason in error and an empty list.
TEST(TutoraBuildFolder, EmptyOrUnreadableFoldersEndInAPlainSentence) {
    sftest::TempDir t("tutora_build");
    tf::write_text(t.path / "only.txt", "x");
    tf::write_text(t.path / "a" / "b" / "c" / "d" / "deep.wav", "x");  // four folders down
    for (const fs::path& folder : {t.path, t.path / "missing", t.path / "only.txt"}) {
        auto job = tutora_build::analyse(folder);
        tutora_build::Job& j = wait(job);
        std::lock_guard l(j.lock);
        ASSERT_TRUE(j.finished) << folder;
        EXPECT_EQ(j.error, "No audio files in that folder");
        EXPECT_EQ(j.total, 0u);
        EXPECT_TRUE(j.found.empty());
    }
}

}  // namespace
