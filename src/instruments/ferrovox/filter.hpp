// One mono filter stage of the synthesizer's voices (and the sampler's):
// the memory of every filter mode, advanced one sample at a time. The stage
// keeps no settings of its own; the owner passes mode, cutoff, resonance and
// rate with every sample, so a change acts on the next sample, and each mode
// keeps its own memory while another one is in use (Lp12, Bp, Hp, Notch and
// the first half of Lp24 share theirs).
//
// `run` never allocates, locks or throws; only `make` allocates (the comb
// delay line, whose length never changes afterwards).
//
// `make` runs off the audio thread; the rest runs on the audio thread.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instruments/ferrovox/filter_mode.hpp"

namespace synth {

struct Fst {
    // Comb delay memory: saturated samples, so every entry lies in -1 ... +1.
    std::vector<float> comb;
    // State-variable section A (Lp24, Lp12, Bp, Hp, Notch): band and low state.
    double a_band = 0.0;
    double a_low = 0.0;
    // Section B, the second half of Lp24.
    double b_band = 0.0;
    double b_low = 0.0;
    // One-pole outputs: Ladder uses all four, Acid the first three.
    std::array<double, 4> pole{};
    // Acid's feedback smoother (a low-pass of pole 3 at 140 Hz).
    double acid_smooth = 0.0;
    // Formant bands 1 to 3: band and low state of each.
    std::array<double, 3> f_band{};
    std::array<double, 3> f_low{};
    // Index of the next comb entry to write, always below the line length.
    std::uint64_t comb_pos = 0;
    // The last prewarped cutoff: cutoffs often stay put from sample to sample.
    double warp_in = -1.0;
    double warp_out = 0.0;
    // The state-variable coefficients for the last prewarped cutoff and
    // dampings (section A and, in Lp24, section B).
    struct Svf {
        double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    };
    double svf_g = -1.0;
    double svf_k = -1.0;
    double svf_ka = -1.0;
    Svf svf_a{};
    Svf svf_b{};
    // The same for the one-pole coefficient of Ladder and Acid, Acid's
    // smoother coefficient (per rate) and the three formant bands.
    double pole_in = -1.0;
    double pole_out = 0.0;
    double acid_rate = -1.0;
    double acid_coef = 0.0;
    double formant_cutoff = -1.0;
    double formant_rate = -1.0;
    std::array<double, 3> formant_g{};

    // A zeroed stage whose comb line holds max(line, 4) entries.
    static Fst make(std::size_t line);
    // The comb line length the synthesizer asks for at a sample rate
    // (a little over 0.16 s, so the comb reaches down to about 6 Hz).
    static std::size_t line_for_rate(double rate);

    // Filters one sample. cutoff in Hz, res 0 ... 1 (limited), rate in Hz.
    // The state-variable modes expect 0 < cutoff < rate / 2; the owner keeps
    // it there. `run` uses the fast functions, `run_exact` the C library's
    // (the reference the fast form is measured against).
    double run(FilterMode mode, double x, double cutoff, double res, double rate);
    double run_exact(FilterMode mode, double x, double cutoff, double res, double rate);
    // Either of the two, by the function set M (synth_math.hpp).
    template <class M>
    double step(FilterMode mode, double x, double cutoff, double res, double rate);

    // Takes over another stage's kept coefficients (both channels of a
    // voice share cutoff and resonance, so the second finds them ready).
    void share_coefs(const Fst& o);

    // True when every stored value but the comb line is finite. An owner
    // whose stage is not ok resets it.
    bool ok() const;
    // The same after `run` in a mode whose stage was ok before: only the
    // values that mode changes are looked at.
    bool ok_after(FilterMode mode) const;

    // Back to silence: every value and comb entry 0, write position 0; the
    // line keeps its length.
    void reset();
};

inline void Fst::share_coefs(const Fst& o) {
    warp_in = o.warp_in;
    warp_out = o.warp_out;
    svf_g = o.svf_g;
    svf_k = o.svf_k;
    svf_ka = o.svf_ka;
    svf_a = o.svf_a;
    svf_b = o.svf_b;
    pole_in = o.pole_in;
    pole_out = o.pole_out;
    acid_rate = o.acid_rate;
    acid_coef = o.acid_coef;
    formant_cutoff = o.formant_cutoff;
    formant_rate = o.formant_rate;
    formant_g = o.formant_g;
}

inline bool Fst::ok_after(FilterMode mode) const {
    switch (mode) {
        case FilterMode::Lp24:
            return std::isfinite(a_band) && std::isfinite(a_low) && std::isfinite(b_band) && std::isfinite(b_low);
        case FilterMode::Lp12:
        case FilterMode::Bp:
        case FilterMode::Hp:
        case FilterMode::Notch:
            return std::isfinite(a_band) && std::isfinite(a_low);
        case FilterMode::Ladder:
        case FilterMode::Acid:
            return std::isfinite(pole[0]) && std::isfinite(pole[1]) && std::isfinite(pole[2]) &&
                   std::isfinite(pole[3]) && std::isfinite(acid_smooth);
        case FilterMode::Formant:
            return std::isfinite(f_band[0]) && std::isfinite(f_band[1]) && std::isfinite(f_band[2]) &&
                   std::isfinite(f_low[0]) && std::isfinite(f_low[1]) && std::isfinite(f_low[2]);
        default:
            return true;  // the comb keeps only finite samples in its line
    }
}

}  // namespace synth
