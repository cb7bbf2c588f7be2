// MP3 and M4A files read through the compressed-audio decoders once they are
// installed into the import: lengths, levels, probes and damage.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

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

namespace compressed_test {

// Bytes of a chunked audio file built by hand.
struct Bytes {
    std::string b;
    Bytes& tag(const char* t) { return b.append(t, 4), *this; }
    Bytes& le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b += char((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& be(std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) b += char((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& raw(const std::string& s) { return b += s, *this; }
};

// `frames` of a 16-bit sine, little- or big-endian.
std::string pcm16(std::size_t frames, bool big) {
    std::string out;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = std::uint16_t(std::int16_t(12000 * std::sin(double(i) * 2 * M_PI * 440 / 44100)));
        const char lo = char(v & 0xFF), hi = char(v >> 8);
        out += big ? hi : lo;
        out += big ? lo : hi;
    }
    return out;
}

// A mono 16-bit WAV file of 4800 frames with a LIST chunk (before or after
// its samples) holding one INFO entry of `entry` bytes, of which the file
// holds `held`.
std::string wav_with_list(std::uint32_t list_size, std::uint32_t entry, const std::string& held, bool list_first) {
    Bytes list, data, w;
    list.tag("LIST").le(list_size, 4).tag("INFO").tag("INAM").le(entry, 4).raw(held);
    data.tag("data").le(9600, 4).raw(pcm16(4800, false));
    w.tag("fmt ").le(16, 4).le(1, 2).le(1, 2).le(44100, 4).le(88200, 4).le(2, 2).le(16, 2);
    w.raw(list_first ? list.b : data.b).raw(list_first ? data.b : list.b);
    Bytes f;
    f.tag("RIFF").le(4 + w.b.size(), 4).tag("WAVE").raw(w.b);
    return f.b;
}

std::string aiff_with_comment(std::uint32_t comment_size) {
    Bytes c;
    c.tag("COMM").be(18, 4).be(1, 2).be(4800, 4).be(16, 2);
    c.raw(std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10));  // 44100 as an 80-bit float
    c.tag("SSND").be(8 + 9600, 4).be(0, 4).be(0, 4).raw(pcm16(4800, true));
    c.tag("COMT").be(comment_size, 4).be(1, 2).raw("ab");
    Bytes f;
    f.tag("FORM").be(4 + c.b.size(), 4).tag("AIFF").raw(c.b);
    return f.b;
}

std::string caf_with_cookie(std::uint64_t cookie_size) {
    Bytes f;
    f.tag("caff").be(1, 2).be(0, 2);
    f.tag("desc").be(32, 8);
    f.be(0x40E5888000000000ull, 8).tag("lpcm").be(0, 4).be(2, 4).be(1, 4).be(1, 4).be(16, 4);  // big-endian integers
    f.tag("kuki").be(cookie_size, 8).raw("abcd");
    f.tag("data").be(4 + 9600, 8).be(0, 4).raw(pcm16(4800, true));
    return f.b;
}

std::string write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

// Runs `body` in a child process whose address space may grow by at most
// `headroom` bytes past what it holds at the fork; its exit code, or 100 +
// the signal that stopped it. (The sanitizers reserve their shadow memory
// up front, so there the child runs without the limit.)
template <class F>
int in_bounded_child(std::uint64_t headroom, F body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // One heap for all threads: a new thread's own heap reserves 64 MiB
        // or more of address space up front.
        ::mallopt(M_ARENA_MAX, 1);
        std::uint64_t kb = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) kb = std::stoull(line.substr(7));
        const rlimit rl{kb * 1024 + headroom, kb * 1024 + headroom};
        if (kb == 0 || ::setrlimit(RLIMIT_AS, &rl) != 0) ::_exit(99);
#else
        (void)headroom;
#endif
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace compressed_test

// A chunk whose stated size runs past the end of the file is refused before
// the decoder opens the file: its readers allocate what a metadata chunk
// states. The sample chunk alone may run past the end (an unfinished header).
TEST_F(Compressed, ChunksClaimingMoreThanTheFileHoldsAreRefusedBeforeOpening) {
    using namespace compressed_test;
    const auto dir = tone_files::scratch("decode_chunks");
    struct Case {
        const char* file;
        std::string bytes;
        std::string reason;  // empty: read whole
    } cases[] = {
        {"list.wav", wav_with_list(4 + 8 + 6, 5, std::string("Tone\0\0", 6), true), ""},
        {"list_claims.wav", wav_with_list(0x7FFFFF00u, 0x60000000u, std::string(16, 'x'), false),
         "not a readable audio file (its \"LIST\" chunk claims more bytes than the file holds: damaged or not audio)"},
        {"comment.aiff", aiff_with_comment(4), ""},
        {"comment_claims.aiff", aiff_with_comment(0x70000000u),
         "not a readable audio file (its \"COMT\" chunk claims more bytes than the file holds: damaged or not audio)"},
        {"cookie.caf", caf_with_cookie(4), ""},
        {"cookie_claims.caf", caf_with_cookie(0x70000000u),
         "not a readable audio file (its \"kuki\" chunk claims more bytes than the file holds: damaged or not audio)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = write_bytes(dir / c.file, c.bytes);
        std::uint32_t rate = 0;
        const auto d = decode::compressed(path, rate);
        if (c.reason.empty()) {
            ASSERT_TRUE(d.ok()) << d.error;
            EXPECT_EQ(rate, 44100u);
            ASSERT_EQ(d.channels.size(), 1u);
            EXPECT_EQ(d.channels[0].size(), 4800u);
            EXPECT_NEAR(sig::amplitude_at(d.channels[0], 440, 44100, 500, 4300), 12000.0 / 32768, 0.01);
        } else {
            EXPECT_FALSE(d.ok());
            EXPECT_TRUE(d.channels.empty());
            EXPECT_EQ(d.error, path + ": " + c.reason);
            EXPECT_FALSE(decode::compressed_len(path, 44100).has_value());
        }
    }
    // Samples cut short are the decode's to judge: the frames there are read.
    std::string cut = wav_with_list(18, 5, std::string("Tone\0\0", 6), true);
    cut.resize(12 + 24 + 26 + 8 + 4000);
    const std::string cut_path = write_bytes(dir / "cut.wav", cut);
    std::uint32_t rate = 0;
    const auto d = decode::compressed(cut_path, rate);
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(d.channels[0].size(), 2000u);
    fs::remove_all(dir);
}

// The 9.7 KB file whose LIST chunk, ahead of its samples, claims 2 GB (the
// audio library refuses it; the decoder would allocate 1.6 GB for its one
// entry): eight loads of it at once through the import, in a process that
// may not grow by 1 GiB, are each refused with the sentence naming the chunk.
TEST_F(Compressed, EightLoadsOfAFileClaimingAHugeChunkStayInBoundedMemory) {
    using namespace compressed_test;
    const auto dir = tone_files::scratch("decode_bomb");
    const std::string path =
        write_bytes(dir / "claims.wav", wav_with_list(0x7FFFFF00u, 0x60000000u, std::string(16, 'x'), true));
    ASSERT_LT(fs::file_size(path), 10000u);
    const std::string want = path + ": not a readable audio file (its \"LIST\" chunk claims more bytes than the file "
                                    "holds: damaged or not audio)";
    const int code = in_bounded_child(std::uint64_t{1} << 30, [&] {
        std::vector<std::string> errors(8);
        {
            std::vector<std::thread> loads;
            for (auto& e : errors) loads.emplace_back([&e, &path] { e = import::decode(path, 48000, kCap).error; });
            for (auto& t : loads) t.join();
        }
        for (const auto& e : errors)
            if (e != want) {
                std::fprintf(stderr, "load gave: %s\n", e.c_str());
                return 1;
            }
        return 0;
    });
    EXPECT_EQ(code, 0);
    fs::remove_all(dir);
}
