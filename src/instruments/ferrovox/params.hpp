// The Ferrovox patch: every setting of one synthesizer instrument, its
// sub-records and enumerations, the patch a new instrument starts from, and
// its JSON forms (text, compact or indented, and the untyped value tree).
//
// A patch is plain data. It owns its two lists and its text and knows nothing
// of sample rates or running voices; the audio thread only reads it. Values
// are stored as given: the voice code limits what it must where it uses them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fx/space/nebulo.hpp"
#include "fx/synthfx/synthfx.hpp"
#include "instruments/ferrovox/filter_mode.hpp"
#include "instruments/ferrovox/wave.hpp"
#include "midifx/midifx.hpp"
#include "midifx/modmatrix.hpp"

namespace json {
class Out;
class In;
struct Value;
}  // namespace json

namespace synth {

// ------------------------------------------------------------- enumerations
// `Wave` and `FilterMode` come from their own headers (the oscillator and the
// filter stage use them without the patch). Every enumeration is written as
// its variant name; the in-memory value is the name's position.

enum class LfoShape : std::uint8_t { Sine, Triangle, Saw, Square, Random };
enum class FmTarget : std::uint8_t { Osc1, Osc2, Both };

inline constexpr std::array<const char*, 6> wave_names{"Saw", "Pulse", "Triangle", "Sine", "Hypersaw", "Table"};
inline constexpr std::array<const char*, 9> filter_mode_names{"Lp24",   "Lp12", "Bp",      "Hp",  "Notch",
                                                              "Ladder", "Acid", "Formant", "Comb"};
inline constexpr std::array<const char*, 5> lfo_shape_names{"Sine", "Triangle", "Saw", "Square", "Random"};
inline constexpr std::array<const char*, 3> fm_target_names{"Osc1", "Osc2", "Both"};

// ------------------------------------------------------------- records
// Members are declared in written order. The initial values are those of the
// Init patch where the record occurs once; records used more than once
// (oscillators, envelopes, LFOs) start as their first use in the Init patch.

struct Osc {
    static constexpr const char* json_name = "Osc";
    Wave wave = Wave::Saw;
    float semi = 0.0f;   // semitones
    float fine = 0.0f;   // cents
    float pw = 0.5f;     // pulse width of `Pulse`
    float level = 0.8f;  // level in the mix
    std::uint8_t table = 0;  // the wavetable `Table` plays
    float pos = 0.0f;        // position inside the wavetable
    bool operator==(const Osc&) const = default;
};

// Times in seconds, sustain as a level.
struct Adsr {
    static constexpr const char* json_name = "Adsr";
    float a = 0.005f;
    float d = 0.4f;
    float s = 0.3f;
    float r = 0.4f;
    bool operator==(const Adsr&) const = default;
};

struct Lfo {
    static constexpr const char* json_name = "Lfo";
    LfoShape shape = LfoShape::Triangle;
    float rate = 5.0f;    // Hz while not synced
    float pitch = 0.0f;   // depth to pitch, semitones
    float cutoff = 0.0f;  // depth to filter 1's cutoff, octaves
    float pw = 0.0f;      // depth to pulse width
    float amp = 0.0f;     // depth to level
    bool sync = false;    // follows the song tempo
    std::uint8_t div = 6;  // tempo division while synced (6 = a quarter)
    bool retrig = false;   // restarts with each new phrase
    float fade = 0.0f;     // fade-in after each note start, seconds
    bool operator==(const Lfo&) const = default;
};

// The modulation envelope; times in seconds.
struct ModEnv {
    static constexpr const char* json_name = "ModEnv";
    float delay = 0.0f;
    float a = 0.005f;
    float hold = 0.0f;
    float d = 0.25f;
    float s = 0.0f;
    float r = 0.3f;
    float curve = 0.5f;  // bend of the segments, 0 straight
    bool operator==(const ModEnv&) const = default;
};

struct Filter2 {
    static constexpr const char* json_name = "Filter2";
    bool on = false;
    FilterMode mode = FilterMode::Hp;
    float cutoff = 200.0f;  // Hz
    float reso = 0.1f;
    float drive = 0.0f;
    float env = 0.0f;  // filter-envelope depth, octaves
    float key = 0.0f;  // keyboard tracking
    bool parallel = false;  // beside filter 1 instead of after it
    bool operator==(const Filter2&) const = default;
};

// One step of the arpeggiator's pattern.
struct ArpStep {
    static constexpr const char* json_name = "ArpStep";
    bool on = true;  // false makes the step a rest
    bool accent = false;
    bool tie = false;  // held into the next step
    bool operator==(const ArpStep&) const = default;
};

struct SynthArp {
    static constexpr const char* json_name = "SynthArp";
    bool on = false;
    midifx::Arp arp{};       // note order, rate and timing
    std::uint8_t steps = 8;  // pattern length (the arpeggiator plays 1 to 16)
    std::array<ArpStep, 16> pattern{};
    bool operator==(const SynthArp&) const = default;
};

struct FmOp {
    static constexpr const char* json_name = "FmOp";
    bool on = false;
    float ratio = 2.0f;  // multiple of the note frequency
    float fine = 0.0f;   // cents
    float amount = 0.4f;  // modulation index
    float feedback = 0.0f;
    FmTarget target = FmTarget::Both;
    Adsr env{0.001f, 0.6f, 0.3f, 0.4f};  // envelope of the index
    float vel = 0.5f;                    // velocity sensitivity of the index
    bool operator==(const FmOp&) const = default;
};

// Random life of the pitch, timing and filters.
struct Character {
    static constexpr const char* json_name = "Character";
    float jitter = 0.0f;
    float wobble = 0.0f;
    float drift = 0.0f;
    float vary = 0.0f;
    bool operator==(const Character&) const = default;
};

struct OutStage {
    static constexpr const char* json_name = "OutStage";
    float spread = 0.0f;
    float hpf = 20.0f;     // low cut, Hz
    float lpf = 20000.0f;  // high cut, Hz
    float amount = 1.0f;   // pedals and reverb in the output
    bool operator==(const OutStage&) const = default;
};

// The side-chain key input and what it moves at full key level.
struct SideChain {
    static constexpr const char* json_name = "SideChain";
    std::optional<std::uint64_t> source;  // track whose audio keys the side chain
    std::optional<std::uint8_t> pad;      // one pad of that track's kit instead of the whole track
    float attack = 5.0f;     // follower attack, ms
    float release = 160.0f;  // follower release, ms
    float gain = 0.0f;       // key gain, dB
    float cutoff = 0.0f;     // octaves
    float duck = 0.0f;
    float pitch = 0.0f;  // semitones
    float fm = 0.0f;
    float fx = 0.0f;  // ducking of pedals and reverb
    bool operator==(const SideChain&) const = default;
};

// The whole patch: 44 members in written order.
struct SynthParams {
    static constexpr const char* json_name = "SynthParams";
    static constexpr std::size_t field_count = 44;
    // The first this many members must be present in stored text; the others
    // take their Init values when missing.
    static constexpr std::size_t required_count = 28;

    Osc osc1{};
    Osc osc2{Wave::Saw, 0.0f, 7.0f, 0.5f, 0.6f, 0, 0.0f};
    bool sync = false;  // oscillator 2 hard-synced to oscillator 1
    float fm = 0.0f;    // oscillator 1 modulating oscillator 2
    float sub = 0.0f;
    float noise = 0.0f;
    float ring = 0.0f;
    float hyper = 0.5f;
    FilterMode mode = FilterMode::Lp24;  // filter 1
    float cutoff = 3000.0f;              // Hz
    float reso = 0.2f;
    float drive = 0.1f;
    float env_amt = 2.0f;  // octaves
    float key_track = 0.5f;
    float vel_filter = 0.3f;
    Adsr fenv{0.005f, 0.4f, 0.3f, 0.4f};
    Adsr aenv{0.005f, 0.3f, 0.8f, 0.35f};
    float vel_amp = 0.6f;
    Lfo lfo1{};
    Lfo lfo2{LfoShape::Sine, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, false, 6, false, 0.0f};
    std::uint8_t unison = 1;
    float detune = 0.15f;
    float spread = 0.6f;
    bool mono = false;
    bool legato = true;
    float glide = 0.0f;       // seconds
    float bend_range = 2.0f;  // semitones
    float volume_db = -6.0f;
    FmOp fm_op{};
    Character character{};
    std::vector<synthfx::Pedal> pedals = synthfx::default_board();
    nebulo::Nebulo nebulo{};
    OutStage out{};
    SideChain sc{};
    std::string patch;  // library key the patch was loaded from ("Showcase/Belliverse"); empty when none
    Osc osc3{Wave::Saw, -12.0f, 0.0f, 0.5f, 0.0f, 0, 0.0f};
    Filter2 filter2{};
    ModEnv menv{};
    std::array<modmatrix::Slot, 8> matrix{};
    std::vector<modmatrix::Macro> macros = modmatrix::default_macros();
    SynthArp arp{};
    bool mpe = false;
    float mpe_bend = 48.0f;    // per-note bend range in MPE mode, semitones
    std::uint8_t quality = 1;  // oversampling: 0 none, 1 two times, 2 four times

    // The Init patch (the same as a default-constructed record).
    static SynthParams defaults();

    // Every member in order; reals by IEEE equality (a NaN equals nothing).
    bool operator==(const SynthParams&) const = default;
};

// ------------------------------------------------------------- JSON text
// Writers write every key of every record in declaration order; a real that
// is not finite is written as null. Readers take an object (keys in any
// order, unknown keys skipped, a repeated key refused) or an array in member
// order; keys that may be missing take the values of the Init patch. A null
// where a real belongs keeps the value the field held before reading (the
// Init value when a whole patch is read), so a patch holding a non-finite
// value still opens. A failed read leaves the record unchanged.

void json_write(json::Out& o, const SynthParams& v);
void json_read(json::In& in, SynthParams& v);
void json_write(json::Out& o, const Osc& v);
void json_read(json::In& in, Osc& v);
void json_write(json::Out& o, const Adsr& v);
void json_read(json::In& in, Adsr& v);
void json_write(json::Out& o, const Lfo& v);
void json_read(json::In& in, Lfo& v);
void json_write(json::Out& o, const ModEnv& v);
void json_read(json::In& in, ModEnv& v);
void json_write(json::Out& o, const Filter2& v);
void json_read(json::In& in, Filter2& v);
void json_write(json::Out& o, const ArpStep& v);
void json_read(json::In& in, ArpStep& v);
void json_write(json::Out& o, const SynthArp& v);
void json_read(json::In& in, SynthArp& v);
void json_write(json::Out& o, const FmOp& v);
void json_read(json::In& in, FmOp& v);
void json_write(json::Out& o, const Character& v);
void json_read(json::In& in, Character& v);
void json_write(json::Out& o, const OutStage& v);
void json_read(json::In& in, OutStage& v);
void json_write(json::Out& o, const SideChain& v);
void json_read(json::In& in, SideChain& v);
// Enumerations: a variant name, or an object whose only key is the name and
// whose value is null.
void json_write(json::Out& o, Wave v);
void json_read(json::In& in, Wave& v);
void json_write(json::Out& o, FilterMode v);
void json_read(json::In& in, FilterMode& v);
void json_write(json::Out& o, LfoShape v);
void json_read(json::In& in, LfoShape& v);
void json_write(json::Out& o, FmTarget v);
void json_read(json::In& in, FmTarget& v);

// The patch as JSON text, compact or indented by two spaces per level.
std::string to_json(const SynthParams& v, bool pretty);
// Reads a whole text holding one patch (only white space may follow it).
// Returns the error message ending in " at line L column C", empty on
// success; `out` is changed only on success.
std::string from_json(std::string_view text, SynthParams& out);

// ------------------------------------------------------------- value tree
// The patch as an untyped tree with the keys and forms of its text: objects
// with their keys in sorted byte order, reals widened exactly to 64 bits (a
// non-finite real is null), whole numbers as integers.
json::Value to_value(const SynthParams& v);
// Reads a patch from a tree by the rules of the text reader; messages carry
// no place, an array longer than its record fails with "invalid length {n},
// expected fewer elements in array" and an enumeration must be a string or
// an object with exactly one key. Returns the message, empty on success;
// `out` is changed only on success.
std::string from_value(const json::Value& v, SynthParams& out);

}  // namespace synth
