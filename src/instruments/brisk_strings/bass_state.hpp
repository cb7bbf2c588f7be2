// The running BriskBass: five waveguide strings tuned B E A D G with fret
// buzz and two pickups, plucked by finger, pick or slap, with legato slides;
// the body filter, tone control, hand-shift squeak and compressor, and the
// amp blended with the direct signal. Built off the audio thread for one
// sample rate; every buffer is allocated then, so rendering allocates
// nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/midi.hpp"
#include "fx/amp/state.hpp"
#include "instruments/brisk_strings/bass_params.hpp"

namespace briskbass {

inline constexpr std::array<std::uint8_t, 5> open_notes{23, 28, 33, 38, 43};

struct StringV {
    explicit StringV(std::uint8_t open);

    std::vector<float> line;  // 8192
    std::vector<float> exc;   // 2048
    std::size_t write = 0;
    double len_now = 100.0, len_target = 100.0;
    double glide_step = 0.0, glide_count = 0.0;
    bool semitone_glide = false;
    double lp_state = 0.0;
    std::array<double, 4> ap{};
    double gain_now = 0.0, gain_target = 0.0;
    double damp_now = 0.3, damp_target = 0.3;
    std::size_t exc_pos = 0, exc_len = 0;
    double env = 0.0;
    double note_bend = 0.0;
    double buzz_at = 1.0;
    std::int32_t fret = 0;
    std::optional<std::uint8_t> note;
    bool held = false;
    bool ringing = false;
    std::uint8_t open_note;
};

class BriskBassState {
public:
    static constexpr std::size_t max_block = 4096;

    explicit BriskBassState(std::uint32_t sample_rate);

    // Renders n = min(left, right length) frames from the events (in
    // non-decreasing offset order; an offset at or past the block's end takes
    // effect after its audio) and adds them into the buffers. A block longer
    // than 4096 frames is ignored whole.
    void process(const BriskBassParams& p, const midi::Ev* events, std::size_t count, float* left, float* right,
                 std::size_t n);
    // Applies one event.
    void event(const midi::Ev& e, const BriskBassParams& p);

    const StringV& string(std::size_t i) const { return strings_[i]; }
    double hand() const { return hand_; }

private:
    double draw();
    std::uint32_t step();
    void note_on(std::uint8_t n, double v, const BriskBassParams& p);
    void note_off(std::uint8_t n, const BriskBassParams& p);
    void render_strings(const BriskBassParams& p, std::size_t pos, std::size_t len, std::size_t first, double q,
                        double r, double pick);
    void chain(const BriskBassParams& p, std::size_t n);
    void amp_out(const BriskBassParams& p, float* left, float* right, std::size_t n);

    std::array<StringV, 5> strings_;
    std::vector<float> mix_, amp_left_, amp_right_;
    std::unique_ptr<fx_amp::AmpState> amp_;
    double sr_;
    double hand_ = 3.0, bend_ = 0.0, wheel_ = 0.0, lfo_phase_ = 0.0;
    double body_x1_ = 0.0, body_x2_ = 0.0, body_y1_ = 0.0, body_y2_ = 0.0;
    double tone_state_ = 0.0, tone_prev_ = 0.0, dc_state_ = 0.0;
    double comp_env_ = 0.0;
    double squeak_level_ = 0.0, squeak_hz_ = 2000.0, squeak_s1_ = 0.0, squeak_s2_ = 0.0;
    struct View {
        std::int32_t fret = -1;
        float level = 0.0f;
    };
    std::array<View, 5> view_{};
    // Where in the block a squeak set off by this block's notes begins, so
    // that it never sounds before its note.
    std::size_t pos_ = 0, squeak_at_ = 0;
    std::uint32_t rng_ = 0x9e3779b9u;
    bool pedal_ = false;
};

}  // namespace briskbass
