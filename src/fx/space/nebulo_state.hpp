// The running Nebulo reverb: predelay, optional spring chain, diffusers,
// optional bloom stage and an eight-line feedback delay network with shimmer,
// swell and freeze; and the running state of a "Nebulo" insert.
//
// The running state is made off the audio thread (`make` or the constructor
// allocates everything); its `process` runs on the audio thread and
// allocates, locks and blocks on nothing. `build_insert_state` runs off the
// audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "fx/space/nebulo.hpp"
#include "fx/synthfx/dsp.hpp"

namespace insert {
struct Fx;
class FxState;
}  // namespace insert

namespace nebulo {

class NebuloState {
public:
    // Allocates every buffer for the largest settings; run off the audio
    // thread. A default-constructed state passes every block unchanged.
    static NebuloState make(double sample_rate);

    // Processes n frames in place. `wet_scale` scales the record's mix.
    // Allocates nothing.
    void process(const Nebulo& settings, float* left, float* right, std::size_t n, float wet_scale);

    // Zeroes every line and allpass, the filter memories and the shimmer phase.
    void clear();

    double sample_rate() const { return sr_; }

private:
    static constexpr std::size_t LINES = 8;
    synthfx::Line pre_[2];
    std::array<std::array<synthfx::Ap, 4>, 2> diff_;
    std::array<std::array<synthfx::Ap, 8>, 2> spring_;
    synthfx::Line bloom_[2];
    std::array<synthfx::Line, LINES> tank_;
    synthfx::Line shim_;
    double shim_phase_ = 0.0;
    double sr_ = 48000.0;
    double lp_[LINES] = {};
    double hp_[LINES] = {};
    double mod_phase_[LINES] = {};
    double sw_fast_ = 0.0, sw_slow_ = 0.0, sw_gain_ = 1.0;
    bool sw_armed_ = true;
    double prev_l_ = 0.0, prev_r_ = 0.0;
    std::optional<Mode> mode_;
};

// The running state of a "Nebulo" insert: reads the settings record when it
// is built and again whenever the settings object changes, and runs the
// reverb switched on with a wet scale of 1. None when the settings are not a
// Nebulo record that reads.
std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& settings, std::uint32_t sample_rate);

}  // namespace nebulo
