/*
 * Pushes hand-made buffers with chosen host times into a record::Recorder on the test's own
 * thread, and checks the meters, the recorded samples, their start, the overview and the count of
 * dropped samples. The Take fixture pairs the recorder with a shared state, whose recording flag
 * and clock decide whether a buffer is kept and where the take begins. A push records only once
 * the clock is published and the recorder armed, and take() disarms it again. Where a test holds
 * one of the locks through rig::Busy, the push has to manage without it, which reaches the
 * contended paths without relying on timing.
 */
#include <gtest/gtest.h>

#include "audio/record.hpp"
#include "audio_fixture.hpp"
#include "engine/shared.hpp"

namespace {

constexpr std::uint64_t kClock = 9'000'000'000;  // host time of the published output buffer

// A recorder opened as a stereo input at 48000 Hz, and a shared state whose
// transport records with a clock published at song position 96000.
struct Take {
    std::shared_ptr<engine::Shared> shared = engine::Shared::make();
    record::Recorder rec;
    // Leaves the recorder disarmed, so each test arms it with the rate and room it needs. With
    // `clock` false no buffer can be placed until publish() is called.
    explicit Take(std::uint32_t channels = 2, bool clock = true) {
        rec.channels.store(channels);
        rec.device_rate.store(48000);
        shared->recording.store(true);
        if (clock) publish();
    }
    void publish() {
        shared->position.store(96000);
        shared->publish_clock(kClock, kClock);
    }
    // Several pushes may share the default instant: the time places only the first buffer of a
    // take, and later ones follow on from it.
    void push(const std::vector<float>& v, std::uint64_t instant = kClock) {
        rec.push(v.data(), v.size(), instant, *shared);
    }
    // Copies under the lock, so it must not be called while a Busy holds data_lock: it would wait
    // for ever.
    std::vector<float> data() {
        std::lock_guard<std::mutex> g(rec.data_lock);
        return rec.data;
    }
};

// `frames` stereo frames, left = base + i, right = -(base + i), scaled by 1e-6.
std::vector<float> frames_from(std::size_t base, std::size_t frames, std::size_t channels = 2) {
    // Each sample carries its frame number, so a lost, repeated or swapped frame shows. Base 100
    // gives 100e-6, -100e-6, 101e-6, -101e-6 and so on, and buffers with adjoining bases join into
    // exactly what one longer call returns.
    std::vector<float> v(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t k = 0; k < channels; ++k) v[i * channels + k] = float(base + i) * 1e-6f * (k % 2 ? -1 : 1);
    return v;
}

}  // namespace

TEST(Recorder, MetersEveryChannelWhetherOrNotItRecords) {
    struct Case {
        std::uint32_t channels;
        std::vector<float> buffer;
        std::vector<float> peaks;  // expected for the first channels
    };
    // Peaks are absolute values per channel: in the first case the left samples 0.1 and -0.3 give
    // 0.3, the right ones -0.5 and 0.2 give 0.5.
    const std::vector<Case> cases = {
        {2, {0.1f, -0.5f, -0.3f, 0.2f}, {0.3f, 0.5f}},
        {3, {0.1f, 0.2f, -0.9f, 0.4f, 0.0f}, {0.4f, 0.2f, 0.9f}},  // a partial last frame
        {0, {0.2f, -0.7f, 0.1f}, {0.7f, 0.0f}},                     // no channels: all samples on the first
    };
    for (const auto& c : cases) {
        Take t(c.channels);
        t.push(c.buffer);
        for (std::size_t k = 0; k < c.peaks.size(); ++k) EXPECT_FLOAT_EQ(t.rec.peaks[k].load(), c.peaks[k]) << k;
        t.push(std::vector<float>(c.buffer.size(), 0.01f));
        // Zero channels count as one, so in the last case the second peak must stay at 0 after the
        // quiet buffer.
        for (std::size_t k = 0; k < c.peaks.size(); ++k)
            EXPECT_FLOAT_EQ(t.rec.peaks[k].load(), std::max(c.peaks[k], k < std::max(c.channels, 1u) ? 0.01f : 0.0f))
                << "peaks only rise";
        EXPECT_TRUE(t.data().empty()) << "not armed";
    }
    // More channels than are metered: the extra ones are read past safely.
    Take wide(66);
    std::vector<float> frame(66, 0.0f);
    frame[63] = 0.6f;
    // Louder than channel 63, so if it landed on the last peak checked, that would read 1.0
    // instead of 0.6.
    frame[65] = 1.0f;
    wide.push(frame);
    EXPECT_FLOAT_EQ(wide.rec.peaks[63].load(), 0.6f);
}

TEST(Recorder, RecordsOnlyWhileArmedRecordingAndPlacedOnTheClock) {
    struct Case {
        const char* what;
        bool arm, recording, clock;
    };
    // Each case takes away just one of the three conditions, so each is shown to be needed by
    // itself.
    const Case cases[] = {
        {"disarmed", false, true, true},
        {"transport not recording", true, false, true},
        {"no clock yet", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Take t(2, c.clock);
        t.shared->recording.store(c.recording);
        if (c.arm) t.rec.arm(48000, 1.0);
        t.push(frames_from(0, 256));
        EXPECT_TRUE(t.data().empty());
        EXPECT_EQ(t.rec.start.load(), record::NO_START);
    }
}

TEST(Recorder, FirstPlacedBufferFixesTheStart) {
    Take t(2, false);
    // The project rate differs from the device's 48000, so a start computed at the wrong rate
    // would not match.
    t.rec.arm(44100, 1.0);
    t.push(frames_from(0, 100), kClock + 1'000'000);
    EXPECT_TRUE(t.data().empty()) << "the clock cannot place it";
    t.publish();
    {
        rig::Busy busy(t.shared->clock_lock);
        t.push(frames_from(100, 100), kClock + 2'000'000);
    }
    EXPECT_TRUE(t.data().empty()) << "a busy clock is not waited for";
    // Asked for with the same instant and rate as the push that follows. The result is empty if
    // the clock cannot answer, hence the check before it is used.
    const auto expected = t.shared->try_timeline_at(kClock + 3'000'000, 44100.0);
    ASSERT_TRUE(expected.has_value());
    t.push(frames_from(200, 100), kClock + 3'000'000);
    t.push(frames_from(300, 100), kClock + 4'000'000);
    EXPECT_EQ(t.rec.start.load(), *expected) << "placed at the project rate";
    // The take begins with the first placed buffer; frames 0 to 199, which came before, are not
    // added later.
    auto a = frames_from(200, 200);
    EXPECT_EQ(t.data(), a);
}

TEST(Recorder, OverviewHasOnePeakPerCompleteBlock) {
    Take t;
    t.rec.arm(48000, 1.0);
    // Blocks are 512 frames long: 1000 frames fill block 0 and 488 frames of block 1, and the 24
    // pushed later complete it at 1024.
    std::vector<float> first(1000 * 2, 0.0f);
    // Sample 10 is the left one of frame 5. The peak is the largest absolute value over both
    // channels, so -0.3 becomes 0.3.
    first[10] = -0.3f;          // block 0
    first[600 * 2 + 1] = 0.8f;  // block 1 (frame 600)
    t.push(first);
    EXPECT_EQ(t.rec.overview_copy(), std::vector<float>{0.3f}) << "block 1 is not complete";
    std::vector<float> second(24 * 2, 0.1f);
    t.push(second);
    EXPECT_EQ(t.rec.overview_copy(), (std::vector<float>{0.3f, 0.8f}));
}

TEST(Recorder, BlocksMissedForABusyOverviewAreCaughtUp) {
    Take t;
    t.rec.arm(48000, 1.0);
    std::vector<float> loud(512 * 2, 0.5f);
    {
        rig::Busy busy(t.rec.overview_lock);
        t.push(loud);
        t.push(loud);
    }
    EXPECT_TRUE(t.rec.overview_copy().empty());
    // The first push to get the lock adds the two missed peaks before its own, so the overview
    // stays in step with the samples.
    t.push(std::vector<float>(512 * 2, 0.25f));
    EXPECT_EQ(t.rec.overview_copy(), (std::vector<float>{0.5f, 0.5f, 0.25f}));
}

TEST(Recorder, BuffersThatFindTheTakeBusyAreKeptInOrder) {
    Take t;
    t.rec.arm(48000, 1.0);
    t.push(frames_from(0, 100));
    {
        rig::Busy busy(t.rec.data_lock);
        t.push(frames_from(100, 100));
        t.push(frames_from(200, 100));
    }
    // This push finds the lock free and has to put frames 100 to 299, kept aside, ahead of its
    // own.
    t.push(frames_from(300, 100));
    EXPECT_EQ(t.data(), frames_from(0, 400));
    EXPECT_EQ(t.rec.dropped.load(), 0u);

    // Still waiting when the take ends: handed over with it.
    {
        rig::Busy busy(t.rec.data_lock);
        t.push(frames_from(400, 100));
    }
    auto take = t.rec.take();
    EXPECT_EQ(take.data, frames_from(0, 500));
}

TEST(Recorder, TakeStopsGrowingWhenItsRoomRunsOut) {
    Take t;
    t.rec.arm(48000, 0.01);  // room for 480 stereo frames
    t.push(frames_from(0, 300));
    // 300 + 300 frames exceed the 480 there is room for, and the buffer is refused whole, not cut
    // to the 180 that would fit.
    t.push(frames_from(300, 300));  // does not fit
    t.push(frames_from(600, 10));   // would fit, but would come after a gap
    EXPECT_EQ(t.data(), frames_from(0, 300));
    // Counted in samples, not frames: (300 + 10) * 2 = 620.
    EXPECT_EQ(t.rec.dropped.load(), 620u);
    const auto take = t.rec.take();
    EXPECT_EQ(take.dropped, 620u);
    EXPECT_EQ(take.data, frames_from(0, 300));
}

TEST(Recorder, ProvidedRoomLetsTheTakeGrow) {
    Take t;
    t.rec.arm(48000, 0.01);
    // Needed before the first push: the room from arming is 480 frames, less than one buffer of
    // 512.
    ASSERT_TRUE(t.rec.provide(1.0));
    for (std::size_t b = 0; b < 40; ++b) t.push(frames_from(b * 512, 512));  // ~0.43 s
    EXPECT_EQ(t.rec.dropped.load(), 0u);
    EXPECT_EQ(t.data(), frames_from(0, 40 * 512));
    EXPECT_EQ(t.rec.overview_copy().size(), 40u);
}

TEST(Recorder, TakeHandsOverAndDisarms) {
    Take t(1);
    // Unlike the project rate given to arm(), so the check on take.device_rate can tell the two
    // apart.
    t.rec.device_rate.store(44100);
    t.rec.arm(48000, 1.0);
    t.push(frames_from(0, 700, 1));
    // Read before take(), which sets the start back to NO_START.
    const auto expected_start = t.rec.start.load();
    auto take = t.rec.take();
    EXPECT_EQ(take.data, frames_from(0, 700, 1));
    EXPECT_EQ(take.start, expected_start);
    EXPECT_NE(take.start, record::NO_START);
    EXPECT_EQ(take.channels, 1u);
    EXPECT_EQ(take.device_rate, 44100u);
    EXPECT_FALSE(t.rec.armed.load());
    EXPECT_EQ(t.rec.start.load(), record::NO_START);
    t.push(frames_from(0, 100, 1));
    EXPECT_TRUE(t.data().empty()) << "nothing records after the take";

    // Arming again starts from nothing.
    t.rec.arm(48000, 1.0);
    // The 700 frames of the first take had completed one block, so a peak left over from it would
    // show here.
    EXPECT_TRUE(t.rec.overview_copy().empty());
    t.push(frames_from(5, 10, 1));
    EXPECT_EQ(t.data(), frames_from(5, 10, 1));
}
