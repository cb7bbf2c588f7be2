// Cost of the channel-strip processors per 512-frame block at 48 and 96 kHz.
// The "core%" counter is the share of one core the processor takes in real
// time; "Strip" is a full channel strip (EQ with every band working, the
// compressor, then the limiter).
#include <benchmark/benchmark.h>

#include <vector>

#include "fx/dynamics/comp.hpp"
#include "fx_timing.hpp"
#include "fx/eq/eq.hpp"
#include "fx/dynamics/limiter.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/dynamics/opto.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/delay/tape.hpp"
#include "signal.hpp"

namespace {

using fx_timing::BLOCK;

// An EQ with all eight bands doing something.
eq::Eq busy_eq() {
    eq::Eq e = eq::Eq::defaults();
    // One gain per band, read by index in the loop below, so the array needs at least as many
    // entries as `e.bands`. The first and last are 0 dB, yet those two bands are switched on like
    // the rest.
    const float gains[] = {0, 3, -2, 1.5f, -3, 2, 2.5f, 0};
    for (std::size_t i = 0; i < e.bands.size(); ++i) {
        e.bands[i].on = true;
        e.bands[i].db = gains[i];
    }
    return e;
}

// Shared by BM_CompOff, BM_Comp and BM_Strip, so a change to these settings moves the figures of
// all three. What isn't set here stays at `Comp::defaults()`.
comp::Comp busy_comp(comp::Mode m) {
    comp::Comp c = comp::Comp::defaults();
    c.on = true;
    c.mode = m;
    c.threshold_db = -24;
    c.lookahead_ms = 2;
    c.sc_hpf_hz = 80;
    return c;
}

// A second of noise, block after block.
template <class F>
void timed(benchmark::State& state, double fs, F&& block) {
    // The rate doubles as the sample count: 48000 samples at 48 kHz, 96000 at 96 kHz.
    fx_timing::timed(state, fs, sig::noise(static_cast<std::size_t>(fs), 0.5), block);
}

// The first argument is the rate, the second the hq switch. The state is made once and captured by
// reference, so each block carries on from the one before instead of starting from a fresh EQ.
void BM_Eq(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    const bool hq = state.range(1) != 0;
    eq::EqState st = eq::EqState::make();
    eq::Eq e = busy_eq();
    // Set in both cases, so the comparison doesn't hang on what the defaults hold.
    e.hq = hq;
    timed(state, fs, [&](float* l, float* r) { st.process(e, l, r, BLOCK, static_cast<float>(fs)); });
    state.SetLabel(hq ? "eight bands, hq" : "eight bands");
}
BENCHMARK(BM_Eq)->Args({48000, 1})->Args({96000, 1})->Args({48000, 0})->Args({96000, 0})->Unit(benchmark::kMicrosecond);

// A switched-off compressor: at rest it reads and feeds nothing, so that it
// should cost next to nothing.
void BM_CompOff(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    comp::CompState st = comp::CompState::make();
    comp::Comp c = busy_comp(comp::Mode::Vca);
    // The other settings stay those of the busy compressor, so the gap to a running one in the
    // same mode comes from this switch alone.
    c.on = false;
    timed(state, fs, [&](float* l, float* r) {
        st.process_keyed(c, l, r, BLOCK, nullptr, nullptr, static_cast<float>(fs));
    });
    state.SetLabel("switched off");
}
BENCHMARK(BM_CompOff)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

void BM_Comp(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    // The number is cast unchecked and also indexes `mode_names` for the label, so each value
    // registered below has to be a valid mode and the names have to follow the enum's order.
    const auto mode = static_cast<comp::Mode>(state.range(1));
    comp::CompState st = comp::CompState::make();
    comp::Comp c = busy_comp(mode);
    timed(state, fs, [&](float* l, float* r) {
        st.process_keyed(c, l, r, BLOCK, nullptr, nullptr, static_cast<float>(fs));
    });
    state.SetLabel(comp::mode_names[static_cast<std::size_t>(mode)]);
}
// Pairs of rate and mode number: modes 0, 1, 3 and 5, each at both rates.
BENCHMARK(BM_Comp)
    ->Args({48000, 0})
    ->Args({96000, 0})
    ->Args({48000, 1})
    ->Args({96000, 1})
    ->Args({48000, 3})
    ->Args({96000, 3})
    ->Args({48000, 5})
    ->Args({96000, 5})
    ->Unit(benchmark::kMicrosecond);

// A limiter driven into reduction; `colour` adds every pre-stage and the
// Loud character's oversampled clipper.
fx_master::LimiterParams busy_limiter(bool colour) {
    fx_master::LimiterParams p;
    // 6 dB is a factor of about 2 in amplitude (10^(6/20) = 1.995). Without `colour` this is the
    // one setting that departs from the defaults.
    p.gain_db = 6.0f;
    if (colour) {
        p.character = fx_master::LimitCharacter::Loud;
        p.warmth = 0.3f;
        p.glue = 0.3f;
        p.punch = 0.3f;
        p.tone_db = 1.0f;
        p.mono_bass_hz = 120.0f;
        p.dither = fx_master::LimitDither::Bits16Shaped;
    }
    return p;
}

void BM_Limiter(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    const bool colour = state.range(1) != 0;
    // `process` isn't handed the rate, unlike the EQ's and the compressor's, so the state has to
    // be made for the rate of the run.
    fx_master::LimiterState st = fx_master::LimiterState::make(static_cast<std::uint32_t>(fs));
    const fx_master::LimiterParams p = busy_limiter(colour);
    timed(state, fs, [&](float* l, float* r) { st.process(p, l, r, BLOCK); });
    state.SetLabel(colour ? "every stage, Loud" : "limiting only");
}
BENCHMARK(BM_Limiter)
    ->Args({48000, 0})
    ->Args({96000, 0})
    ->Args({48000, 1})
    ->Args({96000, 1})
    ->Unit(benchmark::kMicrosecond);

// Plushen at each resolution (0 Fast, 1 Normal, 2 Fine), cutting.
void BM_Plushen(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    auto st = plushen::PlushenState::make(static_cast<std::uint32_t>(fs));
    plushen::PlushenParams p;
    // The same argument picks the resolution here and its name in the label, so `resolution_names`
    // has to keep the enum's order.
    p.resolution = static_cast<plushen::PlushenResolution>(state.range(1));
    p.depth = 10.0f;
    timed(state, fs, [&](float* l, float* r) { st->process(p, l, r, BLOCK); });
    state.SetLabel(plushen::resolution_names[static_cast<std::size_t>(state.range(1))]);
}
// Fast (0) runs at 48 kHz only; the other two resolutions run at both rates.
BENCHMARK(BM_Plushen)
    ->Args({48000, 0})
    ->Args({48000, 1})
    ->Args({48000, 2})
    ->Args({96000, 1})
    ->Args({96000, 2})
    ->Unit(benchmark::kMicrosecond);

void BM_Doriv(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    opto::OptoState st = opto::OptoState::make(static_cast<std::uint32_t>(fs));
    opto::OptoParams p;
    p.peak = 80.0f;
    p.limit = state.range(1) != 0;
    // Hum goes with limiting, so the two cases differ in two settings at once and the gap between
    // them can't be put down to either alone.
    p.analog = p.limit ? opto::Analog::Hum50 : opto::Analog::Off;
    timed(state, fs, [&](float* l, float* r) { st.process(p, l, r, BLOCK); });
    state.SetLabel(p.limit ? "limit, hum" : "compress");
}
BENCHMARK(BM_Doriv)->Args({48000, 0})->Args({96000, 0})->Args({48000, 1})->Args({96000, 1})->Unit(benchmark::kMicrosecond);

void BM_Multiband(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    fx_master::MultibandState st = fx_master::MultibandState::make(static_cast<std::uint32_t>(fs));
    fx_master::MultibandParams p;
    // Every band gets the same settings. By the usual meaning of a ratio of 3, a level 12 dB over
    // the threshold, at -18 dB, comes out 4 dB over it, at -26 dB.
    for (auto& b : p.bands) {
        b.ratio = 3.0f;
        b.threshold_db = -30.0f;
    }
    timed(state, fs, [&](float* l, float* r) { st.process(p, l, r, BLOCK); });
    state.SetLabel("four bands compressing");
}
BENCHMARK(BM_Multiband)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

void BM_PassiveEq(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    fx_master::PassiveEqState st = fx_master::PassiveEqState::make(static_cast<std::uint32_t>(fs));
    fx_master::PassiveEqParams p;
    // The most sections a design holds, with the drive stage.
    p.model = fx_master::PassiveModel::Massive;
    for (auto& b : p.bands) {
        b.gain_db = 3.0f;
        b.shelf = true;
    }
    // Both corner frequencies lie below half the sample rate in either run (24 kHz and 48 kHz).
    p.hpf_hz = 30.0f;
    p.lpf_hz = 16000.0f;
    p.drive = 0.5f;
    timed(state, fs, [&](float* l, float* r) { st.process(p, l, r, BLOCK); });
    state.SetLabel("ten sections, driven");
}
BENCHMARK(BM_PassiveEq)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

void BM_Tape(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    fx_master::TapeState st = fx_master::TapeState::make(static_cast<std::uint32_t>(fs));
    fx_master::TapeParams p;
    // Wow and flutter aren't set here: the label counts on the defaults of `TapeParams` for them.
    p.hiss = 0.3f;
    p.mix = 0.8f;
    timed(state, fs, [&](float* l, float* r) { st.process(p, l, r, BLOCK); });
    state.SetLabel("wow, flutter and hiss");
}
BENCHMARK(BM_Tape)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

// The limiter's true-peak detector alone: one channel's 512 windows.
void BM_TruePeaks(benchmark::State& state) {
    // Here the argument is the wide switch, not a rate.
    const bool wide = state.range(0) != 0;
    // Windows step by one sample, so the last of the BLOCK windows starts at BLOCK - 1 and reads
    // TP_TAPS samples from there. The input must therefore hold BLOCK + TP_TAPS - 1 samples.
    const auto x = sig::noise(BLOCK + fx_master::TP_TAPS - 1, 0.5);
    std::vector<float> out(BLOCK);
    for (auto _ : state) {
        fx_master::true_peaks(x.data(), BLOCK, out.data(), wide);
        // Letting the pointer escape and then clobbering memory makes the compiler carry out the
        // writes to `out` on each pass; otherwise it could drop work whose result nobody reads.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Asking for the wide path isn't enough: where `true_peak_wide()` is false, both runs are
    // labelled "four wide".
    state.SetLabel(wide && fx_master::true_peak_wide() ? "eight wide" : "four wide");
}
BENCHMARK(BM_TruePeaks)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_Strip(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    eq::EqState eqs = eq::EqState::make();
    comp::CompState cs = comp::CompState::make();
    fx_master::LimiterState ls = fx_master::LimiterState::make(static_cast<std::uint32_t>(fs));
    // `hq` stays as the EQ's defaults have it, while the label names it outright, so the two have
    // to be kept in step.
    const eq::Eq e = busy_eq();
    const comp::Comp c = busy_comp(comp::Mode::Vca);
    // No colour: the pre-stages and the Loud clipper aren't part of the strip's figure; BM_Limiter
    // times them.
    const fx_master::LimiterParams p = busy_limiter(false);
    timed(state, fs, [&](float* l, float* r) {
        // The three share `l` and `r` and work in place, so each takes in what the one before
        // wrote. Changing the order changes the signal that the compressor and limiter react to,
        // and with it what is measured.
        eqs.process(e, l, r, BLOCK, static_cast<float>(fs));
        cs.process_keyed(c, l, r, BLOCK, nullptr, nullptr, static_cast<float>(fs));
        ls.process(p, l, r, BLOCK);
    });
    state.SetLabel("EQ eight bands hq + Vca compressor + limiter");
}
BENCHMARK(BM_Strip)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

}  // namespace
