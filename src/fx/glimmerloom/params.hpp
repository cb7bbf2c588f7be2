// Glimmerloom, the guitar multi-effect insert: its settings record (96
// numbered parameters and an optional impulse-response file), the table that
// names, ranges and formats each parameter, and the record's JSON form.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate. `field`, `value`, `choice`
// and `is_on` allocate nothing and also run on the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace json {
class Out;
class In;
}  // namespace json

namespace glimmerloom {

// Every numbered field in parameter order: member, key and default. The order
// is the parameter number and the written member order.
#define TDL_GLIMMERLOOM_FIELDS(X)                                                                                \
    X(glimmer, 0.0f) X(shuttle, 0.0f) X(order, 0.0f) X(input_db, 0.0f) X(gate_db, -96.0f) X(comp, 0.25f)         \
    X(width, 0.85f) X(output_db, 0.0f) X(drive_on, 0.0f) X(drive_type, 0.0f) X(drive, 0.3f) X(drive_tone, 0.5f) \
    X(drive_level, 0.0f) X(amp, 2.0f) X(amp_gain, 0.35f) X(amp_bass, 0.5f) X(amp_mid, 0.5f)                      \
    X(amp_treble, 0.55f) X(amp_presence, 0.5f) X(amp_master, 0.4f) X(cab, 1.0f) X(mic, 0.35f) X(room, 0.15f)    \
    X(amp_level, 0.0f) X(pitch_on, 0.0f) X(pitch_type, 0.0f) X(pitch_mix, 0.4f) X(pitch_tone, 0.6f)             \
    X(swell, 0.0f) X(swell_ms, 600.0f) X(dust, 0.0f) X(dust_size, 0.5f) X(mod_on, 1.0f) X(mod_type, 0.0f)       \
    X(mod_rate, 0.6f) X(mod_depth, 0.45f) X(mod_intensity, 0.4f) X(mod_tone, 0.6f) X(mod_sync, 0.0f)            \
    X(mod_mix, 0.5f) X(delay_on, 1.0f) X(delay_type, 0.0f) X(delay_ms, 420.0f) X(delay_sync, 0.0f)              \
    X(delay_div, 4.0f) X(delay_fb, 0.35f) X(delay_tone, 0.55f) X(delay_mix, 0.25f) X(verb_on, 1.0f)             \
    X(verb_type, 1.0f) X(verb_decay, 3.5f) X(verb_size, 0.65f) X(verb_predelay, 20.0f) X(verb_tone, 0.55f)      \
    X(verb_shimmer, 0.4f) X(verb_mix, 0.3f) X(verb_interval, 3.0f) X(verb_mod, 0.45f) X(verb_lowcut, 120.0f)    \
    X(freeze, 0.0f) X(delay_mod, 0.25f) X(delay_diffuse, 0.0f) X(mod_width, 0.8f) X(drive_mix, 1.0f)            \
    X(lfo1_target, 0.0f) X(lfo1_shape, 0.0f) X(lfo1_rate, 0.2f) X(lfo1_depth, 0.4f) X(lfo2_target, 0.0f)       \
    X(lfo2_shape, 1.0f) X(lfo2_rate, 0.07f) X(lfo2_depth, 0.4f) X(loop_state, 0.0f) X(loop_level, 1.0f)        \
    X(loop_place, 0.0f) X(loop_speed, 0.0f) X(loop_fade, 0.0f) X(loop_drift, 0.0f) X(loop_undo, 0.0f)          \
    X(loop_clear, 0.0f) X(lofi_on, 0.0f) X(lofi_type, 0.0f) X(lofi_amount, 0.5f) X(lofi_noise, 0.3f)           \
    X(lofi_wobble, 0.4f) X(lofi_tone, 0.5f) X(lofi_mix, 1.0f) X(lofi_place, 0.0f) X(odd_on, 0.0f)              \
    X(odd_ir, 0.0f) X(odd_mix, 0.35f) X(odd_length, 1.0f) X(odd_predelay, 0.0f) X(odd_tone, 0.5f)              \
    X(odd_width, 0.9f) X(odd_lowcut, 80.0f)

inline constexpr std::size_t PARAM_COUNT = 96;

// The complete setting of one Glimmerloom insert. Numbers are stored as set;
// switches and choices hold whole numbers (a choice the index of its text).
struct GlimmerloomParams {
    static constexpr const char* json_name = "GlimmerloomParams";
#define TDL_GLX_MEMBER(name, def) float name = def;
    TDL_GLIMMERLOOM_FIELDS(TDL_GLX_MEMBER)
#undef TDL_GLX_MEMBER
    // The user's impulse response for the cabinet choice "Your IR".
    std::optional<std::string> ir_file;

    bool operator==(const GlimmerloomParams&) const = default;

    // The settings a newly added insert starts from.
    static GlimmerloomParams fresh();
    // The summary line of the insert slot ("Clean · Chorus · Tape · Hall", or "dry").
    std::string detail() const;
};

// How `show` writes a parameter without choice texts.
enum class Display : std::uint8_t { Percent, Level, Gate, Time, Rate, Decay, Cut };

// One row of the parameter table.
struct Param {
    const char* name;
    std::span<const char* const> texts;  // empty for a continuous parameter
    float lo;
    float hi;
    float def;
    bool log;
    const char* key;  // the member's key in files
    Display display;
};

extern const std::array<Param, PARAM_COUNT> PARAMS;

// Field n of the record, or null for n of 96 and more.
float* field(GlimmerloomParams& p, std::size_t n);
// Value of field n, or 0 for n of 96 and more.
float value(const GlimmerloomParams& p, std::size_t n);
// Display text of parameter n at x; empty for n of 96 and more.
std::string show(std::size_t n, float x);
// The number of the parameter whose key is `key`, or none.
std::optional<std::size_t> param_index(std::string_view key);

// The index of a choice value: rounded half away from zero, a negative
// value or NaN counting as 0, limited to `last` (so +inf is the last).
std::size_t choice(float v, std::size_t last);
// A switch is on at 0.5 and above.
inline bool is_on(float v) { return v >= 0.5f; }

// JSON: an object with the 96 numbers in parameter order and "ir_file" last
// when set. Reading takes the object form (any order, unknown keys skipped,
// repeated keys refused, missing ones and null numbers taking the defaults)
// or the array form (values in parameter order, then the path).
void json_write(json::Out& o, const GlimmerloomParams& v);
void json_read(json::In& in, GlimmerloomParams& v);
inline void read_glimmerloom_params_record(json::In& in, GlimmerloomParams& v) { json_read(in, v); }

}  // namespace glimmerloom
