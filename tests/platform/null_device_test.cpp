/*
 * Drives NullHost through its two modes and checks what its streams deliver, refuse and report. In
 * Stepped mode a test plays a stream, calls step() to run the callbacks and collects output with
 * take_output(), so samples and counts compare exactly. In Paced mode callbacks come on their own
 * after play(), so those tests wait up to a deadline and check bounds instead. Ramp makes an
 * output callback whose samples tell their own position, and expect_ramp verifies them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/audio/null.hpp"

using platform::audio::Device;
using platform::audio::NullHost;
using platform::audio::StreamConfig;

namespace {

// Writes, for every frame, its index since the stream started plus the
// channel number / 10, so that a gap or a repeat shows in the output.
struct Ramp {
    // Both counters are shared so that the callback held by a stream and the test see the same
    // values, and atomic because a paced stream may update them while the test reads.
    std::shared_ptr<std::atomic<std::uint64_t>> frames = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    platform::audio::OutputFn fn() {
        // Local copies let the lambda hold the counters themselves rather than this, so the
        // callback may outlive the Ramp.
        auto f = frames;
        auto c = calls;
        return [f, c](float* out, std::size_t n, std::size_t ch, std::uint64_t, std::uint64_t) {
            // The next buffer continues where this one ends: with 256 frames, the second starts at
            // 256, and its first frame holds 256.0 and 256.1. The separate load and store rely on
            // one callback running at a time, so each stream needs its own Ramp.
            const std::uint64_t base = f->load();
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t k = 0; k < ch; ++k) out[i * ch + k] = float(base + i) + float(k) / 10.0f;
            f->store(base + n);
            c->fetch_add(1);
        };
    }
};

// Checks interleaved samples against the ramp, where from is the index of the first frame expected
// and frames counts frames, not samples. With from 768 and two channels, out[0] is 768.0 and
// out[1] is 768.1. A failed ASSERT leaves only this helper, and the calling test goes on.
void expect_ramp(const std::vector<float>& out, std::size_t ch, std::uint64_t from, std::uint64_t frames) {
    ASSERT_EQ(out.size(), frames * ch);
    for (std::uint64_t i = 0; i < frames; ++i)
        for (std::size_t k = 0; k < ch; ++k)
            ASSERT_FLOAT_EQ(out[i * ch + k], float(from + i) + float(k) / 10.0f) << "frame " << i << " channel " << k;
}

}  // namespace

TEST(NullDevice, ListsOneStereoDeviceAsDefault) {
    NullHost host;
    std::string error = "stale";
    auto list = host.devices(&error);
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Null");
    EXPECT_EQ(list[0].outputs, 2u);
    EXPECT_EQ(list[0].inputs, 2u);
    EXPECT_EQ(list[0].rate, 48000.0);
    EXPECT_EQ(host.default_output(), list[0].id);
    EXPECT_EQ(host.default_input(), list[0].id);

    // This device has 0 outputs, 4 inputs and id 7, so it can be the default input but leaves no
    // default output.
    host.set_devices({Device{"Only in", 44100, 0, 4, 7}});
    EXPECT_EQ(host.default_output(), std::nullopt);
    EXPECT_EQ(host.default_input(), 7u);
}

TEST(NullDevice, SteppedOutputDeliversExactlyTheBuffersAsked) {
    struct Case {
        std::uint32_t channels, frames;
        std::size_t first, second;
    };
    // The third case steps by 0 first: the playing stream is still counted, yet no callback runs
    // and no output appears. The last leaves the buffer size to the device.
    const Case cases[] = {{2, 256, 3, 2}, {1, 64, 1, 5}, {2, 512, 0, 1}, {2, 0, 2, 2} /* device default */};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch, " << c.frames << " frames");
        NullHost host(NullHost::Mode::Stepped);
        Device d = NullHost::null_device();
        d.outputs = 2;
        Ramp ramp;
        std::string error;
        auto s = host.open_output(d, StreamConfig{c.channels, 48000, c.frames}, ramp.fn(), nullptr, &error);
        ASSERT_TRUE(s) << error;
        // step() takes a number of buffers but returns how many streams it stepped.
        EXPECT_EQ(host.step(4), 0u) << "a stream that does not play is not stepped";
        ASSERT_FALSE(s->play());
        EXPECT_TRUE(s->running());
        const std::uint32_t frames = c.frames == 0 ? 256 : c.frames;

        // In the first case 3 buffers of 256 frames give frames 0 to 767, which is 1536 samples in
        // stereo. The second call then delivers 512 frames from 768 on.
        EXPECT_EQ(host.step(c.first), 1u);
        EXPECT_EQ(ramp.calls->load(), int(c.first));
        expect_ramp(host.take_output(), c.channels, 0, c.first * frames);

        EXPECT_EQ(host.step(c.second), 1u);
        EXPECT_EQ(ramp.calls->load(), int(c.first + c.second));
        expect_ramp(host.take_output(), c.channels, c.first * frames, c.second * frames);
        // Taking the output also empties it, which is why the second check saw only the later
        // frames.
        EXPECT_TRUE(host.take_output().empty());

        s->pause();
        EXPECT_FALSE(s->running());
        EXPECT_EQ(host.step(3), 0u);
        EXPECT_EQ(ramp.calls->load(), int(c.first + c.second));
    }
}

TEST(NullDevice, SteppedInputCapturesTheSourceWithCaptureInstants) {
    NullHost host(NullHost::Mode::Stepped);
    // first is the index of the buffer's first frame since the start. The second channel is
    // negated, so swapped channels show as well as gaps.
    host.set_source([](float* buf, std::size_t frames, std::size_t ch, std::uint64_t first) {
        for (std::size_t i = 0; i < frames; ++i)
            for (std::size_t k = 0; k < ch; ++k) buf[i * ch + k] = float(first + i) * (k == 0 ? 1.0f : -1.0f);
    });
    std::mutex m;
    std::vector<float> got;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> instants;  // (capture instant, time of the call)
    std::string error;
    auto s = host.open_input(
        NullHost::null_device(), StreamConfig{2, 48000, 128},
        [&](const float* in, std::size_t frames, std::size_t ch, std::uint64_t instant) {
            std::lock_guard<std::mutex> g(m);
            got.insert(got.end(), in, in + frames * ch);
            instants.emplace_back(instant, platform::audio::now_ns());
        },
        nullptr, &error);
    ASSERT_TRUE(s) << error;
    ASSERT_FALSE(s->play());
    EXPECT_EQ(host.step(3), 1u);
    // Locked only after step(), because the callback takes the same mutex and could not run while
    // the test holds it.
    std::lock_guard<std::mutex> g(m);
    ASSERT_EQ(got.size(), 3u * 128 * 2);
    for (std::size_t i = 0; i < 3 * 128; ++i) {
        ASSERT_EQ(got[i * 2], float(i));
        ASSERT_EQ(got[i * 2 + 1], -float(i));
    }
    ASSERT_EQ(instants.size(), 3u);
    // The callback reads the clock itself, so each instant is compared with a time taken during
    // its own delivery.
    for (auto [instant, call] : instants) EXPECT_LT(instant, call) << "input is captured before it is delivered";
    EXPECT_TRUE(host.take_output().empty()) << "inputs produce no output";
}

TEST(NullDevice, OutputInstantLiesOneBufferAhead) {
    NullHost host(NullHost::Mode::Stepped);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    std::string error;
    auto s = host.open_output(
        NullHost::null_device(), StreamConfig{2, 48000, 480},
        [&](float*, std::size_t, std::size_t, std::uint64_t now, std::uint64_t instant) { seen.emplace_back(now, instant); },
        nullptr, &error);
    ASSERT_TRUE(s) << error;
    ASSERT_FALSE(s->play());
    host.step(2);
    ASSERT_EQ(seen.size(), 2u);
    // 480 / 48000 is 0.01 s, or 10,000,000 ns. The subtraction is unsigned, so an instant before
    // now would wrap to a huge number and fail too.
    for (auto [now, instant] : seen) EXPECT_EQ(instant - now, 10'000'000u) << "480 frames at 48000 Hz";
    EXPECT_LT(seen[0].first, seen[1].first);
}

TEST(NullDevice, PacedStreamDoesNotRunAheadOfTheClock) {
    NullHost host(NullHost::Mode::Paced);
    Ramp ramp;
    std::string error;
    const std::uint32_t frames = 240;  // 5 ms at 48000 Hz
    auto s = host.open_output(NullHost::null_device(), StreamConfig{2, 48000, frames}, ramp.fn(), nullptr, &error);
    ASSERT_TRUE(s) << error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_FALSE(s->play());
    // It runs on its own: wait (generously) until it has delivered something.
    const auto give_up = start + std::chrono::seconds(20);
    // Ten buffers take about 50 ms at this pace; the deadline only keeps a stream that never runs
    // from hanging the test.
    while (ramp.calls->load() < 10 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Gives a stream that ignores the clock time to run far past the bound below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s->pause();
    // The clock was first read before play() and is read again after pause(), so the span covers
    // every callback counted.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t delivered = ramp.frames->load();
    EXPECT_GE(ramp.calls->load(), 10);
    // Paced by the clock: never more than the elapsed time's worth plus the
    // buffer in flight (a slow machine only delivers less).
    EXPECT_LE(double(delivered), elapsed * 48000.0 + 2.0 * frames);
    const int calls = ramp.calls->load();
    // 30 ms would be time for six more buffers.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ramp.calls->load(), calls) << "no callback after pause";
}

TEST(NullDevice, RefusesStreamsItCannotRun) {
    NullHost host;
    host.set_devices({Device{"Duo", 48000, 2, 1, 1}, Device{"Mute", 48000, 0, 0, 2}});
    auto noop_out = [](float*, std::size_t, std::size_t, std::uint64_t, std::uint64_t) {};
    auto noop_in = [](const float*, std::size_t, std::size_t, std::uint64_t) {};
    struct Case {
        Device device;
        StreamConfig config;
        bool output;
        const char* error;
    };
    // Each row names the exact message expected. Mute has no inputs, so a request for 0 channels
    // does not exceed what it has and must be refused for being zero. The Duo rows also cover the
    // plural and singular wording.
    const Case cases[] = {
        {Device{"Gone", 48000, 2, 2, 99}, {2, 48000, 256}, true, "Gone is not connected"},
        {Device{"Duo", 48000, 2, 1, 1}, {4, 48000, 256}, true, "Duo has 2 output channels, not 4"},
        {Device{"Duo", 48000, 2, 1, 1}, {2, 48000, 256}, false, "Duo has 1 input channel, not 2"},
        {Device{"Duo", 48000, 2, 1, 1}, {0, 48000, 256}, true, "a stream needs at least one output channel"},
        {Device{"Mute", 48000, 0, 0, 2}, {0, 48000, 0}, false, "a stream needs at least one input channel"},
        {Device{"Duo", 48000, 2, 1, 1}, {2, 0, 256}, true, "the sample rate must be above 0"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto s = c.output ? host.open_output(c.device, c.config, noop_out, nullptr, &error)
                          : host.open_input(c.device, c.config, noop_in, nullptr, &error);
        EXPECT_FALSE(s);
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // The stream's 44100 Hz differs from the device's 48000 and is still accepted, as is a buffer
    // of 100 frames.
    EXPECT_TRUE(host.open_output(Device{"Duo", 48000, 2, 1, 1}, {2, 44100, 100}, noop_out, nullptr, &error))
        << "any rate runs on a null device: " << error;
}

TEST(NullDevice, UnpluggingStopsTheStreamAndReportsIt) {
    NullHost host(NullHost::Mode::Stepped);
    Ramp ramp;
    std::vector<std::pair<std::string, bool>> errors;
    std::string error;
    auto s = host.open_output(
        NullHost::null_device(), StreamConfig{2, 48000, 64}, ramp.fn(),
        [&](const std::string& what, bool stopped) { errors.emplace_back(what, stopped); }, &error);
    ASSERT_TRUE(s) << error;
    ASSERT_FALSE(s->play());
    host.step(2);
    // The report has to arrive before unplug() returns, since the checks follow without any wait.
    host.unplug(NullHost::NULL_ID);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, "Null was disconnected");
    EXPECT_TRUE(errors[0].second);
    EXPECT_FALSE(s->running());
    EXPECT_TRUE(host.devices().empty());
    EXPECT_EQ(host.step(1), 0u);
    // A lost stream cannot be restarted, and device_gone tells the caller that the device is the
    // reason.
    auto again = s->play();
    EXPECT_TRUE(again.device_gone);
    s->pause();  // pausing a lost stream is harmless
    // Still the two buffers stepped before the unplugging: neither the later step nor play() ran
    // the callback.
    EXPECT_EQ(ramp.calls->load(), 2);
}

TEST(NullDevice, ReleasingAStreamDestroysItsCallbackAfterTheLastBuffer) {
    NullHost host(NullHost::Mode::Paced);
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    std::atomic<int> calls{0};
    std::string error;
    auto s = host.open_output(
        NullHost::null_device(), StreamConfig{2, 48000, 64},
        [token, &calls](float*, std::size_t, std::size_t, std::uint64_t, std::uint64_t) { calls.fetch_add(1); },
        nullptr, &error);
    // From here on only the callback's copy keeps the int alive, so watch expires exactly when the
    // callback is destroyed.
    token.reset();
    ASSERT_TRUE(s) << error;
    ASSERT_FALSE(s->play());
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for a first buffer so that the stream is released while it is really running.
    while (calls.load() == 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(watch.expired());
    // Must not return before the callback is finished and destroyed, because the next line checks
    // at once. The callback also refers to calls, a local of this test.
    s.reset();
    EXPECT_TRUE(watch.expired());
    const int after = calls.load();
    // A buffer of 64 frames lasts about 1.3 ms, so a surviving stream would have time for some 15
    // more calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), after);
}

TEST(NullDevice, StepsSeveralStreamsTogether) {
    NullHost host(NullHost::Mode::Stepped);
    Ramp a, b;
    std::atomic<int> inputs{0};
    std::string error;
    auto sa = host.open_output(NullHost::null_device(), StreamConfig{2, 48000, 32}, a.fn(), nullptr, &error);
    auto sb = host.open_output(NullHost::null_device(), StreamConfig{1, 48000, 16}, b.fn(), nullptr, &error);
    auto si = host.open_input(
        NullHost::null_device(), StreamConfig{1, 48000, 16},
        [&](const float*, std::size_t, std::size_t, std::uint64_t) { inputs.fetch_add(1); }, nullptr, &error);
    ASSERT_TRUE(sa && sb && si) << error;
    ASSERT_FALSE(sa->play());
    ASSERT_FALSE(sb->play());
    ASSERT_FALSE(si->play());
    // The argument means 3 buffers for each stream, while the result counts the streams stepped,
    // the input included; both are 3 here.
    EXPECT_EQ(host.step(3), 3u);
    EXPECT_EQ(inputs.load(), 3);
    auto out = host.take_output();
    // The first stream gives 3 * 32 stereo frames, 192 samples, and the second 3 * 16 mono frames,
    // 48 samples. The input adds nothing.
    ASSERT_EQ(out.size(), 3u * 32 * 2 + 3u * 16);
    // Output is grouped by stream: all three buffers of sa come before those of sb, instead of
    // alternating with each step. Each part starts again at frame 0 because a and b count
    // separately.
    expect_ramp(std::vector<float>(out.begin(), out.begin() + 3 * 32 * 2), 2, 0, 96);
    expect_ramp(std::vector<float>(out.begin() + 3 * 32 * 2, out.end()), 1, 0, 48);
}
