// The modulation and lo-fi inserts: phaser, flanger, chorus, string
// ensemble, rotary speaker and bit crusher. Their settings records, the
// running states, and what the six share: note divisions and LFO shapes,
// tempo sync, the parameter smoother, the soft clipper and the modulated
// delay line.
//
// States are made off the audio thread (the constructors allocate their
// lines); `process` then neither allocates, frees nor waits. Settings are
// passed with every block and never rebuild a state.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fx/common/preset_variants.hpp"
#include "sound/oversample.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace fx_mod {

// ---------------------------------------------------------------- shared

// The note value of a tempo-synced rate, longest first. A bar is four beats.
enum class Division : std::uint8_t {
    Bars4, Bars2, Bar1, Half, HalfT, QuarterD, Quarter, QuarterT,
    EighthD, Eighth, EighthT, SixteenthD, Sixteenth, SixteenthT, ThirtySecond,
};
inline constexpr std::size_t division_count = 15;
inline constexpr std::array<const char*, division_count> division_names{
    "Bars4",   "Bars2",  "Bar1",    "Half",       "HalfT",     "QuarterD",   "Quarter",      "QuarterT",
    "EighthD", "Eighth", "EighthT", "SixteenthD", "Sixteenth", "SixteenthT", "ThirtySecond",
};
inline constexpr std::array<const char*, division_count> division_texts{
    "4 bars", "2 bars", "1 bar", "1/2",   "1/2T",  "1/4D", "1/4",  "1/4T",
    "1/8D",   "1/8",    "1/8T",  "1/16D", "1/16", "1/16T", "1/32",
};
// Length of a division in beats.
double division_beats(Division d);
// The division one step longer (towards "4 bars") or shorter (towards "1/32"), stopping at the ends.
Division slower(Division d);
Division faster(Division d);

enum class LfoShape : std::uint8_t { Sine, Triangle };
inline constexpr std::array<const char*, 2> lfo_shape_names{"Sine", "Triangle"};

enum class RotorSpeed : std::uint8_t { Slow, Fast, Stop };
inline constexpr std::array<const char*, 3> rotor_speed_names{"Slow", "Fast", "Stop"};

// The rate part of the summaries: the division's text when synced, else the
// stored rate in Hz (two decimals below 1 Hz, one above).
std::string rate_text(bool sync, Division division, float rate_hz);

// The LFO rate of a synced effect: the tempo (held to 1..999) over the division.
double synced_rate(double tempo, Division division);

// Passes |y| <= 0.7 unchanged and bends larger values smoothly towards ±1.
double soft_clip(double y);

// A ring of samples whose length is a power of two.
struct DelayLine {
    std::vector<float> buf;
    std::size_t mask = 0;
    std::size_t w = 0;  // index of the last sample written

    // Room for `seconds` of delay at the rate (allocates).
    static DelayLine make(std::uint32_t sample_rate, double seconds);
    std::size_t size() const { return buf.size(); }
    // Advances the write index and stores x there (tiny or non-finite values as 0).
    void write(double x);
    // The four-point cubic read `d` samples behind index `ref` (d held to
    // 1..length-4). Inlined where it is called: it runs for every voice of
    // every sample.
    [[gnu::always_inline]] double read_cubic(double d, std::size_t ref) const;
};

// The four-point Catmull-Rom cubic between y0 (t = 0) and y1 (t = 1).
inline double cubic(double ym, double y0, double y1, double y2, double t) {
    return y0 + t * (0.5 * (y1 - ym) +
                     t * (ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2 + t * (1.5 * (y0 - y1) + 0.5 * (y2 - ym))));
}

[[gnu::always_inline]] inline double DelayLine::read_cubic(double d, std::size_t ref) const {
    d = std::clamp(d, 1.0, static_cast<double>(buf.size()) - 4.0);
    const double kf = std::floor(d);
    const double t = d - kf;
    const std::size_t i = ref - static_cast<std::size_t>(kf);
    const double ym = buf[(i + 1) & mask], y0 = buf[i & mask], y1 = buf[(i - 1) & mask], y2 = buf[(i - 2) & mask];
    return cubic(ym, y0, y1, y2, t);
}

// ---------------------------------------------------------------- phaser

struct PhaserParams {
    static constexpr const char* json_name = "PhaserParams";
    std::uint8_t stages = 6;
    float rate_hz = 0.35f;
    bool sync = false;
    Division division = Division::Bar1;
    LfoShape shape = LfoShape::Sine;
    float depth = 0.7f;        // 1 sweeps ±2.5 octaves
    float centre_hz = 700.0f;
    float feedback = 0.45f;    // -0.95..0.95
    float stereo_deg = 90.0f;  // right channel's LFO offset
    float mix = 0.5f;
    bool operator==(const PhaserParams&) const = default;
    // "6 st · 0.35 Hz"
    std::string detail() const;
};

struct PhaserState {
    std::array<double, 12> mem_l{}, mem_r{};
    double fb_l = 0.0, fb_r = 0.0;
    double phase = 0.0;
    double centre = 0.0, depth = 0.0;  // octaves
    double feedback = 0.0, mix = 0.0;
    bool fresh = true;
    void process(const PhaserParams& p, float* left, float* right, std::size_t n, float sample_rate, double tempo);
};

// ---------------------------------------------------------------- flanger

struct FlangerParams {
    static constexpr const char* json_name = "FlangerParams";
    float rate_hz = 0.2f;
    bool sync = false;
    Division division = Division::Bars2;
    LfoShape shape = LfoShape::Triangle;
    float depth = 0.7f;       // 1 sweeps 6 ms
    float manual_ms = 0.6f;   // shortest delay of the sweep
    float feedback = 0.55f;
    float stereo_deg = 90.0f;
    bool through_zero = false;
    float mix = 0.5f;
    bool operator==(const FlangerParams&) const = default;
    // "0.6 ms · 0.20 Hz", or "TZ · 0.20 Hz"
    std::string detail() const;
};

struct FlangerState {
    std::array<DelayLine, 2> line;
    std::array<double, 2> dc_x{}, dc_y{};
    double phase = 0.0;
    double depth = 0.0, manual = 0.0, feedback = 0.0, mix = 0.0;
    bool fresh = true;
    static FlangerState make(std::uint32_t sample_rate);
    void process(const FlangerParams& p, float* left, float* right, std::size_t n, float sample_rate, double tempo);
};

// ---------------------------------------------------------------- chorus

struct ChorusParams {
    static constexpr const char* json_name = "ChorusParams";
    std::uint8_t voices = 2;
    float rate_hz = 0.55f;
    bool sync = false;
    Division division = Division::Bar1;
    float depth = 0.45f;
    float delay_ms = 9.0f;
    float width = 0.8f;
    float darken = 0.25f;
    float warmth = 0.2f;
    float mix = 0.5f;
    bool operator==(const ChorusParams&) const = default;
    // "2 v · 0.55 Hz"
    std::string detail() const;
};

struct ChorusState {
    std::array<DelayLine, 2> line;
    std::array<double, 4> phase{0.0, 0.25, 0.5, 0.75};
    std::array<std::array<double, 2>, 2> lp{};  // per channel, two one-poles
    double depth = 0.0, delay = 0.0, width = 0.0, darken = 0.0, warmth = 0.0, mix = 0.0;
    bool fresh = true;
    static ChorusState make(std::uint32_t sample_rate);
    void process(const ChorusParams& p, float* left, float* right, std::size_t n, float sample_rate, double tempo);
};

// ---------------------------------------------------------------- ensemble

struct EnsembleParams {
    static constexpr const char* json_name = "EnsembleParams";
    float rate_hz = 0.6f;
    float vibrato_hz = 6.0f;
    float depth = 0.65f;
    float shimmer = 0.4f;
    float delay_ms = 6.0f;
    float width = 1.0f;
    float tone = 0.2f;
    bool mono_input = true;
    float mix = 0.6f;
    bool operator==(const EnsembleParams&) const = default;
};

struct EnsembleState {
    std::array<DelayLine, 2> line;
    double chorus_re = 1.0, chorus_im = 0.0, vib_re = 1.0, vib_im = 0.0;
    std::array<std::array<double, 2>, 2> lp{};
    double depth = 0.0, shimmer = 0.0, delay = 0.0, width = 0.0, tone = 0.0, mix = 0.0, mono = 0.0;
    bool fresh = true;
    static EnsembleState make(std::uint32_t sample_rate);
    void process(const EnsembleParams& p, float* left, float* right, std::size_t n, float sample_rate);
};

// ---------------------------------------------------------------- rotary

struct RotaryParams {
    static constexpr const char* json_name = "RotaryParams";
    RotorSpeed speed = RotorSpeed::Slow;
    float horn_slow_hz = 0.8f;
    float horn_fast_hz = 6.7f;
    float drum_slow_hz = 0.67f;
    float drum_fast_hz = 5.7f;
    float inertia = 1.0f;
    float crossover_hz = 800.0f;
    float balance = 0.0f;  // -1 drum only .. +1 horn only
    float horn_am = 0.55f;
    float horn_doppler = 0.6f;
    float drum_am = 0.35f;
    float drum_doppler = 0.4f;
    float spread = 0.7f;
    float distance = 0.3f;
    float drive = 0.0f;
    float mix = 1.0f;
    bool operator==(const RotaryParams&) const = default;
    // "Slow", or "Fast · drive 40%"
    std::string detail() const;
};

struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
    double run(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    void flush();
};

struct RotaryState {
    static constexpr std::size_t CHUNK = 256;
    oversample::Oversampler os;
    DelayLine horn, drum;
    std::vector<float> scratch;  // CHUNK
    std::vector<double> over;    // 2 * CHUNK
    double dc_x = 0.0, dc_y = 0.0;
    float cached_crossover = -1.0f;
    double cached_rate = 0.0;
    std::array<Biquad, 4> xo{};  // low-pass 1, low-pass 2, high-pass 1, high-pass 2
    double horn_speed = 0.0, drum_speed = 0.0;
    double horn_angle = 0.0, drum_angle = 1.5707963267948966;
    std::array<double, 2> shadow{};
    double horn_gain = 0.0, drum_gain = 0.0, horn_am = 0.0, horn_dop = 0.0, drum_am = 0.0, drum_dop = 0.0;
    double spread = 0.0, crossfeed = 0.0, mix = 0.0, drive = 0.0;
    bool fresh = true;
    static RotaryState make(std::uint32_t sample_rate);
    void process(const RotaryParams& p, float* left, float* right, std::size_t n, float sample_rate);
};

// ---------------------------------------------------------------- crusher

struct CrusherParams {
    static constexpr const char* json_name = "CrusherParams";
    float bits = 8.0f;
    float rate_hz = 12000.0f;
    bool anti_alias = true;
    float jitter = 0.0f;
    bool dither = false;
    float drive = 0.0f;  // up to +24 dB into the clipper
    float tone = 1.0f;   // 0 is 400 Hz, 1 open
    float mix = 1.0f;
    bool operator==(const CrusherParams&) const = default;
    // "8.0 bit · 12.0 kHz"
    std::string detail() const;
};

struct CrusherState {
    std::array<std::array<Biquad, 2>, 2> aa{};  // per channel, two sections
    std::array<Biquad, 2> tone_bq{};
    double aa_rate = -1.0, tone_cutoff = -1.0;
    double held_l = 0.0, held_r = 0.0;
    double phase = 1.0, jitter_factor = 1.0;
    double rate = 0.0;
    double bits = 0.0, jitter = 0.0, drive = 0.0, tone = 0.0, mix = 0.0;
    std::uint32_t noise = 2654435769u;
    bool fresh = true;
    void process(const CrusherParams& p, float* left, float* right, std::size_t n, float sample_rate);

private:
    double draw();
};

// ---------------------------------------------------------------- files

void json_write(json::Out& o, const PhaserParams& v);
void json_read(json::In& in, PhaserParams& v);
void json_write(json::Out& o, const FlangerParams& v);
void json_read(json::In& in, FlangerParams& v);
void json_write(json::Out& o, const ChorusParams& v);
void json_read(json::In& in, ChorusParams& v);
void json_write(json::Out& o, const EnsembleParams& v);
void json_read(json::In& in, EnsembleParams& v);
void json_write(json::Out& o, const RotaryParams& v);
void json_read(json::In& in, RotaryParams& v);
void json_write(json::Out& o, const CrusherParams& v);
void json_read(json::In& in, CrusherParams& v);

// One record at the reader's position; every key may be missing (it takes
// the default), unknown keys are skipped, a repeated key fails.
inline void read_phaser_params_record(json::In& in, PhaserParams& v) { json_read(in, v); }
inline void read_flanger_params_record(json::In& in, FlangerParams& v) { json_read(in, v); }
inline void read_chorus_params_record(json::In& in, ChorusParams& v) { json_read(in, v); }
inline void read_ensemble_params_record(json::In& in, EnsembleParams& v) { json_read(in, v); }
inline void read_rotary_params_record(json::In& in, RotaryParams& v) { json_read(in, v); }
inline void read_crusher_params_record(json::In& in, CrusherParams& v) { json_read(in, v); }

// ---------------------------------------------------------------- presets

std::vector<preset_variants::Preset<PhaserParams>> phaser_factory_presets();
std::vector<preset_variants::Preset<FlangerParams>> flanger_factory_presets();
std::vector<preset_variants::Preset<ChorusParams>> chorus_factory_presets();
std::vector<preset_variants::Preset<EnsembleParams>> ensemble_factory_presets();
std::vector<preset_variants::Preset<RotaryParams>> rotary_factory_presets();
std::vector<preset_variants::Preset<CrusherParams>> crusher_factory_presets();

}  // namespace fx_mod
