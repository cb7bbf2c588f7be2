// The running convolution reverb of one insert at one sample rate.
//
// Made off the audio thread from a kernel built on a worker; `process` runs
// on the audio thread and allocates, locks and blocks on nothing.
// `Biquad::design` allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "fx/common/convolve.hpp"
#include "fx/space/space.hpp"

namespace space {

// ---------------------------------------------------------------------------
// Running

// A second-order high- or low-pass (transposed direct form II
// coefficients) by the pre-warped bilinear transform, the corner in Hz.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    static Biquad design(bool high, double corner, double rate, double q);
    // One sample through the filter, `z` its two memories.
    double run(double x, std::array<double, 2>& z) const {
        const double y = b0 * x + z[0];
        z[0] = b1 * x - a1 * y + z[1];
        z[1] = b2 * x - a2 * y;
        return y;
    }
};

class SpaceState {
public:
    static constexpr std::size_t CHUNK = 4096;
    SpaceState(std::shared_ptr<const convolve::Kernel> kernel, std::uint32_t sample_rate);
    // Processes min(nl, nr) frames in place.
    void process(const Space& s, float* left, std::size_t nl, float* right, std::size_t nr, float sample_rate);
    // 0 once predelay, convolvers, filters and chorus line hold nothing but
    // zeros and every smoothed setting has settled (ducking off), else none.
    std::optional<std::uint64_t> tail() const;
    // n frames of silence once the tail has run out: the rings, the
    // convolvers' periods and the chorus move on as `process` would move
    // them.
    void rest(const Space& s, std::size_t n, float sample_rate);

private:
    void design(float sample_rate);
    // The passes of `process`: a chunk through the predelay into the
    // convolvers' blocks, and through them; per sample the filters' glide,
    // the tone filters of one channel and the chorus line (true if what
    // enters it is not silence); the filters' memories flushed after a chunk.
    [[gnu::always_inline]] inline void predelay_in(const float* L, const float* R, std::size_t n, std::size_t done,
                                                   double sl, double P_t, std::size_t& loud_in);
    [[gnu::always_inline]] inline void convolve(std::size_t n);
    [[gnu::always_inline]] inline void retune(float sample_rate, double hp_t, double lp_t, double glide);
    [[gnu::always_inline]] inline double tone(std::size_t c, double x, bool hp_on, bool lp_on);
    [[gnu::always_inline]] inline bool chorus(double (&wet)[2], double depth_t, double sl, const double* adv,
                                              const double* step_c, const double* step_s);
    [[gnu::always_inline]] inline void flush_chunk();
    // One sample's turn of the chorus oscillators by the steps.
    void turn(const double* adv, const double* step_c, const double* step_s);

    convolve::Convolver head_;
    std::unique_ptr<convolve::Convolver> tail_;
    std::array<std::vector<float>, 2> pre_;
    std::size_t pre_write_ = 0;
    std::array<std::vector<float>, 4> blocks_;  // head l, head r, tail l, tail r
    std::array<std::vector<float>, 2> mod_;
    std::size_t mod_write_ = 0;
    double predelay_ = 0;
    std::array<std::array<double, 2>, 2> hp_z_{}, lp_z_{};
    double hp_hz_ = 0, lp_hz_ = 0;
    Biquad hp_, lp_;
    std::array<double, 4> phase_{0.0, 1.9, 2.4, 0.7};
    std::array<double, 4> osc_c_{}, osc_s_{};  // cosines and sines of phase_
    std::size_t osc_left_ = 0;                  // samples until they are taken afresh
    double mix_ = 0, width_ = 0, gain_ = 0, early_ = 0, late_ = 0, depth_ = 0;
    double env_ = 0, duck_db_ = 0;
    std::uint64_t counter_ = 0;
    bool first_ = true;
    // Frames in a row of silent input, and of silence written to the chorus
    // line and out; whether the last block left everything settled.
    std::uint64_t quiet_in_ = 0, quiet_wet_ = 0;
    bool settled_ = false;
};

}  // namespace space
