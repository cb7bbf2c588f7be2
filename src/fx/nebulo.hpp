// The Nebulo algorithmic reverb: its settings record (an insert kind's
// settings and the reverb section of the built-in instruments) and the running
// reverb: predelay, optional spring chain, diffusers, optional bloom stage and
// an eight-line feedback delay network with shimmer, swell and freeze.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fx/synthfx.hpp"

namespace json {
class Out;
class In;
struct Value;
}  // namespace json

namespace insert {
struct Fx;
class FxState;
}  // namespace insert

namespace nebulo {

// The reverb kinds, written in files by name.
enum class Mode : std::uint8_t { Room = 0, Hall = 1, Plate = 2, Spring = 3, Cloud = 4, Bloom = 5, Shimmer = 6, Swell = 7 };

inline constexpr std::size_t mode_count = 8;
inline constexpr std::array<const char*, mode_count> mode_names{"Room",  "Hall",  "Plate",   "Spring",
                                                                "Cloud", "Bloom", "Shimmer", "Swell"};

// Members in written order; the initial values are the record's defaults and
// fill every key a stored record lacks. Values are stored unclamped.
struct Nebulo {
    static constexpr const char* json_name = "Nebulo";
    bool on = false;
    Mode mode = Mode::Hall;
    float mix = 0.3f;         // wet share
    float decay = 3.5f;       // seconds
    float size = 0.6f;        // 0..1
    float predelay = 0.02f;   // seconds
    float tone = 0.6f;        // brightness 0..1
    float low_cut = 120.0f;   // Hz
    float modulation = 0.4f;  // 0..1
    float shimmer = 0.5f;     // shimmer (or bloom) amount 0..1
    float interval = 12.0f;   // shimmer interval in semitones
    bool freeze = false;
    bool operator==(const Nebulo&) const = default;
};

// JSON: an object with all twelve keys in member order. Reading takes an
// object (any order, missing keys take the defaults, unknown keys skipped,
// repeated keys refused) or an array of the values in member order.
void json_write(json::Out& o, const Nebulo& v);
void json_read(json::In& in, Nebulo& v);
// Reads one record at the reader's position (the same as json_read).
void read_nebulo_record(json::In& in, Nebulo& v);

// The same forms in an untyped value tree. Reading gives the error text
// (empty on success) and leaves `out` unchanged on failure.
json::Value to_value(const Nebulo& v);
std::string from_value(const json::Value& v, Nebulo& out);
// The same reading without an error text and without allocating (for the
// audio thread); false, with `out` unchanged, where from_value would fail.
bool read_value_quiet(const json::Value& v, Nebulo& out);

// A factory preset of the insert kind.
struct Preset {
    std::string category;
    std::string name;
    Nebulo settings;
};
// Sixteen base presets, each in eight variations (the bare name first).
std::vector<Preset> factory_presets();

// ------------------------------------------------------------------ running reverb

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
