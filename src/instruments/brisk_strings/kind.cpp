#include "instruments/brisk_strings/kind.hpp"

#include "instruments/brisk_strings/inst.hpp"
#include "instruments/common/kind_ops.hpp"

namespace briskguitar {

constinit const instrument::KindOps guitar_ops =
    instrument::sound_ops<BriskGuitarParams, GuitarInst, read_params, first>();

}  // namespace briskguitar

namespace briskbass {

constinit const instrument::KindOps bass_ops = instrument::sound_ops<BriskBassParams, BassInst, read_params, first>();

}  // namespace briskbass
