// The amp's oversampled core (preamp stages, tone stack, presence and power
// stage) as a fast kernel: the preamp stages run staggered, stage s on sample
// j - s, so that every stage's shaper of one step is independent of the others
// and all of them go through one vector. Samples keep their places: each call
// fills and drains the stagger inside the block, so the output is the plain
// sample-by-sample core's to the small error of the shapers' tabled
// polynomials, the tanh series and the midpoint step (well under -120 dB of
// the output).
// Two channels (stereo and double-tracked) run side by side, their power
// stages in one two-lane vector. There is a baseline build and, on x86-64,
// an AVX2/FMA build chosen at run time. The cores run on the audio thread:
// they allocate nothing and take no lock.
#pragma once

#include <cstddef>

namespace fx_amp::kern {

// One channel's running memory, as plain numbers.
struct Core {
    // Preamp stages, one lane each: bias envelope, coupling high-pass and
    // interstage low-pass memories, and the shaper's previous input and
    // antiderivative.
    double env[4], hp[4], lp[4], xprev[4], Fprev[4];
    // The tone stack: third order, numerator B and denominator A (A[0] = 1),
    // transposed direct form memories s, and its normalising gain.
    double B[4], A[4], s[3], norm;
    // The post bell and the presence shelf: b0 b1 b2 a1 a2 then memories s1 s2.
    double post[7], pres[7];
    // The power stage's previous input and antiderivative, its sag envelope,
    // and the output's DC blocker.
    double p_xprev, p_Fprev, p_env, dc;
};

// One channel's settings for a call.
struct Setup {
    int stages;               // 1..4 preamp stages
    double gain_ahead[3];     // ahead of stages 2, 3, 4
    double bias[4];           // each stage's bias, times the channel's bias factor
    double hp_c[4], lp_c[4];  // the stages' one-pole coefficients
    double bias_c;            // the bias envelope's coefficient
    double blend;             // clean blend (0: none)
    double drive0, drive1;    // preamp drive at the block's start and end
    double input_factor;      // the channel's extra drive
    double power_bias, tb;    // the power stage's bias and the tanh of it
    double sag;               // how far the sag envelope drives and scales the power stage
    double p_att, p_rel;      // the sag envelope's attack and release coefficients
    double dc_c;              // the DC blocker's coefficient
    double master0, master1;  // power drive at the block's start and end
    double master_norm;       // the output gain for a steady master: 1 / max(tanh master1, 0.05)
};

struct Kernels {
    // Runs m oversampled samples of `channels` (1 or 2) channels in place:
    // io[c] holds the upsampled preamp input and gets the power stage's output.
    // Every channel takes the same number of stages and the same masters.
    void (*core)(Core* const* cores, const Setup* const* setups, double* const* io, std::size_t channels,
                 std::size_t m);
    const char* name;
};

// The build for this processor (chosen once), and the baseline build.
const Kernels& kernels();
const Kernels& baseline();

}  // namespace fx_amp::kern
