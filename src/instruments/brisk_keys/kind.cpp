#include "instruments/brisk_keys/kind.hpp"

#include <array>

#include "base/params_gen.hpp"
#include "instruments/brisk_keys/inst.hpp"
#include "instruments/common/kind_ops.hpp"

// The automatable parameters. The rows are numbered in project files (automation
// lane targets): their order, names and ranges are part of the file format.
namespace params_gen {

namespace {

using namespace rows;

// ---------------------------------------------------------------- BriskKeys
constexpr std::array brisk_keys{
    u("Hardness", "hardness"),   u("Dynamics", "dynamics"),       u("Strike", "strike"),
    u("Mechanics", "mechanics"), u("Decay", "decay"),             u("Detune", "detune"),
    u("Stiffness", "stiffness"), u("Damper", "damper"),           u("Resonance", "resonance"),
    u("Stretch", "stretch"),     u("Body", "body"),               u("Lid", "lid"),
    u("Tone", "tone"),           u("Width", "width"),             r("Volume", -24, 12, N, "volume_db"),
    u("Bell", "bell"),           u("Pickup", "pickup"),           u("Bark", "bark"),
    u("Tremolo", "trem"),        r("Rate", 0.5f, 12, N, "trem_rate"),
    u("Chorus", "chorus"),       u("Phaser", "phaser"),           u("Room", "room"),
    u("Size", "size"),
};
static_assert(brisk_keys.size() == 24);

}  // namespace

}  // namespace params_gen

namespace briskkeys {

namespace {

// The members of a sound the rows name, by the row's path.
#define TDL_K(M) instrument::FieldEntry{#M, instrument::member_field<BriskKeysParams, &BriskKeysParams::M>}
constexpr instrument::FieldEntry keys_fields[] = {
    TDL_K(hardness), TDL_K(dynamics), TDL_K(strike), TDL_K(mechanics), TDL_K(decay),  TDL_K(detune),
    TDL_K(stiffness), TDL_K(damper), TDL_K(resonance), TDL_K(stretch), TDL_K(body),  TDL_K(lid),
    TDL_K(tone),     TDL_K(width),    TDL_K(volume_db), TDL_K(bell),    TDL_K(pickup), TDL_K(bark),
    TDL_K(trem),     TDL_K(trem_rate), TDL_K(chorus),   TDL_K(phaser),  TDL_K(room),   TDL_K(size),
};
#undef TDL_K

constexpr instrument::KindOps briskkeys_made() {
    instrument::KindOps ops = instrument::sound_ops<BriskKeysParams, KeysInst, read_params, first>();
    ops.field = instrument::field_by_path<keys_fields>;
    return ops;
}

}  // namespace

constinit const instrument::KindOps briskkeys_ops = briskkeys_made();

}  // namespace briskkeys

namespace briskkeys {

constinit const params_gen::Table briskkeys_params{"BriskKeys", {}, 0, params_gen::brisk_keys};

}  // namespace briskkeys
