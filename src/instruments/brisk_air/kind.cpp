#include "instruments/brisk_air/kind.hpp"

#include "instruments/brisk_air/inst.hpp"
#include "instruments/brisk_air/presets.hpp"
#include "instruments/common/kind_ops.hpp"

namespace briskair {

constinit const instrument::KindOps briskair_ops = instrument::sound_ops<BriskAirParams, AirInst, read_params, first>();

}  // namespace briskair
