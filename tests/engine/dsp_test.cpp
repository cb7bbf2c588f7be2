/*
 * Feeds known signals through the stereo delay line and compares the output, sample for sample,
 * with an ideal delay that starts from silence. The input is mostly a ramp of frame numbers cut
 * into blocks, so a wrong sample tells which frame it was read from. The last tests cover the
 * per-strip state: what it allocates up front, and that its bus lines neither move nor outgrow
 * their reserved room.
 */
#include "engine/dsp.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using dsp::Delay;

// Runs `in` through the line in blocks whose sizes cycle through `sizes`,
// the left channel carrying the signal and the right its negation.
std::vector<float> run(Delay& line, std::uint64_t d, const std::vector<float>& in,
                       std::vector<std::size_t> sizes = {512}) {
    // The line works in place, so the input is copied and the caller's vector stays usable as the
    // reference.
    std::vector<float> l = in, r(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) r[i] = -in[i];
    std::size_t k = 0;
    for (std::size_t pos = 0; pos < in.size(); ++k) {
        // The last block is cut to what is left: 3000 frames in sizes 512, 7, 300 end with a block
        // of 24. `sizes` needs at least one entry, as the index is taken modulo its length.
        const std::size_t n = std::min(sizes[k % sizes.size()], in.size() - pos);
        line.apply(d, l.data() + pos, r.data() + pos, n);
        pos += n;
    }
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so compiles
    // only in a void function.
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(r[i], -l[i]) << "channels differ at " << i;
    return l;
}

// Starting at 1 keeps every sample apart from silence, and whole numbers below 2^24 are exact in a
// float, so outputs can be compared with ==.
std::vector<float> counting(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i + 1);
    return v;
}

// Output of an ideal delay by d frames starting from silence.
void expect_delayed(const std::vector<float>& out, const std::vector<float>& in, std::size_t d) {
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The test on i also keeps the unsigned i - d from wrapping: with d = 3, frames 0 to 2 are
        // silent and frame 3 is in[0].
        const float want = i >= d ? in[i - d] : 0.0f;
        ASSERT_EQ(out[i], want) << "frame " << i << " of a delay by " << d;
    }
}

TEST(Delay, ShortDelayOnAFreshLine) {
    Delay line;
    float l[] = {1, 2, 3, 4, 5};
    float r[] = {1, 2, 3, 4, 5};
    line.apply(3, l, r, 5);
    const float want[] = {0, 0, 0, 1, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(l[i], want[i]);
        EXPECT_EQ(r[i], want[i]);
    }
    EXPECT_TRUE(line.has_rings());
    EXPECT_EQ(line.left.size(), Delay::RING);
    EXPECT_EQ(line.right.size(), Delay::RING);
}

TEST(Delay, ZeroOnAFreshLineTouchesNothing) {
    Delay line;
    auto in = counting(512);
    auto out = run(line, 0, in);
    EXPECT_EQ(out, in);
    EXPECT_FALSE(line.has_rings());
    EXPECT_TRUE(line.right.empty());
}

TEST(Delay, ZeroAfterDelayingIsTransparent) {
    Delay line;
    run(line, 700, counting(1500));
    auto in = counting(3000);
    // The old history is whole numbers and the new input ends in .5, so a leftover sample could
    // not pass for a right one.
    for (auto& x : in) x += 0.5f;
    EXPECT_EQ(run(line, 0, in, {512, 7, 300}), in);
}

TEST(Delay, SignalsThroughTheRingWrap) {
    const auto in = counting(200000);  // three times round the ring
    struct Case {
        std::uint64_t d;
        std::vector<std::size_t> sizes;
    };
    // A delay of 1 in blocks of 512 reads mostly samples written in that same block; delays of
    // 1000 and more read only from earlier blocks.
    const Case cases[] = {
        {1, {512}},
        {1000, {1, 511, 64, 300}},
        {40000, {512, 33}},
        {65535, {512}},
    };
    for (const auto& c : cases) {
        Delay line;
        SCOPED_TRACE(c.d);
        expect_delayed(run(line, c.d, in, c.sizes), in, c.d);
    }
}

TEST(Delay, LongRequestsActAsTheLongestDelay) {
    const auto in = counting(140000);
    Delay longest, beyond, far;
    const auto want = run(longest, Delay::MAX, in);
    EXPECT_EQ(run(beyond, 100000, in), want);
    EXPECT_EQ(run(far, ~0ull, in), want);
    expect_delayed(want, in, 65535);
}

TEST(Delay, ChangedDelayJumpsAtOnce) {
    Delay line;
    auto first = counting(1000);
    run(line, 10, first);
    // Four frames are fewer than the new delay of 5, so each output comes from the first run;
    // still at the old delay of 10, it would start at 991.
    std::vector<float> next(4);
    for (std::size_t i = 0; i < next.size(); ++i) next[i] = 1001.0f + static_cast<float>(i);
    auto out = run(line, 5, next);
    // Five frames back from frame 1001 (counting from 1) is 996.
    EXPECT_EQ(out, (std::vector<float>{996, 997, 998, 999}));
}

TEST(Delay, RingsMadeElsewhereAreUsedAsTheyAre) {
    Delay line;
    line.left.assign(Delay::RING, 0.0f);
    line.right.assign(Delay::RING, 0.0f);
    const float* mem = line.left.data();
    const auto in = counting(70000);
    expect_delayed(run(line, 300, in), in, 300);
    EXPECT_EQ(line.left.data(), mem);
}

TEST(Delay, RingsOfAnotherLengthAreNotOverrun) {
    Delay line;
    line.left.assign(100, 0.0f);
    line.right.assign(100, 0.0f);
    line.write = 99;
    const auto in = counting(5000);
    expect_delayed(run(line, 1000, in), in, 1000);
    EXPECT_EQ(line.left.size(), Delay::RING);
}

// A delayed copy, block by block, into the line's held pair: the same
// samples as delaying in place, the source left as it was, the pair made
// with the rings (and for a longer block than it holds).
TEST(Delay, HeldCopiesDelayLikeTheLineInPlace) {
    const auto in = counting(3000);
    std::vector<float> neg(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) neg[i] = -in[i];
    for (const std::size_t block : {std::size_t{512}, std::size_t{300}, std::size_t{700}}) {
        Delay held, in_place;
        std::vector<float> got;
        for (std::size_t pos = 0; pos < in.size(); pos += block) {
            const std::size_t n = std::min(block, in.size() - pos);
            held.apply_held(137, in.data() + pos, neg.data() + pos, n);
            ASSERT_GE(held.held_l.size(), n);
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(held.held_r[i], -held.held_l[i]) << pos + i;
            // Only the first n held samples belong to this block, as the pair can be longer: with
            // blocks of 700, the last one has 200.
            got.insert(got.end(), held.held_l.begin(), held.held_l.begin() + static_cast<std::ptrdiff_t>(n));
        }
        expect_delayed(got, in, 137);
        EXPECT_EQ(in[0], 1.0f);
        EXPECT_EQ(neg[2999], -3000.0f);
        expect_delayed(run(in_place, 137, in, {block}), in, 137);
    }
    Delay made;
    made.make_rings();
    EXPECT_EQ(made.held_l.size(), Delay::HELD);
    EXPECT_EQ(made.held_r.size(), Delay::HELD);
}

TEST(StripState, MadeReadyForTheFirstBlock) {
    auto s = dsp::StripState::make();
    EXPECT_EQ(s.scratch_l.size(), 512u);
    EXPECT_EQ(s.scratch_r.size(), 512u);
    EXPECT_TRUE(s.first_block);
    EXPECT_FALSE(s.out_delay.has_rings());
    for (const auto& d : s.send_delays) EXPECT_FALSE(d.has_rings());
    EXPECT_TRUE(s.bus_delays.empty());
    EXPECT_GE(s.bus_delays.capacity(), dsp::StripState::MAX_BUS_DELAYS);
}

TEST(StripState, BusDelaysStayWithinTheirRoom) {
    auto s = dsp::StripState::make();
    // bus_delay hands out pointers into this vector, so a reallocation would leave earlier ones
    // dangling; the address is noted before the first line is added.
    const auto* mem = s.bus_delays.data();
    std::vector<Delay*> lines;
    for (std::uint64_t bus = 100; bus < 100 + dsp::StripState::MAX_BUS_DELAYS; ++bus) {
        Delay* d = s.bus_delay(bus);
        ASSERT_NE(d, nullptr) << bus;
        lines.push_back(d);
    }
    EXPECT_EQ(s.bus_delays.data(), mem);
    EXPECT_EQ(s.bus_delay(999), nullptr);
    EXPECT_EQ(s.bus_delays.size(), dsp::StripState::MAX_BUS_DELAYS);
    // Asking again for a bus finds its own line.
    for (std::uint64_t k = 0; k < lines.size(); ++k) EXPECT_EQ(s.bus_delay(100 + k), lines[k]);
}

TEST(StripState, WithoutReservedRoomNoBusLineIsAdded) {
    dsp::StripState s;  // not made by `make`
    EXPECT_EQ(s.bus_delay(1), nullptr);
    EXPECT_TRUE(s.bus_delays.empty());
}

}  // namespace
