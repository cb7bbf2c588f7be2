#include "instruments/brisk_air/kind.hpp"

#include <array>

#include "base/params_gen.hpp"
#include "instruments/brisk_air/inst.hpp"
#include "instruments/brisk_air/presets.hpp"
#include "instruments/common/kind_ops.hpp"

// The automatable parameters. The rows are numbered in project files (automation
// lane targets): their order, names and ranges are part of the file format.
namespace params_gen {

namespace {

using namespace rows;

// ---------------------------------------------------------------- BriskAir
constexpr std::array brisk_air{
    u("Blow", "breath"),
    u("Tone", "tone"),
    u("Breath noise", "noise"),
    u("Growl", "growl"),
    u("Flutter", "flutter"),
    r("Attack", 1, 2000, L, "attack_ms"),
    u("Tongue", "tongue"),
    r("Release", 5, 3000, L, "release_ms"),
    u("Velocity", "vel_sens"),
    r("Vibrato", 0, 100, N, "vib_depth"),
    r("Rate", 3, 9, N, "vib_rate"),
    r("Delay", 0, 2, N, "vib_delay"),
    u("Breath vib", "vib_breath"),
    r("Scoop", 0, 3, N, "scoop"),
    r("Scoop time", 10, 400, L, "scoop_ms"),
    r("Fall", 0, 12, N, "fall"),
    r("Glide", 0, 500, N, "glide_ms"),
    u("Spread", "spread"),
    u("Width", "width"),
    r("Bright", -1, 1, N, "bright"),
    r("Low cut", 10, 400, L, "low_cut"),
    u("Room", "room"),
    u("Size", "room_size"),
    r("Output", -24, 12, N, "volume_db"),
};
static_assert(brisk_air.size() == 24);

}  // namespace

}  // namespace params_gen

namespace briskair {

constinit const instrument::KindOps briskair_ops = instrument::sound_ops<BriskAirParams, AirInst, read_params, first>();

}  // namespace briskair

namespace briskair {

constinit const params_gen::Table briskair_params{"BriskAir", {}, 0, params_gen::brisk_air};

}  // namespace briskair
