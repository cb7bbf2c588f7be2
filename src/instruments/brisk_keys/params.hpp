// The BriskKeys keyboard: which of its seven models plays and the controls
// that shape it, with the key of the sound it came from; its JSON forms, its
// factory sounds and the one-line summary of a sound.
//
// A record is plain data. Values are stored as given: nothing here clamps,
// the sound engine limits what it must where it uses a value.
//
// The record, its JSON forms, summary and texts belong to the GUI thread (and
// the threads that read documents and presets) and allocate; the engine's
// running state reads a copy on the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {
class Out;
class In;
}  // namespace json

namespace briskkeys {

// The keyboard model, written by its name.
enum class Model : std::uint8_t { Grand, Upright, Tine, Reed, Clav, Celesta, Toy };
inline constexpr std::size_t model_count = 7;
inline constexpr std::array<const char*, model_count> model_names{"Grand", "Upright", "Tine", "Reed",
                                                                   "Clav",  "Celesta", "Toy"};

// The name shown for a model ("Tine EP"); a value beyond the models shows as
// the last one.
std::string_view display_name(Model m);
// Grand and Upright: the additive piano models.
constexpr bool is_piano(Model m) { return m == Model::Grand || m == Model::Upright; }

struct BriskKeysParams {
    static constexpr const char* json_name = "BriskKeysParams";
    std::string patch;  // key of the sound loaded or saved ("Factory/<name>" for a factory sound)
    Model model = Model::Grand;
    float hardness = 0.5f;
    float dynamics = 0.6f;
    float strike = 0.4f;
    float mechanics = 0.35f;
    float decay = 0.55f;
    float detune = 0.35f;
    float stiffness = 0.5f;
    float damper = 0.25f;
    float resonance = 0.35f;
    float stretch = 0.5f;
    float bell = 0.5f;
    float pickup = 0.5f;
    float bark = 0.3f;
    float body = 0.5f;
    float lid = 0.75f;
    float tone = 0.5f;
    float width = 0.6f;
    float trem = 0.0f;
    float trem_rate = 4.5f;  // Hz
    bool autopan = true;
    float chorus = 0.0f;
    float phaser = 0.0f;
    float room = 0.18f;
    float size = 0.5f;
    float volume_db = 0.0f;

    // Every member in order; reals by IEEE equality (a NaN equals nothing).
    bool operator==(const BriskKeysParams&) const = default;
    bool eq(const BriskKeysParams& o) const { return *this == o; }

    // Writes the record, compact or indented as the writer is: every field
    // once, in order; a real that is not finite is written as null.
    void serialize(json::Out& o) const;
    // "Grand · Chorus · Room 20%": the model and the effects in use.
    std::string detail() const;
};

// Reads an object (fields in any order, unknown members skipped, a field
// named twice refused) or an array in field order (at most 27 elements);
// missing fields and a null where a real belongs take the defaults. Any
// error fails the whole record; throws the reader's error.
BriskKeysParams read_params(json::In& in);
void json_write(json::Out& o, const BriskKeysParams& v);
void json_read(json::In& in, BriskKeysParams& v);

// The record as text, compact or indented by two spaces.
std::string to_json(const BriskKeysParams& v, bool pretty);
// Reads a whole text holding one record. Returns the error, empty on
// success; `out` is changed only on success.
std::string parse_params(std::string_view text, BriskKeysParams& out);

// One factory sound.
struct Preset {
    const char* name;
    const char* category;
    BriskKeysParams params;  // "patch" holds "Factory/" and the name
};

// The thirty factory sounds, built afresh on every call.
std::vector<Preset> presets();
// The first factory sound ("Concert Grand").
BriskKeysParams first();

}  // namespace briskkeys
