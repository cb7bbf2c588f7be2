// Output callbacks: the engine inside a device's data callback, directly or
// through a rate converter.
#include <algorithm>

#include "engine/engine.hpp"

namespace engine {

// Both callbacks output silence while the alive flag is missing or false; otherwise they publish
// the clock, then pull audio from the engine, directly or as stereo blocks interpolated to the
// device's rate.
void DirectCallback::operator()(float* out, std::size_t length, std::uint64_t now, std::uint64_t instant) {
    if (!alive || !alive->load(std::memory_order_relaxed)) {
        std::fill(out, out + length, 0.0f);
        return;
    }
    (void)now;
    engine.shared()->publish_clock(instant, instant);
    engine.fill(out, length, channels);
}

void ConvertingCallback::operator()(float* out, std::size_t length, std::uint64_t now, std::uint64_t instant) {
    if (!alive || !alive->load(std::memory_order_relaxed)) {
        std::fill(out, out + length, 0.0f);
        return;
    }
    (void)now;
    engine.shared()->publish_clock(instant, instant);
    // The loop writes at most two channels, so this keeps further channels and a trailing partial
    // frame silent.
    std::fill(out, out + length, 0.0f);
    std::size_t ch = std::max<std::size_t>(channels, 1);
    if (ch > length) return;
    std::size_t frames = std::max<std::size_t>(length / ch, 1);
    for (std::size_t k = 0; k < frames; ++k) {
        // With step 1.5, phase 0.25 becomes 1.75: one engine frame is taken and 0.75 is left as
        // the blend.
        while (phase >= 1.0) {
            if (read >= avail) {
                // Refilled only once used up; unread frames carry over to the next callback.
                engine.fill(scratch.data(), scratch.size(), 2);
                read = 0;
                avail = scratch.size() / 2;
            }
            prev_l = cur_l;
            prev_r = cur_r;
            cur_l = scratch[read * 2];
            cur_r = scratch[read * 2 + 1];
            ++read;
            phase -= 1.0;
        }
        float t = static_cast<float>(phase);
        out[k * ch] = prev_l + (cur_l - prev_l) * t;
        if (ch > 1) out[k * ch + 1] = prev_r + (cur_r - prev_r) * t;
        phase += step;
    }
}

}  // namespace engine
