/*
 * Tests the path of recorded sound from an input device into the shared ring. The first tests call
 * the input callback directly and check where samples land, how the frame count grows and how the
 * input is placed against the song's clock. The later ones open a stream through start_input on a
 * stepped null host, where the outcome arrives on a receiver and the test decides when buffers
 * flow. They also cover failed opens, a lost device and a receiver dropped before the open has
 * finished.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "audio/record.hpp"
#include "audio_fixture.hpp"
#include "engine/shared.hpp"

using platform::audio::Device;
using platform::audio::NullHost;

namespace {

// A negative marker that no test signal contains, so a slot still holding it was not written.
constexpr float kUntouched = -7.0f;

std::shared_ptr<engine::Shared> marked_shared() {
    auto s = engine::Shared::make();
    std::fill(s->input_ring.begin(), s->input_ring.end(), kUntouched);
    return s;
}

// Reads a sample by its running frame number. Frames lie one after another with INPUT_SLOTS values
// each, and the number wraps at RING_FRAMES just as the write position does.
float slot(const engine::Shared& s, std::uint64_t frame, std::size_t c) {
    return s.input_ring[(frame % engine::RING_FRAMES) * engine::INPUT_SLOTS + c];
}

// Gives first, first + 1 and so on: each sample differs from its neighbours, so a shifted or
// swapped one shows.
std::vector<float> count_from(float first, std::size_t n) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

}  // namespace

TEST(InputCallback, CopiesBuffersIntoTheRingFrameByFrame) {
    struct Case {
        std::uint32_t channels;
        std::vector<std::size_t> buffers;  // samples per buffer
        std::uint32_t reported;             // input channels the shared state reports
    };
    // In the second case 5 samples on 2 channels fill frames 0 and 1 and half of frame 2, so the
    // next buffer starts at frame 3 and the count ends at 5. With 96 channels the samples are laid
    // out 64 to a frame, so 200 of them take 4 frames.
    const Case cases[] = {
        {2, {8, 6}, 2},
        {2, {5, 4}, 2},   // a partial frame; the next buffer starts at the next frame
        {3, {7, 7, 1}, 3},
        {0, {3, 2}, 1},   // no channels: one sample per frame
        {96, {200}, 64},  // never more than the ring's slots
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels");
        auto shared = marked_shared();
        audio::InputCallback cb{nullptr, shared, 48000.0, c.channels};
        // The reported count, not the device's, is the step between frames: 1 for no channels and
        // 64 for 96.
        const std::size_t width = c.reported;
        std::uint64_t frame = 0;
        float next = 1.0f;
        for (std::size_t n : c.buffers) {
            const auto samples = count_from(next, n);
            cb(samples.data(), n, 1000);
            EXPECT_EQ(shared->input_channels.load(), c.reported);
            // Frame by frame: `width` samples each, the last one perhaps partial.
            for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(slot(*shared, frame + i / width, i % width), samples[i]);
            if (n % width != 0) {
                for (std::size_t k = n % width; k < width; ++k) {
                    EXPECT_EQ(slot(*shared, frame + n / width, k), kUntouched) << "the partial frame's other slots";
                }
            }
            for (std::size_t k = width; k < engine::INPUT_SLOTS; ++k) EXPECT_EQ(slot(*shared, frame, k), kUntouched);
            // Rounds up, because a partial frame still uses a whole one: 7 samples at width 3
            // advance by 3.
            frame += (n + width - 1) / width;
            EXPECT_EQ(shared->input_written.load(), frame);
            // Values carry on across buffers, so samples left from an earlier buffer cannot pass
            // for new ones.
            next += float(n);
        }
    }
}

TEST(InputCallback, RingWrapsWhileTheCountGoesOn) {
    auto shared = marked_shared();
    audio::InputCallback cb{nullptr, shared, 48000.0, 1};
    std::vector<float> buf(4096);
    // The extra buffer goes round to frame 0, while the second buffer's frames still hold 2.0. The
    // written count is never wrapped; only the slot index is.
    const std::size_t rounds = engine::RING_FRAMES / buf.size() + 1;  // one buffer past the end
    for (std::size_t r = 0; r < rounds; ++r) {
        std::fill(buf.begin(), buf.end(), float(r + 1));
        cb(buf.data(), buf.size(), 0);
    }
    EXPECT_EQ(shared->input_written.load(), rounds * buf.size());
    EXPECT_EQ(slot(*shared, 0, 0), float(rounds)) << "the oldest frames were overwritten";
    EXPECT_EQ(slot(*shared, buf.size(), 0), 2.0f);
}

TEST(InputCallback, InputOffsetFollowsTheOutputClock) {
    auto shared = marked_shared();
    audio::InputCallback cb{nullptr, shared, 48000.0, 2};
    std::vector<float> buf(512, 0.25f);
    // 512 samples on 2 channels are 256 frames, so the count reads 256 after this call and 768
    // after the third.
    cb(buf.data(), buf.size(), 5'000'000'000);
    EXPECT_EQ(shared->input_offset.load(), engine::NO_POS) << "no clock published yet";
    EXPECT_EQ(shared->input_written.load(), 256u) << "the ring fills all the same";

    shared->position.store(48000);
    shared->publish_clock(5'000'000'000, 5'000'000'000);
    // Taken before the callback runs with the same time stamp, so both work from the same clock
    // state.
    const auto at = shared->try_timeline_at(5'010'000'000, 48000.0);
    ASSERT_TRUE(at.has_value());
    cb(buf.data(), buf.size(), 5'010'000'000);
    EXPECT_EQ(shared->input_offset.load(), *at - 256) << "song position minus the frames written before";

    // A busy clock keeps the last offset.
    const auto kept = shared->input_offset.load();
    {
        // Busy returns from its constructor only once its thread holds the lock, and lets go at
        // the end of this block. A callback that waited for the lock would therefore hang here, so
        // the test also shows that it does not block.
        rig::Busy busy(shared->clock_lock);
        cb(buf.data(), buf.size(), 5'020'000'000);
    }
    EXPECT_EQ(shared->input_offset.load(), kept);
    EXPECT_EQ(shared->input_written.load(), 768u);
}

TEST(Input, OpensAtMostSixtyFourChannelsAndFeedsTheRing) {
    rig::NullScope scope;
    const Device big{"Big", 48000, 0, 96, 21};
    scope.host->set_devices({big});
    // The whole part of each value names the channel and the fraction the frame: channel 63 at
    // frame 10 reads 63.00001. One look at a slot then tells whether both are right.
    scope.host->set_source([](float* b, std::size_t frames, std::size_t ch, std::uint64_t first) {
        for (std::size_t i = 0; i < frames; ++i)
            for (std::size_t k = 0; k < ch; ++k) b[i * ch + k] = float(k) + float(first + i) / 1e6f;
    });
    auto shared = marked_shared();
    auto recorder = std::make_shared<record::Recorder>();
    auto rx = audio::start_input(rig::info(big), shared, recorder);
    // The stream is opened on another thread; waiting here gives either the open input or the
    // error text.
    auto r = rx.wait();
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.value->channels(), 64u);
    EXPECT_EQ(recorder->channels.load(), 64u);
    EXPECT_EQ(recorder->device_rate.load(), 48000u);
    EXPECT_EQ(r.value->status(), "Big · 64 in · 48000 Hz");
    EXPECT_TRUE(r.value->running());

    // Steps the device by hand. The result is 1 with this stream open and 0 after its release,
    // which makes it a check for streams left behind.
    EXPECT_EQ(scope.host->step(3), 1u);
    // (after a step: the device's own thread has taken its name by then)
    EXPECT_EQ(rig::threads_named("audio-input"), 1);
    // The buffer size is the host's choice, so the last frame is found from the count instead of a
    // fixed number.
    const std::uint64_t written = shared->input_written.load();
    EXPECT_GT(written, 0u);
    EXPECT_EQ(shared->input_channels.load(), 64u);
    EXPECT_FLOAT_EQ(slot(*shared, 10, 63), 63.0f + 10.0f / 1e6f);
    EXPECT_FLOAT_EQ(slot(*shared, written - 1, 5), 5.0f + float(written - 1) / 1e6f);
    EXPECT_GT(recorder->peaks[63].load(), 62.9f) << "the recorder meters every channel";

    r.value.reset();  // releasing ends the thread (it is joined)
    EXPECT_EQ(rig::threads_named("audio-input"), 0);
    EXPECT_EQ(scope.host->step(1), 0u);
}

TEST(Input, FailuresArriveOnTheReceiver) {
    struct Case {
        const char* what;
        std::vector<Device> listed;
        audio::DevInfo record;
        std::string error;
        // Shows how far the open got: without inputs the recorder has already been given a count
        // of 1 when the stream is refused, while an unplugged device or a missing rate fails
        // before that.
        std::uint32_t recorder_channels;  // 0: untouched
    };
    const std::vector<Case> cases = {
        {"unplugged", {}, audio::DevInfo{"Mic", 48000, 0, 2, 30}, "Mic is no longer connected", 0},
        {"no inputs", {Device{"Mic", 48000, 2, 0, 30}}, audio::DevInfo{"Mic", 48000, 2, 0, 30},
         "Could not open Mic: a stream needs at least one input channel", 1},
        {"no rate", {Device{"Mic", 0, 0, 2, 30}}, audio::DevInfo{"Mic", 0, 0, 2, 30},
         "Could not open Mic: the device reports no usable sample rate", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig::NullScope scope;
        scope.host->set_devices(c.listed);
        auto recorder = std::make_shared<record::Recorder>();
        // Cleared first, so that a 1 afterwards can only come from start_input.
        recorder->channels.store(0);
        auto rx = audio::start_input(c.record, engine::Shared::make(), recorder);
        auto r = rx.wait();
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(recorder->channels.load(), c.recorder_channels);
        EXPECT_FALSE(rx.try_take().has_value()) << "the outcome is taken once";
    }
}

TEST(Input, DeviceLossIsReported) {
    rig::NullScope scope;
    auto rx = audio::start_input(rig::info(NullHost::null_device()), engine::Shared::make(),
                                 std::make_shared<record::Recorder>());
    auto r = rx.wait();
    ASSERT_TRUE(r) << r.error;
    // Capture starts after the open has succeeded, so the text compared is only what the
    // unplugging prints.
    testing::internal::CaptureStderr();
    scope.host->unplug(NullHost::NULL_ID);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "input: Null was disconnected\n");
    // The input object outlives its device: it stays valid, reports that it stopped and keeps the
    // reason in its status.
    EXPECT_FALSE(r.value->running());
    EXPECT_EQ(r.value->status(), "Null stopped: the device is no longer available");
}

TEST(Input, DroppingTheReceiverEarlyLeavesNothingRunning) {
    rig::NullScope scope;
    for (int i = 0; i < 20; ++i) {
        // The receiver dies at the end of each round without being read. Odd rounds wait a
        // millisecond first, so the drops meet the opening thread at different stages.
        auto rx = audio::start_input(rig::info(NullHost::null_device()), engine::Shared::make(),
                                     std::make_shared<record::Recorder>());
        if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Threads that were still opening end on their own once they find nobody
    // waiting. A thread may not carry its name yet in its first moments, so
    // quiet must last half a second before it counts.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int quiet_polls = 0;
    // 100 quiet polls of 5 ms make the half second, and one busy poll starts the count again. The
    // 20 second limit turns a stream that never ends into a failed check below instead of an
    // endless loop.
    while (quiet_polls < 100 && std::chrono::steady_clock::now() < give_up) {
        const bool busy = rig::threads_named("audio-input") > 0 || scope.host->step(1) > 0;
        quiet_polls = busy ? 0 : quiet_polls + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(rig::threads_named("audio-input"), 0);
    EXPECT_EQ(scope.host->step(1), 0u);
}
