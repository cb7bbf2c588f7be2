// The effects that follow the BriskGuitar's amp: a doubler that widens the
// amp's mono output, a stereo chorus, a tremolo, a stereo echo and a
// two-channel spring reverb. Lines are allocated when the box is made;
// running it allocates nothing.
//
// The box is made off the audio thread; its processing runs on the audio
// thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace briskguitar {

struct BriskGuitarParams;

class Post {
public:
    explicit Post(double sample_rate);

    // Runs the stages that are on, in order doubler, chorus, tremolo, echo,
    // spring, over n samples of both buffers in place. A stage that is off
    // keeps its lines and memories as they were.
    void process(const BriskGuitarParams& p, float* left, float* right, std::size_t n);

private:
    void doubler(float* left, float* right, std::size_t n);
    void chorus(const BriskGuitarParams& p, float* left, float* right, std::size_t n);
    void tremolo(const BriskGuitarParams& p, float* left, float* right, std::size_t n);
    void echo(const BriskGuitarParams& p, float* left, float* right, std::size_t n);
    void spring(const BriskGuitarParams& p, float* left, float* right, std::size_t n);

    double sr_;
    std::vector<float> chorus_l_, chorus_r_, double_line_, echo_l_, echo_r_, spring_l_, spring_r_;
    std::size_t chorus_write_ = 0;
    double chorus_phase_ = 0.0;
    std::size_t double_write_ = 0;
    double double_phase_ = 0.0, double_hi_ = 0.0, double_lo_ = 0.0;
    double trem_phase_ = 0.0;
    std::size_t echo_write_ = 0;
    double echo_time_;
    double echo_lp_l_ = 0.0, echo_lp_r_ = 0.0;
    double spring_hp_ = 0.0;
    std::size_t spring_write_ = 0;
    struct Ap {
        double x1 = 0.0, y1 = 0.0;
    };
    std::array<std::array<Ap, 16>, 2> spring_ap_{};
    std::array<double, 2> spring_lp_{};
};

}  // namespace briskguitar
