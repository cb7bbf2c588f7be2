// Sample-rate converters between a device's rate and the host's. Built off the
// audio thread (building allocates the filter tables); then used on one thread,
// the audio thread, allocating only when a block grows.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace synthLib {

enum class MameResamplerMode : uint8_t { Hq = 0, Lofi = 1 };

// A converter on an absolute sample timeline: the history of input samples is
// kept by the caller.
class MameResampler {
public:
    virtual ~MameResampler() = default;
    virtual uint32_t historySize() const = 0;
    virtual int64_t minSourceIndexForOutput(uint64_t outputIndex) const = 0;
    virtual int64_t maxSourceIndexNeeded(uint64_t outputIndex, uint32_t count) const = 0;
    virtual void apply(const std::deque<float>& history, int64_t historyStart, float* out, uint64_t outputIndex,
                       uint32_t count, float gain) const = 0;

    static std::unique_ptr<MameResampler> create(MameResamplerMode mode, uint32_t sourceRate, uint32_t targetRate);

protected:
    static void gather(std::vector<float>& dst, const std::deque<float>& history, int64_t historyStart, int64_t from,
                       int64_t to);
};

// Windowed-sinc polyphase converter.
class MameResamplerHq : public MameResampler {
public:
    MameResamplerHq(uint32_t sourceRate, uint32_t targetRate, double latency, uint32_t maxOrder, uint32_t maxPhases);

    uint32_t historySize() const override { return order_ + wholeStep_ + 1; }
    int64_t minSourceIndexForOutput(uint64_t o) const override;
    int64_t maxSourceIndexNeeded(uint64_t o, uint32_t count) const override;
    void apply(const std::deque<float>& history, int64_t historyStart, float* out, uint64_t o, uint32_t count,
               float gain) const override;

    uint32_t order() const { return order_; }
    uint32_t phases() const { return phases_; }
    uint32_t phaseShift() const { return shift_; }
    uint32_t phaseModulus() const { return d_; }

    static uint32_t computeGcd(uint32_t a, uint32_t b);

private:
    int64_t position(uint64_t o) const;
    uint32_t phase(uint64_t o) const;

    uint32_t order_;
    uint32_t stepNum_;
    uint32_t d_;
    uint32_t targetRate_;
    uint32_t sourceRate_;
    uint32_t fracStep_;
    uint32_t wholeStep_;
    uint32_t phases_;
    uint32_t shift_;
    std::vector<std::vector<float>> coefficients_;
    mutable std::vector<float> scratch_;
};

// Box-filter decimation followed by four-point cubic interpolation.
class MameResamplerLofi : public MameResampler {
public:
    MameResamplerLofi(uint32_t sourceRate, uint32_t targetRate);

    uint32_t historySize() const override { return 5 * c_ + sourceRate_ / targetRate_ + 1; }
    int64_t minSourceIndexForOutput(uint64_t o) const override;
    int64_t maxSourceIndexNeeded(uint64_t o, uint32_t count) const override;
    void apply(const std::deque<float>& history, int64_t historyStart, float* out, uint64_t o, uint32_t count,
               float gain) const override;

    uint32_t decimation() const { return c_; }
    uint64_t step() const { return step_; }

    static const std::array<std::array<float, 4097>, 2>& interpolationTable();

private:
    void positionOf(uint64_t o, int64_t& p, uint32_t& f) const;

    uint32_t c_;
    float cInv_;
    uint32_t sourceRate_;
    uint32_t targetRate_;
    uint64_t step_;
    mutable std::vector<float> scratch_;
};

// Converts a planar multi-channel stream between two fixed rates, pulling its
// input on demand.
class Resampler {
public:
    enum class Mode : uint8_t { Libresample = 0, Hq = 1, Lofi = 2 };

    using Pointers = std::array<float*, 12>;
    using FetchCallback = std::function<void(const Pointers&, uint32_t)>;

    Resampler(float inputRate, float outputRate, Mode mode = Mode::Libresample);
    ~Resampler();

    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    uint32_t process(const Pointers& outputs, uint32_t channels, uint32_t frames, bool singlePass,
                     const FetchCallback& fetch);
    void clearHistory();

    float inputRate() const { return inputRate_; }
    float outputRate() const { return outputRate_; }
    Mode mode() const { return mode_; }
    uint32_t channelCount() const { return static_cast<uint32_t>(pending_.size()); }
    // Per-channel converters in use (library handles or own converters).
    size_t converterCount() const { return handles_.size() + converters_.size(); }

private:
    void setChannelCount(uint32_t n);
    void destroyResamplers();
    uint32_t processResample(uint32_t frames, const FetchCallback& fetch);
    uint32_t processResampleMame(uint32_t frames, const FetchCallback& fetch);
    void ensureMameInput(uint32_t missing, const FetchCallback& fetch);
    void trimMameHistory();

    float inputRate_;
    float outputRate_;
    Mode mode_;
    double ratio_;
    double factor_;
    double carry_ = 0.0;
    std::vector<void*> handles_;
    std::vector<std::unique_ptr<MameResampler>> converters_;
    std::vector<std::deque<float>> histories_;
    uint64_t historyStart_ = 0;
    uint64_t outputPosition_ = 0;
    std::vector<std::vector<float>> fetchScratch_;
    std::vector<std::vector<float>> pending_;
    Pointers passPointers_{};
};

// Whether a libresample handle has the layout resample_clear_history works on.
bool resampleHistoryLayoutKnown(const void* handle);

}  // namespace synthLib

extern "C" {
// Silences a libresample converter's input history, overlap region and pending
// output while keeping its positions.
void resample_clear_history(void* handle);
}
