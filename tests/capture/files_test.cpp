// Take file names, the 24-bit WAV writer, storing takes, and the SFZ text
// written from a session's takes.
#include <gtest/gtest.h>

#include <filesystem>

#include "capture/capture.hpp"
#include "capture_fixture.hpp"
#include "files.hpp"

namespace {

using namespace tutora_capture;
namespace fs = std::filesystem;

// Reads a little-endian number. Each char goes through uint8_t first: 144036 is stored as A4 32 02
// 00, and where char is signed a plain conversion of A4 would fill the upper bits with ones. The
// string needs at least four bytes from `at`; operator[] does not check.
std::uint32_t u32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint32_t u16(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}

using capture_test::step;

// The step's layer and round robin count from 0, the name counts from 1: layer 1 gives v2, rr 2
// gives rr3. Note 60 is C3, so note 0 lands on C-2, and a sharp is spelled with an s to keep # out
// of the file name.
TEST(CaptureTakes, FileNamesFollowTheStep) {
    Session s;
    s.steps = {step(Part::sustain(0), 60), step(Part::sustain(0), 61),
               step(Part::of(PartKind::Release), 0, 1, 2), step(Part::of(PartKind::Pick), 108, 0, 1, 2, 3)};
    const char* names[] = {"060_sus0_C3_v1_rr1.wav", "061_sus0_Cs3_v1_rr1.wav", "000_rel_C-2_v2_rr1.wav",
                           "108_pick_C7_v1_rr3.wav"};
    for (std::size_t i = 0; i < 4; ++i) {
        Take t;
        t.step = i;
        EXPECT_EQ(s.file_name(t), names[i]);
    }
}

TEST(CaptureTakes, Wav24Layout) {
    const std::string mono = wav24_bytes({std::vector<float>(48000, 0.25f)}, 48000);
    // 48000 mono frames of 3 bytes each, after a 44-byte header. This must hold before the fields
    // are read, hence the assert.
    ASSERT_EQ(mono.size(), 44u + 144000u);
    EXPECT_EQ(mono.substr(0, 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 44 + 144000 - 8.
    EXPECT_EQ(u32(mono, 4), 144036u);
    EXPECT_EQ(mono.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(mono, 16), 16u);
    EXPECT_EQ(u16(mono, 20), 1u);
    EXPECT_EQ(u16(mono, 22), 1u);
    EXPECT_EQ(u32(mono, 24), 48000u);
    EXPECT_EQ(u32(mono, 28), 144000u);
    EXPECT_EQ(u16(mono, 32), 3u);
    EXPECT_EQ(u16(mono, 34), 24u);
    EXPECT_EQ(mono.substr(36, 4), "data");
    EXPECT_EQ(u32(mono, 40), 144000u);

    const std::string stereo = wav24_bytes({{0.0f}, {0.0f}}, 44100);
    EXPECT_EQ(u16(stereo, 32), 6u);
    EXPECT_EQ(u32(stereo, 28), 44100u * 6u);

    // With no channels the header still declares one, and the data chunk is empty.
    const std::string none = wav24_bytes({}, 48000);
    EXPECT_EQ(none.size(), 44u);
    EXPECT_EQ(u16(none, 22), 1u);
    EXPECT_EQ(u32(none, 40), 0u);

    // Values beyond full scale are clamped, and the scale is symmetric: 1.5 becomes 8388607 and
    // -1.5 becomes -8388607, not -8388608. Halves round away from zero, so 0.5 (4194303.5) is
    // stored as 4194304. NaN becomes silence.
    const std::string values =
        wav24_bytes({{1.5f, -1.5f, 0.5f, std::numeric_limits<float>::quiet_NaN(), -0.5f}}, 48000);
    const char expect[] = "\xFF\xFF\x7F\x01\x00\x80\x00\x00\x40\x00\x00\x00\x00\x00\xC0";
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    EXPECT_EQ(values.substr(44), std::string(expect, 15));

    // Channels interleave frame by frame.
    const std::string two = wav24_bytes({{0.5f, 0.0f}, {-1.0f, 1.0f}}, 8000);
    EXPECT_EQ(two.substr(44), std::string("\x00\x00\x40\x01\x00\x80\x00\x00\x00\xFF\xFF\x7F", 12));
}

TEST(CaptureTakes, WriteReportsTheSystemsWords) {
    const capture_test::TempDir scratch;
    const fs::path& dir = scratch.path;
    EXPECT_EQ(write_wav24(dir / "a.wav", {{0.5f}}, 48000), "");
    // 44 bytes of header and one 3-byte sample; no padding byte follows the odd data length.
    EXPECT_EQ(tf::read_file(dir / "a.wav").size(), 47u);
    EXPECT_EQ(write_wav24(dir / "missing" / "a.wav", {{0.5f}}, 48000), "No such file or directory");
}

TEST(CaptureTakes, StoringEndsTheSessionOnlyWhenNoStepIsLeft) {
    Session s;
    s.steps = {step(Part::sustain(0), 60), step(Part::sustain(0), 62)};
    // The state after step 0 was played: `current` has already moved on to step 1 while the take
    // of step 0 is still to be stored.
    s.phase = {Phase::Gap, 100};
    s.current = 1;
    Take t;
    t.step = 0;
    t.peak = 0.5f;
    t.looped = std::pair<std::uint64_t, std::uint64_t>{10, 20};
    t.note_heard = "heard";
    s.stored(t, "a.wav");
    EXPECT_EQ(s.steps[0].file, "a.wav");
    EXPECT_EQ(s.steps[0].looped, t.looped);
    EXPECT_EQ(s.phase.name, Phase::Gap);
    // A retake replaces what the step had.
    t.looped.reset();
    t.peak = 0.25f;
    t.note_heard.clear();
    s.stored(t, "b.wav");
    EXPECT_EQ(s.steps[0].file, "b.wav");
    EXPECT_FALSE(s.steps[0].looped);
    EXPECT_EQ(s.steps[0].peak, 0.25f);
    EXPECT_EQ(s.current, 1u);
    // The index is past the two steps, so neither a step nor the phase may change.
    t.step = 7;  // no such step: nothing stored
    s.stored(t, "c.wav");
    EXPECT_EQ(s.phase.name, Phase::Gap);
    t.step = 1;
    s.stored(t, "d.wav");
    EXPECT_EQ(s.phase.name, Phase::Done);
    EXPECT_EQ(s.current, 2u);
}

// ---------------------------------------------------------------- SFZ

Step take(Part part, int note, const char* file, float peak = 0.5f, int layer = 0, int layers = 1) {
    // Fills in by hand what stored() would record, so the SFZ text can be tested without audio on
    // disk.
    Step s = step(part, note, layer, layers);
    s.file = file;
    s.peak = peak;
    return s;
}

std::string text_of(const Session& s, std::string* error = nullptr) {
    std::string e;
    const std::string t = sfz_text(s, "X Samples", e);
    if (error) *error = e;
    return t;
}

// Returns the whole line around the first match, or an empty string. On the first line rfind gives
// npos, and adding 1 wraps it to 0; on a last line without a newline the oversized count is cut by
// substr.
std::string line_with(const std::string& text, const std::string& piece) {
    const auto at = text.find(piece);
    if (at == std::string::npos) return {};
    const auto start = text.rfind('\n', at) + 1;
    return text.substr(start, text.find('\n', at) - start);
}

TEST(CaptureSfz, VolumeAndHeader) {
    Session s;
    s.set = Settings::from_profile(0);
    // Release takes alone do not make an instrument: the text stays empty and the error says why.
    s.steps = {take(Part::of(PartKind::Release), 60, "r.wav")};
    std::string error;
    EXPECT_EQ(text_of(s, &error), "");
    EXPECT_EQ(error, "No notes recorded yet");

    // The volume lifts the loudest peak to 0.89, by 20*log10(0.89/peak) dB and at most 36. A peak
    // of 1.0 gives -1.01; 0.001 would need about 59 and is capped, as is a peak of 0.
    const std::pair<float, const char*> volumes[] = {{0.89f, "volume=0.00"}, {0.0f, "volume=36.00"},
                                                     {1.0f, "volume=-1.01"}, {0.001f, "volume=36.00"}};
    for (const auto& [peak, v] : volumes) {
        s.steps = {take(Part::sustain(0), 60, "a.wav", peak)};
        const std::string t = text_of(s);
        EXPECT_EQ(t.rfind("// My grand piano\n// Sampled with Tutora (Tundrel Studio Pro): Grand piano, 1 takes\n\n"
                          "<control>\ndefault_path=X Samples/\n\n<global>\n",
                          0),
                  0u);
        EXPECT_NE(t.find(std::string("\n") + v + "\namp_veltrack=35\nampeg_release=0.25\n"), std::string::npos) << peak;
    }
}

TEST(CaptureSfz, KeyRangesLayersAndLoops) {
    Session s;
    s.set = Settings::from_profile(0);
    s.set.step = 1;
    s.steps = {take(Part::sustain(0), 48, "48.wav"), take(Part::sustain(0), 52, "52.wav"),
               take(Part::sustain(0), 55, "55.wav"), take(Part::sustain(0), 60, "60.wav", 0.5f, 1, 5),
               take(Part::of(PartKind::PedalDown), 48, "p48.wav"), take(Part::of(PartKind::PedalDown), 60, "p60.wav"),
               take(Part::of(PartKind::Release), 60, "r.wav")};
    // The stored loop end is exclusive while SFZ's loop_end is the last sample played, so 5000 is
    // written as 4999.
    s.steps[0].looped = std::pair<std::uint64_t, std::uint64_t>{1000, 5000};
    const std::string t = text_of(s);
    EXPECT_EQ(line_with(t, "sample=48.wav"),
              "<region> lokey=46 hikey=49 pitch_keycenter=48 lovel=1 hivel=127 loop_mode=loop_sustain loop_start=1000 "
              "loop_end=4999 sample=48.wav");
    // Neighbours split the keys between them, and an exact middle goes to the upper one: between
    // 48 and 52, key 50 belongs to 52. Between 52 and 55 the split falls after 53. The outermost
    // samples reach 2 keys further here, and 3 in the pedal-down group below.
    EXPECT_NE(line_with(t, "sample=52.wav").find("lokey=50 hikey=53"), std::string::npos);
    EXPECT_NE(line_with(t, "sample=55.wav").find("lokey=54 hikey=57"), std::string::npos);
    // Layer 1 of 5 fades in around velocity 26 and out around 50, 6 to either side. lovel and
    // hivel take in the outer ends of both fades, so neighbouring layers overlap there.
    EXPECT_EQ(line_with(t, "sample=60.wav"),
              "<region> lokey=58 hikey=62 pitch_keycenter=60 lovel=20 hivel=56 xfin_lovel=20 xfin_hivel=32 "
              "xfout_lovel=44 xfout_hivel=56 sample=60.wav");
    EXPECT_NE(line_with(t, "sample=p48.wav").find("lokey=45 hikey=53"), std::string::npos);
    EXPECT_NE(line_with(t, "sample=p60.wav").find("lokey=54 hikey=63"), std::string::npos);
    // Controller 64 is the sustain pedal. The two ranges meet at 63 and 64 without overlapping, so
    // a key starts only one of the two groups.
    EXPECT_NE(t.find("<group> // Sustain\nlocc64=0 hicc64=63\n"), std::string::npos);
    EXPECT_NE(t.find("<group> // pedal down: the strings ringing in sympathy\nlocc64=64 hicc64=127\n"),
              std::string::npos);
    EXPECT_NE(t.find("<group> // releases\ntrigger=release rt_decay=3 volume=5.01 amp_veltrack=30\n"),
              std::string::npos);
}

TEST(CaptureSfz, KeyswitchesAndNoises) {
    Session s;
    s.set = Settings::from_profile(4);  // two articulations, lo 40, hi 86
    s.steps = {take(Part::sustain(0), 40, "a.wav"), take(Part::sustain(1), 40, "b.wav"),
               take(Part::of(PartKind::Fret), 60, "f1.wav"), take(Part::of(PartKind::Fret), 60, "f2.wav"),
               take(Part::of(PartKind::Pick), 60, "k.wav"), take(Part::of(PartKind::Release), 40, "r.wav")};
    std::string t = text_of(s);
    // The keyswitches lie below the lowest played key, one per articulation, and only the first
    // group names the default.
    EXPECT_NE(t.find("<group> // Sustain\nsw_lokey=36 sw_hikey=37 sw_last=36 sw_label=Sustain\nsw_default=36\n"),
              std::string::npos);
    EXPECT_NE(t.find("<group> // Palm mute\nsw_lokey=36 sw_hikey=37 sw_last=37 sw_label=Palm mute\n<region>"),
              std::string::npos);
    // Noises sit above the highest key: 86 + 2 = 88 for fret, then 89 for pick. Both takes carry
    // rr 0, so the sequence positions come from counting the takes, not from the step.
    EXPECT_NE(t.find("<group> // fret\nkey=88 pitch_keytrack=0 loop_mode=one_shot amp_veltrack=80\n"
                     "<region> seq_length=2 seq_position=1 sample=f1.wav\n<region> seq_length=2 seq_position=2 "
                     "sample=f2.wav\n"),
              std::string::npos);
    EXPECT_NE(t.find("<group> // pick\nkey=89 "), std::string::npos);
    EXPECT_NE(t.find("trigger=release rt_decay=0 volume=1.01"), std::string::npos);
    // Four keys below 2 would be negative, so the switches start at 0.
    s.set.lo = 2;
    EXPECT_NE(text_of(s).find("sw_lokey=0 sw_hikey=1"), std::string::npos);
    // The noise keys would begin at 128, past the last MIDI key, so both groups are left out.
    s.set.hi = 126;
    t = text_of(s);
    EXPECT_EQ(t.find("// fret"), std::string::npos);
    EXPECT_EQ(t.find("// pick"), std::string::npos);

    Session piano;
    piano.set = Settings::from_profile(0);
    // u1 is layer 1 of 2, yet its region has no velocity range: takes of a pedal lift simply
    // alternate. The group is started by the controller, and lokey and hikey of -1 keep keys from
    // playing it.
    piano.steps = {take(Part::sustain(0), 60, "a.wav"), take(Part::of(PartKind::PedalLift), 60, "u1.wav", 0.5f, 1, 2),
                   take(Part::of(PartKind::PedalLift), 60, "u2.wav")};
    EXPECT_NE(text_of(piano).find("<group> // pedal up\non_locc64=0 on_hicc64=63 lokey=-1 hikey=-1 pitch_keytrack=0 "
                                  "loop_mode=one_shot\n<region> pitch_keycenter=60 seq_length=2 seq_position=1 "
                                  "sample=u1.wav\n"),
              std::string::npos);
}

TEST(CaptureSfz, WrittenBesideTheSessionFolder) {
    const capture_test::TempDir scratch;
    const fs::path& root = scratch.path;
    Session s;
    s.set = Settings::from_profile(0);
    s.steps = {take(Part::sustain(0), 60, "a.wav")};
    // Every trailing " Samples" is dropped for the name of the SFZ file, while default_path keeps
    // the folder's full name.
    s.folder = root / "My piano Samples Samples";
    fs::create_directories(s.folder);
    // Takes that went missing are named rather than left as silent holes.
    std::string error = write_sfz(s).error;
    EXPECT_EQ(error, "The take a.wav is missing from My piano Samples Samples: record that step again or put the "
                     "file back.");
    s.steps.push_back(take(Part::sustain(0), 62, "b.wav"));
    EXPECT_EQ(write_sfz(s).error, "2 takes are missing from My piano Samples Samples, the first a.wav: record them "
                                  "again or put the files back.");
    // Missing takes are found before anything is written, so no SFZ file is left behind.
    EXPECT_FALSE(fs::exists(root / "My piano.sfz"));
    s.steps.pop_back();
    tf::write_text(s.folder / "a.wav", "not checked here");
    const Written w = write_sfz(s);
    EXPECT_EQ(w.error, "");
    EXPECT_EQ(w.path, root / "My piano.sfz");
    EXPECT_NE(tf::read_file(w.path).find("default_path=My piano Samples Samples/\n"), std::string::npos);
    // The root has no name from which to make a file name.
    s.folder = "/";
    EXPECT_EQ(write_sfz(s).error, "no folder");
    s.folder = root / "Y Samples";
    tf::write_text(s.folder / "a.wav", "x");
    // A folder already holds the target name, so opening the file fails. The take above has to
    // exist for the run to get that far.
    fs::create_directories(root / "Y.sfz");
    EXPECT_EQ(write_sfz(s).error, "Is a directory");
}

}  // namespace
