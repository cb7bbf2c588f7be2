// Small helpers the Glimmerloom's sound files share: one-pole coefficients,
// the knobs' 0..1 clamp and the flush of decaying memories.
//
// Thread rule: pure inline functions, for any thread (the audio thread
// included); nothing here allocates or locks.
#pragma once

#include <algorithm>
#include <cmath>

#include "fx/common/master.hpp"
#include "sound/constants.hpp"

namespace glimmerloom {

// The factor of a one-pole smoother that falls to 1/e in t seconds.
inline double coef(double t, double sr) { return std::exp(-1.0 / (t * sr)); }
// The step of a one-pole low-pass with its corner at f Hz.
inline double pole_hz(double f, double rate) { return 1.0 - std::exp(-2.0 * mathconst::PI * f / rate); }
// A knob's value limited to 0..1.
inline double u01(double v) { return std::clamp(v, 0.0, 1.0); }
// A memory that decays towards zero, set to zero before it turns denormal.
inline void flush(double& v) { fx_master::flush_memory(v); }

}  // namespace glimmerloom
