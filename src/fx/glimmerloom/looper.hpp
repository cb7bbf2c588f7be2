// The Glimmerloom phrase looper: records up to a minute of stereo, closes the
// loop, plays it at normal or half speed, forwards or backwards, overdubs
// layers with an optional fade of the old ones, undoes the last layer and
// clears. It has no controls of its own: every piece it reads the looper
// fields of the settings, and the transport drives it by changing
// `loop_state` and flipping the `loop_undo` and `loop_clear` switches.
//
// The constructor and `prepare` allocate the loop memory off the audio
// thread; `process`, `status` and the rest run on the audio thread and
// allocate, lock and block on nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glimmerloom {

// The looper's fields of the settings record, under their record names.
struct LoopSettings {
    float loop_state = 0;  // "Off", "Record", "Play", "Overdub", "Stop"
    float loop_level = 1;
    float loop_place = 0;  // "Pre FX", "Post FX" (read by the chain)
    float loop_speed = 0;  // "Normal", "Half", "Reverse", "Half reverse"
    float loop_fade = 0;
    float loop_drift = 0;
    float loop_undo = 0;
    float loop_clear = 0;
};

struct GlimmerloomParams;
// The looper's fields of a settings record.
LoopSettings loop_settings(const GlimmerloomParams& p);

enum class LoopMode : std::uint32_t { Off = 0, Record = 1, Play = 2, Overdub = 3, Stop = 4 };

// What the transport shows of the looper.
struct LoopStatus {
    LoopMode mode = LoopMode::Off;
    float seconds = 0;   // loop length, or the length recorded so far while no loop exists
    float position = 0;  // 0..1 of the loop; 1 while recording without a loop
    std::uint32_t layers = 0;
};

class Looper {
public:
    static constexpr double MAX_SECONDS = 60.0;

    Looper() = default;
    // Allocates the loop and undo buffers (a minute each) for the rate.
    explicit Looper(double sample_rate) { prepare(sample_rate); }
    void prepare(double sample_rate);
    // Empties the loop and returns to the state of a fresh looper.
    void reset();

    // One piece in place: the input passes through and the loop is added.
    // Real-time safe.
    void process(const LoopSettings& s, double sample_rate, float* left, float* right, std::size_t n);

    LoopStatus status(double sample_rate) const;
    std::uint64_t capacity() const { return cap_; }
    std::uint64_t loop_length() const { return len_; }
    double play_position() const { return pos_; }
    LoopMode mode() const { return mode_; }
    std::uint32_t layers() const { return layers_; }
    // The loop as it stands (capacity long; the first `loop_length` count).
    const std::vector<float>& loop_left() const { return loop_l_; }
    const std::vector<float>& loop_right() const { return loop_r_; }

private:
    void restart();
    void clear_loop();
    void start_layer();
    void undo();
    void change_mode(LoopMode q);

    std::vector<float> loop_l_, loop_r_, undo_l_, undo_r_;
    // One bit per loop position: saved into the undo buffers in this layer.
    std::vector<std::uint64_t> saved_;
    std::uint64_t cap_ = 0;
    std::uint64_t len_ = 0;
    std::uint64_t recorded_ = 0;
    double pos_ = 0;
    LoopMode mode_ = LoopMode::Off;
    LoopMode requested_ = LoopMode::Off;
    double gate_ = 0;
    double drift_l_ = 0, drift_r_ = 0, drift_phase_ = 0;
    std::uint32_t layers_ = 0;
    bool undo_available_ = false;
    bool undo_seen_ = false, clear_seen_ = false;
};

}  // namespace glimmerloom
