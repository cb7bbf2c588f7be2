/*
 * Builds a stereo impulse response in double precision and returns it as floats. The working
 * buffers get their length first, from the nominal seconds or from a resampled recording, and the
 * recipes then add into them without growing them. After that the order matters: shorten, fade the
 * last tenth, measure, scale, because the fade has to land on the final end and the gain has to
 * see the finished response.
 */
#include "fx/glimmerloom/space_ir.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "fx/amp/amp.hpp"
#include "fx/glimmerloom/space_rng.hpp"
#include "sound/resample.hpp"

namespace glimmerloom_odd {

// The position is the space number: the first twelve match the cases of synthesise() and
// SPACE_SECONDS, and the rest are recordings counted from FIRST_CANYON, so Canyon slap (13) is
// recording 1.
const std::array<const char*, SPACE_COUNT> SPACE_NAMES = {
    "Tin can",   "Glass vase",    "Metal pipe",  "Piano strings", "Spring tank", "Gong",        "Sewer tunnel",
    "Grain silo", "Bottle",       "Stairwell",   "Reverse bloom", "Frozen lake", "Rock slap",   "Canyon slap",
    "Canyon rim", "Echo gully",   "Canyon call", "Canyon wash",   "Far canyon",  "Dark ravine"};

namespace {

using mathconst::TWO_PI;
constexpr double LN_1000 = 6.907755;  // -60 dB

using Buf = std::vector<double>;

// A fresh biquad of a kind (0 low-pass, 1 high-pass) run over a buffer.
void filter(Buf& x, int kind, double hz, double q, double fs) {
    fx_amp::Bq f;
    f.set({kind, hz, q, 0.0}, fs);
    for (double& v : x) v = f.process(v);
}

void add(Buf& to, const Buf& from, double gain) {
    const std::size_t n = std::min(to.size(), from.size());
    for (std::size_t i = 0; i < n; ++i) to[i] += gain * from[i];
}

Buf impulse(std::size_t n, std::size_t at, double v) {
    Buf b(n, 0.0);
    if (at < n) b[at] = v;
    return b;
}

// First-order all-passes run over the buffer `passes` times.
void disperse(Buf& x, double a, int passes) {
    // Each pass has gain 1 at every frequency and only delays: the lowest by (1 + a) / (1 - a)
    // samples, the highest by the inverse. With a = 0.62 and 60 passes that is about 256 against
    // 14 samples, so a click becomes a sweep from high to low.
    for (int p = 0; p < passes; ++p) {
        double in1 = 0.0, out1 = 0.0;
        for (double& v : x) {
            const double in = v;
            out1 = a * out1 + in1 - a * in;
            in1 = in;
            v = out1;
        }
    }
}

// A train of clicks that crowd together and fade, through a low-pass.
Buf stairs(std::size_t n, double fs, double t, double step) {
    Buf b(n, 0.0);
    double amp = 0.9;
    // In a long enough buffer the level ends the train: 0.9 * 0.965^k stays above 0.01 for 127
    // clicks. With a first step of 18 ms the last one lands at about 1.03 s.
    while (t * fs < static_cast<double>(n) && amp > 0.01) {
        b[static_cast<std::size_t>(t * fs)] += amp;
        t += step;
        step *= 0.985;
        amp *= 0.965;
    }
    filter(b, 0, 9000, 0.7, fs);
    return b;
}

// Clicks every `step` samples from `first`, each 0.72 of the last, smeared
// into a falling chirp.
Buf ice(std::size_t n, double fs, std::size_t first, std::size_t step) {
    Buf b(n, 0.0);
    double amp = 1.0;
    // At most 15 clicks, as 0.72^15 is below 0.01. A step of 0 counts as 1, so that each click
    // gets its own sample.
    for (std::size_t i = first; i < n && amp > 0.01; i += std::max<std::size_t>(step, 1), amp *= 0.72) b[i] = amp;
    disperse(b, 0.78, 220);
    filter(b, 1, 700, 0.7, fs);
    return b;
}

Buf spring(std::size_t n, double fs, std::size_t at, double a, int passes) {
    Buf b = impulse(n, at, 1.0);
    disperse(b, a, passes);
    filter(b, 1, 160, 0.7, fs);
    filter(b, 0, 4500, 0.7, fs);
    return b;
}

// Expects both channels zero-filled and of equal length. q is seeded by the space, while modes()
// and diffuse() run their own generators from the seeds passed here, so changing one recipe leaves
// the other spaces alone.
void synthesise(unsigned space, Pair& b, double fs) {
    Rng q(space * 7919ull + 2781953031ull);
    const std::size_t n = b.l.size();
    std::vector<Mode> list;
    switch (space) {
        case 0:  // Tin can
            for (int i = 0; i < 40; ++i) {
                const double u = q.uniform();
                list.push_back({420.0 * std::pow(i + 1.0, 1.25) * (1.0 + (u - 0.5) * 0.03), 0.38 / (1.0 + 0.12 * i),
                                1.0 / std::sqrt(i + 1.0), 0.0});
            }
            modes(b, list, 11, fs);
            diffuse(b, 12, fs, 0.25, 6000, 0, 0.08);
            break;
        case 1: {  // Glass vase
            const double d = 2.6;
            list = {{609.3, d, 0.6, 0},           {610.7, d, 0.6, 0},           {1682.2, d / 1.35, 0.4, 0},
                    {1685.0, d / 1.35, 0.4, 0},   {3291.9, d / 1.7, 0.3, 0},    {3296.1, d / 1.7, 0.3, 0},
                    {5444.5, d / 2.05, 0.24, 0},  {5450.1, d / 2.05, 0.24, 0},  {8133.9, d / 2.4, 0.2, 0},
                    {8140.9, d / 2.4, 0.2, 0},    {11341.8, d / 2.75, 0.6 / 3.5, 0}, {11350.2, d / 2.75, 0.6 / 3.5, 0}};
            modes(b, list, 21, fs);
            diffuse(b, 22, fs, 0.6, 8000, 0, 0.02);
            break;
        }
        case 2: {  // Metal pipe
            for (int k = 1; k <= 31; ++k)
                list.push_back({160.0 * k * (1.0 + 0.0012 * k * k), 2.2 / std::sqrt(k), std::pow(k, -0.8), 0.0});
            modes(b, list, 31, fs);
            const Buf c = comb(impulse(n, 0, 0.5), fs, 0.009, 0.93, 5000);
            add(b.l, c, 1.0);
            add(b.r, c, 0.8);
            break;
        }
        case 3:  // Piano strings
            for (int note = 28; note <= 89; ++note) {
                const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
                const double B = 0.0004 * (note / 60.0) * (note / 60.0);
                // The ring time falls from 5 s at note 28 to about 1.2 s at note 89, and B pushes
                // the upper partials slightly sharp.
                const double T = 5.0 * (1.0 - (note - 28) / 80.0);
                for (int k = 1; k <= 6; ++k)
                    list.push_back({k * f0 * std::sqrt(1.0 + B * k * k), T / std::sqrt(k), 0.35 / k, 0.015});
            }
            modes(b, list, 41, fs);
            diffuse(b, 42, fs, 1.2, 3000, 0, 0.05);
            break;
        case 4:  // Spring tank
            add(b.l, spring(n, fs, 0, 0.62, 60), 1.0);
            add(b.r, spring(n, fs, static_cast<std::size_t>(0.0027 * fs), 0.66, 72), 1.0);
            break;
        case 5:  // Gong
            for (int i = 0; i < 160; ++i) {
                const double u1 = q.uniform(), u2 = q.uniform(), u3 = q.uniform(), u4 = q.uniform();
                // Spreads the modes evenly over the octaves from 70 to 4500 Hz: u1 = 0.5 gives
                // about 561 Hz. x nears 1 at the top, where modes decay in about 2 s and may take
                // up to 0.85 s to swell; low ones start sooner and can ring for about 6 s.
                const double f = 70.0 * std::pow(4500.0 / 70.0, u1);
                const double x = std::pow(f / 4500.0, 0.4);
                list.push_back({f, 2.0 + 5.0 * (1.0 - x) * std::max(u2, 0.3), 0.3 + 0.7 * u3, 0.05 + 0.8 * u4 * x});
            }
            modes(b, list, 51, fs);
            break;
        case 6:  // Sewer tunnel
            add(b.l, comb(impulse(n, 0, 1.0), fs, 0.014, 0.94, 2600), 0.6);
            add(b.r, comb(impulse(n, 0, 1.0), fs, 0.0165, 0.94, 2600), 0.6);
            diffuse(b, 62, fs, 3.0, 1800, 0.02, 0.25);
            break;
        case 7:  // Grain silo
            for (int k = 1; k <= 39; ++k) {
                const double u = q.uniform();
                list.push_back({88.0 * k * (1.0 + 0.004 * u), 5.5 / std::pow(k, 0.3), 0.25 / std::sqrt(k), 0.1});
            }
            modes(b, list, 71, fs);
            add(b.l, comb(impulse(n, 0, 0.8), fs, 0.055, 0.85, 6000), 1.0);
            add(b.r, comb(impulse(n, 0, 0.8), fs, 0.061, 0.85, 6000), 1.0);
            diffuse(b, 72, fs, 6.0, 7000, 0.03, 0.2);
            break;
        case 8:  // Bottle
            list = {{185, 0.7, 1.0, 0}, {1420, 0.35, 0.3, 0}, {2870, 0.25, 0.2, 0}, {4630, 0.15, 0.12, 0},
                    {6200, 0.1, 0.08, 0}};
            modes(b, list, 81, fs);
            diffuse(b, 82, fs, 0.3, 5000, 0, 0.05);
            break;
        case 9:  // Stairwell
            add(b.l, stairs(n, fs, 0.004, 0.018), 1.0);
            add(b.r, stairs(n, fs, 0.006, 0.01908), 1.0);
            diffuse(b, 92, fs, 2.6, 4000, 0.03, 0.12);
            break;
        case 10: {  // Reverse bloom
            const double T = static_cast<double>(n) / fs;
            for (Buf* ch : {&b.l, &b.r}) {
                fx_amp::Bq f;
                f.set({0, 6000, 0.6, 0.0}, fs);
                // The level grows e-fold every 0.35 s, from about 0.006 at the start of the 1.8 s,
                // and the min() closes it over the last 30 ms.
                for (std::size_t i = 0; i < n; ++i) {
                    const double t = static_cast<double>(i) / fs;
                    const double v = f.process(q.bipolar());
                    (*ch)[i] += v * std::exp((t - T) / 0.35) * std::min((T - t) / 0.03, 1.0);
                }
            }
            break;
        }
        default: {  // 11, Frozen lake
            const auto step = static_cast<std::size_t>(0.21 * fs);
            add(b.l, ice(n, fs, 0, step), 1.0);
            add(b.r, ice(n, fs, static_cast<std::size_t>(0.02 * fs), step + 400), 1.0);
            diffuse(b, 112, fs, 4.5, 9000, 0.05, 0.05);
            break;
        }
    }
}

// The Length control: a further decay that reaches -60 dB per step of
// 1/L - 1 over the nominal length, and a cut at sqrt(L) of it.
void shape_length(Pair& b, double nominal, double fs, double L) {
    // With L = 0.5 this adds 60 dB of decay over the nominal length and cuts at 0.71 of it, where
    // the extra loss is about 42 dB. L = 0.25 adds 180 dB and cuts at half, 90 dB down. L and
    // nominal must be above 0, which odd_ir() ensures.
    const double rate = (1.0 / L - 1.0) * -LN_1000 / nominal;
    const auto keep = std::max<std::size_t>(static_cast<std::size_t>(std::sqrt(L) * nominal * fs), 64);
    for (Buf* ch : {&b.l, &b.r}) {
        for (std::size_t k = 0; k < ch->size(); ++k) (*ch)[k] *= std::exp(rate * static_cast<double>(k) / fs);
        if (ch->size() > keep) ch->resize(keep);
    }
}

void fade_out(Buf& x) {
    // An empty buffer skips the loop. With 100 samples the fade covers 90 to 99 and ends at a gain
    // of about 0.02, as zero would fall on sample 100.
    const std::size_t n = x.size(), start = 9 * n / 10, d = std::max<std::size_t>(n - start, 1);
    for (std::size_t i = start; i < n; ++i)
        x[i] *= 0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(i - start) / static_cast<double>(d));
}

// The gain that brings the mean magnitude over the guitar's range, in
// quarter tones from low E over four octaves, to 1.
double normal_gain(const Pair& b, double fs) {
    double sum = 0.0;
    for (int k = 0; k <= 96; ++k) {
        // Measures one frequency per round, from 82.41 to about 1319 Hz, turning e once per sample
        // to save a sine and cosine call. Each of the 97 costs a full pass over both channels.
        const double w = TWO_PI * 82.41 * std::pow(2.0, k / 24.0) / fs;
        const std::complex<double> turn(std::cos(w), -std::sin(w));
        for (const Buf* ch : {&b.l, &b.r}) {
            std::complex<double> x(0.0, 0.0), e(1.0, 0.0);
            for (double v : *ch) {
                x += v * e;
                e *= turn;
            }
            sum += std::norm(x);
        }
    }
    // 194 is 97 pitches times 2 channels. The result is a root mean square over both, so one gain
    // serves the pair and keeps its balance. The floor prevents a division by zero for a silent
    // response.
    return 1.0 / std::max(std::sqrt(sum / 194.0), 1e-9);
}

}  // namespace

void modes(Pair& b, std::span<const Mode> list, std::uint64_t seed, double fs) {
    // An xorshift state of 0 stays 0, so the seed is made odd; seeds 42 and 43 therefore give the
    // same numbers.
    Rng g(seed | 1);
    for (const Mode& m : list) {
        if (m.freq >= 0.45 * fs || m.freq <= 0.0) continue;
        const double r = std::exp(-LN_1000 / (std::max(m.decay, 0.005) * fs));
        const double w = TWO_PI * m.freq / fs;
        const double cw = std::cos(w), sw = std::sin(w);
        // Stops after 1.2 decay times, about 72 dB down, so short modes cost little in a long
        // buffer.
        const auto count = static_cast<std::size_t>(std::floor(1.2 * m.decay * fs)) + 1;
        const double a = m.attack > 0.0 ? 1.0 / (m.attack * fs) : 0.0;
        for (std::vector<double>* ch : {&b.l, &b.r}) {
            // Drawn before the empty check, so that an empty channel doesn't shift the phases of
            // later modes.
            g.next();
            if (ch->empty()) continue;
            const double phi = g.current() * TWO_PI;
            double y = m.amp * std::sin(phi), z = m.amp * std::cos(phi), e = m.attack > 0.0 ? 0.0 : 1.0;
            const std::size_t n = std::min(count, ch->size());
            for (std::size_t k = 0; k < n; ++k) {
                if (m.attack > 0.0) e += a * (1.0 - e);
                (*ch)[k] += y * e;
                // (y, z) is a vector turned by w and shrunk by r on each sample. The new y waits
                // in y2 because z still needs the old one.
                const double y2 = r * (cw * y + sw * z);
                z = r * (cw * z - sw * y);
                y = y2;
            }
        }
    }
}

void diffuse(Pair& b, std::uint64_t seed, double fs, double decay, double cutoff_hz, double start, double gain) {
    Rng g(seed | 1);
    const double r = std::exp(-LN_1000 / (fs * decay));
    const double cut = std::min(cutoff_hz, 0.45 * fs);
    const auto i0 = static_cast<std::size_t>(std::max(std::floor(fs * start), 0.0));
    for (std::vector<double>* ch : {&b.l, &b.r}) {
        fx_amp::Bq f;
        f.set({0, cut, 0.6, 0.0}, fs);
        // The tail has its full gain at the start sample, however late that is; a start beyond the
        // end adds nothing.
        double level = gain;
        for (std::size_t i = i0; i < ch->size(); ++i) {
            (*ch)[i] += level * f.process(g.bipolar());
            level *= r;
        }
    }
}

std::vector<double> comb(const std::vector<double>& in, double fs, double delay, double feedback, double damping_hz) {
    std::vector<double> y = in;
    const auto d = static_cast<std::size_t>(std::floor(std::max(fs * delay, 1.0)));
    const double c = 1.0 - std::exp(-TWO_PI * damping_hz / fs);
    double lp = 0.0;
    for (std::size_t j = d; j < y.size(); ++j) {
        // Reads y and not the input, so echoes go round again: each repeat is scaled by feedback
        // and low-passed once more, and dies out while feedback is below 1. As d is at least 1,
        // y[j - d] is already finished.
        lp += c * (y[j - d] - lp);
        y[j] += feedback * lp;
    }
    return y;
}

Ir odd_ir(unsigned space, double fs, double length) {
    space = std::min(space, SPACE_COUNT - 1);
    Pair b;
    double nominal = 0.0;
    if (space < FIRST_CANYON) {
        nominal = SPACE_SECONDS[space];
        const auto n = static_cast<std::size_t>(std::floor(nominal * fs));
        b.l.assign(n, 0.0);
        b.r.assign(n, 0.0);
        synthesise(space, b, fs);
    } else {
        const CanyonIr rec = canyon_raw(space - FIRST_CANYON);
        const auto to = static_cast<std::uint32_t>(std::round(fs));
        const std::vector<float> l = rate::resample(rec.left, rec.rate, to);
        const std::vector<float> r = rate::resample(rec.right, rec.rate, to);
        b.l.assign(l.begin(), l.end());
        b.r.assign(r.begin(), r.end());
        nominal = static_cast<double>(b.l.size()) / fs;
    }

    const double L = std::isfinite(length) ? std::clamp(length, 0.25, 1.0) : 1.0;
    // Reverse bloom is left out because its loud part lies at the end, which the extra decay and
    // the cut would remove.
    if (space != 10 && L < 0.999 && nominal > 0.0) shape_length(b, nominal, fs, L);
    fade_out(b.l);
    fade_out(b.r);
    const double g = normal_gain(b, fs);
    Ir out;
    out.left.resize(b.l.size());
    out.right.resize(b.r.size());
    for (std::size_t i = 0; i < b.l.size(); ++i) out.left[i] = static_cast<float>(b.l[i] * g);
    for (std::size_t i = 0; i < b.r.size(); ++i) out.right[i] = static_cast<float>(b.r[i] * g);
    return out;
}

}  // namespace glimmerloom_odd
