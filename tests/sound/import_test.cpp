// Reading audio files: names, lengths from headers, channels and rates, and
// damaged files refused with the decoder's error.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "files.hpp"
#include "signal.hpp"
#include "sound/import.hpp"
#include "spectrum.hpp"
#include "tone_files.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kCap = std::uintmax_t{1} << 30;

fs::path scratch() { return tone_files::scratch("import"); }
using tone_files::write;

}  // namespace

TEST(ImportNames, AudioByNameOnly) {
    for (const char* yes : {"Take.WAV", "loop.Aiff", "a.m4a", "x/y/z.flac", "s.ogg", "t.mp3", "u.caf", "v.aif"})
        EXPECT_TRUE(import::is_audio(yes)) << yes;
    for (const char* no : {"notes.txt", ".wav", "a/..", "wav", "x.wav.bak", ""}) EXPECT_FALSE(import::is_audio(no)) << no;
    const auto dir = scratch() / "folder.wav";
    fs::create_directories(dir);
    EXPECT_TRUE(import::is_audio(dir.string()));
}

TEST(ImportRates, LengthsAndProbes) {
    const auto dir = scratch();
    const auto a = write(dir / "a44.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 44100);
    EXPECT_EQ(import::decode(a, 48000, kCap).channels.at(0).size(), 48000u);
    EXPECT_EQ(import::probe_len(a, 48000), 48000);
    const auto b = write(dir / "b48.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 48000);
    EXPECT_EQ(import::decode(b, 44100, kCap).channels.at(0).size(), 44100u);
    EXPECT_EQ(import::probe_len(b, 44100), 44100);
    EXPECT_FALSE(import::probe_len((dir / "missing.wav").string(), 48000));
    tf::write_text(dir / "junk.wav", "not audio at all, just text");
    EXPECT_FALSE(import::probe_len((dir / "junk.wav").string(), 48000));

    // The converted tone keeps its pitch and level.
    const auto up = import::decode(a, 48000, kCap).channels.at(0);
    EXPECT_NEAR(sig::amplitude_at(up, 440, 48000, 1000, 47000), 0.5, 0.01);
}

// Tones through the rate converter, measured by FFT: level within 0.1 dB up
// to 20 kHz (or 0.9 of the lower Nyquist frequency), every other line of the
// spectrum at least 100 dB down; tones the lower rate cannot hold vanish.
TEST(ImportRates, ConvertedTonesAreFlatAndCleanAndHighTonesDoNotFold) {
    struct Case {
        std::uint32_t from, to;
        double hz;
    };
    const Case cases[] = {
        {44100, 48000, 1000},  {44100, 48000, 10000}, {44100, 48000, 15000}, {44100, 48000, 20000},
        {48000, 44100, 1000},  {48000, 44100, 10000}, {48000, 44100, 20000}, {96000, 48000, 997},
        {96000, 48000, 10000}, {96000, 48000, 20000}, {22050, 48000, 1000},  {22050, 48000, 5000},
        {22050, 48000, 9900},  {48000, 96000, 20000}, {8000, 44100, 3600},
        // Rates with no small common divisor: the taps come from the fine table.
        {44101, 48000, 20000}, {11127, 44100, 4500},  {48000, 44101, 15000},
    };
    constexpr double amp = 0.5;
    constexpr std::size_t n = 32768, from = 6000;
    for (const Case c : cases) {
        const auto y = import::convert_rate(sig::sine(c.hz, c.from, c.from * 3 / 2, amp), c.from, c.to);
        ASSERT_GE(y.size(), from + n + 6000) << c.from << " to " << c.to;
        const double level = sig::db(sig::amplitude_at(y, c.hz, c.to, from, from + n) / amp);
        EXPECT_NEAR(level, 0.0, 0.1) << c.hz << " Hz, " << c.from << " to " << c.to;
        const auto m = spectrum::magnitudes(y, from, n);
        EXPECT_LT(spectrum::worst_spur_db(m, c.hz, c.to, n, amp), -100.0) << c.hz << " Hz, " << c.from << " to " << c.to;
    }
    // Above the lower Nyquist frequency: nothing is left anywhere.
    const Case gone[] = {{96000, 48000, 30000}, {96000, 48000, 40000}, {48000, 44100, 23000}, {44100, 22050, 12000}};
    for (const Case c : gone) {
        const auto y = import::convert_rate(sig::sine(c.hz, c.from, c.from, amp), c.from, c.to);
        const auto m = spectrum::magnitudes(y, 4000, 16384);
        EXPECT_LT(sig::db(*std::max_element(m.begin(), m.end()) / amp), -100.0) << c.hz << " Hz, " << c.from << " to " << c.to;
    }
}

TEST(ImportChannels, FirstTwoOfManyAndMonoStaysMono) {
    const auto dir = scratch();
    const auto six = import::decode(write(dir / "six.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6, 48000, 1000), 0, kCap);
    ASSERT_TRUE(six.ok()) << six.error;
    ASSERT_EQ(six.channels.size(), 2u);
    EXPECT_NEAR(sig::peak(six.channels[0]) * 6, 0.5, 1e-3);
    EXPECT_NEAR(sig::peak(six.channels[1]) * 3, 0.5, 1e-3);
    const auto mono = import::decode(write(dir / "mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 48000, 1000), 0, kCap);
    ASSERT_TRUE(mono.ok()) << mono.error;
    EXPECT_EQ(mono.channels.size(), 1u);
}

// Interleaved blocks appended one after another land in the right lists in
// order; a third channel is dropped and a mono source fills both lists.
TEST(ImportChannels, FramesAppendedBlockByBlock) {
    std::vector<float> inter(3 * 5);
    for (std::size_t i = 0; i < inter.size(); ++i) inter[i] = float(i);
    std::vector<std::vector<float>> two(2);
    import::take_frames(two, inter.data(), 2, 3);
    import::take_frames(two, inter.data() + 6, 3, 3);
    EXPECT_EQ(two[0], (std::vector<float>{0, 3, 6, 9, 12}));
    EXPECT_EQ(two[1], (std::vector<float>{1, 4, 7, 10, 13}));
    std::vector<std::vector<float>> dup(2);
    import::take_frames(dup, inter.data(), 4, 1);
    EXPECT_EQ(dup[0], (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(dup[1], dup[0]);
}

TEST(ImportDamage, EmptyTruncatedAndCorruptFilesAreRefused) {
    const auto dir = scratch();
    const auto empty = write(dir / "empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0);
    const auto e = import::decode(empty, 48000, kCap);
    EXPECT_EQ(e.error, empty + ": no audio in the file");

    const auto cut = write(dir / "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 48000);
    fs::resize_file(cut, 100000);
    const auto c = import::decode(cut, 48000, kCap);
    EXPECT_FALSE(c.ok());
    EXPECT_TRUE(c.channels.empty());
    EXPECT_EQ(c.error.rfind(cut + ": ", 0), 0u) << c.error;

    const auto aiff = write(dir / "cut.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 48000, 48000);
    fs::resize_file(aiff, 100000);
    EXPECT_FALSE(import::decode(aiff, 48000, kCap).ok());

    const auto flac = write(dir / "cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, 48000);
    fs::resize_file(flac, fs::file_size(flac) / 2);
    const auto fc = import::decode(flac, 48000, kCap);
    EXPECT_FALSE(fc.ok());
    EXPECT_TRUE(fc.channels.empty());

    // Garbage in the middle of a FLAC stream: its frames no longer check out.
    const auto bad = write(dir / "bad.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, 48000);
    {
        std::fstream f(bad, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(fs::file_size(bad) / 2));
        const std::string junk(2000, '\x5A');
        f.write(junk.data(), std::streamsize(junk.size()));
    }
    const auto b = import::decode(bad, 48000, kCap);
    EXPECT_FALSE(b.ok());
    EXPECT_TRUE(b.channels.empty());

    tf::write_text(dir / "text.wav", std::string(4000, 'x'));
    const auto t = import::decode((dir / "text.wav").string(), 48000, kCap);
    EXPECT_EQ(t.error.rfind((dir / "text.wav").string() + ": not a readable audio file (", 0), 0u) << t.error;

    // A whole file still reads.
    EXPECT_TRUE(import::decode(write(dir / "ok.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, 48000), 0, kCap).ok());
}

// Without the compressed-audio decoders (installed only by the programs
// that read MP3 and M4A), those files get a plain message and nothing else.
TEST(ImportFormats, CompressedFilesNeedTheDecoders) {
    const auto dir = scratch();
    for (const char* name : {"tone.mp3", "tone.M4A"}) {
        // A readable WAV under a compressed name: the name alone decides.
        const auto path = write(dir / "src.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 4410);
        fs::copy_file(path, dir / name, fs::copy_options::overwrite_existing);
        const auto d = import::decode((dir / name).string(), 48000, kCap);
        EXPECT_EQ(d.error, (dir / name).string() + ": this program cannot read MP3 or M4A files (it has no decoder for compressed audio)");
        EXPECT_TRUE(d.channels.empty());
        EXPECT_FALSE(import::probe_len((dir / name).string(), 48000));
    }
    // WAV, AIFF and FLAC never need them.
    EXPECT_TRUE(import::decode(write(dir / "plain.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 48000, 4800), 0, kCap).ok());
}

// The audio library's own words reach the user only as the reason inside
// one of our sentences.
TEST(ImportDamage, LibraryWordsBecomeAReason) {
    const struct {
        const char* text;
        std::string reason;
    } cases[] = {
        {"System error : Permission denied.", "the system could not read it: Permission denied"},
        {"System error.", "the system could not read it"},
        {"Format not recognised.", "Format not recognised"},
        {"", "its format is not recognised"},
        {nullptr, "its format is not recognised"},
        {"No Error.", "its format is not recognised"},
    };
    for (const auto& c : cases) EXPECT_EQ(import::library_reason(c.text), c.reason) << (c.text ? c.text : "null");
    // The same words about a file being written.
    const struct {
        const char* text;
        std::string reason;
    } writes[] = {
        {"System error : No space left on device.", "the system could not write it: No space left on device"},
        {"System error.", "the system could not write it"},
        {"", "the system could not write it"},
        {"No space left on device", "No space left on device"},
    };
    for (const auto& c : writes) EXPECT_EQ(import::library_reason(c.text, true), c.reason) << c.text;
}
