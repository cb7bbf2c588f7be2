// A growable planar multi-channel float buffer. Not thread-safe: used on one
// thread (the audio thread, through the resampler). Growing it allocates;
// callers reserve ahead.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace synthLib {

// Growable planar multi-channel float store.
class AudioBuffer {
public:
    using Channel = std::vector<float>;

    AudioBuffer(size_t channelCount, size_t capacity);

    void reserve(size_t n);
    void resize(size_t n);
    void insertZeroes(size_t n);
    void append(const std::vector<Channel>& other);
    static void append(Channel& dst, const float* src, size_t n);
    void append(const float* const* src, size_t n);
    void append(const std::array<const float*, 4>& src, size_t n);
    void remove(size_t n);
    void fillPointers(std::array<float*, 12>& ptrs, size_t offset);
    void fillPointers(std::array<const float*, 4>& ptrs, size_t offset) const;
    size_t size() const { return channels_.empty() ? 0 : channels_[0].size(); }
    size_t channelCount() const { return channels_.size(); }
    Channel& channel(size_t i) { return channels_[i]; }
    const Channel& channel(size_t i) const { return channels_[i]; }

private:
    std::vector<Channel> channels_;
};

}  // namespace synthLib
