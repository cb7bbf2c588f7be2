// Conversion to and from twice the sample rate for processing that would
// otherwise alias (saturation, compression, synthesis). One half-band filter
// serves both directions: a polyphase pair of cascaded first-order all-pass
// sections (19th-order elliptic half-band, nine coefficients). Filtering is
// done in double precision; nothing allocates after creation.
//
// `make` allocates and runs off the audio thread (on the thread that builds
// the running state); `up` and `down` run on the audio thread and allocate,
// lock and block on nothing. The coefficients are computed once on the first
// call of `C`.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace oversample {

// Number of all-pass stages: branch A uses the even positions 0, 2, 4, 6, 8,
// branch B the odd positions 1, 3, 5, 7.
inline constexpr std::size_t STAGES = 9;

namespace coefs {
// The all-pass coefficients, worked out on first use (safe for concurrent
// first use) and never changed afterwards.
const std::array<double, STAGES>& C();
}  // namespace coefs

// The filter memory of one direction: each stage's previous input and output.
struct Chains {
    std::vector<double> last_in;
    std::vector<double> last_out;

    // A chain of n stages, all memory at zero.
    static Chains make(std::size_t n);
    // True when the chain has memory for every stage of the filter.
    bool complete() const { return last_in.size() >= STAGES && last_out.size() >= STAGES; }
};

// One channel's converter. Create it off the audio thread; `up` and `down`
// never allocate, never throw and keep their own memory, so a caller may go
// up, work at the doubled rate and come down in blocks of any size.
struct Oversampler {
    Chains up_chain;
    Chains down_chain;

    static Oversampler make();

    // Turns the input into twice as many samples at the doubled rate.
    // Converts min(in.size(), out.size() / 2) input samples and returns the
    // number of samples written to `out` (twice that). A chain that has lost
    // its memory (fewer stages than the filter) writes silence.
    std::size_t up(std::span<const float> in, std::span<double> out);
    // Turns samples at the doubled rate back into half as many. Produces
    // min(in.size() / 2, out.size()) samples and returns that number.
    std::size_t down(std::span<const double> in, std::span<float> out);
};

// `up` of two channels at once (left and right side by side, the same
// results to the bit). Converts as many input samples as the shortest span
// allows and returns the number of samples written to each output (twice that).
// With `wide` (the default) a processor with AVX2 runs both filter branches of
// both channels in one register; the bits are the same either way.
std::size_t up_pair(Oversampler& left, Oversampler& right, std::span<const float> in_l, std::span<const float> in_r,
                    std::span<double> out_l, std::span<double> out_r, bool wide = true);

// `down` of two channels at once (left and right side by side, the same
// results to the bit). Produces as many samples as the shortest span allows
// and returns that number. `wide` as for `up_pair`.
std::size_t down_pair(Oversampler& left, Oversampler& right, std::span<const double> in_l,
                      std::span<const double> in_r, std::span<float> out_l, std::span<float> out_r, bool wide = true);

}  // namespace oversample
