// Values of a lane: the breakpoint curve, the repeating patterns, and the
// mapping of normalised values to the unit of the driven parameter.
//
// Called once per block on the audio thread, so nothing here allocates or
// throws. Input comes from project files without range checks: every
// computation tolerates unsorted points, extreme frame positions, zero or
// negative lengths and not-a-number fields.
#include <cmath>
#include <cstdint>
#include <limits>

#include "automation/automation.hpp"

namespace automation {
namespace {

// Clamps to 0..1; not-a-number becomes 0.
using detail::clamp01;

// a - b, exact for any two frames (the 64-bit difference itself may not fit
// in a signed 64-bit integer), as a floating-point number.
template <class T>
inline T frame_diff(std::int64_t a, std::int64_t b) {
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    return a >= b ? static_cast<T>(ua - ub) : -static_cast<T>(ub - ua);
}

// Bends a fraction 0..1: x^(2^(-3c)); curves below 0.0001 in size are straight.
inline float bend(float x, float curve) {
    if (std::fabs(curve) >= 0.0001f) {
        return std::pow(x, std::exp2(-3.0f * curve));
    }
    return x;
}

// The per-cycle random unit: 0 <= U < 1, fixed by the cycle index and seed.
inline float unit_random(std::int64_t k, std::uint32_t seed) {
    std::uint64_t z = (static_cast<std::uint64_t>(seed) * 0xC2B2AE3D27D4EB4FULL) ^
                      (static_cast<std::uint64_t>(k) * 0x9E3779B97F4A7C15ULL);
    z ^= z >> 31;
    z *= 0xBF58476D1CE4E5B9ULL;
    return static_cast<float>(z >> 40) / 16777216.0f;
}

constexpr float two_pi = 6.28318530717958647692f;
constexpr float pi = 3.14159265358979323846f;
// Cycle indices are kept well inside the 64-bit range so that n + 1 exists.
constexpr double max_cycle = 4611686018427387904.0;  // 2^62

}  // namespace

std::optional<float> points_value(std::span<const Point> points, std::int64_t t) {
    if (points.empty()) {
        return std::nullopt;
    }
    if (t <= points.front().t) {
        return points.front().v;
    }
    // First point after t. A hand-written search gives an index in 1..n
    // for any input, sorted or not.
    std::size_t lo = 1;
    std::size_t hi = points.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (points[mid].t > t) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    if (lo == points.size()) {
        return points.back().v;
    }
    const Point& l = points[lo - 1];
    const Point& r = points[lo];
    const float span = r.t > l.t ? frame_diff<float>(r.t, l.t) : 1.0f;
    float x = clamp01(frame_diff<float>(t, l.t) / span);
    x = bend(x, l.curve);
    return l.v + (r.v - l.v) * x;
}

bool Pattern::covers(std::int64_t t) const {
    return t >= start && len > 0 &&
           static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(start) < static_cast<std::uint64_t>(len);
}

float Pattern::value(std::int64_t t, double samples_per_beat) const {
    const double cyc = cycle >= 0.001 ? cycle : 0.001;  // also catches not-a-number
    double position =
        frame_diff<double>(t, start) / samples_per_beat / cyc + static_cast<double>(phase);
    if (!std::isfinite(position)) {
        // No usable tempo or phase: stay at the pattern's starting point.
        position = std::isfinite(phase) ? static_cast<double>(phase) : 0.0;
    }
    if (position > max_cycle) {
        position = max_cycle;
    } else if (position < -max_cycle) {
        position = -max_cycle;
    }
    const double fl = std::floor(position);
    const std::int64_t n = static_cast<std::int64_t>(fl);
    const float f = static_cast<float>(position - fl);

    float y = 0.0f;
    switch (shape) {
        case Shape::Sine:
            y = 0.5f - 0.5f * std::cos(two_pi * f);
            break;
        case Shape::Triangle:
            y = 1.0f - std::fabs(2.0f * f - 1.0f);
            break;
        case Shape::SawUp:
            y = f;
            break;
        case Shape::SawDown:
            y = 1.0f - f;
            break;
        case Shape::Square: {
            float w = width >= 0.05f ? (width <= 0.95f ? width : 0.95f) : 0.05f;
            y = f < w ? 1.0f : 0.0f;
            break;
        }
        case Shape::Random: {
            const float a = unit_random(n, seed);
            const float b = unit_random(n + 1, seed);
            y = a + (0.5f - 0.5f * std::cos(pi * f)) * (b - a);
            break;
        }
        case Shape::Steps: {
            const float a = unit_random(n, seed);
            const float g = 1.0f - clamp01(width);
            if (f > g && g < 1.0f) {
                const float e = (f - g) / (1.0f - g);
                const float b = unit_random(n + 1, seed);
                y = a + (3.0f - 2.0f * e) * e * e * (b - a);
            } else {
                y = a;
            }
            break;
        }
    }
    if (std::fabs(curve) >= 0.0001f) {
        y = bend(clamp01(y), curve);
    }
    float d = depth;
    float c = center;
    if (random > 0.0f) {
        const float r1 = unit_random(n, seed ^ 0x5BD1u);
        const float r2 = unit_random(n, seed ^ 0x2F3Au);
        d = d * (1.0f - 0.7f * random * r1);
        c = c + 0.25f * random * (2.0f * r2 - 1.0f);
    }
    return clamp01(c + (y - 0.5f) * d);
}

std::optional<float> lane_value(const Lane& lane, std::int64_t t, double samples_per_beat) {
    if (!lane.on) {
        return std::nullopt;
    }
    if (lane.held) {
        return *lane.held;
    }
    for (auto it = lane.patterns.rbegin(); it != lane.patterns.rend(); ++it) {
        if (it->covers(t)) {
            return it->value(t, samples_per_beat);
        }
    }
    return points_value(lane.points, t);
}

float target_from_norm(const Target& target, float v) {
    const float x = clamp01(v);
    const auto lin = [x](float lo, float hi) { return lo + x * (hi - lo); };
    switch (target.index()) {
        case target_kind<Volume>:
        case target_kind<Send>:
            return lin(-60.0f, 6.0f);
        case target_kind<Pan>:
            return lin(-1.0f, 1.0f);
        case target_kind<Width>:
            return lin(0.0f, 2.0f);
        case target_kind<CompThreshold>:
            return lin(-60.0f, 0.0f);
        case target_kind<SynthCutoff>:
            return 20.0f * std::pow(1000.0f, x);
        case target_kind<SynthEnv>:
            return lin(-6.0f, 6.0f);
        case target_kind<SynthVolume>:
            return lin(-36.0f, 6.0f);
        default:  // the other synth macros, Inst and Fx
            return x;
    }
}

float Lane::from_norm(float v) const {
    if (!info) {
        return target_from_norm(target, v);
    }
    const float x = clamp01(v);
    const params::Info& i = *info;
    if (i.switch_) {
        return x < 0.5f ? 0.0f : 1.0f;
    }
    // A logarithmic range needs both ends above zero; a description with a
    // top at or below zero falls back to a straight range.
    if (i.log && i.lo > 0.0f && i.hi > 0.0f) {
        return i.lo * std::pow(i.hi / i.lo, x);
    }
    return i.lo + x * (i.hi - i.lo);
}

}  // namespace automation
