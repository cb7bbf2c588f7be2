/*
 * Keeps one float vector per channel and works it as a queue: samples are appended at the back and
 * removed from the front, and zeros inserted in front delay what is already held. The pointers
 * from fillPointers() lead straight into that storage, so they last only until a channel
 * reallocates.
 */
#include "synthLib/audioBuffer.hpp"

#include <algorithm>

namespace synthLib {

AudioBuffer::AudioBuffer(size_t channelCount, size_t capacity) : channels_(channelCount) {
    for (auto& c : channels_) c.reserve(capacity);
}

void AudioBuffer::reserve(size_t n) {
    for (auto& c : channels_)
        if (c.capacity() < n) c.reserve(n);
}

void AudioBuffer::resize(size_t n) {
    for (auto& c : channels_) c.resize(n, 0.0f);
}

void AudioBuffer::insertZeroes(size_t n) {
    if (!n) return;
    const Channel zeros(n, 0.0f);
    for (auto& c : channels_) c.insert(c.begin(), zeros.begin(), zeros.end());
}

void AudioBuffer::append(const std::vector<Channel>& other) {
    for (size_t i = 0; i < other.size() && i < channels_.size(); ++i)
        channels_[i].insert(channels_[i].end(), other[i].begin(), other[i].end());
}

void AudioBuffer::append(Channel& dst, const float* src, size_t n) {
    if (src)
        dst.insert(dst.end(), src, src + n);
    else
        dst.insert(dst.end(), n, 0.0f);  // an absent channel is silence
}

void AudioBuffer::append(const float* const* src, size_t n) {
    for (size_t i = 0; i < channels_.size(); ++i) append(channels_[i], src[i], n);
}

void AudioBuffer::append(const std::array<const float*, 4>& src, size_t n) {
    const size_t count = std::min<size_t>(channels_.size(), 4);
    for (size_t i = 0; i < count; ++i) append(channels_[i], src[i], n);
}

void AudioBuffer::remove(size_t n) {
    if (!n) return;
    for (auto& c : channels_) {
        if (c.size() <= n) {
            c.clear();
            continue;
        }
        // Copying forwards is fine although the ranges overlap, as the target lies before the
        // source. With 10 samples and n = 4, samples 4 to 9 move to 0 to 5 and the size becomes 6.
        std::copy(c.begin() + static_cast<ptrdiff_t>(n), c.end(), c.begin());
        c.resize(c.size() - n);
    }
}

// Entries beyond the last channel keep their old value here; the const overload sets them to null.
void AudioBuffer::fillPointers(std::array<float*, 12>& ptrs, size_t offset) {
    for (size_t i = 0; i < channels_.size() && i < ptrs.size(); ++i) ptrs[i] = channels_[i].data() + offset;
}

void AudioBuffer::fillPointers(std::array<const float*, 4>& ptrs, size_t offset) const {
    size_t i = 0;
    for (; i < channels_.size() && i < ptrs.size(); ++i) ptrs[i] = channels_[i].data() + offset;
    for (; i < ptrs.size(); ++i) ptrs[i] = nullptr;
}

}  // namespace synthLib
