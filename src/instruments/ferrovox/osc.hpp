// One oscillator copy of a synthesizer voice: six waveforms, band-limited
// where it matters (polyBLEP steps for the sawtooth, pulse and hypersaw; the
// wavetables by choosing a level whose harmonics stay below 0.45 of the rate).
//
// `OscState::tick` runs on the audio thread: it allocates, locks and throws
// nothing and touches only its own phases and the read-only wavetables, which
// must have been built before (`wavetable::tables`, done when a synthesizer
// state is made).
#pragma once

#include <array>

#include <cstddef>

#include "instruments/ferrovox/wave.hpp"

namespace synth {

namespace kern {
struct Kernels;
}

// Relative detunings of the hypersaw's seven sawtooths at full spread.
inline constexpr std::array<double, 7> HYPER_DETUNE = {-0.11002313, -0.06288439, -0.01952356, 0.0,
                                                       0.01991221,  0.06216538,  0.10745242};

// The result of one tick.
struct OscOut {
    double sample = 0.0;   // nominally -1 ... +1 (the hypersaw reaches about +-2.1)
    bool wrapped = false;  // the phase passed 1.0 during this sample
    double frac = 0.0;     // when wrapped: new phase / increment, how far into the sample the wrap lies
};

// The polyBLEP correction for a unit step at phase 0, for a phase p and an
// increment dt per sample (0 away from the step).
double blep(double p, double dt);

struct OscState {
    // Phases in [0, 1): the hypersaw uses all seven, every other waveform
    // only the first.
    std::array<double, 7> phase{};

    // Produces one sample and advances the phases.
    //   table  wavetable index (above 7 plays table 7)
    //   inc    phase increment per sample (frequency / sample rate)
    //   pw     pulse width, limited to 0.05 ... 0.95
    //   detune hypersaw spread, 0 ... 1
    //   offset phase offset (phase modulation); moves the read position only
    //   pos    table position, limited to 0 ... 1
    // The hypersaw ignores pw and offset.
    // `tick` computes the sine with the fast functions of synth_math.hpp;
    // `step<M>` with the function set M (`tick` is `step<math::Fast>`).
    OscOut tick(Wave wave, unsigned table, double inc, double pw, double detune, double offset, double pos);
    template <class M>
    OscOut step(Wave wave, unsigned table, double inc, double pw, double detune, double offset, double pos);

    // n samples of the fast render at once, each with its own settings as
    // `step` takes them (offset may be null for none), into out. With `wrap`
    // each sample's wrap is written there (how far into the sample it lies,
    // or -1 where the phase did not wrap). With `sync` the first phase starts
    // again at inc[i] * sync[i] before each sample i where sync[i] is 0 or
    // more (another oscillator's wraps). `q` and `t` are working room. Every
    // array holds n rounded up to a multiple of 4.
    void run(const kern::Kernels& kn, Wave wave, unsigned table, const double* inc, const double* pw,
             const double* detune, const double* offset, const double* pos, std::size_t n, double* out,
             double* wrap, const double* sync, double* q, double* t);
    // The phase steps of `run` for two oscillators that are not hypersaws
    // (b synced to a's wraps when `sync`), side by side so that their
    // chains overlap: the phase each sample starts from goes to start_a and
    // start_b, for `shape`. With `sub` the sub-oscillator's phase moves on
    // by half of a's increments in the same loop, its phase after each
    // sample going to sub_out. Every increment must lie in [0, 1): the voice
    // render makes each with `osc_inc`, which caps it at 0.45 and turns a
    // negative or not-a-number one into 0 (debug builds assert it).
    static void pair_phases(OscState& a, OscState& b, const double* inc_a, const double* inc_b, bool sync,
                            std::size_t n, double* start_a, double* start_b, double* sub = nullptr,
                            double* sub_out = nullptr);
    // The samples of `run` for a waveform other than the hypersaw, from the
    // phases each sample starts from (in q, which it overwrites; each in
    // [0, 1), as the phase steps leave them).
    static void shape(const kern::Kernels& kn, Wave wave, unsigned table, const double* inc, const double* pw,
                      const double* offset, const double* pos, double* q, std::size_t n, double* out);
};

}  // namespace synth
