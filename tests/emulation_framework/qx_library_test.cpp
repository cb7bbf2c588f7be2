// The emulator library path end to end: the test machine's shared library is
// loaded with dlopen and driven only through its seven C functions.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>

#include "baseLib/logging.hpp"
#include "fake_device.hpp"
#include "synthLib/emulatorLibrary.hpp"
#include "synthLib/frontPanel.hpp"
#include "synthLib/plugin.hpp"

namespace fs = std::filesystem;

namespace qx_library_test {

// The pointers have the exported functions' own types (calling a function
// through a pointer of another type is undefined, even where it looks alike).
struct Library {
    void* handle = nullptr;
    decltype(&qx_create) create = nullptr;
    decltype(&qx_destroy) destroy = nullptr;
    decltype(&qx_rom_valid) romValid = nullptr;
    decltype(&qx_midi) midi = nullptr;
    decltype(&qx_sysex) sysex = nullptr;
    decltype(&qx_process) process = nullptr;
    decltype(&qx_take_sysex) takeSysex = nullptr;

    Library() {
        // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL
        // keeps the library's symbols from being offered to libraries loaded later. On failure the
        // function pointers stay null.
        handle = dlopen(TDL_QX_TESTDEVICE, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        bind(create, "qx_create");
        bind(destroy, "qx_destroy");
        bind(romValid, "qx_rom_valid");
        bind(midi, "qx_midi");
        bind(sysex, "qx_sysex");
        bind(process, "qx_process");
        bind(takeSysex, "qx_take_sysex");
    }
    ~Library() {
        if (handle) dlclose(handle);
    }
    template <typename F>
    void bind(F& f, const char* name) {
        // A name the library does not export yields null, which complete() turns into a failed
        // SetUp() instead of a call through a null pointer.
        f = reinterpret_cast<F>(dlsym(handle, name));
    }
    bool complete() const {
        return create && destroy && romValid && midi && sysex && process && takeSysex;
    }
};

// Loaded on the first call and shared by the tests. It is unloaded at program exit, after
// TearDown() has destroyed the emulators whose code lives in it.
Library& lib() {
    static Library l;
    return l;
}

// Gives each test a directory for its ROM files and a list of open emulators. The usual path is
// rom() to write an image, open() to create the machine from it, render() to run it and takeAll()
// to read its SysEx.
class QxLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(lib().handle, nullptr) << dlerror();
        ASSERT_TRUE(lib().complete());
        // The process number keeps test processes that run at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("qx_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        for (auto* e : handles) lib().destroy(e);
        // The error_code form of remove_all() keeps a failed cleanup from throwing out of
        // TearDown().
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A ROM image for the test machine.
    std::string rom(uint32_t hz = 1000, uint8_t flags = 0, uint8_t outputs = 2, size_t size = 1024,
                    const char* magic = "QXTESTRM") {
        // The image is zero except for eight magic bytes at 0, the flags at 8, the output count at
        // 9 and the tone's frequency at 12, in the byte order of this computer.
        std::vector<uint8_t> d(size, 0);
        std::memcpy(d.data(), magic, std::min<size_t>(8, size));
        // The frequency ends at byte 15, so these writes need the larger size; smaller images get
        // only the magic.
        if (size > 16) {
            d[8] = flags;
            d[9] = outputs;
            std::memcpy(d.data() + 12, &hz, 4);
        }
        const auto p = dir / ("rom" + std::to_string(counter++) + ".bin");
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path is used.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
        return p.string();
    }

    Emu* open(const std::string& path, float rate = 48000.0f) {
        // The preset text shows up in the failure message when create() wrote nothing into the
        // buffer.
        char err[256] = "untouched";
        Emu* e = lib().create(path.c_str(), err, sizeof(err), rate);
        // A null is reported here and also returned, because the ASSERT macros cannot be used in a
        // function with a result; callers check again before going on.
        EXPECT_NE(e, nullptr) << err;
        if (e) handles.push_back(e);
        return e;
    }

    std::string failure(const std::string& path, float rate = 48000.0f) {
        char err[256] = "untouched";
        Emu* e = lib().create(path.c_str(), err, sizeof(err), rate);
        EXPECT_EQ(e, nullptr);
        if (e) lib().destroy(e);
        return err;
    }

    std::vector<float> render(Emu* e, size_t frames, size_t block = 512, float tempo = 120.0f,
                              std::vector<float>* right = nullptr) {
        std::vector<float> l(frames), r(frames);
        for (size_t done = 0; done < frames; done += block) {
            // The last block is cut to what is left: 1000 frames at 512 make blocks of 512 and
            // 488.
            const auto n = static_cast<uint32_t>(std::min(block, frames - done));
            lib().process(e, l.data() + done, r.data() + done, n, tempo);
        }
        if (right) *right = r;
        return l;
    }

    std::vector<uint8_t> takeAll(Emu* e) {
        // Called with no buffer, takeSysex() only tells how many bytes wait; the second call
        // fetches them.
        std::vector<uint8_t> out(lib().takeSysex(e, nullptr, 0));
        if (!out.empty()) lib().takeSysex(e, out.data(), out.size());
        return out;
    }

    fs::path dir;
    int counter = 0;
    std::vector<Emu*> handles;
};

}  // namespace qx_library_test

using namespace qx_library_test;

TEST_F(QxLibrary, RefusalsFillTheErrorBufferWithAPlainSentence) {
    // Among the paths are a missing file, a directory and /dev/zero, which never ends and so
    // cannot be read to its end before it is refused. The later rows carry the right magic and
    // fail for what the image holds: frequency 0, a flag, or 13 outputs.
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {(dir / "missing.bin").string(), "Not a test device ROM"},
        {rom(1000, 0, 2, 1024, "WRONGROM"), "Not a test device ROM"},
        {rom(1000, 0, 2, 32), "Not a test device ROM"},
        {rom(1000, 0, 2, 70000), "Not a test device ROM"},
        {dir.string(), "Not a test device ROM"},
        {"/dev/zero", "Not a test device ROM"},
        {rom(0), "The test device ROM holds settings it cannot play"},
        {rom(1000, 1), "The emulator could not start with this ROM"},
        {rom(1000, 2), "The firmware file for this device is missing."},
        {rom(1000, 4), "Unknown error starting the emulator"},
        {rom(1000, 0, 13), "The emulator has more outputs than the host can take"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.path), c.text) << c.path;
        // rfind() with position 0 tests how the text begins. Only images refused as "Not a ..."
        // must also fail qx_rom_valid(); this line asks nothing of the others.
        EXPECT_FALSE(lib().romValid(c.path.c_str()) && c.text.rfind("Not a", 0) == 0);
    }
    // NAN fails a less-than test as well as a greater-than test, so a range check that only looks
    // for values outside the limits would let it through.
    for (const float rate : {0.0f, -48000.0f, NAN, INFINITY, 768001.0f, 1e9f, 3e9f})
        EXPECT_EQ(failure(rom(), rate), "The sample rate is not usable") << rate;
    EXPECT_TRUE(lib().romValid(rom().c_str()));
    EXPECT_FALSE(lib().romValid(nullptr));

    // The buffer rule: size 10 gets 9 characters, size 1 only the end, size 0 or null nothing.
    const auto bad = rom(1000, 1);
    char buf[16];
    // The fill shows how far a call wrote: a byte that is still 'x' was not touched.
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(lib().create(bad.c_str(), buf, 10, 48000.0f), nullptr);
    EXPECT_STREQ(buf, "The emula");
    std::memset(buf, 'x', sizeof(buf));
    lib().create(bad.c_str(), buf, 1, 48000.0f);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 'x');
    std::memset(buf, 'x', sizeof(buf));
    lib().create(bad.c_str(), buf, 0, 48000.0f);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(lib().create(bad.c_str(), nullptr, 100, 48000.0f), nullptr);
    EXPECT_EQ(lib().create(nullptr, nullptr, 0, 48000.0f), nullptr);

    lib().destroy(nullptr);
    lib().midi(nullptr, 0x90, 60, 100, 0);
    lib().sysex(nullptr, reinterpret_cast<const uint8_t*>(buf), 3);
    lib().process(nullptr, nullptr, nullptr, 16, 120.0f);
    EXPECT_EQ(lib().takeSysex(nullptr, nullptr, 0), 0u);
}

// The machine plays 1000 Hz at 44.1 kHz; the host hears it at its own rate
// with the same pitch and level.
TEST_F(QxLibrary, ToneKeepsPitchAndLevelAtTheHostRate) {
    for (float host : {48000.0f, 96000.0f, 22050.0f}) {
        Emu* e = open(rom(1000), host);
        ASSERT_NE(e, nullptr);
        // Controller 7 opens the tone to full level, which the check below expects as 1.0.
        lib().midi(e, 0xb0, 7, 127, 0);
        std::vector<float> right;
        const auto left = render(e, static_cast<size_t>(host), 480, 120.0f, &right);
        // The first tenth of a second, 4800 frames at 48 kHz, is left out before pitch and level
        // are measured.
        const size_t skip = static_cast<size_t>(host) / 10;
        EXPECT_NEAR(zeroCrossingHz(left.data() + skip, left.size() - skip, host), 1000.0, 0.2) << host;
        EXPECT_NEAR(rms(left.data() + skip, left.size() - skip) * std::sqrt(2.0), 1.0, 0.01) << host;
        EXPECT_EQ(left, right) << "both outputs reach their sides";
    }
}

TEST_F(QxLibrary, OutputsAreMixedInPairs) {
    // No controller 7 is sent, so the first pair stays silent and only later outputs count. A
    // third output without a partner adds nothing; a third and fourth put 0.75 on both sides.
    const struct {
        uint8_t outputs;
        float expectedLeft;  // the steady level of outputs beyond the first pair
    } cases[] = {{1, 0.0f}, {3, 0.0f}, {4, 0.75f}};
    for (const auto& c : cases) {
        Emu* e = open(rom(1000, 0, c.outputs), 44100.0f);
        ASSERT_NE(e, nullptr);
        std::vector<float> right;
        const auto left = render(e, 4410, 441, 120.0f, &right);
        EXPECT_NEAR(left[4000], c.expectedLeft, 1e-3) << int(c.outputs) << " outputs";
        EXPECT_NEAR(right[4000], c.expectedLeft, 1e-3) << int(c.outputs) << " outputs";
    }
}

// A note-on becomes a click; it comes out as late as the wrapper reports for
// the same machine at the same rates.
TEST_F(QxLibrary, NoteLatencyMatchesTheWrapper) {
    constexpr float host = 48000.0f;
    FakeDevice reference({32000.0f, 44100.0f});
    synthLib::Plugin plugin(&reference);
    LogCapture quiet;
    plugin.setHostSamplerate(host, 0.0f);

    Emu* e = open(rom(1000), host);
    ASSERT_NE(e, nullptr);
    render(e, 2048, 256);
    lib().midi(e, 0x90, 60, 127, 100);
    const auto out = render(e, 4096, 256);
    // The library sets no block size, so only the converter delays; a block of
    // one with no extra blocks gives the same figure from the wrapper.
    plugin.setBlockSize(1);
    plugin.setLatencyBlocks(0);
    const double latency = plugin.getLatencyMidiToOutput();
    // A latency above zero shows that conversion takes place and that the next check does not
    // compare zero with zero.
    EXPECT_GT(latency, 0.0);
    // The note was queued at frame 100 of this rendering, so the peak index less 100 is its delay.
    EXPECT_NEAR(double(peakIndex(out)) - 100.0, latency, 2.0);
    EXPECT_GT(out[peakIndex(out)], 0.5) << "the click is heard";
}

TEST_F(QxLibrary, SysexIsEchoedWholeWhateverTheChunks) {
    Emu* e = open(rom(), 48000.0f);
    ASSERT_NE(e, nullptr);
    const uint8_t a[] = {0xf0, 0x41}, b[] = {0x10, 0x42}, c[] = {0x12, 0xf7};
    lib().sysex(e, a, 2);
    lib().sysex(e, b, 2);
    render(e, 256);
    EXPECT_EQ(lib().takeSysex(e, nullptr, 0), 0u) << "nothing before the message is complete";
    lib().sysex(e, c, 2);
    lib().sysex(e, nullptr, 0);  // a short message with status 0: harmless
    render(e, 256);
    EXPECT_EQ(takeAll(e), (std::vector<uint8_t>{0xf0, 0x41, 0x10, 0x42, 0x12, 0xf7}));

    // Taking in small pieces: 10 pending, capacity 4. At the machine's own
    // rate a block of zero frames still runs it and collects its SysEx.
    e = open(rom(), 44100.0f);
    ASSERT_NE(e, nullptr);
    const uint8_t ten[] = {0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 0xf7};
    lib().sysex(e, ten, sizeof(ten));
    lib().process(e, nullptr, nullptr, 0, 0.0f);
    uint8_t got[64] = {};
    EXPECT_EQ(lib().takeSysex(e, nullptr, 0), 10u);
    // The return value is the number pending before the call, not the number copied: 10 although 4
    // are taken, then 6, then 0.
    EXPECT_EQ(lib().takeSysex(e, got, 4), 10u);
    EXPECT_EQ(got[3], 3);
    EXPECT_EQ(lib().takeSysex(e, got, 64), 6u);
    EXPECT_EQ(got[0], 4);
    EXPECT_EQ(got[5], 0xf7);
    EXPECT_EQ(lib().takeSysex(e, got, 64), 0u);
}

TEST_F(QxLibrary, FrontPanelButtonIsAnsweredWithLcdText) {
    Emu* e = open(rom(), 44100.0f);
    ASSERT_NE(e, nullptr);
    std::vector<synthLib::SMidiEvent> msg;
    synthLib::fp::sendButton(msg, 7, true);
    lib().sysex(e, msg[0].sysex.data(), msg[0].sysex.size());
    render(e, 128, 128, -5.0f);  // a negative tempo counts as 120
    const auto bytes = takeAll(e);
    synthLib::FrontPanelTransport panel;
    std::string text;
    // The listener has to exist before receive(), which runs the callback before it returns; text
    // is compared right after.
    baseLib::EventListener<uint32_t, uint32_t, std::vector<uint8_t>> l(
        panel.evLcdText, [&](const uint32_t& w, const uint32_t& h, const std::vector<uint8_t>& c) {
            EXPECT_EQ(w, 4u);
            EXPECT_EQ(h, 1u);
            text.assign(c.begin(), c.end());
        });
    EXPECT_TRUE(panel.receive(bytes));
    EXPECT_EQ(text, "BTN7");
}

// The host's tempo drives the machine's MIDI clock; a tempo of 0 or below
// renders at 120 bpm. One second at 48 kHz holds 24 ticks per beat.
TEST_F(QxLibrary, TempoOfZeroOrBelowRendersAt120Bpm) {
    const struct {
        float tempo;
        double ticks;
    } cases[] = {{120.0f, 48.0}, {0.0f, 48.0}, {-30.0f, 48.0}, {60.0f, 24.0}, {240.0f, 96.0}};
    for (const auto& c : cases) {
        Emu* e = open(rom(), 48000.0f);
        ASSERT_NE(e, nullptr);
        // One second at 120 bpm is 2 beats or 48 ticks; 60 bpm gives 24 and 240 gives 96.
        render(e, 48000, 480, c.tempo);
        std::vector<synthLib::SMidiEvent> msg;
        synthLib::fp::sendRequestState(msg, 0);
        lib().sysex(e, msg[0].sysex.data(), msg[0].sysex.size());
        // The machine has to run once more to answer the request. These 480 frames add less than
        // one tick even at 240 bpm (0.96), well inside the tolerance.
        render(e, 480, 480, c.tempo);
        synthLib::FrontPanelTransport panel;
        int32_t ticks = -1;
        baseLib::EventListener<uint8_t, uint8_t, int32_t> l(
            panel.evParam, [&](const uint8_t&, const uint8_t&, const int32_t& v) { ticks = v; });
        EXPECT_TRUE(panel.receive(takeAll(e))) << c.tempo;
        // The request lands in the last block, whose ticks may or may not be counted yet.
        EXPECT_NEAR(ticks, c.ticks, 2.0) << "tempo " << c.tempo;
    }
}

TEST_F(QxLibrary, MidiBytesOfAnyValueNeverCrash) {
    Emu* e = open(rom(), 48000.0f);
    ASSERT_NE(e, nullptr);
    uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low eight bits leaves 24, so the int is never negative but can lie far
        // above what a MIDI byte or an offset in a 256-frame block holds.
        return static_cast<int>(seed >> 8);
    };
    for (int block = 0; block < 20; ++block) {
        for (int i = 0; i < 200; ++i) lib().midi(e, next(), next(), next(), static_cast<uint32_t>(next()));
        std::vector<uint8_t> junk(next() % 300);
        for (auto& b : junk) b = static_cast<uint8_t>(next());
        lib().sysex(e, junk.data(), junk.size());
        const auto out = render(e, 256, 256);
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
        takeAll(e);
    }
}

// SysEx sent from another thread while the audio thread renders comes back
// whole, once each and in order.
TEST_F(QxLibrary, SysexFromAnotherThreadWhileRendering) {
    Emu* e = open(rom(), 48000.0f);
    ASSERT_NE(e, nullptr);
    constexpr int Messages = 3000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < Messages; ++i) {
            // Both index bytes stay below 0x80 for 3000 messages (2999 gives 23 and 55), so they
            // are valid SysEx data.
            const uint8_t m[] = {0xf0, 0x70, static_cast<uint8_t>(i >> 7), static_cast<uint8_t>(i & 0x7f), 0xf7};
            // Every other message arrives in two pieces.
            if (i % 2) {
                // One thread sends both pieces in turn, so no other message can come between them.
                lib().sysex(e, m, 2);
                lib().sysex(e, m + 2, 3);
            } else {
                lib().sysex(e, m, sizeof(m));
            }
        }
        done = true;
    });
    std::vector<uint8_t> bytes;
    std::vector<float> l(128), r(128);
    auto collect = [&] {
        lib().process(e, l.data(), r.data(), 128, 120.0f);
        uint8_t buf[4096];
        const size_t n = lib().takeSysex(e, buf, sizeof(buf));
        // takeSysex() returns the pending count, which can be more than buf took; the copy is
        // limited to what buf holds.
        bytes.insert(bytes.end(), buf, buf + std::min(n, sizeof(buf)));
    };
    while (!done) collect();
    writer.join();
    // Messages sent after the last pass of the loop are still inside, and these blocks bring them
    // out. Together they can take 20 * 4096 bytes, well above the 15000 of the whole test.
    for (int i = 0; i < 20; ++i) collect();
    ASSERT_EQ(bytes.size(), size_t(Messages) * 5);
    for (int i = 0; i < Messages; ++i) {
        ASSERT_EQ(bytes[i * 5], 0xf0);
        ASSERT_EQ((bytes[i * 5 + 2] << 7) | bytes[i * 5 + 3], i);
        ASSERT_EQ(bytes[i * 5 + 4], 0xf7);
    }
}
