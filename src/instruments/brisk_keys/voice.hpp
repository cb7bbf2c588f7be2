// The running BriskKeys keyboard of one track: 32 voices of additive piano
// partials, a waveguide clav string or the modes of a tine, reed, bar or rod;
// pedals and dampers, sympathetic strings, action noise and key-bed thump;
// and its own chain of body, lid, tone, phaser, tremolo or auto-pan, chorus
// and room.
//
// Everything is allocated when the state is made (off the audio thread);
// `process` and everything it calls allocates nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/midi.hpp"
#include "instruments/brisk_keys/model.hpp"
#include "instruments/brisk_keys/params.hpp"

namespace briskkeys {

inline constexpr std::size_t voice_count = 32;
inline constexpr std::size_t osc_max = 184;    // two per piano partial
inline constexpr std::size_t knock_max = 10;   // knock modes of the key bed
inline constexpr std::size_t sub_block = 128;  // frames rendered at a time
inline constexpr std::size_t symp_count = 24;

// Key lights of the keyboard view, one per MIDI note: bits 0..7 brightness,
// bit 8 the key is held, bit 9 the damper is down after the release, bit 10
// struck recently. Written after every block by the track rendered last.
inline constexpr std::uint16_t light_held = 1u << 8;
inline constexpr std::uint16_t light_damped = 1u << 9;
inline constexpr std::uint16_t light_struck = 1u << 10;
extern std::array<std::atomic<std::uint16_t>, 128> SHOWN;
// The sustain pedal as last rendered: 1 down, 0 up.
extern std::atomic<std::uint8_t> PEDAL;

// A bank of rotating phasors, one array per member (see kernels.hpp);
// `cap` is a multiple of 4 and the places past `count` up to the next
// multiple of 4 hold zeros.
template <std::size_t Cap>
struct Bank {
    static constexpr std::size_t cap = Cap;
    alignas(32) double re[cap];
    alignas(32) double im[cap];
    alignas(32) double c[cap];
    alignas(32) double s[cap];
    alignas(32) double gl[cap];
    alignas(32) double grc[cap];
    alignas(32) double grs[cap];
    double w[cap];  // rad per sample
    double decay_open[cap];
    double decay_damped[cap];
    std::uint16_t id[cap];  // 2n prompt and 2n + 1 aftersound of partial n; 1000 + i knock mode i
    std::size_t count = 0;

    void clear();
    // Zeros the spare places after `count`.
    void pad();
    // Removes the phasors that have died away (the last takes a removed one's place).
    void prune();
};

struct Wg {
    std::vector<float> line;  // a power of two long
    std::size_t write = 0;
    double delay = 100;  // read distance in samples
    std::array<double, 6> ap{};
    double lp = 0;
    double loop_gain = 0, loop_gain_target = 0, loop_gain_open = 0;
    double loss = 0.1, loss_target = 0.1, loss_open = 0.1;
    double exc_gain = 1;
};

struct Resonator {
    double re = 0, im = 0, w = 0, decay = 0, c = 0, s = 0, amp = 0;
};

struct Voice {
    Bank<osc_max> osc;
    Bank<12> knock;
    Wg wg;
    std::size_t wg_count = 0;
    double dispersion = 0;
    std::size_t allpass_count = 0;
    double pickup_delay = 0;
    double period = 0;  // samples per cycle of the unbent note
    std::vector<float> exc;
    std::size_t exc_len = 0, exc_pos = 0;
    std::array<Resonator, 6> modes{};
    std::size_t mode_count = 0;
    std::uint64_t serial = 0;
    double damp_blend = 0, bend_factor = 1, fade = 1, fade_step = 1, attack = 1, attack_step = 1;
    double mode_damp = 1, mode_damp_target = 1, drive = 1, bias = 0, norm = 1, dc_x1 = 0, dc_y1 = 0;
    double gain = 1, gain_step = 0, damper_time = 0.1;
    float pan_l = 0.7f, pan_r = 0.7f, level = 0, flash = 0;
    std::uint32_t quiet_blocks = 0;
    bool active = false, held = false, damped = false, no_damper = false;
    std::uint8_t pending_note = 0, pending_vel = 0, start_state = 2, note = 60;
    Model model = Model::Grand;
};

struct Symp {
    std::vector<float> line;
    std::size_t write = 0;
    double period = 0, y = 0, feedback = 0;
};

class BriskKeysState {
public:
    explicit BriskKeysState(std::uint32_t sample_rate);

    // Renders min(nl, nr) frames of the block's events into left and right,
    // adding to what they hold; applies every event, also those at or past
    // the block's end (after its audio).
    void process(const BriskKeysParams& p, const midi::Ev* events, std::size_t event_count, float* left,
                 std::size_t nl, float* right, std::size_t nr);
    void event(const midi::Ev& e, const BriskKeysParams& p);
    void note_off(std::uint8_t key, float mechanics);
    void start(std::size_t voice, std::uint8_t key, std::uint8_t velocity, const BriskKeysParams& p, bool retrigger);

    std::vector<Voice> voices;
    std::uint32_t sample_rate = 48000;
    std::uint64_t serial = 0;
    double bend = 0;  // semitones
    double mod_wheel = 0;
    bool sustain = false, soft = false;
    std::uint32_t rng = 0x2545F491u;
    bool idle = true;
    std::uint8_t body_model = 7;  // none loaded
    // The key lights of the last block.
    std::array<std::uint16_t, 128> lights{};

private:
    struct Setup;
    void damp(Voice& v);
    // The passes of `start`: what rings on from the note before (or a clean
    // start), the voice's own settings, the excitation, the action noise and
    // thump; then the piano's oscillators, knock modes and onset, the
    // clavinet's waveguide, or the modes of tine, reed, bar and rod.
    void start_reset(Voice& v, bool retrigger);
    void start_voice(Voice& v, std::uint8_t key, const BriskKeysParams& p, Model model, bool piano);
    void start_excitation(Voice& v, const BriskKeysParams& p, const HammerShape& h, Model model, bool piano,
                          double f0, double m, double pfrac);
    void start_noise(const BriskKeysParams& p, const HammerShape& h, Model model, bool piano, double r4);
    void start_piano(Voice& v, std::uint8_t key, const BriskKeysParams& p, const HammerShape& h, Model model,
                     double vel, double f0, double pfrac, double Bn, bool retrigger);
    void piano_oscillators(Voice& v, const BriskKeysParams& p, Model model, int strings, std::uint32_t& g, double k,
                           double f0, double sv, const HammerShape& h, double pfrac, double Bn, bool retrigger);
    void knock_modes(Voice& v, std::uint8_t key, const BriskKeysParams& p, const HammerShape& h, double o,
                     std::uint32_t& g, double Bn);
    void start_clav(Voice& v, const BriskKeysParams& p, double k, double f0, double m, double rb, bool retrigger);
    void start_modes(Voice& v, const BriskKeysParams& p, Model model, double k, double f0, double ra, double rb,
                     double rc);
    void render(const BriskKeysParams& p, const Setup& set, float* left, float* right, std::size_t n);
    // The passes of `render`: the voices (true if any is still active), the
    // body's model, the sub-block's coefficients; per sample the sympathetic
    // strings, the noise and thump (their sum returned), one channel's body,
    // lid, tone and phaser, the motion, the chorus and the room; then the
    // tiny states flushed.
    struct Coefs;
    bool run_voices(const BriskKeysParams& p, std::size_t n, double B);
    void follow_body_model(const BriskKeysParams& p);
    Coefs coefs(const Setup& set);
    [[gnu::always_inline]] inline void sympathetic(double& L, double& R, const Setup& set, double symp_a);
    [[gnu::always_inline]] inline double noise_thump(double a_noise);
    [[gnu::always_inline]] inline double body_tone(int c, double x, const Setup& set, const Coefs& k);
    [[gnu::always_inline]] inline void motion(double& L, double& R, double depth, double motion_step, bool autopan);
    [[gnu::always_inline]] inline void chorus(double& L, double& R, const Setup& set, std::size_t chorus_mask);
    [[gnu::always_inline]] inline void room(double& L, double& R, const Setup& set, const Coefs& k);
    void flush_states();
    void render_voice(Voice& v, std::size_t n, double B);
    void render_piano(Voice& v, std::size_t n, double B);
    void render_clav(Voice& v, std::size_t n, double B);
    void render_modes(Voice& v, std::size_t n, double B);
    void free_voice(Voice& v);
    void go_idle();
    void build_lights();

    // Action noise and thump.
    double noise_target = 0, noise_level = 0, noise_g = 0, noise_k = 1, noise_s1 = 0, noise_s2 = 0;
    double thump_re = 0, thump_im = 0, thump_c = 1, thump_s = 0;
    std::array<Symp, symp_count> symp_;
    double symp_ul = 0, symp_ur = 0;
    // One sub-block's voice sums and a voice's own output.
    std::array<double, sub_block> sum_l_{}, sum_r_{}, vl_{}, vr_{}, kl_{}, kr_{};
    // Oscillators set aside on a retrigger.
    std::array<std::uint16_t, osc_max> keep_id_{};
    std::array<double, osc_max> keep_re_{}, keep_im_{};
    // Notes whose steal fade ended, to start after the voices.
    struct Queued {
        std::uint8_t voice, note, vel, state;
    };
    std::array<Queued, voice_count> queued_{};
    std::size_t queued_count_ = 0;
    // Effects chain.
    struct Stage {
        double g = 0, k = 1, s1 = 0, s2 = 0;
    };
    std::array<std::array<Stage, 6>, 2> body_{};
    std::array<double, 6> body_gain_{};
    std::array<double, 2> lid_{}, tone_lo_{}, dc_x1_{}, dc_y1_{}, ph_fb_{};
    std::array<std::array<double, 4>, 2> ph_{};
    double phaser_phase = 0, motion_phase = 0, chorus_phase = 0;
    std::array<std::vector<float>, 2> chorus_;
    std::size_t chorus_write = 0;
    std::array<std::vector<float>, 8> room_;
    std::array<std::size_t, 8> room_w_{};
    std::array<double, 8> room_z_{};
    std::uint64_t quiet_frames = 0;
    double bark_ = 0;  // the record's bark, for the block
};

}  // namespace briskkeys
