// Sample-rate conversion of one channel (the sound layer's converter).
#pragma once

#include "sound/resample.hpp"

namespace exporter {

using rate::resample;

}  // namespace exporter
