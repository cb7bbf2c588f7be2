// Settings of the parametric EQ: the one on every channel strip, and the EQ
// insert effect, which keeps the same record.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate. The designs allocate
// nothing. The running state is made off the audio thread (`make` or the
// constructor allocates everything); its `process`, `at_rest` and
// `pass_scaled` run on the audio thread and allocate, lock and block on
// nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/oversample.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace eq {

// What one band does. Stored in files by name.
enum class Kind : std::uint8_t {
    HighPass = 0,   // Butterworth high-pass, 12 to 48 dB per octave
    LowShelf = 1,   // low shelf, gain `db`
    Bell = 2,       // peaking bell, gain `db`, width `q`
    HighShelf = 3,  // high shelf, gain `db`
    LowPass = 4,    // Butterworth low-pass, 12 to 48 dB per octave
};

inline constexpr std::array<const char*, 5> kind_names{"HighPass", "LowShelf", "Bell", "HighShelf", "LowPass"};

struct Band {
    static constexpr const char* json_name = "Band";
    // A freshly made band is a flat bell; a member a file leaves out takes
    // this value.
    Kind kind = Kind::Bell;
    bool on = true;
    float hz = 1000.0f;  // centre, corner or shelf frequency
    float db = 0.0f;     // gain (shelves and bells only)
    float q = 0.9f;      // quality; the pass kinds use it only at 12 dB/oct
    // Steepness of the pass kinds: 0 or 1 = 12 dB/oct, 2 = 24, 3 = 36, 4 and above = 48.
    std::uint8_t slope = 1;

    bool operator==(const Band&) const = default;
};

// The eight bands of a new EQ. Presets address them by position:
// 0 high-pass, 1 low shelf, 2 to 5 bells, 6 high shelf, 7 low-pass.
std::vector<Band> default_bands();

struct Eq {
    static constexpr const char* json_name = "Eq";
    bool on = true;
    bool hq = true;  // run the filters at twice the sample rate
    std::vector<Band> bands = default_bands();
    float out_db = 0.0f;

    // The EQ of every new channel (tracks, buses, folders, master).
    static Eq defaults();
    bool operator==(const Eq&) const = default;
};

// ---------------------------------------------------------------- design

// An analog second-order prototype. Kinds: 0 bell, 1 low shelf, 2 high shelf,
// 3 low-pass, 4 and above high-pass. `w` is in radians per sample; `a` is the
// amplitude 10^(dB/40) for kinds 0 to 2 and the quality for the pass kinds.
struct Proto {
    std::int64_t kind = 0;
    double w = 0.0;
    double a = 1.0;
    double q = 0.707;
    // Squared magnitude of the analog response at angular frequency x.
    double mag2(double x) const;
};

// One biquad, a0 normalised to 1.
struct Section {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Bilinear transform, pre-warped so that `w` lands on itself.
Section bilinear(const Proto& p);
// Magnitude-matched design: impulse-invariant poles, zeros fitted to the
// analog magnitude at DC, Nyquist and the band frequency.
Section matched_direct(const Proto& p);
// The design used by the EQ for a prototype.
Section design(const Proto& p);

// Sections of one band at `rate`: one for shelves and bells, one to four for
// the pass kinds. Writes them to `out` and returns how many.
std::size_t band_sections(Kind kind, std::uint8_t slope, std::array<Section, 4>& out, double rate, double hz,
                          double db, double q);
// The same, appended to a list (for response graphs).
void band_sections(Kind kind, std::uint8_t slope, std::vector<Section>& sections, double rate, double hz, double db,
                   double q);

// ----------------------------------------------------------- running EQ

// The filters and smoothers of one band.
struct BandState {
    std::array<std::array<double, 8>, 2> mem{};  // per channel: four sections x (s1, s2)
    std::array<Section, 4> sec{};
    std::size_t count = 0;
    double f1 = 0.0, f2 = 0.0;  // frequency as octaves from 1 kHz, two smoothing stages
    double g1 = 0.0, g2 = 0.0;  // gain in dB
    double q1 = 0.9, q2 = 0.9;
    double fade = 0.0;          // pass bands: 0 bypassed .. 1 filtering
    std::uint8_t slope = 1;
    Kind kind = Kind::Bell;     // the kind the sections were designed for
    bool active = false;
};

// The running filters of one EQ. Made off the audio thread; `process` then
// neither allocates nor frees. Settings changes glide; an EQ with nothing to
// do passes its input through bit-exact.
struct EqState {
    static constexpr std::size_t MAX_BANDS = 32;  // bands past this are ignored
    static constexpr std::size_t CHUNK = 4096;    // frames per internal pass

    std::vector<BandState> bands;  // room for MAX_BANDS
    std::array<oversample::Oversampler, 2> os;
    std::vector<double> work_l, work_r;  // 2 * CHUNK
    std::vector<float> dry_l, dry_r;     // CHUNK
    std::array<std::array<float, 128>, 2> hist{};
    double out_gain = 1.0;
    double rate = 0.0;
    unsigned phase = 0;
    double wet = 0.0;
    bool fresh = true;
    bool rested = false;  // the bands' memories were cleared by an idle block, and nothing ran since
    // Whether the history is all +0, once looked at since it last moved.
    mutable bool hist_known = false, hist_zero = false;
    // The last block went through `pass_scaled`, which passed it, and
    // nothing was processed since.
    bool passing = false;

    static EqState make();
    // Equalises n frames in place.
    void process(const Eq& settings, float* left, float* right, std::size_t n, float sample_rate);
    // Whether `process` over a block of +0 samples would leave every
    // sample and this whole state as they are: the bands idle and already
    // cleared, nothing gliding, the history silent.
    bool at_rest(const Eq& settings, float sample_rate) const;
    // Where `process` would leave a block of n frames (at most CHUNK) as it
    // is, nothing to do and nothing gliding or fading out: does what it
    // does to this state over the block 0 + level * left[i] (and right),
    // which need not be written (its history keeps the last frames), and
    // true. False, with nothing changed, anywhere else. `unchanged`: the
    // settings and rate are those of the last call, and where that call
    // passed its block with nothing processed since, this one is not
    // looked at again (a pass leaves everything it looked at as it was).
    bool pass_scaled(const Eq& settings, float sample_rate, const float* left, const float* right, float level,
                     std::size_t n, bool unchanged = false);
    // Redesigns a band's sections from its current (second-stage) values.
    static void recompute(BandState& b, Kind kind, double rate);

private:
    void run(const Eq& settings, float* left, float* right, std::size_t n, double sr);
    // Nothing to do: unity output and every band off or flat, none gliding.
    bool idle(const Eq& settings, double out_target) const;
    // What `run` makes of the next block before looking at its samples:
    // nothing at all (no room made or no usable rate), a pass of a block
    // it has nothing to do with (idle under the plan it last ran, nothing
    // mixing in), or processing.
    enum class Next { Untouched, Passed, Processed };
    Next next(const Eq& settings, float sample_rate) const;
};

// The steady response in dB at `hz` of an EQ running at `sample_rate`:
// the sections the running state designs for the settings (at twice the
// rate in HQ), evaluated on the unit circle, and the output gain. What an
// editor draws; any thread, allocates nothing.
double response_db(const Eq& settings, double sample_rate, double hz);

void json_write(json::Out& o, const Band& v);
void json_read(json::In& in, Band& v);
// A built-in setting offered by the preset menus.
struct Preset {
    std::string category;
    std::string name;
    Eq settings;
};
// Sixteen base settings, each in eight variations (the bare name first).
std::vector<Preset> factory_presets();

void json_write(json::Out& o, const Eq& v);
void json_read(json::In& in, Eq& v);

}  // namespace eq
