// Briskbeat's grooves, random pads, mutations and the pattern of one loop:
// the roles the lanes get, the ranges the pads stay in, the same result for
// the same seed, and the loop's notes against the grid.
#include <gtest/gtest.h>

#include <cmath>

#include "instruments/briskbeat/groove.hpp"

namespace {

using namespace briskbeat;

std::size_t on_count(const Lane& lane) {
    std::size_t n = 0;
    for (const Step& s : lane.steps) n += s.on;
    return n;
}

bool lane_on_at(const Lane& lane, std::initializer_list<std::size_t> steps) {
    for (std::size_t s : steps)
        if (!lane.steps[s].on) return false;
    return true;
}

}  // namespace

TEST(BriskGroove, LanesFollowTheirPadsRoles) {
    BriskParams p = BriskParams::defaults();
    p.seq.swing = 0.3f;
    bool two_played = false, two_silent = false, fast_hats = false, perc_played = false;
    for (std::uint32_t k = 1; k < 400; ++k) {
        const std::uint32_t seed = k * 2654435761u;  // spread: small seeds start the stream low
        BriskParams g = p;
        new_groove(g, seed);
        // Only the lanes change.
        EXPECT_EQ(g.pads, p.pads);
        EXPECT_EQ(g.seq.swing, p.seq.swing);
        EXPECT_EQ(g.seq.on, p.seq.on);
        const auto& L = g.seq.lanes;
        for (const Lane& lane : L) ASSERT_EQ(lane.steps.size(), step_count);
        // Kick on lane 0: step 0 accented, nothing past 15.
        EXPECT_TRUE(L[0].steps[0].on && L[0].steps[0].accent);
        EXPECT_EQ(L[0].len, 16);
        // Lane 1's snare always has the backbeat; lane 2's clap 60 % of the time.
        EXPECT_TRUE(lane_on_at(L[1], {4, 12}) && L[1].steps[4].accent);
        (lane_on_at(L[2], {4, 12}) ? two_played : two_silent) = true;
        // Hats on lane 3: every step or every second one, the fast ones with four on the floor.
        const std::size_t hats = on_count(L[3]);
        EXPECT_TRUE(hats == 16 || hats == 8) << hats;
        if (hats == 16) {
            fast_hats = true;
            EXPECT_TRUE(lane_on_at(L[0], {4, 8, 12}));
        }
        EXPECT_TRUE(L[3].steps[2].accent);
        // Open hat only on 2, 6, 10, 14; the shaker all or nothing.
        for (std::size_t s = 0; s < step_count; ++s)
            if (L[4].steps[s].on) {
                EXPECT_EQ(s % 4, 2u);
            }
        const std::size_t shaker = on_count(L[11]);
        EXPECT_TRUE(shaker == 0 || shaker == 16);
        EXPECT_EQ(L[11].len, 16);
        // Percussion lanes: Euclidean within their length (10, 12, 14 or 16).
        for (std::size_t i : {5, 6, 7, 8, 9, 10, 12, 13, 14, 15}) {
            const Lane& lane = L[i];
            EXPECT_TRUE(lane.len == 10 || lane.len == 12 || lane.len == 14 || lane.len == 16);
            for (std::size_t s = lane.len; s < step_count; ++s) EXPECT_FALSE(lane.steps[s].on);
            const std::size_t hits = on_count(lane);
            if (hits > 0) {
                perc_played = true;
                EXPECT_GE(hits, 2u);
                EXPECT_LE(hits, 6u);
            } else {
                EXPECT_EQ(lane.len, 16);
            }
        }
        // The same seed writes the same groove.
        BriskParams again = p;
        new_groove(again, seed);
        EXPECT_EQ(again, g);
    }
    EXPECT_TRUE(two_played && two_silent && fast_hats && perc_played);

    // A kick away from lane 0 plays percussion; a snare on lane 0 only ghost notes.
    BriskParams q = BriskParams::defaults();
    q.pads[3] = Pad::for_model(Model::Kick);
    q.pads[0] = Pad::for_model(Model::Snare);
    for (std::uint32_t seed = 1; seed < 100; ++seed) {
        BriskParams g = q;
        new_groove(g, seed);
        for (std::size_t s = 0; s < step_count; ++s) {
            const Step& st = g.seq.lanes[0].steps[s];
            if (!st.on) continue;
            EXPECT_TRUE(s == 7 || s == 9 || s == 14 || s == 15) << s;
            EXPECT_EQ(st.prob, 60);
            EXPECT_FALSE(st.accent);
        }
        EXPECT_FALSE(g.seq.lanes[3].steps[0].accent && on_count(g.seq.lanes[3]) > 6);
    }
}

TEST(BriskGroove, RandomAndMutatedPadsStayInTheirRanges) {
    const Pad kick = Pad::for_model(Model::Kick);
    for (std::uint32_t seed = 0; seed < 500; ++seed) {
        Pad p = kick;
        p.level = -3;
        p.sends = {{4, -6.0f, true}};
        randomize_pad(p, seed);
        EXPECT_GE(p.tune, -7.0f);
        EXPECT_LE(p.tune, 5.0f);
        EXPECT_EQ(p.tune, std::round(p.tune));
        EXPECT_GE(p.decay, 0.2f);
        EXPECT_LE(p.decay, 0.85f);
        for (float x : {p.tone, p.snap}) EXPECT_TRUE(x >= 0.1f && x <= 0.9f);
        EXPECT_TRUE(p.color >= 0.0f && p.color < 1.0f);
        EXPECT_TRUE(p.filter == 0.0f || (p.filter >= -0.4f && p.filter <= 0.3f));
        EXPECT_EQ(p.level, -3.0f);  // the rest stays
        EXPECT_EQ(p.sends.size(), 1u);
        EXPECT_EQ(p.model, Model::Kick);
        Pad q = kick;
        randomize_pad(q, seed);
        q.level = -3;
        q.sends = p.sends;
        EXPECT_EQ(q, p) << "the same seed gives the same pad";

        Pad m = p;
        mutate_pad(m, seed, 0.2f);
        EXPECT_LE(std::fabs(m.tune - p.tune), 4.8f + 1e-5f);
        EXPECT_LE(std::fabs(m.decay - p.decay), 0.1f + 1e-6f);
        EXPECT_LE(std::fabs(m.drive - p.drive), 0.1f + 1e-6f);
        Pad wild = p;
        mutate_pad(wild, seed, 1.5f);
        Pad one = p;
        mutate_pad(one, seed, 1.0f);
        EXPECT_EQ(wild, one) << "an amount above 1 acts as 1";
        EXPECT_TRUE(one.tune >= -24.0f && one.tune <= 24.0f);
    }
    Pad still = kick;
    mutate_pad(still, 99, 0.0f);
    EXPECT_EQ(still, kick);
    mutate_pad(still, 99, -0.3f);
    EXPECT_EQ(still, kick);
}

TEST(BriskGroove, PatternOfOneLoop) {
    BriskParams p = BriskParams::defaults();
    p.seq = Seq::defaults();
    p.seq.rate = 1;
    for (std::size_t s : {0, 4, 8, 12}) p.seq.lanes[0].steps[s].on = true;
    const Pattern one = pattern(p, 120.0, 48000.0f);
    EXPECT_EQ(one.length, 96000);
    ASSERT_EQ(one.notes.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(one.notes[i], (midi::Note{36, 105, static_cast<std::int64_t>(24000 * i), 3000})) << i;
    EXPECT_FALSE(p.seq.on) << "the caller's record is untouched";

    // Loop lengths: the least common multiple of the playing lanes, at most 256 steps.
    struct Case {
        std::vector<std::uint8_t> lens;
        std::int64_t steps;
    };
    for (const Case& c : std::vector<Case>{{{16, 12}, 48}, {{12, 10}, 60}, {{32, 3, 7, 5}, 256}, {{1}, 16}}) {
        BriskParams q = p;
        q.seq.lanes[0] = Lane{};
        for (std::size_t i = 0; i < c.lens.size(); ++i) {
            q.seq.lanes[i + 1].len = c.lens[i];
            q.seq.lanes[i + 1].steps[0].on = true;
        }
        EXPECT_EQ(pattern(q, 120.0, 48000.0f).length, c.steps * 6000) << c.steps;
    }
    // A muted pad's lane neither counts nor plays.
    BriskParams muted = p;
    muted.seq.lanes[5].len = 12;
    muted.seq.lanes[5].steps[3].on = true;
    muted.pads[5].mute = true;
    const Pattern mp = pattern(muted, 120.0, 48000.0f);
    EXPECT_EQ(mp.length, 96000);
    EXPECT_EQ(mp.notes.size(), 4u);
    // Rate 7 acts as 1/32; 5 BPM places the hits at 5 BPM in a loop measured at 20.
    BriskParams fast = p;
    fast.seq.rate = 7;
    EXPECT_EQ(pattern(fast, 120.0, 48000.0f).length, 48000);
    const Pattern slow = pattern(p, 5.0, 48000.0f);
    EXPECT_EQ(slow.length, 576000);
    ASSERT_EQ(slow.notes.size(), 1u);
    EXPECT_EQ(slow.notes[0].start, 0);
}
