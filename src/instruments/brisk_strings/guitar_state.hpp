// The running BriskGuitar: six waveguide strings tuned E A D G B e, fed by
// pick, finger and harmonic pulses; the hand that chooses strings and frets,
// strums chords and plays legato; the pickups, tone pot, body, noises,
// compressor and drive pedal, the amp with its cabinet (whose output feeds
// back into the strings) and the effects box. Built off the audio thread for
// one sample rate; every buffer is allocated then, so rendering allocates
// nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/midi.hpp"
#include "fx/amp/state.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/brisk_strings/guitar_post.hpp"

namespace briskguitar {

inline constexpr std::array<std::uint8_t, 6> open_notes{40, 45, 50, 55, 59, 64};

// A note folded by octaves into the guitar's range 40..86.
std::uint8_t fold(std::uint8_t n);

// A list of fixed room that never allocates; a push to a full list is
// dropped (`push_drop_oldest` drops the first entry instead).
template <class T, std::size_t N>
struct Fixed {
    std::array<T, N> items{};
    std::size_t count = 0;
    bool push(const T& v) {
        if (count == N) return false;
        items[count++] = v;
        return true;
    }
    void push_drop_oldest(const T& v) {
        if (count == N) erase_keep_order(0);
        items[count++] = v;
    }
    void erase_keep_order(std::size_t i) {
        for (std::size_t j = i + 1; j < count; ++j) items[j - 1] = items[j];
        --count;
    }
    void swap_remove(std::size_t i) { items[i] = items[--count]; }
    void clear() { count = 0; }
    bool empty() const { return count == 0; }
    T& back() { return items[count - 1]; }
    T* begin() { return items.data(); }
    T* end() { return items.data() + count; }
};

// Loop delay, low-pass coefficient and gain of a string tuned to a note.
struct Tuning {
    double len = 100.0, damp = 0.2, gain = 0.0;
};
Tuning tune(std::uint8_t note, bool harmonic, const BriskGuitarParams& p, double sr);

// Writes one excitation pulse; returns the samples written (at most the buffer).
// kind: 0 pick, 1 fingers, 2 harmonic, 3 hammer-on or pull-off.
std::size_t build_exc(float* buf, std::size_t cap, bool down, int kind, const BriskGuitarParams& p, double r0,
                      double r1, double r2, double sr, double p0, double period, double v, double legato_gain,
                      double h);

struct StringV {
    explicit StringV(std::uint8_t open);

    std::vector<float> line;  // 8192
    Fixed<std::uint8_t, 16> held_notes;
    std::vector<float> exc;   // 4096
    std::size_t write = 0;
    double len_now = 100.0, len_target = 100.0;
    double glide_step = 0.0, glide_count = 0.0;
    double lp_state = 0.0;
    std::array<double, 2> ap{};
    double gain_now = 0.0, gain_target = 0.0;
    double damp_now = 0.2, damp_target = 0.2;
    std::uint64_t mute_count = 0;
    double mute_gain = 1.0;
    std::size_t exc_pos = 0, exc_len = 0;
    double env = 0.0;
    double note_bend = 0.0, frozen_bend = 0.0;
    std::uint64_t age = 0;
    std::int32_t fret = 0;
    std::optional<std::uint8_t> note;
    bool queued = false, semitone_glide = false, held = false, harmonic = false, follows_bend = true,
         ringing = false;
    std::uint8_t open_note;
};

struct StringView {
    std::int32_t fret = -1;
    bool harmonic = false;
    float level = 0.0f;
};

class BriskGuitarState {
public:
    static constexpr std::size_t chunk = 256;

    explicit BriskGuitarState(std::uint32_t sample_rate);

    // Renders min(left, right length) frames from the events (in
    // non-decreasing offset order; an offset at or past the block's end takes
    // effect after its audio) and adds them into the buffers.
    void process(const BriskGuitarParams& p, const midi::Ev* events, std::size_t count, float* left, float* right,
                 std::size_t n);

    const StringV& string(std::size_t i) const { return strings_[i]; }
    const std::array<StringView, 6>& view() const { return view_; }
    double hand() const { return hand_; }

private:
    struct Gathered {
        std::uint8_t note = 0;
        double velocity = 0.0;
    };
    struct Queued {
        std::uint64_t due = 0;
        std::size_t string = 0;
        double velocity = 0.0;
        std::int32_t fret = 0;
        std::uint8_t note = 0;
        bool harmonic = false;
        bool down = true;
    };
    using NoteList = Fixed<Gathered, 64>;

    double draw();
    void events_at(const midi::Ev* ev, std::size_t count, const BriskGuitarParams& p);
    void note_off(std::uint8_t k, const BriskGuitarParams& p);
    void notes_on(NoteList& notes, const BriskGuitarParams& p, bool from_window);
    void fire_due(const BriskGuitarParams& p);
    void legato_to(std::size_t s, std::uint8_t n, const BriskGuitarParams& p, double v);
    void release(StringV& s, const BriskGuitarParams& p);
    void freeze_others(const std::array<bool, 6>& follow);
    void close_window(const BriskGuitarParams& p);
    void render_string(StringV& s, const BriskGuitarParams& p, std::size_t at, std::size_t len, double& peak);
    void chain(const BriskGuitarParams& p, std::size_t len);
    // The passes of `process`: the values for the whole block; per segment
    // the bend and vibrato curves and each ringing string (rendered, stopped
    // once it has died away, shown); per chunk the pickup through the chain,
    // the amp and the effects into the output.
    void block_values(const BriskGuitarParams& p);
    [[gnu::always_inline]] inline void bend_vibrato(std::size_t seg, double cb, double vib);
    [[gnu::always_inline]] inline void run_string(std::size_t si, const BriskGuitarParams& p, std::size_t at,
                                                  std::size_t seg);
    void sound(const BriskGuitarParams& p, const fx_amp::AmpParams& ap, std::uint64_t c0, bool idle, float* left,
               float* right, std::size_t len);
    void publish();

    std::array<StringV, 6> strings_;
    std::vector<float> pickup_buf_, raw_buf_, left_buf_, right_buf_;
    std::vector<double> bend_buf_, vib_buf_;
    std::vector<float> fb_ring_;
    std::array<StringView, 6> view_{};
    std::unique_ptr<fx_amp::AmpState> amp_;
    Post post_;
    double sr_;

    // note handling
    bool gather_open_ = false;
    std::uint64_t gather_start_ = 0;
    NoteList gathered_;
    Fixed<Queued, 64> queue_;
    double hand_ = 2.0;
    double bend_target_ = 0.0, bend_ = 0.0, wheel_ = 0.0;
    bool pedal_ = false, pick_down_ = true, strum_down_ = true;
    std::uint64_t last_notes_at_ = 0;
    std::uint32_t rng_ = 0x2545F491u;
    std::uint64_t clock_ = 0;

    // render chain
    double lfo_phase_ = 0.0;
    double tone_x1_ = 0.0, tone_x2_ = 0.0, tone_y1_ = 0.0, tone_y2_ = 0.0;
    double dc_x1_ = 0.0, dc_y1_ = 0.0;
    std::array<std::array<double, 2>, 3> body_s_{};
    double comp_env_ = 0.0;
    double drive_lp_ = 0.0, drive_u1_ = 0.0, drive_tone_ = 0.0;
    double squeak_level_ = 0.0, squeak_hz_ = 2000.0, squeak_s1_ = 0.0, squeak_s2_ = 0.0;
    double lift_level_ = 0.0, lift_lp_ = 0.0;
    std::uint64_t silent_for_ = ~std::uint64_t{0};
    // Where in the chunk the noises set off by its events begin, so that
    // they never sound before the note or release that started them.
    std::size_t at_ = 0, squeak_from_ = 0, lift_from_ = 0;

    // per block
    struct Block {
        double tail = 0.8, body_gain = 1.0;
        double tb0 = 0, tb1 = 0, tb2 = 0, ta1 = 0, ta2 = 0;  // tone low-pass, normalised by a0
        int modes = 0;
        std::array<double, 3> mode_g{}, mode_k{};
        double mode_mix = 0.0;
        double cs = 0.0, threshold = 1.0, makeup = 1.0, exponent = 0.0;
        bool drive = false;
        double pre = 1.0, post = 1.0, drive_c = 0.0;
        float out_gain = 1.0f;
        double feedback_base = 0.0;
    } blk_;
};

}  // namespace briskguitar
