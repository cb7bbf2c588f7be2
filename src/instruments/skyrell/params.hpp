// Skyrell, the ambient pad: its saved record (the night macro, the drone's
// glow, ripple and shimmer, bells, stars, wind, the effects and the
// envelope), the table of its 21 numbers, the display texts and one-line
// summary, the factory sounds, and the record's JSON forms.
//
// A record is plain data: any number may be stored, also outside the
// ranges of the table; the sound engine clamps what it uses.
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
#include <vector>

namespace json {
class Out;
class In;
}  // namespace json

namespace skyrell {

// One number of the record: its label, range, default and whether its knob
// turns on a logarithmic scale.
struct ParamSpec {
    const char* name;
    float low;
    float high;
    float def;
    bool log;
};

// The numbers in field order (row 0 is Night, row 20 is Fade): the one
// source of their defaults.
inline constexpr std::array<ParamSpec, 21> PARAMS{{
    {"Night", 0.0f, 1.0f, 0.5f, false},     {"Glow", 0.0f, 1.0f, 0.5f, false},
    {"Ripple", 0.0f, 1.0f, 0.45f, false},   {"Pulse", 0.03f, 3.0f, 0.25f, true},
    {"Shimmer", 0.0f, 1.0f, 0.3f, false},   {"Drift", 0.0f, 1.0f, 0.3f, false},
    {"Bells", 0.0f, 1.0f, 0.0f, false},     {"Stars", 0.0f, 1.0f, 0.3f, false},
    {"Wind", 0.0f, 1.0f, 0.12f, false},     {"Width", 0.0f, 1.0f, 0.7f, false},
    {"Sky", 0.0f, 1.0f, 0.35f, false},      {"Attack", 2.0f, 8000.0f, 600.0f, true},
    {"Release", 20.0f, 12000.0f, 2500.0f, true}, {"Touch", 0.0f, 1.0f, 0.6f, false},
    {"Cabin", 0.0f, 1.0f, 0.3f, false},     {"Ice", 0.0f, 1.0f, 0.12f, false},
    {"Echo", 0.0f, 1.0f, 0.3f, false},      {"Distance", 0.12f, 1.6f, 0.55f, true},
    {"Depth", 0.0f, 1.0f, 0.45f, false},    {"Volume", -36.0f, 12.0f, 0.0f, false},
    {"Fade", 0.0f, 1.0f, 0.0f, false},
}};

// The rows by name.
enum Row : std::uint8_t {
    NIGHT, GLOW, RIPPLE, PULSE, SHIMMER, DRIFT, BELLS, SPARKLE, WIND, WIDTH, SKY,
    ATTACK, RELEASE, TOUCH, CABIN, ICE, ECHO, ECHO_TIME, ECHO_DEPTH, VOLUME, FADE
};

// The JSON keys of the numbers, in row order.
inline constexpr std::array<const char*, 21> number_keys{
    "night", "glow",       "ripple", "pulse", "shimmer", "drift", "bells",      "sparkle",    "wind",      "width", "sky",
    "attack_ms", "release_ms", "touch", "cabin", "ice",  "echo",  "echo_time",  "echo_depth", "volume_db", "fade"};

struct SkyrellParams {
    static constexpr const char* json_name = "SkyrellParams";
    std::string patch;  // library key of the sound this record came from
    float night = PARAMS[NIGHT].def;
    float glow = PARAMS[GLOW].def;
    float ripple = PARAMS[RIPPLE].def;
    float pulse = PARAMS[PULSE].def;  // Hz
    float shimmer = PARAMS[SHIMMER].def;
    float drift = PARAMS[DRIFT].def;
    float bells = PARAMS[BELLS].def;
    float sparkle = PARAMS[SPARKLE].def;
    float wind = PARAMS[WIND].def;
    float width = PARAMS[WIDTH].def;
    float sky = PARAMS[SKY].def;
    float attack_ms = PARAMS[ATTACK].def;
    float release_ms = PARAMS[RELEASE].def;
    float touch = PARAMS[TOUCH].def;
    float cabin = PARAMS[CABIN].def;
    float ice = PARAMS[ICE].def;
    float echo = PARAMS[ECHO].def;
    float echo_time = PARAMS[ECHO_TIME].def;  // s
    float echo_depth = PARAMS[ECHO_DEPTH].def;
    float volume_db = PARAMS[VOLUME].def;
    float fade = PARAMS[FADE].def;
    std::int32_t octave = 0;

    // The record of defaults.
    static SkyrellParams defaults() { return SkyrellParams{}; }

    // The number of a row (0..20).
    float& number(std::size_t row);
    float number(std::size_t row) const;

    // Every field in order; numbers by IEEE equality (a NaN equals nothing).
    bool operator==(const SkyrellParams&) const = default;

    // Writes the record, compact or indented as the writer is.
    void serialize(json::Out& o) const;
    // The short description of the sound: how it starts, then the bells,
    // shimmer, stars, echo, ice, wind and fading that stand out, joined by " · ".
    std::string detail() const;
};

// The member of each row.
inline constexpr std::array<float SkyrellParams::*, 21> number_fields{
    &SkyrellParams::night,   &SkyrellParams::glow,       &SkyrellParams::ripple,    &SkyrellParams::pulse,
    &SkyrellParams::shimmer, &SkyrellParams::drift,      &SkyrellParams::bells,     &SkyrellParams::sparkle,
    &SkyrellParams::wind,    &SkyrellParams::width,      &SkyrellParams::sky,       &SkyrellParams::attack_ms,
    &SkyrellParams::release_ms, &SkyrellParams::touch,   &SkyrellParams::cabin,     &SkyrellParams::ice,
    &SkyrellParams::echo,    &SkyrellParams::echo_time,  &SkyrellParams::echo_depth, &SkyrellParams::volume_db,
    &SkyrellParams::fade};

inline float& SkyrellParams::number(std::size_t row) { return this->*number_fields[row]; }
inline float SkyrellParams::number(std::size_t row) const { return this->*number_fields[row]; }

// The display text of a value of a row ("dusk", "0.25 Hz", "2.50 s", "+0.0 dB", "45%").
std::string show(std::size_t row, float value);

// ------------------------------------------------------------- factory sounds

struct Preset {
    const char* name;
    const char* category;
    SkyrellParams params;
};

// The factory table, built afresh, in its fixed order: 25 sounds in six
// categories, each keyed "Factory/<name>".
std::vector<Preset> presets();
// The record of the first factory sound ("Northern Veil"); new tracks start from it.
SkyrellParams first();

// ------------------------------------------------------------- JSON
// The writer writes all 23 fields in order; a number that is not finite is
// written as null. The reader takes an object (members in any order, unknown
// members skipped with their value, a member named twice refused) or an
// array in field order (missing trailing fields take their defaults, more
// than 23 elements refused); a missing member, and a null where a number
// belongs, read as the field's default. `octave` must be a whole number in
// the 32-bit range. Any error fails the whole record.

void json_write(json::Out& o, const SkyrellParams& v);
void json_read(json::In& in, SkyrellParams& v);

// Reads a record at the current place of a text; throws the reader's error.
SkyrellParams read_params(json::In& in);

// The record as text, compact or indented by two spaces.
std::string to_json(const SkyrellParams& v, bool pretty);
// Reads a whole text holding one record. Returns the error ending in
// " at line L column C", empty on success; `out` changes only on success.
std::string parse_params(std::string_view text, SkyrellParams& out);

}  // namespace skyrell
