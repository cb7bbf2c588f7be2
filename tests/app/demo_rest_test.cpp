// The demo song at rest: once it stops and its echo, hall and compressors
// have rung out, the engine leaves the graph out, and playing it again
// sounds the same to the bit as with every block rendered.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/demo.hpp"
#include "engine/engine_fixture.hpp"
#include "fx/space/insert.hpp"

namespace {

constexpr std::uint32_t kRate = 48000;

struct DemoRun {
    std::vector<float> out;
    std::uint64_t rested_stopped = 0;  // blocks left out while stopped
    std::uint64_t rested = 0;          // and at the end
    bool stayed = false;               // once resting, every later stopped block rested too
    std::size_t last_sound = 0;        // stopped: frames from the stop to the end of the last block with sound
    std::size_t first_rest = 0;        // and to the start of the first block left out
};

// Plays the first 16 seconds, stops for a minute, then plays bars 5 and 6
// again, where every track sounds.
DemoRun play_stop_play(bool resting) {
    const model::Project p = demo::project(kRate);
    rig::Studio st(p, false);
    st.eng->set_resting(resting);
    st.plan(p);
    auto loader = [](const insert::ImpulseSource& src) { return space::load_impulse(src, kRate); };
    auto states = [&](const model::Channel& ch) {
        for (const insert::Insert& ins : ch.inserts)
            st.tx.send(engine::cmd::Fx{ins.id, insert::build_state(ins.fx, kRate, loader)});
    };
    for (const model::Track& tr : p.tracks) {
        states(tr.ch);
        if (tr.instrument)
            st.tx.send(engine::cmd::Inst{tr.id, instrument::InstState::make(*tr.instrument, kRate)});
    }
    for (const model::Bus& bus : p.buses) states(bus.ch);
    states(p.master);

    DemoRun r;
    auto take = [&](std::size_t frames) {
        const auto part = st.run(frames);
        r.out.insert(r.out.end(), part.begin(), part.end());
    };
    st.shared->playing.store(true);
    take(16 * kRate);
    st.shared->playing.store(false);
    bool began = false;
    r.stayed = true;
    // The hang guard: a minute of blocks.
    for (std::size_t k = 0; k < 60 * kRate / engine::BLOCK; ++k) {
        const std::uint64_t before = st.eng->rested_blocks();
        const std::size_t from = r.out.size();
        take(engine::BLOCK);
        const bool rested = st.eng->rested_blocks() != before;
        if (began && !rested) r.stayed = false;
        if (rested && !began) r.first_rest = k * engine::BLOCK;
        for (std::size_t i = from; i < r.out.size(); ++i)
            if (std::bit_cast<std::uint32_t>(r.out[i]) != 0) r.last_sound = (k + 1) * engine::BLOCK;
        began = began || rested;
    }
    r.rested_stopped = st.eng->rested_blocks();
    const std::int64_t bar = p.tracks.at(4).clips.at(0).start / 4;
    st.shared->seek.store(4 * bar);
    st.shared->playing.store(true);
    take(4 * kRate);
    r.rested = st.eng->rested_blocks();
    return r;
}

double rms(const std::vector<float>& v, std::size_t from, std::size_t to) {
    double e = 0.0;
    for (std::size_t i = from; i < to; ++i) e += double(v[i]) * v[i];
    return std::sqrt(e / double(to - from));
}

TEST(DemoRest, TheStoppedDemoRestsOnceItsTailsRunOutAndPlaysOnToTheBit) {
    const DemoRun on = play_stop_play(true);
    const DemoRun off = play_stop_play(false);
    EXPECT_EQ(off.rested, 0u);
    // Rung out within the minute: the echo's repeats take about half of it,
    // then the strips' and compressors' ring-out; the last 10 seconds rested.
    EXPECT_GT(on.rested_stopped, 10 * kRate / engine::BLOCK);
    EXPECT_TRUE(on.stayed) << "nothing stirred the stopped song, yet it woke";
    // The compressors on the bass and the drum bus have heard silence for
    // long before the echo dies away, and have nothing left to ring out
    // then: the engine rests within six seconds of the last sound, the
    // hall's hold of its 4.4-second response and the strips' two seconds
    // (each compressor ringing out in full would add ten).
    EXPECT_GT(on.last_sound, 0u) << "the echo rings on after the stop";
    EXPECT_GE(on.first_rest, on.last_sound);
    EXPECT_LE(on.first_rest, on.last_sound + 6 * kRate)
        << "the last sound ended " << double(on.last_sound) / kRate << " s after the stop, the rest began "
        << double(on.first_rest) / kRate << " s after it";
    EXPECT_EQ(on.rested, on.rested_stopped) << "playing, every block was rendered";
    ASSERT_EQ(on.out.size(), off.out.size());
    std::size_t first = on.out.size();
    for (std::size_t i = 0; i < on.out.size() && first == on.out.size(); ++i)
        if (std::bit_cast<std::uint32_t>(on.out[i]) != std::bit_cast<std::uint32_t>(off.out[i])) first = i;
    EXPECT_EQ(first, on.out.size()) << "first differs at frame " << first / 2;
    const std::size_t again = 2 * 76 * std::size_t{kRate};
    EXPECT_GT(rms(off.out, again, on.out.size()), 0.01) << "the song plays again";
}

}  // namespace
