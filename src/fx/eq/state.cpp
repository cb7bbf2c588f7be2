// The running EQ: gliding band filters, pass-band fades, output gain and a
// whole-EQ crossfade into a bit-exact pass-through when nothing is to do.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "fx/eq/cascade.hpp"
#include "fx/eq/eq.hpp"
#include "sound/cpu.hpp"

namespace eq {

namespace {

bool gain_kind(Kind k) { return k == Kind::LowShelf || k == Kind::Bell || k == Kind::HighShelf; }

// Memory values that are not finite or below 1e-30 become 0.
inline double flushed(double v) {
    const double a = std::abs(v);
    return (a >= 1e-30 && a < std::numeric_limits<double>::infinity()) ? v : 0.0;
}

void flush(BandState& b) {
    for (auto& ch : b.mem)
        for (double& v : ch) v = flushed(v);
}

void clear(BandState& b) {
    for (auto& ch : b.mem) ch.fill(0.0);
}

void reset(oversample::Oversampler& o) {
    std::fill(o.up_chain.last_in.begin(), o.up_chain.last_in.end(), 0.0);
    std::fill(o.up_chain.last_out.begin(), o.up_chain.last_out.end(), 0.0);
    std::fill(o.down_chain.last_in.begin(), o.down_chain.last_in.end(), 0.0);
    std::fill(o.down_chain.last_out.begin(), o.down_chain.last_out.end(), 0.0);
}

struct Targets {
    double f, g, q;
    bool active;
};

Targets targets(const Eq& e, const Band& b) {
    Targets t;
    t.active = e.on && b.on;
    const double hz = std::isfinite(b.hz) ? std::clamp(static_cast<double>(b.hz), 10.0, 1e6) : 1000.0;
    t.f = std::log2(hz / 1000.0);
    const double db = std::isfinite(b.db) ? std::clamp(static_cast<double>(b.db), -96.0, 96.0) : 0.0;
    t.g = (t.active && gain_kind(b.kind)) ? db : 0.0;
    t.q = std::isfinite(b.q) ? std::clamp(static_cast<double>(b.q), 0.1, 24.0) : 0.9;
    return t;
}

// Runs x through the band's sections for one channel, one sample.
inline double filter(BandState& b, std::size_t ch, double x) {
    double* m = b.mem[ch].data();
    for (std::size_t k = 0; k < b.count; ++k) {
        const Section& s = b.sec[k];
        const double y = s.b0 * x + m[2 * k];
        m[2 * k] = m[2 * k + 1] + s.b1 * x - s.a1 * y;
        m[2 * k + 1] = s.b2 * x - s.a2 * y;
        x = y;
    }
    return x;
}

// Whether every value is finite (a NaN or an infinity makes the sum one of them).
bool all_finite(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += x[i] * 0.0;
    return sum == 0.0;
}

void push_history(std::array<float, 128>& h, const float* x, std::size_t n) {
    if (n >= h.size()) {
        std::copy(x + n - h.size(), x + n, h.begin());
    } else {
        std::copy(h.begin() + static_cast<std::ptrdiff_t>(n), h.end(), h.begin());
        std::copy(x, x + n, h.end() - static_cast<std::ptrdiff_t>(n));
    }
}


// Runs both channels of a span through the sections of the given bands, in
// band order. Groups of up to eight sections go over the span together, each
// sample through the whole group before the next: the sections' recursions
// are independent of one another, so the core overlaps them instead of
// waiting on one section's chain sample after sample. Both channels share
// the vector lanes. Every value goes through the same multiplies and adds in
// the same order as a section run alone, so the result is the same to the bit.
void run_cascade_plain(BandState* const* bands, std::size_t count, double* wl, double* wr, std::size_t n) {
    using v2 = double __attribute__((vector_size(16)));
    struct Coefs {
        v2 b0, b1, b2, a1, a2;
    };
    constexpr std::size_t GROUP = 8;
    Coefs c[GROUP];
    v2 s1[GROUP], s2[GROUP];
    BandState* owner[GROUP];
    std::size_t index[GROUP];
    std::size_t g = 0;
    auto pass = [&] {
        for (std::size_t i = 0; i < n; ++i) {
            v2 x = {wl[i], wr[i]};
            for (std::size_t k = 0; k < g; ++k) {
                const v2 y = c[k].b0 * x + s1[k];
                s1[k] = s2[k] + c[k].b1 * x - c[k].a1 * y;
                s2[k] = c[k].b2 * x - c[k].a2 * y;
                x = y;
            }
            wl[i] = x[0];
            wr[i] = x[1];
        }
        for (std::size_t k = 0; k < g; ++k) {
            auto& m = owner[k]->mem;
            const std::size_t j = 2 * index[k];
            m[0][j] = s1[k][0];
            m[1][j] = s1[k][1];
            m[0][j + 1] = s2[k][0];
            m[1][j + 1] = s2[k][1];
        }
        g = 0;
    };
    for (std::size_t bi = 0; bi < count; ++bi) {
        BandState& b = *bands[bi];
        for (std::size_t k = 0; k < b.count; ++k) {
            const Section& s = b.sec[k];
            c[g].b0 = v2{s.b0, s.b0};
            c[g].b1 = v2{s.b1, s.b1};
            c[g].b2 = v2{s.b2, s.b2};
            c[g].a1 = v2{s.a1, s.a1};
            c[g].a2 = v2{s.a2, s.a2};
            s1[g] = v2{b.mem[0][2 * k], b.mem[1][2 * k]};
            s2[g] = v2{b.mem[0][2 * k + 1], b.mem[1][2 * k + 1]};
            owner[g] = &b;
            index[g] = k;
            if (++g == GROUP) pass();
        }
    }
    if (g > 0) pass();
}

#if defined(__x86_64__)
// The same sections two to a register: lanes (section 2k left, right,
// section 2k + 1 left, right). Section j works on sample t - j at step t,
// so each takes what the section before it gave one step earlier, and all
// the sections of a group advance together. The first and last steps of a
// span, where some sections have no sample yet or none left, keep those
// sections' memory as it was. Each lane does a section's products and sums
// in its own order, unfused, so the bits are those of the plain loop.
using Quad = double __attribute__((vector_size(32)));
using Mask = long long __attribute__((vector_size(32)));

struct Pair2 {
    Quad b0, b1, b2, a1, a2;
};

template <std::size_t P>
__attribute__((target("avx2"), always_inline)) inline void wave_step(const Pair2* c, Quad* s1, Quad* s2, Quad* out,
                                                                     double xl, double xr, bool masked,
                                                                     std::ptrdiff_t t, std::ptrdiff_t n) {
    Quad in[P];
    in[0] = Quad{xl, xr, out[0][0], out[0][1]};
    for (std::size_t k = 1; k < P; ++k) in[k] = Quad{out[k - 1][2], out[k - 1][3], out[k][0], out[k][1]};
    for (std::size_t k = 0; k < P; ++k) {
        const Quad x = in[k];
        const Quad y = c[k].b0 * x + s1[k];
        const Quad n1 = s2[k] + c[k].b1 * x - c[k].a1 * y;
        const Quad n2 = c[k].b2 * x - c[k].a2 * y;
        if (masked) {
            // Section j has a sample at this step when 0 <= t - j < n.
            const auto j = static_cast<std::ptrdiff_t>(2 * k);
            const bool a = t - j >= 0 && t - j < n, b = t - j - 1 >= 0 && t - j - 1 < n;
            const Mask m = {a ? -1LL : 0LL, a ? -1LL : 0LL, b ? -1LL : 0LL, b ? -1LL : 0LL};
            s1[k] = m ? n1 : s1[k];
            s2[k] = m ? n2 : s2[k];
        } else {
            s1[k] = n1;
            s2[k] = n2;
        }
        out[k] = y;
    }
}

// One group of 2P sections over the span; with `odd` the last section is a
// spare whose lanes are not read, and the output comes from the one before.
template <std::size_t P, bool odd>
__attribute__((target("avx2"))) void wave_group(const Pair2* c, Quad* s1, Quad* s2, double* wl, double* wr,
                                                std::size_t n) {
    Quad out[P] = {};
    const auto N = static_cast<std::ptrdiff_t>(n);
    const auto lag = static_cast<std::ptrdiff_t>(odd ? 2 * P - 2 : 2 * P - 1);
    constexpr std::size_t lane = odd ? 0 : 2;
    const std::ptrdiff_t steps = N + lag;
    std::ptrdiff_t t = 0;
    // The first steps, while the later sections wait for their first sample.
    for (; t < std::min(lag, steps); ++t)
        wave_step<P>(c, s1, s2, out, t < N ? wl[t] : 0.0, t < N ? wr[t] : 0.0, true, t, N);
    // Every section has its sample.
    for (; t < N; ++t) {
        wave_step<P>(c, s1, s2, out, wl[t], wr[t], false, t, N);
        wl[t - lag] = out[P - 1][lane];
        wr[t - lag] = out[P - 1][lane + 1];
    }
    // The last steps, while the later sections finish the span.
    for (; t < steps; ++t) {
        wave_step<P>(c, s1, s2, out, 0.0, 0.0, true, t, N);
        wl[t - lag] = out[P - 1][lane];
        wr[t - lag] = out[P - 1][lane + 1];
    }
}

__attribute__((target("avx2"))) void run_cascade_wide(BandState* const* bands, std::size_t count, double* wl,
                                                      double* wr, std::size_t n) {
    constexpr std::size_t GROUP = 8;  // sections, four registers
    const Section* sec[GROUP];
    double* mem[GROUP][2];
    std::size_t g = 0;
    auto pass = [&] {
        // Pad to whole pairs with a spare section (its output is not read).
        static const Section through{};
        double spare[2][2] = {};
        const std::size_t used = g;
        while (g % 2 != 0) {
            sec[g] = &through;
            mem[g][0] = spare[0];
            mem[g][1] = spare[1];
            ++g;
        }
        Pair2 c[GROUP / 2];
        Quad s1[GROUP / 2], s2[GROUP / 2];
        const std::size_t P = g / 2;
        for (std::size_t k = 0; k < P; ++k) {
            const Section& a = *sec[2 * k];
            const Section& b = *sec[2 * k + 1];
            c[k] = Pair2{Quad{a.b0, a.b0, b.b0, b.b0}, Quad{a.b1, a.b1, b.b1, b.b1}, Quad{a.b2, a.b2, b.b2, b.b2},
                         Quad{a.a1, a.a1, b.a1, b.a1}, Quad{a.a2, a.a2, b.a2, b.a2}};
            s1[k] = Quad{mem[2 * k][0][0], mem[2 * k][1][0], mem[2 * k + 1][0][0], mem[2 * k + 1][1][0]};
            s2[k] = Quad{mem[2 * k][0][1], mem[2 * k][1][1], mem[2 * k + 1][0][1], mem[2 * k + 1][1][1]};
        }
        const bool odd = used != g;
        switch (P * 2 + (odd ? 1 : 0)) {
            case 2: wave_group<1, false>(c, s1, s2, wl, wr, n); break;
            case 3: wave_group<1, true>(c, s1, s2, wl, wr, n); break;
            case 4: wave_group<2, false>(c, s1, s2, wl, wr, n); break;
            case 5: wave_group<2, true>(c, s1, s2, wl, wr, n); break;
            case 6: wave_group<3, false>(c, s1, s2, wl, wr, n); break;
            case 7: wave_group<3, true>(c, s1, s2, wl, wr, n); break;
            case 8: wave_group<4, false>(c, s1, s2, wl, wr, n); break;
            default: wave_group<4, true>(c, s1, s2, wl, wr, n); break;
        }
        for (std::size_t k = 0; k < P; ++k)
            for (std::size_t h = 0; h < 2; ++h) {
                const std::size_t j = 2 * k + h;
                if (j >= used) continue;
                mem[j][0][0] = s1[k][2 * h];
                mem[j][1][0] = s1[k][2 * h + 1];
                mem[j][0][1] = s2[k][2 * h];
                mem[j][1][1] = s2[k][2 * h + 1];
            }
        g = 0;
    };
    // A section's memory pair (s1, s2) of one channel lives at mem[ch][2k].
    for (std::size_t bi = 0; bi < count; ++bi) {
        BandState& b = *bands[bi];
        for (std::size_t k = 0; k < b.count; ++k) {
            sec[g] = &b.sec[k];
            mem[g][0] = &b.mem[0][2 * k];
            mem[g][1] = &b.mem[1][2 * k];
            if (++g == GROUP) pass();
        }
    }
    if (g > 0) pass();
}

const bool kWideCascade = cpu::avx2();
#endif

}  // namespace

void run_cascade(BandState* const* bands, std::size_t count, double* wl, double* wr, std::size_t n, bool wide) {
#if defined(__x86_64__)
    if (wide && kWideCascade) {
        run_cascade_wide(bands, count, wl, wr, n);
        return;
    }
#endif
    run_cascade_plain(bands, count, wl, wr, n);
}

EqState EqState::make() {
    EqState s;
    s.bands.reserve(MAX_BANDS);
    for (auto& o : s.os) o = oversample::Oversampler::make();
    s.work_l.assign(2 * CHUNK, 0.0);
    s.work_r.assign(2 * CHUNK, 0.0);
    s.dry_l.assign(CHUNK, 0.0f);
    s.dry_r.assign(CHUNK, 0.0f);
    return s;
}

void EqState::recompute(BandState& b, Kind kind, double rate) {
    b.kind = kind;
    b.count = band_sections(kind, b.slope, b.sec, rate, 1000.0 * std::exp2(b.f2), b.g2, b.q2);
}

void EqState::process(const Eq& settings, float* left, float* right, std::size_t n, float sample_rate) {
    passing = false;
    // A state made by default construction has no buffers: leave the audio alone.
    if (work_l.size() < 2 * CHUNK || dry_l.size() < CHUNK || bands.capacity() < MAX_BANDS) return;
    if (!(sample_rate >= 1000.0f) || !std::isfinite(sample_rate)) return;
    for (std::size_t at = 0; at < n; at += CHUNK) {
        const std::size_t m = std::min(CHUNK, n - at);
        run(settings, left + at, right + at, m, sample_rate);
    }
}

namespace {

double out_target_of(const Eq& e) {
    // 10^0 is 1 exactly: the usual setting costs no power.
    if (!e.on || e.out_db == 0.0f || !std::isfinite(e.out_db)) return 1.0;
    return std::pow(10.0, std::clamp(static_cast<double>(e.out_db), -96.0, 96.0) / 20.0);
}

}  // namespace

bool EqState::idle(const Eq& e, double out_target) const {
    if (!(std::abs(out_target - out_gain) < 1e-9 && std::abs(out_gain - 1.0) < 1e-12)) return false;
    const std::size_t nb = std::min(e.bands.size(), MAX_BANDS);
    for (std::size_t i = 0; i < nb; ++i) {
        const Band& sb = e.bands[i];
        const BandState& b = bands[i];
        const bool active = e.on && sb.on;
        const bool still = gain_kind(sb.kind) ? (!active || std::abs(sb.db) < 1e-9) && std::abs(b.g2) < 1e-4 && b.fade == 0.0
                                              : !active && b.fade == 0.0;
        if (!still) return false;
    }
    return true;
}

bool EqState::pass_scaled(const Eq& e, float sample_rate, const float* left, const float* right, float level,
                          std::size_t n, bool unchanged) {
    if (n > CHUNK) return false;
    if (!(unchanged && passing)) {
        passing = false;
        const Next what = next(e, sample_rate);
        if (what == Next::Untouched) return true;
        if (what == Next::Processed) return false;
        passing = true;
    }
    // As `run` passes a block it has nothing to do with.
    if (!rested) {
        for (auto& b : bands) clear(b);
        rested = true;
    }
    for (std::size_t side = 0; side < 2; ++side) {
        std::array<float, 128>& hs = hist[side];
        const float* x = side == 0 ? left : right;
        const std::size_t m = std::min(n, hs.size());
        std::copy(hs.begin() + static_cast<std::ptrdiff_t>(m), hs.end(), hs.begin());
        for (std::size_t i = 0; i < m; ++i) hs[hs.size() - m + i] = 0.0f + level * x[n - m + i];
    }
    hist_known = false;
    return true;
}

EqState::Next EqState::next(const Eq& e, float sample_rate) const {
    if (work_l.size() < 2 * CHUNK || dry_l.size() < CHUNK || bands.capacity() < MAX_BANDS) return Next::Untouched;
    if (!(sample_rate >= 1000.0f) || !std::isfinite(sample_rate)) return Next::Untouched;
    const double h = e.hq ? 2.0 * static_cast<double>(sample_rate) : static_cast<double>(sample_rate);
    if (fresh || std::min(e.bands.size(), MAX_BANDS) != bands.size() || h != rate) return Next::Processed;
    if (wet != 0.0 || !idle(e, out_target_of(e))) return Next::Processed;
    return Next::Passed;
}

bool EqState::at_rest(const Eq& e, float sample_rate) const {
    const Next what = next(e, sample_rate);
    if (what == Next::Untouched) return true;
    if (what == Next::Processed || !rested) return false;
    if (!hist_known) {
        std::uint32_t bits = 0;
        for (const auto& side : hist)
            for (const float v : side) bits |= std::bit_cast<std::uint32_t>(v);
        hist_zero = bits == 0;
        hist_known = true;
    }
    return hist_zero;
}

namespace {

using BandTargets = std::array<Targets, EqState::MAX_BANDS>;

// A first block, another band count or another rate: every band starts
// where its settings are.
void restart(EqState& st, const Eq& e, std::size_t nb, double h, double out_target) {
    st.rate = h;
    st.bands.resize(nb);  // within the reserved room
    for (std::size_t i = 0; i < nb; ++i) {
        const Band& sb = e.bands[i];
        const Targets t = targets(e, sb);
        BandState b;
        b.f1 = b.f2 = t.f;
        b.g1 = b.g2 = t.g;
        b.q1 = b.q2 = t.q;
        b.active = t.active;
        b.slope = sb.slope;
        b.fade = (t.active && !gain_kind(sb.kind)) ? 1.0 : 0.0;
        EqState::recompute(b, sb.kind, h);
        st.bands[i] = b;
    }
    st.out_gain = out_target;
    st.fresh = false;
    st.rested = false;
    for (auto& o : st.os) reset(o);
}

// Keeps the dry input and fills the working lines with it, at twice the
// rate in high quality (after an idle stretch the oversamplers first hear
// the history); returns the lines' length.
std::size_t take_in(EqState& st, bool hq, const float* left, const float* right, std::size_t n) {
    if (st.wet == 0.0 && hq) {
        for (std::size_t c = 0; c < 2; ++c) {
            reset(st.os[c]);
            st.os[c].up(std::span<const float>(st.hist[c].data(), st.hist[c].size()),
                        std::span<double>(st.work_l.data(), 256));
            st.os[c].down(std::span<const double>(st.work_l.data(), 256), std::span<float>(st.dry_l.data(), 128));
        }
    }
    std::copy(left, left + n, st.dry_l.begin());
    std::copy(right, right + n, st.dry_r.begin());
    if (hq) {
        oversample::up_pair(st.os[0], st.os[1], std::span<const float>(left, n), std::span<const float>(right, n),
                            std::span<double>(st.work_l.data(), 2 * n), std::span<double>(st.work_r.data(), 2 * n));
        return 2 * n;
    }
    for (std::size_t i = 0; i < n; ++i) {
        st.work_l[i] = left[i];
        st.work_r[i] = right[i];
    }
    return n;
}

// Steady: no band glides or fades, the output gain rests and every sample
// is a number, so every band can run over the whole block at once.
bool steady_block(const EqState& st, const Eq& e, const BandTargets& tg, std::size_t nb, double out_target,
                  std::size_t m) {
    bool steady = std::abs(st.out_gain - out_target) <= 1e-12 && all_finite(st.work_l.data(), m) &&
                  all_finite(st.work_r.data(), m);
    for (std::size_t bi = 0; bi < nb && steady; ++bi) {
        const BandState& b = st.bands[bi];
        const Targets& t = tg[bi];
        steady = std::abs(b.f2 - t.f) <= 1e-6 && std::abs(b.g2 - t.g) <= 1e-6 && std::abs(b.q2 - t.q) <= 1e-6 &&
                 e.bands[bi].slope == b.slope && e.bands[bi].kind == b.kind &&
                 (gain_kind(b.kind) || b.fade == (t.active ? 1.0 : 0.0));
    }
    return steady;
}

// The bands that do something, one after another over the whole block.
void run_steady(EqState& st, const BandTargets& tg, std::size_t nb, std::size_t m) {
    double* wl = st.work_l.data();
    double* wr = st.work_r.data();
    std::array<BandState*, EqState::MAX_BANDS> running;
    std::size_t count = 0;
    for (std::size_t bi = 0; bi < nb; ++bi) {
        BandState& b = st.bands[bi];
        b.active = tg[bi].active;
        if (gain_kind(b.kind) ? std::abs(b.g2) < 1e-4 : b.fade == 0.0) {
            clear(b);
            continue;
        }
        running[count++] = &b;
    }
    run_cascade(running.data(), count, wl, wr, m);
    for (std::size_t bi = 0; bi < count; ++bi) flush(*running[bi]);
    if (st.out_gain != 1.0)
        for (std::size_t i = 0; i < m; ++i) {
            wl[i] *= st.out_gain;
            wr[i] *= st.out_gain;
        }
    st.phase = static_cast<unsigned>((st.phase + m) % 4);
}

// One band over one group of up to four samples: at a group's start its
// settings take a step towards their targets, then it filters, fading in or
// out if it is a pass kind.
[[gnu::always_inline]] inline void glide_band(const Band& sb, BandState& b, const Targets& t, bool group_start,
                                              double h, double c_s, double fade_step, double* wl, double* wr,
                                              std::size_t at, std::size_t len) {
    b.active = t.active;
    bool changed = false;
    if (group_start) {
        const bool moving =
            std::abs(b.f2 - t.f) > 1e-6 || std::abs(b.g2 - t.g) > 1e-6 || std::abs(b.q2 - t.q) > 1e-6;
        if (moving || sb.slope != b.slope || sb.kind != b.kind) {
            auto step = [&](double& s1, double& s2, double tg) {
                s1 += c_s * (tg - s1);
                s2 += c_s * (s1 - s2);
                if (std::abs(s1 - tg) < 1e-5 && std::abs(s2 - tg) < 1e-5) s1 = s2 = tg;
            };
            step(b.f1, b.f2, t.f);
            step(b.g1, b.g2, t.g);
            step(b.q1, b.q2, t.q);
            if (sb.slope != b.slope) {
                b.slope = sb.slope;
                clear(b);
            }
            EqState::recompute(b, sb.kind, h);
            changed = true;
        }
    }
    if (gain_kind(b.kind)) {
        if (std::abs(b.g2) < 1e-4) {
            clear(b);
            return;
        }
        for (std::size_t i = at; i < at + len; ++i) {
            wl[i] = filter(b, 0, wl[i]);
            wr[i] = filter(b, 1, wr[i]);
        }
        flush(b);
        return;
    }
    const double ft = b.active ? 1.0 : 0.0;
    if (ft == 0.0 && b.fade == 0.0) {
        clear(b);
        if (changed) {
            b.f1 = b.f2 = t.f;
            b.g1 = b.g2 = t.g;
            b.q1 = b.q2 = t.q;
            EqState::recompute(b, sb.kind, h);
        }
        return;
    }
    for (std::size_t i = at; i < at + len; ++i) {
        if (b.fade < ft)
            b.fade = std::min(ft, b.fade + fade_step);
        else if (b.fade > ft)
            b.fade = std::max(ft, b.fade - fade_step);
        const double f = b.fade * b.fade * (3.0 - 2.0 * b.fade);
        const double xl = wl[i], xr = wr[i];
        wl[i] = xl + f * (filter(b, 0, xl) - xl);
        wr[i] = xr + f * (filter(b, 1, xr) - xr);
    }
    flush(b);
}

// Gliding, fading or with a bad sample: the block goes in groups of four,
// so that the bands' memories are cleared where its group ends rather than
// at the block's, and the output gain glides sample by sample.
void run_gliding(EqState& st, const Eq& e, const BandTargets& tg, std::size_t nb, double h, double out_target,
                 std::size_t m) {
    const double c_s = 1.0 - std::exp(-4.0 / (0.02 * h));
    const double fade_step = 1.0 / (0.04 * h);
    const double c_out = 1.0 - std::exp(-1.0 / (0.02 * h));
    double* wl = st.work_l.data();
    double* wr = st.work_r.data();
    for (std::size_t at = 0; at < m;) {
        const std::size_t len = std::min<std::size_t>(4 - st.phase, m - at);
        for (std::size_t bi = 0; bi < nb; ++bi)
            glide_band(e.bands[bi], st.bands[bi], tg[bi], st.phase == 0, h, c_s, fade_step, wl, wr, at, len);
        if (std::abs(st.out_gain - out_target) > 1e-12 || std::abs(st.out_gain - 1.0) > 1e-12) {
            for (std::size_t i = at; i < at + len; ++i) {
                st.out_gain += c_out * (out_target - st.out_gain);
                if (std::abs(st.out_gain - out_target) < 1e-9) st.out_gain = out_target;
                wl[i] *= st.out_gain;
                wr[i] *= st.out_gain;
            }
        }
        at += len;
        st.phase = static_cast<unsigned>((st.phase + len) % 4);
    }
}

// The working lines back to the block, down from twice the rate in high quality.
void give_out(EqState& st, bool hq, float* left, float* right, std::size_t n, std::size_t m) {
    const double* wl = st.work_l.data();
    const double* wr = st.work_r.data();
    if (hq) {
        oversample::down_pair(st.os[0], st.os[1], std::span<const double>(wl, m), std::span<const double>(wr, m),
                              std::span<float>(left, n), std::span<float>(right, n));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = static_cast<float>(wl[i]);
        right[i] = static_cast<float>(wr[i]);
    }
}

// Into and out of idle the output crosses over from and to the dry input;
// the history keeps the dry input.
void blend_dry(EqState& st, bool quiet, float* left, float* right, std::size_t n, double sr) {
    const double wet_target = quiet ? 0.0 : 1.0;
    if (st.wet != wet_target) {
        const double step = 1.0 / std::max(0.01 * sr, 1.0);
        for (std::size_t i = 0; i < n; ++i) {
            st.wet = st.wet < wet_target ? std::min(wet_target, st.wet + step) : std::max(wet_target, st.wet - step);
            const double f = st.wet * st.wet * (3.0 - 2.0 * st.wet);
            left[i] = static_cast<float>(st.dry_l[i] + (left[i] - st.dry_l[i]) * f);
            right[i] = static_cast<float>(st.dry_r[i] + (right[i] - st.dry_r[i]) * f);
        }
    }
    push_history(st.hist[0], st.dry_l.data(), n);
    push_history(st.hist[1], st.dry_r.data(), n);
    st.hist_known = false;
}

}  // namespace

void EqState::run(const Eq& e, float* left, float* right, std::size_t n, double sr) {
    const bool hq = e.hq;
    const double h = hq ? 2.0 * sr : sr;
    const std::size_t nb = std::min(e.bands.size(), MAX_BANDS);
    const double out_target = out_target_of(e);
    if (fresh || nb != bands.size() || h != rate) restart(*this, e, nb, h, out_target);

    // Nothing to do: the audio passes, the history follows it.
    const bool quiet = idle(e, out_target);
    if (quiet && wet == 0.0) {
        if (!rested) {
            for (auto& b : bands) clear(b);
            rested = true;
        }
        push_history(hist[0], left, n);
        push_history(hist[1], right, n);
        hist_known = false;
        return;
    }
    rested = false;
    const std::size_t m = take_in(*this, hq, left, right, n);
    // The settings hold still during a call: work their targets out once.
    BandTargets tg;
    for (std::size_t bi = 0; bi < nb; ++bi) tg[bi] = targets(e, e.bands[bi]);
    if (steady_block(*this, e, tg, nb, out_target, m))
        run_steady(*this, tg, nb, m);
    else
        run_gliding(*this, e, tg, nb, h, out_target, m);
    give_out(*this, hq, left, right, n, m);
    blend_dry(*this, quiet, left, right, n, sr);
}

}  // namespace eq

namespace eq {

double response_db(const Eq& e, double sample_rate, double hz) {
    if (!(sample_rate >= 1000.0) || !std::isfinite(sample_rate)) return 0.0;
    const double rate = e.hq ? 2.0 * sample_rate : sample_rate;
    const double w = 2.0 * 3.14159265358979323846 * hz / rate;
    const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
    double db = 0.0;
    const std::size_t nb = std::min(e.bands.size(), EqState::MAX_BANDS);
    for (std::size_t i = 0; i < nb; ++i) {
        const Band& b = e.bands[i];
        const Targets t = targets(e, b);
        if (!t.active) continue;
        if (gain_kind(b.kind) && std::abs(t.g) < 1e-9) continue;
        std::array<Section, 4> sec{};
        const std::size_t n = band_sections(b.kind, b.slope, sec, rate, 1000.0 * std::exp2(t.f), t.g, t.q);
        for (std::size_t k = 0; k < n; ++k) {
            const Section& q = sec[k];
            // H(z) at z = e^{jw}: (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
            const double nr = q.b0 + q.b1 * c1 + q.b2 * c2, ni = -(q.b1 * s1 + q.b2 * s2);
            const double dr = 1.0 + q.a1 * c1 + q.a2 * c2, di = -(q.a1 * s1 + q.a2 * s2);
            db += 10.0 * std::log10(std::max((nr * nr + ni * ni) / std::max(dr * dr + di * di, 1e-300), 1e-30));
        }
    }
    if (e.on && std::isfinite(e.out_db)) db += std::clamp(static_cast<double>(e.out_db), -96.0, 96.0);
    return db;
}

}  // namespace eq
