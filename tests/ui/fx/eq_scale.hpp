// The response screens' scale read backwards, for tests that check a drawn
// curve against a measured response: the gain in dB at height `y` of `r`,
// whose edges stand at ±`range` dB.
//
// Test thread only; no state.
#pragma once

#include "ui/fx/editors.hpp"

namespace fxtest {

inline double eq_db(const gui::Rect& r, float y, double range = fxui::EQ_RANGE_DB) {
    return double(r.center().y - y) / (r.height() * 0.5) * range;
}

}  // namespace fxtest
