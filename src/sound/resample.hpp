// Sample-rate conversion of one channel with a Kaiser-windowed sinc kernel:
// flat to 0.907 of the lower rate's Nyquist frequency (20 kHz at 44.1 kHz),
// more than 120 dB down from that Nyquist frequency on. Import, export and
// impulse responses all convert through it. Any thread; allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rate {

// The channel at `to` Hz. An empty input or equal rates give an exact copy.
// Pure: safe to call from several threads at once.
std::vector<float> resample(const std::vector<float>& in, std::uint32_t from, std::uint32_t to);

// The same conversion fed piece by piece, for a channel too long to hold:
// its length is told up front, and the samples that come out, in order and
// in pieces of any size, are those `resample` gives for the whole channel,
// to the bit. Holds only the taps and the input its next outputs reach.
class Stream {
public:
    Stream(std::uint32_t from, std::uint32_t to, std::size_t length);
    // Appends to `out` every output sample the input pushed so far settles.
    void push(const float* in, std::size_t count, std::vector<float>& out);
    // How many samples the whole channel gives.
    std::size_t output_length() const { return m_; }

private:
    float at(std::size_t i) const;
    bool copy_ = false;
    std::int64_t reach_ = 0, n_ = 0;
    std::size_t width_ = 0, m_ = 0, next_ = 0;
    std::uint64_t L_ = 1, M_ = 1, fine_ = 0;
    bool exact_ = true;
    std::vector<float> taps_;
    mutable std::vector<float> mixed_;
    std::vector<float> held_;  // input from sample `base_` on
    std::int64_t base_ = 0, fed_ = 0;
};

}  // namespace rate
