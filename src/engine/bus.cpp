// A bus's job, and the sums of a node's sends and output into buses, the
// master and the hardware outputs: made ready on the node's thread, then
// added over the whole block or a stretch of its frames.
#include "engine/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace engine {

// `sums_follow`: the bus's sums follow on this thread.
void Renderer::bus_job(NodeRun& nr, Lane& lane, bool sums_follow) {
    const std::uint32_t k = nr.node;
    // Every feed of the bus is summed by now and nothing reads its sum again
    // this block: the sum becomes the bus's pair as it is, and the pair's old
    // buffers are cleared as the sum's next block.
    auto take = [&](Buf& acc, Buf& out) {
        if (acc.size() == out.size())
            acc.swap(out);
        else
            std::copy_n(acc.data(), b.n, out.data());
    };
    settle(k, whole_block());
    take(s.acc_l[k], nr.st->out_l);
    take(s.acc_r[k], nr.st->out_r);
    automation::Over av;
    if (b.plan.bus_automator[k]) av = automation::over_at(b.p.tracks[*b.plan.bus_automator[k]], b.mid, b.spb(b.pos));
    StripArgs a = node_args(b.plan.tracks() + k, av, lane, nr.st);
    a.sums_follow = sums_follow;
    strip(a);
}

// The frames a sum is added over, with the marks of the sums it has
// written to so far (see `first_into`).
SumRange Renderer::whole_block() { return SumRange{0, b.n, s.sum_held.data()}; }

// Drum pads that play straight into buses: the delay lines of those whose
// bus's input is held back, run on the node's thread before its sums.
void Renderer::ready_pads(dsp::StripState& st, instrument::InstState& inst) {
    instrument::PadOutputs* pads = inst.pads();
    if (!pads) return;
    for (std::size_t k = 0; k < pads->bus_count; ++k) {
        const auto& o = pads->bus_outs[k];
        const BusIndex bus = b.plan.bus_of(b.p, o.bus);
        if (!bus) continue;
        const std::uint64_t lat = b.plan.bus_in_latency[*bus];
        if (dsp::Delay* line = st.bus_delay(o.bus, lat > 0))
            line->apply_held(lat, o.left, o.right, std::min(b.n, o.frames));
    }
}

// The pads' outputs added into their buses over the range.
void Renderer::pad_buses(dsp::StripState& st, instrument::InstState& inst, const SumRange& at) {
    instrument::PadOutputs* pads = inst.pads();
    if (!pads) return;
    for (std::size_t k = 0; k < pads->bus_count; ++k) {
        const auto& o = pads->bus_outs[k];
        const BusIndex bus = b.plan.bus_of(b.p, o.bus);
        if (!bus) continue;
        const std::size_t m = std::min(at.to, std::min(b.n, o.frames));
        const float* l = o.left;
        const float* r = o.right;
        if (dsp::Delay* line = st.bus_delay(o.bus, false)) {
            l = line->held_l.data();
            r = line->held_r.data();
        }
        settle(*bus, at);
        float* dl = sum_left(*bus, at);
        float* dr = sum_right(*bus, at);
        for (std::size_t i = at.from; i < m; ++i) {
            dl[i] += l[i];
            dr[i] += r[i];
        }
    }
}

// Whether send i of a node goes through its delay line.
bool Renderer::send_delayed(std::size_t i, BusIndex route, const std::optional<model::HwOut>& hw,
                            const dsp::StripState& st, std::uint64_t delay) const {
    return route && !hw && (delay > 0 || st.send_delays[i].has_rings());
}

// Adds send i of the node into its bus or hardware output over the range,
// from its delay line's held pair when it has one; the gains were set by
// the node's job. Sends that read a pair join `mix`; a mono hardware output
// adds at once, after what `mix` gathered before it.
void Renderer::send_into(Mix& mix, std::size_t i, BusIndex route, const std::optional<model::HwOut>& hw,
                         dsp::StripState& st, const float* l, const float* r, std::uint64_t delay,
                         const SumRange& at) {
    const float p = st.send_from[i];
    const float gain = st.send_to[i];
    const float* sl = l;
    const float* sr_ = r;
    if (send_delayed(i, route, hw, st, delay)) {
        sl = st.send_delays[i].held_l.data();
        sr_ = st.send_delays[i].held_r.data();
    }
    if (gain <= 0.0f && p <= 0.0f) return;
    const Ramp g(p, gain, b.n);
    if (!hw) {
        if (route) {
            const bool first = first_into(*route, at);
            mix.add(Term(sum_left(*route, at), sl, g, first));
            mix.add(Term(sum_right(*route, at), sr_, g, first));
        }
    } else if (std::size_t c = hw->ch; hw->stereo) {
        if (c + 1 < HW_CHANNELS) {
            mix.add(Term(hw_sum(c, at), sl, g));
            mix.add(Term(hw_sum(c + 1, at), sr_, g));
        }
    } else if (c < HW_CHANNELS) {
        mix.flush();
        float* d = hw_sum(c, at);
        for (std::size_t k = at.from; k < at.to; ++k) d[k] += g.at(k) * 0.5f * (sl[k] + sr_[k]);
    }
}

// The pairs a node's pre- and post-fader sends read.
namespace {
const float* send_left(const dsp::StripState& st, bool pre) {
    return pre ? st.pre_l.data() : st.post_copied ? st.post_l.data() : st.out_l.data();
}
const float* send_right(const dsp::StripState& st, bool pre) {
    return pre ? st.pre_r.data() : st.post_copied ? st.post_r.data() : st.out_r.data();
}
}  // namespace

// What a node's sums need made first, on the thread that ran it: the delay
// lines of its sends and of its pads' outputs, each into its held pair.
void Renderer::ready_sums(const NodeRun& nr, bool bus) {
    const Plan& pl = b.plan;
    const std::uint32_t k = nr.node;
    const model::Channel& ch = bus ? b.p.buses[k].ch : b.p.tracks[k].ch;
    const std::vector<BusIndex>& sends = bus ? pl.bus_sends[k] : pl.track_sends[k];
    const std::vector<std::uint64_t>& delays = bus ? pl.bus_send_delays[k] : pl.track_send_delays[k];
    dsp::StripState& st = *nr.st;
    for (std::size_t i = 0; i < sends.size() && i < ch.sends.size(); ++i) {
        const std::uint64_t d = i < delays.size() ? delays[i] : 0;
        const bool pre = ch.sends[i].pre_fader;
        if (send_delayed(i, sends[i], ch.sends[i].hw, st, d))
            st.send_delays[i].apply_held(d, send_left(st, pre), send_right(st, pre), b.n);
    }
    if (!bus && nr.pads) ready_pads(st, *nr.inst);
}

// A track's or bus's sends and output, added where they go in one pass
// over the range: pre-fader sends, post-fader sends, the output; then its
// pads' own bus outputs. `ready_sums` ran before.
void Renderer::add_sums(const NodeRun& nr, bool bus, const SumRange& at) {
    const Plan& pl = b.plan;
    const std::uint32_t k = nr.node;
    const model::Channel& ch = bus ? b.p.buses[k].ch : b.p.tracks[k].ch;
    const BusIndex route = bus ? pl.bus_route[k] : pl.track_route[k];
    const std::vector<BusIndex>& sends = bus ? pl.bus_sends[k] : pl.track_sends[k];
    const std::vector<std::uint64_t>& delays = bus ? pl.bus_send_delays[k] : pl.track_send_delays[k];
    dsp::StripState& st = *nr.st;
    // A bus's meter follows the tracks'.
    const std::size_t meter_node = bus ? pl.tracks() + k : k;
    if (st.fade_pending) {
        st.fade_pending = false;
        if (faded_sums(nr, ch, route, sends, at, meter_node)) {
            if (!bus && nr.pads) pad_buses(st, *nr.inst, at);
            return;
        }
        if (st.played.l)
            write_played(st, st.fade.into ? st.pre_l.data() : st.out_l.data(),
                         st.fade.into ? st.pre_r.data() : st.out_r.data(), b.n);
        meter(meter_node, run_fade(st.fade, st.out_l.data(), st.out_r.data(), st.pre_l.data(), st.pre_r.data(), b.n),
              st.gain_reduction);
    }
    {
        Mix mix(b.n, at.from, at.to);
        for (const bool pre : {true, false}) {
            for (std::size_t i = 0; i < sends.size() && i < ch.sends.size(); ++i) {
                const model::SendSlot& snd = ch.sends[i];
                if (snd.pre_fader != pre) continue;
                const std::uint64_t d = i < delays.size() ? delays[i] : 0;
                send_into(mix, i, sends[i], snd.hw, st, send_left(st, pre), send_right(st, pre), d, at);
            }
        }
        const std::size_t to = route ? *route : Engine::Storage::MASTER_SUM;
        const bool first = first_into(to, at);
        mix.add(Term(sum_left(to, at), st.out_l.data(), first));
        mix.add(Term(sum_right(to, at), st.out_r.data(), first));
    }
    if (!bus && nr.pads) pad_buses(st, *nr.inst, at);
}

// The fader the strip left to the sums, run with them in one pass, where
// its gains and the sends' hold still over the whole block, no send goes
// to a hardware output and there are at most FADER_SENDS of each kind:
// the same additions in the same order as the fader's pass then `Mix`,
// the same bits. False, with nothing added or marked, where that cannot be.
bool Renderer::faded_sums(const NodeRun& nr, const model::Channel& ch, BusIndex route,
                          const std::vector<BusIndex>& sends, const SumRange& at, std::size_t meter_node) {
    dsp::StripState& st = *nr.st;
    const dsp::StripState::Fade& f = st.fade;
    if (f.from_l != f.to_l || f.from_r != f.to_r || b.n % 8 != 0 || at.from != 0 || at.to != b.n) return false;
    std::size_t count[2] = {0, 0};  // pre, post
    for (std::size_t i = 0; i < sends.size() && i < ch.sends.size(); ++i) {
        const float p = st.send_from[i], gain = st.send_to[i];
        if (gain <= 0.0f && p <= 0.0f) continue;  // adds nothing
        if (ch.sends[i].hw || p != gain) return false;
        if (!sends[i]) continue;
        if (++count[ch.sends[i].pre_fader ? 0 : 1] > FADER_SENDS) return false;
    }
    FaderTerm tl[2 * FADER_SENDS + 1], tr[2 * FADER_SENDS + 1];
    std::size_t m = 0;
    auto add = [&](std::size_t k, float gain, bool post) {
        const bool first = first_into(k, at);
        tl[m] = FaderTerm{sum_left(k, at), gain, post, first};
        tr[m] = FaderTerm{sum_right(k, at), gain, post, first};
        ++m;
    };
    for (const bool pre : {true, false})
        for (std::size_t i = 0; i < sends.size() && i < ch.sends.size(); ++i) {
            const float p = st.send_from[i], gain = st.send_to[i];
            if (ch.sends[i].pre_fader != pre || (gain <= 0.0f && p <= 0.0f) || !sends[i]) continue;
            add(*sends[i], gain, !pre);
        }
    add(route ? *route : Engine::Storage::MASTER_SUM, 1.0f, true);
    const SumLoops& loops = sum_loops();
    float* pair_l = f.into ? st.pre_l.data() : st.out_l.data();
    float* pair_r = f.into ? st.pre_r.data() : st.out_r.data();
    // Nothing reads the faded pair after the sums: it is not kept. A pair
    // left to be read in place is read from the clip's samples.
    const dsp::StripState::Played pl = st.played;
    const float pk_l = pl.l ? loops.played_sums(pl.l, pl.level, b.n, f.to_l, tl, count[0], count[1])
                            : loops.faded_sums(pair_l, b.n, f.to_l, tl, count[0], count[1]);
    const float pk_r = pl.r ? loops.played_sums(pl.r, pl.level, b.n, f.to_r, tr, count[0], count[1])
                            : loops.faded_sums(pair_r, b.n, f.to_r, tr, count[0], count[1]);
    // A peak that is not finite is looked for again in the pair, written.
    if (pl.l && !(std::isfinite(pk_l) && std::isfinite(pk_r))) write_played(st, pair_l, pair_r, b.n);
    st.played = {};
    meter(meter_node, Peaks{finite_peak(pair_l, b.n, pk_l, f.to_l), finite_peak(pair_r, b.n, pk_r, f.to_r)},
          st.gain_reduction);
    return true;
}

// Both steps over the whole block, on this thread.
void Renderer::sum(const NodeRun& nr, bool bus) {
    ready_sums(nr, bus);
    add_sums(nr, bus, whole_block());
}

bool Renderer::first_into(std::size_t k, const SumRange& at) {
    if (at.held[k]) return false;
    at.held[k] = 1;
    return true;
}

void Renderer::settle(std::size_t k, const SumRange& at) {
    if (!first_into(k, at)) return;
    zero(sum_left(k, at) + at.from, at.to - at.from);
    zero(sum_right(k, at) + at.from, at.to - at.from);
}

float* Renderer::sum_left(std::size_t k, const SumRange& at) {
    if (at.part) return at.part->left(k);
    return s.block_sum(k, 0);
}

float* Renderer::sum_right(std::size_t k, const SumRange& at) {
    if (at.part) return at.part->right(k);
    return s.block_sum(k, 1);
}

// The block's hardware sums were cleared with the block; a chunk's own on
// its first addition.
float* Renderer::hw_sum(std::size_t c, const SumRange& at) {
    if (!at.part) return s.hw[c].data();
    float* d = at.part->hw(c);
    if (!at.part->held[ChunkSums::HW_MARK + c]) {
        at.part->held[ChunkSums::HW_MARK + c] = 1;
        zero(d, b.n);
    }
    return d;
}

}  // namespace engine
