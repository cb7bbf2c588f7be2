// Small helpers shared by the MIDI effects' sources. Include only in them.
//
// Any thread, the audio thread included; pure inline functions that allocate
// nothing.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "base/midi.hpp"
#include "midifx/midifx.hpp"

namespace midifx::detail {

inline constexpr double div_beats[] = {4.0, 2.0, 1.0, 0.5, 0.25, 0.125};
inline constexpr double feel_factor[] = {1.0, 2.0 / 3.0, 1.5};

inline double beats_of(Div d) {
    const auto i = static_cast<std::size_t>(d);
    return i < std::size(div_beats) ? div_beats[i] : div_beats[4];
}

inline double factor_of(Feel f) {
    const auto i = static_cast<std::size_t>(f);
    return i < std::size(feel_factor) ? feel_factor[i] : 1.0;
}

// x limited to lo..hi; a value that is not a number gives lo.
inline double limit(double x, double lo, double hi) {
    if (!(x >= lo)) return lo;
    return x > hi ? hi : x;
}

// Rounded to the nearest whole number, halves away from zero.
inline std::int64_t round_away(double x) { return static_cast<std::int64_t>(std::llround(x)); }

inline midi::Ev note_event(std::uint8_t kind, std::uint8_t note, std::uint8_t vel, std::uint64_t frame) {
    midi::Ev e;
    e.kind = kind;
    e.d1 = note;
    e.d2 = vel;
    e.pad = 0;
    e.value = 0.0f;
    e.offset = frame;
    return e;
}

// Floor division for the grid (q > 0), kept inside the 64-bit range.
inline std::int64_t floor_div(double x, double q) {
    const double r = std::floor(x / q);
    if (!(r > -9.0e18)) return static_cast<std::int64_t>(-9.0e18);
    if (r > 9.0e18) return static_cast<std::int64_t>(9.0e18);
    return static_cast<std::int64_t>(r);
}

}  // namespace midifx::detail
