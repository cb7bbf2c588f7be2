// Rest: once nothing drives the graph and every strip and effect has rung
// out, a block is silence without running the graph. Only states that stay
// as they are over blocks of silence are left alone, but for the clocks
// they move on themselves in the block's place (LFOs, drift, wow, chorus),
// so that what sounds after the rest is the same to the bit as with every
// block rendered.
#include "engine/renderer.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

namespace engine {

namespace {

// Whether every sample is +0 (the bits a skipped block writes).
bool all_zero(const float* x, std::size_t n) {
    std::uint32_t any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= std::bit_cast<std::uint32_t>(x[i]);
    return any == 0;
}

}  // namespace

bool Renderer::stirred() {
    if (b.playing || b.recording || b.discontinuity || s.woken) return true;
    if (!s.live.empty() || !s.reset_queue.empty() || s.preview || s.click.sounding() || s.click.count > 0)
        return true;
    for (const model::Track& tr : b.p.tracks) {
        if (tr.arm || tr.listen || !tr.midi_fx.empty()) return true;
        if (!tr.instrument || tr.freeze) continue;
        if (auto* st = s.insts.find(tr.id); st && *st && !(*st)->at_rest()) return true;
    }
    return false;
}

Renderer::RestChannel Renderer::track_channel(std::size_t ti) const {
    const model::Track& tr = b.p.tracks[ti];
    const KeySlot key = ti < b.plan.track_comp_key.size() ? b.plan.track_comp_key[ti] : KeySlot{};
    return {tr.ch, tr.id, ti, tr.auto_.empty() ? nullptr : &tr, key};
}

Renderer::RestChannel Renderer::bus_channel(std::size_t k) const {
    const Plan& pl = b.plan;
    const model::Track* automator = nullptr;
    if (k < pl.bus_automator.size() && pl.bus_automator[k] && *pl.bus_automator[k] < b.p.tracks.size())
        automator = &b.p.tracks[*pl.bus_automator[k]];
    const KeySlot key = k < pl.bus_comp_key.size() ? pl.bus_comp_key[k] : KeySlot{};
    return {b.p.buses[k].ch, b.p.buses[k].id, pl.tracks() + k, automator, key};
}

Renderer::RestChannel Renderer::master_channel() const {
    const Plan& pl = b.plan;
    const model::Track* automator = nullptr;
    if (pl.master_automator && *pl.master_automator < b.p.tracks.size()) automator = &b.p.tracks[*pl.master_automator];
    return {b.p.master, 0, pl.master_node(), automator, pl.master_key};
}

comp::Comp Renderer::stopped_comp(const RestChannel& c) const {
    comp::Comp record = c.ch.comp;  // a plain record: copying allocates nothing
    if (c.automator) {
        const automation::Over av = automation::over_at(*c.automator, b.mid, b.spb(b.pos));
        if (av.comp_threshold()) record.threshold_db = *av.comp_threshold();
    }
    return record;
}

Renderer::CompHold Renderer::comp_hold(const RestChannel& c, const comp::Comp& record) {
    auto* st = s.strips.find(c.id);
    if (!st || !*st) return CompHold::Unknown;
    const comp::CompState& state = (*st)->comp;
    if (state.at_rest(record)) return CompHold::Idle;
    return state.settled(record, b.sr) ? CompHold::Settled : CompHold::Ringing;
}

std::optional<std::uint64_t> Renderer::ring_out() {
    constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
    auto plus = [](std::uint64_t a, std::uint64_t f) { return f > MOST - a ? MOST : a + f; };
    // A channel's ring-out: its compressor's envelopes (while on or still
    // fading out: twenty times its release, at least half a second, unless
    // its line, detector and gains have settled on silence, where only its
    // envelopes die away and `rest` moves them on) and its inserts' tails,
    // one after another. An automated threshold is read as the strip reads
    // it, at the stopped position, which stays where it is while stopped.
    auto channel = [&](const RestChannel& rc) -> std::optional<std::uint64_t> {
        const model::Channel& ch = rc.ch;
        std::uint64_t total = 0;
        const CompHold hold = comp_hold(rc, stopped_comp(rc));
        if (hold == CompHold::Ringing || (hold == CompHold::Unknown && ch.comp.on)) {
            const double release = std::max(static_cast<double>(ch.comp.release_ms) / 1000.0, 0.5);
            total = static_cast<std::uint64_t>(20.0 * release * b.srd);
        }
        for (const auto& ins : ch.inserts) {
            insert::FxSlot* slot = s.slots.find(ins.id);
            if (!slot) continue;  // no state: the insert passes its input
            if (slot->old || slot->fade > 0) return std::nullopt;
            std::optional<std::uint64_t> tail;
            bool on = ins.on;
            if (LiveFx* holder = b.snap.live.fx_for(ins.id)) {
                if (!holder->lock.try_lock()) return std::nullopt;
                on = holder->on;
                if (slot->current) tail = slot->current->tail(holder->record, b.sr, b.tempo);
                holder->lock.unlock();
            } else if (slot->current) {
                tail = slot->current->tail(ins.fx, b.sr, b.tempo);
            }
            if (!on && slot->wet == 0.0f) continue;  // bypassed: not run at all
            if (!slot->current) continue;
            if (!tail) return std::nullopt;
            total = plus(total, *tail);
        }
        return total;
    };
    // The longest path runs through one track, buses (each at most once) and
    // the master: the longest track's ring-out, every bus's and the
    // master's. Fader, pan and send ramps and the EQs' memories die away
    // well within two seconds; delay lines hold what they delay.
    std::uint64_t tracks = 0;
    const Plan& pl = b.plan;
    for (std::size_t i = 0; i < b.p.tracks.size(); ++i) {
        const auto t = channel(track_channel(i));
        if (!t) return std::nullopt;
        tracks = std::max(tracks, *t);
    }
    std::uint64_t total = plus(static_cast<std::uint64_t>(2.0 * b.srd), tracks);
    for (std::size_t k = 0; k < b.p.buses.size(); ++k) {
        const auto t = channel(bus_channel(k));
        if (!t) return std::nullopt;
        total = plus(total, *t);
    }
    const auto m = channel(master_channel());
    if (!m) return std::nullopt;
    total = plus(total, *m);
    auto add_all = [&](const std::vector<std::uint64_t>& v) {
        for (std::uint64_t f : v) total = plus(total, f);
    };
    add_all(pl.track_delay);
    add_all(pl.bus_delay);
    for (const auto& v : pl.track_send_delays) add_all(v);
    for (const auto& v : pl.bus_send_delays) add_all(v);
    return total;
}

bool Renderer::may_rest() {
    if (!s.rest_on) return false;
    // Resting changes no tail: until something stirs, the rest goes on.
    if (s.resting) return true;
    const std::optional<std::uint64_t> need = ring_out();
    if (!need || s.quiet < *need) return false;
    ++s.rests;
    return true;
}

void Renderer::rest() {
    // What runs on in silence (LFOs, drift, an echo's wow) moves on with the
    // record and settings a rendered block would have used.
    // Tracks the graph leaves out (parked, automation only) and frozen
    // ones run nothing here either.
    const model::Project& p = b.p;
    auto inserts = [&](const model::Channel& ch) {
        for (const auto& ins : ch.inserts) {
            insert::FxSlot* slot = s.slots.find(ins.id);
            if (!slot || !slot->current) continue;
            LiveFx* holder = b.snap.live.fx_for(ins.id);
            if (holder && holder->lock.try_lock()) {
                if (holder->on || slot->wet != 0.0f) slot->current->rest(holder->record, b.n, b.sr, b.tempo);
                holder->lock.unlock();
            } else if (ins.on || slot->wet != 0.0f) {
                slot->current->rest(ins.fx, b.n, b.sr, b.tempo);
            }
        }
    };
    // A channel compressor settled on silence lets its envelopes die away
    // as processing would, and its reading goes on to the meters as the
    // strip's would; one that has not settled is left as it stands. Which
    // is which is seen at the rest's first block, as `ring_out` saw it.
    auto dynamics = [&](const RestChannel& rc) {
        auto* st = s.strips.find(rc.id);
        if (!st || !*st) return;
        dsp::StripState& strip = **st;
        const comp::Comp record = stopped_comp(rc);
        if (strip.comp_rest != s.rests) {
            strip.comp_rest = s.rests;
            strip.comp_settled = comp_hold(rc, record) == CompHold::Settled;
        }
        if (!strip.comp_settled) return;
        const bool keyed = rc.ch.comp.sidechain.has_value() && rc.key && *rc.key < KEY_SLOTS;
        strip.comp.rest(record, b.n, b.sr, keyed);
        strip.gain_reduction = strip.comp.gain_reduction_db;
        meter(rc.node, Peaks{}, strip.gain_reduction);
    };
    for (const std::uint32_t ti : b.plan.track_order) {
        if (ti >= p.tracks.size()) continue;
        const model::Track& tr = p.tracks[ti];
        if (tr.automates) continue;
        if (std::find(s.parked.begin(), s.parked.end(), tr.id) != s.parked.end()) continue;
        // A frozen track's strip plays its print: its compressor is not run.
        if (tr.freeze) continue;
        dynamics(track_channel(ti));
        inserts(tr.ch);
        if (!tr.instrument) continue;
        auto* st = s.insts.find(tr.id);
        if (!st || !*st) continue;
        LiveInst* holder = ti < b.snap.live.insts.size() ? b.snap.live.insts[ti].get() : nullptr;
        if (holder && holder->lock.try_lock()) {
            (*st)->rest(holder->record, b.n, b.sr, b.tempo);
            holder->lock.unlock();
        } else {
            (*st)->rest(*tr.instrument, b.n, b.sr, b.tempo);
        }
    }
    for (const std::uint32_t k : b.plan.bus_order) {
        if (k >= p.buses.size()) continue;
        dynamics(bus_channel(k));
        inserts(p.buses[k].ch);
    }
    dynamics(master_channel());
    inserts(p.master);

    zero(s.ml.data(), b.n);
    zero(s.mr.data(), b.n);
    for (std::size_t c = 0; c < b.plan.hw_channels && c < HW_CHANNELS; ++c) zero(s.hw[c].data(), b.n);
    ++s.rested;
}

void Renderer::count_quiet(bool stirred) {
    bool silent = !stirred && all_zero(s.ml.data(), b.n) && all_zero(s.mr.data(), b.n);
    for (std::size_t c = 0; silent && c < b.plan.hw_channels && c < HW_CHANNELS; ++c)
        silent = all_zero(s.hw[c].data(), b.n);
    if (!silent)
        s.quiet = 0;
    else if (s.quiet <= std::numeric_limits<std::uint64_t>::max() - b.n)
        s.quiet += b.n;
}

}  // namespace engine
