#include "instruments/skyrell/kind.hpp"

#include "instruments/common/kind_ops.hpp"
#include "instruments/skyrell/inst.hpp"

namespace skyrell {

constinit const instrument::KindOps skyrell_ops = instrument::sound_ops<SkyrellParams, SkyrellInst, read_params, first>();

}  // namespace skyrell
