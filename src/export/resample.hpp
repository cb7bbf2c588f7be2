// Sample-rate conversion of one channel (the sound layer's converter).
//
// Any thread but the audio thread; allocates.
#pragma once

#include "sound/resample.hpp"

namespace exporter {

using rate::resample;

}  // namespace exporter
