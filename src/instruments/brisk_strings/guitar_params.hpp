// The BriskGuitar sound: the guitar (body, pickups, tone and volume pots), the
// playing hand, the strings, five pedal effects and a spring reverb, the amp
// with its cabinet and microphone, the output level and the key of the sound
// it came from; with its JSON forms, its factory sounds and its one-line
// summary, and the string display table the fretboard reads.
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

namespace briskguitar {

enum class Body : std::uint8_t { SingleCoil, Humbucker, SemiHollow, JazzBox };
inline constexpr std::array<const char*, 4> body_names{"SingleCoil", "Humbucker", "SemiHollow", "JazzBox"};

enum class Pickup : std::uint8_t { Neck, NeckMid, Middle, MidBridge, Bridge, NeckBridge };
inline constexpr std::array<const char*, 6> pickup_names{"Neck", "NeckMid", "Middle", "MidBridge", "Bridge",
                                                         "NeckBridge"};

// Hybrid: the pick on the three low strings, the fingers on the high ones.
enum class Hand : std::uint8_t { Pick, Fingers, Hybrid };
inline constexpr std::array<const char*, 3> hand_names{"Pick", "Fingers", "Hybrid"};

enum class StrumDir : std::uint8_t { Down, Up, Alternate };
inline constexpr std::array<const char*, 3> strum_dir_names{"Down", "Up", "Alternate"};

// Direct: no amp and no cabinet.
enum class AmpKind : std::uint8_t { Direct, Clean, Crunch, Lead, HighGain };
inline constexpr std::array<const char*, 5> amp_kind_names{"Direct", "Clean", "Crunch", "Lead", "HighGain"};

// Line: no cabinet.
enum class GuitarCab : std::uint8_t { Open1x12, Open2x12, Closed4x12, Line };
inline constexpr std::array<const char*, 4> cab_names{"Open1x12", "Open2x12", "Closed4x12", "Line"};

struct BriskGuitarParams {
    static constexpr const char* json_name = "BriskGuitarParams";
    std::string patch;  // "Factory/<name>" or the library's key of a saved sound
    Body body = Body::SingleCoil;
    Pickup pickup = Pickup::MidBridge;
    float tone = 0.75f;
    float pu_volume = 1.0f;
    Hand hand = Hand::Pick;
    float attack = 0.5f;
    float pick_pos = 0.35f;
    float palm_mute = 0.0f;
    float humanize = 0.4f;
    bool strum = false;
    float strum_ms = 40.0f;
    StrumDir strum_dir = StrumDir::Alternate;
    bool legato = true;
    float slide_ms = 70.0f;
    bool let_ring = false;
    bool harmonics = false;
    float sustain = 0.55f;
    float bright = 0.6f;
    float noise = 0.3f;  // pick and fret noise
    float vibrato = 0.35f;
    float feedback = 0.0f;
    bool comp_on = false;
    float comp = 0.4f;
    bool od_on = false;
    float drive = 0.4f;
    float od_tone = 0.5f;
    bool chorus_on = false;
    float chorus = 0.4f;
    float chorus_rate = 0.8f;  // Hz
    bool trem_on = false;
    float trem = 0.5f;
    float trem_rate = 5.0f;  // Hz
    bool delay_on = false;
    float delay_mix = 0.25f;
    float delay_ms = 380.0f;
    float delay_fb = 0.35f;
    bool verb_on = true;
    float verb = 0.2f;
    float verb_decay = 0.4f;
    AmpKind amp = AmpKind::Clean;
    GuitarCab cab = GuitarCab::Open1x12;
    float gain = 0.3f;
    float bass = 0.5f;
    float mid = 0.5f;
    float treble = 0.55f;
    float presence = 0.5f;
    float master = 0.5f;
    float mic = 0.3f;
    bool amp_bright = false;
    bool wide = false;  // doubled stereo image (with an amp only)
    float volume_db = 0.0f;

    // Every field in order; reals by numeric equality (a NaN equals nothing);
    // the "patch" key counts.
    bool operator==(const BriskGuitarParams&) const = default;
    bool eq(const BriskGuitarParams& o) const { return *this == o; }

    // The one-line summary: body, pickup and amp, then "Drive", "Strum" and
    // "Harmonics" where they are on ("Single coil · M+B · Clean").
    std::string detail() const;

    // Writes the record, compact or indented as the writer is.
    void serialize(json::Out& o) const;
};

// JSON: every field in declared order, a real that is not finite written as
// null. Reading takes an object (keys in any order, unknown keys skipped with
// their value, a key named twice refused, missing keys at the defaults) or an
// array in field order (missing trailing fields at the defaults, more than 52
// refused); a null where a real belongs reads as that field's default.
// Enumerations by name, as a string or {"Name": null}.
void json_write(json::Out& o, const BriskGuitarParams& v);
void json_read(json::In& in, BriskGuitarParams& v);
// Reads at the current place of a text; throws the reader's error.
BriskGuitarParams read_params(json::In& in);
// The record as text, compact or indented by two spaces.
std::string to_json(const BriskGuitarParams& v, bool pretty);
// Reads a whole text holding one record; the error text, empty on success
// (`out` changes only on success).
std::string parse_params(std::string_view text, BriskGuitarParams& out);

// The summary labels of the enumerations.
std::string_view body_label(Body b);
std::string_view pickup_label(Pickup p);
std::string_view amp_label(AmpKind a);

// ------------------------------------------------------------- factory sounds

struct Preset {
    const char* name;
    const char* category;
    BriskGuitarParams params;  // "patch" is "Factory/" and the name
};

// The 29 factory sounds in their order, made afresh on every call.
std::vector<Preset> presets();
// The first factory sound, "Glassy Single Coil": what a new BriskGuitar starts from.
BriskGuitarParams first();
// The seven categories in their order.
inline constexpr std::array<const char*, 7> categories{"Clean", "Crunch", "Lead",   "Rhythm",
                                                       "Jazz",  "Funk",   "Ambient"};

// ------------------------------------------------------------- string display
// One word per string (index 0 the low E): the silent word (all bits set), or
// the shown fret in bits 32-62, the harmonic flag in bit 63 and the level's
// float bits in bits 0-31. Written by the audio thread after every block,
// read by the fretboard view without a lock, one whole word at a time.
inline constexpr std::uint64_t silent_word = ~std::uint64_t{0};
extern std::array<std::atomic<std::uint64_t>, 6> SHOWN;

struct Shown {
    std::int32_t fret = -1;  // -1: silent
    bool harmonic = false;
    float level = 0.0f;
    bool operator==(const Shown&) const = default;
};

std::uint64_t pack_shown(std::int32_t fret, bool harmonic, float level);
Shown unpack_shown(std::uint64_t word);
// The six strings as the table holds them now.
std::array<Shown, 6> shown();

}  // namespace briskguitar
