// The list of effect kinds: the one place that names them all, in the order
// files and reading errors list them. Each kind is defined in its family's
// folder (`<family>/kinds.hpp` names it, `<family>/kinds.cpp` holds its
// registry entry); adding a kind adds its line here.
//
// Any thread: a list of types.
#pragma once

#include "fx/amp/kinds.hpp"
#include "fx/delay/kinds.hpp"
#include "fx/dynamics/kinds.hpp"
#include "fx/eq/kinds.hpp"
#include "fx/glimmerloom/kinds.hpp"
#include "fx/hosted/kinds.hpp"
#include "fx/modulation/kinds.hpp"
#include "fx/pitch/kinds.hpp"
#include "fx/space/kinds.hpp"
#include "fx/utility/kinds.hpp"

namespace insert {

template <class... Kinds>
struct KindList {};

using AllKinds = KindList<fx_kinds::Echo, fx_kinds::Space, fx_kinds::Phaser, fx_kinds::Flanger, fx_kinds::Chorus,
                          fx_kinds::Ensemble, fx_kinds::Rotary, fx_kinds::Crusher, fx_kinds::Amp, fx_kinds::Pitch,
                          fx_kinds::Tune, fx_kinds::Eq, fx_kinds::Comp, fx_kinds::Multiband, fx_kinds::Limiter,
                          fx_kinds::Tape, fx_kinds::AudioUnit, fx_kinds::Passive, fx_kinds::Nebulo, fx_kinds::Opto,
                          fx_kinds::Plushen, fx_kinds::Gain, fx_kinds::Tuner, fx_kinds::Glimmerloom>;

}  // namespace insert
