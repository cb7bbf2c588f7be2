// BriskAir, the modelled wind instrument: its saved record (which wind is
// modelled, how it is blown and articulated, its vibrato, the section
// players, tone, room and output), with its JSON forms.
//
// A record is plain data. Values are stored as given: nothing here clamps,
// the sound engine limits what it must where it uses a value.
//
// The record, its JSON forms, summary and texts belong to the GUI thread (and
// the threads that read documents and presets) and allocate; the engine's
// running state reads a copy on the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace json {
class Out;
class In;
}  // namespace json

namespace briskair {

// The modelled instrument, written by its name.
enum class Wind : std::uint8_t {
    Flute,
    AltoFlute,
    Piccolo,
    Recorder,
    PanPipes,
    Vessel,
    EndBlown,
    Clarinet,
    BassClarinet,
    Oboe,
    SopranoSax,
    AltoSax,
    TenorSax,
    BaritoneSax,
    Trumpet,
    Flugel,
    Trombone,
    Horn,
    Tuba
};
inline constexpr std::size_t wind_count = 19;
inline constexpr std::array<const char*, wind_count> wind_names{
    "Flute",    "AltoFlute",  "Piccolo", "Recorder",    "PanPipes", "Vessel", "EndBlown",
    "Clarinet", "BassClarinet", "Oboe",  "SopranoSax",  "AltoSax",  "TenorSax", "BaritoneSax",
    "Trumpet",  "Flugel",     "Trombone", "Horn",       "Tuba"};

// Which MIDI controller supplies the breath; Velocity: none does.
enum class BreathCtl : std::uint8_t { Velocity, ModWheel, Breath, Aftertouch, Any };
inline constexpr std::array<const char*, 5> breath_ctl_names{"Velocity", "ModWheel", "Breath", "Aftertouch", "Any"};

// Solo: one voice with legato; Section: up to eight voices.
enum class PlayMode : std::uint8_t { Solo, Section };
inline constexpr std::array<const char*, 2> play_mode_names{"Solo", "Section"};

// The lowest and highest note a model plays; keys are folded into it by octaves.
struct Range {
    std::uint8_t lo;
    std::uint8_t hi;
};
Range range(Wind w);
// The name shown for a model ("Alto flute"); a value beyond the models shows
// as the first one.
std::string_view display_name(Wind w);

struct BriskAirParams {
    static constexpr const char* json_name = "BriskAirParams";
    std::string patch;  // key of the sound this record was loaded from or saved as
    Wind model = Wind::Flute;
    float breath = 0.55f;
    float embouchure = 0.5f;
    float tone = 0.5f;
    float noise = 0.28f;
    float growl = 0.0f;
    float flutter = 0.0f;
    float attack_ms = 40.0f;
    float tongue = 0.5f;
    float release_ms = 120.0f;
    float vel_sens = 0.7f;
    BreathCtl breath_ctl = BreathCtl::Any;
    float vib_depth = 16.0f;  // cents
    float vib_rate = 5.2f;    // Hz
    float vib_delay = 0.35f;  // s
    float vib_breath = 0.3f;
    float scoop = 0.0f;  // semitones
    float scoop_ms = 90.0f;
    float fall = 0.0f;  // semitones
    PlayMode mode = PlayMode::Solo;
    bool legato = true;
    float glide_ms = 0.0f;
    std::uint8_t players = 1;
    float spread = 0.4f;
    float width = 0.5f;
    std::int32_t octave = 0;
    float bright = 0.0f;
    float low_cut = 40.0f;  // Hz
    float room = 0.22f;
    float room_size = 0.45f;
    float volume_db = 0.0f;

    // Every field in order; reals by IEEE equality (a NaN equals nothing).
    bool operator==(const BriskAirParams&) const = default;

    // Writes the record, compact or indented as the writer is.
    void serialize(json::Out& o) const;
    // The one-line summary: the model's name, the players, and the growl,
    // flutter, scoop and fall that are in use, joined by " · ".
    std::string detail() const;
};

// ------------------------------------------------------------- JSON
// The writer writes all 32 fields in declared order; a real that is not
// finite is written as null. The reader takes an object (fields in any
// order, unknown members skipped with their value, a field named twice
// refused) or an array in field order (missing trailing fields take their
// defaults, more than 32 elements are refused); a missing field and a null
// where a real belongs read as the field's default. Any error fails the
// whole record.

void json_write(json::Out& o, const BriskAirParams& v);
void json_read(json::In& in, BriskAirParams& v);

// Reads a record at the current place of a text; throws the reader's error.
BriskAirParams read_params(json::In& in);

// The record as text, compact or indented by two spaces.
std::string to_json(const BriskAirParams& v, bool pretty);
// Reads a whole text holding one record (only white space may follow).
// Returns the error ending in " at line L column C", empty on success; `out`
// is changed only on success.
std::string parse_params(std::string_view text, BriskAirParams& out);

}  // namespace briskair
