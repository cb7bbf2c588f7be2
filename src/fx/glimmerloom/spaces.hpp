// The running Odd Spaces section of a Glimmerloom insert: the pre-delayed
// input convolved with the chosen space, coloured, widened and mixed with
// the dry signal. Choosing another space or length never interrupts the
// sound: a builder thread of the section ("glx-odd") makes the new
// convolver in the background, the audio thread takes it over when the
// hand-over slot is free and crosses over to it in 80 ms, and gives the
// retired convolvers back to the builder to free. The audio thread never
// builds, allocates, frees (short of eight retired convolvers waiting at
// once) or waits for a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "fx/amp/amp.hpp"
#include "fx/common/convolve.hpp"
#include "fx/glimmerloom/space_ir.hpp"

namespace glimmerloom {
struct GlimmerloomParams;
}

namespace glimmerloom_odd {

// The number naming one response: space x 256 + the length in steps of
// 0.005 (from 0.25 to 1) + 1; 0 is none. Settings that round to the same
// step share a response.
std::uint64_t space_key(unsigned space, float length);
unsigned key_space(std::uint64_t key);
double key_length(std::uint64_t key);

// The controls the chain hands over on every piece, taken from the record.
struct OddControls {
    unsigned space = 0;  // 0..19
    float mix = 0.35f;
    float length = 1.0f;
    float predelay_ms = 0.0f;
    float tone = 0.5f;
    float width = 0.9f;
    float low_cut_hz = 80.0f;
    bool on = false;
};

// The controls of one piece out of the settings record.
OddControls odd_controls(const glimmerloom::GlimmerloomParams& p);

using ConvolverPtr = std::unique_ptr<convolve::Convolver>;

// Held jointly by a section and its builder thread; freed when both let go.
struct Shared {
    static constexpr std::size_t TRASH = 8;
    std::mutex ready_lock;
    std::optional<std::pair<std::uint64_t, ConvolverPtr>> ready;  // builder to audio thread
    std::atomic<std::uint64_t> want{0};                           // the response the audio thread wants
    std::mutex trash_lock;
    std::vector<ConvolverPtr> trash;  // audio thread to builder, capacity TRASH
    std::atomic<bool> alive{true};
};

class OddSpace {
public:
    static constexpr std::size_t MAX_FRAMES = 4096;
    static constexpr std::size_t RING = 32768;

    struct Request {
        unsigned space = 0;
        float length = 1.0f;
    };

    // Builds a section for a sample rate, with the response of `request`
    // made right here (or none), and starts its builder thread. Off the
    // audio thread.
    static std::unique_ptr<OddSpace> with_space(std::optional<Request> request, double sample_rate);
    ~OddSpace();
    OddSpace(const OddSpace&) = delete;
    OddSpace& operator=(const OddSpace&) = delete;

    // One piece in place. Audio thread.
    void process(const OddControls& c, float* left, float* right, std::size_t n);

    std::uint64_t current_key() const { return cur_key_; }
    bool crossfading() const { return prev_ != nullptr; }
    std::size_t fade_left() const { return fade_left_; }
    double mix() const { return mix_smooth_; }
    // The record shared with the builder thread; expires when the thread has ended.
    std::weak_ptr<Shared> shared() const { return shared_; }

private:
    OddSpace() = default;
    void run(const OddControls& c, float* left, float* right, std::size_t n);
    void retire(ConvolverPtr c);
    void flush_trash();
    void set_filters(double tone, double low_cut);

    std::uint64_t cur_key_ = 0;
    ConvolverPtr cur_, prev_;
    std::size_t fade_left_ = 0, fade_len_ = 0;
    std::array<ConvolverPtr, Shared::TRASH> pending_;
    std::size_t pending_count_ = 0;
    std::vector<float> pre_l_, pre_r_;
    std::size_t pre_pos_ = 0;
    std::vector<float> wet_l_, wet_r_, old_l_, old_r_;
    fx_amp::Bq tone_l_, tone_r_, shelf_l_, shelf_r_, cut_l_, cut_r_;
    std::int64_t tone_step_ = -1, cut_step_ = -1;
    double mix_smooth_ = 0.0;
    double sample_rate_ = 48000.0;
    std::shared_ptr<Shared> shared_;
};

}  // namespace glimmerloom_odd
