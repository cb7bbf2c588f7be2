// The running pedalboard of the built-in instruments: the state of one pedal
// slot (shared buffers and phases, and the memories of the kind it runs) and
// the instrument output stage (widening, low cut, high cut).
//
// The pedal states are made off the audio thread with the instrument's state
// and allocate there; running them on the audio thread allocates, locks and
// blocks on nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "fx/synthfx/synthfx.hpp"
#include "fx/synthfx/dsp.hpp"

namespace synthfx {

// ------------------------------------------------------------------ running pedal

// What every kind of a slot may use: the delay lines, pitch shifters and
// allpasses (allocated once, cleared on a change of kind) and what lasts
// across a change of kind: the LFO phases, the random generator, the stutter
// counter and the rotary speaker's speeds and phases.
struct PedalCommon {
    Line line[2];
    Shifter shift[2];
    std::array<std::array<Ap, 4>, 2> ap;
    double fs = 48000.0;
    double p = 0.0, q = 0.25;  // LFO phases
    std::uint64_t rng = 0x5eed1234abcdULL;
    double stutter_count = 0.0;
    double horn_rate = 0.8, horn_phase = 0.0, drum_rate = 0.7, drum_phase = 0.0;

    // Samples at the head of each line known to hold zeros (at most its
    // size: the whole line): the two delay lines, then the shifters' lines.
    std::array<std::size_t, 4> zero_run{};
    // Samples in a row that wrote nothing but zeros into the allpasses (at
    // most the longest allpass), and whether the allpasses are known to
    // hold nothing but zeros.
    std::size_t ap_quiet = 0;
    bool aps_zero = true;

    // The next number of the generator, in [0, 1).
    double random();
    // Zeroes the lines, shifters and allpasses.
    void clear_buffers();
    // The lines `zero_run` counts, in its order.
    const Line& line_at(std::size_t k) const { return k < 2 ? line[k] : shift[k - 2].line; }
    // The newest sample of each line, for `count_zeros`.
    std::array<std::size_t, 4> heads() const;
    // After a block of n frames that found the lines' newest samples at
    // `before`: counts the zeros it pushed.
    void count_zeros(const std::array<std::size_t, 4>& before, std::size_t n);
    // Whether both delay lines hold nothing but zeros.
    bool lines_zero() const { return zero_run[0] >= line[0].size() && zero_run[1] >= line[1].size(); }
    // Whether both shifters' lines hold nothing but zeros.
    bool shifters_zero() const {
        return zero_run[2] >= shift[0].line.size() && zero_run[3] >= shift[1].line.size();
    }
    // Pushes of n zeros into both lines, for lines that hold nothing else.
    void skip_zeros(std::size_t n);
    // The longest allpass.
    std::size_t ap_size() const;
    // After a sample that wrote into the allpasses: whether anything but
    // zero went in.
    void ap_heard(bool heard) {
        if (heard) {
            ap_quiet = 0;
            aps_zero = false;
        } else if (ap_quiet < ap_size()) {
            ++ap_quiet;
        }
    }
    // After a block: once a whole allpass length wrote only zeros, looks
    // whether the allpasses (also beyond their active lengths) hold anything
    // else.
    void check_aps();
};

// The memories of each pedal kind, value-initialised on a change of kind.
namespace pedals {

// A kind number outside the list: the slot passes its input.
struct None {};
struct Fuzz {
    double hp[2] = {}, body[2] = {}, edge[2] = {};  // the input high-pass, the tone's low and high sides
};
struct OctaFuzz {
    double hp[2] = {}, dc[2] = {}, tone[2] = {};
};
struct Tube {
    double dc[2] = {}, tone[2] = {};
};
struct LoFi {
    double held[2] = {};
    double count = 0.0;  // samples since the last hold
    double tone[2] = {};
};
struct Svf {
    double band[2] = {}, low[2] = {};
};
struct EnvFilter {
    Svf svf;
    double env = 0.0;
};
struct AutoFilter {
    Svf svf;
};
struct Resonator {
    double tone[2] = {};
};
struct Phaser {
    double stage[2][6] = {};
    double out[2] = {};  // the last output, fed back
};
struct Flanger {};
struct Chorus {};
struct Vibe {
    double stage[2][4] = {};
};
struct Tremolo {};
struct RingMod {};
struct Rotary {
    double low1 = 0.0, low2 = 0.0;  // the crossover to the drum
};
struct Warp {
    double wow = 0.0;
    double tone[2] = {};
};
struct Ice {
    double out[2] = {};  // the last output, fed back
    double low[2] = {};  // the high-pass of the shifted signal
};
struct Whammy {};
struct TapeEcho {
    double tone[2] = {}, dc[2] = {};
};
struct Reverse {
    double tone[2] = {};
};
struct Stutter {
    bool repeating = false;
    double start = 0.0;
    double offset = 0.0;
    unsigned left = 0;
    unsigned played = 0;  // repeats of the current slice already played
};
struct Swell {
    double env = 0.0;
    double gain = 1.0;
    bool armed = true;
};
struct Cabinet {
    Biquad sec[2][5];
    std::optional<std::size_t> voice;  // the cabinet the sections are designed for
    int step = 0;                      // the tone step they are designed for
};
struct Exciter {
    double low1[2] = {}, low2[2] = {}, air[2] = {};
};

// Alternative k + 1 is the memories of the kind numbered k.
using State = std::variant<None, Fuzz, OctaFuzz, Tube, LoFi, EnvFilter, AutoFilter, Resonator, Phaser, Flanger,
                           Chorus, Vibe, Tremolo, RingMod, Rotary, Warp, Ice, Whammy, TapeEcho, Reverse, Stutter,
                           Swell, Cabinet, Exciter>;
static_assert(std::variant_size_v<State> == pedal_kind_count + 1);

}  // namespace pedals

// The running state of one pedal slot, made for one sample rate. Memories
// belong to one kind at a time; a change of kind clears them (except the LFO
// phases, the random generator, the stutter counter and the rotary speeds).
class PedalState {
public:
    // Allocates every buffer; run off the audio thread. A default-constructed
    // state holds nothing and passes every block unchanged.
    static PedalState make(double sample_rate);

    // Song position in beats at the block's first sample, written by the
    // caller before each block; none when unknown.
    std::optional<double> beat;

    // Runs the pedal over n frames in place. `amount` scales the pedal's mix.
    // Allocates nothing.
    void process(const Pedal& pedal, float* left, float* right, std::size_t n, float amount, double tempo);

    // Whether a block of silence would leave the pedal as it is but for
    // what `rest` moves on: it is off, or of a kind without noise whose
    // memories, delay lines, shifters and allpasses hold zeros. For the
    // pedal the last block ran with.
    bool silent(const Pedal& pedal) const;
    // Takes the place of `process` on n frames of silence while `silent`:
    // the smoothed knobs, the LFO phases, the rotary's speeds, the
    // cabinet's design, the swell's gain, the stutter's slices and the
    // positions of lines, shifters and allpasses step as processing the
    // block would step them; the memories and lines stay zeros.
    void rest(const Pedal& pedal, std::size_t n, double tempo);

    double sample_rate() const { return common_.fs; }
    // The rotary speaker's current horn and drum speeds in Hz (for meters and tests).
    double horn_rate() const { return common_.horn_rate; }
    double drum_rate() const { return common_.drum_rate; }

private:
    void reset(const Pedal& p);

    PedalCommon common_;
    double sa_ = 0, sb_ = 0, sc_ = 0;  // the knobs, smoothed
    pedals::State memories_;
    std::optional<PedalKind> kind_;
};

// Runs the first min(board size, number of states) pedals in board order.
void process_board(const std::vector<Pedal>& board, PedalState* states, std::size_t state_count, float* left,
                   float* right, std::size_t n, float amount, double tempo);

// ------------------------------------------------------------------ output stage

// The instrument's last stage: widening with delayed copies of the mid
// signal, then a low cut and a high cut.
class OutState {
public:
    // Allocates the line; a default-constructed stage passes every block unchanged.
    static OutState make(double sample_rate);
    // Allocates nothing. Low cut at or below 21 Hz and high cut at or above
    // 19500 Hz are off; width 0.001 or less leaves the image as it is.
    void process(float* left, float* right, std::size_t n, float width, float low_cut, float high_cut);
    // Whether the stage holds nothing but zeros: a block of silence then
    // gives silence and changes nothing the stage plays later.
    bool silent() const;

private:
    Line line_;
    double fs_ = 48000.0;
    double lc_band_[2] = {0, 0}, lc_low_[2] = {0, 0};
    double hc_band_[2] = {0, 0}, hc_low_[2] = {0, 0};
    double mid_lp_ = 0.0;
};

}  // namespace synthfx
