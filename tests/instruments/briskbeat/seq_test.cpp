// The Briskbeat step sequencer: hits against the song's beat grid to the
// frame, swing, ratchets, chance, accents and block boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/tempo.hpp"
#include "instruments/briskbeat/seq.hpp"

namespace {

using briskbeat::BriskParams;
using briskbeat::StepHit;

// A sane kit with the sequencer on and every step off.
BriskParams empty_kit() {
    BriskParams p = BriskParams::defaults();
    p.seq = briskbeat::Seq::defaults();
    p.seq.on = true;
    return p;
}

std::vector<StepHit> hits(const BriskParams& p, std::int64_t from, std::int64_t to, double tempo = 120,
                          float rate = 48000) {
    std::vector<StepHit> out;
    briskbeat::steps_between(p, from, to, out, tempo, rate);
    return out;
}

std::vector<std::int64_t> frames(const std::vector<StepHit>& h) {
    std::vector<std::int64_t> f;
    for (const auto& x : h) f.push_back(x.frame);
    return f;
}

TEST(BriskSeq, StepsFallOnTheGridWithSwing) {
    BriskParams p = empty_kit();
    for (auto& s : p.seq.lanes[0].steps) s.on = true;
    EXPECT_EQ(frames(hits(p, 0, 24000)), (std::vector<std::int64_t>{0, 6000, 12000, 18000}));
    p.seq.swing = 0.5f;
    EXPECT_EQ(frames(hits(p, 0, 24000)), (std::vector<std::int64_t>{0, 7500, 12000, 19500}));
    // The swung step belongs to the block holding its frame, and only to it.
    const auto a = hits(p, 7000, 7512);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].frame - 7000, 500);
    EXPECT_TRUE(hits(p, 7512, 8024).empty());
    EXPECT_EQ(hits(p, 7500, 8012).size(), 1u);
    EXPECT_TRUE(hits(p, 7000, 7500).empty());
    // Swing is clamped at 0.75.
    p.seq.swing = 5.0f;
    EXPECT_EQ(hits(p, 6000, 12000)[0].frame, 6000 + 2250);

    // Rates: 1/8, 1/16, 1/16T, 1/32 and anything above as 1/32.
    p.seq.swing = 0.0f;
    const std::int64_t per_rate[] = {12000, 6000, 4000, 3000, 3000};
    for (std::uint8_t r = 0; r < 5; ++r) {
        p.seq.rate = r == 4 ? 200 : r;
        EXPECT_EQ(frames(hits(p, 1, 2 * per_rate[r] + 1)), (std::vector<std::int64_t>{per_rate[r], 2 * per_rate[r]}))
            << int(r);
    }
}

TEST(BriskSeq, RatchetsAccentsMutesAndLaneLength) {
    BriskParams p = empty_kit();
    p.seq.lanes[2].steps[1] = {true, false, 100, 3};
    p.seq.lanes[2].steps[2] = {true, true, 100, 9};  // above 4 acts as 4
    p.seq.lanes[2].steps[3] = {true, true, 100, 0};  // 0 acts as 1
    const auto h = hits(p, 0, 24000);
    ASSERT_EQ(h.size(), 3u + 4u + 1u);
    EXPECT_EQ(frames(h), (std::vector<std::int64_t>{6000, 8000, 10000, 12000, 13500, 15000, 16500, 18000}));
    const float soft = 1.0f - 0.5f * 0.35f;
    EXPECT_FLOAT_EQ(h[0].velocity, soft);
    EXPECT_FLOAT_EQ(h[1].velocity, 0.8f * soft);
    EXPECT_FLOAT_EQ(h[2].velocity, 0.8f * soft);
    EXPECT_FLOAT_EQ(h[3].velocity, 1.0f);
    EXPECT_FLOAT_EQ(h[4].velocity, 0.8f);
    for (const auto& x : h) EXPECT_EQ(x.pad, 2);

    // A muted pad's lane plays nothing; a lane loops on its own length.
    p.pads[2].mute = true;
    EXPECT_TRUE(hits(p, 0, 48000).empty());
    BriskParams l = empty_kit();
    l.seq.lanes[5].steps[0].on = true;
    l.seq.lanes[5].len = 3;
    l.seq.lanes[6].steps[0].on = true;
    l.seq.lanes[6].len = 0;  // plays as one step: every step
    std::vector<std::int64_t> five, six;
    for (const auto& x : hits(l, 0, 6 * 6000)) (x.pad == 5 ? five : six).push_back(x.frame);
    EXPECT_EQ(five, (std::vector<std::int64_t>{0, 18000}));
    EXPECT_EQ(six.size(), 6u);
    // A lane shorter than its length reads no step past its end.
    l.seq.lanes[7].steps.resize(2);
    l.seq.lanes[7].steps[1].on = true;
    EXPECT_EQ(hits(l, 0, 32 * 6000).size(), 11u + 32u + 2u);  // lanes 5, 6 and 7 (steps 1 and 17)
    // Lane order decides among hits on one frame; earlier entries stay first.
    std::vector<StepHit> out{{999999, 9, 0.5f}};
    briskbeat::steps_between(l, 0, 1, out, 120, 48000);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].pad, 9);
    EXPECT_EQ(out[1].pad, 5);
    EXPECT_EQ(out[2].pad, 6);
}

TEST(BriskSeq, ChanceIsTheSameEveryPass) {
    BriskParams p = empty_kit();
    for (auto& s : p.seq.lanes[4].steps) s = {true, false, 50, 1};
    p.seq.lanes[4].len = 32;
    const auto first = hits(p, 0, 48000 * 60);
    // Played in blocks of 512 from another start, the choices are the same.
    std::vector<StepHit> blocks;
    for (std::int64_t at = 0; at < 48000 * 60; at += 512) briskbeat::steps_between(p, at, at + 512, blocks, 120, 48000);
    EXPECT_EQ(blocks, first);
    // About half of 480 steps play, not all and not none.
    EXPECT_GT(first.size(), 190u);
    EXPECT_LT(first.size(), 290u);
    p.seq.lanes[4].steps[0].prob = 0;
    for (const auto& x : hits(p, 0, 48000 * 60)) EXPECT_NE(x.frame % (32 * 6000), 0);
}

TEST(BriskSeq, NothingWithoutTempoOrWhenOff) {
    BriskParams p = empty_kit();
    p.seq.lanes[0].steps[0].on = true;
    EXPECT_EQ(hits(p, 0, 100).size(), 1u);
    EXPECT_TRUE(hits(p, 0, 100, 0).empty());
    EXPECT_TRUE(hits(p, 0, 100, -5).empty());
    EXPECT_TRUE(hits(p, 0, 100, std::nan("")).empty());
    EXPECT_TRUE(hits(p, 0, 100, 120, 0).empty());
    EXPECT_TRUE(hits(p, 0, 100, 1e9).empty());  // a step shorter than two frames
    EXPECT_TRUE(hits(p, 100, 100).empty());
    p.seq.on = false;
    EXPECT_TRUE(hits(p, 0, 100).empty());
    BriskParams bare;  // no pads and no lanes
    bare.seq.on = true;
    bare.seq.lanes.clear();
    EXPECT_TRUE(hits(bare, 0, 480000).empty());
}

// The densest sequence the studio can play: every step of every lane on with
// four ratchets at 1/32.
BriskParams densest(float swing) {
    BriskParams p = empty_kit();
    p.seq.rate = 3;
    p.seq.swing = swing;
    for (auto& lane : p.seq.lanes) {
        lane.len = 32;
        for (auto& s : lane.steps) s = {true, false, 100, 4};
    }
    return p;
}

// At the fastest tempo and the lowest rate a state runs at, and at common
// rates, no span from any start holds more hits than hit_room gives it.
TEST(BriskSeq, TheDensestSpansFitTheirRoom) {
    for (const float swing : {0.0f, 0.5f, 0.75f})
        for (const float rate : {8000.0f, 11025.0f, 48000.0f})
            for (const std::int64_t span : {std::int64_t{512}, std::int64_t{4096}}) {
                SCOPED_TRACE(testing::Message() << "swing " << swing << ", " << rate << " Hz, " << span);
                const BriskParams p = densest(swing);
                std::size_t most = 0;
                std::vector<StepHit> out;
                for (std::int64_t at = 0; at < 24000; at += 13) {
                    out.clear();
                    EXPECT_EQ(briskbeat::steps_between(p, at, at + span, out, tempo::kMaxBpm, rate), 0u);
                    most = std::max(most, out.size());
                }
                EXPECT_GT(most, 0u);
                EXPECT_LE(most, briskbeat::hit_room(static_cast<std::size_t>(span)));
            }
}

// A span denser than the room (a tempo far beyond the studio's range) fills
// the list to its room and no further: its storage stays where it was, the
// earliest steps are kept and the rest are counted as left out.
TEST(BriskSeq, AFullListLeavesTheLaterStepsOut) {
    struct Case {
        const char* what;
        float swing;
        std::uint8_t ratchet;
        std::size_t before;  // hits already in the list
    };
    const Case cases[] = {
        {"straight", 0.0f, 1, 0},
        {"with hits already there", 0.0f, 1, 5},
        {"swung ratchets", 0.75f, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BriskParams p = densest(c.swing);
        for (auto& lane : p.seq.lanes)
            for (auto& s : lane.steps) s.ratchet = c.ratchet;
        const double bpm = 16 * tempo::kMaxBpm;
        const auto all = hits(p, 1000, 1512, bpm, 8000);
        constexpr std::size_t room = 100;
        ASSERT_GT(all.size(), room);
        std::vector<StepHit> out(c.before, StepHit{-1, 15, 1.0f});
        out.reserve(room);
        const StepHit* storage = out.data();
        const std::size_t left_out = briskbeat::steps_between(p, 1000, 1512, out, bpm, 8000, room);
        ASSERT_EQ(out.size(), room);
        EXPECT_EQ(out.data(), storage) << "the list grew";
        EXPECT_EQ(left_out, all.size() - (room - c.before));
        for (std::size_t i = 0; i < c.before; ++i) EXPECT_EQ(out[i].frame, -1) << "an earlier hit moved";
        const std::vector<StepHit> kept(out.begin() + static_cast<std::ptrdiff_t>(c.before), out.end());
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(), [](auto& a, auto& b) { return a.frame < b.frame; }));
        // Every kept hit is one of the span's; played straight, they are its
        // earliest.
        std::size_t found = 0;
        for (const StepHit& h : kept) found += std::count(all.begin(), all.end(), h) > 0;
        EXPECT_EQ(found, kept.size());
        if (c.swing == 0.0f && c.ratchet == 1) {
            EXPECT_EQ(kept, std::vector<StepHit>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kept.size())));
        }
    }
}

// Played block by block the way the engine drives it (the block's song
// position in frames at the block's tempo), every step of the default groove
// starts on its beat of a tempo map to the frame and plays exactly once.
TEST(BriskSeq, FollowsTheTempoMapToTheFrame) {
    BriskParams p = BriskParams::defaults();
    p.seq.on = true;
    const std::vector<tempo::TempoPoint> points{[] {
        tempo::TempoPoint t;
        t.beat = 8.0;
        t.bpm = 90.0;
        return t;
    }()};
    const tempo::Map map{points, 48000, 120};
    const std::int64_t block = 512;
    const std::int64_t end = map.frame_at(32.0);
    std::vector<StepHit> got;  // frames on the timeline
    std::vector<StepHit> scratch;
    scratch.reserve(64);
    for (std::int64_t at = 0; at < end; at += block) {
        const double bpm = map.bpm_at(static_cast<double>(at));
        const std::int64_t pos = tempo::round_frame(map.beat_at(static_cast<double>(at)) * 60.0 / bpm * 48000.0);
        scratch.clear();
        briskbeat::steps_between(p, pos, pos + block, scratch, bpm, 48000.0f);
        for (auto h : scratch) {
            h.frame = at + (h.frame - pos);
            got.push_back(h);
        }
    }
    std::vector<StepHit> want;
    for (int s = 0; s < 32 * 4; ++s) {
        const std::int64_t f = map.frame_at(s * 0.25);
        if (s % 16 == 0 || s % 16 == 8) want.push_back({f, 0, 0.825f});
        if (s % 16 == 4 || s % 16 == 12) want.push_back({f, 1, 0.825f});
        if (s % 2 == 0) want.push_back({f, 3, 0.825f});
    }
    std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.frame < b.frame; });
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(got[i].frame), static_cast<double>(want[i].frame), 1.0) << i;
        EXPECT_EQ(got[i].pad, want[i].pad) << i;
    }
}

}  // namespace
