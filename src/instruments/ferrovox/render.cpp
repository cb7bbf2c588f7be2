// The sound path of the synthesizer: one voice-sample (FM operator, unison
// oscillators, sub-oscillator and noise, mixing and panning, drive, the two
// filters and the voice gain) and the output stage of a block (back to the
// sample rate, DC blocker, pedals, reverb, output filters and the volume
// ramp). Both run on the audio thread and allocate nothing.
#include "instruments/ferrovox/render.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <span>

#include "instruments/ferrovox/kernels.hpp"
#include "instruments/ferrovox/voices_impl.hpp"
#include "sound/cpu.hpp"
#include "sound/oversample.hpp"

namespace synth {

#if defined(TDL_SYNTH_VOICES_AVX2)
// The fast render's runs of render_avx2.cpp.
void voices_span_avx2(SynthState& st, const SynthParams& p, VoiceMod& vm, std::size_t from, std::size_t to);
#endif

bool wide_voice_build() {
#if defined(TDL_SYNTH_VOICES_AVX2)
    return cpu::avx2();
#else
    return false;
#endif
}

namespace {

// The fast render's runs, in the AVX2 build where the state asks for it and
// the build exists (the same bits either way).
void voices_fast(SynthState& st, const SynthParams& p, VoiceMod& vm, std::size_t from, std::size_t to) {
#if defined(TDL_SYNTH_VOICES_AVX2)
    // (asked again each time: a static made on first use would be built on the audio thread)
    if (st.wide_voices && wide_voice_build()) {
        voices_span_avx2(st, p, vm, from, to);
        return;
    }
#endif
    voices_span<math::Fast>(st, p, vm, from, from, to);
}

}  // namespace

void render_voice(SynthState& st, Voice& v, const SynthParams& p, const VoiceMod& m, double& left, double& right) {
    if (st.reference)
        voice_sample<math::Exact>(st, v, p, m, left, right);
    else
        voice_sample<math::Fast>(st, v, p, m, left, right);
}

void render_voices(SynthState& st, const SynthParams& p, VoiceMod& vm, std::size_t from, std::size_t to) {
    if (st.reference)
        voices_span<math::Exact>(st, p, vm, from, from, to);
    else
        voices_fast(st, p, vm, from, to);
}

void rest_voices(SynthState& st, const SynthParams& p, VoiceMod& vm, std::size_t from, std::size_t to) {
    if (st.reference) {
        voices_span<math::Exact>(st, p, vm, from, from, to);
        return;
    }
    if (from >= to) return;
    // What `voices_span` leaves with every voice silent: the moving values
    // stepped sample by sample, and the last sample's shared values with
    // their sines. The sines are taken four lanes at a time, each lane on
    // its own, so one phase in every lane gives the bits of any lane.
    std::size_t at = from;
    for (; at < to; at += RUN) mod_rest_run(st, p, at - from, at, std::min(RUN, to - at));
    const kern::Kernels& kn = *st.kernels;
    alignas(32) double phase[4], sine[4];
    auto sine_of = [&](double ph) {
        std::fill(phase, phase + 4, ph);
        kn.sin_cycles(phase, sine, 4);
        return sine[0];
    };
    if (p.character.wobble != 0.0f) st.sample.wobble = sine_of(st.drift_phase);
    if (p.lfo1.shape == LfoShape::Sine) st.sample.lfo1 = sine_of(st.lfo1_phase);
    if (p.lfo2.shape == LfoShape::Sine) st.sample.lfo2 = sine_of(st.lfo2_phase);
}

// ------------------------------------------------------------- output stage

namespace {

constexpr std::size_t CHUNK = OUT_CHUNK;
// DC blocker memories below this are flushed, so a silent instrument ends in
// exact zeros instead of lingering subnormal numbers.
constexpr float DC_FLUSH = 1e-30f;

// One channel of the DC blocker over a chunk: y = x - x1 + r y1.
void dc_block(std::array<float, 2>& mem, float* x, std::size_t m, float r) {
    float x1 = mem[0];
    float y1 = mem[1];
    for (std::size_t i = 0; i < m; ++i) {
        const float in = x[i];
        const float y = in - x1 + r * y1;
        x1 = in;
        y1 = y;
        x[i] = y;
    }
    if (!std::isfinite(x1) || !std::isfinite(y1)) {
        x1 = 0.0f;
        y1 = 0.0f;
    }
    if (std::fabs(x1) < DC_FLUSH) x1 = 0.0f;
    if (std::fabs(y1) < DC_FLUSH) y1 = 0.0f;
    mem[0] = x1;
    mem[1] = y1;
}

// Brings m frames starting at frame `at` of both mix channels back to the
// sample rate, side by side. Frames the mix buffers do not hold are silent.
void downsample(SynthState& st, std::size_t F, std::size_t at, std::size_t m, float* out_l, float* out_r) {
    const std::size_t have = std::min(st.mix_left.size(), st.mix_right.size()) / F;
    std::size_t ok = at < have ? std::min(m, have - at) : 0;
    const double* l = st.mix_left.data();
    const double* r = st.mix_right.data();
    if (F == 1) {
        for (std::size_t i = 0; i < ok; ++i) {
            out_l[i] = static_cast<float>(l[at + i]);
            out_r[i] = static_cast<float>(r[at + i]);
        }
    } else if (F == 2) {
        oversample::down_pair(st.oversamplers[0], st.oversamplers[1], std::span<const double>(l + 2 * at, 2 * ok),
                              std::span<const double>(r + 2 * at, 2 * ok), std::span<float>(out_l, ok),
                              std::span<float>(out_r, ok));
    } else {
        float mid32[2][2 * CHUNK];
        double mid64[2][2 * CHUNK];
        oversample::down_pair(st.oversamplers[2], st.oversamplers[3], std::span<const double>(l + 4 * at, 4 * ok),
                              std::span<const double>(r + 4 * at, 4 * ok), std::span<float>(mid32[0], 2 * ok),
                              std::span<float>(mid32[1], 2 * ok));
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < 2 * ok; ++i) mid64[ch][i] = mid32[ch][i];
        oversample::down_pair(st.oversamplers[0], st.oversamplers[1], std::span<const double>(mid64[0], 2 * ok),
                              std::span<const double>(mid64[1], 2 * ok), std::span<float>(out_l, ok),
                              std::span<float>(out_r, ok));
    }
    for (std::size_t i = ok; i < m; ++i) {
        out_l[i] = 0.0f;
        out_r[i] = 0.0f;
    }
}

}  // namespace

float output_gain(const SynthState& st, const SynthParams& p) {
    const float vol_db = st.transport.synth[AUTO_VOLUME].value_or(p.volume_db);
    const float g = vol_db <= -96.0f ? 0.0f : std::pow(10.0f, vol_db / 20.0f);
    return std::isfinite(g) ? g : 0.0f;  // a volume that is not a number is silence
}

std::size_t pedal_count(const SynthState& st, const SynthParams& p) {
    return std::min({p.pedals.size(), std::size_t{6}, st.pedal_states.size()});
}

void rest_output(SynthState& st, const SynthParams& p, std::size_t n, float sample_rate, double bpm) {
    const Transport& tr = st.transport;
    const std::size_t pedals = pedal_count(st, p);
    const double sr = static_cast<double>(sample_rate);
    for (std::size_t pos = 0; pos < n && pedals > 0; pos += CHUNK) {
        const std::size_t m = std::min(n - pos, CHUNK);
        std::optional<double> beat;
        if (tr.playing) beat = (static_cast<double>(tr.position) + static_cast<double>(pos)) / sr * bpm / 60.0;
        for (std::size_t i = 0; i < pedals; ++i) {
            st.pedal_states[i].beat = beat;
            st.pedal_states[i].rest(p.pedals[i], m, bpm);
        }
    }
    if (n > 0) st.nebulo_state.rest(p.nebulo, n);
    // The volume moves on as a rendered block would move it, so the first
    // block that sounds again starts from the present gain.
    st.out_gain = output_gain(st, p);
}

void render_output(SynthState& st, const SynthParams& p, float* left, float* right, std::size_t n, float sample_rate,
                   double bpm) {
    if (n == 0) return;
    const Transport& tr = st.transport;
    const DstValues& gm = st.global_mods;
    const std::size_t F = st.block.factor == 4 ? 4 : st.block.factor == 1 ? 1 : 2;

    // Volume: the gain ramps from the last block's to this block's.
    const float g1 = output_gain(st, p);
    const float g0 = std::isfinite(st.out_gain) ? st.out_gain : g1;
    st.out_gain = g1;

    // Effect amount and the reverb's settings for the block.
    const double fx_amount = static_cast<double>(tr.synth[AUTO_FX].value_or(p.out.amount));
    const double a = lim(fx_amount + gm[static_cast<std::size_t>(Dst::FxAmount)], 0.0, 1.0);
    nebulo::Nebulo reverb = p.nebulo;
    const double mix = static_cast<double>(tr.synth[AUTO_REVERB].value_or(p.nebulo.mix));
    reverb.mix = static_cast<float>(lim(mix + gm[static_cast<std::size_t>(Dst::Reverb)], 0.0, 1.0));

    const float r = 1.0f - std::min(10.0f * std::numbers::pi_v<float> / sample_rate, 0.5f);
    const double kd = lim(p.sc.fx, 0.0, 1.0);
    const std::size_t pedals = pedal_count(st, p);
    const double sr = static_cast<double>(sample_rate);

    float cl[CHUNK];
    float cr[CHUNK];
    for (std::size_t pos = 0; pos < n; pos += CHUNK) {
        const std::size_t m = std::min(n - pos, CHUNK);

        downsample(st, F, pos, m, cl, cr);
        dc_block(st.dc_left, cl, m, r);
        dc_block(st.dc_right, cr, m, r);

        // The side chain pulls the effects back by its mean level.
        double level = 0.0;
        const std::size_t have = st.sc_levels.size();
        for (std::size_t i = pos; i < pos + m && i < have; ++i) level += st.sc_levels[i];
        level /= static_cast<double>(m);
        const float e = static_cast<float>(lim(a * (1.0 - level * kd), 0.0, 1.0));

        std::optional<double> beat;
        if (tr.playing) beat = (static_cast<double>(tr.position) + static_cast<double>(pos)) / sr * bpm / 60.0;
        for (std::size_t i = 0; i < pedals; ++i) {
            st.pedal_states[i].beat = beat;
            st.pedal_states[i].process(p.pedals[i], cl, cr, m, e, bpm);
        }
        st.nebulo_state.process(reverb, cl, cr, m, e);
        st.out_state.process(cl, cr, m, p.out.spread, p.out.hpf, p.out.lpf);

        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t k = pos + i;
            const float g = k + 1 == n ? g1 : g0 + (g1 - g0) * static_cast<float>(k + 1) / static_cast<float>(n);
            left[k] += g * cl[i];
            right[k] += g * cr[i];
        }
    }
}

}  // namespace synth
