// A bus's job, and the sums of a node's sends and output into buses, the
// master and the hardware outputs.
#include "engine/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace engine {

void Renderer::bus_job(NodeRun& nr, Lane& lane) {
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
    settle(k);
    take(s.acc_l[k], nr.st->out_l);
    take(s.acc_r[k], nr.st->out_r);
    automation::Values av;
    if (b.plan.bus_automator[k]) av = automation::over_at(b.p.tracks[*b.plan.bus_automator[k]], b.mid, b.spb(b.pos));
    StripArgs a = node_args(b.plan.tracks() + k, av, lane, nr.st);
    strip(a);
}

// Drum pads that play straight into buses, through a delay line where
// the bus's input is held back.
void Renderer::pad_buses(dsp::StripState& st, instrument::InstState& inst) {
    instrument::PadOutputs* pads = inst.pads();
    if (!pads) return;
    for (std::size_t k = 0; k < pads->bus_count; ++k) {
        const auto& o = pads->bus_outs[k];
        const BusIndex bus = b.plan.bus_of(b.p, o.bus);
        if (!bus) continue;
        const std::size_t m = std::min(b.n, o.frames);
        const std::uint64_t lat = b.plan.bus_in_latency[*bus];
        const float* l = o.left;
        const float* r = o.right;
        if (dsp::Delay* line = st.bus_delay(o.bus, lat > 0)) {
            std::copy_n(o.left, m, st.scratch_l.data());
            std::copy_n(o.right, m, st.scratch_r.data());
            line->apply(lat, st.scratch_l.data(), st.scratch_r.data(), m);
            l = st.scratch_l.data();
            r = st.scratch_r.data();
        }
        settle(*bus);
        for (std::size_t i = 0; i < m; ++i) {
            s.acc_l[*bus][i] += l[i];
            s.acc_r[*bus][i] += r[i];
        }
    }
}

// Adds send i of the node into its bus or hardware output, through the
// send's delay line; the gains were set by the node's job. Sends that read
// the node's pair as it is join `mix`; the others add at once, after what
// `mix` gathered before them.
void Renderer::send_into(Mix& mix, std::size_t i, BusIndex route, const std::optional<model::HwOut>& hw,
                         dsp::StripState& st, const float* l, const float* r, std::size_t n, std::uint64_t delay) {
    const float p = st.send_from[i];
    const float gain = st.send_to[i];
    const float* sl = l;
    const float* sr_ = r;
    const bool delayed = route && !hw && (delay > 0 || st.send_delays[i].has_rings());
    if (delayed) {
        // The scratch pair is the strip's one: its sum is made before another send takes it.
        mix.flush();
        std::copy_n(l, n, st.scratch_l.data());
        std::copy_n(r, n, st.scratch_r.data());
        st.send_delays[i].apply(delay, st.scratch_l.data(), st.scratch_r.data(), n);
        sl = st.scratch_l.data();
        sr_ = st.scratch_r.data();
    }
    if (gain <= 0.0f && p <= 0.0f) return;
    const Ramp g(p, gain, n);
    if (!hw) {
        if (route) {
            const bool first = first_into(*route);
            mix.add(Term(s.acc_l[*route].data(), sl, g, first));
            mix.add(Term(s.acc_r[*route].data(), sr_, g, first));
        }
    } else if (std::size_t c = hw->ch; hw->stereo) {
        if (c + 1 < HW_CHANNELS) {
            mix.add(Term(s.hw[c].data(), sl, g));
            mix.add(Term(s.hw[c + 1].data(), sr_, g));
        }
    } else if (c < HW_CHANNELS) {
        mix.flush();
        for (std::size_t k = 0; k < n; ++k) s.hw[c][k] += g.at(k) * 0.5f * (sl[k] + sr_[k]);
    }
    if (delayed) mix.flush();
}

// A track's or bus's sends and output, added where they go in one pass:
// pre-fader sends, post-fader sends, the output; then its pads' own bus
// outputs.
void Renderer::sum(const NodeRun& nr, bool bus) {
    const Plan& pl = b.plan;
    const std::uint32_t k = nr.node;
    const model::Channel& ch = bus ? b.p.buses[k].ch : b.p.tracks[k].ch;
    const BusIndex route = bus ? pl.bus_route[k] : pl.track_route[k];
    const std::vector<BusIndex>& sends = bus ? pl.bus_sends[k] : pl.track_sends[k];
    const std::vector<std::uint64_t>& delays = bus ? pl.bus_send_delays[k] : pl.track_send_delays[k];
    dsp::StripState& st = *nr.st;
    const std::size_t n = b.n;
    {
        Mix mix(n);
        for (const bool pre : {true, false}) {
            const float* l = pre ? st.pre_l.data() : st.post_copied ? st.post_l.data() : st.out_l.data();
            const float* r = pre ? st.pre_r.data() : st.post_copied ? st.post_r.data() : st.out_r.data();
            for (std::size_t i = 0; i < sends.size() && i < ch.sends.size(); ++i) {
                const model::SendSlot& snd = ch.sends[i];
                if (snd.pre_fader != pre) continue;
                const std::uint64_t d = i < delays.size() ? delays[i] : 0;
                send_into(mix, i, sends[i], snd.hw, st, l, r, n, d);
            }
        }
        const bool first = first_into(route ? *route : Engine::Storage::MASTER_SUM);
        mix.add(Term(route ? s.acc_l[*route].data() : s.ml.data(), st.out_l.data(), first));
        mix.add(Term(route ? s.acc_r[*route].data() : s.mr.data(), st.out_r.data(), first));
    }
    if (!bus && nr.pads) pad_buses(st, *nr.inst);
}

bool Renderer::first_into(std::size_t k) {
    if (s.sum_held[k]) return false;
    s.sum_held[k] = 1;
    return true;
}

void Renderer::settle(std::size_t k) {
    if (!first_into(k)) return;
    float* l = k == Engine::Storage::MASTER_SUM ? s.ml.data() : s.acc_l[k].data();
    float* r = k == Engine::Storage::MASTER_SUM ? s.mr.data() : s.acc_r[k].data();
    zero(l, b.n);
    zero(r, b.n);
}

}  // namespace engine
