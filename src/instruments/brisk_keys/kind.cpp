#include "instruments/brisk_keys/kind.hpp"

#include "instruments/brisk_keys/inst.hpp"
#include "instruments/common/kind_ops.hpp"

namespace briskkeys {

constinit const instrument::KindOps briskkeys_ops = instrument::sound_ops<BriskKeysParams, KeysInst, read_params, first>();

}  // namespace briskkeys
