// Settings of the compressor: the one on every channel strip, and the
// compressor insert effect, which keeps the same record.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate. The running state is made
// off the audio thread (`make` allocates); `run`, `rebuild`, `bypass`,
// `settled` and `rest` run on the audio thread and allocate, lock and block
// on nothing. `static_gr`
// allocates nothing; the running state calls it on the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <vector>

#include "sound/oversample.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace comp {

// The compressor's character. Stored in files by name.
enum class Mode : std::uint8_t {
    Clean = 0,   // peak detection with a 10 ms hold, knee as set, no colour
    Vca = 1,     // 5 ms RMS detection, light saturation
    Bus = 2,     // 10 ms RMS, knee of at least 3 dB, program-dependent release
    Fet = 3,     // peak detection, feedback, fast attack, most saturation
    Opto = 4,    // 20 ms RMS, feedback, slow attack, wide knee, two-stage release
    VariMu = 5,  // 15 ms RMS, ratio grows with level, even harmonics
};

inline constexpr std::array<const char*, 6> mode_names{"Clean", "Vca", "Bus", "Fet", "Opto", "VariMu"};

// Members are in the order they are written. The initial values are those of
// a new channel strip's compressor (an insert added from the effect list is
// the same, switched on).
struct Comp {
    static constexpr const char* json_name = "Comp";
    bool on = false;
    Mode mode = Mode::Clean;
    float threshold_db = -18.0f;
    float ratio = 3.0f;            // below 1 acts as 1
    float knee_db = 6.0f;          // raised to the character's minimum
    float attack_ms = 10.0f;
    float release_ms = 120.0f;     // below 1 acts as 1
    bool auto_release = false;     // two-stage release
    float makeup_db = 0.0f;
    bool auto_gain = false;        // half the reduction at 0 dB as make-up
    float sc_hpf_hz = 0.0f;        // key high-pass; 0 or below = off
    float mix = 1.0f;              // wet share 0..1
    float drive = 0.0f;            // saturation 0..1
    bool stereo_link = true;       // link the channels' gain reduction
    std::optional<std::uint64_t> sidechain;  // track keying the detector; none = own input
    std::optional<std::uint8_t> sc_pad;      // pad on the key track
    float sc_lpf_hz = 0.0f;        // key low-pass; 0 or below = off
    bool sc_listen = false;        // hear the filtered key instead
    float input_db = 0.0f;         // -96 or below = silence
    float range_db = 60.0f;        // largest reduction; 60 or more = unlimited
    float lookahead_ms = 0.0f;     // 0..10
    float link = 1.0f;             // amount of linking 0..1 when stereo_link is set
    bool mid_side = false;
    float sc_bell_hz = 3000.0f;
    float sc_bell_db = 0.0f;       // below 0.05 in magnitude = off
    bool delta = false;            // output only what is removed

    // The compressor of every new channel.
    static Comp defaults();
    // The static curve: gain change in dB (0 or negative) at an input level in dB.
    double static_gr(double level_db) const;
    // The same curve read from the output side: the gain change g for which an
    // input at out_db - g comes out at out_db. A feedback detector hears the
    // compressed signal, so it reduces by this to give the drawn curve.
    // When slope is given it receives dg/d(out_db) there (0 or negative).
    double static_gr_at_output(double out_db, double* slope = nullptr) const;
    bool operator==(const Comp&) const = default;
};

// One entry of the compressor's meter history.
struct HistEntry {
    float in_db = -120.0f;
    float out_db = -120.0f;
    float gr_db = 0.0f;
};

// The running detector and gain of one compressor. Made off the audio thread;
// processing then neither allocates nor frees. Switching the compressor on
// or off crossfades with the unprocessed signal, so neither switch clicks or
// drops out; the look-ahead line rests silent while it is off.
struct CompState {
    static constexpr std::size_t RING = 4096;   // look-ahead line
    static constexpr std::size_t QUEUE = 8192;  // sliding-maximum queue
    static constexpr std::size_t CHUNK = 4096;  // frames per internal pass
    static constexpr std::size_t HIST = 64;
    static constexpr std::size_t RUN = 256;     // frames per pass of the detector and gain computer

    struct Peak {
        std::uint64_t at;
        double level;
    };
    struct Channel {
        std::vector<Peak> queue;  // QUEUE entries, used as a ring
        std::size_t q_head = 0, q_len = 0;
        std::vector<float> ring;  // RING
        double p1 = 0.0, p2 = 0.0;
        double ms = 0.0;
        double env = 0.0, slow = 0.0;
        double gain = 1.0;
        double dc_x = 0.0, dc_y = 0.0;
        std::array<double, 2> hp{}, lp{}, bell{};  // side-chain filter memories
    };
    struct Biquad {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    std::array<Channel, 2> ch;
    std::size_t write = 0;
    double avg_gr = 0.0;
    double rel_factor = -1.0, rel_ms = -1.0, rel_coef = 0.0;  // release coefficient and what it was made for
    double in_gain = 0.0, out_gain = 0.0;
    bool gains_set = false;
    Biquad hp, lp, bell;
    double hp_hz = -1.0, lp_hz = -1.0, bell_hz = -1.0, bell_db = 0.0;
    std::array<oversample::Oversampler, 4> os;  // wet left, wet right, dry left, dry right
    std::vector<double> work;                   // 4 * CHUNK: a twice-rate chunk per channel
    std::vector<float> dry_l, dry_r, gbuf;      // CHUNK each
    std::vector<float> bypass_l, bypass_r;      // CHUNK each: the input as it came
    std::array<HistEntry, HIST> history{};
    std::size_t history_len = 0;
    struct Event {
        std::size_t at;
        float in_peak;
        float gr;
    };
    std::array<Event, HIST> events{};
    std::size_t event_len = 0;
    double rate = 0.0;
    std::uint64_t counter = 0;
    std::uint64_t countdown = 0;
    float acc_in = 0.0f, acc_out = 0.0f, acc_gr = 0.0f;
    double fade = 0.0;   // 0 bypassed .. 1 compressing
    bool fresh = true;
    std::uint64_t still = 0;  // frames of silent input the look-ahead line took in a row

    float gain_reduction_db = 0.0f;  // deepest reduction of the last block, 0 or negative

    static CompState make();
    // Compresses n frames in place, detecting on the key pair when given
    // (key blocks as long as the audio blocks).
    void process_keyed(const Comp& settings, float* left, float* right, std::size_t n, const float* key_left,
                       const float* key_right, float sample_rate);
    // The meter history of the last block.
    std::size_t history_size() const { return history_len; }
    // Whether blocks of silent input, without a key or with a silent one,
    // would now change nothing but what `rest` moves on: the look-ahead line
    // holds silence, the detector and its filters read silence, the gains
    // stand at their settings and the oversamplers and meters hold nothing.
    // The output of such a block is silence.
    bool settled(const Comp& settings, float sample_rate) const;
    // In place of `process_keyed` on n frames of silence once `settled` says
    // so: the line's write position, the sample counter, the peak hold and
    // the meters' count move on, and the envelopes, the average reduction
    // and the release it sets die away, all as processing would move them.
    // The meter history of rested frames is left out. `keyed`: the blocks
    // would be processed with a (silent) key, which takes a feedback
    // character's detector off its own output, as `process_keyed` does.
    void rest(const Comp& settings, std::size_t n, float sample_rate, bool keyed = false);
    // Switched off and left at rest by its last block (faded out, the
    // envelopes and the reduction cleared): processing would do nothing.
    bool at_rest(const Comp& settings) const {
        return !settings.on && fade == 0.0 && fresh && gain_reduction_db == 0.0f;
    }

private:
    void run(const Comp& s, float* left, float* right, std::size_t n, const float* kl, const float* kr, double sr);
    // The passes of a block that run once per block, around its runs of samples.
    bool key_filters(const Comp& s, double sr);
    void recover();
    void finish(const Comp& s, double bias, double k, double share, float deepest, float* left, float* right, std::size_t n,
                double sr);
    void cross_fade(bool active, float* left, float* right, std::size_t n, double sr);
    void settle();
    void rebuild(double sr);
    void bypass();
};

// A built-in setting offered by the preset menus.
struct Preset {
    std::string category;
    std::string name;
    Comp settings;
};
// The 24 built-in compressor settings.
std::vector<Preset> factory_presets();

void json_write(json::Out& o, const Comp& v);
void json_read(json::In& in, Comp& v);

}  // namespace comp
