#include "engine/plan.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "engine/dsp.hpp"
#include "fx/insert_state.hpp"
#include "fx/registry.hpp"
#include "json/value.hpp"
#include "model/catalogue.hpp"

namespace engine {

namespace {

using Index = std::uint32_t;

// A drum kit: a kind whose pads have sends of their own.
bool is_kit(const std::optional<instrument::Instrument>& inst) {
    const instrument::InstrumentKind* k = inst ? inst->entry() : nullptr;
    return k && k->ops->pad_send_buses;
}

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// x - y when x >= y, else 0.
std::uint64_t excess(std::uint64_t x, std::uint64_t y) { return x >= y ? x - y : 0; }

// The most latency delay compensation makes up on one path: what a delay
// line reaches.
constexpr std::uint64_t REACH = dsp::Delay::MAX;

// ------------------------------------------------------------- latency

// Processing latency of a channel strip, in frames at the rate.
std::uint64_t own_latency(const model::Channel& ch, std::uint32_t sample_rate) {
    std::uint64_t total = 0;
    if (ch.comp.on) {
        float ms = ch.comp.lookahead_ms;
        if (!(ms > 0.0f)) ms = 0.0f;  // also a value that is not a number
        if (ms > 10.0f) ms = 10.0f;
        const double frames = static_cast<double>(ms) * 0.001 * static_cast<double>(sample_rate);
        total = static_cast<std::uint64_t>(std::round(frames));
    }
    for (const auto& ins : ch.inserts)
        if (ins.on) total = sat_add(total, insert::latency(ins.fx, sample_rate));
    return total;
}

// ------------------------------------------------------------- key slots

struct KeySlots {
    const model::Project& p;
    std::unordered_map<std::uint64_t, Index> first_track;  // track id -> first index
    std::vector<KeySlot> track_slot;
    std::vector<std::vector<std::pair<std::uint8_t, std::uint8_t>>> pad_slots;
    std::uint32_t handed = 0;

    explicit KeySlots(const model::Project& project) : p(project) {
        const std::size_t t = p.tracks.size();
        track_slot.assign(t, std::nullopt);
        pad_slots.assign(t, {});
        for (std::size_t i = 0; i < t; ++i) first_track.try_emplace(p.tracks[i].id, static_cast<Index>(i));
    }

    KeySlot request(std::optional<std::uint64_t> source, std::optional<std::uint8_t> pad, bool skip_self,
                    std::size_t self_index) {
        if (!source) return std::nullopt;
        auto it = first_track.find(*source);
        if (it == first_track.end()) return std::nullopt;
        const Index src = it->second;
        if (skip_self && src == self_index) return std::nullopt;
        if (pad && is_kit(p.tracks[src].instrument)) {
            auto& list = pad_slots[src];
            for (const auto& [n, slot] : list)
                if (n == *pad) return slot;
            if (handed >= KEY_SLOTS || list.size() >= MAX_PAD_KEYS) return std::nullopt;
            const auto slot = static_cast<std::uint8_t>(handed++);
            list.emplace_back(*pad, slot);
            return slot;
        }
        if (track_slot[src]) return track_slot[src];
        if (handed >= KEY_SLOTS) return std::nullopt;
        track_slot[src] = static_cast<std::uint8_t>(handed++);
        return track_slot[src];
    }
};

// ------------------------------------------------------------- graph walks

// Nodes reachable from `from` along one or more edges, as a flag per node.
std::vector<std::uint8_t> reachable(const std::vector<std::vector<Index>>& edges, Index from) {
    std::vector<std::uint8_t> seen(edges.size(), 0);
    std::vector<Index> stack(edges[from].begin(), edges[from].end());
    while (!stack.empty()) {
        const Index v = stack.back();
        stack.pop_back();
        if (seen[v]) continue;
        seen[v] = 1;
        for (Index w : edges[v])
            if (!seen[w]) stack.push_back(w);
    }
    return seen;
}

// The plan built in passes, each filling its part of the plan from the
// project and from what the passes before it worked out. `plan` runs them
// in order.
struct Planner {
    const model::Project& p;
    const std::size_t T;  // tracks: nodes 0..T-1
    const std::size_t B;  // plan buses: nodes T..T+B-1
    const std::uint32_t sr;
    Plan pl;
    std::unordered_map<std::uint64_t, Index> first_bus;  // bus id -> plan bus
    std::vector<std::vector<Index>> edges;                // routing graph over tracks and plan buses
    KeySlots keys;

    // Latency passes: each bus's own latency, its inputs lined up (capped
    // at REACH), its input as it really is, and its total.
    std::vector<std::uint64_t> bus_own, bus_in, bus_real, bus_total;
    std::uint64_t master_in = 0;  // the master's inputs lined up, capped
    std::uint64_t longest = 0;    // the slowest path as it really is

    explicit Planner(const model::Project& project)
        : p(project),
          T(project.tracks.size()),
          B(std::min(project.buses.size(), MAX_BUSES)),
          sr(project.sample_rate),
          edges(T + B),
          keys(project) {
        for (std::size_t b = 0; b < B; ++b) first_bus.try_emplace(p.buses[b].id, static_cast<Index>(b));
    }

    const model::Channel& bus_ch(std::size_t b) const { return p.buses[b].ch; }
    const model::Channel& node_ch(std::size_t v) const { return v < T ? p.tracks[v].ch : bus_ch(v - T); }

    // ------------------------------------------------------------- routing

    BusIndex resolve(std::uint64_t id) const {
        auto it = first_bus.find(id);
        return it == first_bus.end() ? BusIndex{} : BusIndex{it->second};
    }

    BusIndex route_of(const model::Channel& ch) const {
        if (const auto* bus = std::get_if<model::DestBus>(&ch.output)) return resolve(bus->value);
        return std::nullopt;
    }

    std::vector<BusIndex> sends_of(const model::Channel& ch) const {
        std::vector<BusIndex> out;
        const std::size_t n = std::min(ch.sends.size(), MAX_SENDS);
        out.reserve(n);
        for (std::size_t j = 0; j < n; ++j) {
            const auto& s = ch.sends[j];
            out.push_back(s.hw ? BusIndex{} : resolve(s.bus));
        }
        return out;
    }

    // Routes and sends.
    void routes() {
        pl.track_route.resize(T);
        pl.track_sends.resize(T);
        for (std::size_t i = 0; i < T; ++i) {
            pl.track_route[i] = route_of(p.tracks[i].ch);
            pl.track_sends[i] = sends_of(p.tracks[i].ch);
        }
        pl.bus_route.resize(B);
        pl.bus_sends.resize(B);
        for (std::size_t b = 0; b < B; ++b) {
            pl.bus_route[b] = route_of(bus_ch(b));
            pl.bus_sends[b] = sends_of(bus_ch(b));
        }
    }

    // Routing graph over tracks (0..T-1) and plan buses (T..T+B-1): outputs,
    // sends and the buses kit pads play into.
    void routing_graph() {
        auto add_edges = [&](std::size_t node, BusIndex route, const std::vector<BusIndex>& sends) {
            if (route) edges[node].push_back(static_cast<Index>(T + *route));
            for (const auto& s : sends)
                if (s) edges[node].push_back(static_cast<Index>(T + *s));
        };
        for (std::size_t i = 0; i < T; ++i) add_edges(i, pl.track_route[i], pl.track_sends[i]);
        for (std::size_t b = 0; b < B; ++b) add_edges(T + b, pl.bus_route[b], pl.bus_sends[b]);
        for (std::size_t i = 0; i < T; ++i) {
            const auto& inst = p.tracks[i].instrument;
            if (!is_kit(inst)) continue;
            for (const auto& pad : instrument::pad_send_buses(*inst)) {
                for (std::uint64_t id : pad) {
                    const BusIndex b = resolve(id);
                    if (!b) continue;
                    const Index node = static_cast<Index>(T + *b);
                    if (std::find(edges[i].begin(), edges[i].end(), node) == edges[i].end()) edges[i].push_back(node);
                }
            }
        }
    }

    // Bus order: buses after every bus that feeds them; cycles last.
    void bus_order() {
        std::vector<std::uint32_t> indegree(B, 0);
        for (std::size_t b = 0; b < B; ++b)
            for (Index w : edges[T + b]) ++indegree[w - T];
        std::vector<Index> stack;
        for (std::size_t b = 0; b < B; ++b)
            if (indegree[b] == 0) stack.push_back(static_cast<Index>(b));
        std::vector<std::uint8_t> placed(B, 0);
        pl.bus_order.reserve(B);
        while (!stack.empty()) {
            const Index b = stack.back();
            stack.pop_back();
            pl.bus_order.push_back(b);
            placed[b] = 1;
            for (Index w : edges[T + b])
                if (--indegree[w - T] == 0) stack.push_back(w - static_cast<Index>(T));
        }
        for (std::size_t b = 0; b < B; ++b)
            if (!placed[b]) pl.bus_order.push_back(static_cast<Index>(b));
    }

    // Audibility under mute and solo.
    void audibility() {
        const std::size_t N = T + B;
        std::vector<Index> solo;
        for (std::size_t v = 0; v < N; ++v)
            if (node_ch(v).solo) solo.push_back(static_cast<Index>(v));
        std::vector<std::vector<std::uint8_t>> reach;
        if (!solo.empty()) {
            reach.reserve(N);
            for (std::size_t v = 0; v < N; ++v) reach.push_back(reachable(edges, static_cast<Index>(v)));
        }
        pl.audible.assign(N + 1, 0);
        for (std::size_t v = 0; v < N; ++v) {
            if (node_ch(v).mute) continue;
            bool on = solo.empty();
            for (std::size_t k = 0; !on && k < solo.size(); ++k) {
                const Index s = solo[k];
                on = s == v || reach[v][s] || reach[s][v];
            }
            pl.audible[v] = on ? 1 : 0;
        }
        pl.audible[N] = p.master.mute ? 0 : 1;
    }

    // Keys by which the engine drops states that left the project.
    void state_keys() {
        for (const auto& t : p.tracks)
            for (const auto& ins : t.ch.inserts) pl.fx_keys.push_back(ins.id);
        for (const auto& b : p.buses)
            for (const auto& ins : b.ch.inserts) pl.fx_keys.push_back(ins.id);
        for (const auto& ins : p.master.inserts) pl.fx_keys.push_back(ins.id);
        std::sort(pl.fx_keys.begin(), pl.fx_keys.end());
        for (const auto& t : p.tracks)
            if (t.instrument) pl.inst_keys.push_back(t.id);
        std::sort(pl.inst_keys.begin(), pl.inst_keys.end());
    }

    // ------------------------------------------------------------- side-chain keys

    // Side-chain key slots, in the order that decides who gets one.
    void key_slots() {
        pl.track_comp_key.resize(T);
        for (std::size_t i = 0; i < T; ++i) {
            const auto& c = p.tracks[i].ch.comp;
            pl.track_comp_key[i] = keys.request(c.sidechain, c.sc_pad, true, i);
        }
        pl.bus_comp_key.resize(B);
        for (std::size_t b = 0; b < B; ++b) {
            const auto& c = bus_ch(b).comp;
            pl.bus_comp_key[b] = keys.request(c.sidechain, c.sc_pad, false, 0);
        }
        pl.master_key = keys.request(p.master.comp.sidechain, p.master.comp.sc_pad, false, 0);
        pl.inst_key.assign(T, std::nullopt);
        for (std::size_t i = 0; i < T; ++i) {
            const auto& inst = p.tracks[i].instrument;
            const instrument::InstrumentKind* kind = inst ? inst->entry() : nullptr;
            if (!kind || !kind->ops->side_chain) continue;
            const auto sc = instrument::side_chain(*inst);
            pl.inst_key[i] = keys.request(sc.source, sc.pad, true, i);
        }
        auto insert_keys = [&](const model::Channel& ch, bool skip_self, std::size_t self) {
            for (const auto& ins : ch.inserts) {
                if (!ins.on) continue;
                const insert::EffectKind* kind = insert::effect_kind(ins.fx.kind());
                if (!kind || !kind->side_chain) continue;
                const auto k = kind->side_chain(ins.fx);
                if (auto slot = keys.request(k.source, k.pad, skip_self, self))
                    pl.insert_keys.emplace_back(ins.id, *slot);
            }
        };
        for (std::size_t i = 0; i < T; ++i) insert_keys(p.tracks[i].ch, true, i);
        for (std::size_t b = 0; b < B; ++b) insert_keys(bus_ch(b), false, 0);
        insert_keys(p.master, false, 0);
        pl.track_key_out = keys.track_slot;
        pl.pad_keys = std::move(keys.pad_slots);
    }

    // Track order: key sources first. Where the order so grouped still cuts
    // into more than one chunk, the other tracks follow side by side with the
    // tracks that feed the same sums (the same buses, master and hardware
    // outputs), in the order of each such group's first track: a chunk then
    // holds sums of fewer buses, which its thread hands over and the folds
    // read. A song of one chunk keeps the project's order.
    void track_order() {
        pl.track_order.reserve(T);
        for (std::size_t i = 0; i < T; ++i)
            if (pl.track_key_out[i] || !pl.pad_keys[i].empty()) pl.track_order.push_back(static_cast<Index>(i));
        const std::size_t sources = pl.track_order.size();
        for (std::size_t i = 0; i < T; ++i)
            if (!pl.track_key_out[i] && pl.pad_keys[i].empty()) pl.track_order.push_back(static_cast<Index>(i));
        if (T + B > MAX_GRAPH) return;
        std::map<std::vector<Index>, Index> groups;  // the sums fed -> group, numbered as first met
        std::vector<Index> group(T, 0);
        for (std::size_t q = sources; q < pl.track_order.size(); ++q) {
            const Index i = pl.track_order[q];
            group[i] = groups.try_emplace(sums_fed(i), static_cast<Index>(groups.size())).first->second;
        }
        std::vector<Index> grouped = pl.track_order;
        std::stable_sort(grouped.begin() + static_cast<std::ptrdiff_t>(sources), grouped.end(),
                         [&](Index a, Index b) { return group[a] < group[b]; });
        if (cut(grouped).size() > 1) pl.track_order = std::move(grouped);
    }

    // The sums track i adds into, ascending: its buses (by node), the master
    // (T + B) and its hardware outputs (after the master, by channel and width).
    std::vector<Index> sums_fed(std::size_t i) const {
        std::vector<Index> fed = edges[i];
        if (!pl.track_route[i]) fed.push_back(static_cast<Index>(T + B));
        const auto& sends = p.tracks[i].ch.sends;
        for (std::size_t j = 0, n = std::min(sends.size(), MAX_SENDS); j < n; ++j)
            if (const auto& hw = sends[j].hw)
                fed.push_back(static_cast<Index>(T + B + 1 + 2 * std::size_t{hw->ch} + (hw->stereo ? 1 : 0)));
        std::sort(fed.begin(), fed.end());
        fed.erase(std::unique(fed.begin(), fed.end()), fed.end());
        return fed;
    }

    // Device channels the hardware sends need.
    void hw_channels() {
        std::uint32_t need = 0;
        auto count = [&](const model::Channel& ch) {
            const std::size_t n = std::min(ch.sends.size(), MAX_SENDS);
            for (std::size_t j = 0; j < n; ++j)
                if (const auto& hw = ch.sends[j].hw)
                    need = std::max<std::uint32_t>(need, std::uint32_t{hw->ch} + (hw->stereo ? 2u : 1u));
        };
        for (const auto& t : p.tracks) count(t.ch);
        for (const auto& b : p.buses) count(b.ch);
        pl.hw_channels = std::min<std::uint32_t>(need, HW_CHANNELS);
    }

    // ------------------------------------------------------------- latency

    // What each strip's processing delays its sound by.
    void own_latencies() {
        pl.track_latency.resize(T);
        for (std::size_t i = 0; i < T; ++i) {
            const auto& t = p.tracks[i];
            pl.track_latency[i] = (!t.freeze && !t.automates) ? own_latency(t.ch, sr) : 0;
        }
        bus_own.resize(B);
        for (std::size_t b = 0; b < B; ++b) bus_own[b] = own_latency(bus_ch(b), sr);
    }

    // Every input of a bus or of the master is lined up with the input of
    // most latency, but the delay lines reach only REACH frames: an input is
    // lined up with at most REACH, so that the paths within reach stay
    // together and a path beyond it alone plays late. `bus_in` and
    // `master_in` are those capped alignments; `longest` is the latency of
    // the slowest path as it really is.
    void line_up_inputs() {
        bus_in.assign(B, 0);
        bus_real.assign(B, 0);
        // A bus keeps the input latency it had when it was processed; feeds
        // that arrive later (only inside a routing cycle) do not change it.
        std::vector<std::uint8_t> taken(B, 0);
        auto raise_bus = [&](Index b, std::uint64_t lat, std::uint64_t real) {
            if (taken[b]) return;
            bus_in[b] = std::max(bus_in[b], std::min(lat, REACH));
            bus_real[b] = std::max(bus_real[b], real);
        };
        // `lat` is the path's latency as compensated so far, `real` as it is.
        auto feed = [&](BusIndex route, const std::vector<BusIndex>& sends, std::uint64_t lat, std::uint64_t real) {
            if (route) {
                raise_bus(*route, lat, real);
            } else {
                master_in = std::max(master_in, std::min(lat, REACH));
                longest = std::max(longest, real);
            }
            for (const auto& s : sends)
                if (s) raise_bus(*s, lat, real);
        };
        for (std::size_t i = 0; i < T; ++i)
            if (!p.tracks[i].automates)
                feed(pl.track_route[i], pl.track_sends[i], pl.track_latency[i], pl.track_latency[i]);
        bus_total.assign(B, 0);
        for (Index b : pl.bus_order) {
            taken[b] = 1;
            bus_total[b] = sat_add(bus_in[b], bus_own[b]);
            const std::uint64_t real = sat_add(bus_real[b], bus_own[b]);
            longest = std::max(longest, real);
            feed(pl.bus_route[b], pl.bus_sends[b], bus_total[b], real);
        }
    }

    // The delays that make up the difference (with delay compensation on),
    // and the latencies the transport and captures count with.
    void compensation() {
        const bool dc = p.delay_comp;
        pl.latency_beyond = dc && longest > REACH ? longest : 0;
        auto dest_in = [&](BusIndex route) { return route ? bus_in[*route] : master_in; };
        auto send_delays = [&](const std::vector<BusIndex>& sends, std::uint64_t lat) {
            std::vector<std::uint64_t> out(sends.size(), 0);
            if (dc)
                for (std::size_t j = 0; j < sends.size(); ++j)
                    if (sends[j]) out[j] = excess(bus_in[*sends[j]], lat);
            return out;
        };
        pl.track_delay.resize(T);
        pl.track_send_delays.resize(T);
        for (std::size_t i = 0; i < T; ++i) {
            pl.track_delay[i] = dc ? excess(dest_in(pl.track_route[i]), pl.track_latency[i]) : 0;
            pl.track_send_delays[i] = send_delays(pl.track_sends[i], pl.track_latency[i]);
        }
        pl.bus_delay.resize(B);
        pl.bus_send_delays.resize(B);
        pl.bus_in_latency.resize(B);
        pl.bus_latency.resize(B);
        for (std::size_t b = 0; b < B; ++b) {
            pl.bus_delay[b] = dc ? excess(dest_in(pl.bus_route[b]), bus_total[b]) : 0;
            pl.bus_send_delays[b] = send_delays(pl.bus_sends[b], bus_total[b]);
            pl.bus_in_latency[b] = dc ? bus_in[b] : 0;
            pl.bus_latency[b] = sat_add(pl.bus_in_latency[b], bus_own[b]);
        }
        pl.master_latency = sat_add(own_latency(p.master, sr), dc ? master_in : 0);
    }

    // ------------------------------------------------------------- nodes

    // Who automates which node, each track's instrument kind, and the folder
    // each track sits in.
    void automators_and_folders() {
        pl.bus_automator.assign(B, std::nullopt);
        std::unordered_map<std::uint64_t, Index> bus_auto;  // bus id -> first automating track
        for (std::size_t i = 0; i < T; ++i) {
            const auto& a = p.tracks[i].automates;
            if (!a) continue;
            if (const auto* nb = std::get_if<model::NodeBus>(&*a))
                bus_auto.try_emplace(nb->value, static_cast<Index>(i));
            else if (std::holds_alternative<model::NodeMaster>(*a) && !pl.master_automator)
                pl.master_automator = static_cast<Index>(i);
        }
        for (std::size_t b = 0; b < B; ++b) {
            auto it = bus_auto.find(p.buses[b].id);
            if (it != bus_auto.end()) pl.bus_automator[b] = it->second;
        }
        pl.inst_kind.assign(T, NO_KIND);
        for (std::size_t i = 0; i < T; ++i)
            if (const auto& inst = p.tracks[i].instrument) pl.inst_kind[i] = inst_kind(inst->kind());
        pl.parent_index.assign(T, std::nullopt);
        for (std::size_t i = 0; i < T; ++i) {
            const auto& parent = p.tracks[i].parent;
            if (!parent) continue;
            auto it = keys.first_track.find(*parent);
            if (it != keys.first_track.end()) pl.parent_index[i] = it->second;
        }
    }

    // ------------------------------------------------------------- render graph

    // Which track waits for which over the key slots.
    void track_graph() {
        auto bit = [](KeySlot k) { return k && *k < KEY_SLOTS ? std::uint32_t{1} << *k : std::uint32_t{0}; };
        const std::size_t n = pl.track_order.size();
        std::vector<std::uint32_t> reads(n, 0), writes(n, 0);
        std::vector<std::uint32_t> touching;  // positions that touch any slot
        for (std::size_t q = 0; q < n; ++q) {
            const Index i = pl.track_order[q];
            writes[q] = bit(pl.track_key_out[i]);
            for (const auto& pk : pl.pad_keys[i]) writes[q] |= bit(pk.second);
            reads[q] = bit(pl.track_comp_key[i]) | bit(pl.inst_key[i]);
            for (const auto& ins : p.tracks[i].ch.inserts)
                for (const auto& [id, slot] : pl.insert_keys)
                    if (id == ins.id) reads[q] |= bit(slot);
            if (reads[q] | writes[q]) touching.push_back(static_cast<Index>(q));
        }
        pl.track_next.assign(n, {});
        pl.track_waits.assign(n, 0);
        // Whatever runs first in the plan's order runs first here too: a
        // reader before the writer sees the slot as the last block left it.
        for (std::size_t x = 0; x < touching.size(); ++x)
            for (std::size_t y = x + 1; y < touching.size(); ++y) {
                const Index a = touching[x], c = touching[y];
                if ((writes[a] & (reads[c] | writes[c])) | (reads[a] & writes[c])) {
                    pl.track_next[a].push_back(c);
                    ++pl.track_waits[c];
                }
            }
    }

    // The tracks' chunks, cut by the work each track is expected to be
    // (`track_weight`). Songs of less than SPLIT are one chunk. A chunk is at least CHUNK,
    // and at least an eighth of the song up to LIGHT: chunks of light
    // tracks stay few (each costs its sums' folds), while heavy tracks get
    // chunks of their own to share out.
    static constexpr std::uint32_t SPLIT = 16, CHUNK = 8, LIGHT = 16;
    // The first position of each chunk of the tracks in `order`.
    std::vector<std::uint32_t> cut(const std::vector<Index>& order) const {
        const std::size_t n = order.size();
        std::vector<std::uint32_t> weight(n, 1);
        std::uint64_t total = 0;
        for (std::size_t q = 0; q < n; ++q) {
            weight[q] = track_weight(p.tracks[order[q]]);
            total += weight[q];
        }
        std::vector<std::uint32_t> from = {0};
        if (total < SPLIT || n + B > MAX_GRAPH) return from;
        const std::uint64_t each = std::max({std::uint64_t{CHUNK}, std::min<std::uint64_t>(total / 8, LIGHT),
                                             (total + MAX_CHUNKS - 1) / MAX_CHUNKS});
        std::uint64_t held = 0;
        for (std::size_t q = 0; q < n; ++q) {
            if (held >= each && from.size() < MAX_CHUNKS) {
                from.push_back(static_cast<std::uint32_t>(q));
                held = 0;
            }
            held += weight[q];
        }
        return from;
    }
    void chunks() { pl.chunk_from = cut(pl.track_order); }

    // Which bus waits for which over their sums.
    void bus_graph() {
        const std::size_t m = pl.bus_order.size();
        std::vector<Index> position(B, 0);
        for (std::size_t q = 0; q < m; ++q) position[pl.bus_order[q]] = static_cast<Index>(q);
        pl.bus_next.assign(m, {});
        pl.bus_waits.assign(m, 0);
        for (std::size_t q = 0; q < m; ++q) {
            const Index from = pl.bus_order[q];
            for (Index w : edges[T + from]) {
                const Index to = position[w - T];
                if (to <= q) continue;  // inside a cycle: summed after the bus was rendered
                auto& next = pl.bus_next[q];
                if (std::find(next.begin(), next.end(), to) != next.end()) continue;
                next.push_back(to);
                ++pl.bus_waits[to];
            }
        }
    }
};

}  // namespace

BusIndex Plan::bus_of(const model::Project& p, std::uint64_t id) const {
    const std::size_t n = std::min({p.buses.size(), MAX_BUSES, buses()});
    for (std::size_t b = 0; b < n; ++b)
        if (p.buses[b].id == id) return static_cast<std::uint32_t>(b);
    return std::nullopt;
}

Plan plan(const model::Project& p) {
    Planner k(p);
    k.routes();
    k.routing_graph();
    k.bus_order();
    k.audibility();
    k.state_keys();
    k.key_slots();
    k.track_order();
    k.hw_channels();
    k.own_latencies();
    k.line_up_inputs();
    k.compensation();
    k.automators_and_folders();
    k.track_graph();
    k.bus_graph();
    k.chunks();
    return std::move(k.pl);
}

LiveFx* Live::fx_for(std::uint64_t insert_id) const {
    auto it = std::lower_bound(fx.begin(), fx.end(), insert_id,
                               [](const auto& entry, std::uint64_t id) { return entry.first < id; });
    return it != fx.end() && it->first == insert_id ? it->second.get() : nullptr;
}

namespace {

std::vector<PluginParam> plugin_params(const std::vector<Binding>& binds) {
    std::vector<PluginParam> out;
    for (const auto& b : binds)
        if (params::is_au(b.param))
            out.push_back(PluginParam{params::au_param(b.param), std::numeric_limits<float>::quiet_NaN(), 1});
    return out;
}

const insert::Insert* find_insert(const model::Channel& ch, std::uint64_t id) {
    for (const auto& ins : ch.inserts)
        if (ins.id == id) return &ins;
    return nullptr;
}


// How a bound value reaches an instrument record.
Binding inst_binding(const instrument::Instrument& record, Binding b) {
    if (params::is_au(b.param)) {
        b.apply = Apply::Plugin;
    } else if ((b.inst = params::inst_field(record, b.param))) {
        b.apply = Apply::Field;
    }
    return b;
}

// How a bound value reaches an insert slot: its on switch or a field of its effect.
Binding fx_binding(const insert::Insert& slot, Binding b) {
    if (params::is_au(b.param)) {
        b.apply = Apply::Plugin;
    } else if (b.param == params::bypass_number) {
        b.apply = Apply::Bypass;
    } else if ((b.fx = params::fx_field(slot.fx, b.param))) {
        b.apply = Apply::Field;
    }
    return b;
}

// Plug-in parameters are listed in binding order: each plug-in binding's place in the list.
void number_plugin_binds(std::vector<Binding>& binds) {
    std::uint32_t k = 0;
    for (auto& b : binds)
        if (b.apply == Apply::Plugin) b.plugin = k++;
}

}  // namespace

Live live_bindings(const model::Project& p) {
    Live live;
    const std::size_t T = p.tracks.size();
    live.insts.resize(T);
    for (std::size_t i = 0; i < T; ++i) {
        const auto& t = p.tracks[i];
        if (t.auto_mode == autorec::Mode::Off || t.auto_.empty()) continue;
        for (std::size_t l = 0; l < t.auto_.size(); ++l) {
            const auto& target = t.auto_[l].target;
            if (const auto* it = std::get_if<automation::Inst>(&target)) {
                if (!t.instrument) continue;
                const float def = params::inst_get(*t.instrument, it->value).value_or(0.0f);
                auto& holder = live.insts[i];
                if (!holder) {
                    holder = std::make_unique<LiveInst>();
                    holder->record = *t.instrument;
                }
                holder->binds.push_back(inst_binding(holder->record, Binding{i, l, it->value, def, Apply::None, 0, {}, {}}));
            } else if (const auto* fx = std::get_if<automation::Fx>(&target)) {
                const model::Channel* ch = p.automated_channel(t);
                const insert::Insert* ins = ch ? find_insert(*ch, fx->insert()) : nullptr;
                if (!ins) continue;
                const float def = params::fx_get(*ins, fx->param()).value_or(0.0f);
                auto pos = std::lower_bound(live.fx.begin(), live.fx.end(), ins->id,
                                            [](const auto& entry, std::uint64_t id) { return entry.first < id; });
                if (pos == live.fx.end() || pos->first != ins->id) {
                    auto holder = std::make_unique<LiveFx>();
                    holder->record = ins->fx;
                    holder->on = ins->on;
                    pos = live.fx.emplace(pos, ins->id, std::move(holder));
                }
                pos->second->binds.push_back(fx_binding(*ins, Binding{i, l, fx->param(), def, Apply::None, 0, {}, {}}));
            }
        }
    }
    for (auto& holder : live.insts) {
        if (!holder) continue;
        std::lock_guard lock(holder->lock);
        number_plugin_binds(holder->binds);
        holder->plugin = plugin_params(holder->binds);
    }
    for (auto& [id, holder] : live.fx) {
        std::lock_guard lock(holder->lock);
        number_plugin_binds(holder->binds);
        holder->plugin = plugin_params(holder->binds);
    }
    return live;
}

namespace {

std::mutex NOTES_LOCK;
std::vector<std::string> NOTES;  // under NOTES_LOCK
bool TOLD_BEYOND = false;        // under NOTES_LOCK: the last snapshot was beyond reach and said so

// Says once that the plan's slowest path is beyond the delay lines' reach.
void note_reach(const Plan& plan) {
    std::lock_guard g(NOTES_LOCK);
    if (!plan.latency_beyond) {
        TOLD_BEYOND = false;
        return;
    }
    if (TOLD_BEYOND) return;
    TOLD_BEYOND = true;
    // A program without a status line never takes them: keep a few.
    if (NOTES.size() < 8)
        NOTES.push_back("A path to the master has a latency of " + std::to_string(plan.latency_beyond) +
                        " frames; the studio compensates at most " + std::to_string(REACH) +
                        " frames, so the tracks on it play the rest late");
}

}  // namespace

std::vector<std::string> take_plan_messages() {
    std::lock_guard g(NOTES_LOCK);
    std::vector<std::string> out;
    out.swap(NOTES);
    return out;
}

std::shared_ptr<const Snapshot> Snapshot::make(model::Project project) {
    auto s = std::make_shared<Snapshot>();
    s->project = std::move(project);
    s->plan = engine::plan(s->project);
    note_reach(s->plan);
    s->plan.clips.reserve(s->project.tracks.size());
    FadeCurves curves;
    for (const auto& t : s->project.tracks) s->plan.clips.push_back(prepare_clips(s->project, t.clips, &curves));
    auto& keys = s->plan.node_keys;
    for (const auto& t : s->project.tracks) keys.push_back(t.id);
    for (std::size_t b = 0; b < s->plan.buses(); ++b) keys.push_back(s->project.buses[b].id);
    keys.push_back(0);
    std::sort(keys.begin(), keys.end());
    s->live = live_bindings(s->project);
    return s;
}

}  // namespace engine
