// The running pedal: shared machinery and every pedal kind's signal path.
#include <algorithm>
#include <cmath>

#include "fx/synthfx.hpp"

namespace synthfx {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TAU = 2.0 * PI;

// NaN fails the first comparison and becomes 0, so the result can be used in an index or an
// exponent without a further test.
inline double clamp01(double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }
inline double frac(double x) {
    // For a tiny negative x the subtraction can round up to exactly 1.0, which the range test
    // turns into 0 so that a phase stays below 1.
    const double f = x - std::floor(x);
    return f >= 0.0 && f < 1.0 ? f : 0.0;  // also a phase that is not a number restarts
}
// Splits 0..1 into count equal bins. With count 5, 0.25 gives floor(1.25) = 1; 1.0 would give 5
// and is held at 4, the last entry.
inline std::size_t pick(double v, std::size_t count) {
    return std::min(static_cast<std::size_t>(std::floor(clamp01(v) * static_cast<double>(count))), count - 1);
}
inline double sq(double x) { return x * x; }

// tanh(g x) / tanh(g), kept finite where tanh(g) reaches 0 (the limit there is x).
inline double shaped(double x, double g) {
    if (std::fabs(g) < 1e-6) g = 1e-6;
    return std::tanh(g * x) / std::tanh(g);
}

// Knobs beyond their range would take the state-variable filters' damping
// below zero, where they grow without bound; the least damping is kept
// under what the knobs' own range reaches.
constexpr double MIN_DAMPING = 0.05;

// Intervals in semitones, chosen by knob a; the last index is count - 1, so the counts passed to
// pick must match these array sizes.
constexpr int ice_steps[6] = {-12, 5, 7, 12, 19, 24};
constexpr int whammy_steps[9] = {-24, -12, -7, -5, 0, 5, 7, 12, 24};
// Slice lengths in beats, where a beat is a quarter note: 1/4, 1/8, 1/8 triplet, 1/16, 1/16
// triplet, 1/32.
constexpr double stutter_beats[6] = {1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};
// Base delays in seconds of the four allpasses in the Ice chain. Their greatest stretched length
// has to fit the buffers that make allocates.
constexpr double ice_times[4] = {0.011, 0.018, 0.025, 0.032};
// Semitones above the root for the three delay taps of the Resonator; the rows are octaves,
// fifths, major and minor seventh.
constexpr double chords[4][3] = {{0, 12, 24}, {0, 7, 12}, {0, 4, 7}, {0, 3, 10}};

// One cabinet as filter settings: a high-pass, two peaks with gains in dB, and a low-pass.
// Frequencies are in Hz. design_cabinet adds the tone shelf, which is not part of the voice.
struct CabVoice {
    double hp, hp_q;
    double p1f, p1q, p1g;
    double p2f, p2q, p2g;
    double lp, lp_q;
};
constexpr CabVoice cabinets[5] = {
    {80, 0.7, 110, 1.0, 3, 2200, 1.2, 4, 5500, 0.75},  {90, 0.7, 130, 1.0, 2, 1600, 1.5, 5, 4800, 0.8},
    {70, 0.7, 100, 0.9, 5, 500, 1.5, -4, 5000, 0.9},   {45, 0.7, 80, 0.9, 4, 800, 1.0, -3, 3500, 0.75},
    {400, 0.8, 1500, 0.8, 6, 3000, 1.0, 2, 3200, 0.9},
};

enum class Rbj { Low, High, Peak, Shelf };

// Builds a section from the well-known audio EQ cookbook formulas. gain_db matters for Peak and
// Shelf; Low and High ignore it. The clamp needs 0.45 * fs to be at least 10, and q must not be
// zero.
Biquad rbj(Rbj type, double f, double q, double gain_db, double fs) {
    f = std::clamp(f, 10.0, 0.45 * fs);
    const double w = TAU * f / fs;
    const double cw = std::cos(w), sw = std::sin(w);
    const double alpha = sw / (2.0 * q);
    // A is the square root of the linear gain, hence 40 and not 20: the peak formulas multiply by
    // A above and divide by A below, which gives A squared at the centre.
    const double A = std::pow(10.0, gain_db / 40.0);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
        case Rbj::Low:
            b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2;
            a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
            break;
        case Rbj::High:
            b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2;
            a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
            break;
        case Rbj::Peak:
            b0 = 1 + alpha * A, b1 = -2 * cw, b2 = 1 - alpha * A;
            a0 = 1 + alpha / A, a1 = -2 * cw, a2 = 1 - alpha / A;
            break;
        case Rbj::Shelf: {
            const double r = 2 * std::sqrt(A) * alpha;
            b0 = A * ((A + 1) + (A - 1) * cw + r);
            b1 = -2 * A * ((A - 1) + (A + 1) * cw);
            b2 = A * ((A + 1) + (A - 1) * cw - r);
            a0 = (A + 1) - (A - 1) * cw + r;
            a1 = 2 * ((A - 1) - (A + 1) * cw);
            a2 = (A + 1) - (A - 1) * cw - r;
            break;
        }
    }
    Biquad s;
    // run has no a0 term, so all the coefficients are divided by it here.
    s.b0 = b0 / a0, s.b1 = b1 / a0, s.b2 = b2 / a0, s.a1 = a1 / a0, s.a2 = a2 / a0;
    return s;
}

// The new output is tested before it enters the history. Otherwise one NaN or infinity would feed
// back through y1 and y2 for good; clearing the section costs one silent sample and lets it
// recover.
inline double run(Biquad& s, double x) {
    const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
    if (!std::isfinite(y)) {
        s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
        return 0.0;
    }
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// Sets decayed values to exact zero before they reach the subnormal range, where arithmetic can be
// much slower, and clears a state that is no longer finite.
inline void flush(double& m) {
    if (!std::isfinite(m) || std::fabs(m) < 1e-30) m = 0.0;
}

}  // namespace

PedalState PedalState::make(double sample_rate) {
    PedalState s;
    s.fs_ = sample_rate;
    // 2.1 seconds covers the longest delays used: Reverse reaches 2 * 0.9 = 1.8 s, TapeEcho about
    // 1.63 s, and a Stutter slice is capped at 1.8 s. Raising one of those ranges means raising
    // this too.
    const double want = std::floor(sample_rate * 2.1);
    const std::size_t len = want > 4.0 ? static_cast<std::size_t>(want) : 4;
    for (int c = 0; c < 2; ++c) {
        s.line_[c] = Line::make(len);
        s.shift_[c] = Shifter::make();
        // Ice needs at most (0.032 + 0.0013) * 1.5 = 0.05 s within the knob range, so 0.06 s
        // leaves some room.
        const double ap = std::floor(0.06 * sample_rate);
        for (auto& a : s.ap_[c]) a = Ap::make(ap > 2.0 ? static_cast<std::size_t>(ap) : 2);
    }
    return s;
}

// Clears the audio memories and sets the smoothed knobs straight to their targets, so a new kind
// starts without gliding from the old settings. It writes into the existing buffers and does not
// resize them. The phases p_ and q_, the rotor speeds and phases, the slice counter and the random
// state carry on.
void PedalState::reset(const Pedal& p) {
    for (int c = 0; c < 2; ++c) {
        line_[c].clear();
        shift_[c].line.clear();
        shift_[c].phase = 0.0;
        for (auto& a : ap_[c]) std::fill(a.samples.begin(), a.samples.end(), 0.0f);
        svf_band_[c] = svf_low_[c] = 0.0;
        for (auto& s : cab_[c]) s = Biquad{};
        for (double& m : mem_[c]) m = 0.0;
        held_[c] = 0.0;
    }
    // With no cabinet index recorded, the next Cabinet block must design its filters again, as the
    // coefficients were just zeroed.
    cab_idx_.reset();
    cab_step_ = 0;
    wow_ = 0.0;
    env_ = 0.0;
    hold_count_ = 0.0;
    sa_ = p.a;
    sb_ = p.b;
    sc_ = p.c;
    st_repeating_ = false;
    // Full gain and armed: sound passes until the envelope first crosses the threshold, and that
    // crossing starts the first swell.
    swell_gain_ = 1.0;
    swell_armed_ = true;
    kind_ = p.kind;
}

// A xorshift generator: zero maps to zero, so rng_ must never start at 0. The top 53 bits divided
// by 2^53 fit a double exactly and give a value from 0 up to but not including 1.
double PedalState::next_random() {
    std::uint64_t x = rng_;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    rng_ = x;
    return static_cast<double>(x >> 11) / 9007199254740992.0;
}

// Moves p_ on by one sample and returns it. n is the sample's index within the block and counts
// only when a beat position is present; rate is in Hz and is ignored while sync is on.
double PedalState::advance_lfo(const Pedal& p, double rate, double div_beats, double tempo, std::size_t n) {
    if (p.sync) {
        // With a beat position the phase is computed afresh, not accumulated, so it follows jumps
        // in the song and cannot drift. At beat 5 with a division of 4 beats, 5 / 4 = 1.25 gives
        // phase 0.25. Without one the phase runs freely at tempo speed: 120 bpm and 1 beat make 2
        // Hz.
        if (beat)
            p_ = frac((*beat + static_cast<double>(n) / fs_ * tempo / 60.0) / div_beats);
        else
            p_ = frac(p_ + tempo / 60.0 / div_beats / fs_);
    } else {
        p_ = frac(p_ + rate / fs_);
    }
    return p_;
}

// Computes the five sections once and copies them to both channels. The index and step are stored
// as the key that process compares to decide whether a new design is needed.
void PedalState::design_cabinet(std::size_t idx, int step, double tone) {
    cab_idx_ = idx;
    cab_step_ = step;
    const CabVoice& c = cabinets[idx];
    const double fs = fs_;
    Biquad d[5] = {
        rbj(Rbj::High, c.hp, c.hp_q, 0, fs),
        rbj(Rbj::Peak, c.p1f, c.p1q, c.p1g, fs),
        rbj(Rbj::Peak, c.p2f, c.p2q, c.p2g, fs),
        rbj(Rbj::Low, c.lp, c.lp_q, 0, fs),
        rbj(Rbj::Shelf, std::min(0.45 * fs, 3000.0), 1.0 / 1.414, (tone - 0.5) * 12.0, fs),
    };
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < 5; ++s) {
            // Only coefficients are copied. The history x1, x2, y1, y2 stays, so turning the tone
            // knob while sound plays does not restart the filters from silence.
            Biquad& b = cab_[ch][s];
            b.b0 = d[s].b0, b.b1 = d[s].b1, b.b2 = d[s].b2, b.a1 = d[s].a1, b.a2 = d[s].a2;
        }
}

// Runs the pedals in series on the same two buffers. Pedal i uses state i, and pedals beyond the
// number of states are skipped.
void process_board(const std::vector<Pedal>& board, PedalState* states, std::size_t state_count, float* left,
                   float* right, std::size_t n, float amount, double tempo) {
    const std::size_t count = std::min(board.size(), state_count);
    for (std::size_t i = 0; i < count; ++i) states[i].process(board[i], left, right, n, amount, tempo);
}

void PedalState::process(const Pedal& pedal, float* left, float* right, std::size_t n, float amount, double tempo) {
    if (line_[0].samples.empty()) return;  // a state that was never made passes the block
    // Comes before the on test, so a pedal whose kind changes while it is off is already cleared
    // when it is switched on.
    if (!kind_ || *kind_ != pedal.kind) reset(pedal);
    // An off pedal leaves the audio and its state untouched; delay lines and envelopes resume
    // where they stopped.
    if (!pedal.on) return;

    const double fs = fs_;
    if (!std::isfinite(tempo)) tempo = 120.0;
    // The wet share is clamped after the product, and a NaN from either factor becomes 0, which
    // leaves the dry signal.
    double m = static_cast<double>(pedal.mix) * static_cast<double>(amount);
    m = m > 0.0 ? (m < 1.0 ? m : 1.0) : 0.0;
    // Per-sample share of a one-pole glide with a time constant of 30 ms, used for the three knobs
    // so that a jump in a setting does not click.
    const double s = 1.0 - std::exp(-1.0 / (0.03 * fs));
    const double spb = 60.0 / std::max(tempo, 20.0);
    // The division comes from the target knob, not the smoothed one, so a change of division takes
    // effect at once and does not sweep through those in between.
    const double div = sync_division(pedal.a).beats;
    const PedalKind kind = pedal.kind;

    // The filters are designed at most once per block, since the trigonometry is too costly per
    // sample. Tone is compared in steps of 1/20, so a glide from 0.50 to 0.60 passes from step 10
    // to 12 and causes two or so redesigns.
    if (kind == PedalKind::Cabinet) {
        const std::size_t idx = pick(sa_, 5);
        const double st = std::round(sb_ * 20.0);
        // The limits come before the cast because converting a value outside the range of int is
        // undefined.
        const int step = std::isfinite(st) ? static_cast<int>(std::clamp(st, -1e6, 1e6)) : 0;
        if (!cab_idx_ || *cab_idx_ != idx || cab_step_ != step) design_cabinet(idx, step, sb_);
    }
    if (n == 0) return;

    const double ta = pedal.a, tb = pedal.b, tc = pedal.c;
    // One-pole coefficient of a low-pass at f Hz.
    auto kf = [fs](double f) { return 1.0 - std::exp(-TAU * std::min(f, 0.45 * fs) / fs); };
    // Updates the low-pass memory and returns it, so x - onepole(m, x, k) is the matching
    // high-pass. Each filter needs a memory slot of its own, and each call advances it by one
    // sample.
    auto onepole = [](double& y, double x, double k) { return y += k * (x - y); };
    // Coefficient of a first-order allpass at f Hz.
    auto apc = [fs](double f) {
        // The coefficient gives the allpass a quarter-cycle shift at f. The cap at 0.45 of the
        // sample rate keeps the tangent away from its pole at half the rate.
        const double t = std::tan(PI * std::min(f, 0.45 * fs) / fs);
        return (t - 1.0) / (t + 1.0);
    };
    // Passes every frequency at equal level and changes only phase, using one stored value. st
    // must be updated after y, as the new state contains the new output.
    auto ap1 = [](double& st, double x, double c) {
        const double y = c * x + st;
        st = x - c * y;
        return y;
    };

    // Fixed coefficients used by several kinds.
    const double k20 = kf(20), k30 = kf(30), k60 = kf(60), k80 = kf(80), k90 = kf(90), k250 = kf(250),
                 k800 = kf(800), k900 = kf(900), k1300 = kf(1300), k5000 = kf(5000), k9000 = kf(9000),
                 k400 = kf(400), k6 = kf(6), k300 = kf(300), k8 = kf(8), t16 = std::tanh(1.6);

    for (std::size_t i = 0; i < n; ++i) {
        // Runs for each sample before the switch, so the kinds below read smoothed knobs. The
        // values are not clamped here; the kinds that need a bounded knob do it themselves.
        sa_ += s * (ta - sa_);
        sb_ += s * (tb - sb_);
        sc_ += s * (tc - sc_);
        const double a = sa_, b = sb_, c = sc_;
        // Copies the input before anything is written, because left and right are also the output
        // and the final mix still needs the dry signal.
        const double x[2] = {left[i], right[i]};
        // Wet starts as the input, which is what Stutter passes on while no repeat is playing.
        double wet[2] = {x[0], x[1]};

        switch (kind) {
            case PedalKind::Fuzz: {
                const double k = 2.0 * std::pow(200.0, a);
                // Scales the output so that a level of 0.3 stays near 0.3 as the drive k rises
                // from 2 to 400; without it the drive knob would mostly act as a volume knob.
                const double makeup = 0.3 / std::tanh(0.3 * k);
                const double level = std::pow(10.0, (24.0 * c - 18.0) / 20.0);
                const double t08 = std::tanh(0.08);
                for (int ch = 0; ch < 2; ++ch) {
                    double* mm = mem_[ch];
                    const double h = x[ch] - onepole(mm[0], x[ch], k60);
                    // The 0.08 offset makes the clipping uneven between the two halves of the
                    // wave, which adds even harmonics. Subtracting tanh(0.08) keeps silence at
                    // zero.
                    const double s1 = std::tanh(k * h + 0.08) - t08;
                    const double y = makeup * std::tanh(1.6 * s1) / t16;
                    const double l9 = onepole(mm[1], y, k900);
                    const double l13 = onepole(mm[2], y, k1300);
                    // Knob b fades from the part below 900 Hz to the part above 1300 Hz, so the
                    // middle setting has a dip between them. Knob c at 0.75 gives 0 dB in level.
                    wet[ch] = level * ((1.0 - b) * l9 + b * 1.4 * (y - l13)) * 1.6;
                }
                break;
            }
            case PedalKind::OctaFuzz: {
                const double k = 2.0 * std::pow(100.0, a);
                const double makeup = 0.3 / std::tanh(0.3 * k);
                const double kt = kf(800.0 * std::pow(10.0, c));
                for (int ch = 0; ch < 2; ++ch) {
                    double* mm = mem_[ch];
                    const double h = x[ch] - onepole(mm[0], x[ch], k80);
                    // Full-wave rectifying makes both halves of a wave positive and so doubles its
                    // frequency, an octave up. Knob b fades from the plain signal to the rectified
                    // one.
                    const double r = (1.0 - b) * h + b * 2.0 * std::fabs(h);
                    // Rectifying adds a constant offset, which would push the clipper to one side;
                    // the 30 Hz high-pass removes it first.
                    const double u = r - onepole(mm[1], r, k30);
                    wet[ch] = 1.4 * onepole(mm[2], makeup * std::tanh(k * u), kt);
                }
                break;
            }
            case PedalKind::Tube: {
                const double d = 1.0 + 30.0 * a * a;
                // Dividing by d makes the bias inside the tanh d * beta = 1.2 * b, so the drive
                // knob does not move the working point on the curve.
                const double beta = 1.2 * b / d;
                const double tb0 = std::tanh(d * beta);
                // Half the output distance between inputs of +0.3 and -0.3. Dividing 0.3 by it
                // keeps such a signal at about the same level for any drive and bias; the floor of
                // 0.001 limits the gain where the curve is nearly flat.
                const double swing =
                    0.5 * ((std::tanh(d * (beta + 0.3)) - tb0) - (std::tanh(d * (beta - 0.3)) - tb0));
                const double norm = 0.3 / std::max(swing, 0.001);
                const double kt = kf(2000.0 * std::pow(10.0, c));
                for (int ch = 0; ch < 2; ++ch) {
                    double* mm = mem_[ch];
                    double y = (std::tanh(d * (beta + x[ch])) - tb0) * norm;
                    // Uneven clipping leaves an offset that varies with the signal, and this 20 Hz
                    // high-pass takes it out.
                    y -= onepole(mm[0], y, k20);
                    wet[ch] = onepole(mm[1], y, kt);
                }
                break;
            }
            case PedalKind::LoFi: {
                // Hold length in samples, from 1 to 41 over the knob's range; it need not be
                // whole.
                const double H = 1.0 + 40.0 * b * b;
                hold_count_ += 1.0;
                if (hold_count_ >= H) {
                    // Steps of 1 / q across -1..1 make 2q levels. At a = 0, q is 2048, which is
                    // 4096 levels or 12 bits; at a = 1, q is 2, which is 2 bits.
                    const double q = std::pow(2.0, 11.0 - 10.0 * a);
                    for (int ch = 0; ch < 2; ++ch) held_[ch] = std::round(x[ch] * q) / q;
                    // Subtracting H instead of clearing the counter keeps the fraction, so a hold
                    // of 2.5 samples alternates between 2 and 3.
                    hold_count_ -= H;
                    if (!(hold_count_ < H)) hold_count_ = 0.0;  // a hold length that is not a number
                }
                const double u = next_random();
                // One random value serves both channels, so the noise sits in the centre. It is
                // added before the low-pass and darkens with it.
                const double noise = c * (u - 0.5) * 0.004;
                const double kt = kf(18000.0 * std::pow(0.08, c));
                for (int ch = 0; ch < 2; ++ch) wet[ch] = onepole(mem_[ch][0], held_[ch] + noise, kt);
                break;
            }
            case PedalKind::EnvFilter: {
                const double in = (std::fabs(x[0]) + std::fabs(x[1])) * 0.5;
                // Rises quickly with the 400 Hz coefficient and falls slowly with the 6 Hz one.
                // Both channels share this envelope, so their cutoffs move together.
                env_ += (in > env_ ? k400 : k6) * (in - env_);
                const double damp = std::max(2.0 - 1.9 * b, MIN_DAMPING);
                const double base = 700.0 * c + 150.0;
                // The sweep is limited to 6 octaves above the base, so a loud input cannot make
                // the power overflow.
                const double f = base * std::pow(2.0, std::min((30.0 * a + 2.0) * env_, 6.0));
                const double g = std::tan(PI * std::clamp(f, 10.0, 0.45 * fs) / fs);
                for (int ch = 0; ch < 2; ++ch) {
                    double band, low;
                    // Set to silence first because the continue below leaves the loop before an
                    // output is stored.
                    wet[ch] = 0.0;
                    const double a1 = 1.0 / (1.0 + g * (g + damp)), a2 = g * a1, a3 = g * a2;
                    const double w = x[ch] - svf_low_[ch];
                    band = a1 * svf_band_[ch] + a2 * w;
                    low = svf_low_[ch] + a2 * svf_band_[ch] + a3 * w;
                    // Trapezoidal integrator update: the new state is twice the new output minus
                    // the old state. Both values are tested before they are stored, so a bad
                    // sample clears the filter and does not lodge in it.
                    const double nb = 2 * band - svf_band_[ch], nl = 2 * low - svf_low_[ch];
                    if (!std::isfinite(nb) || !std::isfinite(nl)) {
                        svf_band_[ch] = svf_low_[ch] = 0.0;
                        continue;
                    }
                    svf_band_[ch] = nb;
                    svf_low_[ch] = nl;
                    wet[ch] = 0.7 * low + 0.6 * band;
                }
                break;
            }
            case PedalKind::AutoFilter: {
                const double p = advance_lfo(pedal, 0.05 * std::pow(160.0, clamp01(a)), div, tempo, i);
                const double damp = std::max(2.0 - 1.85 * c, MIN_DAMPING);
                const double depth = 5.0 * b;
                for (int ch = 0; ch < 2; ++ch) {
                    // The right channel runs a quarter cycle ahead, which makes the sweep move
                    // across the stereo field. The phase may exceed 1 here, as the sine repeats.
                    const double ph = ch == 0 ? p : p + 0.25;
                    // The sweep starts at 600 * 2^-0.5 = 424 Hz and covers 5 * b octaves, so full
                    // depth peaks near 13.6 kHz.
                    const double f = 600.0 * std::pow(2.0, depth * (0.5 * std::sin(TAU * ph) + 0.5) - 0.5);
                    const double g = std::tan(PI * std::clamp(f, 10.0, 0.45 * fs) / fs);
                    const double a1 = 1.0 / (1.0 + g * (g + damp)), a2 = g * a1, a3 = g * a2;
                    const double w = x[ch] - svf_low_[ch];
                    const double band = a1 * svf_band_[ch] + a2 * w;
                    const double low = svf_low_[ch] + a2 * svf_band_[ch] + a3 * w;
                    const double nb = 2 * band - svf_band_[ch], nl = 2 * low - svf_low_[ch];
                    if (!std::isfinite(nb) || !std::isfinite(nl)) {
                        svf_band_[ch] = svf_low_[ch] = 0.0;
                        wet[ch] = 0.0;
                        continue;
                    }
                    svf_band_[ch] = nb;
                    svf_low_[ch] = nl;
                    wet[ch] = low;
                }
                break;
            }
            case PedalKind::Resonator: {
                // Knob a is a key number from 24 to 84, with key 69 at 440 Hz. a = 0.6 gives key
                // 60, about 261.6 Hz.
                const double f0 = 440.0 * std::pow(2.0, (60.0 * a + 24.0 - 69.0) / 12.0);
                const double* chord = chords[pick(c, 4)];
                const double fb = 0.6 + 0.39 * b;
                for (int ch = 0; ch < 2; ++ch) {
                    Line& L = line_[ch];
                    double y = 0.0;
                    // Each tap is one period of a chord note long, which makes the feedback loop
                    // ring at that note. The reads come before the push, so the delay is exactly
                    // that many samples.
                    for (int v = 0; v < 3; ++v) y += L.read(fs / (f0 * std::pow(2.0, chord[v] / 12.0)));
                    y = onepole(mem_[ch][0], y / 3.0, k5000);
                    // Dividing the taps by 3 keeps the loop gain at fb, at most 0.99 within the
                    // knob's range; the limit at 4 holds the line bounded if a knob lies beyond
                    // it.
                    L.push(std::clamp(0.3 * x[ch] + fb * y, -4.0, 4.0));
                    wet[ch] = y;
                }
                break;
            }
            case PedalKind::Exciter: {
                const double kx = kf(1500.0 * std::pow(20.0 / 3.0, clamp01(a)));
                for (int ch = 0; ch < 2; ++ch) {
                    double* mm = mem_[ch];
                    const double h1 = x[ch] - onepole(mm[0], x[ch], kx);
                    const double h2 = h1 - onepole(mm[1], h1, kx);
                    // Two high-passes in a row isolate the top, and the tanh adds harmonics made
                    // from that part alone, leaving the lows undistorted.
                    const double y = x[ch] + 0.5 * b * std::tanh(6.0 * h2);
                    wet[ch] = y + 1.5 * c * (y - onepole(mm[2], y, k9000));
                }
                break;
            }
            case PedalKind::Cabinet: {
                for (int ch = 0; ch < 2; ++ch) {
                    double z = x[ch];
                    // The output of each section feeds the next, in the order set by
                    // design_cabinet: high-pass, two peaks, low-pass, shelf.
                    for (auto& sec : cab_[ch]) z = run(sec, z);
                    Line& L = line_[ch];
                    L.push(z);
                    // Two short echoes at 7 ms and 13.1 ms imitate reflections; they are taken
                    // after the filters, so they carry the cabinet's tone.
                    const double out = z + c * (0.3 * L.read(0.007 * fs) + 0.2 * L.read(0.0131 * fs));
                    wet[ch] = 1.2 * out;
                }
                break;
            }
            case PedalKind::Phaser: {
                const double p = advance_lfo(pedal, 0.05 * std::pow(160.0, clamp01(a)), div, tempo, i);
                // the knob's range gives at most 0.85; beyond 1 the loop would run away
                const double fb = std::clamp(0.85 * c, -0.95, 0.95);
                for (int ch = 0; ch < 2; ++ch) {
                    double* mm = mem_[ch];
                    const double ph = ch == 0 ? p : p + 0.25;
                    const double f =
                        std::min(250.0 * std::pow(2.0, 4.0 * b * (0.5 * std::sin(TAU * ph) + 0.5)), 0.45 * fs);
                    const double co = apc(f);
                    // mm[6] holds the chain's output from the previous sample. The one-sample
                    // delay is what allows the feedback to be computed at all.
                    double y = x[ch] + fb * mm[6];
                    for (int st = 0; st < 6; ++st) y = ap1(mm[st], y, co);
                    mm[6] = y;
                    // Where the six stages turn the phase by an odd number of half cycles, the sum
                    // with the input cancels and leaves a notch.
                    wet[ch] = (y + x[ch]) * 0.5;
                }
                break;
            }
            case PedalKind::Flanger: {
                const double p = advance_lfo(pedal, 0.03 * std::pow(400.0 / 3.0, clamp01(a)), div, tempo, i);
                // Runs from -0.9 to 0.9 with no feedback at c = 0.5; below the middle the feedback
                // is inverted, which changes which frequencies ring.
                const double fb = 1.8 * c - 0.9;
                for (int ch = 0; ch < 2; ++ch) {
                    const double ph = ch == 0 ? p : p + 0.25;
                    // Between 0.3 ms and 6.3 ms at full depth, plus the one sample that is the
                    // shortest delay a read allows.
                    const double D = 1.0 + fs * (0.0003 + 0.006 * b * (0.5 * std::sin(TAU * ph) + 0.5));
                    Line& L = line_[ch];
                    const double d = L.read(D);
                    L.push(std::clamp(x[ch] + fb * d, -4.0, 4.0));
                    wet[ch] = (d + x[ch]) * 0.6;
                }
                break;
            }
            case PedalKind::Chorus: {
                const double p = advance_lfo(pedal, 0.1 * std::pow(40.0, clamp01(a)), div, tempo, i);
                const double md = 0.006 * b * fs;
                for (int ch = 0; ch < 2; ++ch) {
                    Line& L = line_[ch];
                    L.push(x[ch]);
                    // Knob c sets the stereo width: at 0 both channels sweep together, at 1 the
                    // right one is half a cycle away.
                    const double ph = ch == 0 ? p : p + 0.5 * c;
                    const double v1 = L.read(0.012 * fs + md * (0.5 * std::sin(TAU * ph) + 0.5));
                    const double v2 = L.read(0.017 * fs + md * (0.5 * std::sin(TAU * (ph + 0.33)) + 0.5));
                    wet[ch] = (v1 + v2) * 0.6;
                }
                break;
            }
            case PedalKind::Vibe: {
                const double p = advance_lfo(pedal, 0.5 * std::pow(20.0, clamp01(a)), div, tempo, i);
                for (int ch = 0; ch < 2; ++ch) {
                    double* mm = mem_[ch];
                    const double ph = ch == 0 ? p : p + 0.08;
                    // The base lies in 0..1, so the fractional power is defined. It makes the
                    // sweep linger at the low end and rise briefly, unlike an even sine.
                    const double sv = std::pow(0.5 * std::sin(TAU * ph) + 0.5, 1.8);
                    const double F = 220.0 * std::pow(2.0, 3.0 * b * sv);
                    double y = x[ch];
                    y = ap1(mm[0], y, apc(F));
                    y = ap1(mm[1], y, apc(1.45 * F));
                    y = ap1(mm[2], y, apc(2.1 * F));
                    y = ap1(mm[3], y, apc(3.3 * F));
                    // Knob c goes from an equal blend with the input, which has notches, to the
                    // shifted signal alone, which is heard as vibrato. The first factor dips the
                    // volume by up to 18% at the top of the sweep.
                    wet[ch] = (1.0 - 0.18 * b * sv) * (c * y + (1.0 - c) * (y + x[ch]) * 0.5);
                }
                break;
            }
            case PedalKind::Tremolo: {
                const double p = advance_lfo(pedal, 0.5 * std::pow(2.0, 5.0 * clamp01(a)), div, tempo, i);
                // The shape goes from a near sine to almost square as c rises, while its peaks
                // stay at 1 and -1, so gain moves between 1 and 1 - b.
                const double w = shaped(std::sin(TAU * p), 14.0 * c + 1.0);
                const double gain = 1.0 - b * (0.5 - 0.5 * w);
                wet[0] = gain * x[0];
                wet[1] = gain * x[1];
                break;
            }
            case PedalKind::RingMod: {
                q_ = frac(q_ + 0.3 / fs);
                // A second phase at 0.3 Hz bends the carrier by up to b octaves each way around
                // its 30 to 3000 Hz setting.
                p_ = frac(p_ + 30.0 * std::pow(100.0, clamp01(a)) * std::pow(2.0, b * std::sin(TAU * q_)) / fs);
                const double carrier = shaped(std::sin(TAU * p_), 10.0 * c + 1.0);
                wet[0] = carrier * x[0];
                wet[1] = carrier * x[1];
                break;
            }
            case PedalKind::Rotary: {
                const bool fast = a >= 0.5;
                // The speeds glide toward their targets, with time constants of 0.7 s for the horn
                // and 3 s for the drum. Crossing a = 0.5 is therefore heard as a light horn
                // spinning up well before the heavy drum.
                horn_rate_ += ((fast ? 6.8 : 0.8) - horn_rate_) / (0.7 * fs);
                drum_rate_ += ((fast ? 5.9 : 0.65) - drum_rate_) / (3.0 * fs);
                horn_phase_ = frac(horn_phase_ + horn_rate_ / fs);
                drum_phase_ = frac(drum_phase_ + drum_rate_ / fs);
                const double G = 7.0 * b + 1.0;
                const double d = std::tanh(G * (x[0] + x[1]) * 0.5) / std::max(std::tanh(G), 0.5);
                double* mm = mem_[0];
                const double l1 = onepole(mm[0], d, k800);
                const double l2 = onepole(mm[1], l1, k800);
                Line& L = line_[0];
                // The horn gets what the low-pass leaves, so horn and drum add up to d exactly.
                // This kind is mono up to here and uses just the left channel's memories.
                L.push(d - l2);
                const double th = TAU * horn_phase_;
                // The moving delay, 0.25 to 0.95 ms plus one sample, bends the pitch as the horn
                // turns. The right ear uses an angle a quarter turn away.
                const double hl = L.read(fs * (0.00035 * std::sin(th) + 0.0006) + 1.0);
                const double hr = L.read(fs * (0.00035 * std::sin(th + PI / 2) + 0.0006) + 1.0);
                const double al = 0.35 * std::cos(th) + 0.65, ar = 0.35 * std::cos(th + PI / 2) + 0.65;
                const double ps = TAU * drum_phase_;
                const double dl = l2 * (0.2 * std::sin(ps) + 0.8), dr = l2 * (0.2 * std::cos(ps) + 0.8);
                // The two levels add up to 1.4, so c shifts the balance: at 0 the horn has 0.4 and
                // the drum 1.0, at 1 the reverse.
                const double horn = 0.6 * c + 0.4, drum = 1.4 - horn;
                wet[0] = hl * al * horn + drum * dl;
                wet[1] = hr * ar * horn + drum * dr;
                break;
            }
            case PedalKind::Warp: {
                double u = next_random();
                // A chance of 1 / fs per sample picks a new wow speed about once a second on
                // average, whatever the sample rate.
                if (u < 1.0 / fs) wow_ = 0.4 + 0.6 * next_random();
                p_ = frac(p_ + (0.35 + 0.5 * wow_) / fs);
                q_ = frac(q_ + 6.5 / fs);
                u = next_random();
                // A fixed 12 ms, plus up to 7 ms of slow wow and 0.5 ms of flutter at 6.5 Hz. The
                // sum is used for both channels, so the pitch moves equally in them.
                const double D = fs * (0.007 * a * (0.5 * std::sin(TAU * p_) + 0.5) + 0.012 +
                                       0.0005 * b * (0.5 * std::sin(TAU * q_) + 0.5));
                const double kt = kf(16000.0 * std::pow(0.2, c));
                const double noise = c * (u - 0.5) * 0.006;
                for (int ch = 0; ch < 2; ++ch) {
                    Line& L = line_[ch];
                    L.push(x[ch]);
                    const double y = shaped(L.read(D), 2.0 * c + 1.0);
                    wet[ch] = onepole(mem_[ch][0], y, kt) + noise;
                }
                break;
            }
            case PedalKind::Ice: {
                // a = 0.5 picks entry 3, which is 12 semitones, and 2^(12 / 12) = 2 is an octave
                // up.
                const double ratio = std::pow(2.0, ice_steps[pick(a, 6)] / 12.0);
                const double window = (0.04 + 0.16 * b) * fs;
                const double fb = 0.82 * c;
                const double g = 0.35 * b + 0.4;
                for (int ch = 0; ch < 2; ++ch) {
                    double* mm = mem_[ch];  // previous output, low-pass
                    // The previous output goes back through the shifter, so each pass moves by the
                    // interval again and the echoes climb or fall in steps.
                    const double y = shift_[ch].tick(x[ch] + fb * mm[0], ratio, window);
                    mm[1] += k250 * (y - mm[1]);
                    // Takes out what lies below about 250 Hz, which would otherwise gather in the
                    // feedback loop.
                    double h = y - mm[1];
                    for (int j = 0; j < 4; ++j) {
                        Ap& ap = ap_[ch][j];
                        double len = std::floor((ice_times[j] + 0.0013 * ch) * fs * (b + 0.5));
                        const double cap = static_cast<double>(ap.samples.size());
                        // Written as a negated test so that NaN also becomes 1. With the cap
                        // below, the length stays within the buffer that step indexes.
                        if (!(len >= 1.0)) len = 1.0;
                        if (len > cap) len = cap;
                        ap.len = static_cast<std::size_t>(len);
                        h = ap.step(h, g);
                    }
                    // Bounds the value fed back to between -1 and 1, so the loop cannot grow
                    // without limit.
                    mm[0] = std::tanh(0.9 * h);
                    wet[ch] = mm[0];
                }
                break;
            }
            case PedalKind::Whammy: {
                const double interval = whammy_steps[pick(a, 9)];
                // Knob b detunes by up to 25 cents, added on the left and subtracted on the right,
                // which widens the sound; 0.5 means none.
                const double det = (50.0 * b - 25.0) / 100.0;
                const double window = (0.03 + 0.09 * c) * fs;
                wet[0] = shift_[0].tick(x[0], std::pow(2.0, (interval + det) / 12.0), window);
                wet[1] = shift_[1].tick(x[1], std::pow(2.0, (interval - det) / 12.0), window);
                break;
            }
            case PedalKind::TapeEcho: {
                p_ = frac(p_ + 0.5 / fs);
                const double D = 0.04 * std::pow(40.0, clamp01(a)) * fs * (1.0 + 0.004 * c * std::sin(TAU * p_));
                // The feedback can pass 1, so repeats may build up by themselves. The curve
                // applied at the push is what bounds them.
                const double fb = 1.05 * b;
                const double kt = kf(6500.0 * std::pow(2.0, -2.0 * c));
                for (int ch = 0; ch < 2; ++ch) {
                    double* mm = mem_[ch];
                    Line& L = line_[ch];
                    // The right delay is 1.5% longer, which spreads the repeats. The low-pass and
                    // the 90 Hz high-pass sit inside the loop, so each repeat loses more of both
                    // ends.
                    double e = onepole(mm[0], L.read(ch == 0 ? D : 1.015 * D), kt);
                    e -= onepole(mm[1], e, k90);
                    L.push(shaped(fb * e + x[ch], c + 1.0));
                    wet[ch] = e;
                }
                break;
            }
            case PedalKind::Reverse: {
                const double len = 0.08 * std::pow(11.25, clamp01(a)) * fs;
                p_ = frac(p_ + 1.0 / len);
                const double T = 2.0 * len;
                const double p2 = frac(p_ + 0.5);
                // The delay grows by 2 samples for each new one, because T is twice len. The read
                // point thus moves back by one sample per sample, which plays the line backwards
                // at normal speed.
                const double d1 = T * p_ + 1.0, d2 = T * p2 + 1.0;
                // The heads are half a cycle apart, so the two sin² gains add up to 1, and each
                // head jumps back to the newest audio while its own gain is zero.
                const double g1 = sq(std::sin(PI * p_)), g2 = sq(std::sin(PI * p2));
                const double kt = kf(2000.0 * std::pow(9.0, c));
                for (int ch = 0; ch < 2; ++ch) {
                    Line& L = line_[ch];
                    const double y = onepole(mem_[ch][0], g1 * L.read(d1) + g2 * L.read(d2), kt);
                    L.push(std::clamp(x[ch] + 0.8 * b * y, -4.0, 4.0));
                    wet[ch] = y;
                }
                break;
            }
            case PedalKind::Stutter: {
                // Recording goes on during repeats too, so the line ages under the captured slice;
                // the size tests below depend on this.
                line_[0].push(x[0]);
                line_[1].push(x[1]);
                // At 120 bpm, 1/8 and 48 kHz this is 0.5 * 0.5 * 48000 = 12000 samples. The cap
                // keeps a slice within the line, and the floor of 64 avoids extremely short ones.
                const double slice =
                    std::max(std::min(spb * stutter_beats[pick(a, 6)] * fs, 1.8 * fs), 64.0);
                const double before = st_count_;
                st_count_ += 1.0;
                // A change in the whole number of slices marks a slice boundary; decisions to
                // start, repeat or stop are made there and nowhere else.
                if (std::floor(before / slice) != std::floor(st_count_ / slice)) {
                    // A repeat may only read audio the line still holds: the
                    // oldest sample repeat j needs is (j + 1 + slow-down) slices old.
                    const double size = static_cast<double>(line_[0].size()) - 4.0;
                    const double slow = std::clamp(0.85 * c, 0.0, 1.0);
                    if (st_repeating_ && st_left_ >= 2 &&
                        (static_cast<double>(st_played_ + 2) + slow) * slice <= size) {
                        --st_left_;
                        ++st_played_;
                        st_offset_ = 0.0;
                    } else {
                        const double u = next_random();
                        if (u < b) {
                            // Captures the slice that has just ended. pos can be smaller than
                            // slice, so the start may be negative; the mask at the read takes care
                            // of that.
                            st_start_ = static_cast<double>(line_[0].pos) - slice;
                            // Gives 1, 2 or 3 plays, counting the one that starts now; this is why
                            // another repeat needs st_left_ to be at least 2.
                            st_left_ = static_cast<unsigned>(std::floor(3.0 * next_random())) + 1;
                            st_played_ = 0;
                            st_offset_ = 0.0;
                            st_repeating_ = (1.0 + slow) * slice <= size;
                        } else {
                            st_repeating_ = false;
                        }
                    }
                }
                if (st_repeating_) {
                    const double f = 0.003 * fs;
                    // Fades over 3 ms at both ends of the slice to soften the jump between its end
                    // and its start.
                    const double env =
                        std::min(std::min(st_offset_ / f, 1.0), std::clamp((slice - st_offset_) / f, 0.0, 1.0));
                    const double P = st_start_ + st_offset_;
                    const double fi = std::floor(P);
                    const double t = P - fi;
                    // Going through a signed integer keeps a negative position defined, and as the
                    // line length is a power of two, the mask then wraps it to the right sample.
                    const auto idx = static_cast<std::size_t>(static_cast<long long>(fi));
                    for (int ch = 0; ch < 2; ++ch) {
                        const Line& L = line_[ch];
                        const double s0 = L.samples[idx & L.mask], s1 = L.samples[(idx + 1) & L.mask];
                        wet[ch] = env * (s0 + (s1 - s0) * t);
                    }
                    // The step shrinks from 1 to 1 - 0.85 * c toward the end of the slice, like a
                    // tape slowing down. The limit stops the position at the slice's end.
                    st_offset_ = std::min(st_offset_ + 1.0 - 0.85 * c * st_offset_ / slice, slice);
                }
                break;
            }
            case PedalKind::Swell: {
                const double in = std::max(std::fabs(x[0]), std::fabs(x[1]));
                env_ += (in > env_ ? k300 : k8) * (in - env_);
                // The threshold falls from 0.082 to 0.002 as b rises, so a higher setting reacts
                // to quieter notes.
                const double T = (1.0 - b) * 0.08 + 0.002;
                if (env_ > T && swell_armed_) {
                    swell_gain_ = 0.0;
                    swell_armed_ = false;
                }
                // Arms again only below 0.3 to 0.8 of the threshold. The gap stops an envelope
                // that hovers around T from starting swell after swell.
                if (env_ < T * (0.5 * c + 0.3)) swell_armed_ = true;
                swell_gain_ = std::min(swell_gain_ + 1.0 / (0.05 * std::pow(40.0, clamp01(a)) * fs), 1.0);
                // Smoothstep of the linear ramp: 0 and 1 stay, 0.5 stays 0.5, and the slope is
                // zero at both ends, so the swell starts and settles softly.
                const double w = swell_gain_ * swell_gain_ * (3.0 - 2.0 * swell_gain_);
                wet[0] = w * x[0];
                wet[1] = w * x[1];
                break;
            }
        }
        // A wet value that is not finite becomes silence here, so the dry part of the mix survives
        // it.
        for (int ch = 0; ch < 2; ++ch)
            if (!std::isfinite(wet[ch])) wet[ch] = 0.0;
        // A linear fade by m: 0 gives back the input and 1 the wet signal. The finite test after
        // it also covers a bad input sample and overflow in the conversion to float.
        const float outl = static_cast<float>(x[0] + (wet[0] - x[0]) * m);
        const float outr = static_cast<float>(x[1] + (wet[1] - x[1]) * m);
        left[i] = std::isfinite(outl) ? outl : 0.0f;
        right[i] = std::isfinite(outr) ? outr : 0.0f;
    }

    // Done once per block, not per sample, to keep it cheap; the memories just need cleaning
    // before the next block reads them.
    for (int ch = 0; ch < 2; ++ch) {
        for (double& v : mem_[ch]) flush(v);
        flush(svf_band_[ch]);
        flush(svf_low_[ch]);
        for (auto& sec : cab_[ch]) {
            flush(sec.x1), flush(sec.x2), flush(sec.y1), flush(sec.y2);
        }
    }
    flush(env_);
    // The glide adds to its old value and so could never leave NaN or infinity; it restarts from
    // the target knob.
    if (!std::isfinite(sa_)) sa_ = ta;
    if (!std::isfinite(sb_)) sb_ = tb;
    if (!std::isfinite(sc_)) sc_ = tc;
}

}  // namespace synthfx
