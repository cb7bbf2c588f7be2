// The engine at the edges of what it is given: song positions at the end of
// the 64-bit range, samples that are infinite, a monitor without its rings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/engine.hpp"
#include "engine_fixture.hpp"

using namespace engine;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Sound for such a track comes from the Steady state that a test sends with cmd::Inst.
instrument::Instrument ferrovox() {
    instrument::Instrument i;
    i.data.kind = "Ferrovox";
    return i;
}

// A tone track, a note track and the metronome: every part that counts frames.
model::Project busy_at_the_end() {
    model::Project p = model::Project::empty(48000);
    p.metronome = true;
    const std::uint64_t t = p.add_track();
    rig::clip(p, t, rig::source(p, {rig::sine(4800, 440.0, 0.3f)}), kMax - 4850);  // ends 50 frames before the end
    p.track(t)->ch.comp.on = true;
    // 2 ms are 96 frames at 48000 Hz. With delay compensation on, such a latency added to a
    // position less than 96 frames before kMax would overflow.
    p.track(t)->ch.comp.lookahead_ms = 2.0f;
    p.delay_comp = true;
    const std::uint64_t it = p.add_instrument_track(ferrovox());
    model::Clip c;
    c.id = p.take_id();
    // The clip ends at kMax - 1000 and its note at kMax - 1500, so neither end passes the 64-bit
    // range.
    c.start = kMax - 2000;
    c.len = 1000;
    c.notes = std::make_shared<const std::vector<midi::Note>>(std::vector<midi::Note>{{60, 100, 0, 500}});
    p.track(it)->insert(c, p.next_id);
    return p;
}

}  // namespace

TEST(EngineLimits, TransportStopsAtTheLastPositionInsteadOfWrapping) {
    struct Case {
        const char* what;
        std::int64_t start;
        bool loop;
        std::int64_t lo, hi;  // where the position may be after two blocks
    };
    // Two blocks are 1024 frames. From kMax - 100 that would run 924 past the end, so the position
    // has to stick at kMax. In the loop, 100 frames reach loop_end and the other 924 count from
    // loop_start, giving kMax - 76; loop_end itself is exclusive, hence kMax - 1 as the upper
    // bound.
    const Case cases[] = {
        {"100 frames before the end", kMax - 100, false, kMax, kMax},
        {"one block before the end", kMax - 512, false, kMax, kMax},
        {"at the end", kMax, false, kMax, kMax},
        {"a loop that ends at the end", kMax - 100, true, kMax - 1000, kMax - 1},
    };
    for (const Case& c : cases) {
        model::Project p = busy_at_the_end();
        if (c.loop) {
            p.loop_on = true;
            p.loop_start = kMax - 1000;
            p.loop_end = kMax;
        }
        rig::Studio st(p);
        st.tx.send(cmd::Inst{p.tracks[1].id, std::make_unique<rig::Steady>(0.1f)});
        {
            // The lock is given up before the render, which runs on this same thread: a std::mutex
            // cannot be taken twice by one thread.
            std::lock_guard<std::mutex> g(st.shared->captures_lock);
            st.shared->captures.push_back(Capture::make(p.tracks[0].id, kMax - 4096, kMax, true));
        }
        st.shared->position.store(c.start);
        auto out = st.run(1024);
        const std::int64_t at = st.shared->position.load();
        EXPECT_GE(at, c.lo) << c.what;
        EXPECT_LE(at, c.hi) << c.what;
        for (float x : out) ASSERT_TRUE(std::isfinite(x)) << c.what;
    }
}

TEST(EngineLimits, SeekToTheStartOfTimeKeepsLatencyArithmeticInRange) {
    model::Project p = busy_at_the_end();
    rig::Studio st(p);
    st.tx.send(cmd::Inst{p.tracks[1].id, std::make_unique<rig::Steady>(0.1f)});
    {
        std::lock_guard<std::mutex> g(st.shared->captures_lock);
        st.shared->captures.push_back(Capture::make(p.tracks[0].id, 0, 1000, false));
    }
    st.shared->recording.store(true);
    // One above the minimum, the lowest value whose negation still fits; subtracting a latency
    // such as the compressor's 96 frames from it would already leave the range.
    st.shared->seek.store(std::numeric_limits<std::int64_t>::min() + 1);
    st.tx.send(cmd::Event{p.tracks[1].id, midi::Ev{midi::NOTE_ON, 60, 100, 0, 0.0f, 0}});
    st.run(1024);
    EXPECT_EQ(st.shared->position.load(), std::numeric_limits<std::int64_t>::min() + 1 + 1024);
    EXPECT_EQ(st.shared->captures[0].filled, 0) << "nothing of the capture's range was played";
}

TEST(EngineLimits, MetersStayFiniteWhateverTheSamples) {
    const float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float value;
        float volume_db;
    };
    // The closed fader is a case of its own: -100 dB is a gain of 0, and infinity times 0 is not a
    // number.
    const Case cases[] = {
        {"+inf", kInf, 0.0f},
        {"-inf", -kInf, 0.0f},
        {"+inf through a closed fader", kInf, -100.0f},
        {"not a number", std::nanf(""), 0.0f},
    };
    for (const Case& c : cases) {
        model::Project p = model::Project::empty(48000);
        const std::uint64_t t = p.add_instrument_track(ferrovox());
        p.track(t)->ch.volume_db = c.volume_db;
        const std::uint64_t quiet = p.add_instrument_track(ferrovox());
        // The transport stands still; instrument states are run all the same, so the levels come
        // from the Steady values alone.
        rig::Studio st(p, false);
        st.tx.send(cmd::Inst{t, std::make_unique<rig::Steady>(c.value)});
        st.tx.send(cmd::Inst{quiet, std::make_unique<rig::Steady>(0.25f)});
        st.run(2048);
        const std::size_t master = st.eng->plan().plan.master_node();
        // Meters are indexed by node with tracks first, so 0 is the track with the extreme samples
        // and 1 the quiet one; both feed the master.
        for (std::size_t node : {std::size_t{0}, std::size_t{1}, master})
            for (int side = 0; side < 2; ++side)
                EXPECT_TRUE(std::isfinite(st.shared->meters[node][side].load())) << c.what << " node " << node;
        // The finite track still shows its level.
        EXPECT_FLOAT_EQ(st.shared->meters[1][0].load(), 0.25f) << c.what;
    }
}

TEST(EngineLimits, MonitorWithoutRingsIsLeftAlone) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t t = p.add_track();
    rig::clip(p, t, rig::source(p, {rig::sine(48000, 440.0, 0.5f)}), 0);
    rig::Studio st(p);
    st.shared->monitor = std::make_shared<Monitor>();  // rings never allocated
    // A listener is what makes the engine write to the monitor, so with one present a count still
    // at 0 comes from the missing rings.
    st.shared->monitor->listeners.store(1);
    auto out = st.run(4096);
    EXPECT_EQ(st.shared->monitor->written.load(), 0u);
    EXPECT_GT(rig::rms(out, 0, 2, 0, 4096), 0.1) << "the output plays on";
}

TEST(EngineCapture, AnExternalInstrumentIsCapturedOnTheInputsClock) {
    // The input clock runs 10000 frames ahead of the song: an external
    // instrument, heard through the input, is captured there; any other
    // instrument at the song position.
    for (const char* kind : {"External", "Ferrovox"}) {
        model::Project p = model::Project::empty(48000);
        instrument::Instrument rec;
        rec.data.kind = kind;
        const std::uint64_t t = p.add_instrument_track(rec);
        rig::Studio st(p);
        st.tx.send(cmd::Inst{t, std::make_unique<rig::Steady>(0.5f)});
        {
            std::lock_guard<std::mutex> g(st.shared->captures_lock);
            // The range covers both places where the block may land, frames 0 to 511 and 10000 to
            // 10511, so each kind is checked for where it was captured and where it was not.
            st.shared->captures.push_back(Capture::make(t, 0, 20000, false));
        }
        st.shared->input_channels.store(1);
        st.shared->input_written.store(4096, std::memory_order_release);
        st.shared->input_offset.store(10000);
        st.run(512);
        const Capture& c = st.shared->captures[0];
        const bool ext = std::string(kind) == "External";
        EXPECT_EQ(c.left[10000], ext ? 0.5f : 0.0f) << kind;
        EXPECT_EQ(c.left[0], ext ? 0.0f : 0.5f) << kind;
    }
}
