#include "fx/glimmerloom/amp.hpp"
#include "sound/constants.hpp"

#include "fx/amp/state.hpp"
#include "fx/glimmerloom/lanes.hpp"
#include "sound/synth_math.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace glimmerloom_amp {

namespace {

using namespace glimmerloom_lanes;

using mathconst::PI;

using FM = synth::math::Fast;
// ln cosh by the lanes' pieces (the nearest row) up to LC_TOP, beyond as
// |v| - ln 2 (what it is there within 4e-11: ln(1 + e^(-2|v|)) is left out);
// tanh by the pieces up to 19, beyond as +-1. Not-a-number stays. Kept out of
// line: the steps that take them one at a time are few.
constexpr double LC_TOP = 12.0;
[[gnu::noinline]] double lc(double v) {
    const double a = std::fabs(v);
    return a <= LC_TOP ? piece_at(LNCOSH_PIECES, a, piece_of(a)) : a - std::numbers::ln2;
}
[[gnu::noinline]] double th(double v) {
    const double a = std::fabs(v);
    return a <= 19.0 ? std::copysign(piece_at(TANH_PIECES, a, piece_of(a)), v) : FM::tanh(v);
}

// Shapers and their antiderivatives: the preamp's (softer for negative
// input), the symmetric tanh and the asymmetric power stage's. The
// antiderivatives take their divisors as products with the reciprocals (as
// the four lanes of the oversampled steps do too: one function, either way).
double pre_s(double v) { return v >= 0.0 ? th(v) : th(0.62 * v) * (1.0 / 0.62); }
double pre_f(double v) { return v >= 0.0 ? lc(v) : lc(0.62 * v) * (1.0 / 0.3844); }
double sym_s(double v) { return th(v); }
double sym_f(double v) { return lc(v); }
double asym_s(double v) { return v >= 0.0 ? th(1.15 * v) / 1.15 : th(0.75 * v) / 0.75; }
double asym_f(double v) { return v >= 0.0 ? lc(1.15 * v) * (1.0 / 1.3225) : lc(0.75 * v) * (1.0 / 0.5625); }

// One-pole coefficient for a frequency at a rate.
double pole_hz(double f, double rate) { return 1.0 - std::exp(-2.0 * PI * f / rate); }
double pole_s(double t, double rate) { return 1.0 - std::exp(-1.0 / (t * rate)); }

void zero(oversample::Chains& c) {
    std::fill(c.last_in.begin(), c.last_in.end(), 0.0);
    std::fill(c.last_out.begin(), c.last_out.end(), 0.0);
}

void clean(Bq& q) {
    q.s1 = 0.0;
    q.s2 = 0.0;
}

}  // namespace

// clang-format off
const std::array<AmpModel, 4> MODELS{{
    // Sparkle
    {0.08, 0.05, 28, 5600, 0.95, 2600, 6, 1.3, 0.5, 9, 1, 110, 0.35, 16000,
     {2.5e-10, 2e-08, 2e-08, 250000, 1000000, 25000, 56000},
     0.5, 0.22, 2.2, 0.02, 0.18, 0.006, 0.12, 0.6, 4200, 90, 95, 4, 3.5, 38, 16000, 0.015, -7.34, false, false},
    // Clean
    {0.1, 0.07, 32, 4800, 0.85, 2600, 0, 1.8, 0.6, 13, 1, 140, 0.3, 11000,
     {5.6e-10, 2.2e-08, 2.2e-08, 250000, 1000000, 25000, 82000},
     0.9, 0.3, 2.8, 0.04, 0.32, 0.008, 0.18, 0.32, 3600, 100, 100, 4.5, 3, 42, 13500, 0.03, -9.55, false, false},
    // Edge
    {0.12, 0.08, 45, 5200, 0.9, 3000, 3, 1.0, 0.8, 16, 1.8, 160, 0.3, 12500,
     {3.3e-10, 2.2e-08, 2.2e-08, 220000, 1000000, 22000, 100000},
     0.9, 0.35, 3.2, 0.18, 0.45, 0.01, 0.22, 0.0, 3200, 100, 105, 5, 4, 55, 12500, 0.05, -11.24, true, true},
    // Crunch
    {0.15, 0.1, 65, 5000, 0.9, 2800, 4, 1.0, 1.4, 38, 3.2, 220, 0.5, 9500,
     {4.7e-10, 2.2e-08, 2.2e-08, 220000, 1000000, 22000, 33000},
     1.1, 0.45, 3.2, 0.06, 0.35, 0.008, 0.16, 0.35, 3500, 110, 110, 4, 3.5, 60, 12000, 0.04, -14.79, true, false},
}};
// clang-format on

std::array<std::vector<float>, 2> cab_pair(std::size_t cabinet, double sample_rate) {
    struct Tail {
        double tau, lp, level;
    };
    static constexpr Tail tails[] = {{0.0045, 3200, -24}, {0.0055, 2800, -23}, {0.003, 2200, -28}};
    const std::size_t k = std::clamp<std::size_t>(cabinet, 1, 3);
    const Tail& t = tails[k - 1];
    const auto g = static_cast<std::size_t>(std::floor(0.045 * sample_rate));
    const auto o = static_cast<std::size_t>(std::floor(0.0012 * sample_rate));
    const std::size_t fade_from = 4 * g / 5, fade_len = std::max<std::size_t>(g / 5, 1);
    const double a = pole_hz(t.lp, sample_rate);
    std::array<std::vector<float>, 2> out;
    for (int v = 0; v < 2; ++v) {
        const std::vector<float> base = fx_amp::cab_ir(k, v, sample_rate);
        std::vector<double> h(g, 0.0);
        for (std::size_t i = 0; i < std::min(g, base.size()); ++i) h[i] = base[i];
        double peak = 0.0;
        for (double x : h) peak = std::max(peak, std::fabs(x));
        const double level = std::pow(10.0, (t.level + (v == 1 ? 3.0 : 0.0)) / 20.0) * peak;
        std::uint32_t x = static_cast<std::uint32_t>(97 * k + 1374496513u + static_cast<std::uint32_t>(v));
        double noise = 0.0;
        for (std::size_t idx = o; idx < g; ++idx) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const double w = 2.0 * static_cast<double>(x) / 4294967295.0 - 1.0;
            noise += a * (w - noise);
            const double fade =
                idx >= fade_from
                    ? 0.5 + 0.5 * std::cos(PI * static_cast<double>(idx - fade_from) / static_cast<double>(fade_len))
                    : 1.0;
            const double i = static_cast<double>(idx - o);
            h[idx] += 2.0 * std::exp(-i / sample_rate / t.tau) * (level * noise) * fade;
        }
        out[v].assign(h.begin(), h.end());
    }
    return out;
}

GuitarAmp::GuitarAmp(std::uint32_t sample_rate)
    : sr_(sample_rate > 0 ? sample_rate : 48000),
      os1_(oversample::Oversampler::make()),
      os2_(oversample::Oversampler::make()) {
    x2_.assign(2 * SUB, 0.0);
    x4_.assign(4 * SUB, 0.0);
    f2_.assign(2 * SUB, 0.0f);
    f1_.assign(SUB, 0.0f);
    v0_.assign(SUB, 0.0f);
    v1_.assign(SUB, 0.0f);
    fade_len_ = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::floor(0.006 * sr_)), 1);
    for (std::size_t c = 0; c < 3; ++c) {
        auto pair = cab_pair(c + 1, sr_);
        auto kernel = convolve::Kernel::make({pair[0], pair[1]});
        cabs_[c] = std::make_unique<convolve::Convolver>(std::move(kernel), 2);
    }
    configure(0);
    first_ = true;
}

void GuitarAmp::configure(std::size_t model) {
    model_ = std::min<std::size_t>(model, 3);
    const AmpModel& M = MODELS[model_];
    const double R = 4.0 * sr_;
    zero(os1_.up_chain);
    zero(os1_.down_chain);
    zero(os2_.up_chain);
    zero(os2_.down_chain);
    in_lp_.set(low_pass(M.in_lp, M.in_lp_q), sr_);
    in_hp_.set(high_pass(M.in_hp, 0.707), sr_);
    bright_ = pass_through();
    presence_ = pass_through();
    last_bright_ = last_presence_ = -1e9;
    const double h = 1.0 - std::min(M.feedback, 0.9);
    peak_.set(peaking(M.peak_hz, 1.4, h * M.peak_db), sr_);
    shelf_.set(high_shelf(2500.0, h * M.shelf_db), sr_);
    out_hp_.set(high_pass(M.out_hp, 0.6), sr_);
    out_lp_.set(low_pass(M.out_lp, 0.8), sr_);
    for (Bq* q : {&peak_, &shelf_, &out_hp_, &out_lp_}) clean(*q);
    a_cath_ = pole_hz(M.cathode_hz, R);
    a_dc1_ = pole_hz(18.0, R);
    a_dc2_ = pole_hz(24.0, R);
    a_out1_ = pole_hz(M.stage_lp, R);
    a_out2_ = pole_hz(1.2 * M.stage_lp, R);
    a_block_ = pole_s(0.04, R);
    a_att_ = pole_s(M.sag_attack, R);
    a_rel_ = pole_s(M.sag_release, R);
    a_pres_ = pole_hz(M.presence_hz, R);
    a_res_ = pole_hz(M.resonance_hz, R);
    a_xf_ = pole_hz(22.0, R);
    a_odc_ = pole_hz(7.0, R);
    st_[0].sh = {M.bias1, pre_f(M.bias1)};
    st_[1].sh = {M.bias2, pre_f(M.bias2)};
    pw_ = {M.power_bias, M.asymmetric ? asym_f(M.power_bias) : sym_f(M.power_bias)};
    rest_ = M.asymmetric ? asym_s(M.power_bias) : sym_s(M.power_bias);
    norm_ = fx_amp::stack_norm(M.stack);
    last_b_ = last_m_ = last_t_ = -1.0;
}

namespace {

// First-order antiderivative anti-aliasing of a shaper.
template <class S, class F>
double adaa(double& last, double& last_f, double u, S s, F f) {
    const double fu = f(u);
    double y;
    if (std::fabs(u - last) > 1e-6)
        y = (fu - last_f) / (u - last);
    else
        y = s(0.5 * (u + last));
    last = u;
    last_f = fu;
    return y;
}

}  // namespace

double GuitarAmp::stage(std::size_t s, std::size_t model, double x) {
    const AmpModel& M = MODELS[std::min<std::size_t>(model, 3)];
    Stage& S = st_[s & 1];
    const double bias = s == 0 ? M.bias1 : M.bias2;
    S.low += a_cath_ * (x - S.low);
    const double c = bias - 0.18 * S.block;
    const double u = x - M.cathode * S.low + c;
    const double y = adaa(S.sh.last, S.sh.last_f, u, pre_s, pre_f) - pre_s(c);
    S.block += a_block_ * (std::fabs(y) - S.block);
    S.dc += (s == 0 ? a_dc1_ : a_dc2_) * (y - S.dc);
    S.out += (s == 0 ? a_out1_ : a_out2_) * ((y - S.dc) - S.out);
    return S.out;
}

GuitarAmp::Loop GuitarAmp::feedback_loop(const AmpModel& M) const {
    const double P = M.feedback >= 0.05 ? 0.85 * sm_[7] : 0.0;
    const double Q = M.feedback > 0.0 ? 0.3 : 0.0;
    return {P * (1.0 - a_pres_), Q * (1.0 - a_res_), M.feedback * (1.0 - P * (1.0 - a_pres_) - Q * a_res_)};
}

double GuitarAmp::power(double p, double master_gain, double master_norm) {
    const AmpModel& M = MODELS[model_];
    const Loop L = feedback_loop(M);
    const double fb = last_out_;
    const double v = power_input(M, L, fb, (M.feedback + 1.0) * master_gain * p);
    const double k = 1.0 / (M.sag * sag_env_ + 1.0);
    double o;
    if (M.asymmetric)
        o = (adaa(pw_.last, pw_.last_f, v, asym_s, asym_f) - rest_) * k;
    else
        o = (adaa(pw_.last, pw_.last_f, v, sym_s, sym_f) - rest_) * k;
    last_out_ = o;
    sag_env_ += (std::fabs(o) > sag_env_ ? a_att_ : a_rel_) * (std::fabs(o) - sag_env_);
    xf_low_ += a_xf_ * (o - xf_low_);
    o -= M.transformer * (4.0 * xf_low_ - th(4.0 * xf_low_));
    o *= master_norm;
    odc_ += a_odc_ * (o - odc_);
    return o - odc_;
}

void GuitarAmp::process(std::size_t model, std::size_t cabinet, const AmpSettings& s, const float* left,
                        float* out_left, float* out_right, std::size_t n) {
    model = std::min<std::size_t>(model, 3);
    cabinet = std::min<std::size_t>(cabinet, 3);
    for (std::size_t done = 0; done < n;) {
        const std::size_t m = std::min(SUB, n - done);
        sub_block(model, cabinet, s, left + done, out_left + done, m);
        std::copy_n(out_left + done, m, out_right + done);
        done += m;
    }
}

[[gnu::always_inline]] inline void GuitarAmp::smooth(std::size_t model, const AmpSettings& s, std::size_t n) {
    const auto u01 = [](float v) { return std::clamp(static_cast<double>(std::isfinite(v) ? v : 0.0f), 0.0, 1.0); };
    const std::array<double, 8> target{u01(s.gain),   u01(s.master),
                                       std::clamp(std::isfinite(s.level_db) ? static_cast<double>(s.level_db) : 0.0,
                                                  -24.0, 12.0),
                                       u01(s.mic),    u01(s.bass), u01(s.mid), u01(s.treble), u01(s.presence)};
    if (first_) {
        sm_ = target;
        prev_ = target;
        configure(model);
        first_ = false;
    } else {
        prev_ = sm_;
        const double k = 1.0 - std::exp(-static_cast<double>(n) / (0.03 * sr_));
        for (std::size_t i = 0; i < 8; ++i) sm_[i] += (target[i] - sm_[i]) * k;
    }
    if (model != model_ && !pending_) {
        pending_ = true;
        target_ = model;
        fade_out_ = fade_len_;
    }
}

[[gnu::always_inline]] inline void GuitarAmp::voicing(const AmpModel& M) {
    const double bright = std::max((1.0 - 0.75 * sm_[0]) * M.bright_db, 0.0);
    if (std::fabs(bright - last_bright_) > 0.02) {
        last_bright_ = bright;
        bright_.set(high_shelf(M.bright_hz, bright), sr_);
    }
    const double pres = M.feedback < 0.05 ? 12.0 * sm_[7] - 6.0 : 0.0;
    if (std::fabs(pres - last_presence_) > 0.02) {
        last_presence_ = pres;
        presence_.set(high_shelf(M.presence_hz, pres), sr_);
    }
    if (std::fabs(sm_[4] - last_b_) >= 1e-5 || std::fabs(sm_[5] - last_m_) >= 1e-5 ||
        std::fabs(sm_[6] - last_t_) >= 1e-5) {
        last_b_ = sm_[4];
        last_m_ = sm_[5];
        last_t_ = sm_[6];
        const fx_amp::StackDigital d =
            fx_amp::stack_bilinear(fx_amp::stack_analog(M.stack, fx_amp::bass_taper(sm_[4]), sm_[5], sm_[6]), 4.0 * sr_);
        B_ = d.B;
        A_ = d.A;
    }
}

[[gnu::always_inline]] inline void GuitarAmp::up(const float* in, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        double x = std::isfinite(in[i]) ? in[i] : 0.0;
        x = bright_.process(in_hp_.process(in_lp_.process(x)));
        f1_[i] = static_cast<float>(x);
    }
    os1_.up(std::span<const float>(f1_.data(), n), std::span<double>(x2_.data(), 2 * n));
    for (std::size_t i = 0; i < 2 * n; ++i) f2_[i] = static_cast<float>(x2_[i]);
    os2_.up(std::span<const float>(f2_.data(), 2 * n), std::span<double>(x4_.data(), 4 * n));
}

[[gnu::always_inline]] inline void GuitarAmp::down(std::size_t n) {
    const std::size_t over = 4 * n;
    os2_.down(std::span<const double>(x4_.data(), over), std::span<float>(f2_.data(), 2 * n));
    for (std::size_t i = 0; i < 2 * n; ++i) x2_[i] = f2_[i];
    os1_.down(std::span<const double>(x2_.data(), 2 * n), std::span<float>(f1_.data(), n));
}

[[gnu::always_inline]] inline void GuitarAmp::output(const AmpModel& M, float* out, std::size_t n) {
    // The level glides linearly in dB across the sub-block: a gain that
    // grows by the same factor every sample.
    const double lv0 = prev_[2], lv1 = sm_[2];
    const double step = std::pow(10.0, (lv1 - lv0) / (20.0 * static_cast<double>(n)));
    double level = std::pow(10.0, (lv0 + M.makeup_db) / 20.0);
    for (std::size_t i = 0; i < n; ++i) {
        double y = f1_[i];
        y = presence_.process(out_lp_.process(out_hp_.process(shelf_.process(peak_.process(y)))));
        level *= step;
        y *= level;
        if (fade_out_ > 0) {
            y *= static_cast<double>(fade_out_) / static_cast<double>(fade_len_);
            --fade_out_;
        } else if (pending_) {
            y = 0.0;
            configure(target_);
            pending_ = false;
            fade_in_ = fade_len_;
        } else if (fade_in_ > 0) {
            y *= 1.0 - static_cast<double>(fade_in_) / static_cast<double>(fade_len_);
            --fade_in_;
        }
        out[i] = std::isfinite(y) ? static_cast<float>(y) : 0.0f;
    }
}

[[gnu::always_inline]] inline void GuitarAmp::cabinet_stage(std::size_t cabinet, float* out, std::size_t n) {
    // The one left keeps flushing silence so that it starts clean.
    if (cabinet != cab_) {
        if (cab_ > 0) flush_[cab_ - 1] = static_cast<std::uint64_t>(std::floor(0.06 * sr_)) + 4096;
        cab_ = cabinet;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        if (c + 1 == cab_ || flush_[c] == 0) continue;
        std::fill_n(v0_.data(), n, 0.0f);
        float* const mics[2] = {v0_.data(), v1_.data()};
        cabs_[c]->process_same(0, 2, v0_.data(), mics, n);
        cabs_[c]->clock += n;
        flush_[c] -= std::min<std::uint64_t>(flush_[c], n);
    }
    if (cab_ > 0) {
        convolve::Convolver& cv = *cabs_[cab_ - 1];
        // Both microphones take the amplifier's output.
        float* const mics[2] = {v0_.data(), v1_.data()};
        cv.process_same(0, 2, out, mics, n);
        cv.clock += n;
        const double m0 = prev_[3], m1 = sm_[3];
        if (m0 == m1) {
            const double c = std::cos(m1 * PI / 2.0), sn = std::sin(m1 * PI / 2.0);
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(c * v0_[i] + sn * v1_[i]);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const double m = m0 + (m1 - m0) * static_cast<double>(i + 1) / static_cast<double>(n);
                const double th = m * PI / 2.0;
                out[i] = static_cast<float>(std::cos(th) * v0_[i] + std::sin(th) * v1_[i]);
            }
        }
    }
}

void GuitarAmp::sub_block(std::size_t model, std::size_t cabinet, const AmpSettings& s, const float* in, float* out,
                          std::size_t n) {
    smooth(model, s, n);
    const AmpModel& M = MODELS[model_];
    voicing(M);
    const auto sweep = [](double lo, double hi, double x) { return lo * std::pow(hi / lo, x); };
    const double pre0 = sweep(M.pre_min, M.pre_max, prev_[0]), pre1 = sweep(M.pre_min, M.pre_max, sm_[0]);
    const double mg0 = sweep(M.master_min, M.master_max, prev_[1]), mg1 = sweep(M.master_min, M.master_max, sm_[1]);
    up(in, n);

    const std::size_t over = 4 * n;
    const double inv = 1.0 / static_cast<double>(over);
    // The output's normalising gain, once for a steady master.
    const auto master_norm = [](double mg) { return 1.0 / std::max(th(mg), 0.05); };
    const Ramps g{pre0, pre1, mg0, mg1, inv, master_norm(mg1)};
    // The five steps of a sample (first preamp stage; second stage; the
    // cascade's clipper and the tone stack; phase inverter; power stage) run
    // staggered: at step j the first works on sample j, the second on j - 1
    // and so on, so that the five shapers of one step do not wait on each
    // other. Each step reads what the one before it gave at the previous
    // step; the stagger fills and drains within the sub-block, and every
    // sample goes through the same operations in the same order as
    // sample by sample (save that ln cosh and tanh four lanes at a time may
    // take the piece of their polynomials next to the nearest one, which
    // agrees with it within 4e-15 absolute).
    double q0 = 0.0, q1 = 0.0, q2 = 0.0, q3 = 0.0;
    // The steps where the stagger is full run the shapers' functions four
    // lanes at a time (below); the filling and draining steps one by one.
    const auto scalar_step = [&](std::size_t j) {
        if (j >= 4) {
            const std::size_t i = j - 4;
            const double mg = g.mg_at(i);
            x4_[i] = power(q3, mg, mg0 == mg1 ? g.steady_norm : master_norm(mg));
        }
        if (j >= 3 && j - 3 < over) q3 = adaa(pi_.last, pi_.last_f, M.pi_drive * q2, sym_s, sym_f) / M.pi_drive;
        if (j >= 2 && j - 2 < over) {
            if (M.cascade) q2 = tone_stack(adaa(cascade_.last, cascade_.last_f, q1, sym_s, sym_f) / 0.9) * norm_;
            else q2 = q1;
        }
        if (j >= 1 && j - 1 < over) {
            if (M.cascade) q1 = 0.9 * stage(1, model_, M.between * q0);
            else q1 = stage(1, model_, g.pre_at(j - 1) * tone_stack(q0) * norm_);
        }
        if (j < over) q0 = stage(0, model_, (M.cascade ? g.pre_at(j) : M.stage1_gain) * x4_[j]);
    };
    const std::size_t full_from = std::min<std::size_t>(4, over);
    for (std::size_t j = 0; j < full_from; ++j) scalar_step(j);
    if (over > 4) full_steps(M, over, g, q0, q1, q2, q3);
    for (std::size_t j = std::max<std::size_t>(over, 4); j < over + 4; ++j) scalar_step(j);

    down(n);
    output(M, out, n);
    cabinet_stage(cabinet, out, n);
    flush();
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void GuitarAmp::full_steps(const AmpModel& M, std::size_t over, const Ramps& g, double& q0, double& q1, double& q2,
                           double& q3) {
    const bool steady = g.mg0 == g.mg1;
    Stage& S0 = st_[0];
    Stage& S1 = st_[1];
    const bool asym = M.asymmetric;
    // The antiderivatives, lane by lane: stage 1, stage 2, phase inverter,
    // power stage. Each lane's argument is scaled and its result divided by
    // the shaper's factors for the argument's sign (1 and 1 where it has none;
    // the antiderivatives multiplied by the reciprocals of theirs, a division
    // fewer in the chain from one step to the next).
    const d4 a_pos{1.0, 1.0, 1.0, asym ? 1.15 : 1.0}, a_neg{0.62, 0.62, 1.0, asym ? 0.75 : 1.0};
    const d4 f_pos{1.0, 1.0, 1.0, asym ? 1.3225 : 1.0}, f_neg{0.3844, 0.3844, 1.0, asym ? 0.5625 : 1.0};
    // The other lanes: the cascade's clipper (its antiderivative), the two
    // stages' resting points and the transformer's tanh of the step before.
    const d4 b_neg{1.0, 0.62, 0.62, 1.0};
    const d4 one = splat(1.0);
    const Loop L = feedback_loop(M);
    const auto pow_s = [asym](double v) { return asym ? asym_s(v) : sym_s(v); };
    const auto pow_f = [asym](double v) { return asym ? asym_f(v) : sym_f(v); };
    // The power stage's output waits a step for its transformer's tanh.
    bool waiting = false;
    double o_wait = 0.0, norm_wait = 1.0;
    // The pieces' rows of the step before: the arguments move little from
    // step to step, so the coefficients load while the new ones are worked
    // out (a row too far away is taken again).
    u4 row_a{0, 0, 0, 0}, row_b{0, 0, 0, 0};
    for (std::size_t j = 4; j < over; ++j) {
        const std::size_t i = j - 4;
        // Ahead of the shapers, in each step's own order.
        const double mg = g.mg_at(i);
        const double fb = last_out_;
        const double v = power_input(M, L, fb, (M.feedback + 1.0) * mg * q3);
        const double k = 1.0 / (M.sag * sag_env_ + 1.0);
        const double u_pi = M.pi_drive * q2;
        const double x1 = M.cascade ? M.between * q0 : g.pre_at(j - 1) * tone_stack(q0) * norm_;
        S1.low += a_cath_ * (x1 - S1.low);
        const double c1 = M.bias2 - 0.18 * S1.block;
        const double u1 = x1 - M.cathode * S1.low + c1;
        const double x0 = (M.cascade ? g.pre_at(j) : M.stage1_gain) * x4_[j];
        S0.low += a_cath_ * (x0 - S0.low);
        const double c0 = M.bias1 - 0.18 * S0.block;
        const double u0 = x0 - M.cathode * S0.low + c0;
        if (waiting) xf_low_ += a_xf_ * (o_wait - xf_low_);
        const double xf = 4.0 * xf_low_;

        // The shapers' functions.
        const d4 ua{u0, u1, u_pi, v};
        const i4 pa = ua >= 0.0;
        const d4 arg_a = ua * sel(pa, a_pos, a_neg);
        const d4 mag_a = vabs(arg_a);
        d4 fa = pieces_at(LNCOSH_PIECES, mag_a, row_a) * sel(pa, one / f_pos, one / f_neg);
        row_a = piece_of(mag_a);
        if (!all(mag_a <= LC_TOP)) fa = d4{pre_f(u0), pre_f(u1), sym_f(u_pi), pow_f(v)};
        const d4 ub{M.cascade ? q1 : 0.5, c0, c1, waiting ? xf : 0.5};
        const i4 pb = ub >= 0.0;
        const d4 arg_b = ub * sel(pb, one, b_neg);
        const d4 mag_b = vabs(arg_b);
        // Lane 0 the cascade's clipper's antiderivative, the others tanh.
        d4 tb = lncosh_tanh3_pieces_at(arg_b, mag_b, row_b) * sel(pb, one, one / b_neg);
        row_b = piece_of(mag_b);
        i4 ok_b = mag_b <= 19.0;
        ok_b[0] = -1;
        if (!all(ok_b)) {
            // Large or not-a-number arguments take the one-at-a-time functions.
            if (!ok_b[1]) tb[1] = pre_s(c0);
            if (!ok_b[2]) tb[2] = pre_s(c1);
            if (!ok_b[3]) tb[3] = th(ub[3]);
        }
        double fc = 0.0;
        if (M.cascade) fc = mag_b[0] <= LC_TOP ? tb[0] : sym_f(q1);
        const d4 last_a{S0.sh.last, S1.sh.last, pi_.last, pw_.last};
        const d4 last_fa{S0.sh.last_f, S1.sh.last_f, pi_.last_f, pw_.last_f};
        const d4 slope = (fa - last_fa) / (ua - last_a);
        const auto take = [](Shaper& sh, double u, double fu, double sl, auto s) {
            const double y = std::fabs(u - sh.last) > 1e-6 ? sl : s(0.5 * (u + sh.last));
            sh.last = u;
            sh.last_f = fu;
            return y;
        };

        // After the shapers.
        const double y0 = take(S0.sh, u0, fa[0], slope[0], pre_s) - tb[1];
        S0.block += a_block_ * (std::fabs(y0) - S0.block);
        S0.dc += a_dc1_ * (y0 - S0.dc);
        S0.out += a_out1_ * ((y0 - S0.dc) - S0.out);
        const double y1 = take(S1.sh, u1, fa[1], slope[1], pre_s) - tb[2];
        S1.block += a_block_ * (std::fabs(y1) - S1.block);
        S1.dc += a_dc2_ * (y1 - S1.dc);
        S1.out += a_out2_ * ((y1 - S1.dc) - S1.out);
        const double pi_y = take(pi_, u_pi, fa[2], slope[2], sym_s);
        double o = (take(pw_, v, fa[3], slope[3], pow_s) - rest_) * k;
        last_out_ = o;
        sag_env_ += (std::fabs(o) > sag_env_ ? a_att_ : a_rel_) * (std::fabs(o) - sag_env_);
        if (waiting) {
            o_wait -= M.transformer * (xf - tb[3]);
            o_wait *= norm_wait;
            odc_ += a_odc_ * (o_wait - odc_);
            x4_[i - 1] = o_wait - odc_;
        }
        o_wait = o;
        norm_wait = steady ? g.steady_norm : 1.0 / std::max(th(mg), 0.05);
        waiting = true;

        if (M.cascade) {
            const double cl = q1;
            double y;
            if (std::fabs(cl - cascade_.last) > 1e-6)
                y = (fc - cascade_.last_f) / (cl - cascade_.last);
            else
                y = sym_s(0.5 * (cl + cascade_.last));
            cascade_.last = cl;
            cascade_.last_f = fc;
            q2 = tone_stack(y / 0.9) * norm_;
        } else {
            q2 = q1;
        }
        q3 = pi_y / M.pi_drive;
        q1 = M.cascade ? 0.9 * S1.out : S1.out;
        q0 = S0.out;
    }
    if (waiting) {
        xf_low_ += a_xf_ * (o_wait - xf_low_);
        o_wait -= M.transformer * (4.0 * xf_low_ - th(4.0 * xf_low_));
        o_wait *= norm_wait;
        odc_ += a_odc_ * (o_wait - odc_);
        x4_[over - 5] = o_wait - odc_;
    }
}

void GuitarAmp::flush() {
    for (Bq* q : {&in_lp_, &in_hp_, &bright_, &peak_, &shelf_, &out_hp_, &out_lp_, &presence_}) q->flush();
    for (Stage& s : st_)
        for (double* v : {&s.low, &s.block, &s.dc, &s.out, &s.sh.last, &s.sh.last_f}) fx_master::flush_memory(*v);
    for (double& z : z_) fx_master::flush_memory(z);
    for (double* v : {&sag_env_, &fb_hp_, &fb_lr_, &xf_low_, &odc_, &last_out_, &pi_.last, &pi_.last_f, &pw_.last,
                      &pw_.last_f, &cascade_.last, &cascade_.last_f})
        fx_master::flush_memory(*v);
}

}  // namespace glimmerloom_amp
