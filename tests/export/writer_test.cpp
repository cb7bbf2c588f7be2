// Export files: rate conversion, quantising and dither, and the four formats,
// read back here and, where the tools are installed, by outside decoders.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "engine/offline.hpp"
#include "export/resample.hpp"
#include "export/writer.hpp"
#include "export_files.hpp"
#include "model/model.hpp"
#include "signal.hpp"

using namespace exporter;

namespace {

Prefs prefs(Format f, std::uint16_t bits, Dither d = Dither::Off) {
    Prefs p;
    p.format = f;
    p.bits = bits;
    p.dither = d;
    return p;
}


double max_diff(const std::vector<float>& inter, const std::vector<float>& l, const std::vector<float>& r) {
    double m = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        m = std::max(m, std::abs(double(inter[2 * i]) - l[i]));
        m = std::max(m, std::abs(double(inter[2 * i + 1]) - r[i]));
    }
    return m;
}

}  // namespace

TEST(Resample, LengthsAndCopies) {
    const auto x = sig::sine(1000, 44100, 44100, 0.5);
    EXPECT_EQ(resample(x, 44100, 48000).size(), 48000u);
    EXPECT_EQ(resample(sig::sine(1000, 48000, 48000), 48000, 44100).size(), 44100u);
    EXPECT_EQ(resample({0.1f, 0.2f, 0.3f}, 44100, 48000).size(), 3u);
    EXPECT_EQ(resample(x, 44100, 44100), x);
    EXPECT_TRUE(resample({}, 44100, 48000).empty());
}

TEST(Resample, ToneKeepsItsPitchAndLevelAndDcStaysFlat) {
    struct Case {
        std::uint32_t from, to;
    };
    for (Case c : {Case{44100, 48000}, Case{48000, 44100}, Case{96000, 48000}, Case{96000, 44100}}) {
        const auto x = sig::sine(1000, c.from, c.from / 2, 0.5);
        const auto y = resample(x, c.from, c.to);
        const auto want = sig::sine(1000, c.to, y.size(), 0.5);
        double err = 0;
        for (std::size_t i = 200; i + 200 < y.size(); ++i) err = std::max(err, std::abs(double(y[i]) - want[i]));
        EXPECT_LT(err, 2e-3) << c.from << " to " << c.to;

        const auto dc = resample(std::vector<float>(c.from / 10, 1.0f), c.from, c.to);
        for (std::size_t i = 200; i + 200 < dc.size(); ++i) ASSERT_NEAR(dc[i], 1.0, 2e-3) << c.from << " to " << c.to;
        // The kernel is cut where it runs off the input: the first sample sees
        // its centre and one side, about half the kernel's sum plus half its centre.
        const double cut = 0.9535 * std::min(double(c.to) / c.from, 1.0);
        EXPECT_NEAR(dc[0], 0.5 + 0.5 * cut, 0.02) << c.from << " to " << c.to;
    }
}

TEST(Resample, RemovesWhatTheLowerRateCannotHold) {
    // 30 kHz at 96 kHz has no place below 24 kHz; it must not fold down.
    const auto y = resample(sig::sine(30000, 96000, 48000, 0.5), 96000, 48000);
    EXPECT_LT(sig::rms(y, 200, y.size() - 200), 1e-3);
}

TEST(Quantiser, FullScaleRoundingAndNan) {
    Quantiser q(16, Dither::Off, 1);
    EXPECT_EQ(q(1.0f), 32767);
    EXPECT_EQ(q(-1.0f), -32768);
    EXPECT_EQ(q(2.0f), 32767);
    EXPECT_EQ(q(0.5f / 32768.0f), 1);  // halves away from zero
    EXPECT_EQ(q(std::nanf("")), 0);
    Quantiser q24(24, Dither::Off, 1);
    EXPECT_EQ(q24(1.0f), 8388607);
}

TEST(Quantiser, DitherIsTriangularAndShapingPushesNoiseUp) {
    const std::size_t n = 1 << 16;
    std::vector<float> x(n, 0.25f / 32768.0f);
    for (Dither d : {Dither::Tpdf, Dither::Shaped}) {
        Quantiser q(16, d, 0x12345679u);
        std::vector<double> err(n);
        double mean = 0;
        for (std::size_t i = 0; i < n; ++i) {
            err[i] = q(x[i]) - 0.25;
            mean += err[i];
        }
        // No bias: the average of the output is the input.
        EXPECT_NEAR(mean / double(n), 0.0, 0.02);
        // Energy of the error below ~1.5 kHz at 48 kHz (a 16-sample average).
        double low = 0;
        for (std::size_t i = 16; i < n; ++i) {
            double s = 0;
            for (std::size_t k = 0; k < 16; ++k) s += err[i - k];
            low += (s / 16) * (s / 16);
        }
        low /= double(n - 16);
        if (d == Dither::Tpdf) EXPECT_GT(low, 0.01);
        else EXPECT_LT(low, 0.002);
    }
}

TEST(Aiff, HeaderAndSamples) {
    const auto empty = aiff_bytes({}, 16, 44100);
    ASSERT_EQ(empty.size(), 54u);
    const std::uint8_t rate44[] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(empty.data() + 28, rate44, 10), 0);
    const auto b = aiff_bytes({1, -2}, 24, 48000);
    const std::uint8_t rate48[] = {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(b.size(), 54u + 6u);
    EXPECT_EQ(std::memcmp(b.data() + 28, rate48, 10), 0);
    const std::uint8_t frames[] = {0, 0, 1, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(std::memcmp(b.data() + 54, frames, 6), 0);
}

TEST(WriteFile, EveryPcmFormatReadsBackWithinDither) {
    auto dir = xt::scratch("pcm");
    const auto l = sig::sine(440, 48000, 10000, 0.7), r = sig::sine(660, 48000, 10000, 0.3);
    struct Case {
        Format f;
        std::uint16_t bits;
        int sf_major;
        double tol;
    };
    for (Case c : {Case{Format::Wav, 16, SF_FORMAT_WAV, 2.0 / 32768}, Case{Format::Wav, 24, SF_FORMAT_WAVEX, 2e-6}, Case{Format::Wav, 8, SF_FORMAT_WAV, 2.0 / 128},
                   Case{Format::Wav, 32, SF_FORMAT_WAVEX, 0}, Case{Format::Aiff, 16, SF_FORMAT_AIFF, 2.0 / 32768},
                   Case{Format::Aiff, 32, SF_FORMAT_AIFF, 2e-6}, Case{Format::Flac, 16, SF_FORMAT_FLAC, 2.0 / 32768},
                   Case{Format::Flac, 24, SF_FORMAT_FLAC, 2e-6}}) {
        const auto path = (dir / ("x." + std::string(extension(c.f)))).string();
        ASSERT_EQ(write_file(path, l, r, 48000, prefs(c.f, c.bits, Dither::Tpdf)), "");
        SF_INFO info;
        const auto v = xt::read_sf(path, info);
        ASSERT_EQ(info.frames, 10000) << path << " " << c.bits;
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.samplerate, 48000);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.sf_major);
        EXPECT_LE(max_diff(v, l, r), c.tol + 1e-9) << path << " " << c.bits;
    }
    EXPECT_EQ(std::filesystem::file_size(dir / "x.aif"), 54u + 10000u * 2 * 3);
}

TEST(WriteFile, WavHeadersFloatKeepsOverloadsAndFilesRepeat) {
    auto dir = xt::scratch("wav");
    const std::vector<float> l{1.5f, -0.25f}, r{0.0f, 2.0f};
    ASSERT_EQ(write_file((dir / "f.wav").string(), l, r, 48000, prefs(Format::Wav, 32)), "");
    SF_INFO info;
    auto v = xt::read_sf((dir / "f.wav").string(), info);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], 1.5f);
    EXPECT_EQ(v[3], 2.0f);
    // The header alone: 44 bytes for 16-bit, 68 for 24-bit.
    ASSERT_EQ(write_file((dir / "e16.wav").string(), {}, {}, 48000, prefs(Format::Wav, 16)), "");
    ASSERT_EQ(write_file((dir / "e24.wav").string(), {}, {}, 48000, prefs(Format::Wav, 24)), "");
    EXPECT_EQ(std::filesystem::file_size(dir / "e16.wav"), 44u);
    EXPECT_EQ(std::filesystem::file_size(dir / "e24.wav"), 68u);
    EXPECT_NE(write_file((dir / "b.wav").string(), l, r, 48000, prefs(Format::Wav, 20)), "");
    // Fixed seeds: dithered exports of one signal are byte-identical.
    const auto s = sig::sine(440, 48000, 5000, 0.5);
    for (Dither d : {Dither::Off, Dither::Tpdf, Dither::Shaped}) {
        ASSERT_EQ(write_file((dir / "a.wav").string(), s, s, 48000, prefs(Format::Wav, 16, d)), "");
        ASSERT_EQ(write_file((dir / "b.wav").string(), s, s, 48000, prefs(Format::Wav, 16, d)), "");
        EXPECT_EQ(tf::read_file(dir / "a.wav"), tf::read_file(dir / "b.wav"));
    }
}

TEST(WriteFile, NormalisesAfterRateConversion) {
    auto dir = xt::scratch("norm");
    auto p = prefs(Format::Wav, 32);
    p.normalize = -1.0f;
    p.rate = 44100;
    const auto s = sig::sine(500, 48000, 48000, 0.2);
    ASSERT_EQ(write_file((dir / "n.wav").string(), s, s, 48000, p), "");
    SF_INFO info;
    const auto v = xt::read_sf((dir / "n.wav").string(), info);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.frames, 44100);
    EXPECT_NEAR(sig::peak(v), std::pow(10.0, -1.0 / 20.0), 1e-5);
    // Silence stays silence.
    ASSERT_EQ(write_file((dir / "z.wav").string(), std::vector<float>(100), std::vector<float>(100), 48000, p), "");
    EXPECT_EQ(sig::peak(xt::read_sf((dir / "z.wav").string(), info)), 0.0);
}

TEST(WriteFile, FlacStatesItsFixedBlockSize) {
    auto dir = xt::scratch("flac");
    const auto s = sig::sine(440, 48000, 10000, 0.5);  // not a multiple of 4096
    ASSERT_EQ(write_file((dir / "a.flac").string(), s, s, 48000, prefs(Format::Flac, 16)), "");
    const auto b = tf::read_file(dir / "a.flac");
    ASSERT_GT(b.size(), 12u);
    EXPECT_EQ(b.substr(0, 4), "fLaC");
    EXPECT_EQ(std::uint8_t(b[8]) << 8 | std::uint8_t(b[9]), 4096);
    EXPECT_EQ(std::uint8_t(b[10]) << 8 | std::uint8_t(b[11]), 4096);
}

namespace {

// The first MPEG audio frame header: bit rate in kbps and sample rate.
std::pair<int, int> mp3_header(const std::string& b) {
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int rates[] = {44100, 48000, 32000, 0};
    for (std::size_t i = 0; i + 4 < b.size(); ++i)
        if (std::uint8_t(b[i]) == 0xFF && (std::uint8_t(b[i + 1]) & 0xFE) == 0xFA)
            return {kbps[std::uint8_t(b[i + 2]) >> 4], rates[(std::uint8_t(b[i + 2]) >> 2) & 3]};
    return {0, 0};
}

}  // namespace

TEST(WriteFile, Mp3RatesAndBitRates) {
    auto dir = xt::scratch("mp3");
    const auto s = sig::sine(440, 96000, 9600, 0.5);
    struct Case {
        std::uint32_t rate, kbps;
        int want_rate, want_kbps;
    };
    for (Case c : {Case{96000, 192, 48000, 192}, Case{88200, 100, 44100, 320}, Case{44100, 128, 44100, 128},
                   Case{48000, 256, 48000, 256}}) {
        auto p = prefs(Format::Mp3, 16);
        p.rate = c.rate;
        p.mp3_kbps = c.kbps;
        ASSERT_EQ(write_file((dir / "a.mp3").string(), s, s, 96000, p), "");
        const auto [kbps, rate] = mp3_header(tf::read_file(dir / "a.mp3"));
        EXPECT_EQ(rate, c.want_rate) << c.rate;
        EXPECT_EQ(kbps, c.want_kbps) << c.kbps;
    }
}

TEST(WriteFile, UnwritablePathGivesTheSystemsText) {
    const std::vector<float> s(10, 0.1f);
    for (Format f : {Format::Wav, Format::Aiff, Format::Flac, Format::Mp3}) {
        const auto err = write_file("/nonexistent-folder/x.out", s, s, 48000, prefs(f, 16));
        EXPECT_FALSE(err.empty()) << extension(f);
    }
}

// Runs `body` in a child process whose files may not grow past `limit`
// bytes (as on a full disk) and which is stopped after ten seconds (as a
// write to a pipe would block for ever); its exit code, or 100 + the signal.
template <class F>
int in_child(std::size_t limit, F body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Exports and bounces go to a temporary file that replaces the target only
// once whole: a full disk leaves the old file as it was, and a target that is
// not a regular file is refused at once.
TEST(WriteFile, TheTargetChangesOnlyWhenTheFileIsWhole) {
    const auto dir = xt::scratch("staged");
    // Noise, so that no format packs a second of it into a few bytes.
    std::vector<float> s(48000);
    std::uint32_t seed = 12345;
    for (float& x : s) x = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1u << 24) - 0.5f;
    for (Format f : {Format::Wav, Format::Aiff, Format::Flac, Format::Mp3}) {
        SCOPED_TRACE(extension(f));
        const std::string path = (dir / (std::string("old.") + extension(f))).string();
        tf::write_text(path, "the old file");
        const int code = in_child(4096, [&] { return write_file(path, s, s, 48000, prefs(f, 16)).empty() ? 1 : 0; });
        EXPECT_EQ(code, 0) << "the export did not fail on a full disk";
        EXPECT_EQ(tf::read_file(path), "the old file");
    }
    // The render of a song, as --bounce-demo writes it.
    const std::string song = (dir / "song.wav").string();
    tf::write_text(song, "the old song");
    // A full disk is a failed write, and the message says so.
    const std::string full = song + ": the system could not write it: File too large";
    EXPECT_EQ(in_child(16, [&] {
                  const std::string e = engine::bounce(model::Project::make(48000), song).error;
                  if (e != full) std::fprintf(stderr, "bounce said: %s\n", e.c_str());
                  return e == full ? 0 : 1;
              }),
              0);
    EXPECT_EQ(tf::read_file(song), "the old song");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 5)
        << "a temporary file was left behind";

    // A named pipe as the target.
    const std::string pipe = (dir / "pipe.wav").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string refused = pipe + " is not a regular file (a pipe or a device), so nothing is written to it";
    EXPECT_EQ(in_child(1u << 30, [&] { return write_file(pipe, s, s, 48000, prefs(Format::Wav, 16)) == refused ? 0 : 1; }), 0);
    EXPECT_EQ(in_child(1u << 30, [&] { return engine::bounce(model::Project::make(48000), pipe).error == refused ? 0 : 1; }), 0);

    // A whole render replaces the old file.
    ASSERT_TRUE(engine::bounce(model::Project::make(48000), song).ok());
    EXPECT_EQ(tf::read_file(song).substr(0, 4), "RIFF");
    std::filesystem::remove_all(dir);
}

// A bounce gathers its blocks before writing them: the file holds every
// frame of the song, to the bit as one write of the whole render makes it,
// whether the song ends inside a buffer or on its edge.
TEST(WriteFile, ABounceIsTheWholeRenderToTheBit) {
    const auto dir = xt::scratch("bounce-bits");
    for (const std::int64_t frames : {std::int64_t{300001}, std::int64_t{262144}, std::int64_t{700}}) {
        SCOPED_TRACE(frames);
        model::Project p = model::Project::empty(48000);
        std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
        std::uint32_t seed = 99;
        for (auto* ch : {&l, &r})
            for (float& x : *ch) x = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1u << 24) - 0.5f;
        const auto src = p.add_source("noise.wav", std::make_shared<const model::Audio>(model::Audio::make("noise", {l, r})));
        const auto track = p.add_track();
        model::Clip c;
        c.id = 1;
        c.source = src;
        c.start = 0;
        c.len = frames;
        p.track(track)->clips.push_back(c);
        const auto [left, right] = engine::render_song(p);
        ASSERT_GE(left.size(), std::size_t(frames));
        // the reference: the whole render handed to the library in one call
        std::vector<float> inter(2 * left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            inter[2 * i] = left[i];
            inter[2 * i + 1] = right[i];
        }
        const std::string want_path = (dir / "want.wav").string(), got_path = (dir / "got.wav").string();
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(want_path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        ASSERT_EQ(sf_writef_float(f, inter.data(), sf_count_t(left.size())), sf_count_t(left.size()));
        ASSERT_EQ(sf_close(f), 0);
        const auto r2 = engine::bounce(p, got_path);
        ASSERT_TRUE(r2.ok()) << r2.error;
        EXPECT_FLOAT_EQ(r2.seconds, float(left.size()) / 48000.0f);
        const std::string want = tf::read_file(want_path), got = tf::read_file(got_path);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "the bounce differs from the render";
    }
    std::filesystem::remove_all(dir);
}

// Outside decoders read what we wrote.
TEST(OutsideTools, DecodeToTheSameSamples) {
    const bool ffmpeg = xt::have("ffmpeg"), sox = xt::have("sox");
    if (!ffmpeg && !sox) GTEST_SKIP() << "neither ffmpeg nor sox is installed";
    auto dir = xt::scratch("outside");
    const auto l = sig::sine(440, 48000, 12000, 0.6), r = sig::sine(880, 48000, 12000, 0.4);
    struct Case {
        Format f;
        std::uint16_t bits;
        double tol;
    };
    for (Case c : {Case{Format::Wav, 16, 2.0 / 32768}, Case{Format::Wav, 24, 2e-6}, Case{Format::Wav, 32, 1e-7},
                   Case{Format::Aiff, 16, 2.0 / 32768}, Case{Format::Aiff, 24, 2e-6},
                   Case{Format::Flac, 16, 2.0 / 32768}, Case{Format::Flac, 24, 2e-6}}) {
        const auto in = (dir / ("in." + std::string(extension(c.f)))).string();
        ASSERT_EQ(write_file(in, l, r, 48000, prefs(c.f, c.bits, Dither::Shaped)), "");
        const auto out = dir / "out.f32";
        std::vector<std::string> cmds;
        if (ffmpeg) cmds.push_back("ffmpeg -v error -y -i '" + in + "' -f f32le -acodec pcm_f32le '" + out.string() + "'");
        // sox reads FLAC only when built with it; WAV and AIFF always.
        if (sox && c.f != Format::Flac) cmds.push_back("sox '" + in + "' -t f32 -e floating-point '" + out.string() + "'");
        for (const auto& cmd : cmds) {
            std::filesystem::remove(out);
            ASSERT_EQ(xt::sh(cmd), 0) << cmd;
            const auto v = xt::raw_floats(out);
            ASSERT_EQ(v.size(), 24000u) << cmd;
            EXPECT_LE(max_diff(v, l, r), c.tol * 1.5) << cmd;
        }
    }
}

TEST(OutsideTools, FlacPassesItsOwnTest) {
    if (!xt::have("flac")) GTEST_SKIP() << "flac is not installed";
    auto dir = xt::scratch("flact");
    const auto s = sig::noise(30000, 0.5);
    for (std::uint16_t bits : {16, 24}) {
        const auto path = (dir / "a.flac").string();
        ASSERT_EQ(write_file(path, s, sig::sine(300, 48000, 30000, 0.5), 48000, prefs(Format::Flac, bits)), "");
        EXPECT_EQ(xt::sh("flac -t -s '" + path + "'"), 0) << bits;
    }
}

// The Info tag gives decoders the encoder's delay and padding: a click
// train comes back at offset 0 and with exactly the frames that went in.
TEST(OutsideTools, Mp3DecodesAtOffsetZeroWithTheExactLength) {
    const bool ffmpeg = xt::have("ffmpeg"), mpg123 = xt::have("mpg123");
    if (!ffmpeg && !mpg123) GTEST_SKIP() << "neither ffmpeg nor mpg123 is installed";
    auto dir = xt::scratch("mpg");
    struct Case {
        std::uint32_t rate;
        std::size_t frames;
    };
    for (const Case c : {Case{44100, 44100}, Case{48000, 50017}}) {
        // Clicks every 2,000 frames, and a tone in the last 20,000 for the level.
        std::vector<float> s(c.frames, 0.0f);
        for (std::size_t i = 500; i + 20000 < c.frames; i += 2000) s[i] = 0.8f;
        const auto tone = sig::sine(1000, c.rate, 20000, 0.3);
        std::copy(tone.begin(), tone.end(), s.end() - 20000);
        const auto path = (dir / "a.mp3").string();
        ASSERT_EQ(write_file(path, s, s, c.rate, prefs(Format::Mp3, 16)), "");
        const auto out = dir / "a.f32";
        std::vector<std::string> cmds;
        if (mpg123) cmds.push_back("mpg123 -q -e f32 -s '" + path + "' > '" + out.string() + "'");
        if (ffmpeg) cmds.push_back("ffmpeg -v error -y -i '" + path + "' -f f32le -acodec pcm_f32le '" + out.string() + "'");
        for (const auto& cmd : cmds) {
            std::filesystem::remove(out);
            ASSERT_EQ(std::system((cmd + " 2>/dev/null").c_str()), 0) << cmd;
            const auto v = xt::raw_floats(out);
            EXPECT_EQ(v.size() / 2, c.frames) << cmd;
            std::vector<float> left(v.size() / 2);
            for (std::size_t i = 0; i < left.size(); ++i) left[i] = v[2 * i];
            // The lag of the best match of the clicks, searched over +-3,000 frames.
            long best = 0;
            double top = -1e300;
            for (long lag = -3000; lag <= 3000; ++lag) {
                double sum = 0;
                for (std::size_t i = 500; i + 20000 < c.frames; i += 2000) {
                    const long at = long(i) + lag;
                    if (at >= 0 && at < long(left.size())) sum += left[std::size_t(at)];
                }
                if (sum > top) top = sum, best = lag;
            }
            EXPECT_EQ(best, 0) << cmd;
            ASSERT_GE(left.size(), c.frames) << cmd;
            EXPECT_NEAR(sig::amplitude_at(left, 1000, c.rate, c.frames - 18000, c.frames - 2000), 0.3, 0.02) << cmd;
        }
    }
}
