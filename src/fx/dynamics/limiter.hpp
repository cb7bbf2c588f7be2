// The mastering limiter: its settings, the look-ahead true-peak limiting
// core, and the running state with its colour, glue, punch, saturation,
// dither and metering stages.
//
// The running state is made off the audio thread (`make` or the constructor
// allocates everything); its `process` runs on the audio thread and
// allocates, locks and blocks on nothing. The timing, latency, gain and
// `true_peaks` functions allocate nothing; `tp_kernel`, the detector's
// tables and `true_peak_wide` settle on their first call, made when a
// channel or a state is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fx/common/master.hpp"
#include "fx/dynamics/limiter_params.hpp"
#include "sound/oversample.hpp"

namespace fx_master {

// Values derived from the settings for one chunk.
struct LimitTiming {
    std::uint64_t L = 8;  // look-ahead in samples, 8..1022
    std::uint64_t W = 9;  // window of the held minimum
    std::uint64_t u = 4, v = 5;
    double c_fast = 0.0, c_slow_release = 0.0, c_slow_attack = 0.0;
    bool slow = false;
};
LimitTiming limit_timing(const LimiterParams& p, double fs);

// Latency of the limiter in samples: look-ahead plus the detector's lag, plus the
// oversampler's round trip when the saturation stage runs.
std::uint64_t limiter_latency(const LimiterParams& p, std::uint32_t sample_rate);

// Kaiser-windowed sinc interpolator: 8 phases of TP_TAPS taps, each with unity
// gain at DC. Its length keeps it flat to within 0.05 dB up to 22.8 kHz at
// 48 kHz: white noise reaches up to the Nyquist frequency, and a shorter
// interpolator that rolls off sooner reads its peaks low. Phase 8 - i is
// phase i mirrored, so the detector forms each pair of phases from the even
// and odd halves of one: half the multiplies.
inline constexpr std::size_t TP_TAPS = 64;
// The detector's lag: it reports the peak between the samples TP_LAG + 1 and
// TP_LAG steps back.
inline constexpr std::size_t TP_LAG = TP_TAPS / 2 - 1;
using TpKernel = std::array<std::array<double, TP_TAPS>, 8>;
// How far under the ceiling the limiter holds the eight points of each step
// when it limits true peaks: 20 log10(cos(pi / 16)) dB, the most a
// band-limited signal rises between two points an eighth of a step apart.
inline constexpr double TP_GRID_DB = -0.16852121;
const TpKernel& tp_kernel();

// True peaks of a run, in single precision: for k < n, out[k] is the largest
// magnitude from the sample x[k + TP_LAG] up to the next one at phases 0..7 of
// the interpolator, x holding n + TP_TAPS - 1 samples (oldest first). `wide`
// takes the eight-wide path where the processor has one (the limiter does
// whenever it can); otherwise four at a time. Each value depends only on its
// window, never on n or where a run starts.
void true_peaks(const float* x, std::size_t n, float* out, bool wide);
// Whether the eight-wide path runs on this processor.
bool true_peak_wide();

// out[i] = e^x[i] for x[i] <= 0 (0 below -708 and for what is not a number),
// within two units in the last place: four at a time where the processor has
// fused multiply-adds (each value the same whatever n and its place), else
// the library's.
void exp_nonpositive(const double* x, std::size_t n, double* out, bool wide);

// Gain reduction in dB (<= 0) for a linear peak against the ceiling C (dB) with a knee (dB).
double limit_gain(double peak, double ceiling_db, double knee_db);

// One channel of the limiting core: peak detection and the gain follower.
struct LimitChannel {
    struct Entry {
        std::uint64_t n;
        double g;
    };
    // Monotone queue of window candidates, kept in a ring sized at creation (a power of two).
    std::vector<Entry> queue;
    std::size_t q_head = 0, q_size = 0;
    std::vector<double> ring1, ring2;
    // The last TP_TAPS - 1 samples, then room for a run of up to RUN more.
    std::vector<float> line;
    std::vector<float> peaks;  // RUN: the true peaks of the last run
    double fast = 0.0, slow = 0.0;
    double sum1 = 0.0, sum2 = 0.0;
    std::size_t i1 = 0, i2 = 0;                 // ring positions of sample next_n
    std::uint64_t next_n = ~std::uint64_t{0};  // none yet

    // Longest run `detect_run` takes at once.
    static constexpr std::size_t RUN = 1024;

    // A zeroed channel whose queue holds a window of up to `window` samples without growing.
    static LimitChannel make(std::size_t window = 4096);
    // Pushes a run of up to RUN samples; peaks[i] (in `peaks`) is the peak
    // (linear) between the samples TP_LAG + 1 and TP_LAG steps back from
    // x[i], or the first of them alone without `true_peak`.
    void detect_run(bool true_peak, const float* x, std::size_t n);
    // Pushes one sample and returns its peak as `detect_run` finds it.
    double detect(bool true_peak, double x);
    // Follows the reductions g[0 .. count - 1] (dB, <= 0) of the samples n0,
    // n0 + 1, ...; out[i] is the smoothed reduction after g[i] (dB, >= 0 but
    // for rounding). `out` may be `g`.
    void follow_run(const double* g, std::size_t count, std::uint64_t n0, const LimitTiming& t, double* out);
    void clear();
    // Takes the follower's state from another channel made for the same window.
    void take_follower(const LimitChannel& o);
    // Recomputes both running sums from the rings against drift.
    void resum(const LimitTiming& t);
};

struct LimiterState {
    static constexpr std::size_t DELAY = 1056;
    static_assert(DELAY > 1022 + TP_LAG, "the delay line holds the longest look-ahead and the detector's lag");
    static constexpr std::size_t CHUNK = 1024;

    std::vector<float> delay_l, delay_r;
    std::array<LimitChannel, 2> lim;
    // Fully linked channels reduce alike: while both followers have had the
    // same reductions since they were last cleared together, the left one
    // runs for both and the right one's follower state is not kept.
    bool twin = true;
    bool share_linked = true;  // whether they may (tests compare with both running)
    std::array<LimitChannel, 2> meter;
    // What bounds the meters' reading of an output window: the detector's
    // peak of the input window each output ends (delayed along with the
    // input), and per output the input sample and the gain it was given
    // (zero where the ceiling cut it), on lines like the meters' own.
    std::vector<float> peak_delay_l, peak_delay_r;  // DELAY each
    struct MeterLine {
        std::vector<float> x, gain, peak;  // TP_TAPS - 1 + CHUNK each
    };
    std::array<MeterLine, 2> meter_line;
    std::vector<float> meter_stats;       // per eight outputs: largest and least gain, largest input and peak
    std::uint64_t steady = 0;             // samples since the look-ahead changed or true peaks were off
    std::array<oversample::Oversampler, 2> os;
    std::vector<float> scratch_l, scratch_r;
    std::vector<double> reduce_l, reduce_r;  // CHUNK each: a chunk's reductions
    std::vector<double> gain_l, gain_r;      // CHUNK each: and the gains they come to
    std::vector<double> over;
    Loudness loudness;
    double fs = 48000.0;
    std::uint64_t write_index = 0;
    std::uint64_t n = 0;
    std::uint64_t L = 0;
    std::array<Bq, 6> colour{};  // left: high 700, low 700, high 11000; right the same
    Bq side_hp;
    double punch_fast = 0.0, punch_slow = 0.0;
    double glue_env = 0.0;
    std::array<std::uint32_t, 2> dither_gen{0x12345678u, 0x9ABCDEF1u};
    std::array<std::array<double, 5>, 2> shaping{};
    float last_tone = 0.0f, last_warmth = 0.0f, last_mono_bass = 0.0f;
    bool designed = false;
    std::uint32_t last_lufs_reset = 0;
    float reduction_db = 0.0f;  // published: deepest reduction of the last block (<= 0)
    float peak_db = -120.0f;    // published: output true peak of the last block

    // Allocates everything the state needs at the sample rate (off the audio thread).
    static LimiterState make(std::uint32_t sample_rate);
    // Processes n frames in place; allocates, frees and waits for nothing.
    void process(const LimiterParams& p, float* left, float* right, std::size_t frames);

private:
    struct Settings;
    void chunk(const LimiterParams& p, float* left, float* right, std::size_t frames, double& max_r,
               double& max_peak);
    // A chunk's passes, in order.
    static Settings settings(const LimiterParams& p);
    void follow_settings(const LimiterParams& p, const Settings& s, const LimitTiming& tm);
    void pre_stages(const Settings& s, const float* left, const float* right, std::size_t frames);
    void saturation(const Settings& s, std::size_t frames);
    // Returns whether both channels share the left one's reductions and gains.
    bool reductions(const Settings& s, const LimitTiming& tm, std::size_t frames);
    void gains(bool shared, std::size_t frames, double& max_r);
    void output(const Settings& s, bool shared, float* left, float* right, std::size_t frames);
    double dither(int ch, LimitDither d, double x);
    // The true peak of the chunk's output in one channel's meter, or `top` if
    // that is more; `bounded` lets windows that cannot reach `top` go.
    float meter_peak(std::size_t c, const float* out, std::size_t frames, float top, bool bounded);
};

}  // namespace fx_master
