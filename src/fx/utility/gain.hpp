// The Gain insert: output level, balance, stereo width, polarity flips and a
// side swap, done as one 2x2 matrix per block.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate. Audio thread: `GainState`
// allocates, locks and blocks on nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace json {
class Out;
class In;
}  // namespace json

namespace gain {

struct GainParams {
    static constexpr const char* json_name = "GainParams";
    float gain_db = 0.0f;  // output level; processed within -96..+24 dB
    float pan = 0.0f;      // balance, -1 left .. +1 right
    float width = 1.0f;    // 0 mono, 1 unchanged, 2 double side signal
    bool invert_l = false;
    bool invert_r = false;
    bool swap = false;
    bool operator==(const GainParams&) const = default;

    // The slot summary, e.g. "+3.0 dB · L25 · mono · Ø".
    std::string detail() const;
};

// JSON: an object with the six keys in member order. Reading takes an object
// or an array of up to six values; a key left out takes a new insert's value.
void json_write(json::Out& o, const GainParams& v);
void json_read(json::In& in, GainParams& v);

// The running gain: the matrix of the previous block, ramped towards the
// current settings over each block. Allocates nothing.
struct GainState {
    bool primed = false;
    std::array<float, 4> c{1.0f, 0.0f, 0.0f, 1.0f};  // L' = c0 L + c1 R, R' = c2 L + c3 R

    // The matrix the settings ask for.
    static std::array<float, 4> matrix(const GainParams& p);
    void process(const GainParams& p, float* left, float* right, std::size_t n);
};

}  // namespace gain
