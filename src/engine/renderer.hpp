// The renderer of one block: what every step of the block reads (`Block`),
// the arguments of a channel strip, and the steps themselves (`Renderer`),
// whose definitions live in files of their own: block.cpp (prologue,
// automation, clearing, captures, epilogue), nodes.cpp (the tracks and buses
// over the graph), track.cpp, instrument_node.cpp, strip.cpp, bus.cpp (sends
// and sums into buses), master.cpp (master, metronome, preview) and rest.cpp
// (blocks left out at rest).
//
// Thread rule: a `Renderer` lives for one block on the audio thread (or the
// offline render loop). Node jobs (`job` and what it calls) run on any thread
// of the pool, each with its own `Lane`; everything else runs on the thread
// that renders the block. Nothing here allocates or waits on a lock, except
// `strip_state` for a node the plan did not provide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/engine.hpp"
#include "engine/graph.hpp"
#include "engine/lane.hpp"
#include "engine/storage.hpp"
#include "model/automation_eval.hpp"

namespace engine {

// What one strip call needs besides the channel and its pair.
struct StripArgs {
    const model::Channel* ch = nullptr;
    dsp::StripState* st = nullptr;
    float* l = nullptr;
    float* r = nullptr;
    std::size_t n = 0;
    bool audible = true;
    BusIndex route;
    const std::vector<BusIndex>* sends = nullptr;
    std::size_t node = 0;
    const automation::Over* av = nullptr;
    Capture* capture = nullptr;
    std::int64_t capture_pos = 0;
    std::uint64_t out_delay = 0;
    const std::vector<std::uint64_t>* send_delays = nullptr;
    float* key_out_l = nullptr;
    float* key_out_r = nullptr;
    bool frozen = false;
    bool key_loaded = false;
    Lane* lane = nullptr;
    // The node's sums follow its strip on this thread (a track's): its
    // fader may be left to them.
    bool sums_follow = false;
};

// A fader's gain for each side.
struct Gains {
    float l = 0.0f, r = 0.0f;
};

// Peaks of a pair after its fader.
struct Peaks {
    float l = 0.0f, r = 0.0f;
};

// Frames [from, to) of a block, the marks of the sums written to over them
// so far (see `Renderer::first_into`) and, for a chunk of tracks after the
// first, the chunk's own sums (the block's sums when null).
struct SumRange {
    std::size_t from = 0, to = 0;
    std::uint8_t* held = nullptr;
    ChunkSums* part = nullptr;
};

// What every step of one block reads: the plan, the block's length and its
// place in the song, worked out once in the prologue.
struct Block {
    const Snapshot& snap;
    const model::Project& p;
    const Plan& plan;
    const std::size_t n;
    const float sr;
    const double srd;
    const tempo::Map tmap;
    const bool has_map;
    std::uint64_t F = 0;  // number of the block's first frame since the engine started
    bool playing = false;
    std::int64_t pos = 0;  // play position
    std::int64_t mid = 0;  // where automation is read
    double tempo = 0.0;
    std::int64_t tpos = 0;  // the position as the tempo-synced parts count it
    bool discontinuity = false;
    bool recording = false;
    std::uint64_t observed = 0;
    bool captures = false;  // the capture lock is held
    std::uint64_t block_host = 0;  // for MIDI sent out to hardware, on every thread
    double ticks_per_frame = 0.0;

    Block(const Snapshot& s, std::size_t frames)
        : snap(s),
          p(s.project),
          plan(s.plan),
          n(frames),
          sr(static_cast<float>(s.project.sample_rate)),
          srd(static_cast<double>(s.project.sample_rate)),
          tmap(s.project.tempo_view()),
          has_map(!s.project.tempo_map.empty()) {}

    // Samples per beat at frame t.
    double spb(std::int64_t t) const {
        const double bpm = has_map ? tmap.bpm_at(static_cast<double>(t)) : p.bpm;
        return srd * 60.0 / std::max(bpm, 0.000001);
    }
};

// The steps of one block, in the order `Engine::render` runs them.
struct Renderer {
    Engine::Storage& s;
    Shared& sh;
    GarbageSender& garbage;
    const bool offline;
    Block b;

    // ---------------------------------------------------------- block.cpp
    // Before the nodes: seek, clock and play position; the input; the
    // automation of instrument and effect parameters; clearing the sums;
    // the captures.
    void prologue();
    void hold_for_reader(bool seeked);
    void input();
    void automate();
    const automation::Lane* lane_of(const Binding& bind) const;
    template <class Holder>
    void apply_bindings(Holder& h, double spb_mid);
    void clear();
    void take_captures();
    void release_captures();
    Capture* capture_of(std::uint64_t id);
    // After the master: states handed back, the clamp and the transport.
    void hand_back();
    void sanitize();
    void advance();

    // ---------------------------------------------------------- nodes.cpp
    // Every track, then every bus, over the graph and the worker pool.
    void tracks_and_buses();
    void nodes_alone();
    void nodes_over_graph(bool crew);
    std::size_t graph_jobs() const;
    void lay_out_graph(std::size_t threads);
    void job(std::size_t pos, Lane& lane);
    void chunk_track(std::size_t pos, std::size_t chunk, Lane& lane);
    std::size_t chunk_count() const;
    void sum_track(const NodeRun& nr, std::size_t chunk, ChunkSums* into = nullptr);
    void hand_over(std::size_t c, const Lane& lane);
    std::size_t fold_count(std::size_t threads) const;
    void fold(std::size_t k, std::size_t slices, std::size_t first_chunk = 1);
    void fold_chunk(std::size_t c);
    void mark_folded();
    NodeRun prepare_track(std::size_t p);
    NodeRun prepare_bus(std::size_t q);
    void took_reset(const NodeRun& nr);

    // ---------------------------------------------------------- track.cpp
    void record_live(std::uint32_t ti, const model::Track& tr);
    void track_job(NodeRun& nr, Lane& lane);
    void play_print(const model::Freeze& freeze, float* l, float* r);
    void monitor_input(const model::Track& tr, float* tl, float* tr_);

    // ---------------------------------------------------------- instrument_node.cpp
    bool instrument(std::size_t ti, const model::Track& tr, instrument::InstState& inst,
                    const automation::Over& av, Lane& lane, float* left, float* right);
    bool rest_playing(std::size_t ti, const model::Track& tr, instrument::InstState& inst,
                      const instrument::Context& ctx);
    void gather_events(const model::Track& tr, midi::EvList& ev);
    void run_midi_fx(const model::Track& tr, midi::EvList& ev);
    void observe_notes(const midi::EvList& ev);
    using PadKeys = std::vector<std::pair<std::uint8_t, std::uint8_t>>;  // (pad, key slot)
    void open_pads(instrument::PadOutputs& pads, const PadKeys& pk);
    void play(std::size_t ti, const model::Track& tr, instrument::InstState& inst, const midi::EvList& ev,
              const std::optional<instrument::Pair>& key, const instrument::Context& ctx, float* left, float* right);
    void pads_into_keys(const instrument::PadOutputs& pads, const PadKeys& pk);

    // ---------------------------------------------------------- strip.cpp
    StripArgs node_args(std::size_t node, const automation::Over& av, Lane& lane, dsp::StripState* st);
    bool load_key(KeySlot slot, Lane& lane);
    void load_ins_keys(const model::Channel& ch, Lane& lane);
    void channel_dynamics(const StripArgs& a);
    void run_inserts(const model::Channel& ch, float* l, float* r, std::size_t n, Lane& lane);
    void pre_inserts(const StripArgs& a);
    bool leaves_pair(const StripArgs& a) const;
    static void write_played(dsp::StripState& st, float* l, float* r, std::size_t n);
    Gains fader_gains(const StripArgs& a);
    Gains fader(const StripArgs& a, Gains g);
    Gains fader(const StripArgs& a) { return fader(a, fader_gains(a)); }
    float send_level(const StripArgs& a, std::size_t i);
    Peaks apply_fader(const StripArgs& a, Gains g);
    void send_gains(const StripArgs& a, bool& any_pre, bool& any_post, const float* levels = nullptr);
    void strip(StripArgs& a);
    static Peaks run_fade(const dsp::StripState::Fade& f, float* l, float* r, const float* pre_l, const float* pre_r,
                          std::size_t n);
    bool sends_delayed(const StripArgs& a) const;
    void meter(std::size_t node, Peaks pk, float gr);
    bool rests_silent(std::size_t node, const model::Track& tr, dsp::StripState& st);
    bool silent_strip(std::size_t node, const model::Track& tr, dsp::StripState& st);
    dsp::StripState& strip_state(std::uint64_t id);

    // ---------------------------------------------------------- bus.cpp
    void bus_job(NodeRun& nr, Lane& lane, bool sums_follow = false);
    SumRange whole_block();
    bool send_delayed(std::size_t i, BusIndex route, const std::optional<model::HwOut>& hw,
                      const dsp::StripState& st, std::uint64_t delay) const;
    void send_into(Mix& mix, std::size_t i, BusIndex route, const std::optional<model::HwOut>& hw, dsp::StripState& st,
                   const float* l, const float* r, std::uint64_t delay, const SumRange& at);
    // A node's sums in two steps: what they need made first (on the thread
    // that ran the node), then the additions over a range of frames (in
    // the plan's order of nodes, by any thread); `sum` does both over the
    // whole block.
    void ready_sums(const NodeRun& nr, bool bus);
    void add_sums(const NodeRun& nr, bool bus, const SumRange& at);
    void sum(const NodeRun& nr, bool bus);
    bool faded_sums(const NodeRun& nr, const model::Channel& ch, BusIndex route, const std::vector<BusIndex>& sends,
                    const SumRange& at, std::size_t meter_node);
    // Sum k (a bus, or Storage::MASTER_SUM) over the range: whether nothing
    // was added to it yet this block (marking it added to); and clearing it
    // if so, before it is read or added to in place.
    bool first_into(std::size_t k, const SumRange& at);
    void settle(std::size_t k, const SumRange& at);
    // Where sum k's sides and hardware output c's sum are added to over the
    // range (a chunk's own hardware sum cleared on its first addition).
    float* sum_left(std::size_t k, const SumRange& at);
    float* sum_right(std::size_t k, const SumRange& at);
    float* hw_sum(std::size_t c, const SumRange& at);
    void ready_pads(dsp::StripState& st, instrument::InstState& inst);
    void pad_buses(dsp::StripState& st, instrument::InstState& inst, const SumRange& at);

    // ---------------------------------------------------------- rest.cpp
    // Whether anything drives the graph this block: the transport, a jump,
    // a command, a live event, a preview or click, a monitored or armed
    // track, MIDI effects or an instrument not at rest.
    bool stirred();
    // Frames of silence after which every strip and effect has rung out
    // (the longest chain of them bounded by their sum); none while an
    // effect cannot tell or is crossfading.
    std::optional<std::uint64_t> ring_out();
    // A channel as the rest sees it: its record, its strip's node, the
    // track whose lanes automate it (none: not automated) and its
    // compressor's key.
    struct RestChannel {
        const model::Channel& ch;
        std::uint64_t id;
        std::size_t node;
        const model::Track* automator;
        KeySlot key;
    };
    // How a channel's compressor stands over silence.
    enum class CompHold : std::uint8_t {
        Idle,      // switched off and at rest: blocks do nothing to it
        Settled,   // only its envelopes die away, as `CompState::rest` moves them
        Ringing,   // blocks of silence would change more: it rings out in full
        Unknown,   // no state yet: it rings out in full while on
    };
    // The compressor record the channel's strip runs with while the
    // transport stands: its own, with an automated threshold read where the
    // strip reads it.
    comp::Comp stopped_comp(const RestChannel& c) const;
    RestChannel track_channel(std::size_t ti) const;
    RestChannel bus_channel(std::size_t k) const;
    RestChannel master_channel() const;
    CompHold comp_hold(const RestChannel& c, const comp::Comp& record);
    bool may_rest();
    // The block as silence, the graph left out.
    void rest();
    // After a block that ran the graph: the quiet frames so far.
    void count_quiet(bool stirred);

    // ---------------------------------------------------------- master.cpp
    void master();
    void metronome();
    void preview();
};

}  // namespace engine
