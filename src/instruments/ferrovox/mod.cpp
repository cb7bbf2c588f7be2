#include "instruments/ferrovox/mod.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "sound/synth_math.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/voice.hpp"

namespace synth {

namespace {

using mathconst::TWO_PI;

// An LFO's value at a phase (the held value for the random shape), inlined
// into the per-sample loops.
[[gnu::always_inline]] inline double lfo_shape(LfoShape shape, double phase, double held) {
    switch (shape) {
        case LfoShape::Triangle: return 1.0 - 4.0 * std::abs(phase - 0.5);
        case LfoShape::Saw: return 2.0 * phase - 1.0;
        case LfoShape::Square: return phase < 0.5 ? 1.0 : -1.0;
        case LfoShape::Random: return held;
        default: return std::sin(TWO_PI * phase);
    }
}

// x limited to lo ... hi; a value that is not a number gives `nan_as`.
double limit(double x, double lo, double hi, double nan_as) {
    if (std::isnan(x)) return nan_as;
    return x < lo ? lo : (x > hi ? hi : x);
}
double limit(double x, double lo, double hi) { return limit(x, lo, hi, lo); }
// x, at least lo; a value that is not a number gives lo.
double at_least(double x, double lo) { return x >= lo ? x : lo; }

double fract(double x) { return x - std::floor(x); }
// fract(x) to the bit, quicker for the x in [0, 2) of a phase moved on by
// less than a cycle (floor is a library call on baseline x86-64).
inline double fract_step(double x) {
    if (!(x >= 0.0 && x < 2.0)) [[unlikely]]
        return fract(x);
    return x >= 1.0 ? x - 1.0 : x;
}

// The share of the way to a goal covered in one sample by a one-pole
// smoother with time constant t seconds at rate R (t held at 0.5 ms or more).
double env_coef(double t, double rate) { return 1.0 - std::exp(-1.0 / (rate * at_least(t, 0.0005))); }

std::uint8_t idx(auto e) { return static_cast<std::uint8_t>(e); }

// The generator's RUN steps at once. Each step is linear in the bits of the
// state, so RUN steps are too: the result is the sum (exclusive or) of what
// each byte of the state becomes, looked up in a table per byte place.
struct Jump {
    std::array<std::array<std::uint64_t, 256>, 8> byte{};
};
constexpr Jump make_jump() {
    std::array<std::uint64_t, 64> bit{};  // what each single bit becomes
    for (std::size_t b = 0; b < 64; ++b) {
        std::uint64_t x = std::uint64_t{1} << b;
        for (std::size_t k = 0; k < RUN; ++k) xorshift(x);
        bit[b] = x;
    }
    Jump j;
    for (std::size_t place = 0; place < 8; ++place)
        for (std::size_t v = 0; v < 256; ++v) {
            std::uint64_t x = 0;
            for (std::size_t b = 0; b < 8; ++b)
                if ((v >> b) & 1u) x ^= bit[8 * place + b];
            j.byte[place][v] = x;
        }
    return j;
}
constexpr Jump JUMP = make_jump();

// The generator state after n steps.
std::uint64_t skip(std::uint64_t x, std::size_t n) {
    if (n == RUN) {
        std::uint64_t y = 0;
        for (std::size_t place = 0; place < 8; ++place) y ^= JUMP.byte[place][(x >> (8 * place)) & 0xFFu];
        return y;
    }
    for (std::size_t k = 0; k < n; ++k) xorshift(x);
    return x;
}

// Whether an envelope stays where it is at its next step (and so at every
// step after): settled on its sustain level, or idle.
bool env_settled(double level, std::uint8_t stage, const AdsrCoefs& c) {
    if (!std::isfinite(level)) return false;
    return stage == ENV_IDLE || (stage == ENV_DECAY && level + c.decay * (c.sustain - level) == level);
}

// Whether an envelope's coefficients are all finite.
bool coefs_finite(const AdsrCoefs& c) {
    return std::isfinite(c.attack) && std::isfinite(c.decay) && std::isfinite(c.release) && std::isfinite(c.sustain);
}

// `adsr_step` for a finite level in stage S with finite coefficients, whose
// level then stays finite: the same steps without the test for it. Returns
// whether the stage ended in this sample (attack into decay, release into
// idle).
template <std::uint8_t S>
[[gnu::always_inline]] inline bool env_step_in(double& level, const AdsrCoefs& c) {
    if constexpr (S == ENV_ATTACK) {
        level += c.attack * (1.25 - level);
        if (level >= 1.0) {
            level = 1.0;
            return true;
        }
    } else if constexpr (S == ENV_DECAY) {
        level += c.decay * (c.sustain - level);
    } else if constexpr (S == ENV_RELEASE) {
        level -= c.release * level;
        if (level < 1e-5) {
            level = 0.0;
            return true;
        }
    }
    return false;
}

inline constexpr std::uint8_t env_next(std::uint8_t stage) { return stage == ENV_ATTACK ? ENV_DECAY : ENV_IDLE; }

// The state an envelope run moves: times, levels and stages; `out` once
// the modulation envelope's time would reach `span` (the sample that does
// is left to the general loop).
struct EnvRun {
    double note_time, menv_time, fenv, aenv;
    std::uint8_t fenv_stage, aenv_stage;
    std::uint64_t rng;
    double span;
    bool out;
};

// The per-sample steps of `mod_voice_run` while only the times and the
// filter and amplifier envelopes move (no glide, jitter or operator, the
// modulation envelope in its sustain or at rest, or inside its segment
// while its time stays below `e.span`), the envelopes in stages F and A
// with finite levels and coefficients: samples n on, until the run's end,
// the sample in which a stage ends or the one whose modulation envelope
// time would reach the span. Writes each sample's pitch, envelope levels,
// note time and (with `draws`) noise draw; returns the next sample.
template <std::uint8_t F, std::uint8_t A>
std::size_t env_run(SynthState::Run& w, EnvRun& e, const AdsrCoefs& fc, const AdsrCoefs& ac, double inv_rate,
                    bool draws, double pitch, std::size_t n, std::size_t len) {
    double note_time = e.note_time, menv_time = e.menv_time, fenv = e.fenv, aenv = e.aenv;
    std::uint64_t rng = e.rng;
    const double span = e.span;
    for (; n < len; ++n) {
        if (!(menv_time + inv_rate < span)) [[unlikely]] {
            e.out = true;
            break;
        }
        note_time += inv_rate;
        const bool f_ends = env_step_in<F>(fenv, fc);
        const bool a_ends = env_step_in<A>(aenv, ac);
        menv_time += inv_rate;
        if (f_ends) e.fenv_stage = env_next(F);
        if (a_ends) {
            e.aenv_stage = env_next(A);
            if (e.aenv_stage == ENV_IDLE) break;
        }
        w.m_pitch[n] = pitch;
        w.m_fenv[n] = fenv;
        w.m_aenv[n] = aenv;
        if (draws) w.draw[n] = next_unit(rng);
        w.m_time[n] = note_time;
        if (f_ends || a_ends) {
            ++n;
            break;
        }
    }
    e.note_time = note_time;
    e.menv_time = menv_time;
    e.fenv = fenv;
    e.aenv = aenv;
    e.rng = rng;
    return n;
}

template <std::uint8_t F>
std::size_t env_run_a(SynthState::Run& w, EnvRun& e, const AdsrCoefs& fc, const AdsrCoefs& ac, double inv_rate,
                      bool draws, double pitch, std::size_t n, std::size_t len) {
    switch (e.aenv_stage) {
        case ENV_ATTACK: return env_run<F, ENV_ATTACK>(w, e, fc, ac, inv_rate, draws, pitch, n, len);
        case ENV_DECAY: return env_run<F, ENV_DECAY>(w, e, fc, ac, inv_rate, draws, pitch, n, len);
        default: return env_run<F, ENV_RELEASE>(w, e, fc, ac, inv_rate, draws, pitch, n, len);
    }
}

// `env_run` for the stages the envelopes are in (the amplifier envelope
// sounding).
std::size_t env_run_any(SynthState::Run& w, EnvRun& e, const AdsrCoefs& fc, const AdsrCoefs& ac, double inv_rate,
                        bool draws, double pitch, std::size_t n, std::size_t len) {
    switch (e.fenv_stage) {
        case ENV_ATTACK: return env_run_a<ENV_ATTACK>(w, e, fc, ac, inv_rate, draws, pitch, n, len);
        case ENV_DECAY: return env_run_a<ENV_DECAY>(w, e, fc, ac, inv_rate, draws, pitch, n, len);
        case ENV_RELEASE: return env_run_a<ENV_RELEASE>(w, e, fc, ac, inv_rate, draws, pitch, n, len);
        default: return env_run_a<ENV_IDLE>(w, e, fc, ac, inv_rate, draws, pitch, n, len);
    }
}

}  // namespace

// ------------------------------------------------------------- envelopes

AdsrCoefs adsr_coefs(const Adsr& env, double rate, double k) {
    AdsrCoefs c;
    c.attack = env_coef(k * 0.75 * env.a, rate);
    c.decay = env_coef(k * 0.25 * env.d, rate);
    c.release = env_coef(k * 0.25 * env.r, rate);
    c.sustain = env.s;
    return c;
}

double menv_shape(double x, double curve) {
    if (curve > 0.0) return 1.0 - std::pow(1.0 - x, 1.0 + 4.0 * curve);
    if (curve < 0.0) return std::pow(x, 1.0 - 4.0 * curve);
    return x;
}

namespace {

// log2 of 1 + k/128 and its inverse, k = 0 ... 127.
struct Log2Table {
    std::array<double, 128> inv{}, log2c{};
};
const Log2Table LOG2_TABLE = [] {
    Log2Table t;
    for (std::size_t k = 0; k < 128; ++k) {
        const double c = 1.0 + static_cast<double>(k) / 128.0;
        t.inv[k] = 1.0 / c;
        t.log2c[k] = std::log2(c);
    }
    return t;
}();

// u^p for u in [0, 1] and p >= 1, as 2^(p log2 u). u = m 2^e with m in
// [1, 2); m = c (1 + r) with c = 1 + k/128 from m's leading seven bits, so
// that 0 <= r < 2^-7 and ln(1 + r) to r^6 is exact to the last bits of a
// double. Zero, subnormals and not-a-number give 0.
double pow_unit(double u, double p) {
    if (!(u >= 0x1p-1022)) return 0.0;
    const auto bits = std::bit_cast<std::uint64_t>(u);
    const auto e = static_cast<double>(static_cast<std::int64_t>(bits >> 52) - 1023);
    const std::size_t k = (bits >> 45) & 127u;
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const double r = m * LOG2_TABLE.inv[k] - 1.0;
    const double r2 = r * r;
    const double ln = r + r2 * (-0.5 + r * (1.0 / 3.0)) + (r2 * r2) * (-0.25 + r * 0.2 - r2 * (1.0 / 6.0));
    return math::Fast::exp2(p * ((e + LOG2_TABLE.log2c[k]) + ln * std::numbers::log2e));
}

}  // namespace

double menv_shape_fast(double x, double curve) {
    if (curve > 0.0) return 1.0 - pow_unit(1.0 - x, 1.0 + 4.0 * curve);
    if (curve < 0.0) return pow_unit(x, 1.0 - 4.0 * curve);
    return x;
}

void menv_step(Voice& v, const ModEnv& env, double dt, bool exact) {
    v.menv_time += dt;
    const double c = limit(env.curve, -1.0, 1.0, 0.0);
    const auto shape = exact ? menv_shape : menv_shape_fast;
    const double s = env.s;
    switch (v.menv_stage) {
        case MENV_DELAY:
            if (v.menv_time >= at_least(env.delay, 0.0)) {
                v.menv_stage = MENV_ATTACK;
                v.menv_time = 0.0;
            }
            break;
        case MENV_ATTACK: {
            const double x = v.menv_time / at_least(env.a, 0.0001);
            if (x >= 1.0) {
                v.menv_stage = MENV_HOLD;
                v.menv_time = 0.0;
                v.menv_level = 1.0;
            } else {
                v.menv_level = shape(x, c);
            }
            break;
        }
        case MENV_HOLD:
            v.menv_level = 1.0;
            if (v.menv_time >= at_least(env.hold, 0.0)) {
                v.menv_stage = MENV_DECAY;
                v.menv_time = 0.0;
            }
            break;
        case MENV_DECAY: {
            const double x = v.menv_time / at_least(env.d, 0.0001);
            if (x >= 1.0) {
                v.menv_level = s;
                v.menv_stage = MENV_SUSTAIN;
            } else {
                v.menv_level = 1.0 - (1.0 - s) * shape(x, c);
            }
            break;
        }
        case MENV_SUSTAIN:
            v.menv_level = s;
            break;
        case MENV_RELEASE: {
            const double x = v.menv_time / at_least(env.r, 0.0001);
            if (x >= 1.0) {
                v.menv_level = 0.0;
                v.menv_stage = MENV_IDLE;
            } else {
                v.menv_level = v.menv_release_level * (1.0 - shape(x, c));
            }
            break;
        }
        default:
            v.menv_level = 0.0;
            break;
    }
    if (!std::isfinite(v.menv_level)) v.menv_level = 0.0;
}

namespace {

// The length of the modulation envelope's curved segment (attack, decay or
// release), or 0 in any other stage.
double menv_span(const Voice& v, const ModEnv& env) {
    switch (v.menv_stage) {
        case MENV_ATTACK: return at_least(env.a, 0.0001);
        case MENV_DECAY: return at_least(env.d, 0.0001);
        case MENV_RELEASE: return at_least(env.r, 0.0001);
        default: return 0.0;
    }
}

}  // namespace

std::size_t menv_inside(const Voice& v, const ModEnv& env, double dt, std::size_t len) {
    const double span = menv_span(v, env);
    if (!(span > 0.0)) return 0;
    double t = v.menv_time;
    std::size_t n = 0;
    // t / span < 1 exactly when t < span: for a positive span a quotient of
    // a smaller value rounds below 1, of a value at least as large to 1 or
    // more.
    for (; n < len; ++n) {
        t += dt;
        if (!(t < span)) break;
    }
    return n;
}

void menv_bend(Voice& v, const ModEnv& env, bool exact) {
    const double span = menv_span(v, env);
    if (!(span > 0.0)) return;
    const double x = v.menv_time / span;
    const double c = limit(env.curve, -1.0, 1.0, 0.0);
    const double b = exact ? menv_shape(x, c) : menv_shape_fast(x, c);
    const double s = env.s;
    switch (v.menv_stage) {
        case MENV_ATTACK: v.menv_level = b; break;
        case MENV_DECAY: v.menv_level = 1.0 - (1.0 - s) * b; break;
        default: v.menv_level = v.menv_release_level * (1.0 - b); break;
    }
    if (!std::isfinite(v.menv_level)) v.menv_level = 0.0;
}

double lfo_value(LfoShape shape, double phase, double held) { return lfo_shape(shape, phase, held); }

// ------------------------------------------------------------- per block

void side_chain_block(SynthState& st, const SynthParams& p, const std::optional<Key>& key, std::size_t n,
                      double sample_rate) {
    if (st.sc_levels.size() < n) st.sc_levels.resize(n);  // only for blocks beyond the built room
    const SideChain& sc = p.sc;
    const double kg = sc.gain > -96.0f ? std::pow(10.0, static_cast<double>(sc.gain) / 20.0) : 0.0;
    const double alpha = std::exp(-1.0 / (at_least(sc.attack, 0.1) * 0.001 * sample_rate));
    const double rho = std::exp(-1.0 / (at_least(sc.release, 1.0) * 0.001 * sample_rate));
    double level = st.sc_level;
    // Without a key the follower falls toward silence; once there (its next
    // step leaves it where it is) it stays for the whole block.
    if (!key && level + (0.0 - level) * (1.0 - (0.0 > level ? alpha : rho)) == level) {
        std::fill_n(st.sc_levels.begin(), n, level);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        double x = 0.0;
        if (key) {
            const double l = i < key->left.size() ? std::abs(static_cast<double>(key->left[i])) : 0.0;
            const double r = i < key->right.size() ? std::abs(static_cast<double>(key->right[i])) : 0.0;
            x = std::min(kg * std::max(l, r), 1.0);
            if (!(x >= 0.0)) x = 0.0;
        }
        level += (x - level) * (1.0 - (x > level ? alpha : rho));
        st.sc_levels[i] = level;
    }
    st.sc_level = std::isfinite(level) ? level : 0.0;
}

void mod_block(SynthState& st, const SynthParams& p, const std::optional<Key>& key, std::size_t n,
               double sample_rate, double bpm) {
    // Side chain.
    side_chain_block(st, p, key, n, sample_rate);

    // Routes: the active slots aimed at single voices, in slot order.
    st.route_count = 0;
    for (const modmatrix::Slot& s : p.matrix) {
        const std::uint8_t dst = idx(s.dst);
        if (!s.on || s.src == modmatrix::Src::None || dst < 1 || dst > 28 || s.amount == 0.0f) continue;
        st.routes[st.route_count++] = Route{idx(s.src), dst, idx(s.via), static_cast<double>(s.amount)};
    }

    // Macros. Turning one of the first four knobs ends a controller override.
    std::array<float, 4> knobs{};
    for (std::size_t i = 0; i < 4 && i < p.macros.size(); ++i) knobs[i] = p.macros[i].value;
    bool changed = false;
    for (std::size_t i = 0; i < 4; ++i) changed = changed || knobs[i] != st.macro_cache[i];
    if (changed) {
        st.macro_override.reset();
        st.macro_cache = knobs;
    }
    for (std::size_t i = 0; i < 4; ++i)
        st.macro_values[i] = st.macro_override ? *st.macro_override
                             : i < p.macros.size() ? limit(p.macros[i].value, 0.0, 1.0)
                                                   : 0.0;
    st.macro_sums.fill(0.0);
    for (const modmatrix::Macro& m : p.macros) {
        const double value = st.macro_override ? *st.macro_override : static_cast<double>(m.value);
        for (const modmatrix::Link& link : m.links) {
            const std::uint8_t d = idx(link.dst);
            if (d >= modmatrix::dst_count || modmatrix::is_global(link.dst)) continue;
            st.macro_sums[d] += static_cast<double>(link.amount) * value;
        }
    }

    // Global modulation: the sources as they stand at the block start.
    SrcValues g{};
    g[idx(modmatrix::Src::Lfo1)] = lfo_value(p.lfo1.shape, st.lfo1_phase, st.lfo1_random);
    g[idx(modmatrix::Src::Lfo2)] = lfo_value(p.lfo2.shape, st.lfo2_phase, st.lfo2_random);
    if (const Voice* v = st.latest_voice()) {
        g[idx(modmatrix::Src::ModEnv)] = v->menv_level;
        g[idx(modmatrix::Src::FilterEnv)] = v->fenv_level;
        g[idx(modmatrix::Src::AmpEnv)] = v->aenv_level;
        g[idx(modmatrix::Src::Velocity)] = v->velocity;
        g[idx(modmatrix::Src::Key)] = (static_cast<double>(v->note) - 60.0) / 60.0;
        g[idx(modmatrix::Src::Random)] = v->note_random;
    }
    g[idx(modmatrix::Src::ModWheel)] = st.mod_wheel;
    g[idx(modmatrix::Src::Pressure)] = st.pressure;
    g[idx(modmatrix::Src::Slide)] = st.brightness;
    g[idx(modmatrix::Src::Bend)] = st.bend_amount;
    for (std::size_t i = 0; i < 4; ++i) g[idx(modmatrix::Src::Macro1) + i] = st.macro_values[i];
    g[idx(modmatrix::Src::SideChain)] = st.sc_level;
    st.global_mods = modmatrix::global_amounts(p.matrix, p.macros, g, st.macro_override.has_value(),
                                               st.macro_override.value_or(0.0));

    // LFO rates, free or from the tempo.
    const double beats_per_second = at_least(bpm, 1.0) / 60.0;
    auto rate_of = [&](const Lfo& lfo, modmatrix::Dst dst) {
        const double base =
            lfo.sync ? beats_per_second / lfo_div(lfo.div).beats : static_cast<double>(lfo.rate);
        return limit(base * std::exp2(3.0 * st.global_mods[idx(dst)]), 0.005, 200.0);
    };
    st.lfo1_rate = rate_of(p.lfo1, modmatrix::Dst::Lfo1Rate);
    st.lfo2_rate = rate_of(p.lfo2, modmatrix::Dst::Lfo2Rate);

    // Synced LFOs lock to the bar grid when playback starts.
    if (st.transport.playing) {
        if (!st.lfos_aligned) {
            const double b = static_cast<double>(st.transport.position) / sample_rate * at_least(bpm, 1.0) / 60.0;
            if (std::isfinite(b)) {
                if (p.lfo1.sync) st.lfo1_phase = fract(b / lfo_div(p.lfo1.div).beats);
                if (p.lfo2.sync) st.lfo2_phase = fract(b / lfo_div(p.lfo2.div).beats);
            }
            st.lfos_aligned = true;
        }
    } else {
        st.lfos_aligned = false;
    }
}

void mod_coefs(SynthState& st, const SynthParams& p) {
    BlockMod& b = st.block;
    const double rate = b.rate;
    b.glide = p.glide > 0.0f ? 1.0 - std::exp(-1.0 / (rate * static_cast<double>(p.glide))) : 1.0;
    b.cutoff_smooth = 1.0 - std::exp(-1.0 / (rate * 0.004));
    b.jitter_smooth = std::min(1.0 / (0.035 * rate), 1.0);
    b.fenv = adsr_coefs(p.fenv, rate, 1.0);
    b.aenv = adsr_coefs(p.aenv, rate, 1.0);
    b.openv = adsr_coefs(p.fm_op.env, rate, 1.0);
    // The patch may have changed: scaled envelope times are worked out anew.
    for (Voice& v : st.voices) v.env_scale = std::numeric_limits<double>::quiet_NaN();
}

void mod_subblock(SynthState& st, const SynthParams& p) {
    BlockMod& b = st.block;
    const auto& a = st.transport.synth;
    auto eff = [&](std::size_t i, float patch) { return static_cast<double>(a[i] ? *a[i] : patch); };
    b.cutoff = eff(AUTO_CUTOFF, p.cutoff);
    b.reso = eff(AUTO_RESO, p.reso);
    b.drive = eff(AUTO_DRIVE, p.drive);
    b.env_amt = eff(AUTO_ENV, p.env_amt);
    b.fm = eff(AUTO_FM, p.fm);
    b.cutoff_target = std::log2(limit(b.cutoff, 1.0, 1.0e9));
    if (!std::isfinite(st.cutoff_log2)) st.cutoff_log2 = b.cutoff_target;
    b.any_mod = st.route_count > 0 ||
                std::any_of(st.macro_sums.begin(), st.macro_sums.end(), [](double x) { return x != 0.0; });
    ++st.mod_epoch;
}

// ------------------------------------------------------------- per sample

void mod_sample(SynthState& st, const SynthParams& p, std::size_t i, std::size_t j, bool sines) {
    const BlockMod& b = st.block;
    SampleMod& s = st.sample;

    // Random step; now and then the wobble changes speed.
    const std::uint64_t x = xorshift(st.rand_state);
    if (static_cast<std::uint32_t>(x >> 40) % 40000u == 0) st.drift_speed = unit_of(x);
    st.drift_phase = fract_step(st.drift_phase + (0.35 + 0.6 * st.drift_speed) * b.inv_rate);
    // The faster render takes the sine from the fast functions.
    auto sine = [&](double phase) {
        if (!sines) return 0.0;
        return st.reference ? std::sin(TWO_PI * phase) : math::Fast::sin_cycles(phase);
    };
    s.wobble = sine(st.drift_phase);

    // LFOs; the random shape draws a new value at the end of each cycle.
    const std::uint64_t base = static_cast<std::uint64_t>(i) + (st.rand_state & 0xFFFFu) +
                               st.note_counter * 0x9E3779B1ull;
    const double old1 = st.lfo1_phase;
    st.lfo1_phase = fract_step(st.lfo1_phase + st.lfo1_rate * b.inv_rate);
    if (st.lfo1_phase < old1) st.lfo1_random = static_cast<double>(base % 2001u) / 1000.0 - 1.0;
    const double old2 = st.lfo2_phase;
    st.lfo2_phase = fract_step(st.lfo2_phase + st.lfo2_rate * b.inv_rate);
    if (st.lfo2_phase < old2) st.lfo2_random = static_cast<double>((base + 977u) % 2001u) / 1000.0 - 1.0;
    s.lfo1 = p.lfo1.shape == LfoShape::Sine ? sine(st.lfo1_phase) : lfo_value(p.lfo1.shape, st.lfo1_phase, st.lfo1_random);
    s.lfo2 = p.lfo2.shape == LfoShape::Sine ? sine(st.lfo2_phase) : lfo_value(p.lfo2.shape, st.lfo2_phase, st.lfo2_random);

    // Side chain of the sample's frame.
    const std::size_t frame = j >> b.shift;
    s.sc = frame < b.frames && frame < st.sc_levels.size() ? st.sc_levels[frame] : 0.0;
    s.duck = std::max(1.0 - s.sc * limit(p.sc.duck, 0.0, 1.0), 0.0);

    // Cutoff smoothing (4 ms).
    st.cutoff_log2 += (b.cutoff_target - st.cutoff_log2) * b.cutoff_smooth;
}

namespace {

// The steps of `mod_sample_run`; with `Keep` clear, only the moving values
// and the last sample's shared values are kept, not the run's room.
template <bool Keep>
void sample_steps(SynthState& st, const SynthParams& p, std::size_t i, std::size_t j, std::size_t len) {
    const BlockMod& b = st.block;
    SynthState::Run& w = st.run;
    // The moving values in locals while the run lasts; each step is the one
    // `mod_sample` takes.
    std::uint64_t rs = st.rand_state;
    double drift_speed = st.drift_speed, drift_phase = st.drift_phase;
    double ph1 = st.lfo1_phase, ph2 = st.lfo2_phase, held1 = st.lfo1_random, held2 = st.lfo2_random;
    double cut = st.cutoff_log2;
    const double inv_rate = b.inv_rate, rate1 = st.lfo1_rate, rate2 = st.lfo2_rate;
    const std::uint64_t notes = st.note_counter * 0x9E3779B1ull;
    const LfoShape shape1 = p.lfo1.shape, shape2 = p.lfo2.shape;
    const bool sine1 = shape1 == LfoShape::Sine, sine2 = shape2 == LfoShape::Sine;
    const double duck = limit(p.sc.duck, 0.0, 1.0);
    const std::size_t have = std::min(b.frames, st.sc_levels.size());
    const double* levels = st.sc_levels.data();
    const double target = b.cutoff_target, smooth = b.cutoff_smooth;
    // A cutoff whose next step leaves it where it is has settled for the run.
    const bool settled = cut + (target - cut) * smooth == cut;
    for (std::size_t k = 0; k < len; ++k) {
        const std::uint64_t x = xorshift(rs);
        if (static_cast<std::uint32_t>(x >> 40) % 40000u == 0) drift_speed = unit_of(x);
        drift_phase = fract_step(drift_phase + (0.35 + 0.6 * drift_speed) * inv_rate);
        const std::uint64_t base = static_cast<std::uint64_t>(i + k) + (rs & 0xFFFFu) + notes;
        const double old1 = ph1;
        ph1 = fract_step(ph1 + rate1 * inv_rate);
        if (ph1 < old1) held1 = static_cast<double>(base % 2001u) / 1000.0 - 1.0;
        const double old2 = ph2;
        ph2 = fract_step(ph2 + rate2 * inv_rate);
        if (ph2 < old2) held2 = static_cast<double>((base + 977u) % 2001u) / 1000.0 - 1.0;
        if (!settled) cut += (target - cut) * smooth;
        if (!Keep && k + 1 < len) continue;
        SampleMod& s = Keep ? w.sample[k] : st.sample;
        s.wobble = 0.0;
        s.lfo1 = sine1 ? 0.0 : lfo_shape(shape1, ph1, held1);
        s.lfo2 = sine2 ? 0.0 : lfo_shape(shape2, ph2, held2);
        const std::size_t frame = (j + k) >> b.shift;
        s.sc = frame < have ? levels[frame] : 0.0;
        s.duck = std::max(1.0 - s.sc * duck, 0.0);
        if constexpr (Keep) {
            w.cutoff_log2[k] = cut;
            w.wobble_phase[k] = drift_phase;
            w.lfo1_phase[k] = ph1;
            w.lfo2_phase[k] = ph2;
        }
    }
    st.rand_state = rs;
    st.drift_speed = drift_speed;
    st.drift_phase = drift_phase;
    st.lfo1_phase = ph1;
    st.lfo2_phase = ph2;
    st.lfo1_random = held1;
    st.lfo2_random = held2;
    st.cutoff_log2 = cut;
    if (Keep && len > 0) st.sample = w.sample[len - 1];
}

}  // namespace

void mod_sample_run(SynthState& st, const SynthParams& p, std::size_t i, std::size_t j, std::size_t len) {
    sample_steps<true>(st, p, i, j, len);
}

void mod_rest_run(SynthState& st, const SynthParams& p, std::size_t i, std::size_t j, std::size_t len) {
    sample_steps<false>(st, p, i, j, len);
}

// The filter and amplifier envelope coefficients of a voice, their times
// varied per note (worked out again when the voice's scale changes).
struct EnvCoefs {
    const AdsrCoefs* filter;
    const AdsrCoefs* amp;
};
EnvCoefs voice_env_coefs(const BlockMod& b, Voice& v, const SynthParams& p) {
    double k = 1.0 + v.vary_time * static_cast<double>(p.character.vary) * 0.25;
    if (!std::isfinite(k)) k = 1.0;
    if (k == 1.0) return {&b.fenv, &b.aenv};
    if (k != v.env_scale) {
        v.env_scale = k;
        v.fenv_coefs = adsr_coefs(p.fenv, b.rate, k);
        v.aenv_coefs = adsr_coefs(p.aenv, b.rate, k);
    }
    return {&v.fenv_coefs, &v.aenv_coefs};
}

// The jitter's target for the next sample: a new random one (drawn from
// `rng`, the voice's generator) every 40 to 140 ms.
double jitter_target(Voice& v, std::uint64_t& rng, float jitter, double rate) {
    if (v.jitter_count == 0) {
        const double u = next_unit(rng);
        v.jitter_target = (2.0 * u - 1.0) * static_cast<double>(jitter) * 0.4;
        const double count = std::floor(rate * (0.1 * u + 0.04));
        v.jitter_count = static_cast<std::uint32_t>(limit(count, 1.0, 4.0e9));
    }
    --v.jitter_count;
    return v.jitter_target;
}

// The summed modulation at the start of a sub-block: the macros' sums (or
// zero), taken once per sub-block.
void start_sums(const SynthState& st, VoiceMod& out) {
    if (out.epoch == st.mod_epoch) return;
    if (st.block.any_mod)
        out.d = st.macro_sums;
    else
        out.d.fill(0.0);
    out.epoch = st.mod_epoch;
}

// The key source of every note number, (note - 60) / 60, divided once here
// rather than every sample.
constexpr std::array<double, 256> KEY_SOURCE = [] {
    std::array<double, 256> k{};
    for (std::size_t n = 0; n < k.size(); ++n) k[n] = (static_cast<double>(n) - 60.0) / 60.0;
    return k;
}();

// The value of every source the routes read, for a voice at one sample
// whose LFOs (faded in) and side chain read lfo1, lfo2 and sc.
[[gnu::always_inline]] inline void voice_sources(const SynthState& st, const Voice& v, const SynthParams& p,
                                                 double lfo1, double lfo2, double sc, SrcValues& src) {
    static_assert(modmatrix::src_count == 18, "every source is set below");
    src[idx(modmatrix::Src::None)] = 0.0;
    src[idx(modmatrix::Src::Lfo1)] = lfo1;
    src[idx(modmatrix::Src::Lfo2)] = lfo2;
    src[idx(modmatrix::Src::ModEnv)] = v.menv_level;
    src[idx(modmatrix::Src::FilterEnv)] = v.fenv_level;
    src[idx(modmatrix::Src::AmpEnv)] = v.aenv_level;
    src[idx(modmatrix::Src::Velocity)] = v.velocity;
    src[idx(modmatrix::Src::Key)] = KEY_SOURCE[v.note];
    src[idx(modmatrix::Src::ModWheel)] = st.mod_wheel;
    src[idx(modmatrix::Src::Pressure)] = p.mpe ? v.note_pressure : std::max(st.pressure, v.note_pressure);
    src[idx(modmatrix::Src::Slide)] = p.mpe ? v.note_slide : st.brightness;
    src[idx(modmatrix::Src::Bend)] = st.bend_amount;
    for (std::size_t i = 0; i < 4; ++i) src[idx(modmatrix::Src::Macro1) + i] = st.macro_values[i];
    src[idx(modmatrix::Src::Random)] = v.note_random;
    src[idx(modmatrix::Src::SideChain)] = sc;
}

double held_source(const SynthState& st, const Voice& v, const SynthParams& p, std::uint8_t src) {
    SrcValues all;
    voice_sources(st, v, p, 0.0, 0.0, 0.0, all);
    return src < all.size() ? all[src] : 0.0;
}

bool mod_voice(SynthState& st, Voice& v, const SynthParams& p, VoiceMod& out) {
    const BlockMod& b = st.block;
    const SampleMod& s = st.sample;
    const Character& ch = p.character;

    // Time and glide.
    v.note_time += b.inv_rate;
    v.pitch += b.glide * (static_cast<double>(v.note) - v.pitch);

    // Jitter: a new random target every 40 to 140 ms, smoothed over 35 ms.
    const double target = ch.jitter > 0.0f ? jitter_target(v, v.noise_rng, ch.jitter, b.rate) : 0.0;
    v.jitter += (target - v.jitter) * b.jitter_smooth;
    if (!std::isfinite(v.jitter)) v.jitter = 0.0;

    // Filter and amplifier envelopes, their times varied per note.
    const EnvCoefs ec = voice_env_coefs(b, v, p);
    adsr_step(v.fenv_level, v.fenv_stage, *ec.filter);
    adsr_step(v.aenv_level, v.aenv_stage, *ec.amp);

    // Modulation envelope (unscaled times).
    menv_step(v, p.menv, b.inv_rate, st.reference);

    if (!v.sounding()) return false;

    // LFO fade-in after the note start.
    // (Kept in locals as well: read back from `out` they would wait on their own stores.)
    const double fade1 = p.lfo1.fade > 0.0f ? std::min(v.note_time / static_cast<double>(p.lfo1.fade), 1.0) : 1.0;
    const double fade2 = p.lfo2.fade > 0.0f ? std::min(v.note_time / static_cast<double>(p.lfo2.fade), 1.0) : 1.0;
    out.fade1 = fade1;
    out.fade2 = fade2;

    // FM operator envelope.
    if (p.fm_op.on) adsr_step(v.openv_level, v.openv_stage, b.openv);

    // Matrix and macros. The sums start from the macros' (or zero) once per
    // sub-block; after that only the routes' destinations are set again.
    start_sums(st, out);
    if (b.any_mod) {
        SrcValues src;
        voice_sources(st, v, p, s.lfo1 * fade1, s.lfo2 * fade2, s.sc, src);
        for (std::size_t r = 0; r < st.route_count; ++r) {
            const std::uint8_t dst = st.routes[r].dst;
            out.d[dst] = st.macro_sums[dst];
        }
        for (std::size_t r = 0; r < st.route_count; ++r) {
            const Route& rt = st.routes[r];
            const double value = rt.src < src.size() ? src[rt.src] : 0.0;
            const double scale = rt.via == 0 ? 1.0 : (rt.via < src.size() ? src[rt.via] : 0.0);
            out.d[rt.dst] += rt.amount * value * scale;
        }
    }

    // Terms of the sound path.
    out.wobble = s.wobble * static_cast<double>(ch.wobble) * 0.3;
    out.drift = v.vary_pitch * static_cast<double>(ch.drift) * 0.12;
    out.filter_vary = 0.3 * static_cast<double>(ch.vary) * v.vary_cutoff;
    out.lfo_amp = std::max(1.0 - fade1 * static_cast<double>(p.lfo1.amp) * (0.5 - 0.5 * s.lfo1) -
                               fade2 * static_cast<double>(p.lfo2.amp) * (0.5 - 0.5 * s.lfo2),
                           0.0);
    return true;
}

namespace {

// Samples [from, to) of a voice's run of `len` samples where its LFO fade
// factors are all 1 (its fades are over, or it has none): the wobble, the
// LFOs, the side-chain level, the ducking and the LFO level factor, which
// then follow from each sample's shared values and the patch alone. Every
// such voice of the run writes the same values, so that those a voice
// wrote over the whole run stand for the next voice of the run's voice
// loop (`share_settled`), which writes none of them.
[[gnu::always_inline]] inline void unfaded_values(SynthState::Run& w, std::size_t from, std::size_t to,
                                                  std::size_t len, double wobble, double amp1, double amp2) {
    if (w.settled_shared && w.settled_len == len) return;
    for (std::size_t i = from; i < to; ++i) {
        const SampleMod& s = w.sample[i];
        w.m_wobble[i] = s.wobble * wobble * 0.3;
        w.m_lfo1[i] = s.lfo1;
        w.m_lfo2[i] = s.lfo2;
        w.m_sc[i] = s.sc;
        w.m_duck[i] = s.duck;
        w.m_amp[i] = std::max(1.0 - amp1 * (0.5 - 0.5 * s.lfo1) - amp2 * (0.5 - 0.5 * s.lfo2), 0.0);
    }
    const bool whole = from == 0 && to == len;
    w.settled_shared = whole && w.share_settled;
    w.settled_len = whole ? len : 0;
}

}  // namespace

std::size_t mod_voice_run(SynthState& st, Voice& v, const SynthParams& p, VoiceMod& out, std::size_t len) {
    SynthState::Run& w = st.run;
    const BlockMod& b = st.block;
    const Character& ch = p.character;
    if (!v.sounding()) return 0;

    // The summed modulation: without routes it is the same for every sample.
    start_sums(st, out);

    const EnvCoefs ec = voice_env_coefs(b, v, p);
    const double inv_rate = b.inv_rate;
    const double glide = b.glide;
    const double note = static_cast<double>(v.note);
    const bool jitter = ch.jitter > 0.0f;
    const float fade1 = p.lfo1.fade, fade2 = p.lfo2.fade;
    const double wobble = static_cast<double>(ch.wobble);
    const double amp1 = static_cast<double>(p.lfo1.amp), amp2 = static_cast<double>(p.lfo2.amp);
    const bool op = p.fm_op.on;

    // The moving values in locals while the run lasts (the modulation
    // envelope's step, which takes the voice, touches none of them).
    double note_time = v.note_time, pitch = v.pitch, jit = v.jitter;
    double fenv = v.fenv_level, aenv = v.aenv_level, openv = v.openv_level;
    std::uint8_t fenv_stage = v.fenv_stage, aenv_stage = v.aenv_stage, openv_stage = v.openv_stage;
    std::uint64_t rng = v.noise_rng;
    const double jitter_smooth = b.jitter_smooth;
    const AdsrCoefs fcoefs = *ec.filter, acoefs = *ec.amp, ocoefs = b.openv;
    const double menv_sustain = p.menv.s;

    std::size_t n = 0;
    double f1 = out.fade1, f2 = out.fade2, lfo_amp = out.lfo_amp;

    // A held note whose envelopes, glide and fades have all settled: only
    // the LFOs and the shared values move, and the voice's generator only
    // draws the noise values (skipped in one step when nothing sounds them).
    const auto faded = [&](float fade) { return !(fade > 0.0f) || note_time / static_cast<double>(fade) >= 1.0; };
    if (!jitter && jit == 0.0 && !std::signbit(jit) && pitch + glide * (note - pitch) == pitch &&
        v.menv_stage == MENV_SUSTAIN && aenv_stage == ENV_DECAY && env_settled(aenv, aenv_stage, acoefs) &&
        env_settled(fenv, fenv_stage, fcoefs) && (!op || env_settled(openv, openv_stage, ocoefs)) && faded(fade1) &&
        faded(fade2)) {
        double menv_time = v.menv_time;
        v.menv_level = std::isfinite(menv_sustain) ? menv_sustain : 0.0;
        // The settled values are written beside the times' steps, which
        // wait on each other.
        for (std::size_t i = 0; i < len; ++i) {
            note_time += inv_rate;
            menv_time += inv_rate;
            w.m_pitch[i] = pitch;
            w.m_jitter[i] = jit;
            w.m_fenv[i] = fenv;
            w.m_aenv[i] = aenv;
        }
        // These follow from the shared values and the patch alone: the
        // first settled voice of the run writes them for the others.
        unfaded_values(w, 0, len, len, wobble, amp1, amp2);
        if (op) std::fill_n(w.m_openv.data(), len, openv);
        const modmatrix::Dst sub = modmatrix::Dst::Sub, noise = modmatrix::Dst::Noise;
        const bool quiet = !(p.sub + out.d[idx(sub)] > 0.0) && !(p.noise + out.d[idx(noise)] > 0.0);
        if (quiet)
            rng = skip(rng, len);
        else
            for (std::size_t i = 0; i < len; ++i) w.draw[i] = next_unit(rng);
        v.menv_time = menv_time;
        n = len;
        f1 = 1.0;
        f2 = 1.0;
        lfo_amp = w.m_amp[len - 1];
    }
    // Steps that keep the modulation envelope inside its curved segment only
    // move its time; its level is bent once, after the last of them. The
    // steps from the run's start on are inside while the time they reach
    // stays below the segment's length (the count `menv_inside` gives,
    // found as the loop goes).
    const double span = n < len ? menv_span(v, p.menv) : 0.0;
    bool inside = span > 0.0;
    bool bend = false;
    // Without jitter a settled jitter stays at +0 (and -0 becomes +0 in one
    // step, as here).
    const bool jit_moves = jitter || jit != 0.0;
    // Without jitter the generator only draws the noise values: where no
    // sub-oscillator or noise sounds them it moves on in one step after.
    const bool draws = jitter || p.sub + out.d[idx(modmatrix::Dst::Sub)] > 0.0 ||
                       p.noise + out.d[idx(modmatrix::Dst::Noise)] > 0.0;
    const std::size_t from = n;
    const double time0 = note_time;
    // Past an LFO's fade (or without one) from the run's first step on, its
    // fade factor is 1 over the run. Past both, the note times are not
    // needed, and the values that follow from each sample alone are those a
    // settled voice writes.
    const auto fade_over = [&](float fade) {
        return !(fade > 0.0f) || time0 + inv_rate >= static_cast<double>(fade);
    };
    const bool fades_over = fade_over(fade1) && fade_over(fade2);
    // A pitch one glide step leaves where it is stays there.
    const bool glides = !(pitch + glide * (note - pitch) == pitch);
    // The modulation envelope's time in a local while only this loop moves
    // it (menv_step, which takes the voice, reads and moves it itself).
    double menv_time = v.menv_time;
    // In its sustain, and at rest after its release (where a released note
    // spends most of its amplifier envelope's tail), the modulation
    // envelope keeps its stage and level over the run: only its time moves.
    const bool menv_still = v.menv_stage == MENV_SUSTAIN || v.menv_stage == MENV_IDLE;
    const double menv_still_level =
        v.menv_stage == MENV_SUSTAIN && std::isfinite(menv_sustain) ? menv_sustain : 0.0;
    // While only the times and the two envelopes move (the modulation
    // envelope at rest, in its sustain, or inside its curved segment, where
    // only its time moves), the steps go stage by stage in loops of their
    // own.
    bool ended = false;
    if (n < len && !glides && !jit_moves && !op && (menv_still || inside) && std::isfinite(fenv) &&
        std::isfinite(aenv) && coefs_finite(fcoefs) && coefs_finite(acoefs) && fenv_stage <= ENV_IDLE &&
        aenv_stage < ENV_IDLE) {
        // Inside the segment the steps go on while the modulation
        // envelope's time stays below its length, as the loop below tests
        // it; at rest or in its sustain, to the run's end.
        const std::size_t start = n;
        EnvRun e{note_time, menv_time, fenv, aenv, fenv_stage, aenv_stage, rng, menv_still ? HUGE_VAL : span, false};
        while (n < len && e.aenv_stage != ENV_IDLE && !e.out)
            n = env_run_any(w, e, fcoefs, acoefs, inv_rate, draws, pitch, n, len);
        if (e.aenv_stage == ENV_IDLE || n > start) {
            note_time = e.note_time;
            menv_time = e.menv_time;
            fenv = e.fenv;
            aenv = e.aenv;
            fenv_stage = e.fenv_stage;
            aenv_stage = e.aenv_stage;
            rng = e.rng;
            ended = aenv_stage == ENV_IDLE;
            if (menv_still) {
                inside = false;
                bend = false;
                v.menv_level = menv_still_level;
            } else {
                bend = true;
            }
        }
    }
    // The recurrences, one sample after the other.
    for (; n < len && !ended; ++n) {
        note_time += inv_rate;
        if (glides) pitch += glide * (note - pitch);
        if (jit_moves) {
            // (The generator goes through a copy: were its own address
            // taken, it would move through memory at every draw.)
            double target = 0.0;
            if (jitter) {
                std::uint64_t r = rng;
                target = jitter_target(v, r, ch.jitter, b.rate);
                rng = r;
            }
            jit += (target - jit) * jitter_smooth;
            if (!std::isfinite(jit)) jit = 0.0;
        }
        adsr_step(fenv, fenv_stage, fcoefs);
        adsr_step(aenv, aenv_stage, acoefs);
        if (inside && menv_time + inv_rate < span) {  // menv_step inside its segment, but for the level
            menv_time += inv_rate;
            bend = true;
        } else if (menv_still) {
            // menv_step's sustain or rest, without the call
            inside = false;
            bend = false;
            menv_time += inv_rate;
            v.menv_level = menv_still_level;
        } else {
            inside = false;
            bend = false;
            v.menv_time = menv_time;
            menv_step(v, p.menv, inv_rate, st.reference);
            menv_time = v.menv_time;
        }
        if (aenv_stage == ENV_IDLE) break;
        if (op) adsr_step(openv, openv_stage, ocoefs);

        w.m_pitch[n] = pitch;
        w.m_jitter[n] = jit;
        w.m_fenv[n] = fenv;
        w.m_aenv[n] = aenv;
        w.m_openv[n] = openv;
        if (draws) w.draw[n] = next_unit(rng);
        w.m_time[n] = note_time;
    }
    v.menv_time = menv_time;
    if (!draws) rng = skip(rng, n - from);
    if (!jit_moves) std::fill(w.m_jitter.data() + from, w.m_jitter.data() + n, jit);
    // The values that follow from each sample alone, side by side: the LFO
    // fades (divided out only while a fade lasts: past it, and without one,
    // the factor is 1), the faded LFOs and their level factor.
    if (n > from && fades_over) {
        // The values a settled voice of this run wrote over the whole run
        // already stand; else they are written, and kept for the next voice
        // when they cover the run.
        unfaded_values(w, from, n, len, wobble, amp1, amp2);
        f1 = 1.0;
        f2 = 1.0;
        lfo_amp = w.m_amp[n - 1];
    } else if (n > from) {
        w.settled_shared = false;
        const auto fade_factors = [&](float fade, double* f) {
            if (fade_over(fade)) {
                std::fill(f + from, f + n, 1.0);
                return;
            }
            const double len_s = static_cast<double>(fade);
            for (std::size_t i = from; i < n; ++i) f[i] = std::min(w.m_time[i] / len_s, 1.0);
        };
        double* fa = w.m_fade1.data();
        double* fb = w.m_fade2.data();
        fade_factors(fade1, fa);
        fade_factors(fade2, fb);
        for (std::size_t i = from; i < n; ++i) {
            const SampleMod& s = w.sample[i];
            w.m_wobble[i] = s.wobble * wobble * 0.3;
            w.m_lfo1[i] = fa[i] * s.lfo1;
            w.m_lfo2[i] = fb[i] * s.lfo2;
            w.m_sc[i] = s.sc;
            w.m_duck[i] = s.duck;
        }
        // Without amplitude depths the level factor is 1 (the LFOs' values
        // are finite).
        if (amp1 == 0.0 && amp2 == 0.0)
            std::fill(w.m_amp.data() + from, w.m_amp.data() + n, 1.0);
        else
            for (std::size_t i = from; i < n; ++i) {
                const SampleMod& s = w.sample[i];
                w.m_amp[i] =
                    std::max(1.0 - fa[i] * amp1 * (0.5 - 0.5 * s.lfo1) - fb[i] * amp2 * (0.5 - 0.5 * s.lfo2), 0.0);
            }
        f1 = fa[n - 1];
        f2 = fb[n - 1];
        lfo_amp = w.m_amp[n - 1];
    }
    if (bend) menv_bend(v, p.menv, st.reference);
    v.note_time = note_time;
    v.pitch = pitch;
    v.jitter = jit;
    v.fenv_level = fenv;
    v.fenv_stage = fenv_stage;
    v.aenv_level = aenv;
    v.aenv_stage = aenv_stage;
    v.openv_level = openv;
    v.openv_stage = openv_stage;
    v.noise_rng = rng;
    if (n > 0) {
        const SampleMod& s = w.sample[n - 1];
        out.fade1 = f1;
        out.fade2 = f2;
        out.wobble = s.wobble * wobble * 0.3;
        out.lfo_amp = lfo_amp;
    }
    out.drift = v.vary_pitch * static_cast<double>(ch.drift) * 0.12;
    out.filter_vary = 0.3 * static_cast<double>(ch.vary) * v.vary_cutoff;
    return n;
}

}  // namespace synth
