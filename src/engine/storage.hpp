// Everything the engine keeps from block to block (`Engine::Storage`): its
// buffers, the states of strips, inserts, instruments and MIDI effects by
// id, the live notes, the preview, the lanes, the graph and the pool.
//
// Thread rule: made (and re-staffed) off the audio thread, where all of it is
// allocated; the audio thread then uses it without allocating, except for a
// strip state the plan did not provide (see `Renderer::strip_state`).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/ahead.hpp"
#include "engine/buffers.hpp"
#include "engine/engine.hpp"
#include "engine/graph.hpp"
#include "engine/lane.hpp"
#include "engine/pace.hpp"
#include "engine/pool.hpp"
#include "engine/sums.hpp"

namespace engine {

// A live event (from a keyboard or the GUI) for a track, played in the next block.
struct LiveEvent {
    std::uint64_t track = 0;
    midi::Ev ev;
};

// The sums that one chunk of tracks after the first adds into (see Graph): a
// pair for each bus and the master (by plan index, the master's at
// MAX_BUSES) and a channel for each hardware output, with a mark for each
// whether it was written this block. Nothing is read before it is written;
// the storage writes it once when it is made, so that the audio thread never
// takes a page fault on a chunk's first block.
//
// The channels lie one after another with a gap of SKEW floats after each,
// the master's pair first: a node adds into a few of these sides at once,
// frame by frame, and sides a whole number of pages apart would have each
// load wait on the store before it to another side (the core compares only
// the low twelve bits of their addresses). So spaced, the left sides of the
// master and the first fifteen buses lie at sixteen different places of a
// page, and so do the right sides. Each chunk's sums begin on a cache line
// of their own, so that threads marking neighbouring chunks' sums at once
// never share a line.
struct alignas(64) ChunkSums {
    static constexpr std::size_t PAIRS = MAX_BUSES + 1;
    static constexpr std::size_t HW_MARK = PAIRS;
    static constexpr std::size_t MARKS = PAIRS + HW_CHANNELS;
    static constexpr std::size_t SKEW = 96;
    static constexpr std::size_t STRIDE = BLOCK + SKEW;
    static constexpr std::size_t FLOATS = (2 * PAIRS + HW_CHANNELS) * STRIDE;
    // Every side begins 16-byte aligned, as `stream_copy` writes them.
    static_assert(STRIDE * sizeof(float) % 16 == 0, "the sides of the sums must stay 16-byte aligned");
    struct Free {
        void operator()(float* p) const { ::operator delete(p, std::align_val_t{64}); }
    };
    // Room for every bus and hardware output by default; a render that
    // keeps many sets of sums makes room for the first `buses` buses and
    // `outputs` hardware outputs alone (no other is written to).
    ChunkSums() = default;
    ChunkSums(std::size_t buses, std::size_t outputs)
        : pairs(std::min(buses, MAX_BUSES) + 1),
          floats((2 * pairs + std::min(outputs, HW_CHANNELS)) * STRIDE),
          data(static_cast<float*>(::operator new(floats * sizeof(float), std::align_val_t{64}))) {}

    std::size_t pairs = PAIRS;
    std::size_t floats = FLOATS;
    std::unique_ptr<float, Free> data{static_cast<float*>(::operator new(FLOATS * sizeof(float), std::align_val_t{64}))};
    std::array<std::uint8_t, MARKS> held{};

    void touch() { std::fill_n(data.get(), floats, 0.0f); }
    // Sum k's place among the pairs: the master's first, then the buses'.
    static std::size_t slot(std::size_t k) { return k == MAX_BUSES ? 0 : k + 1; }
    float* left(std::size_t k) { return data.get() + 2 * slot(k) * STRIDE; }
    float* right(std::size_t k) { return data.get() + (2 * slot(k) + 1) * STRIDE; }
    float* hw(std::size_t c) { return data.get() + (2 * pairs + c) * STRIDE; }
    void clear() { held.fill(0); }
};

struct Engine::Storage {
    std::uint64_t fill_offset = 0;  // frames of the device request before this block
    // Plain vectors: instruments read them (instrument::Context::input).
    std::vector<std::vector<float>> input = std::vector<std::vector<float>>(INPUT_SLOTS, std::vector<float>(BLOCK, 0.0f));
    std::uint64_t in_read = 0;
    bool in_valid = false;
    bool input_dirty = false;  // the input buffers hold something
    std::int64_t in_block_pos = NO_POS;

    Buf ml = buf(), mr = buf();
    std::vector<Buf> acc_l = bufs(MAX_BUSES), acc_r = bufs(MAX_BUSES);
    // Whether each bus's sum (by plan index; the master's at MASTER_SUM) holds
    // this block's samples yet. Each block clears these marks rather than the
    // sums: the first addition into a sum writes it, and a sum nothing was
    // added to is cleared where it is read.
    static constexpr std::size_t MASTER_SUM = MAX_BUSES;
    // The mark of the block's sum d of a plan with `buses` buses: each bus,
    // the master, then each hardware output.
    static constexpr std::size_t sum_mark(std::size_t d, std::size_t buses) {
        return d > buses ? ChunkSums::HW_MARK + (d - buses - 1) : d < buses ? d : MASTER_SUM;
    }
    // Side 0 (left) or 1 (right) of the block's own sum with that mark; a
    // hardware output's has only side 0.
    float* block_sum(std::size_t mark, std::size_t side) {
        if (mark >= ChunkSums::HW_MARK) return side == 0 ? hw[mark - ChunkSums::HW_MARK].data() : nullptr;
        if (mark == MASTER_SUM) return side == 0 ? ml.data() : mr.data();
        return side == 0 ? acc_l[mark].data() : acc_r[mark].data();
    }
    std::vector<std::uint8_t> sum_held = std::vector<std::uint8_t>(MAX_BUSES + 1, 0);
    std::vector<Buf> key_l = bufs(KEY_SLOTS), key_r = bufs(KEY_SLOTS);
    std::vector<Buf> hw = bufs(HW_CHANNELS);
    // The sums of the chunks after the first.
    std::vector<ChunkSums> parts = std::vector<ChunkSums>(MAX_CHUNKS - 1);
    // Each lane's own sums, which a chunk after the first adds into on the
    // thread running it; when it is done they are copied into its part past
    // the caches. The lines a chunk adds into thus never leave its core, and
    // the core folding them takes them from memory rather than from another
    // core's cache, which the next block would have to take back.
    std::vector<ChunkSums> lane_sums;

    std::vector<std::uint64_t> removal;
    std::vector<std::uint64_t> reset_queue;
    std::vector<LiveEvent> live;
    Click click;
    std::vector<std::uint64_t> parked;

    IdMap<std::unique_ptr<dsp::StripState>> strips{3584};
    IdMap<insert::FxSlot> slots{1792};
    IdMap<std::unique_ptr<instrument::InstState>> insts{896};
    IdMap<midifx::MidiFxStates> mfx{896};

    Preview preview;
    std::size_t preview_pos = 0;
    std::int64_t last_end = 0;
    bool was_playing = false;
    // Frames a start or jump has held the transport for, waiting on the
    // reader; and whether the held start was a jump the sound must mark.
    std::int64_t held = 0;
    bool held_jump = false;

    // At rest a block is silence without the graph (rest.cpp).
    bool rest_on = true;
    bool woken = false;         // a command came in since the last block
    std::uint64_t quiet = 0;    // frames in a row that nothing drove the graph and the output was silent
    std::uint64_t rested = 0;   // blocks left out so far
    std::uint64_t rests = 0;    // rests begun so far
    // Counts the plans taken, the first one 1: what a strip state remembers
    // its EQ was found at rest under (`StripState::eq_rest_plan`).
    std::uint64_t plan_serial = 1;
    // The strip state of the track at each place of the plan's track order,
    // looked up in `strips` at its first block under the plan (null: not
    // yet). A plan's tracks keep their places and a state its address, and
    // states go only when a plan comes.
    std::array<dsp::StripState*, MAX_GRAPH> track_strips{};
    std::uint64_t track_strips_plan = 0;
    // Counts the parked lists taken.
    std::uint64_t parked_serial = 0;
    // The plan and parked list the graph's runs were last laid out under,
    // and per place of the track order whether that track's run follows
    // from them alone (no instrument state to look up, nothing live to
    // record): such runs are kept as laid while neither changes, so that a
    // block's layout does not read every track of the project again.
    std::uint64_t runs_plan = 0, runs_parked = 0;
    std::array<std::uint8_t, MAX_GRAPH> run_kept{};
    bool resting = false;       // the last block was left out

    // Lane 0 is the rendering thread's, lanes 1.. the workers'. The pool goes
    // first when the storage goes, so no worker outlives what it uses.
    std::vector<std::unique_ptr<Lane>> lanes;
    Graph graph;
    Ahead ahead;
    std::unique_ptr<Pool> pool;
    bool every_block = false;
    Pace pace;
    // Offline runs of blocks whose tracks render ahead (`Engine::render_run`):
    // each block's chunks' sums (block-major) and each block's tracks'
    // runs, made before the run; and the blocks rendered so. (The crew,
    // `ahead`, goes after the pool.)
    std::vector<ChunkSums> ahead_sums;
    std::vector<NodeRun> ahead_runs;
    std::uint64_t ahead_blocks = 0;

    // A pool of `workers` threads (none: every block renders on the calling thread).
    void staff(std::size_t workers, bool realtime) {
        pool.reset();
        lanes.clear();
        for (std::size_t k = 0; k <= workers; ++k) {
            lanes.push_back(std::make_unique<Lane>());
            lanes.back()->index = k;
        }
        // The lanes kept keep their sums (written once, when made): an
        // engine re-staffed just after it is made allocates none again.
        const std::size_t had = lane_sums.size();
        lane_sums.resize(workers + 1);
        for (std::size_t k = had; k < lane_sums.size(); ++k) lane_sums[k].touch();
        graph.lanes = &lanes;
        ahead.lanes = &lanes;
        if (workers > 0) pool = std::make_unique<Pool>(workers, realtime);
        graph.pool = pool.get();
        ahead.pool = pool.get();
    }

    Storage() {
        (void)sum_loops();  // chosen here rather than on the audio thread
        (void)silent_output();  // read here too: the first call reads the environment
        staff(usable_cores() - 1, true);
        removal.reserve(1024);
        reset_queue.reserve(64);
        live.reserve(MAX_LIVE_EVENTS);
        for (ChunkSums& part : parts) part.touch();
    }
};

}  // namespace engine
