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

    // Off, or every line, all-pass and filter memory holding zeros: silent
    // input gives silent output, and only the clocks move.
    bool silent() const;
    // Takes the place of `process` on n frames of silence while `silent`:
    // the modulation, shimmer and swell clocks and the lines' positions move
    // on as processing would move them.
    void rest(const Nebulo& settings, std::size_t n);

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
    // Frames in a row in which nothing but zeros went into a line or an
    // all-pass; the longest line's length of them leaves every one silent.
    std::uint64_t still_ = 0;
    std::size_t longest_ = 0;

    // The block's mode, the diffusers' active lengths; false when off.
    bool start_block(const Nebulo& settings);
    // One sample of the swell's envelope followers on input level v: the
    // gain the input is taken at.
    double swell_step(double v, double fast_k, double slow_k, double R);
};

// The running state of a "Nebulo" insert: reads the settings record when it
// is built and again whenever the settings object changes, and runs the
// reverb switched on with a wet scale of 1. None when the settings are not a
// Nebulo record that reads.
std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& settings, std::uint32_t sample_rate);

}  // namespace nebulo
