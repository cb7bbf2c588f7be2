/*
 * Turns the gain settings into one 2x2 stereo matrix and runs audio blocks through it. For each
 * block, process asks matrix for the target, glides there from the matrix kept from the block
 * before, and keeps the target for the next one. The JSON functions and the slot summary work on
 * the settings record alone and share no state with the audio path.
 */
#include "fx/utility/gain.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "json/codec.hpp"

namespace gain {

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, GainParams>
void describe(V& v, S& s) {
    v.def("gain_db", s.gain_db, json::defaults<GainParams>().gain_db);
    v.def("pan", s.pan, 0.0f);
    v.def("width", s.width, 1.0f);
    v.def("invert_l", s.invert_l, false);
    v.def("invert_r", s.invert_r, false);
    v.def("swap", s.swap, false);
}

void json_write(json::Out& o, const GainParams& v) { json::write_record(o, v); }

void json_read(json::In& in, GainParams& v) {
    GainParams r;
    json::read_record(in, r);
    v = r;
}

std::string GainParams::detail() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%+.1f dB", static_cast<double>(gain_db));
    std::string s = buf;
    // A pan that would print as 0 is left out; -0.25 gives L25.
    if (std::fabs(pan) > 0.005f) {
        std::snprintf(buf, sizeof buf, pan < 0.0f ? " · L%.0f" : " · R%.0f",
                      static_cast<double>(pan < 0.0f ? -100.0f * pan : 100.0f * pan));
        s += buf;
    }
    if (width < 0.005f) {
        s += " · mono";
    } else if (std::fabs(width - 1.0f) > 0.005f) {
        std::snprintf(buf, sizeof buf, " · width %.0f%%", static_cast<double>(100.0f * width));
        s += buf;
    }
    if (invert_l || invert_r) s += " · \u00d8";
    return s;
}

namespace {
// clamp that lets a value that is not a number through as the low end
float limit(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }
}  // namespace

std::array<float, 4> GainState::matrix(const GainParams& p) {
    const float pan = limit(p.pan, -1.0f, 1.0f);
    float lp = 1.0f, rp = 1.0f;
    // Centre is skipped so that both sides stay at exactly 1. Elsewhere the louder side is capped
    // at 1: pan 0.5 gives theta 1.178, so left drops to about 0.54 and right, 1.31 before the cap,
    // stays at 1.
    if (pan != 0.0f) {
        const float theta = (pan + 1.0f) * 0.7853982f;
        lp = std::min(1.4142135f * std::cos(theta), 1.0f);
        rp = std::min(1.4142135f * std::sin(theta), 1.0f);
    }
    const float pl = p.invert_l ? -1.0f : 1.0f;
    const float pr = p.invert_r ? -1.0f : 1.0f;
    const float w = limit(p.width, 0.0f, 2.0f);
    // Width 0 gives a = b = 0.5, the mean of both sides; 1 gives 1 and 0; 2 gives 1.5 and -0.5.
    const float a = (1.0f + w) * 0.5f, b = (1.0f - w) * 0.5f;
    const float t = std::pow(10.0f, limit(p.gain_db, -96.0f, 24.0f) / 20.0f);
    // Polarity goes with the input side and balance with the output side, so a swap exchanges a
    // and b but leaves lp and rp in place.
    if (!p.swap) return {t * lp * a * pl, t * lp * b * pr, t * rp * b * pl, t * rp * a * pr};
    return {t * lp * b * pl, t * lp * a * pr, t * rp * a * pl, t * rp * b * pr};
}

void GainState::process(const GainParams& p, float* left, float* right, std::size_t n) {
    const std::array<float, 4> to = matrix(p);
    // The first block starts at its target, with no glide from the identity matrix in c.
    const std::array<float, 4> from = primed ? c : to;
    if (from != to) {
        const float step = 1.0f / static_cast<float>(std::max<std::size_t>(n, 1));
        for (std::size_t i = 0; i < n; ++i) {
            const float k = static_cast<float>(i + 1) * step;
            const float c0 = from[0] + k * (to[0] - from[0]), c1 = from[1] + k * (to[1] - from[1]);
            const float c2 = from[2] + k * (to[2] - from[2]), c3 = from[3] + k * (to[3] - from[3]);
            const float l = left[i], r = right[i];
            left[i] = c0 * l + c1 * r;
            right[i] = c2 * l + c3 * r;
        }
    } else if (!(to[0] == 1.0f && to[1] == 0.0f && to[2] == 0.0f && to[3] == 1.0f)) {
        for (std::size_t i = 0; i < n; ++i) {
            const float l = left[i], r = right[i];
            left[i] = to[0] * l + to[1] * r;
            right[i] = to[2] * l + to[3] * r;
        }
    }
    c = to;
    primed = true;
}

}  // namespace gain
