// The render plan: an immutable copy of the project with everything the
// audio thread would otherwise have to work out, so that rendering a block
// only looks things up.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/clips.hpp"
#include "instruments/kinds.hpp"
#include "model/model.hpp"
#include "model/catalogue.hpp"

namespace engine {

inline constexpr std::size_t MAX_BUSES = 128;
inline constexpr std::size_t MAX_SENDS = 8;
inline constexpr std::size_t KEY_SLOTS = 32;
inline constexpr std::size_t MAX_PAD_KEYS = 8;
inline constexpr std::size_t HW_CHANNELS = 64;
// Graphs beyond this many nodes render on the one thread, in one chunk.
inline constexpr std::size_t MAX_GRAPH = 8192;
// The most chunks a plan cuts its tracks into (see `Plan::chunk_from`).
inline constexpr std::size_t MAX_CHUNKS = 32;
// The most slices the chunks' sums are folded in.
inline constexpr std::size_t MAX_FOLDS = 32;

// The work a track is expected to be, by which the plan cuts its chunks:
// an audio track counts 1, an instrument 16 more and each insert 2 more.
inline std::uint32_t track_weight(const model::Track& t) {
    std::uint32_t w = 1;
    if (t.instrument && !t.freeze) w += 16;
    return w + 2 * static_cast<std::uint32_t>(std::min<std::size_t>(t.ch.inserts.size(), 64));
}

using KeySlot = std::optional<std::uint8_t>;

inline constexpr std::uint8_t NO_KIND = 0xFF;
// Position of an instrument kind's name in `instrument::kind_names`; NO_KIND
// for a name that is no kind.
constexpr std::uint8_t inst_kind(std::string_view name) {
    for (std::size_t k = 0; k < instrument::kind_names.size(); ++k)
        if (name == instrument::kind_names[k]) return static_cast<std::uint8_t>(k);
    return NO_KIND;
}
using BusIndex = std::optional<std::uint32_t>;

// Tracks are nodes 0..T-1, plan buses T..T+B-1, the master T+B.
struct Plan {
    KeySlot master_key;
    std::vector<std::uint32_t> bus_order;
    std::vector<BusIndex> track_route;  // none = master
    std::vector<BusIndex> bus_route;
    std::vector<std::vector<BusIndex>> track_sends;  // first 8 sends; none = hardware or unresolved
    std::vector<std::vector<BusIndex>> bus_sends;
    std::vector<std::uint8_t> audible;  // T + B + 1 entries, the master last
    std::vector<std::uint64_t> fx_keys;    // ascending
    std::vector<std::uint64_t> inst_keys;  // ascending
    // The tracks in the order they render and add into the sums: key
    // sources first; in a song cut into chunks, the others side by side
    // with the tracks that feed the same buses, master and hardware outputs.
    std::vector<std::uint32_t> track_order;
    std::vector<KeySlot> track_key_out;
    std::vector<KeySlot> track_comp_key;
    std::vector<KeySlot> bus_comp_key;
    std::vector<KeySlot> inst_key;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> insert_keys;  // (insert id, slot)
    std::vector<std::vector<std::pair<std::uint8_t, std::uint8_t>>> pad_keys;  // per track (pad, slot)
    std::vector<std::uint64_t> track_latency;
    std::vector<std::uint64_t> track_delay;
    std::vector<std::vector<std::uint64_t>> track_send_delays;
    std::vector<std::uint64_t> bus_delay;
    std::vector<std::vector<std::uint64_t>> bus_send_delays;
    std::vector<std::uint64_t> bus_in_latency;
    std::vector<std::uint64_t> bus_latency;
    std::uint32_t hw_channels = 0;
    std::uint64_t master_latency = 0;
    // With delay compensation on, the latency of the slowest path to the
    // master when it is more than a delay line reaches (dsp::Delay::MAX);
    // 0 otherwise. Every path is then lined up with that reach, and the
    // paths beyond it play the rest late.
    std::uint64_t latency_beyond = 0;

    // Lookups the renderer needs, worked out here so it never searches the project.
    // Per plan bus: index of the first track that automates it; the same for the master.
    std::vector<std::optional<std::uint32_t>> bus_automator;
    std::optional<std::uint32_t> master_automator;
    // Per track: index of its parent track (first track with the parent id), if any.
    std::vector<std::optional<std::uint32_t>> parent_index;
    // Per track: one entry per clip (joint with the next clip, audio played).
    std::vector<std::vector<ClipPrep>> clips;
    // Ids of the nodes that have a strip: tracks, plan buses and the master (0), ascending.
    std::vector<std::uint64_t> node_keys;
    // Per track: its instrument's kind as an index into `instrument::kind_names`
    // (NO_KIND without an instrument or for a name that is no kind).
    std::vector<std::uint8_t> inst_kind;

    // The render graph. Per position in `track_order`: the later positions
    // that wait for its track (they share a side-chain key slot, one of them
    // writing it), and how many earlier positions each one waits for. Per
    // position in `bus_order`: the later positions whose bus it feeds, and
    // how many earlier positions feed each bus.
    std::vector<std::vector<std::uint32_t>> track_next;
    std::vector<std::uint32_t> track_waits;
    std::vector<std::vector<std::uint32_t>> bus_next;
    std::vector<std::uint32_t> bus_waits;
    // The tracks' chunks: runs of positions in `track_order`, from each
    // entry to the next (the last to the end). The sends and outputs of a
    // chunk's tracks are added into sums of the chunk's own, and those
    // into the buses, the master and the hardware outputs in chunk order
    // (the first chunk's directly): each chunk can render on a thread of its
    // own, and the cut depends on the project alone, so that a render is
    // the same to the bit on any number of threads. Songs too small to gain
    // from more have one chunk.
    std::vector<std::uint32_t> chunk_from;

    std::size_t tracks() const { return track_route.size(); }
    std::size_t buses() const { return bus_route.size(); }
    std::size_t master_node() const { return tracks() + buses(); }
    // The plan bus with this id (the first in project order), none when absent.
    BusIndex bus_of(const model::Project& p, std::uint64_t id) const;
};

// How a bound lane's value reaches its holder, worked out with the plan.
enum class Apply : std::uint8_t {
    None,    // nothing to write: the record keeps that kind's settings as read
    Field,   // a field of the record (`inst` or `fx`)
    Bypass,  // the insert slot's on switch: on below 0.5
    Plugin,  // entry `plugin` of the holder's plug-in parameters
};

// A lane bound to an instrument or effect parameter, resolved when the plan
// is built so that the block writes it without looking anything up.
struct Binding {
    std::uint64_t track = 0;  // track index
    std::uint64_t lane = 0;   // lane index in the track's lanes
    std::uint32_t param = 0;
    float default_value = 0.0f;
    Apply apply = Apply::None;
    std::uint32_t plugin = 0;
    params::InstField inst;  // instrument holders
    params::FxField fx;      // effect holders
};

// A parameter of a hosted plug-in, sent to the unit when it changed.
struct PluginParam {
    std::uint32_t id = 0;  // without the plug-in bit
    float value = 0.0f;    // not a number until first written
    std::uint8_t changed = 1;
};

// Gives a changed parameter's value to the running instrument or effect
// state and clears the mark; a value that holds still is given once, and the
// plug-in's own editor may move the parameter in between.
template <class State>
void send_plugin_param(PluginParam& p, State& state) {
    if (!p.changed || std::isnan(p.value)) return;
    state.set_plugin_param(p.id, p.value);
    p.changed = 0;
}

struct LiveInst {
    std::vector<Binding> binds;
    std::mutex lock;  // over the two members below
    instrument::Instrument record;
    std::vector<PluginParam> plugin;
};

struct LiveFx {
    std::vector<Binding> binds;
    std::mutex lock;  // over the three members below
    insert::Fx record;
    bool on = true;
    std::vector<PluginParam> plugin;
};

struct Live {
    std::vector<std::unique_ptr<LiveInst>> insts;  // per track index; null when unbound
    // Sorted by insert id.
    std::vector<std::pair<std::uint64_t, std::unique_ptr<LiveFx>>> fx;
    LiveFx* fx_for(std::uint64_t insert_id) const;
};

struct Snapshot {
    model::Project project;
    Plan plan;
    Live live;

    // Builds the whole plan from a copy of the project. Never fails.
    static std::shared_ptr<const Snapshot> make(model::Project project);
};

// The status-line messages of the snapshots made since the last call, oldest
// first: a snapshot whose slowest path is beyond what delay compensation
// reaches says so once, and again only after a snapshot within reach. Any
// thread but the audio thread (locks and allocates).
std::vector<std::string> take_plan_messages();

// The derived tables of a project.
Plan plan(const model::Project& p);
// The automation bindings of a project.
Live live_bindings(const model::Project& p);

}  // namespace engine
