// MP3 and M4A files read through the compressed-audio decoders once they are
// installed into the import: lengths, levels, probes and damage.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "decode/compressed.hpp"
#include "signal.hpp"
#include "soundfont/sfz.hpp"
#include "sound/import.hpp"
#include "tone_files.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kCap = std::uintmax_t{1} << 30;

}  // namespace

namespace compressed_test {

class Compressed : public ::testing::Test {
protected:
    void SetUp() override { decode::install(); }
    void TearDown() override { import::set_compressed({}); }
};

}  // namespace compressed_test

using compressed_test::Compressed;

TEST_F(Compressed, Mp3AndM4aThroughTheDecoders) {
    if (!tone_files::have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed; no MP3 or M4A files to read";
    const auto dir = tone_files::scratch("decode");
    const auto wav = tone_files::write(dir / "src.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100);
    for (const char* ext : {"mp3", "m4a"}) {
        const auto out = (dir / (std::string("tone.") + ext)).string();
        const std::string extra = std::string(ext) == "m4a" ? " -c:a aac" : "";
        ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + wav + "'" + extra + " '" + out + "'").c_str()), 0);
        const auto d = import::decode(out, 48000, kCap);
        ASSERT_TRUE(d.ok()) << d.error;
        ASSERT_EQ(d.channels.size(), 2u);
        // The encoders add a little silence at the start; the length is close.
        EXPECT_NEAR(double(d.channels[0].size()), 48000.0, 3000.0) << ext;
        EXPECT_NEAR(sig::amplitude_at(d.channels[1], 440, 48000, 5000, 40000), 0.5, 0.03) << ext;
        EXPECT_TRUE(import::probe_len(out, 48000).has_value()) << ext;

        // Cut to a fifth: refused with the decoder's error, nothing half read.
        const auto cut = (dir / (std::string("cut.") + ext)).string();
        fs::copy_file(out, cut, fs::copy_options::overwrite_existing);
        fs::resize_file(cut, fs::file_size(out) / 5);
        const auto c = import::decode(cut, 48000, kCap);
        EXPECT_FALSE(c.ok()) << ext;
        EXPECT_TRUE(c.channels.empty()) << ext;
        EXPECT_EQ(c.error.rfind(cut + ": ", 0), 0u) << c.error;
    }
}

TEST_F(Compressed, InstrumentSamplesInM4aAreRead) {
    if (!tone_files::have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed; no M4A files to read";
    const auto dir = tone_files::scratch("decode-sfz");
    const auto wav = tone_files::write(dir / "src.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100);
    const auto m4a = (dir / "Piano C4.m4a").string();
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + wav + "' -c:a aac '" + m4a + "'").c_str()), 0);
    const auto r = sfz::decode_file(m4a);
    ASSERT_TRUE(r) << r.error;
    const auto& s = r->data;
    EXPECT_EQ(s.rate, 44100u);
    EXPECT_EQ(s.name, "Piano C4");
    ASSERT_EQ(s.channels.size(), 2u);
    EXPECT_NEAR(double(s.channels[0].size()), 44100.0, 3000.0);
    std::vector<float> right(s.channels[1].begin(), s.channels[1].end());
    for (float& x : right) x /= 32768.0f;
    EXPECT_NEAR(sig::amplitude_at(right, 440, 44100, 5000, 40000), 0.5, 0.03);

    // Without the decoder the file is refused with a sentence.
    import::set_compressed({});
    const auto none = sfz::decode_file(m4a);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error.rfind(m4a + ": not a readable audio file", 0), 0u) << none.error;
}

TEST_F(Compressed, OnlyLocalFilesInTheImportsContainersAreOpened) {
    const auto dir = tone_files::scratch("decode_formats");
    const auto secret = tone_files::write(dir / "secret.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 44100);
    // A playlist that names a local file: the import must not follow it.
    const auto playlist = (dir / "list.m4a").string();
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\n"
                            << secret << "\n#EXT-X-ENDLIST\n";
    // A Sun audio file, a format FFmpeg reads but the import does not take.
    const auto au = (dir / "tone.mp3").string();
    {
        std::string b = ".snd";
        auto be32 = [&](std::uint32_t v) {
            for (int s = 24; s >= 0; s -= 8) b += char((v >> s) & 0xFF);
        };
        be32(24), be32(8000), be32(3), be32(8000), be32(1), be32(0);
        for (int i = 0; i < 4000; ++i) {
            const auto v = std::int16_t(8000 * std::sin(i * 0.3));
            b += char((v >> 8) & 0xFF), b += char(v & 0xFF);
        }
        std::ofstream(au, std::ios::binary) << b;
    }
    for (const auto& path : {playlist, au}) {
        SCOPED_TRACE(path);
        std::uint32_t rate = 0;
        const auto d = decode::compressed(path, rate);
        EXPECT_FALSE(d.ok()) << "read through a format the import does not take";
        EXPECT_TRUE(d.channels.empty());
        EXPECT_EQ(d.error, path + ": not a readable audio file (its format is not one this program imports)");
        EXPECT_FALSE(decode::compressed_len(path, 48000).has_value());
    }
    // The WAV itself is one of the import's containers.
    std::uint32_t rate = 0;
    const auto ok = decode::compressed(secret, rate);
    EXPECT_TRUE(ok.ok()) << ok.error;
    EXPECT_EQ(rate, 44100u);
}

TEST_F(Compressed, DecodingStopsAtItsLimits) {
    const auto dir = tone_files::scratch("decode_limits");
    // 16-bit stereo: its floats take twice the file's size.
    const auto wav = tone_files::write(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100);
    struct Case {
        const char* what;
        decode::Limits limits;
        std::string reason;  // empty: read whole
    } cases[] = {
        {"defaults", {}, ""},
        {"one byte of floats per byte of file", {std::chrono::minutes(1), 0, 1, std::uint64_t{1} << 30},
         "the file decodes to far more audio than its size allows (damaged or not audio)"},
        {"absolute cap", {std::chrono::minutes(1), std::uint64_t{1} << 30, 1024, 100000},
         "the file decodes to far more audio than its size allows (damaged or not audio)"},
        {"no time", {std::chrono::milliseconds(0), std::uint64_t{1} << 30, 1024, std::uint64_t{1} << 30},
         "reading the file took too long (over 0 ms)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t rate = 0;
        const auto d = decode::compressed(wav, rate, c.limits);
        if (c.reason.empty()) {
            ASSERT_TRUE(d.ok()) << d.error;
            ASSERT_EQ(d.channels.size(), 2u);
            EXPECT_EQ(d.channels[0].size(), 44100u);
        } else {
            EXPECT_FALSE(d.ok());
            EXPECT_TRUE(d.channels.empty());
            EXPECT_EQ(d.error, wav + ": " + c.reason);
        }
    }
}
