// The BriskBass sound: the plucking hand, the string set and the low B
// string, the string model's controls, legato and release, the amp, cabinet
// and output, and the key of the sound it came from; with its JSON forms, its
// factory sounds and its one-line summary, and the string display table the
// fretboard reads.
//
// A record is plain data. Values are stored as given: nothing here clamps,
// the engine limits what it must where it uses a value.
//
// The record, its JSON forms, summary and texts belong to the GUI thread (and
// the threads that read documents and presets) and allocate; the engine's
// running state reads a copy on the audio thread. The display words are
// atomics: the audio thread stores them, the fretboard view loads them on the
// GUI thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {
class Out;
class In;
}  // namespace json

namespace briskbass {

enum class Technique : std::uint8_t { Finger, Pick, Slap };
inline constexpr std::array<const char*, 3> technique_names{"Finger", "Pick", "Slap"};

enum class Strings : std::uint8_t { Round, Flat, Fretless };
inline constexpr std::array<const char*, 3> strings_names{"Round", "Flat", "Fretless"};

// Di: no amp, only the direct signal.
enum class AmpKind : std::uint8_t { Di, Tube, Vintage, Grind };
inline constexpr std::array<const char*, 4> amp_kind_names{"Di", "Tube", "Vintage", "Grind"};

// Line: no cabinet.
enum class BassCab : std::uint8_t { FourTen, OneFifteen, Line };
inline constexpr std::array<const char*, 3> cab_names{"FourTen", "OneFifteen", "Line"};

struct BriskBassParams {
    static constexpr const char* json_name = "BriskBassParams";
    std::string patch;  // "Factory/<name>" or the library's key of a saved sound
    Technique technique = Technique::Finger;
    Strings strings = Strings::Round;
    bool five = false;  // the low B string is fitted
    float sustain = 0.55f;
    float bright = 0.55f;
    float pluck_pos = 0.4f;
    float attack = 0.5f;
    float pickup = 0.35f;  // 0 the neck pickup, 1 the bridge pickup
    float tone = 0.7f;
    float mute = 0.0f;
    float buzz = 0.25f;
    float tension = 0.35f;
    float noise = 0.3f;
    float humanize = 0.4f;
    bool legato = true;
    float slide_ms = 60.0f;
    bool let_ring = false;
    AmpKind amp = AmpKind::Tube;
    BassCab cab = BassCab::FourTen;
    float drive = 0.25f;
    float bass = 0.55f;
    float mid = 0.5f;
    float treble = 0.5f;
    float blend = 0.35f;  // 0 direct, 1 amp
    float comp = 0.35f;
    float mic = 0.3f;
    float volume_db = 0.0f;

    // Every field in order; reals by numeric equality (a NaN equals nothing);
    // the "patch" key counts.
    bool operator==(const BriskBassParams&) const = default;
    bool eq(const BriskBassParams& o) const { return *this == o; }

    // "Finger · Roundwound · Tube": technique, string set and amp.
    std::string detail() const;

    // Writes the record, compact or indented as the writer is.
    void serialize(json::Out& o) const;
};

// JSON: every field in declared order, a real that is not finite written as
// null. Reading takes an object (keys in any order, unknown keys skipped with
// their value, a key named twice refused, missing keys at the defaults) or an
// array in field order (missing trailing fields at the defaults, more than 28
// refused); a null where a real belongs reads as that field's default.
// Enumerations by name, as a string or {"Name": null}.
void json_write(json::Out& o, const BriskBassParams& v);
void json_read(json::In& in, BriskBassParams& v);
// Reads at the current place of a text; throws the reader's error.
BriskBassParams read_params(json::In& in);
std::string to_json(const BriskBassParams& v, bool pretty);
// Reads a whole text holding one record; the error text, empty on success
// (`out` changes only on success).
std::string parse_params(std::string_view text, BriskBassParams& out);

// The names the summary and the editor show.
std::string_view technique_label(Technique t);
std::string_view strings_label(Strings s);
std::string_view amp_label(AmpKind a);

// ------------------------------------------------------------- factory sounds

struct Preset {
    const char* name;
    BriskBassParams params;  // "patch" is "Factory/" and the name
};

// The ten factory sounds in their order, made afresh on every call.
std::vector<Preset> presets();
// The first factory sound, "Studio Finger": the default record with its key.
BriskBassParams first();

// ------------------------------------------------------------- string display
// One word per string B E A D G: all bits set when the string shows nothing,
// else its fret in the upper 32 bits and its level's float bits in the lower.
inline constexpr std::uint64_t silent_word = ~std::uint64_t{0};
extern std::array<std::atomic<std::uint64_t>, 5> SHOWN;

struct Shown {
    std::int32_t fret = -1;  // -1: nothing shown
    float level = 0.0f;
    bool operator==(const Shown&) const = default;
};
std::uint64_t pack_shown(std::int32_t fret, float level);
Shown unpack_shown(std::uint64_t word);
std::array<Shown, 5> shown();

}  // namespace briskbass
