// BriskAir's running state: eight voices of up to four section players,
// each player a bore of one or two delay lines blown by a jet, a reed or
// lips; note handling for solo (legato) and section playing, breath
// controllers and the sustain pedal; a two-band tone stage and a small room.
//
// The state is built for one sample rate off the audio thread, which
// allocates every line and buffer; `process` then runs on the audio thread
// and allocates nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/midi.hpp"
#include "instruments/brisk_air/params.hpp"

namespace briskair {

inline constexpr std::size_t voice_count = 8;
inline constexpr std::size_t player_count = 4;
inline constexpr std::size_t wave_points = 48;

// One player's bore: a main line, a second line (the jet's path or the
// conical bore's second part) and the filter and excitation states.
struct Tube {
    static constexpr std::size_t main_len = 8192;
    static constexpr std::size_t second_len = 4096;
    std::vector<float> line;    // main_len
    std::vector<float> second;  // second_len
    std::size_t pos = 0;
    std::size_t pos2 = 0;
    double loss = 0;       // loss filter state
    double dc_in = 0;      // DC blocker's previous input
    double dc_out = 0;     // DC blocker's previous output
    double dp1 = 0;        // lip pressure difference, one and two samples ago
    double dp2 = 0;
    double lip1 = 0;       // lip resonator's previous outputs
    double lip2 = 0;
    double opening = 0;    // jet deflection or reed/lip opening
    double follower = 0;   // envelope follower of the octave blend
    double out = 0;        // output filter state
    double out_prev = 0;   // output filter's previous output

    Tube();
    // Silences the lines and every state.
    void clear();
};

// The coefficients of a player, recomputed every 16 samples.
struct Coeffs {
    double len1 = 0;     // main line length in samples; 0 until first computed
    double len2 = 0;     // second line (jet line or the conical bore's second part)
    double loss = 0;     // loss pole
    double dc = 0;       // DC blocker pole
    double gain = 0;     // jet, reed or lip gain
    double shape = 0;    // jet offset or lips' rest opening
    double lip_c1 = 0;   // lip resonator coefficients
    double lip_c2 = 0;
    double out_c = 0;    // output filter coefficient
    double vib = 0;      // vibrato value at the update
    double b06 = 0;      // the player's breath to the powers 0.6, 1.5 and 0.5
    double b15 = 0;
    double bsq = 0;
};

struct Player {
    std::uint64_t tongue = 0;  // tongue countdown in samples
    double detune = 0;         // semitones
    double delay = 0;          // onset delay in samples
    double left = 0.7071;
    double right = 0.7071;
    double phase = 0;          // vibrato phase 0..1
    double rate = 1.0;         // vibrato rate factor
    double breath = 0;         // smoothed breath
    Coeffs k;
};

struct Voice {
    std::array<Tube, player_count> tubes;
    std::array<Player, player_count> players;
    bool active = false;
    bool held = false;
    bool sustained = false;
    std::uint8_t key = 0;
    double pitch = 60;
    double target = 60;
    double glide = 0;
    double vel_gain = 0;
    double level = 0;
    double attack = 0;
    double release = 0;
    double age = 0;
    double tongue = 0;
    double scoop = 0;
    double fall = 0;
    double pressure = 0;    // per-note pressure
    double note_pitch = 0;  // per-note pitch offset, semitones
    std::uint64_t stamp = 0;
    double peak = 0;
    std::uint64_t quiet = 0;

    Voice();
};

// The small room: two all-passes in series feeding four damped delay lines.
struct Room {
    std::array<std::vector<float>, 4> lines;
    std::vector<float> ap1;
    std::vector<float> ap2;
    std::size_t ap1_pos = 0;
    std::size_t ap2_pos = 0;
    std::array<std::size_t, 4> pos{};
    std::array<double, 4> damp{};

    explicit Room(double rate);
};

// What the last block showed, for the editor's views: each word is written
// whole by the audio thread and read whole, without a lock, by the GUI.
struct Published {
    std::atomic<float> breath{0};
    std::atomic<float> level{0};
    std::atomic<float> note{0};
    std::atomic<float> cents{0};
    std::atomic<float> mouth{0};
    std::array<std::atomic<float>, wave_points> wave{};
};
extern Published SHOWN;

// A copy of the published values; the key as a whole number, -1 when silent.
struct Shown {
    float breath = 0;
    float level = 0;
    std::int32_t note = 0;
    float cents = 0;
    float mouth = 0;
    std::array<float, wave_points> wave{};
};
Shown shown();

class BriskAirState {
public:
    // Builds every line and buffer for the rate (hertz).
    explicit BriskAirState(std::uint32_t sample_rate);

    // Applies one event (kind, data bytes and value of a `midi::Ev`).
    void event(std::uint8_t kind, std::uint8_t d1, std::uint8_t d2, float value, const BriskAirParams& params);

    // Renders min(nl, nr) frames into the buffers, adding to what they hold,
    // applying each event at its frame (events at or past the end after the
    // block), and publishes the block's values.
    void process(const BriskAirParams& params, const midi::Ev* events, std::size_t count, float* left,
                 std::size_t nl, float* right, std::size_t nr);

    // The sounding MIDI note of a key: transposed by octaves and folded into
    // the model's range.
    static double fold(std::int32_t octave, Wind model, std::uint8_t key);

    const Voice& voice(std::size_t i) const { return voices_[i]; }
    double pitch_bend() const { return bend_; }
    std::uint64_t clock() const { return clock_; }
    std::size_t held_keys() const { return stack_count_; }

private:
    struct Block;  // parameters of one block, read and clamped once

    void note_on(std::uint8_t key, std::uint8_t vel, const BriskAirParams& p);
    void note_off(std::uint8_t key, const BriskAirParams& p);
    void start(Voice& v, std::uint8_t key, double note, std::uint8_t vel, const BriskAirParams& p);
    void release(Voice& v, const BriskAirParams& p);
    std::uint32_t draw();
    void chunk(const Block& b, float* left, float* right, std::size_t len);
    void voice_sample(const Block& b, Voice& v, std::size_t index, double n, double growl, double flutter,
                      double& out_l, double& out_r);
    double voice_follow(const Block& b, Voice& v);
    void player_coeffs(const Block& b, const Voice& v, Player& pl, double br, double V);
    double bore_sample(const Block& b, Tube& tb, const Coeffs& k, double P, double bx, double N, double T,
                       double& opening);
    void voice_end(Voice& v, double sum_l, double sum_r, double& out_l, double& out_r);
    void finish_chunk(const Block& b, float* left, float* right, std::size_t len);
    void publish(const float* left, std::size_t nl, const float* right, std::size_t nr);

    double rate_;
    std::array<Voice, voice_count> voices_;
    std::array<std::uint8_t, 128> stack_{};  // Solo: keys held, oldest first
    std::size_t stack_count_ = 0;
    std::vector<float> mix_l_;
    std::vector<float> mix_r_;
    std::unique_ptr<Room> room_;
    std::uint64_t clock_ = 0;
    std::uint64_t idle_ = 0;
    bool breath_set_ = false;
    double breath_cc_ = 1.0;
    double bend_ = 0;
    double smooth_breath_ = 1.0;
    double pressure_ = 0;
    double mod_wheel_ = 0;
    bool sustain_ = false;
    std::uint32_t random_ = 0x5EEDA1B2u;
    // Shared sources and the output stage.
    double phase73_ = 0;
    double phase24_ = 0;
    double wander_ = 0;
    double lp2600_ = 0;
    double lp450_ = 0;
    std::array<double, 2> lp1_{};
    std::array<double, 2> lp2_{};
    std::array<double, 2> lp3_{};
    double level_ = 0;
    // Values of the last chunk that rendered voices.
    double shown_breath_ = 0;
    double shown_mouth_ = 0;
    double chunk_breath_ = 0;
    double chunk_mouth_ = 0;
};

}  // namespace briskair
