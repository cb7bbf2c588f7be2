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

constinit const instrument::KindOps briskkeys_ops = instrument::sound_ops<BriskKeysParams, KeysInst, read_params, first>();

}  // namespace briskkeys

namespace briskkeys {

constinit const params_gen::Table briskkeys_params{"BriskKeys", {}, 0, params_gen::brisk_keys};

}  // namespace briskkeys
