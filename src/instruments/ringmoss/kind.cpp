#include "instruments/ringmoss/kind.hpp"

#include "instruments/common/kind_ops.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "instruments/ringmoss/inst.hpp"

namespace ringmoss {

constinit const instrument::KindOps ringmoss_ops = instrument::sound_ops<RingmossParams, RingmossInst, read_params, first>();

}  // namespace ringmoss
