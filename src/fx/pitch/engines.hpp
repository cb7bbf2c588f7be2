// The engines of the pitch effects: the pitch-synchronous grain shifter with
// its pitch tracker, the splice shifter, the phase vocoder, the four-point
// ring read they share and the dry-signal delay of their owners. All memory
// is allocated when an engine is made; running one allocates nothing.
//
// `make` runs off the audio thread and allocates; every other function runs
// on the audio thread and allocates, locks and blocks on nothing.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace fft {
class Real;
}

namespace fx_pitch {

// Four-point cubic (Catmull-Rom) read of a power-of-two ring at a fractional position.
double hermite(const float* ring, std::uint64_t mask, double pos);

// The dry path of a pitch effect: a stereo ring read a fixed number of samples back.
struct DryLine {
    std::vector<float> left, right;
    std::uint64_t mask = 0;
    std::uint64_t count = 0;

    // A ring of the smallest power of two not below `length` (at least 1).
    static DryLine make(std::size_t length);
    void push(float l, float r) {
        ++count;
        left[count & mask] = l;
        right[count & mask] = r;
    }
    std::pair<float, float> back(std::uint64_t delay) const {
        const std::uint64_t i = (count - delay) & mask;
        return {left[i], right[i]};
    }
    void clear();
};

// Pitch tracking of the grain shifter: a cumulative-mean-normalised
// difference function on a decimated copy of the mono sum, refined at the
// full rate.
struct Tracker {
    struct Section {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;
    };
    std::uint64_t D = 1;   // decimation factor
    double sd = 0.0;       // analysis rate
    std::uint64_t K = 0;   // lags of the lowest pitch the rings are sized for
    std::vector<float> dec;
    std::uint64_t dec_mask = 0, dec_count = 0;
    std::vector<float> full;
    std::uint64_t full_mask = 0, full_count = 0;
    std::vector<float> frame, diff, norm;
    std::array<double, 64> refine{};
    std::array<Section, 2> aa{};
    std::uint64_t phase = 0, hop = 8, hop_count = 0;
    std::uint64_t tau_min = 2, n = 2, c = 2;
    double gate = 0.0031622776601683794;  // -50 dBFS
    double period = 0.0, frequency = 0.0, clarity = 0.0;
    bool voiced = false;

    void clear();
    // One analysis of the newest decimated window (step of `Psola::input`).
    void analyse(double sr);
};

// Pitch-synchronous overlap-add shifter of a stereo signal.
class Psola {
public:
    // Everything allocated here, for a rate and the lowest pitch to look for.
    static Psola make(double sample_rate, double lowest_hz);
    // Clears the history, marks, grains and tracker; keeps the lowest pitch.
    void reset();
    // Listens for a new lowest pitch (latency and lag range follow) and resets.
    void set_lowest(double lowest_hz);
    // Consumes one stereo sample; true when a pitch analysis ran on it.
    bool input(float left, float right);
    // One output sample for the newest input, its pitch times `ratio`.
    std::pair<float, float> output(bool keep_formant, double ratio);

    double latency() const { return L_; }
    double longest_period() const { return Pmax_; }
    Tracker tracker;

private:
    struct Grain {
        double start = 0.0, centre = 0.0, rise = 1.0, fall = 1.0, rate = 1.0;
        bool active = false;
    };
    static constexpr std::size_t MARKS = 512;

    void place_marks();
    void push_mark(double m);
    double mark(std::size_t k) const { return marks_[(head_ + k) % MARKS]; }
    double mono(std::int64_t i) const;

    bool started_ = false;
    double s_ = 0.0;
    std::vector<float> left_, right_;
    std::array<double, MARKS> marks_{};
    std::size_t head_ = 0, count_ = 0;
    std::array<Grain, 32> grains_{};
    std::vector<double> corr_;
    double sr_ = 48000.0;
    std::uint64_t mask_ = 0;
    std::int64_t t_ = -1;
    double L_ = 0.0, Pmax_ = 0.0, Pmin_ = 0.0, U_ = 0.0;
};

// Low-latency shifter: a delay line read by two heads whose delay drifts by
// (1 - ratio) per sample, spliced at correlated jumps with a crossfade.
class Splice {
public:
    static Splice make(double sample_rate);
    void reset();
    std::pair<float, float> process(float left, float right, double ratio);
    // Jump in samples and correlation (0..1) of the best splice.
    std::pair<double, double> best_jump(bool up) const;

    double base_delay() const { return B_; }
    double delay(std::size_t head) const { return delay_[head]; }
    std::size_t active() const { return active_; }
    bool crossfading() const { return fading_; }
    double fade_length() const { return fade_len_; }

private:
    double score(std::int64_t d, std::int64_t o, bool up, std::uint64_t w, std::uint64_t step) const;

    std::vector<float> left_, right_, mono_;
    std::uint64_t mask_ = 0, count_ = 0;
    double Z_ = 0.0, Y_ = 0.0, B_ = 0.0, X_ = 0.0, Dmax_ = 0.0;
    std::uint64_t W_ = 0;
    std::array<double, 2> delay_{};
    std::size_t active_ = 0;
    double fade_pos_ = 0.0, fade_len_ = 1.0, rho_ = 0.0;
    bool fading_ = false;
};

// Short-time Fourier phase vocoder at 75 % overlap with peak-locked phases
// and an optional cepstral formant correction; left and right independent.
class Vocoder {
public:
    static Vocoder make(double sample_rate);
    Vocoder();
    Vocoder(Vocoder&&) noexcept;
    Vocoder& operator=(Vocoder&&) noexcept;
    ~Vocoder();
    void reset();
    std::pair<float, float> process(float left, float right, bool keep_formant, double ratio);
    std::size_t size() const { return N_; }

private:
    struct Track {
        std::uint64_t bin = 0;
        double rotation = 0.0;
    };
    void frame(std::size_t ch, bool keep_formant, double ratio);
    void envelope();

    std::size_t N_ = 0, hop_ = 0;
    std::unique_ptr<fft::Real> fft_;
    std::vector<float> window_;
    std::array<std::vector<float>, 2> in_, acc_, prev_phase_;
    std::uint64_t write_ = 0, hop_count_ = 0, read_ = 0;
    std::vector<std::complex<float>> X_, Y_;
    std::vector<float> mag_, inst_, env_;
    std::vector<std::uint64_t> peaks_;
    std::array<std::vector<Track>, 2> tracks_;
    std::vector<Track> building_;
    std::uint64_t J0_ = 8;
};

}  // namespace fx_pitch
