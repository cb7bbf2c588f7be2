#include "instruments/ferrovox/osc.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "instruments/ferrovox/kernels.hpp"
#include "sound/synth_math.hpp"
#include "instruments/ferrovox/wavetable.hpp"

namespace synth {

namespace {

using kern::frac;

// The read phase: stored phase plus offset, brought into [0, 1]. Anything
// not finite reads as phase 0.
inline double read_phase(double p, double offset) {
    const double n = p + offset;
    if (n >= 0.0 && n < 2.0) return n >= 1.0 ? n - 1.0 : n;  // the usual case, the same value as below
    double q = frac(n);
    if (q < 0.0) q += 1.0;
    return q >= 0.0 ? q : 0.0;
}

// Moves a phase on by inc; a phase that is no longer finite starts again at 0.
inline double advance(double p, double inc) {
    const double m = p + inc;
    if (m >= 0.0 && m < 2.0) return m >= 1.0 ? m - 1.0 : m;  // the usual case, the same value as below
    const double n = frac(m);
    return std::isfinite(n) ? n : 0.0;
}

// One frame of a level, read at cycle position q with linear interpolation.
inline double read_frame(const float* cycle, double q) {
    const double y = q * static_cast<double>(wavetable::SIZE);
    const double fy = std::floor(y);
    const std::size_t i = static_cast<std::size_t>(fy);
    const double a = y - fy;
    const double e0 = cycle[i % wavetable::SIZE];
    const double e1 = cycle[(i + 1) % wavetable::SIZE];
    return e0 + a * (e1 - e0);
}

double table_sample(unsigned table, double inc, double pos, double q) {
    const std::size_t t = table < wavetable::TABLES ? table : wavetable::TABLES - 1;
    const double p = pos > 0.0 ? (pos < 1.0 ? pos : 1.0) : 0.0;  // not-a-number plays frame 0
    const double x = p * static_cast<double>(wavetable::FRAMES - 1);
    const std::size_t f = std::min(static_cast<std::size_t>(x), wavetable::FRAMES - 2);
    const double b = x - static_cast<double>(f);
    const std::size_t m = wavetable::level_for(inc);
    const float* store = wavetable::tables().data();
    const double s0 = read_frame(store + wavetable::index(t, f, m, 0), q);
    const double s1 = read_frame(store + wavetable::index(t, f + 1, m, 0), q);
    return s0 + b * (s1 - s0);
}

// table_sample over n samples: the level is worked out again only when the
// increment changes, the store is looked up once, and the read positions
// (never negative) are split by conversion instead of floor.
void table_run(unsigned table, const double* inc, const double* pos, const double* q, double* out, std::size_t n) {
    const std::size_t t = table < wavetable::TABLES ? table : wavetable::TABLES - 1;
    const float* store = wavetable::tables().data();
    double last_inc = std::numeric_limits<double>::quiet_NaN();
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(inc[i] == last_inc)) {
            last_inc = inc[i];
            m = wavetable::level_for(last_inc);
        }
        const double pi = pos[i];
        const double p = pi > 0.0 ? (pi < 1.0 ? pi : 1.0) : 0.0;  // not-a-number plays frame 0
        const double x = p * static_cast<double>(wavetable::FRAMES - 1);
        const std::size_t f = std::min(static_cast<std::size_t>(x), wavetable::FRAMES - 2);
        const double b = x - static_cast<double>(f);
        // q is in [0, 1], so y is in [0, SIZE] and its floor is its whole part.
        const double y = q[i] * static_cast<double>(wavetable::SIZE);
        const std::size_t k = static_cast<std::size_t>(y);
        const double a = y - static_cast<double>(k);
        const std::size_t k0 = k % wavetable::SIZE, k1 = (k + 1) % wavetable::SIZE;
        const float* c0 = store + wavetable::index(t, f, m, 0);
        const float* c1 = store + wavetable::index(t, f + 1, m, 0);
        const double e00 = c0[k0], e01 = c0[k1], e10 = c1[k0], e11 = c1[k1];
        const double s0 = e00 + a * (e01 - e00);
        const double s1 = e10 + a * (e11 - e10);
        out[i] = s0 + b * (s1 - s0);
    }
}

}  // namespace

double blep(double p, double dt) {
    if (p < dt) {
        return math::poly::blep_after(p / dt);
    }
    if (p > 1.0 - dt) {
        return math::poly::blep_before((p - 1.0) / dt);
    }
    return 0.0;
}

template <class M>
OscOut OscState::step(Wave wave, unsigned table, double inc, double pw, double detune, double offset, double pos) {
    OscOut out;
    if (wave == Wave::Hypersaw) {
        double sum = 0.0;
        for (std::size_t k = 0; k < phase.size(); ++k) {
            const double ik = (detune * HYPER_DETUNE[k] + 1.0) * inc;
            const double p = phase[k];
            sum += (2.0 * p - 1.0) - blep(p, ik);
            phase[k] = advance(p, ik);
        }
        out.sample = 0.3 * sum;
        const double centre = phase[3];
        if (centre < inc) {
            out.wrapped = true;
            out.frac = centre / inc;
        }
        return out;
    }

    const double q = read_phase(phase[0], offset);
    switch (wave) {
        case Wave::Saw:
            out.sample = (2.0 * q - 1.0) - blep(q, inc);
            break;
        case Wave::Pulse: {
            const double w = pw > 0.05 ? (pw < 0.95 ? pw : 0.95) : 0.05;  // not-a-number plays 0.05
            double q2 = frac(q - w);
            if (q2 < 0.0) q2 += 1.0;
            out.sample = (q < w ? 1.0 : -1.0) + blep(q, inc) - blep(q2, inc);
            break;
        }
        case Wave::Triangle:
            out.sample = 1.0 - 2.0 * std::abs(2.0 * q - 1.0);
            break;
        case Wave::Sine:
            out.sample = M::sin_cycles(q);
            break;
        default:
            out.sample = table_sample(table, inc, pos, q);
            break;
    }

    const double n = phase[0] + inc;
    out.wrapped = n >= 1.0;
    phase[0] = advance(phase[0], inc);
    if (out.wrapped) out.frac = phase[0] / inc;
    return out;
}

template OscOut OscState::step<math::Exact>(Wave, unsigned, double, double, double, double, double);
template OscOut OscState::step<math::Fast>(Wave, unsigned, double, double, double, double, double);

void OscState::run(const kern::Kernels& kn, Wave wave, unsigned table, const double* inc, const double* pw,
                   const double* detune, const double* offset, const double* pos, std::size_t n, double* out,
                   double* wrap, const double* sync, double* q, double* t) {
    if (wave == Wave::Hypersaw) {
        for (std::size_t i = 0; i < n; ++i) out[i] = 0.0;
        for (std::size_t k = 0; k < phase.size(); ++k) {
            double ph = phase[k];
            for (std::size_t i = 0; i < n; ++i) {
                if (k == 0 && sync && sync[i] >= 0.0) ph = inc[i] * sync[i];
                const double ik = (detune[i] * HYPER_DETUNE[k] + 1.0) * inc[i];
                t[i] = ik;
                q[i] = ph;
                ph = advance(ph, ik);
                if (k == 3 && wrap) wrap[i] = ph < inc[i] ? ph / inc[i] : -1.0;
            }
            phase[k] = ph;
            kn.saw(q, t, t, n);
            for (std::size_t i = 0; i < n; ++i) out[i] += t[i];
        }
        for (std::size_t i = 0; i < n; ++i) out[i] = 0.3 * out[i];
        return;
    }

    double ph = phase[0];
    for (std::size_t i = 0; i < n; ++i) {
        if (sync && sync[i] >= 0.0) ph = inc[i] * sync[i];
        q[i] = ph;
        const bool wrapped = ph + inc[i] >= 1.0;
        ph = advance(ph, inc[i]);
        if (wrap) wrap[i] = wrapped ? ph / inc[i] : -1.0;
    }
    phase[0] = ph;
    shape(kn, wave, table, inc, pw, offset, pos, q, n, out);
}

namespace {

// The phase steps of `pair_phases` without sync for phases and increments
// in [0, 1): every sum of a phase and its increment then lies in [0, 2), so
// `advance` takes its usual case on every sample and the phases stay in
// [0, 1) (the same values). The wrap is a branch rather than a select: only
// the addition is left in the chain from one sample's phase to the next.
template <bool with_sub>
inline void pair_steps(double& pa_io, double& pb_io, double& ps_io, const double* inc_a, const double* inc_b,
                       std::size_t n, double* start_a, double* start_b, double* sub_out) {
    double pa = pa_io, pb = pb_io, ps = ps_io;
    for (std::size_t i = 0; i < n; ++i) {
        const double ia = inc_a[i], ib = inc_b[i];
        start_a[i] = pa;
        start_b[i] = pb;
        pa += ia;
        if (pa >= 1.0) [[unlikely]] {
            asm volatile("");
            pa -= 1.0;
        }
        pb += ib;
        if (pb >= 1.0) [[unlikely]] {
            asm volatile("");
            pb -= 1.0;
        }
        if constexpr (with_sub) {
            ps += 0.5 * ia;
            if (ps >= 1.0) [[unlikely]] {
                asm volatile("");
                ps -= 1.0;
            }
            sub_out[i] = ps;
        }
    }
    pa_io = pa;
    pb_io = pb;
    ps_io = ps;
}

inline bool in_cycle(double p) { return p >= 0.0 && p < 1.0; }

}  // namespace

void OscState::pair_phases(OscState& a, OscState& b, const double* inc_a, const double* inc_b, bool sync,
                           std::size_t n, double* start_a, double* start_b, double* sub, double* sub_out) {
    double pa = a.phase[0], pb = b.phase[0];
    double ps = sub ? *sub : 0.0;
#ifndef NDEBUG
    for (std::size_t i = 0; i < n; ++i) assert(in_cycle(inc_a[i]) && in_cycle(inc_b[i]));
#endif
    if (!sync && in_cycle(pa) && in_cycle(pb) && in_cycle(ps)) {
        if (sub)
            pair_steps<true>(pa, pb, ps, inc_a, inc_b, n, start_a, start_b, sub_out);
        else
            pair_steps<false>(pa, pb, ps, inc_a, inc_b, n, start_a, start_b, sub_out);
        a.phase[0] = pa;
        b.phase[0] = pb;
        if (sub) *sub = ps;
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double ia = inc_a[i], ib = inc_b[i];
        start_a[i] = pa;
        const bool wrapped = pa + ia >= 1.0;
        pa = advance(pa, ia);
        if (sync && wrapped) pb = ib * (pa / ia);
        start_b[i] = pb;
        pb = advance(pb, ib);
        if (sub) {
            const double m = ps + 0.5 * ia;
            ps = (m >= 0.0 && m < 2.0) ? (m >= 1.0 ? m - 1.0 : m) : frac(m);
            sub_out[i] = ps;
        }
    }
    a.phase[0] = pa;
    b.phase[0] = pb;
    if (sub) *sub = ps;
}

void OscState::shape(const kern::Kernels& kn, Wave wave, unsigned table, const double* inc, const double* pw,
                     const double* offset, const double* pos, double* q, std::size_t n, double* out) {
    // Without an offset the read phases are the phases the steps left, which
    // are in [0, 1) already: read_phase would give each back unchanged.
    if (offset)
        for (std::size_t i = 0; i < n; ++i) q[i] = read_phase(q[i], offset[i]);
    switch (wave) {
        case Wave::Saw: kn.saw(q, inc, out, n); break;
        case Wave::Pulse: kn.pulse(q, inc, pw, out, n); break;
        case Wave::Triangle:
            for (std::size_t i = 0; i < n; ++i) out[i] = 1.0 - 2.0 * std::abs(2.0 * q[i] - 1.0);
            break;
        case Wave::Sine: kn.sin_cycles(q, out, n); break;
        default: table_run(table, inc, pos, q, out, n); break;
    }
}

OscOut OscState::tick(Wave wave, unsigned table, double inc, double pw, double detune, double offset, double pos) {
    return step<math::Fast>(wave, table, inc, pw, detune, offset, pos);
}

}  // namespace synth
