// Zero-latency partitioned convolution: the first 128 taps of a response are
// applied directly, taps 128 to 4095 in 128-tap partitions whose products are
// all made at the end of each 128-sample period, taps 4096 to 32767 in
// 2048-tap partitions and the rest in 16384-tap partitions, the products of
// these two spread over the period following the one whose input they take.
//
// A `Kernel` is built once (off the audio thread: it plans and transforms)
// and shared read-only; a `Convolver` holds the running history of one
// effect instance and processes blocks without allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <fftw3.h>

#include "sound/fft.hpp"

namespace convolve {

inline constexpr std::size_t HEAD = 128;

// A pair of forward and inverse transforms of one size.
struct Plans {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
    std::size_t size = 0;  // 2P
    Plans() = default;
    Plans(const Plans&) = delete;
    Plans& operator=(const Plans&) = delete;
    ~Plans();
};

struct TierKernel {
    std::size_t part = 0;   // P
    std::size_t start = 0;  // first tap
    std::size_t count = 0;  // partitions
    // Spectra of the partitions, P + 1 bins each, real and imaginary parts
    // apart, scaled by 1/(2P).
    fft::Buffer<float> re, im;
    std::vector<std::uint8_t> nonzero;
    std::shared_ptr<const Plans> plans;
};

struct ChannelKernel {
    std::vector<float> head;  // empty when the first taps are all zero
    std::vector<TierKernel> tiers;
};

struct Kernel {
    std::vector<ChannelKernel> channels;
    std::size_t len = 0;  // the longest response, in samples
    // A second kernel run beside this one (the reverb's late part), or none.
    std::shared_ptr<const Kernel> tail;

    // Partitions and transforms the responses, one per channel.
    static std::shared_ptr<Kernel> make(const std::vector<std::vector<float>>& responses);
};

class Convolver {
public:
    // Makes every buffer the convolver will use. The kernel has at least one
    // channel; signal channels past its last use its last channel.
    Convolver(std::shared_ptr<const Kernel> kernel, std::size_t channels);
    ~Convolver();
    Convolver(Convolver&&) noexcept;
    Convolver& operator=(Convolver&&) noexcept;

    // Replaces the block with its convolution (fully wet). `clock` is the
    // time of the block's first sample: process every channel of a block,
    // then advance the clock by the block's length.
    void process(std::size_t channel, float* block, std::size_t n);
    std::uint64_t clock = 0;
    // Processes the `count` channels from `first` on, which all take the
    // same input: writes channel first + c's result to out[c], as `process`
    // of each on a copy of `in` would, making the head's history and each
    // period's transform of the input once for them all. The outputs are
    // distinct; `in` may be one of them. At most SAME_MAX channels.
    static constexpr std::size_t SAME_MAX = 4;
    void process_same(std::size_t first, std::size_t count, const float* in, float* const* out, std::size_t n);
    // Moves every channel on by n frames of silence, clock included, as
    // `process` of zeros would, when the history holds nothing but zeros
    // (the response's length of silence and two of the longest partitions
    // since the last sound): the positions in the rings and periods move,
    // the zeros stay.
    void skip(std::uint64_t n);

    const Kernel& kernel() const { return *kernel_; }

private:
    struct Channel;
    std::shared_ptr<const Kernel> kernel_;
    std::vector<std::unique_ptr<Channel>> states_;
};

}  // namespace convolve
