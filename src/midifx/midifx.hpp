// The MIDI effects of a track's chain: one settings record per effect kind,
// their enums, and the tagged union that holds one effect.
//
// Records store values as given (a reader keeps out-of-range numbers);
// processing clamps them where it uses them.
//
// The records are built, edited, read and written on the GUI thread (and the
// threads that load documents), which allocates; the running state copies
// them when it is made off the audio thread. `Scale::table` and
// `Velocity::curve` allocate nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace json {
class Out;
class In;
struct Value;
}  // namespace json

namespace midifx {

// ------------------------------------------------------------- enums
// Each enum is written as its name; the index is the declaration position.

enum class Div : std::uint8_t { Whole, Half, Quarter, Eighth, Sixteenth, ThirtySecond };
enum class Feel : std::uint8_t { Straight, Triplet, Dotted };
enum class ArpStyle : std::uint8_t {
    Up,
    Down,
    UpDown,
    DownUp,
    UpAndDown,
    Converge,
    Diverge,
    PinkyUp,
    ThumbUp,
    Played,
    Random,
    Chord,
};
enum class Retrig : std::uint8_t { Off, Note, Beat };
enum class ScaleKind : std::uint8_t {
    Major,
    Minor,
    Dorian,
    Phrygian,
    Lydian,
    Mixolydian,
    Locrian,
    HarmonicMinor,
    MelodicMinor,
    PentatonicMajor,
    PentatonicMinor,
    Blues,
    Chromatic,
};
enum class LenMode : std::uint8_t { Time, FromInput };
enum class Trigger : std::uint8_t { NoteOn, NoteOff };
enum class RangeMode : std::uint8_t { Block, Fold };
enum class RandSign : std::uint8_t { Add, Sub, Bi };
enum class RandMode : std::uint8_t { Random, Alternate };
enum class VelMode : std::uint8_t { Clip, Gate, Fixed };
enum class VelOp : std::uint8_t { NoteOn, NoteOff, Both };

// ------------------------------------------------------------- records
// Members are in written order; the initialisers are the defaults used for a
// new effect, for a key missing on reading and for the tail of a short array.

struct Arp {
    static constexpr const char* tag = "Arpeggiator";
    static constexpr const char* json_name = "Arp";
    ArpStyle style = ArpStyle::Up;
    bool sync = true;
    Div div = Div::Sixteenth;
    Feel feel = Feel::Straight;
    float hz = 8.0f;
    float gate = 0.5f;
    std::uint8_t steps = 1;
    std::int8_t distance = 12;
    float swing = 0.5f;
    Retrig retrigger = Retrig::Off;
    std::uint8_t retrig_beats = 4;
    std::uint8_t repeats = 0;  // 0 = no limit
    bool vel_fixed = false;
    std::uint8_t vel = 100;
    bool hold = false;
    bool operator==(const Arp&) const = default;
};

// One note a chord adds to every played note.
struct ChordNote {
    static constexpr const char* json_name = "ChordNote";
    bool on = false;
    std::int8_t shift = 0;  // semitones from the played note
    float vel = 1.0f;       // factor on the played velocity
    bool operator==(const ChordNote&) const = default;
};

// A major third and a fifth on; the other four notes off.
inline constexpr std::array<ChordNote, 6> default_chord_notes{
    ChordNote{true, 4, 1.0f}, ChordNote{true, 7, 1.0f}, ChordNote{}, ChordNote{}, ChordNote{}, ChordNote{},
};

struct Chord {
    static constexpr const char* tag = "Chord";
    static constexpr const char* json_name = "Chord";
    std::array<ChordNote, 6> notes = default_chord_notes;
    bool operator==(const Chord&) const = default;
};

struct NoteLength {
    static constexpr const char* tag = "NoteLength";
    static constexpr const char* json_name = "NoteLength";
    LenMode mode = LenMode::Time;
    bool sync = true;
    Div div = Div::Sixteenth;
    Feel feel = Feel::Straight;
    float ms = 250.0f;
    float gate = 1.0f;
    Trigger trigger = Trigger::NoteOn;
    bool release_vel = false;
    float decay_ms = 1000.0f;
    float key_scale = 0.0f;
    bool operator==(const NoteLength&) const = default;
};

struct Pitch {
    static constexpr const char* tag = "Pitch";
    static constexpr const char* json_name = "Pitch";
    std::int16_t transpose = 0;
    std::uint8_t lowest = 0;
    std::uint8_t range = 127;
    RangeMode mode = RangeMode::Block;
    bool operator==(const Pitch&) const = default;
};

struct Random {
    static constexpr const char* tag = "Random";
    static constexpr const char* json_name = "Random";
    float chance = 0.5f;
    std::uint8_t choices = 1;
    std::uint8_t scale = 12;
    RandSign sign = RandSign::Add;
    RandMode mode = RandMode::Random;
    bool operator==(const Random&) const = default;
};

struct Scale {
    static constexpr const char* tag = "Scale";
    static constexpr const char* json_name = "Scale";
    std::uint8_t key = 0;  // tonic: 0 = C ... 11 = B
    ScaleKind scale = ScaleKind::Major;
    std::int8_t transpose = 0;
    bool operator==(const Scale&) const = default;
    // Offsets moving each pitch class above the key to the nearest note of
    // the scale (a note halfway between two moves down).
    std::array<std::int8_t, 12> table() const;
};

struct Velocity {
    static constexpr const char* tag = "Velocity";
    static constexpr const char* json_name = "Velocity";
    float drive = 0.0f;
    float compand = 0.0f;
    std::uint8_t out_lo = 0;
    std::uint8_t out_hi = 127;
    std::uint8_t lowest = 0;
    std::uint8_t range = 127;
    std::uint8_t random = 0;
    VelMode mode = VelMode::Clip;
    VelOp op = VelOp::NoteOn;
    bool operator==(const Velocity&) const = default;
    // The output velocity for an input velocity; empty when the note is dropped.
    std::optional<float> curve(std::uint8_t x) const;
};

// ------------------------------------------------------------- the effect

// One effect: exactly one of the seven kinds, in this (file) order.
using Effect = std::variant<Arp, Chord, NoteLength, Pitch, Random, Scale, Velocity>;

inline constexpr std::size_t kind_count = std::variant_size_v<Effect>;
// The effect of kind `kind` (an index below kind_count; the last for any
// other) with every field at its default.
template <std::size_t... I>
Effect default_effect(std::size_t kind, std::index_sequence<I...>) {
    Effect e;
    ((kind == I || (I + 1 == kind_count && kind >= kind_count) ? (void)e.template emplace<I>() : (void)0), ...);
    return e;
}
inline Effect default_effect(std::size_t kind) { return default_effect(kind, std::make_index_sequence<kind_count>{}); }
// JSON tags, in kind order.
inline constexpr std::array<const char*, kind_count> kind_tags{
    "Arpeggiator", "Chord", "NoteLength", "Pitch", "Random", "Scale", "Velocity",
};
// Names shown to the user, in kind order.
inline constexpr std::array<const char*, kind_count> kind_display_names{
    "Arpeggiator", "Chord", "Note Length", "Pitch", "Random", "Scale", "Velocity",
};

struct MidiFx {
    Effect effect;  // an arpeggiator at its defaults when default-constructed

    MidiFx() = default;
    template <class R>
        requires std::is_constructible_v<Effect, R&&>
    explicit MidiFx(R&& record) : effect(std::forward<R>(record)) {}

    std::size_t index() const { return effect.index(); }
    const char* kind() const { return kind_tags[effect.index()]; }
    const char* display_name() const { return kind_display_names[effect.index()]; }

    template <class R>
    R* get() { return std::get_if<R>(&effect); }
    template <class R>
    const R* get() const { return std::get_if<R>(&effect); }

    bool operator==(const MidiFx&) const = default;
};

// Writes {"Tag": {record}}.
void json_write(json::Out& o, const MidiFx& v);
// Reads {"Tag": record}; a bare tag, an unknown tag or a second member fails.
void json_read(json::In& in, MidiFx& v);

// The arpeggiator record on its own (also part of other instruments' settings).
void json_write(json::Out& o, const Arp& v);
void json_read(json::In& in, Arp& v);

// The arpeggiator record as a value tree (for mixing two patches): the same
// keys and value forms as its text, floats widened exactly. The readers
// follow the text reader's rules and return the error text, empty on success;
// the record is left unchanged on an error.
json::Value to_value(const Arp& v);
std::string from_value(const json::Value& v, Arp& out);
std::string from_value(const json::Value& v, Div& out);
std::string from_value(const json::Value& v, Feel& out);
std::string from_value(const json::Value& v, ArpStyle& out);
std::string from_value(const json::Value& v, Retrig& out);

}  // namespace midifx
