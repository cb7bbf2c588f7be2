// Plays a project through RtAudio's JACK back end on a private JACK server
// with the dummy driver (which discards the sound: the test keeps a copy of
// what the engine delivered), where jackd is installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "audio/record.hpp"
#include "audio/audio_fixture.hpp"
#include "engine/shared.hpp"
#include "jack_server.hpp"
#include "wait_for.hpp"

using namespace std::chrono_literals;

// libjack keeps a few port records of a client whose server died; that is
// libjack's own memory, not ours (used by the leak checker of sanitized builds).
extern "C" const char* __lsan_default_suppressions() { return "leak:libjack.so\n"; }

namespace {

// What the engine delivered to the device, kept in room reserved up front.
struct Tap {
    std::vector<float> samples = std::vector<float>(48000 * 2 * 30);
    std::atomic<std::size_t> used{0};
    std::atomic<std::uint64_t> frames{0}, calls{0}, first_ns{0}, last_ns{0};
    std::atomic<std::uint64_t> last_frames{0};
    void record(const float* out, std::size_t n, std::size_t ch, std::uint64_t now) {
        const std::size_t at = used.load();
        const std::size_t take = std::min(n * ch, samples.size() - at);
        std::copy(out, out + take, samples.begin() + std::ptrdiff_t(at));
        used.store(at + take);
        if (calls.fetch_add(1) == 0) first_ns.store(now);
        last_ns.store(now);
        last_frames.store(n);
        frames.fetch_add(n);
    }
};

// Passes everything to the JACK host and taps the output callbacks.
struct TapHost : platform::audio::Host {
    std::shared_ptr<platform::audio::Host> inner;
    std::shared_ptr<Tap> tap = std::make_shared<Tap>();
    const char* name() const override { return "Tap"; }
    std::vector<platform::audio::Device> devices(std::string* e) override { return inner->devices(e); }
    std::optional<std::uint32_t> default_output() override { return inner->default_output(); }
    std::optional<std::uint32_t> default_input() override { return inner->default_input(); }
    std::unique_ptr<platform::audio::Stream> open_output(const platform::audio::Device& d,
                                                         const platform::audio::StreamConfig& c,
                                                         platform::audio::OutputFn fn, platform::audio::ErrorFn err,
                                                         std::string* error) override {
        auto t = tap;
        auto tapped = [t, fn = std::move(fn)](float* out, std::size_t n, std::size_t ch, std::uint64_t now,
                                              std::uint64_t instant) {
            fn(out, n, ch, now, instant);
            t->record(out, n, ch, now);
        };
        return inner->open_output(d, c, tapped, std::move(err), error);
    }
    std::unique_ptr<platform::audio::Stream> open_input(const platform::audio::Device& d,
                                                        const platform::audio::StreamConfig& c,
                                                        platform::audio::InputFn fn, platform::audio::ErrorFn err,
                                                        std::string* error) override {
        return inner->open_input(d, c, std::move(fn), std::move(err), error);
    }
};

}  // namespace

TEST(Jack, PlaysAProjectInRealTimeAndNoticesTheServerGoing) {
    const std::string jackd = find_jackd();
    if (jackd.empty()) GTEST_SKIP() << "jackd is not installed, so there is no JACK server to play through";
    JackServer server;
    if (!server.start(jackd)) GTEST_SKIP() << "no JACK server could be started:\n" << server.failures;

    auto h = std::make_shared<TapHost>();
    h->inner = platform::audio::host(platform::audio::Kind::RtAudio, platform::audio::Api::Jack);
    std::optional<platform::audio::Device> system;
    wait_for(
        [&] {
            for (const auto& d : h->devices(nullptr))
                if (d.outputs >= 2) system = d;
            return system.has_value() || !server.alive();
        },
        15s);
    if (!system) GTEST_SKIP() << "the JACK server did not come up:\n" << server.output();
    EXPECT_EQ(system->rate, 48000.0);

    audio::set_host(h);
    struct Reset {
        ~Reset() { audio::set_host(nullptr); }
    } reset;

    rig::Studio st(rig::sine_project(48000, 1000.0, 0.5f, 10.0));
    const auto dev = rig::info(*system);
    auto r = audio::start(dev, std::move(*st.engine));
    ASSERT_TRUE(r) << r.error << "\n" << server.output();
    EXPECT_EQ(r.value->status(), dev.name + " · 48000 Hz");
    EXPECT_TRUE(r.value->running());

    // About a second of playing.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for([&] { return h->tap->calls.load() > 0; }, 10s)) << "no callback came";
    std::this_thread::sleep_for(1s);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto tap = h->tap;
    const std::uint64_t calls = tap->calls.load();
    const std::uint64_t frames = tap->frames.load();
    const double span = double(tap->last_ns.load() - tap->first_ns.load()) / 1e9;
    ASSERT_GT(calls, 10u);
    // Real-time pace: the frames delivered between the first and the last
    // callback match the time between them (generously: the server's own
    // clock drives it), and never run ahead of the wall clock.
    const double pace = double(frames - tap->last_frames.load()) / span;
    EXPECT_GT(pace, 48000.0 * 0.5);
    EXPECT_LT(pace, 48000.0 * 1.5);
    EXPECT_LE(double(frames), (wall + 0.1) * 48000.0);

    // What was delivered is the project: the 1000 Hz sine at 0.5.
    std::vector<float> sound(tap->samples.begin(), tap->samples.begin() + std::ptrdiff_t(tap->used.load()));
    const std::size_t n = sound.size() / 2;
    ASSERT_GT(n, 4800u);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        EXPECT_NEAR(rig::rms(sound, ch, 2, 480, n), 0.5 / std::sqrt(2.0), 0.01);
        EXPECT_NEAR(rig::crossings(sound, ch, 2, 480, n), 2.0 * 1000.0 * double(n - 480) / 48000.0, 4);
    }

    // Release: the stream stops; a new one opens on the same server.
    r.value.reset();
    const auto stopped_calls = tap->calls.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(tap->calls.load(), stopped_calls);

    rig::Studio again(rig::sine_project(48000, 1000.0, 0.5f, 10.0));
    auto r2 = audio::start(dev, std::move(*again.engine));
    ASSERT_TRUE(r2) << r2.error;
    ASSERT_TRUE(wait_for([&] { return tap->calls.load() > stopped_calls + 4; }, 10s));

    // The input side on the same server: the dummy driver captures silence,
    // frame after frame, into the shared ring.
    {
        auto shared = engine::Shared::make();
        auto recorder = std::make_shared<record::Recorder>();
        auto rx = audio::start_input(dev, shared, recorder);
        auto in = rx.wait();
        ASSERT_TRUE(in) << in.error;
        EXPECT_EQ(in.value->status(), dev.name + " · " + std::to_string(dev.inputs) + " in · 48000 Hz");
        EXPECT_EQ(recorder->channels.load(), dev.inputs);
        EXPECT_TRUE(wait_for([&] { return shared->input_written.load() >= 4800; }, 10s));
        EXPECT_EQ(shared->input_channels.load(), dev.inputs);
    }

    // The server goes away: the output says so instead of claiming to run.
    testing::internal::CaptureStderr();
    server.stop();
    const bool noticed = wait_for([&] { return !r2.value->running(); }, 10s);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(noticed);
    EXPECT_TRUE(r2.value->lost());
    EXPECT_EQ(r2.value->status(), dev.name + " stopped: the device is no longer available");
    EXPECT_NE(said.find("output: "), std::string::npos) << said;
    r2.value.reset();  // and releasing it still ends
    EXPECT_EQ(rig::threads_named("audio-device"), 0);
}

// Two threads listing the JACK devices while a third opens and closes an
// input: every one of them finishes (libjack can deadlock when two clients
// come up at once, so the back end lets one through at a time).
TEST(Jack, ListingDevicesFromTwoThreadsWhileAnInputStartsFinishes) {
    const std::string jackd = find_jackd();
    if (jackd.empty()) GTEST_SKIP() << "jackd is not installed, so there is no JACK server to list";
    JackServer server;
    if (!server.start(jackd)) GTEST_SKIP() << "no JACK server could be started:\n" << server.failures;
    auto h = platform::audio::host(platform::audio::Kind::RtAudio, platform::audio::Api::Jack);
    std::optional<platform::audio::Device> capture;
    wait_for(
        [&] {
            for (const auto& d : h->devices(nullptr))
                if (d.inputs >= 1) capture = d;
            return capture.has_value() || !server.alive();
        },
        15s);
    if (!capture) GTEST_SKIP() << "the JACK server did not come up:\n" << server.output();

    std::atomic<int> done{0}, listed{0}, opened{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 2; ++k)
        threads.emplace_back([&] {
            for (int i = 0; i < 6; ++i)
                if (!h->devices(nullptr).empty()) listed.fetch_add(1);
            done.fetch_add(1);
        });
    threads.emplace_back([&] {
        for (int i = 0; i < 3; ++i) {
            std::string error;
            auto s = h->open_input(*capture, {1, 48000, 256},
                                   [](const float*, std::size_t, std::size_t, std::uint64_t) {},
                                   [](const std::string&, bool) {}, &error);
            if (s && !s->play()) opened.fetch_add(1);
        }
        done.fetch_add(1);
    });
    const bool finished = wait_for([&] { return done.load() == 3; }, 60s);
    if (!finished) {
        // A deadlock: the threads can never be joined; end here rather than hang.
        ADD_FAILURE() << "device listing and an input start deadlocked";
        std::_Exit(1);
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(listed.load(), 12);
    EXPECT_EQ(opened.load(), 3) << server.output();
}
