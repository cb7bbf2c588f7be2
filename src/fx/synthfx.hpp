// The pedalboard of the built-in instruments: the pedal record kept in an
// instrument's settings, the running state of one pedal slot, and the
// instrument output stage (widening, low cut, high cut). The fractional delay
// line and the allpass here are shared with the Nebulo reverb.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace json {
class Out;
class In;
struct Value;
}  // namespace json

namespace synthfx {

// ------------------------------------------------------------------ record

// The pedal kinds; the number is the kind's index, written in files by name.
enum class PedalKind : std::uint8_t {
    Fuzz = 0,
    OctaFuzz = 1,
    Tube = 2,
    LoFi = 3,
    EnvFilter = 4,
    AutoFilter = 5,
    Resonator = 6,
    Phaser = 7,
    Flanger = 8,
    Chorus = 9,
    Vibe = 10,
    Tremolo = 11,
    RingMod = 12,
    Rotary = 13,
    Warp = 14,
    Ice = 15,
    Whammy = 16,
    TapeEcho = 17,
    Reverse = 18,
    Stutter = 19,
    Swell = 20,
    Cabinet = 21,
    Exciter = 22,
};

inline constexpr std::size_t pedal_kind_count = 23;
inline constexpr std::array<const char*, pedal_kind_count> pedal_kind_names{
    "Fuzz",    "OctaFuzz", "Tube",   "LoFi",     "EnvFilter", "AutoFilter", "Resonator", "Phaser",
    "Flanger", "Chorus",   "Vibe",   "Tremolo",  "RingMod",   "Rotary",     "Warp",      "Ice",
    "Whammy",  "TapeEcho", "Reverse", "Stutter", "Swell",     "Cabinet",    "Exciter",
};

// One pedal of a board. Knobs are normalised 0..1 and stored unclamped; the
// running state clamps where it uses them.
struct Pedal {
    static constexpr const char* json_name = "Pedal";
    float a = 0.5f;    // first knob (the rate or time knob of time-based kinds)
    float b = 0.5f;    // second knob
    float c = 0.5f;    // third knob
    float mix = 1.0f;  // wet share, scaled by the caller's amount
    PedalKind kind = PedalKind::Fuzz;
    bool on = false;
    bool sync = false;  // an LFO pedal's rate follows the tempo division chosen by a

    static Pedal make(PedalKind kind, float a, float b, float c, float mix, bool on, bool sync = false) {
        return Pedal{a, b, c, mix, kind, on, sync};
    }
    bool operator==(const Pedal&) const = default;
};

// A tempo division of the LFO pedals: its name and its length in beats.
struct SyncDivision {
    const char* name;
    double beats;
};
inline constexpr std::size_t sync_division_count = 9;
extern const std::array<SyncDivision, sync_division_count> sync_divisions;
// The division knob a chooses (clamped to 0..1).
const SyncDivision& sync_division(float a);

// The six pedals of a new instrument, all off.
std::vector<Pedal> default_board();

// The text shown under a knob: knob 0 = a, 1 = b, 2 = c, any other = mix.
std::string knob_text(PedalKind kind, int knob, float value);

// JSON: {"kind", "on", "a", "b", "c", "mix", "sync"}. Reading takes the keys in
// any order and skips unknown ones; every key but "sync" is required.
void json_write(json::Out& o, const Pedal& v);
void json_read(json::In& in, Pedal& v);
// Reads one pedal at the reader's position (the same as json_read).
void read_pedal_record(json::In& in, Pedal& v);

// The same forms in an untyped value tree. Reading gives the error text
// (empty on success) and leaves `out` unchanged on failure.
json::Value to_value(const Pedal& v);
std::string from_value(const json::Value& v, Pedal& out);

// ------------------------------------------------------------------ building blocks

// A fractional delay line of 32-bit samples; the length is a power of two.
struct Line {
    std::vector<float> samples;
    std::size_t mask = 0;
    std::size_t pos = 0;  // index of the newest sample

    // A zeroed line of next_power_of_two(max(len, 4)) samples.
    static Line make(std::size_t len);
    std::size_t size() const { return samples.size(); }
    void push(double x) {
        pos = (pos + 1) & mask;
        samples[pos] = static_cast<float>(x);
    }
    // Four-point Hermite read d samples back; d is clamped to [1, size - 4],
    // and a delay of 1 reads the newest sample, so a processor that reads
    // before it writes delays by exactly d samples.
    double read(double d) const;
    // The same interpolation with the delay clamped to [lo, size - 4].
    double read_from(double d, double lo) const;
    void clear();
};

// Two read heads sweeping a window half a window apart, cross-faded with sin².
struct Shifter {
    Line line;
    double phase = 0.0;
    static Shifter make();
    double tick(double x, double ratio, double window);
};

// A Schroeder allpass with a variable active length.
struct Ap {
    std::vector<float> samples;
    std::size_t pos = 0;
    std::size_t len = 0;
    static Ap make(std::size_t n);  // at least 2 samples, len = n
    // y = buf[pos] - g x; buf[pos] = x + g y; pos advances within len.
    double step(double x, double g) {
        if (pos >= len) pos = 0;
        const double y = static_cast<double>(samples[pos]) - g * x;
        samples[pos] = static_cast<float>(x + g * y);
        if (++pos >= len) pos = 0;
        return y;
    }
};

// One biquad section in direct form I.
struct Biquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// ------------------------------------------------------------------ running pedal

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

    double sample_rate() const { return fs_; }
    // The rotary speaker's current horn and drum speeds in Hz (for meters and tests).
    double horn_rate() const { return horn_rate_; }
    double drum_rate() const { return drum_rate_; }

private:
    void reset(const Pedal& p);
    void design_cabinet(std::size_t idx, int step, double tone);
    double next_random();
    double advance_lfo(const Pedal& p, double rate, double div_beats, double tempo, std::size_t n);

    Line line_[2];
    Shifter shift_[2];
    std::array<std::array<Ap, 4>, 2> ap_;
    double fs_ = 48000.0;
    double svf_band_[2] = {0, 0};
    double svf_low_[2] = {0, 0};
    Biquad cab_[2][5];
    std::optional<std::size_t> cab_idx_;
    int cab_step_ = 0;
    double mem_[2][12] = {};
    double sa_ = 0, sb_ = 0, sc_ = 0;
    double p_ = 0.0, q_ = 0.25;
    double env_ = 0.0;
    double held_[2] = {0, 0};
    double hold_count_ = 0.0;
    std::uint64_t rng_ = 0x5eed1234abcdULL;
    double wow_ = 0.0;
    double st_count_ = 0.0;
    bool st_repeating_ = false;
    double st_start_ = 0.0;
    double st_offset_ = 0.0;
    unsigned st_left_ = 0;
    unsigned st_played_ = 0;  // repeats of the current slice already played
    double horn_rate_ = 0.8, horn_phase_ = 0.0, drum_rate_ = 0.7, drum_phase_ = 0.0;
    double swell_gain_ = 1.0;
    bool swell_armed_ = true;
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

private:
    Line line_;
    double fs_ = 48000.0;
    double lc_band_[2] = {0, 0}, lc_low_[2] = {0, 0};
    double hc_band_[2] = {0, 0}, hc_low_[2] = {0, 0};
    double mid_lp_ = 0.0;
};

}  // namespace synthfx
