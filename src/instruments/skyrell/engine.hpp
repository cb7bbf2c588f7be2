// Skyrell's running state: 24 voices of 16 slowly wandering harmonics and
// four shimmer partials, star particles above the playing notes, wind
// noise, and the fixed chain of cabin body, ice combs tuned to the last
// note, a ping-pong echo and the sky (a feedback delay network).
//
// The state is built for one sample rate off the audio thread, which
// allocates every line and buffer; `process` then runs on the audio thread,
// allocates nothing and takes no lock. After every block it publishes what
// is sounding into the process-wide display snapshot (`SHOWN`) that the
// editor reads through `shown`.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/midi.hpp"
#include "instruments/skyrell/params.hpp"

namespace skyrell {

inline constexpr std::size_t voice_count = 24;
inline constexpr std::size_t partial_count = 20;  // 16 harmonics, then 4 shimmer partials
inline constexpr std::size_t star_count = 32;
inline constexpr std::size_t shown_stars = 12;
inline constexpr std::size_t sub_block = 32;

// One period of a sine in 4096 steps, closed by entry 4096 (the period's end).
std::vector<float> sine_table();

// A slow random movement between two signed values, eased by a half cosine.
struct Mover {
    float from = 0;
    float to = 0;
    float phase = 0;  // 0..1
    float rate = 1;   // 0.6..1.4
};

struct Partial {
    Mover ripple;
    Mover drift;
    float phase = 0;  // cycles
    float amp = 0;
    float step = 0;  // amplitude change per sample
    float inc = 0;   // phase increment per sample
    float left = 0;  // pan gains
    float right = 0;
    float pan = 0;  // -1..1, fixed per note
};

struct Voice {
    std::array<Partial, partial_count> partials{};
    std::uint64_t serial = 0;  // note-on order; the lowest is the oldest voice
    float velocity = 0;        // 0..1
    float level = 0;           // envelope
    float bloom = 0;
    float age = 0;   // seconds since the note-on
    float gain = 0;  // of the last sub-block
    std::uint8_t note = 0;
    bool active = false;
    bool held = false;       // key down
    bool sustained = false;  // key up while the pedal is down
    bool released = false;
    bool fast = false;  // released with the fixed 4 ms time constant (taken for a new note)
};

struct Star {
    float phase1 = 0;
    float phase2 = 0;
    float inc1 = 0;
    float inc2 = 0;
    float level = 0;
    float level2 = 0.3f;  // the second partial's, relative
    float decay = 1;      // per sample
    float left = 0;
    float right = 0;
    float x = 0;  // display position, 0..1
    float y = 0;
    float start = 0;
    bool active = false;
};

// A circular line; the most recent write sits at `pos`.
struct Dl {
    std::vector<float> buf;
    std::size_t pos = 0;
    explicit Dl(std::size_t n = 4) : buf(n, 0.0f) {}
    // The value d samples before the most recent write (d >= 1, fractional:
    // linear between floor(d) and floor(d) + 1 samples back).
    float read(float d) const;
    void write(float x);
    void clear();
};

// An all-pass over a line of its length.
struct Ap {
    Dl line;
    float gain = 0;
    Ap(std::size_t n, float g) : line(n), gain(g) {}
    float run(float x);
};

// The voices that still count as sounding: in index order, the voices in
// [start, end) that are on and not taken for a new note.
struct IndexList {
    std::array<std::uint8_t, voice_count> items{};
    std::size_t size = 0;
    void push(std::uint8_t i) { items[size++] = i; }
};
IndexList live_voices(const std::array<Voice, voice_count>& voices, std::size_t start, std::size_t end);
// The lowest note-order stamp among the listed voices (at least one) and
// the index holding it; on equal stamps the earlier listed voice.
struct Oldest {
    std::uint64_t serial;
    std::uint8_t index;
};
Oldest oldest_voice(const std::array<Voice, voice_count>& voices, const IndexList& list);
// The notes of the voices that are on and not released, in voice order.
struct NoteList {
    std::array<std::uint8_t, voice_count> items{};
    std::size_t size = 0;
};
NoteList held_notes(const std::array<Voice, voice_count>& voices);

// The numbers of a record as the engine uses them: every number that is not
// finite replaced by its default.
struct Numbers {
    std::array<float, 21> v{};
    std::int32_t octave = 0;
    explicit Numbers(const SkyrellParams& p);
};

class SkyrellState {
public:
    // The state for a sample rate (below 8000 counts as 8000); allocates
    // every buffer.
    explicit SkyrellState(std::uint32_t sample_rate);

    // Adds the block's sound into the first min(nl, nr) frames of left and
    // right, applying the events (in frame order, by their offsets) at their
    // frames; publishes the display snapshot at the end.
    void process(const SkyrellParams& params, const midi::Ev* events, std::size_t count, float* left, std::size_t nl,
                 float* right, std::size_t nr);
    // Applies one event now.
    void event(const midi::Ev& e, const SkyrellParams& params);
    // Starts one star: at `note`, or (not at a note) above a held note.
    void spawn_star(const SkyrellParams& params, bool at_note, std::uint8_t note);

    bool asleep() const { return asleep_; }
    float rate() const { return rate_; }
    const std::array<Voice, voice_count>& voices() const { return voices_; }
    const std::vector<Star>& stars() const { return stars_; }

private:
    // Values of the record computed once per block.
    struct Block {
        float glow, ripple, shimmer, drift, stars, wind, width, sky, echo, bells, ice, cabin, touch, depth;
        float star_rate, attack_tc, release_tc, bloom_tc, fade, octave, stretch, pulse, drift_cents;
        float echo_fb, echo_target, ice_fb, sky_time, out_gain;
        std::array<float, 4> targets;  // echo, sky, ice, cabin
        std::array<float, 4> sky_gain;
    };
    Block block_values(const Numbers& k) const;
    void apply(const midi::Ev& e, const Numbers& k);
    void note_on(std::uint8_t note, std::uint8_t velocity, const Numbers& k);
    void release(Voice& v);
    void star(const Numbers& k, bool at_note, std::uint8_t note);
    void render(const Block& b, const Numbers& k, float* left, float* right, std::size_t len);
    void render_stars(std::size_t len);
    void render_voice(Voice& v, const Block& b, std::size_t len, float dt);
    void render_wind(const Block& b, std::size_t len, float dt, float gain_sum);
    void effects(const Block& b, std::size_t len, float& echo_in, float& ice_in);
    void fall_asleep();
    void publish() const;

    float draw();  // uniform in [0, 1)
    float signed_draw() { return 2.0f * draw() - 1.0f; }
    std::uint32_t next();
    void advance(Mover& m, float amount);
    float value(const Mover& m) const;
    float sine(float phase) const;

    float rate_;
    const float* table_;  // the shared sine table
    std::array<Voice, voice_count> voices_{};
    std::vector<Star> stars_;
    std::array<Dl, 6> combs_;  // left three, then right three
    std::array<Dl, 2> echo_;
    std::array<Ap, 4> echo_ap_;  // left pair, then right pair
    std::array<Dl, 4> sky_;
    std::array<float, 4> sky_delay_{};
    std::array<Ap, 2> diffusers_;
    std::vector<float> scratch_l_;
    std::vector<float> scratch_r_;
    std::uint64_t serial_ = 0;
    // Wind: one state-variable filter and one mover a side.
    std::array<float, 2> wind_p_{};
    std::array<float, 2> wind_q_{};
    std::array<Mover, 2> wind_move_{};
    std::array<float, 2> cabin_lp_{};
    std::array<float, 6> comb_period_{};
    std::array<float, 6> comb_damp_{};
    std::array<float, 4> echo_lp_{};  // left 2300 Hz, left 140 Hz, right 2300 Hz, right 140 Hz
    float echo_delay_ = 0;
    std::array<float, 4> sky_damp_{};
    std::array<float, 4> amounts_{};  // smoothed echo, sky, ice, cabin
    std::uint32_t rng_ = 0x20499CA6u;
    float bend_ = 0;
    float mod_ = 0;
    float last_note_ = 60;
    float wind_env_ = 0;
    float wind_level_ = 0;
    float silence_ = 0;
    std::array<float, 3> meters_{};  // echo, wind, ice
    bool pedal_ = false;
    bool asleep_ = true;
    bool snap_ = true;
    // Coefficients of the rate.
    float smooth_ = 0;     // 30 ms
    float cabin_coef_ = 0;
    float comb_coef_ = 0;
    float echo_hi_ = 0;  // 2300 Hz
    float echo_lo_ = 0;  // 140 Hz
    float sky_coef_ = 0;
};

// ------------------------------------------------------------- display snapshot

// The engine's display snapshot: 24 voice pairs (note or -1, level), 12
// star triples (x, y, brightness) and the echo, wind and ice meters; zero at
// program start. Written by whichever Skyrell state finished a block last.
inline constexpr std::size_t shown_size = 2 * voice_count + 3 * shown_stars + 3;
extern std::array<std::atomic<float>, shown_size> SHOWN;

struct Shown {
    struct VoiceEntry {
        std::int32_t note = 0;
        float level = 0;
    };
    struct StarEntry {
        float x = 0;
        float y = 0;
        float brightness = 0;
    };
    std::array<VoiceEntry, voice_count> voices{};
    std::array<StarEntry, shown_stars> stars{};
    float echo = 0;
    float wind = 0;
    float ice = 0;
};

// A cleaned copy of the snapshot: a note that is not a finite number at or
// above 0 reads as -1, any other value that is not finite as 0. Never blocks.
Shown shown();

}  // namespace skyrell

namespace skyrell_ui {

// The night scene's memory between frames, kept by the editor in the GUI
// toolkit's temporary memory under "skx-curtains" joined with its key: one
// curtain slot per voice slot of the snapshot.
struct Curtains {
    struct Slot {
        float note = -1;       // the note the slot shows; -1 before its first
        float brightness = 0;  // smoothed, as drawn
        float offset = 0;      // 0..100, picked when the slot takes a new note
        bool operator==(const Slot&) const = default;
    };
    std::vector<Slot> slots;
    double time = 0;  // the toolkit's clock at the last update, seconds
    bool operator==(const Curtains&) const = default;
};

// The record read back, or 24 fresh slots (and time 0) when there is none
// or its slot list does not hold one slot per voice.
Curtains curtains_or_fresh(const Curtains* stored);

}  // namespace skyrell_ui
