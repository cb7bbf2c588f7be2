// Glimmerloom's amplifier: a four-times oversampled two-stage preamp with a
// passive tone stack, a push-pull power stage with sag and negative feedback,
// output shaping, and a cabinet convolved from generated responses with two
// microphone positions blended.
//
// The constructor and `cab_pair` allocate and run off the audio thread;
// `configure` and the processing run on the audio thread and allocate, lock
// and block on nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fx/amp/amp.hpp"
#include "fx/common/convolve.hpp"
#include "sound/oversample.hpp"

namespace glimmerloom_amp {

// The 64-bit biquad of the Glimmerloom units, shared with the amp insert.
using Bq = fx_amp::Bq;
using BqSpec = fx_amp::Design;
inline BqSpec low_pass(double hz, double q) { return {0, hz, q, 0.0}; }
inline BqSpec high_pass(double hz, double q) { return {1, hz, q, 0.0}; }
inline BqSpec peaking(double hz, double q, double db) { return {2, hz, q, db}; }
inline BqSpec high_shelf(double hz, double db) { return {3, hz, db, 0.0}; }
// A section that passes its input unchanged.
inline Bq pass_through() {
    Bq q;
    q.identity();
    return q;
}

// One amplifier voicing.
struct AmpModel {
    double bias1, bias2, in_hp, in_lp, in_lp_q, bright_hz, bright_db, stage1_gain, pre_min, pre_max, between,
        cathode_hz, cathode, stage_lp;
    fx_amp::StackParts stack;  // C1, C2, C3, R1, R2, R3, R4
    double pi_drive, master_min, master_max, power_bias, sag, sag_attack, sag_release, feedback, presence_hz,
        resonance_hz, peak_hz, peak_db, shelf_db, out_hp, out_lp, transformer, makeup_db;
    bool cascade, asymmetric;
};
// "Sparkle", "Clean", "Edge", "Crunch".
extern const std::array<AmpModel, 4> MODELS;

// The settings the chain passes each piece.
struct AmpSettings {
    float gain, bass, mid, treble, presence, master, level_db, mic;
};

// The two microphone responses (variant 0 and 1) of cabinet 1..3 at the rate.
std::array<std::vector<float>, 2> cab_pair(std::size_t cabinet, double sample_rate);

class GuitarAmp {
public:
    // Builds the cabinets and buffers (off the audio thread).
    explicit GuitarAmp(std::uint32_t sample_rate);
    // Loads model 0..3.
    void configure(std::size_t model);
    // Reads `left` and writes the mono result to both channels (n frames).
    // Model and cabinet are limited to 3; cabinet 0 is none. Allocates nothing.
    void process(std::size_t model, std::size_t cabinet, const AmpSettings& s, const float* left, float* out_left,
                 float* out_right, std::size_t n);
    // One preamp stage at the oversampled rate.
    double stage(std::size_t s, std::size_t model, double x);

private:
    static constexpr std::size_t SUB = 64;
    struct Shaper {
        double last = 0.0, last_f = 0.0;
    };
    struct Stage {
        double low = 0.0, block = 0.0, dc = 0.0, out = 0.0;
        Shaper sh;
    };
    void sub_block(std::size_t model, std::size_t cabinet, const AmpSettings& s, const float* in, float* out,
                   std::size_t n);
    // The passes of a sub-block, in order: the settings smoothed (and a
    // model change begun), the voicing's filters and tone stack, the input
    // filters and the 4x upsampling, (the tube stages, in `sub_block`
    // itself), the downsampling, the output filters with the level and the
    // model change's fade, and the cabinet.
    void smooth(std::size_t model, const AmpSettings& s, std::size_t n);
    void voicing(const AmpModel& M);
    void up(const float* in, std::size_t n);
    void down(std::size_t n);
    void output(const AmpModel& M, float* out, std::size_t n);
    void cabinet_stage(std::size_t cabinet, float* out, std::size_t n);
    // `master_norm` is 1 / max(tanh master_gain, 0.05).
    double power(double p, double master_gain, double master_norm);
    // The negative feedback of the power stage, fb - P (fb - hp) - Q lr with
    // hp and lr its two low-passes just moved on by fb, is c fb + P' hp0 -
    // Q' lr0 in the low-passes' values before, where c = 1 - P' - Q
    // a_resonance: the factors of a sub-block (P' = P (1 - a_presence),
    // Q' = Q (1 - a_resonance), and c times the feedback amount), so that a
    // step's input waits on its output for two products and two sums only.
    struct Loop {
        double p_hold, q_hold, fb_gain;
    };
    Loop feedback_loop(const AmpModel& M) const;
    // The power stage's input for the drive `push` ((feedback + 1) x master
    // gain x phase inverter) and the last output `fb`; moves the feedback
    // low-passes on. The supply sag divides the output by 1 + sag x envelope
    // and so multiplies the input by it.
    [[gnu::always_inline]] double power_input(const AmpModel& M, const Loop& L, double fb, double push) {
        const double held = push - M.feedback * (L.p_hold * fb_hp_ - L.q_hold * fb_lr_);
        fb_hp_ += a_pres_ * (fb - fb_hp_);
        fb_lr_ += a_res_ * (fb - fb_lr_);
        return M.power_bias + (held - L.fb_gain * fb) * (M.sag * sag_env_ + 1.0);
    }
    void flush();
    // The pre-gain and master gain ramps of a sub-block and the steady
    // master's output gain.
    struct Ramps {
        double pre0, pre1, mg0, mg1, inv, steady_norm;
        // Their values at oversampled step i (reached at the sub-block's end).
        double pre_at(std::size_t i) const { return pre0 + (pre1 - pre0) * (static_cast<double>(i + 1) * inv); }
        double mg_at(std::size_t i) const { return mg0 + (mg1 - mg0) * (static_cast<double>(i + 1) * inv); }
    };
    // One oversampled step of the tone stack.
    [[gnu::always_inline]] double tone_stack(double x) {
        const double y = B_[0] * x + z_[0];
        z_[0] = B_[1] * x - A_[1] * y + z_[1];
        z_[1] = B_[2] * x - A_[2] * y + z_[2];
        z_[2] = B_[3] * x - A_[3] * y;
        return y;
    }
    // The oversampled steps 4 .. over - 1 of the sub-block's stagger, where
    // all five steps are busy: the shapers of a step go four at a time.
    void full_steps(const AmpModel& M, std::size_t over, const Ramps& g, double& q0, double& q1, double& q2,
                    double& q3);

    double sr_;
    std::size_t model_ = 0;
    bool pending_ = false;
    std::size_t target_ = 0;
    std::uint64_t fade_out_ = 0, fade_in_ = 0, fade_len_ = 1;
    oversample::Oversampler os1_, os2_;  // 1x to 2x, 2x to 4x
    std::vector<double> x2_, x4_;
    std::vector<float> f2_, f1_;
    Bq in_lp_, in_hp_, bright_, peak_, shelf_, out_hp_, out_lp_, presence_;
    double last_bright_ = -1e9, last_presence_ = -1e9;
    std::array<Stage, 2> st_{};
    // Tone stack: third order at the oversampled rate.
    std::array<double, 4> B_{}, A_{};
    std::array<double, 3> z_{};
    double last_b_ = -1.0, last_m_ = -1.0, last_t_ = -1.0, norm_ = 1.0;
    // Coefficients of the one-poles at the oversampled rate.
    double a_cath_ = 0, a_dc1_ = 0, a_dc2_ = 0, a_out1_ = 0, a_out2_ = 0, a_block_ = 0, a_att_ = 0, a_rel_ = 0,
           a_pres_ = 0, a_res_ = 0, a_xf_ = 0, a_odc_ = 0;
    Shaper pi_, pw_, cascade_;
    double rest_ = 0;  // the power stage's output at rest
    double sag_env_ = 0, fb_hp_ = 0, fb_lr_ = 0, xf_low_ = 0, odc_ = 0, last_out_ = 0;
    // Smoothed settings: gain, master, level, mic, bass, mid, treble, presence.
    std::array<double, 8> sm_{}, prev_{};
    bool first_ = true;
    // Cabinets 1..3 (index 0..2).
    std::array<std::unique_ptr<convolve::Convolver>, 3> cabs_;
    std::array<std::uint64_t, 3> flush_{};
    std::size_t cab_ = 0;
    std::vector<float> v0_, v1_, silence_;
};

}  // namespace glimmerloom_amp
