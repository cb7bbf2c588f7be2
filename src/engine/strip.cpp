// The channel strip of a track, bus or master: keys, dynamics, inserts,
// fader, sends, output delay and meter.
#include "engine/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace engine {

namespace {

constexpr std::uint8_t external_kind = inst_kind(instrument::external_kind.name);

}  // namespace

// The strip arguments of node `node`: a track, a plan bus or the master.
StripArgs Renderer::node_args(std::size_t node, const automation::Over& av, Lane& lane, dsp::StripState* st) {
    const Plan& plan = b.plan;
    const std::size_t T = plan.tracks();
    StripArgs a;
    a.n = b.n;
    a.av = &av;
    a.node = node;
    a.lane = &lane;
    a.st = st;
    a.audible = node < plan.audible.size() && plan.audible[node] != 0;
    // What tracks and buses share: a pair, a destination, sends, a key and delays.
    auto routed = [&](const model::Channel& ch, float* l, float* r, BusIndex route,
                      const std::vector<BusIndex>& sends, KeySlot key, std::uint64_t out_delay,
                      const std::vector<std::uint64_t>& send_delays) {
        a.ch = &ch;
        a.l = l;
        a.r = r;
        a.route = route;
        a.sends = &sends;
        a.key_loaded = load_key(key, lane);
        a.out_delay = out_delay;
        a.send_delays = &send_delays;
    };
    if (node < T) {
        const model::Track& tr = b.p.tracks[node];
        routed(tr.ch, st->out_l.data(), st->out_r.data(), plan.track_route[node], plan.track_sends[node],
               plan.track_comp_key[node], plan.track_delay[node], plan.track_send_delays[node]);
        a.capture = capture_of(tr.id);
        // An external instrument is heard through the input: its capture
        // follows the input's clock where that is known.
        const bool ext = plan.inst_kind[node] == external_kind;
        a.capture_pos = frames_before((ext && s.in_block_pos != NO_POS) ? s.in_block_pos : b.pos,
                                      plan.track_latency[node]);
        if (plan.track_key_out[node] && *plan.track_key_out[node] < KEY_SLOTS) {
            a.key_out_l = s.key_l[*plan.track_key_out[node]].data();
            a.key_out_r = s.key_r[*plan.track_key_out[node]].data();
        }
    } else if (node < plan.master_node()) {
        const std::size_t k = node - T;
        const model::Bus& bus = b.p.buses[k];
        routed(bus.ch, st->out_l.data(), st->out_r.data(), plan.bus_route[k], plan.bus_sends[k],
               plan.bus_comp_key[k], plan.bus_delay[k], plan.bus_send_delays[k]);
        a.capture = capture_of(bus.id);
        a.capture_pos = frames_before(b.pos, plan.bus_latency[k]);
    } else {
        a.ch = &b.p.master;
        a.l = s.ml.data();
        a.r = s.mr.data();
        a.key_loaded = load_key(plan.master_key, lane);
    }
    load_ins_keys(*a.ch, lane);
    return a;
}

bool Renderer::load_key(KeySlot slot, Lane& lane) {
    if (!slot || *slot >= KEY_SLOTS) return false;
    std::copy_n(s.key_l[*slot].data(), b.n, lane.kin_l.data());
    std::copy_n(s.key_r[*slot].data(), b.n, lane.kin_r.data());
    return true;
}

void Renderer::load_ins_keys(const model::Channel& ch, Lane& lane) {
    lane.ik_assign.clear();
    for (const auto& ins : ch.inserts) {
        if (lane.ik_assign.size() >= 8) break;
        for (const auto& [id, slot] : b.plan.insert_keys) {
            if (id != ins.id) continue;
            if (slot < KEY_SLOTS) {
                std::size_t k = lane.ik_assign.size();
                std::copy_n(s.key_l[slot].data(), b.n, lane.ik_l[k].data());
                std::copy_n(s.key_r[slot].data(), b.n, lane.ik_r[k].data());
                lane.ik_assign.emplace_back(ins.id, static_cast<std::uint8_t>(k));
            }
            break;
        }
    }
}

void Renderer::channel_dynamics(const StripArgs& a) {
    const model::Channel& ch = *a.ch;
    const float sr = b.sr;
    bool keyed = ch.comp.sidechain.has_value() && a.key_loaded;
    const float* kl = keyed ? a.lane->kin_l.data() : nullptr;
    const float* kr = keyed ? a.lane->kin_r.data() : nullptr;
    // A compressor switched off that its last block already left at rest
    // (faded out, envelopes and reduction cleared) has nothing to do.
    const bool resting = a.st->comp.at_rest(ch.comp);
    auto run_comp = [&] {
        if (resting) return;
        if (a.av && a.av->comp_threshold()) {
            comp::Comp c = ch.comp;  // a plain record: copying allocates nothing
            c.threshold_db = *a.av->comp_threshold();
            a.st->comp.process_keyed(c, a.l, a.r, a.n, kl, kr, sr);
        } else {
            a.st->comp.process_keyed(ch.comp, a.l, a.r, a.n, kl, kr, sr);
        }
    };
    a.st->eq_rest_plan = 0;
    if (ch.comp_first) {
        run_comp();
        a.st->eq.process(ch.eq, a.l, a.r, a.n, sr);
    } else {
        a.st->eq.process(ch.eq, a.l, a.r, a.n, sr);
        run_comp();
    }
    a.st->gain_reduction = a.st->comp.gain_reduction_db;
}

void Renderer::run_inserts(const model::Channel& ch, float* l, float* r, std::size_t n, Lane& lane) {
    for (const auto& ins : ch.inserts) {
        insert::FxSlot* slot = s.slots.find(ins.id);
        if (!slot || !slot->current) continue;
        const float* kl = nullptr;
        const float* kr = nullptr;
        for (const auto& [id, k] : lane.ik_assign)
            if (id == ins.id) {
                kl = lane.ik_l[k].data();
                kr = lane.ik_r[k].data();
                break;
            }
        std::unique_ptr<insert::FxState> done;
        LiveFx* holder = b.snap.live.fx_for(ins.id);
        if (holder && holder->lock.try_lock()) {
            for (PluginParam& pp : holder->plugin) send_plugin_param(pp, *slot->current);
            done = slot->process_fx(ins.id, holder->on, holder->record, l, r, n, lane.scratch, kl, kr, b.sr,
                                    b.tempo);
            holder->lock.unlock();
        } else {
            done = slot->process_fx(ins.id, ins.on, ins.fx, l, r, n, lane.scratch, kl, kr, b.sr, b.tempo);
        }
        // Handed back after the block; should the list ever be full, the
        // state is let go of without being freed on this thread.
        if (done) {
            if (lane.done.size() < lane.done.capacity())
                lane.done.push_back(std::move(done));
            else
                (void)done.release();
        }
    }
}

// Whether nothing before the fader but the EQ could change the pair or
// read it: no phase inversion, width or inserts, the compressor at rest,
// no key output and no capture before the fader.
bool Renderer::leaves_pair(const StripArgs& a) const {
    const model::Channel& ch = *a.ch;
    const float w = (a.av && a.av->width()) ? *a.av->width() : ch.width;
    return !ch.phase_invert && !(std::fabs(w - 1.0f) > 0.0001f) && ch.inserts.empty() && !a.key_out_l &&
           !(a.capture && !a.capture->post_fader) && a.st->comp.at_rest(ch.comp);
}

// A pair left to be read in place, written as the clip would have written it.
void Renderer::write_played(dsp::StripState& st, float* l, float* r, std::size_t n) {
    const dsp::StripState::Played& pl = st.played;
    for (std::size_t i = 0; i < n; ++i) {
        l[i] = 0.0f + pl.level * pl.l[i];
        r[i] = 0.0f + pl.level * pl.r[i];
    }
    st.played = {};
}

// Phase, dynamics, width and inserts, then the key output. A pair left to be
// read in place stays so where all of them leave it as it is (the EQ then
// passes it as it is read), else it is written first.
void Renderer::pre_inserts(const StripArgs& a) {
    const model::Channel& ch = *a.ch;
    if (dsp::StripState& st = *a.st; st.played.l) {
        if (leaves_pair(a) && st.eq.pass_scaled(ch.eq, b.sr, st.played.l, st.played.r, st.played.level, a.n,
                                                st.eq_pass_plan == s.plan_serial)) {
            // What the dynamics leave of a block they pass.
            st.eq_pass_plan = s.plan_serial;
            st.eq_rest_plan = 0;
            st.gain_reduction = st.comp.gain_reduction_db;
            return;
        }
        write_played(st, a.l, a.r, a.n);
    }
    if (a.frozen) {
        if (a.key_out_l) {
            std::copy_n(a.l, a.n, a.key_out_l);
            std::copy_n(a.r, a.n, a.key_out_r);
        }
        return;
    }
    if (ch.phase_invert)
        for (std::size_t i = 0; i < a.n; ++i) {
            a.l[i] = -a.l[i];
            a.r[i] = -a.r[i];
        }
    if (!ch.dyn_post) channel_dynamics(a);
    float w = (a.av && a.av->width()) ? *a.av->width() : ch.width;
    if (std::fabs(w - 1.0f) > 0.0001f)
        for (std::size_t i = 0; i < a.n; ++i) {
            float m = 0.5f * (a.l[i] + a.r[i]);
            float d = 0.5f * (a.l[i] - a.r[i]) * w;
            a.l[i] = m + d;
            a.r[i] = m - d;
        }
    run_inserts(ch, a.l, a.r, a.n, *a.lane);
    if (ch.dyn_post) channel_dynamics(a);
    if (a.key_out_l) {
        std::copy_n(a.l, a.n, a.key_out_l);
        std::copy_n(a.r, a.n, a.key_out_r);
    }
}

// The fader's gains for this block (0 while the node is not audible).
Gains Renderer::fader_gains(const StripArgs& a) {
    Gains g;
    if (a.audible) {
        const float vol = (a.av && a.av->volume()) ? *a.av->volume() : a.ch->volume_db;
        const float gain = a.st->fader_gain(vol);
        const float pan = std::clamp((a.av && a.av->pan()) ? *a.av->pan() : a.ch->pan, -1.0f, 1.0f);
        g.l = gain * std::min(1.0f - pan, 1.0f);
        g.r = gain * std::min(1.0f + pan, 1.0f);
    }
    return g;
}

// The fader's gains g for this block; on the strip's first block they are
// the previous gains too.
Gains Renderer::fader(const StripArgs& a, Gains g) {
    if (a.st->first_block) {
        a.st->prev_l = g.l;
        a.st->prev_r = g.r;
        a.st->prev_send.fill(0.0f);
        a.st->first_block = false;
    }
    return g;
}

// Ramps the pair from the previous block's gains to these.
Peaks Renderer::apply_fader(const StripArgs& a, Gains g) {
    a.st->fade = dsp::StripState::Fade{a.st->prev_l, g.l, a.st->prev_r, g.r, false};
    const Peaks pk = run_fade(a.st->fade, a.l, a.r, nullptr, nullptr, a.n);
    a.st->prev_l = g.l;
    a.st->prev_r = g.r;
    return pk;
}

// Send i's gain for this block (0 while it is off or the node not audible).
float Renderer::send_level(const StripArgs& a, std::size_t i) {
    const model::SendSlot& snd = a.ch->sends[i];
    if (!snd.on || !a.audible) return 0.0f;
    std::optional<float> autom = (a.av && i < 8) ? a.av->send(i) : std::nullopt;
    return a.st->send_gain[i](autom ? *autom : snd.level_db);
}

// The gains of the node's sends over this block; which kinds it has.
// The sends' gains move on to this block's (`levels`, where the caller has
// them already, else their levels now).
void Renderer::send_gains(const StripArgs& a, bool& any_pre, bool& any_post, const float* levels) {
    const model::Channel& ch = *a.ch;
    const std::size_t count = a.sends ? a.sends->size() : 0;
    for (std::size_t i = 0; i < count && i < ch.sends.size(); ++i) {
        const model::SendSlot& snd = ch.sends[i];
        const float g = levels ? levels[i] : send_level(a, i);
        a.st->send_from[i] = a.st->prev_send[i];
        a.st->prev_send[i] = g;
        a.st->send_to[i] = g;
        (snd.pre_fader ? any_pre : any_post) = true;
    }
}

// The strip of a track or bus as far as its own state goes: inserts,
// fader, captures, output delay and meter. Its pre-fader pair and (when
// the output delay changes the block) its post-fader pair are kept for
// the sums. Where nothing reads the faded pair before the node's sums
// (no post-fader capture, no output or send delay) and they follow on
// this thread, the fader is left to them, which run it with their
// additions in one pass, and so is the meter.
void Renderer::strip(StripArgs& a) {
    dsp::StripState& st = *a.st;
    pre_inserts(a);
    if (a.capture && !a.capture->post_fader) a.capture->write(a.capture_pos, a.l, a.r, a.n);
    const Gains g = fader(a);
    bool any_pre = false, any_post = false;
    send_gains(a, any_pre, any_post);
    const bool own = a.l == st.out_l.data() && a.r == st.out_r.data();
    const bool into = any_pre && own;
    const bool delays = a.out_delay > 0 || st.out_delay.has_rings();
    const bool pending =
        a.sums_follow && own && !delays && !(a.capture && a.capture->post_fader) && !sends_delayed(a);
    // Only the node's sums read a pair left to be read in place.
    if (st.played.l && !pending) write_played(st, a.l, a.r, a.n);
    if (into) {
        // The pair as it is becomes the pre-fader pair, and the fader writes
        // the node's output anew (no copy).
        st.out_l.swap(st.pre_l);
        st.out_r.swap(st.pre_r);
        a.l = st.out_l.data();
        a.r = st.out_r.data();
    } else if (any_pre) {
        std::copy_n(a.l, a.n, st.pre_l.data());
        std::copy_n(a.r, a.n, st.pre_r.data());
    }
    st.fade = dsp::StripState::Fade{st.prev_l, g.l, st.prev_r, g.r, into};
    st.prev_l = g.l;
    st.prev_r = g.r;
    st.post_copied = any_post && delays;
    if (pending) {
        st.fade_pending = true;
        return;
    }
    const Peaks pk = run_fade(st.fade, a.l, a.r, st.pre_l.data(), st.pre_r.data(), a.n);
    if (a.capture && a.capture->post_fader) a.capture->write(a.capture_pos, a.l, a.r, a.n);
    if (st.post_copied) {
        std::copy_n(a.l, a.n, st.post_l.data());
        std::copy_n(a.r, a.n, st.post_r.data());
    }
    if (delays) st.out_delay.apply(a.out_delay, a.l, a.r, a.n);
    meter(a.node, pk, st.gain_reduction);
}

// The fader `f` over the pair l/r, from the pre-fader pair (read only
// where `f.into`) or in place: the peaks of its output.
Peaks Renderer::run_fade(const dsp::StripState::Fade& f, float* l, float* r, const float* pre_l, const float* pre_r,
                         std::size_t n) {
    if (f.into)
        return {scale_peak_into(l, pre_l, n, Ramp(f.from_l, f.to_l, n)),
                scale_peak_into(r, pre_r, n, Ramp(f.from_r, f.to_r, n))};
    return {scale_peak(l, n, Ramp(f.from_l, f.to_l, n)), scale_peak(r, n, Ramp(f.from_r, f.to_r, n))};
}

// Whether any send of the node goes through a delay line (which reads its
// pair before its sums).
bool Renderer::sends_delayed(const StripArgs& a) const {
    const std::size_t count = a.sends ? a.sends->size() : 0;
    for (std::size_t i = 0; i < count && i < a.ch->sends.size(); ++i) {
        const std::uint64_t d = a.send_delays && i < a.send_delays->size() ? (*a.send_delays)[i] : 0;
        if (send_delayed(i, (*a.sends)[i], a.ch->sends[i].hw, *a.st, d)) return true;
    }
    return false;
}

// A track with nothing to play this block comes out of its strip as
// silence, and nothing of its strip but its fader and send gains moves on,
// when: no inserts, the compressor at rest, the EQ at rest, no phase
// inversion (it would leave -0 in the EQ's history), no key output, no
// capture, no automation, no delay line holding anything, and gains that
// are numbers (0 times them is 0). Such a track's sends and output add
// nothing to any sum: +0 added to a sum, which never holds -0, leaves it
// as it is.
bool Renderer::rests_silent(std::size_t node, const model::Track& tr, dsp::StripState& st) {
    const model::Channel& ch = tr.ch;
    const Plan& plan = b.plan;
    if (!ch.inserts.empty() || ch.phase_invert || std::isinf(ch.width) || !tr.auto_.empty()) return false;
    if (!st.comp.at_rest(ch.comp)) return false;
    if (plan.track_key_out[node] || plan.track_delay[node] > 0 || st.out_delay.has_rings()) return false;
    if (capture_of(tr.id)) return false;
    if (st.eq_rest_plan != s.plan_serial) {
        if (!st.eq.at_rest(ch.eq, b.sr)) return false;
        st.eq_rest_plan = s.plan_serial;
    }
    const std::vector<BusIndex>& sends = plan.track_sends[node];
    const std::vector<std::uint64_t>& delays = plan.track_send_delays[node];
    for (std::size_t i = 0; i < sends.size() && i < ch.sends.size(); ++i)
        if (send_delayed(i, sends[i], ch.sends[i].hw, st, i < delays.size() ? delays[i] : 0)) return false;
    return true;
}

// The strip of such a track: its fader's and sends' gains move on as the
// full strip moves them, its meter reads silence. False, with nothing
// changed, when a gain is not a number the silence can be scaled by.
bool Renderer::silent_strip(std::size_t node, const model::Track& tr, dsp::StripState& st) {
    static const automation::Over none{};
    const Plan& plan = b.plan;
    StripArgs a;
    a.ch = &tr.ch;
    a.st = &st;
    a.n = b.n;
    a.node = node;
    a.av = &none;
    a.audible = node < plan.audible.size() && plan.audible[node] != 0;
    a.sends = &plan.track_sends[node];
    const Gains g = fader_gains(a);
    const bool first = st.first_block;
    bool finite = std::isfinite(g.l) && std::isfinite(g.r) &&
                  (first || (std::isfinite(st.prev_l) && std::isfinite(st.prev_r)));
    std::array<float, MAX_SENDS> levels{};  // the plan keeps no more sends
    for (std::size_t i = 0; finite && i < a.sends->size() && i < tr.ch.sends.size(); ++i) {
        levels[i] = send_level(a, i);
        finite = std::isfinite(levels[i]) && (first || std::isfinite(st.prev_send[i]));
    }
    if (!finite) return false;
    st.gain_reduction = st.comp.gain_reduction_db;
    const Gains now = fader(a, g);
    bool any_pre = false, any_post = false;
    send_gains(a, any_pre, any_post, levels.data());
    st.prev_l = now.l;
    st.prev_r = now.r;
    st.post_copied = false;
    meter(node, Peaks{}, st.gain_reduction);
    return true;
}

void Renderer::meter(std::size_t node, Peaks pk, float gr) {
    if (node >= METER_NODES) return;
    auto& m = sh.meters[node];
    if (pk.l > m[0].load(std::memory_order_relaxed)) m[0].store(pk.l, std::memory_order_relaxed);
    if (pk.r > m[1].load(std::memory_order_relaxed)) m[1].store(pk.r, std::memory_order_relaxed);
    // Written only when it changes: neighbouring nodes' readings share a
    // cache line, and their strips may run on other cores.
    if (sh.gain_reduction[node].load(std::memory_order_relaxed) != gr)
        sh.gain_reduction[node].store(gr, std::memory_order_relaxed);
}

dsp::StripState& Renderer::strip_state(std::uint64_t id) {
    if (auto* st = s.strips.find(id); st && *st) return **st;
    // Not provided with the plan: made here, the one allocation the block may do.
    auto made = std::make_unique<dsp::StripState>(dsp::StripState::make());
    dsp::StripState& ref = *made;
    s.strips.put(id, std::move(made));
    return ref;
}

}  // namespace engine
