// The Briskbeat kit: sixteen synthesised drum pads, the step sequence that
// plays them, the master bus settings, the note of the first pad and the key
// of the kit it was loaded from; with its JSON forms.
//
// A kit is plain data. Values are stored as given: nothing here clamps, the
// sound engine limits what it must where it uses a value. Lists may hold any
// count after reading; `sane` brings them to the fixed sizes.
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
#include <utility>
#include <vector>

namespace json {
class Out;
class In;
}  // namespace json

namespace sampler {

// One send of a drum pad to a mixer bus of the project.
struct PadSend {
    static constexpr const char* json_name = "PadSend";
    std::uint64_t bus = 0;
    float level_db = 0.0f;
    bool on = true;
    bool operator==(const PadSend&) const = default;
};

}  // namespace sampler

namespace briskbeat {

inline constexpr std::size_t pad_count = 16;
inline constexpr std::size_t lane_count = 16;
inline constexpr std::size_t step_count = 32;

// The drum model that synthesises a pad, written by its name.
enum class Model : std::uint8_t {
    Kick,
    FmKick,
    Snare,
    Clap,
    ClosedHat,
    OpenHat,
    Cymbal,
    Tom,
    Cowbell,
    Rim,
    Clave,
    Zap,
    Noise,
    FmPerc,
    Modal,
    Shaker
};
inline constexpr std::size_t model_count = 16;
inline constexpr std::array<const char*, model_count> model_names{
    "Kick", "FmKick", "Snare", "Clap",  "ClosedHat", "OpenHat", "Cymbal", "Tom",
    "Cowbell", "Rim", "Clave", "Zap", "Noise", "FmPerc", "Modal", "Shaker"};

// The name shown for a model ("Closed hat"); a value beyond the models shows
// as the last one.
std::string_view display_name(Model m);

struct Pad {
    static constexpr const char* json_name = "Pad";
    Model model = Model::Kick;
    std::string name;
    float level = 0.0f;  // dB; -96 or lower is silence
    float pan = 0.0f;    // -1 left .. 1 right
    float tune = 0.0f;   // semitones
    float decay = 0.5f;
    float tone = 0.5f;   // the four model controls
    float snap = 0.3f;
    float color = 0.5f;
    float sweep = 0.5f;
    float drive = 0.0f;
    float crush = 0.0f;
    float filter = 0.0f;  // bipolar: below 0 low pass, above 0 high pass
    float reso = 0.2f;
    float vel = 0.6f;  // velocity sensitivity
    std::uint8_t choke = 0;  // choke group, 0 none
    float verb = 0.0f;
    float delay = 0.0f;
    bool mute = false;
    bool poly = false;  // a new hit lets the sounding voices ring on
    float attack = 0.0f;
    float transient = 0.0f;
    float noise = 0.0f;
    float ring = 0.0f;
    float ring_hz = 0.5f;
    float low = 0.0f;   // dB
    float high = 0.0f;  // dB
    float width = 0.0f;
    std::uint8_t shape = 0;  // drive curve 0..3
    std::vector<sampler::PadSend> sends;
    bool to_main = true;
    float punch_send = 0.0f;
    float tape_send = 0.0f;

    // The model's own starting pad.
    static Pad for_model(Model m);
    Pad clone() const { return *this; }
    bool operator==(const Pad&) const = default;
};

struct Step {
    static constexpr const char* json_name = "Step";
    bool on = false;
    bool accent = false;
    std::uint8_t prob = 100;   // percent; 100 or more always plays
    std::uint8_t ratchet = 1;  // hits within the step, 1..4
    bool operator==(const Step&) const = default;
};

struct Lane {
    static constexpr const char* json_name = "Lane";
    std::vector<Step> steps = std::vector<Step>(step_count);
    std::uint8_t len = 16;  // loop length in steps; 0 acts as 1, above 32 as 32

    // The loop length as it plays: 1 to 32.
    std::size_t length() const;
    // Rotates the loop's steps by `s` places (later when positive), wrapping
    // within the loop; steps beyond the loop stay.
    void shift(std::int32_t s);
    bool operator==(const Lane&) const = default;
};

struct Seq {
    static constexpr const char* json_name = "Seq";
    bool on = false;
    std::uint8_t rate = 1;  // 0 1/8, 1 1/16, 2 1/16T, 3 1/32
    float swing = 0.0f;
    float accent = 0.35f;
    std::vector<Lane> lanes = std::vector<Lane>(lane_count);

    // The empty sequence: sixteen empty lanes, off, at 1/16.
    static Seq defaults() { return Seq{}; }
    bool operator==(const Seq&) const = default;
};

struct Master {
    static constexpr const char* json_name = "Master";
    float volume_db = 0.0f;
    float punch = 0.25f;
    float tape = 0.15f;
    std::uint8_t verb_type = 0;  // 0 room, 1 plate, 2 hall
    float verb_size = 0.4f;
    float verb = 0.6f;
    std::uint8_t delay_div = 3;  // 0 1/16 .. 5 1/4.
    float delay_fb = 0.35f;
    float delay = 0.6f;
    float width = 1.0f;
    float tune_all = 0.0f;
    float decay_all = 0.0f;
    float tone_all = 0.0f;
    float drive_all = 0.0f;
    bool punch_on = true;
    bool tape_on = true;
    bool verb_on = true;
    bool delay_on = true;
    float punch_ret = 0.8f;
    float tape_ret = 0.8f;
    bool operator==(const Master&) const = default;
};

struct BriskParams {
    static constexpr const char* json_name = "BriskParams";
    std::vector<Pad> pads;
    Seq seq;
    Master master;
    std::uint8_t base_note = 36;
    std::string preset;  // key of the kit last loaded ("user:..." for a user kit); empty when none

    // The starting kit: one pad per model in kit order with a basic groove,
    // the sequencer off.
    static BriskParams defaults();
    // Sixteen pads, sixteen lanes of 32 steps, every length 1..32; nothing
    // else changes.
    void sane();
    BriskParams clone() const { return *this; }
    // Every member in order; reals by IEEE equality (a NaN equals nothing).
    bool operator==(const BriskParams&) const = default;

    // Writes the kit, compact or indented as the writer is.
    void serialize(json::Out& o) const;
};

inline std::vector<Pad> clone_pads(const std::vector<Pad>& pads) { return pads; }

// The model's starting pad under a name (what a model switch and a reset build).
inline Pad starting_pad(Model m, std::string name) {
    Pad p = Pad::for_model(m);
    p.name = std::move(name);
    return p;
}

// ------------------------------------------------------------- JSON
// Writers write every field in declared order; a real that is not finite is
// written as null. Readers take an object (fields in any order, unknown
// members skipped, a field named twice refused) or an array in field order;
// missing fields take the record type's defaults (the starting kit for a
// whole kit, the empty sequence for a sequence, the default pad for a pad),
// and a null where a real belongs reads as that default too. The reader does
// not repair list counts. Any error fails the whole record.

void json_write(json::Out& o, const BriskParams& v);
void json_read(json::In& in, BriskParams& v);
void json_write(json::Out& o, const Pad& v);
void json_read(json::In& in, Pad& v);
void json_write(json::Out& o, const Seq& v);
void json_read(json::In& in, Seq& v);
void json_write(json::Out& o, const Lane& v);
void json_read(json::In& in, Lane& v);
void json_write(json::Out& o, const Step& v);
void json_read(json::In& in, Step& v);
void json_write(json::Out& o, const Master& v);
void json_read(json::In& in, Master& v);

// Readers at the current place of a text; they throw the reader's error.
BriskParams read_params(json::In& in);
Pad read_pad(json::In& in);
Seq read_seq(json::In& in);
Master read_master(json::In& in);
Model read_model(json::In& in);

// The kit as text, compact or indented by two spaces.
std::string to_json(const BriskParams& v, bool pretty);
// Reads a whole text holding one kit (only white space may follow). Returns
// the error ending in " at line L column C", empty on success; `out` is
// changed only on success.
std::string parse_params(std::string_view text, BriskParams& out);

}  // namespace briskbeat
