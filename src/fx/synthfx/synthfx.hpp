// The pedalboard of the built-in instruments: the pedal record kept in an
// instrument's settings, with its kinds, tempo divisions, knob texts and JSON
// forms. The running pedals are in fx/synthfx/state.hpp.
//
// GUI thread (and the threads that read documents and presets); allocates.
// `sync_division` allocates nothing and also runs on the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

}  // namespace synthfx
