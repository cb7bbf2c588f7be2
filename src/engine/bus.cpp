// A bus's job, and the sums of a node's sends and output into buses, the
// master and the hardware outputs: made ready on the node's thread, then
// added to every sum or to a part of them.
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
    settle(k, all_sums());
    take(s.acc_l[k], nr.st->out_l);
    take(s.acc_r[k], nr.st->out_r);
    automation::Values av;
    if (b.plan.bus_automator[k]) av = automation::over_at(b.p.tracks[*b.plan.bus_automator[k]], b.mid, b.spb(b.pos));
    StripArgs a = node_args(b.plan.tracks() + k, av, lane, nr.st);
    strip(a);
}

// Every sum, with the block's marks of the sums written to so far.
SumPart Renderer::all_sums() { return SumPart{s.sum_held.data()}; }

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

// The pads' outputs added into their buses.
void Renderer::pad_buses(dsp::StripState& st, instrument::InstState& inst, const SumPart& at) {
    instrument::PadOutputs* pads = inst.pads();
    if (!pads) return;
    for (std::size_t k = 0; k < pads->bus_count; ++k) {
        const auto& o = pads->bus_outs[k];
        const BusIndex bus = b.plan.bus_of(b.p, o.bus);
        if (!bus) continue;
        const std::size_t m = std::min(b.n, o.frames);
        const float* l = o.left;
        const float* r = o.right;
        if (dsp::Delay* line = st.bus_delay(o.bus, false)) {
            l = line->held_l.data();
            r = line->held_r.data();
        }
        settle(*bus, at);
        for (std::size_t i = 0; i < m; ++i) {
            s.acc_l[*bus][i] += l[i];
            s.acc_r[*bus][i] += r[i];
        }
    }
}

// Whether send i of a node goes through its delay line.
bool Renderer::send_delayed(std::size_t i, BusIndex route, const std::optional<model::HwOut>& hw,
                            const dsp::StripState& st, std::uint64_t delay) const {
    return route && !hw && (delay > 0 || st.send_delays[i].has_rings());
}

// Adds send i of the node into its bus or hardware output, from its delay
// line's held pair when it has one; the gains were set by
// the node's job. Sends that read a pair join `mix`; a mono hardware output
// adds at once, after what `mix` gathered before it.
void Renderer::send_into(Mix& mix, std::size_t i, BusIndex route, const std::optional<model::HwOut>& hw,
                         dsp::StripState& st, const float* l, const float* r, std::uint64_t delay,
                         const SumPart& at) {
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
        for (std::size_t k = 0; k < b.n; ++k) s.hw[c][k] += g.at(k) * 0.5f * (sl[k] + sr_[k]);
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
// lines of its sends and of its pads' outputs, each into its held pair; and
// its additions as terms, in the order `add_sums` makes them, so that
// adding them to each part of the sums looks nothing up again.
void Renderer::ready_sums(const NodeRun& nr, bool bus) {
    const Plan& pl = b.plan;
    const std::uint32_t k = nr.node;
    const model::Channel& ch = bus ? b.p.buses[k].ch : b.p.tracks[k].ch;
    const BusIndex route = bus ? pl.bus_route[k] : pl.track_route[k];
    const std::vector<BusIndex>& sends = bus ? pl.bus_sends[k] : pl.track_sends[k];
    const std::vector<std::uint64_t>& delays = bus ? pl.bus_send_delays[k] : pl.track_send_delays[k];
    dsp::StripState& st = *nr.st;
    for (std::size_t i = 0; i < sends.size() && i < ch.sends.size(); ++i) {
        const std::uint64_t d = i < delays.size() ? delays[i] : 0;
        const bool pre = ch.sends[i].pre_fader;
        if (send_delayed(i, sends[i], ch.sends[i].hw, st, d))
            st.send_delays[i].apply_held(d, send_left(st, pre), send_right(st, pre), b.n);
    }
    const bool pads = !bus && nr.pads;
    if (pads) ready_pads(st, *nr.inst);

    using dsp::StripState;
    st.term_count = 0;
    st.by_hand = pads;
    auto term = [&](float* dst, const float* src, const Ramp* g, std::uint16_t mark) {
        if (st.term_count == StripState::MAX_TERMS) {
            st.by_hand = true;
            return;
        }
        st.terms[st.term_count] = g ? Term(dst, src, *g) : Term(dst, src);
        st.marks[st.term_count++] = mark;
    };
    for (const bool pre : {true, false}) {
        for (std::size_t i = 0; i < sends.size() && i < ch.sends.size(); ++i) {
            const model::SendSlot& snd = ch.sends[i];
            if (snd.pre_fader != pre) continue;
            const std::uint64_t d = i < delays.size() ? delays[i] : 0;
            const float* sl = send_left(st, pre);
            const float* sr_ = send_right(st, pre);
            if (send_delayed(i, sends[i], snd.hw, st, d)) {
                sl = st.send_delays[i].held_l.data();
                sr_ = st.send_delays[i].held_r.data();
            }
            if (st.send_to[i] <= 0.0f && st.send_from[i] <= 0.0f) continue;
            const Ramp g(st.send_from[i], st.send_to[i], b.n);
            if (!snd.hw) {
                if (const BusIndex to = sends[i]) {
                    term(s.acc_l[*to].data(), sl, &g, static_cast<std::uint16_t>(*to));
                    term(s.acc_r[*to].data(), sr_, &g, StripState::SAME_MARK);
                }
            } else if (std::size_t c = snd.hw->ch; snd.hw->stereo) {
                if (c + 1 < HW_CHANNELS) {
                    term(s.hw[c].data(), sl, &g, StripState::NO_MARK);
                    term(s.hw[c + 1].data(), sr_, &g, StripState::NO_MARK);
                }
            } else if (c < HW_CHANNELS) {
                st.by_hand = true;
            }
        }
    }
    term(route ? s.acc_l[*route].data() : s.ml.data(), st.out_l.data(), nullptr,
         static_cast<std::uint16_t>(route ? *route : Engine::Storage::MASTER_SUM));
    term(route ? s.acc_r[*route].data() : s.mr.data(), st.out_r.data(), nullptr, StripState::SAME_MARK);
}

namespace {
// The part a sum belongs to, of `groups`: the master and the hardware
// outputs in the first, the buses spread over the others.
std::uint32_t part_of(std::uint16_t mark, std::uint32_t groups) {
    if (groups <= 1 || mark == dsp::StripState::NO_MARK || mark == Engine::Storage::MASTER_SUM) return 0;
    return 1 + mark % (groups - 1);
}
}  // namespace

// A node's additions to the part's sums, from the terms `ready_sums` made,
// in their order. A node whose additions are not terms alone adds them all
// (the plan splits the sums only where there is none).
void Renderer::add_ready(const NodeRun& nr, bool bus, const SumPart& at) {
    const dsp::StripState& st = *nr.st;
    if (st.by_hand) {
        add_sums(nr, bus, at);
        return;
    }
    Term t[dsp::StripState::MAX_TERMS];
    bool fresh = false, in = true;
    std::size_t count = 0;
    for (std::size_t i = 0; i < st.term_count; ++i) {
        const std::uint16_t mark = st.marks[i];
        if (mark != dsp::StripState::SAME_MARK) in = part_of(mark, at.groups) == at.group;
        if (!in) continue;
        t[count] = st.terms[i];
        if (mark == dsp::StripState::NO_MARK)
            t[count].fresh = false;
        else if (mark == dsp::StripState::SAME_MARK)
            t[count].fresh = fresh;
        else
            t[count].fresh = fresh = first_into(mark, at);
        ++count;
    }
    if (count > 0) sum_loops().mix(t, count, b.n);
}

// A track's or bus's sends and output, added where they go in one pass:
// pre-fader sends, post-fader sends, the output; then its pads' own bus
// outputs. `ready_sums` ran before. (The way for nodes whose
// additions are not terms alone.)
void Renderer::add_sums(const NodeRun& nr, bool bus, const SumPart& at) {
    const Plan& pl = b.plan;
    const std::uint32_t k = nr.node;
    const model::Channel& ch = bus ? b.p.buses[k].ch : b.p.tracks[k].ch;
    const BusIndex route = bus ? pl.bus_route[k] : pl.track_route[k];
    const std::vector<BusIndex>& sends = bus ? pl.bus_sends[k] : pl.track_sends[k];
    const std::vector<std::uint64_t>& delays = bus ? pl.bus_send_delays[k] : pl.track_send_delays[k];
    dsp::StripState& st = *nr.st;
    {
        Mix mix(b.n);
        for (const bool pre : {true, false}) {
            for (std::size_t i = 0; i < sends.size() && i < ch.sends.size(); ++i) {
                const model::SendSlot& snd = ch.sends[i];
                if (snd.pre_fader != pre) continue;
                const std::uint64_t d = i < delays.size() ? delays[i] : 0;
                send_into(mix, i, sends[i], snd.hw, st, send_left(st, pre), send_right(st, pre), d, at);
            }
        }
        const bool first = first_into(route ? *route : Engine::Storage::MASTER_SUM, at);
        mix.add(Term(route ? s.acc_l[*route].data() : s.ml.data(), st.out_l.data(), first));
        mix.add(Term(route ? s.acc_r[*route].data() : s.mr.data(), st.out_r.data(), first));
    }
    if (!bus && nr.pads) pad_buses(st, *nr.inst, at);
}

// Both steps over the whole block, on this thread.
void Renderer::sum(const NodeRun& nr, bool bus) {
    ready_sums(nr, bus);
    add_ready(nr, bus, all_sums());
}

bool Renderer::first_into(std::size_t k, const SumPart& at) {
    if (at.held[k]) return false;
    at.held[k] = 1;
    return true;
}

void Renderer::settle(std::size_t k, const SumPart& at) {
    if (!first_into(k, at)) return;
    float* l = k == Engine::Storage::MASTER_SUM ? s.ml.data() : s.acc_l[k].data();
    float* r = k == Engine::Storage::MASTER_SUM ? s.mr.data() : s.acc_r[k].data();
    zero(l, b.n);
    zero(r, b.n);
}

}  // namespace engine
