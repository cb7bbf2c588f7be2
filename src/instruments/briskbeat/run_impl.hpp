// The Briskbeat voices' run loops: each drum model with the common chain
// over a run of samples, and the helpers they share with the master bus.
// Included by voice.cpp (the baseline build) and by
// voice_avx2.cpp (the same loops compiled for AVX2); everything here
// has internal linkage, so each build keeps its own copy. Both builds give
// the same samples bit for bit: they are compiled without contracting
// products and sums, and a loop on wider vectors does the same operations
// on each sample.
//
// Audio thread; the loops allocate, lock and block on nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "instruments/briskbeat/math.hpp"
#include "instruments/briskbeat/voice.hpp"

namespace briskbeat {

namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

// A well-mixed value 0..1 from a 64-bit seed.
std::uint32_t mix32(std::uint64_t h) {
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<std::uint32_t>((h >> 32) ^ (h >> 61));
}
float unit_from(std::uint64_t a, std::uint64_t b) {
    return static_cast<float>(static_cast<double>(mix32((a * 0x9e3779b97f4a7c15ULL) ^ (b * 0xc2b2ae3d27d4eb4fULL))) /
                              4294967296.0);
}

// The synthesizer's polynomial step correction at q for increment dt,
// without branches.
inline float blep_c(float q, float dt, float inv_dt) {
    const float u = q * inv_dt;
    const float w = (q - 1) * inv_dt;
    const float rise = 2 * u - u * u - 1;
    const float fall = w * w + 2 * w + 1;
    return q < dt ? rise : (q > 1 - dt ? fall : 0.0f);
}
// Band-limited square on phase p with increment dt.
inline float square(float& p, float dt, float inv_dt) {
    float q = p + dt;
    q = q >= 1.0f ? q - 1.0f : q;  // increments stay below one cycle
    p = q;
    const float v = q < 0.5f ? 1.0f : -1.0f;
    const float h = q < 0.5f ? q + 0.5f : q - 0.5f;
    return v + blep_c(q, dt, inv_dt) - blep_c(h, dt, inv_dt);
}

// Antiderivative shapers: f and F per curve.
constexpr float tanh_035 = 0.33638f;
inline float shape_f(int s, float x) {
    switch (s) {
        case 0: return fast::tanh(x);
        case 1: return std::clamp(x, -1.0f, 1.0f);
        case 2: return fast::sin(x);
        default: return fast::tanh(x + 0.35f) - tanh_035;
    }
}
inline float shape_F(int s, float x) {
    switch (s) {
        case 0: return fast::log_2cosh(x) - std::numbers::ln2_v<float>;
        case 1: return std::fabs(x) <= 1 ? 0.5f * x * x : std::fabs(x) - 0.5f;
        case 2: return -fast::cos(x);
        default: return fast::log_2cosh(x + 0.35f) - tanh_035 * x;
    }
}
// `prev_F` keeps F(prev), so that each sample evaluates F once.
inline float shaped(int s, float x, float& prev, float& prev_F) {
    const float d = x - prev;
    const float Fx = shape_F(s, x);
    const float y = std::fabs(d) < 0.0001f ? shape_f(s, 0.5f * (x + prev)) : (Fx - prev_F) / d;
    prev = x;
    prev_F = Fx;
    return y;
}

constexpr float log2e = std::numbers::log2e_v<float>;

// Tunes the filters of drum model M (all but the noise model's, which
// follows its sweep) and the pad filter for voice v. Their cutoffs and
// dampings stay for the voice's whole sound, so the samples run them as
// tuned; tuning at the start of every run keeps the loops free of the check.
template <Model M>
void tune_filters(Voice& v, float sr) {
    const auto& K = v.consts;
    auto& F = v.filters;
    if constexpr (M == Model::Snare) {
        F[0].retune(900, 1.4f, sr);
        F[1].retune(K[2], 0.9f, sr);
    } else if constexpr (M == Model::Clap) {
        F[0].retune(1100 * fast::exp2(2 * v.tone - 0.8f), 0.7f, sr);
        F[1].retune(5000, 1, sr);
    } else if constexpr (M == Model::ClosedHat || M == Model::OpenHat || M == Model::Cymbal) {
        const float fc = K[0];
        F[0].retune(fc, 0.9f - 0.5f * v.sweep, sr);
        F[1].retune(0.75f * fc, 1.2f, sr);
        if constexpr (M == Model::Cymbal) F[2].retune(3200, 0.4f, sr);
    } else if constexpr (M == Model::Cowbell) {
        F[0].retune(K[0], 0.6f, sr);
    } else if constexpr (M == Model::Rim) {
        F[0].retune(600 + 1200 * v.tone, 1, sr);
    } else if constexpr (M == Model::Clave) {
        F[0].retune(v.freq, 0.3f + 0.6f * (1 - v.color), sr);
    } else if constexpr (M == Model::Shaker) {
        const float fc = K[0];
        F[0].retune(fc, 1, sr);
        F[1].retune(1.6f * fc, 1.4f, sr);
    }
    if (v.pad_filter) F[3].retune(v.pad_fc, v.pad_k, sr);
}

// One sample of the drum model M for voice v: its raw output before the
// common chain. a is the envelope of this sample, n its noise draw, t the
// time since the hit.
template <Model M>
inline float model_sample(Voice& v, float a, float n, float t, float sr, float inv_sr, float metal, const float* dk) {
    auto ramp = [&](float inv_T) { return std::min(t * inv_T, 1.0f); };
    auto click = [&](float s) {
        if (t >= 0.006f) return 0.0f;
        const float r = 1 - t * (1.0f / 0.006f);
        return s * r * r * r * (0.6f * n + 0.7f * fast::sin_cycles(1700 * t));
    };
    auto advance = [&](int k, float hz) {
        const float q = v.phase[k] + hz * inv_sr;
        v.phase[k] = q - std::floor(q);
    };
    auto S = [&](int k) { return fast::sin_cycles(v.phase[k]); };
    // e^(-t / T) with the rate -log2(e) / T kept in `rate`.
    auto decay = [&](float rate) {
        const float x = t * rate;
        return x > -60.0f ? fast::exp2(x) : 0.0f;  // gone below any float step of the sound
    };
    const float f = v.freq;
    const auto& K = v.consts;

    if constexpr (M == Model::Kick) {
        const float P = 1 + 9 * v.sweep * dk[0];
        advance(0, f * P);
        float s = S(0);
        if (v.tone > 0.01f) s = fast::tanh(K[1] * s) * K[2];
        return 0.95f * a * ramp(1 / 0.0015f) * s + click(0.9f * v.snap);
    } else if constexpr (M == Model::FmKick) {
        const float P = 1 + 7 * v.sweep * dk[0];
        const float I = K[1] * dk[1];
        advance(0, f * P);
        advance(1, f * P * K[0]);
        return 0.95f * a * ramp(1 / 0.001f) * fast::sin(two_pi * v.phase[0] + I * S(1)) + click(0.8f * v.snap);
    } else if constexpr (M == Model::Snare) {
        const float P = 1 + 0.8f * v.sweep * dk[2];
        advance(0, f * P);
        advance(1, 1.83f * f * P);
        const float body = dk[0] * (0.65f * S(0) + 0.45f * S(1));
        v.filters[0].step(n);
        v.filters[1].step(v.filters[0].high);
        const float wires = v.filters[1].low * dk[1] * K[3];
        return 0.75f * ramp(1 / 0.0008f) * (body * (1.1f - 0.6f * v.color) + wires);
    } else if constexpr (M == Model::Clap) {
        const float N = K[0], B = N + 3, G = K[1];
        const float k = std::trunc(t / G);
        float burst = 0.0f;
        if (k < B) {
            const float lt = t - k * G;
            const float u = unit_from(v.noise_seed, static_cast<std::uint64_t>(k));
            burst = std::min(lt * K[2], 1.0f) * fast::exp2(lt * (-log2e / 0.004f)) * (0.75f + 0.25f * u);
        }
        float tail = 0.0f;
        if (t >= G * (N + 2)) tail = 0.7f * fast::exp2(std::max(t - G * (N + 3), 0.0f) * K[3]);
        v.filters[0].step(n);
        v.filters[1].step(n);
        return 0.9f * std::max(burst, tail) * (2.2f * v.filters[0].band + 0.25f * v.filters[1].high);
    } else if constexpr (M == Model::ClosedHat || M == Model::OpenHat || M == Model::Cymbal) {
        constexpr bool cym = M == Model::Cymbal;
        const float x = (1 - 0.6f * v.snap) * metal + 0.6f * v.snap * n;
        v.filters[0].step(x);
        v.filters[1].step(v.filters[0].band);
        float h = 3.2f * v.filters[1].high;
        if constexpr (cym) {
            v.filters[2].step(metal);
            h = h * (1 - 0.4f * v.color) + 1.6f * v.color * v.filters[2].band * dk[1];
        }
        return a * h * ramp(1 / 0.0004f);
    } else if constexpr (M == Model::Tom) {
        const float P = 1 + 1.4f * v.sweep * dk[1];
        advance(0, f * P);
        advance(1, 1.505f * f * P);
        float s = S(0) + 0.35f * v.color * S(1) * dk[0];
        s = fast::tanh(K[1] * s) * K[2];
        return 0.9f * a * ramp(1 / 0.001f) * s + click(0.6f * v.snap);
    } else if constexpr (M == Model::Cowbell) {
        const float q = 0.5f * (square(v.phase[0], v.inc[0], v.inv_inc[0]) + square(v.phase[1], v.inc[1], v.inv_inc[1]));
        v.filters[0].step(q);
        const float strike = dk[1];
        return 2 * (0.35f * a + 0.65f * strike) * v.filters[0].band * ramp(1 / 0.0005f) + click(0.4f * v.snap);
    } else if constexpr (M == Model::Rim) {
        const float P = 1 + 0.5f * v.sweep * dk[0];
        advance(0, f * P);
        advance(1, 0.27f * f * P);
        const float x = (1 - 0.5f * v.color) * S(0) + 0.8f * v.color * S(1) + 0.5f * v.snap * n;
        v.filters[0].step(x);
        return 1.3f * a * v.filters[0].high + click(0.5f * v.snap);
    } else if constexpr (M == Model::Clave) {
        const float P = 1 + 0.2f * v.sweep * dk[0];
        advance(0, f * P);
        const float s = S(0);
        v.filters[0].step(s);
        return a * fast::tanh(K[1] * (0.6f * s + 0.6f * v.filters[0].band)) * K[2] + click(0.5f * v.snap);
    } else if constexpr (M == Model::Zap) {
        const float start = K[1];
        const float fz = f + (start - f) * dk[0];
        const float wobble = 1 + 0.5f * v.color * fast::sin_cycles(23 * t);
        advance(0, fz * wobble);
        return 0.9f * a * ramp(1 / 0.0005f) * S(0) + click(0.5f * v.snap);
    } else if constexpr (M == Model::Noise) {
        float& pink = v.model_mem[0];
        pink = 0.99f * pink + 0.1f * n;
        if (v.samples % 16 == 0) v.noise_cutoff = 300 + 12000 * v.tone * (1 - v.sweep * (1 - decay(K[0])));
        const float x = (1 - v.color) * n + 2 * v.color * (0.4f * pink + 0.25f * n);
        v.filters[0].run(x, v.noise_cutoff, 2 - 1.85f * v.snap, sr);
        return 1.2f * a * ramp(1 / 0.0005f) * (0.6f * v.filters[0].low + 0.8f * v.snap * v.filters[0].band);
    } else if constexpr (M == Model::FmPerc) {
        const float I = 8 * v.tone * dk[1];
        advance(0, f);
        advance(1, f * K[0]);
        return 0.85f * a * ramp(1 / 0.0008f) * fast::sin(two_pi * v.phase[0] + I * S(1)) + click(0.4f * v.snap);
    } else if constexpr (M == Model::Modal) {
        const float P = 1 + 0.3f * v.sweep * dk[0];
        const float L = K[0];
        float e = t < L ? (1 - t / L) * n : 0.0f;
        if (v.samples == 0) e += 1;
        if (P != v.modal_P) {  // the feedback follows the pitch; once it settles it stays
            v.modal_P = P;
            for (int j = 0; j < 4; ++j) {
                const float fj = std::min(f * v.modal_ratio[j] * P, 0.47f * sr);
                v.modal_a[j] = 2 * v.modal_r[j] * fast::cos_cycles(fj * inv_sr);
            }
        }
        // The four resonators side by side: past outputs y1 in model_mem[0..3], y2 in [4..7].
        float y[4];
        for (int j = 0; j < 4; ++j) {
            y[j] = v.modal_a[j] * v.model_mem[j] - v.modal_rr[j] * v.model_mem[4 + j] + v.modal_in[j] * e;
            v.model_mem[4 + j] = v.model_mem[j];
            v.model_mem[j] = y[j];
        }
        return 0.35f * (((y[0] + y[1]) + y[2]) + y[3]);
    } else {  // Shaker
        const float u = (noise_draw(v.noise_seed) + 1) * 0.5f;
        if (u < 0.0005f + 0.02f * v.color)
            v.grain = 1;
        else
            v.grain *= K[1];
        const float x = n * (0.5f * (1 - v.snap) + v.snap * v.grain);
        v.filters[0].step(x);
        v.filters[1].step(x);
        return 2 * a * ramp(K[2]) * (v.filters[0].band + 0.5f * v.filters[1].high);
    }
}

constexpr std::size_t chunk = 64;

// The rates (-log2(e) / T) of the exponential decays e^(-t / T) drum model M
// reads every sample, in the order the model's `dk` holds them; 0 for none.
// Their values are worked out for a whole chunk at once.
template <Model M>
std::array<float, 3> decay_rates(const Voice& v) {
    const auto& K = v.consts;
    switch (M) {
        case Model::Kick: return {K[0], 0, 0};
        case Model::FmKick: return {-log2e / 0.03f, -log2e / 0.025f, 0};
        case Model::Snare: return {K[0], K[1], -log2e / 0.012f};
        case Model::Cymbal: return {0, K[1], 0};
        case Model::Tom: return {K[0], -log2e / 0.045f, 0};
        case Model::Cowbell: return {0, K[1], 0};
        case Model::Rim: return {-log2e / 0.004f, 0, 0};
        case Model::Clave: return {-log2e / 0.003f, 0, 0};
        case Model::Zap: return {K[0], 0, 0};
        case Model::FmPerc: return {0, K[1], 0};
        case Model::Modal: return {-log2e / 0.02f, 0, 0};
        default: return {0, 0, 0};
    }
}

// The six metal squares of a hat or cymbal voice over c samples, averaged,
// into out; the phases move on by c samples. Each phase is worked out from
// the chunk's start, so the samples do not wait on each other.
void metal_block(Voice& v, std::size_t c, float* out) {
    float p0[6], dt[6], inv[6];
    for (int i = 0; i < 6; ++i) {
        p0[i] = v.phase[i];
        dt[i] = v.inc[i];
        inv[i] = v.inv_inc[i];
    }
    const int count = static_cast<int>(c);
    for (int n = 0; n < count; ++n) {
        const float steps = static_cast<float>(n + 1);
        float acc = 0.0f;
#pragma GCC unroll 6
        for (int i = 0; i < 6; ++i) {
            const float x = p0[i] + steps * dt[i];  // below 30 cycles
            const float q = x - static_cast<float>(static_cast<std::int32_t>(x));
            const float h = q < 0.5f ? q + 0.5f : q - 0.5f;
            acc += (q < 0.5f ? 1.0f : -1.0f) + blep_c(q, dt[i], inv[i]) - blep_c(h, dt[i], inv[i]);
        }
        out[n] = acc * (1.0f / 6);
    }
    for (int i = 0; i < 6; ++i) {
        const float x = p0[i] + static_cast<float>(count) * dt[i];
        v.phase[i] = x - static_cast<float>(static_cast<std::int32_t>(x));
    }
}

// The drive shaper S over c samples of x (its input), in place.
template <int S>
void drive_block(Voice& v, std::size_t c, float* x) {
    // F[n + 1] is F(x[n]); F[0] and prev[0] carry the last chunk's end.
    float F[chunk + 1], prev[chunk];
    prev[0] = v.drive_prev;
    F[0] = v.drive_prev_F;
    for (std::size_t n = 1; n < c; ++n) prev[n] = x[n - 1];
    for (std::size_t n = 0; n < c; ++n) F[n + 1] = shape_F(S, x[n]);
    v.drive_prev = x[c - 1];
    v.drive_prev_F = F[c];
    bool near = false;
    for (std::size_t n = 0; n < c; ++n) {
        const float d = x[n] - prev[n];
        near |= std::fabs(d) < 0.0001f;
        x[n] = (F[n + 1] - F[n]) / d;
    }
    // Where the input hardly moves the quotient loses its digits: the
    // shaper at the midpoint stands in. Looked for afterwards, and then
    // worked out for the whole chunk and chosen where needed, which runs on
    // vectors (a decaying sound needs it often).
    if (near) {
        float in[chunk];  // x before it was replaced
        for (std::size_t n = 0; n + 1 < c; ++n) in[n] = prev[n + 1];
        in[c - 1] = v.drive_prev;
        for (std::size_t n = 0; n < c; ++n) {
            const float mid = shape_f(S, 0.5f * (in[n] + prev[n]));
            x[n] = std::fabs(in[n] - prev[n]) < 0.0001f ? mid : x[n];
        }
    }
}

// Runs voice v with drum model M over up to len samples into L, R, V and D
// (left, right, reverb send, delay send); the samples given (fewer when the
// voice ends). Each chunk runs in three passes: the drum model with the
// noise layer, ring, attack and transient; the drive shaper over the whole
// chunk; then crush, filter, choke, the end test, EQ, width and pan.
template <Model M>
std::size_t run_model(Voice& __restrict v, std::size_t len, float sr, float* __restrict L, float* __restrict R,
                      float* __restrict V, float* __restrict D) {
    constexpr bool metallic = M == Model::ClosedHat || M == Model::OpenHat || M == Model::Cymbal;
    const float inv_sr = 1 / sr;
    float xm[chunk], tt[chunk], ee[chunk], metal[chunk];
    // The decays the model reads; a decay it does not read stays at zero.
    static constexpr float none[chunk] = {};
    float dk[3][chunk];
    const std::array<float, 3> rates = decay_rates<M>(v);
    tune_filters<M>(v, sr);
    const float* dr[3];
    for (std::size_t k = 0; k < 3; ++k) dr[k] = rates[k] == 0 ? none : dk[k];
    for (std::size_t done = 0; done < len;) {
        const std::size_t c = std::min(chunk, len - done);
        if constexpr (metallic) metal_block(v, c, metal);
        // The chunk's times as the voice counts them, then its decays.
        float at = v.t;
        for (std::size_t i = 0; i < c; ++i) {
            tt[i] = at;
            at += inv_sr;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            if (rates[k] == 0) continue;
            const float r = rates[k];
            for (std::size_t i = 0; i < c; ++i) {
                const float x = tt[i] * r;
                dk[k][i] = x > -60.0f ? fast::exp2(x) : 0.0f;  // gone below any float step of the sound
            }
        }
        for (std::size_t i = 0; i < c; ++i) {
            const float t = v.t;
            const float d[3] = {dr[0][i], dr[1][i], dr[2][i]};
            const float a = v.env;
            v.env *= v.env_coef;
            const float n = noise_draw(v.noise_seed);
            float m = model_sample<M>(v, a, n, t, sr, inv_sr, metallic ? metal[i] : 0.0f, d);
            if (v.noise > 0.001f) {
                const float nz = noise_draw(v.noise_seed);
                v.noise_lp += v.tone_coef * (nz - v.noise_lp);
                m += v.noise * v.noise_lp * 1.6f * std::max(v.env, 0.0f) * 0.8f;
            }
            if (v.ring > 0.001f) {
                const float q = v.ring_phase + v.ring_freq * inv_sr;
                v.ring_phase = q - std::floor(q);
                m *= (1 - v.ring) + v.ring * fast::sin_cycles(v.ring_phase);
            }
            if (v.attack > 0.001f) m *= std::min(t * v.inv_attack_time, 1.0f);
            if (std::fabs(v.transient) > 0.01f) {
                m *= 1 + v.transient_amount * v.transient_env;
                v.transient_env *= v.transient_coef;
            }
            xm[i] = m * v.drive_gain;
            ee[i] = v.env;
            v.t = t + inv_sr;
            ++v.samples;
        }
        if (v.drive > 0.001f) {
            switch (v.shape) {
                case 0: drive_block<0>(v, c, xm); break;
                case 1: drive_block<1>(v, c, xm); break;
                case 2: drive_block<2>(v, c, xm); break;
                default: drive_block<3>(v, c, xm); break;
            }
            for (std::size_t i = 0; i < c; ++i) xm[i] *= v.drive_norm;
        } else {
            // Undriven the gain is one: the samples pass as they are.
        }
        for (std::size_t i = 0; i < c; ++i) {
            float m = xm[i];
            if (v.crush > 0.001f) {
                v.crush_count += 1;
                if (v.crush_count >= v.crush_len) {
                    v.crush_hold = std::round(m * v.crush_q) * v.inv_crush_q;
                    v.crush_count = 0;
                }
                m = v.crush_hold;
            }
            if (v.pad_filter) {
                v.filters[3].step(m);
                m = v.filter < 0 ? v.filters[3].low : v.filters[3].high;
            }
            const std::size_t k = done + i;
            if (v.choked) {
                v.fade -= v.fade_step;
                if (v.fade <= 0) {
                    v.active = false;
                    L[k] = R[k] = V[k] = D[k] = 0.0f;
                    return k + 1;
                }
            }
            if (ee[i] < 0.001f && tt[i] > v.limit) v.active = false;
            if (v.shelves) {
                v.shelf_low += v.coef150 * (m - v.shelf_low);
                v.shelf_high += v.coef4000 * (m - v.shelf_high);
                m = m + (v.low_gain - 1) * v.shelf_low + (v.high_gain - 1) * (m - v.shelf_high);
            }
            const float y = m * v.fade;
            if (!std::isfinite(y)) {
                v.active = false;
                L[k] = R[k] = V[k] = D[k] = 0.0f;
                return k + 1;
            }
            float yr = y;
            if (v.width > 0.001f) {
                v.haas[v.haas_pos] = y;
                const std::uint32_t back = v.haas_pos + 768 - v.haas_delay;  // 1 .. 768 + 767
                const float w = v.haas[back < 768 ? back : back - 768];
                v.haas_pos = v.haas_pos + 1 < 768 ? v.haas_pos + 1 : 0;
                yr = (1 - v.width / 2) * y + (v.width / 2) * w;
            }
            L[k] = v.gain_left * y;
            R[k] = v.gain_right * yr;
            V[k] = v.verb_gain * y;
            D[k] = v.delay_gain * y;
            if (!v.active) return k + 1;
        }
        done += c;
    }
    return len;
}

template <std::size_t... I>
constexpr std::array<RunFn, sizeof...(I)> run_table(std::index_sequence<I...>) {
    return {&run_model<static_cast<Model>(I)>...};
}

}  // namespace

}  // namespace briskbeat
