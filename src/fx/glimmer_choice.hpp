// How the Glimmerloom reads a choice stored as a float.
#pragma once

#include <cmath>

namespace glimmerloom {

// The index: rounded half away from zero, a negative or non-finite value
// counting as 0, limited to `last`.
inline unsigned stored_choice(float v, unsigned last) {
    if (!std::isfinite(v) || v <= 0.0f) return 0;
    const double r = std::round(static_cast<double>(v));
    return r >= last ? last : static_cast<unsigned>(r);
}

}  // namespace glimmerloom
