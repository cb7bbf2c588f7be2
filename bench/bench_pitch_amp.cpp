// Cost of the amp, the pitch shifter's three engines and the pitch
// correction per 512-frame block at 48 and 96 kHz. The "core%" counter is the
// share of one core the processor takes in real time. The input is a sung-like
// tone (a pulse train with a vibrato) so that the trackers stay voiced.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fx/amp/state.hpp"
#include "fx/pitch/state.hpp"
#include "fx_timing.hpp"

namespace {

using fx_timing::BLOCK;

// One second of a 196 Hz tone with a 5 Hz vibrato and eight harmonics.
std::vector<float> sung(double fs) {
    std::vector<float> v(static_cast<std::size_t>(fs));
    double ph = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double f = 196.0 * (1.0 + 0.01 * std::sin(2.0 * M_PI * 5.0 * static_cast<double>(i) / fs));
        ph += 2.0 * M_PI * f / fs;
        double s = 0.0;
        for (int k = 1; k <= 8; ++k) s += std::sin(k * ph) / k;
        v[i] = static_cast<float>(0.2 * s);
    }
    return v;
}

template <class F>
void timed(benchmark::State& state, double fs, F&& block) {
    fx_timing::timed(state, fs, sung(fs), block);
}

void BM_Amp(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    const auto model = static_cast<fx_amp::AmpModel>(state.range(1));
    const auto mode = static_cast<fx_amp::AmpStereo>(state.range(2));
    fx_amp::AmpState st(static_cast<std::uint32_t>(fs));
    fx_amp::AmpParams p;
    p.model = model;
    p.stereo = mode;
    p.gain = 0.7f;
    timed(state, fs, [&](float* l, float* r) { st.process(p, l, r, BLOCK); });
    state.SetLabel(std::string(fx_amp::amp_model_names[static_cast<std::size_t>(model)]) + ", " +
                   fx_amp::amp_stereo_names[static_cast<std::size_t>(mode)] + ", 4x12 cabinet");
}
BENCHMARK(BM_Amp)
    ->ArgNames({"rate", "model", "mode"})
    ->Args({48000, 1, 0})
    ->Args({96000, 1, 0})
    ->Args({48000, 3, 0})
    ->Args({96000, 3, 0})
    ->Args({48000, 3, 2})
    ->Args({96000, 3, 2})
    // The other models, and the stereo mode.
    ->Args({48000, 0, 0})
    ->Args({96000, 0, 0})
    ->Args({48000, 2, 0})
    ->Args({96000, 2, 0})
    ->Args({48000, 4, 0})
    ->Args({96000, 4, 0})
    ->Args({48000, 3, 1})
    ->Args({96000, 3, 1})
    ->Unit(benchmark::kMicrosecond);

// The heaviest case on the baseline build of the amp's core, as a processor
// without AVX2 and FMA runs it.
void BM_AmpBaselineCore(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    fx_amp::AmpState st(static_cast<std::uint32_t>(fs));
    st.use_kernels(&fx_amp::kern::baseline());
    fx_amp::AmpParams p;
    p.model = fx_amp::AmpModel::Modern;
    p.stereo = fx_amp::AmpStereo::Double;
    p.gain = 0.7f;
    timed(state, fs, [&](float* l, float* r) { st.process(p, l, r, BLOCK); });
    state.SetLabel("Modern, Double, 4x12 cabinet, baseline core");
}
BENCHMARK(BM_AmpBaselineCore)->ArgNames({"rate"})->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

// One chain alone per 512-frame block, without the cabinet: Modern at high
// gain, the heaviest model (its four preamp stages and the power stage).
void BM_AmpChain(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    fx_amp::Chain c = fx_amp::Chain::make();
    fx_amp::ChainParams p;
    p.drive0 = p.drive1 = 260.0;
    p.master0 = p.master1 = 1.5;
    timed(state, fs, [&](float* l, float*) {
        for (std::size_t i = 0; i < BLOCK; i += 64)
            c.run(fx_amp::AmpModel::Modern, p, l + i, l + i, 64, fs, 1.0, 1.0);
    });
    state.SetLabel("Modern chain, no cabinet");
}
BENCHMARK(BM_AmpChain)->ArgNames({"rate"})->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

void BM_Pitch(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    const auto q = static_cast<fx_pitch::PitchQuality>(state.range(1));
    fx_pitch::PitchState st(static_cast<std::uint32_t>(fs));
    const fx_pitch::PitchParams p{7.0f, 0.0f, true, q, 0.8f};
    timed(state, fs, [&](float* l, float* r) { st.process(p, l, r, BLOCK); });
    state.SetLabel(std::string(fx_pitch::pitch_quality_names[static_cast<std::size_t>(q)]) + ", +7 st, formant");
}
BENCHMARK(BM_Pitch)
    ->ArgNames({"rate", "quality"})
    ->Args({48000, 0})
    ->Args({96000, 0})
    ->Args({48000, 1})
    ->Args({96000, 1})
    ->Args({48000, 2})
    ->Args({96000, 2})
    ->Unit(benchmark::kMicrosecond);

void BM_Tune(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    fx_pitch::TuneState st(static_cast<std::uint32_t>(fs));
    fx_pitch::TuneParams p;
    p.scale = fx_pitch::Scale::Major;
    timed(state, fs, [&](float* l, float* r) { st.process(p, l, r, BLOCK); });
    state.SetLabel("C major, Low voice");
}
BENCHMARK(BM_Tune)->ArgNames({"rate"})->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

}  // namespace
