// Building the reverb's response: the built-in rooms, synthesised from noise
// shaped per band with image-source early reflections, and the kernel made
// from a generated or loaded response.
#include <fftw3.h>

#include <algorithm>
#include <array>
#include <optional>
#include <cmath>
#include <mutex>
#include <new>
#include <numbers>

#include "fx/common/convolve.hpp"
#include "sound/constants.hpp"
#include "fx/space/space.hpp"
#include "fx/space/state.hpp"
#include "sound/fft.hpp"

namespace space {

namespace {

using mathconst::PI;

// A real transform of one size in 64-bit floats (unnormalised inverse).
class RealFft {
public:
    // `n` must be even, because `inverse` takes bin `n / 2` as the last one. The callers here pass
    // powers of two.
    explicit RealFft(std::size_t n) : fft_(n) {}

    double* time() { return fft_.time(); }
    // `std::complex<double>` has the layout of two doubles, real part first, which is what
    // `fftw_complex` is. The pointer looks into the transform's own buffer, so the next `forward`
    // overwrites what it shows.
    fftw_complex* freq() { return reinterpret_cast<fftw_complex*>(fft_.freq()); }
    void forward() { fft_.forward(); }
    // Clears the imaginary parts of the first and last bins, then transforms.
    void inverse() {
        // The spectrum of a real signal has no imaginary part at bin 0 and at bin `n / 2`, and the
        // inverse expects that form.
        fft_.freq()[0].imag(0.0);
        fft_.freq()[fft_.size() / 2].imag(0.0);
        fft_.inverse();
    }

private:
    fft::RealDouble fft_;
};

// A xorshift generator: the same seed gives the same draws on every run, so a built-in room comes
// out the same each time. The state must not be zero, since shifts and xors of zero stay zero.
struct Rng {
    std::uint64_t s;
    double uniform() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // The top 53 bits fill a double's mantissa exactly, so the result lies in [0, 1) and can
        // be 0 but not 1.
        return static_cast<double>(s >> 11) * 0x1.0p-53;
    }
    double signed_draw() { return 2.0 * uniform() - 1.0; }
};

// A second-order section run over a whole signal from rest.
struct Section {
    Biquad c;
    static Section design(bool high, double corner, double rate, double q) { return {Biquad::design(high, corner, rate, q)}; }
    void run(std::vector<double>& x) const {
        // The state is local, so running the same section twice over a signal cascades two filters
        // that each start from rest.
        double z1 = 0, z2 = 0;
        for (double& v : x) {
            const double y = c.b0 * v + z1;
            z1 = c.b1 * v - c.a1 * y + z2;
            z2 = c.b2 * v - c.a2 * y;
            v = y;
        }
    }
};

// `len`, `wid` and `hgt` are in metres, and zeros there mean a response without early reflections.
// `spacing` is the distance between the ears in metres and `onset` a time in seconds. `er_level`
// is an energy ratio against the first 80 ms of the tail. `t60` holds seconds at the five
// frequencies of `BAND_POINTS`, which are base-2 logarithms of hertz.
struct RoomModel {
    double len, wid, hgt, reflection, er_lowpass, er_level, spacing, onset;
    double t60[5];
    double buildup_ms;
};

// clang-format off
constexpr RoomModel ROOMS[builtin_count] = {
    {6.8, 5.0, 3.1, 0.76, 9000, 1.0, 0.45, 0.0045, {0.72, 0.62, 0.52, 0.36, 0.20}, 22},
    {9.5, 6.8, 4.6, 0.86, 10000, 0.8, 0.5, 0.008, {1.55, 1.35, 1.12, 0.72, 0.40}, 38},
    {0, 0, 0, 0, 0, 0, 0.15, 0.0008, {1.9, 2.15, 2.0, 1.55, 1.0}, 4},
    {32, 22, 14, 0.86, 7000, 0.5, 0.8, 0.018, {3.2, 2.8, 2.3, 1.5, 0.8}, 80},
    {72, 30, 28, 0.9, 6000, 0.35, 1.2, 0.035, {7.5, 6.5, 5.0, 3.0, 1.6}, 150},
    {5.8, 4.3, 2.9, 0.62, 8000, 1.3, 0.4, 0.0035, {0.48, 0.42, 0.36, 0.28, 0.17}, 16},
    {0, 0, 0, 0, 0, 0, 0.12, 0.0006, {1.3, 1.5, 1.45, 1.2, 0.85}, 3},
    {46, 29, 18, 0.88, 6500, 0.42, 1.0, 0.024, {4.3, 3.7, 3.0, 2.0, 1.1}, 100},
    {7.5, 5.5, 3.2, 0.72, 9000, 2.2, 0.35, 0.004, {0.38, 0.32, 0.27, 0.19, 0.11}, 14},
    {11, 8, 5, 0.8, 9000, 0.6, 0.5, 0.005, {2.2, 2.0, 1.7, 1.2, 0.7}, 10},
    {0, 0, 0, 0, 0, 0, 0.2, 0.0005, {2.6, 2.4, 2.0, 1.0, 0.5}, 2},
};
// clang-format on

constexpr double BAND_POINTS[5] = {6.965784284662087, 8.965784284662087, 10.965784284662087, 12.965784284662087,
                                   13.965784284662087};

// Interpolates the room's five decay times over log frequency. The end values hold outside the
// table.
double decay_time(const RoomModel& m, double f) {
    // The floor keeps the logarithm finite for bin 0, whose frequency is 0 Hz.
    const double L = std::log2(std::max(f, 20.0));
    if (L <= BAND_POINTS[0]) return m.t60[0];
    if (L >= BAND_POINTS[4]) return m.t60[4];
    std::size_t a = 0;
    while (a + 1 < 4 && L > BAND_POINTS[a + 1]) ++a;
    const double x = (L - BAND_POINTS[a]) / (BAND_POINTS[a + 1] - BAND_POINTS[a]);
    // A smoothstep flattens the curve at each table point, so the decay time has no kinks there.
    const double s = x * x * (3.0 - 2.0 * x);
    // The interpolation is geometric. In the first room, 250 Hz lies halfway between the first two
    // points, so `s` is 0.5 and the result is 0.72 * sqrt(0.62 / 0.72), about 0.67 s.
    return m.t60[a] * std::pow(m.t60[a + 1] / m.t60[a], s);
}

// A count beyond the end of `x` is cut to its size, so callers may pass a nominal length.
double energy(const std::vector<double>& x, std::size_t n) {
    double e = 0;
    for (std::size_t i = 0; i < std::min(n, x.size()); ++i) e += x[i] * x[i];
    return e;
}

// Near zero the quotient would be 0 / 0, so its limit of 1 is returned.
double sinc(double y) { return std::fabs(y) < 1e-9 ? 1.0 : std::sin(PI * y) / (PI * y); }

// sin^2 fade over the last `f` samples of x.
void fade_out(std::vector<float>& x, std::size_t f) {
    f = std::min(f, x.size());
    // `l` counts back from the end, so the last sample becomes exactly 0. With `f` = 4 the last
    // four samples are scaled by about 0.85, 0.5, 0.15 and 0.
    for (std::size_t l = 0; l < f; ++l) {
        const double s = std::sin(static_cast<double>(l) * (PI / 2.0) / static_cast<double>(f));
        x[x.size() - 1 - l] *= static_cast<float>(s * s);
    }
}

// Mirrors the source in the walls of a box-shaped room, places one pulse per mirror image and ear,
// dulls the pulses by their number of bounces and adds them to `tail`. The level is set from the
// energy already in `tail`, so the noise tail must be finished first. Both channels of `tail` must
// hold `R` samples.
void early_reflections(const RoomModel& m, Builtin kind, double rate, std::size_t R, std::array<std::vector<double>, 2>& tail) {
    const std::uint64_t base = static_cast<std::uint64_t>((static_cast<unsigned>(kind) + 1) % 256) * 0xa0761d6478bd642full;
    // The constant differs from those that seed the noise in `generate`, so the jitter does not
    // follow the same sequence.
    Rng jitter{base ^ 0x9e3779b97f4a2940ull};
    const std::size_t E = std::min(static_cast<std::size_t>(0.13 * rate), R);
    // Indexed by number of bounces, then by ear. The orders are kept apart because each gets a
    // different number of filter passes below. Entry 0 stays silent, as the direct path is
    // skipped.
    std::array<std::array<std::vector<double>, 2>, 6> pairs;
    for (auto& p : pairs)
        for (auto& c : p) c.assign(E, 0.0);
    const double L = m.len, W = m.wid, H = m.hgt;
    const double sx = 0.31 * L, sy = 0.38 * W, sz = 0.9 * std::min(H, 1.7);
    const double lx = 0.68 * L, ly = 0.5 * W, lz = 0.85 * std::min(H, 1.6);
    // The ears sit on either side of the room's middle line, `spacing` apart, so one image reaches
    // them at slightly different times.
    const double ear_y[2] = {0.5 * W - m.spacing / 2.0, 0.5 * W + m.spacing / 2.0};
    const double theta[2] = {2.181592653589793, 4.101592653589793};
    // Length of the direct path. Delays and levels below are relative to it, so time 0 of the
    // response is the moment the direct sound would arrive.
    const double D0 = std::sqrt((sx - lx) * (sx - lx) + (sy - ly) * (sy - ly) + (sz - lz) * (sz - lz));
    // 4 % of the mean room dimension: (6.8 + 5.0 + 3.1) * 0.04 / 3 is about 0.2 m for the first
    // room. Moving the images by up to this much breaks up the regular spacing that a perfect box
    // would give.
    const double J = (L + W + H) * 0.04 / 3.0;
    for (int i = -5; i <= 5; ++i)
        for (int j = -5; j <= 5; ++j)
            for (int k = -5; k <= 5; ++k) {
                const int n = std::abs(i) + std::abs(j) + std::abs(k);
                // Leaves out the direct path and paths with more than five bounces. The skip comes
                // before the draws, so changing the limit or the loop order hands different random
                // numbers to the remaining images.
                if (n == 0 || n > 5) continue;
                // An odd index is a mirrored copy of the room. For `i` = 1 this gives `L + (L -
                // sx)`, the source reflected in the wall at `x = L`. The test on the lowest bit
                // also holds for negative indices.
                double x = L * i + ((i & 1) == 0 ? sx : L - sx);
                double y = W * j + ((j & 1) == 0 ? sy : W - sy);
                double z = H * k + ((k & 1) == 0 ? sz : H - sz);
                x += J * jitter.signed_draw();
                y += J * jitter.signed_draw();
                z += 0.5 * J * jitter.signed_draw();
                const double gain = 1.0 + 0.2 * jitter.signed_draw();
                for (int ear = 0; ear < 2; ++ear) {
                    const double dx = x - lx, dy = y - ear_y[ear], dz = z - lz;
                    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                    // Extra path length over the speed of sound, 343 m/s, in samples. The floor
                    // covers an image that jitter has moved closer than the direct path.
                    const double delay = std::max(d - D0, 0.0) / 343.0 * rate;
                    // `splat` writes up to four samples past the position, so pulses that would
                    // run over the end are dropped whole instead of being cut.
                    if (!(delay + 5.0 < static_cast<double>(E))) continue;
                    const double a = std::atan2(dy, dx);
                    // A cardioid with a floor: 1.0 for sound from the ear's own direction and 0.3
                    // from directly behind it.
                    const double pattern = 0.3 + 0.7 * (0.5 + 0.5 * std::cos(a - theta[ear]));
                    double amp = (D0 / d) * pattern * std::pow(m.reflection, n) * gain;
                    // Each bounce flips the sign. The parity of `i + j + k` equals that of `n`,
                    // since taking absolute values does not change whether a number is odd.
                    if (((i + j + k) & 1) != 0) amp = -amp;
                    splat(pairs[static_cast<std::size_t>(n)][static_cast<std::size_t>(ear)], delay, amp);
                }
            }
    // Coefficient of a one-pole low-pass. The corner is held below 0.45 of the rate so that it
    // stays under the Nyquist frequency at low rates.
    const double alpha = 1.0 - std::exp(-2.0 * PI * std::min(m.er_lowpass, 0.45 * rate) / rate);
    std::array<std::vector<double>, 2> er{std::vector<double>(E, 0.0), std::vector<double>(E, 0.0)};
    for (std::size_t n = 0; n < 6; ++n)
        for (std::size_t c = 0; c < 2; ++c) {
            auto& b = pairs[n][c];
            // One pass per bounce: a pulse of order 3 goes through the low-pass three times and
            // ends up duller than one of order 1.
            for (std::size_t pass = 0; pass < n; ++pass) {
                double st = 0;
                for (double& v : b) {
                    st += alpha * (v - st);
                    v = st;
                }
            }
            for (std::size_t i = 0; i < E; ++i) er[c][i] += b[i];
        }
    const double e_er = energy(er[0], E) + energy(er[1], E);
    if (e_er > 0) {
        const std::size_t n80 = std::min(static_cast<std::size_t>(0.08 * rate), R);
        const double e80 = energy(tail[0], n80) + energy(tail[1], n80);
        // Scales the reflections' energy to `er_level` times the tail's energy in its first 80 ms.
        // With `e80` = 4, `er_level` = 1 and `e_er` = 1, `g` is 2. One gain for both ears keeps
        // the level differences between them.
        const double g = std::sqrt(e80 * m.er_level / e_er);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < E; ++i) tail[c][i] += g * er[c][i];
    }
}

// Builds a train of echoes per channel, smears it into chirps with all-pass filters, limits its
// band and mixes it with the noise tail already in `tail`.
void spring(const RoomModel& m, double rate, std::size_t R, std::array<std::vector<double>, 2>& tail) {
    std::array<std::vector<double>, 2> sp{std::vector<double>(R, 0.0), std::vector<double>(R, 0.0)};
    // Seconds between echoes. The two channels differ, so their echoes drift apart and do not
    // coincide.
    const double trips[2] = {0.0314, 0.0373};
    for (std::size_t c = 0; c < 2; ++c) {
        const double D = trips[c];
        // Gain per echo that makes the train fall 60 dB in `t60[1]` seconds. With 0.0314 s and
        // 2.15 s it is about 0.904.
        const double g = std::pow(10.0, -3.0 * D / m.t60[1]);
        for (std::size_t k = 0;; ++k) {
            const double pos = (static_cast<double>(k) + 0.35) * D * rate;
            // The only way out of the loop: it ends when the next pulse would come within eight
            // samples of the end.
            if (!(static_cast<std::size_t>(pos) + 8 < R)) break;
            double amp = std::pow(g, static_cast<double>(k));
            // Odd echoes are inverted and a little weaker.
            if (k & 1) amp *= -0.85;
            splat(sp[c], pos, amp);
        }
        // Each stage is a first-order all-pass, which changes timing but not level. It delays the
        // lowest frequencies by 1.68 / 0.32 = 5.25 samples and the highest by about 0.19, so after
        // 140 stages the lows trail the highs by some 700 samples.
        for (int stage = 0; stage < 140; ++stage) {
            double x1 = 0, y1 = 0;
            for (double& v : sp[c]) {
                const double y = x1 - 0.68 * v + 0.68 * y1;
                x1 = v;
                y1 = y;
                v = y;
            }
        }
        // Running each section twice doubles its slope. Together the four passes keep roughly 140
        // Hz to 4.8 kHz.
        for (int pass = 0; pass < 2; ++pass) Section::design(true, 140.0, rate, 0.6).run(sp[c]);
        for (int pass = 0; pass < 2; ++pass) Section::design(false, std::min(0.45 * rate, 4800.0), rate, 0.6).run(sp[c]);
    }
    const double et = energy(tail[0], R) + energy(tail[1], R);
    const double es = energy(sp[0], R) + energy(sp[1], R);
    // Both energies are taken before the mix, so the echoes get the energy of the full noise tail,
    // which is then turned down to 0.3. The floor avoids dividing by zero when no echo fits.
    const double g = std::sqrt(et / std::max(es, 1e-30));
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < R; ++i) tail[c][i] = 0.3 * tail[c][i] + g * sp[c][i];
}

}  // namespace

// Returns noise of roughly unit power throughout: single pulses that grow denser during the
// build-up, then Gaussian noise. The order of the draws fixes the result for a seed, so reordering
// them changes the rooms.
std::vector<double> excitation(std::size_t n, std::uint64_t seed, double rate, double buildup_ms) {
    std::vector<double> out(n, 0.0);
    Rng rng{seed};
    const std::size_t m = std::min(static_cast<std::size_t>(buildup_ms * 0.001 * rate), n);
    std::size_t i = 0;
    while (i < m) {
        const double g = std::max(static_cast<double>(i) / static_cast<double>(m), 0.02);
        const double density = std::max(4000.0 * g * g, 250.0);
        // Mean distance between pulses in samples. Halfway through the build-up at 48 kHz, `g` is
        // 0.5, the density 1000 per second and `h` 48. The floor of 1 makes `step` at least 1, so
        // the loop advances and `step - 1` cannot wrap.
        const double h = std::max(rate / density, 1.0);
        const double u = rng.uniform();
        const auto step = static_cast<std::size_t>(h);
        const std::size_t position = i + std::min(static_cast<std::size_t>(h * u), step - 1);
        // One pulse of size sqrt(h) in `h` samples has a mean power of 1, the same as the Gaussian
        // part, so there is no jump in level where the two meet.
        if (position < n) out[position] = rng.signed_draw() >= 0 ? std::sqrt(h) : -std::sqrt(h);
        i += step;
    }
    // `i` carries on from the last step, which may have gone past `m` or even past `n`. In the
    // latter case nothing is left to fill.
    for (; i < n; ++i) {
        const double u1 = rng.uniform();
        const double u2 = rng.uniform();
        // The Box-Muller transform: two uniform draws give one normal value. The floor is there
        // because `uniform` can return 0, whose logarithm is infinite.
        out[i] = std::sqrt(-2.0 * std::log(std::max(u1, 1e-300))) * std::cos(2.0 * PI * u2);
    }
    return out;
}

// Adds a pulse at a fractional position as a sinc windowed to four samples on each side (Lanczos).
// It adds to the buffer, so pulses may overlap.
void splat(std::vector<double>& buf, double position, double amplitude) {
    const auto base = static_cast<std::int64_t>(std::floor(position));
    // Position 10.25 touches samples 7 to 14. For a whole position the last of the eight lies
    // exactly 4 away and the check on `x` drops it.
    for (std::int64_t t = base - 3; t <= base + 4; ++t) {
        if (t < 0 || t >= static_cast<std::int64_t>(buf.size())) continue;
        const double x = position - static_cast<double>(t);
        if (std::fabs(x) < 4.0) buf[static_cast<std::size_t>(t)] += amplitude * sinc(x) * sinc(x / 4.0);
    }
}

// Shapes two noise signals frame by frame in the frequency domain, adds the spring or the early
// reflections, then filters, normalises and fades the sum. The result has two channels of equal
// length and depends on nothing but the kind and the rate.
Channels generate(Builtin kind, std::uint32_t sample_rate) {
    // A kind outside the table falls back to its last room.
    const auto idx = std::min<std::size_t>(static_cast<std::size_t>(kind), builtin_count - 1);
    const RoomModel& m = ROOMS[idx];
    const double rate = sample_rate;
    const bool gated = kind == Builtin::Gated;
    const double longest = std::max({m.t60[0], m.t60[1], m.t60[2], m.t60[3], m.t60[4], 0.0});
    // In the first room this is 1.75 * 0.72 + 0.022, about 1.28 s. By 1.75 decay times the tail is
    // 105 dB down.
    const double duration = gated ? 0.38 : 1.75 * longest + m.buildup_ms / 1000.0;
    const std::size_t R = std::max<std::size_t>(static_cast<std::size_t>(duration * rate), 256);

    // The frame is about 21 ms, rounded up to a power of two. At 48 kHz `N` is 1022 and `Q` 1024.
    const double N = std::round(rate * 0.0213);
    std::size_t Q = 512;
    if (N > 1) {
        Q = 1;
        while (static_cast<double>(Q) < N) Q <<= 1;
        Q = std::clamp<std::size_t>(Q, 512, 4096);
    }
    const std::size_t hop = Q / 4, bins = Q / 2 + 1;

    const std::uint64_t base = static_cast<std::uint64_t>((idx + 1) % 256) * 0xa0761d6478bd642full;
    const std::array<std::vector<double>, 2> noise{excitation(R, base ^ 0x9e3779b96d7e2a6dull, rate, m.buildup_ms),
                                                   excitation(R, base ^ 0x19523a9870a7b7bcull, rate, m.buildup_ms)};

    std::vector<double> decay_rate(bins), hp_weight(bins), cos_phi(bins), sin_phi(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        const double f = rate * static_cast<double>(k) / static_cast<double>(Q);
        // 6.907755 is ln(1000), so `exp(-decay_rate * t)` reaches 0.001, or -60 dB, at the decay
        // time.
        decay_rate[k] = 6.907755 / decay_time(m, f);
        // A fourth-order high-pass on magnitude: zero at 0 Hz and 3 dB down at 22 Hz.
        const double y = std::pow(f / 22.0, 4.0);
        hp_weight[k] = std::sqrt(y / (y + 1.0));
        // sin(kd) / kd is the coherence of a diffuse field at two points `spacing` apart: near 1
        // for lows and falling for highs. The cap of 0.9 keeps some difference between the
        // channels even in the bass.
        const double kd = 2.0 * PI * f * m.spacing / 343.0;
        double c = kd < 1e-6 ? 1.0 : std::sin(kd) / kd;
        c = std::clamp(c, 0.0, 0.9);
        // Mixing two independent signals with cos and sin, swapped for the other channel, gives a
        // correlation of 2 sin(phi) cos(phi) = sin(2 phi), which is `c`. As cos² + sin² = 1, the
        // power does not change.
        const double phi = std::asin(c) / 2.0;
        cos_phi[k] = std::cos(phi);
        sin_phi[k] = std::sin(phi);
    }
    std::vector<double> window(Q);
    for (std::size_t j = 0; j < Q; ++j) window[j] = 0.5 - 0.5 * std::cos(2.0 * PI * static_cast<double>(j) / static_cast<double>(Q));

    std::array<std::vector<double>, 2> out{std::vector<double>(R, 0.0), std::vector<double>(R, 0.0)};
    RealFft fa(Q), fb(Q);
    const auto iR = static_cast<std::int64_t>(R);
    const auto iQ = static_cast<std::int64_t>(Q);
    // The Hann window is applied before and after the transform. At a hop of a quarter frame the
    // squared windows add up to 1.5, and the inverse transform adds a factor of `Q`.
    const double norm = 1.0 / (1.5 * static_cast<double>(Q));
    // Starts three quarters of a frame before the signal, so that the first samples are also
    // covered by four frames and `norm` holds for them.
    for (std::int64_t W = iQ / 4 - iQ; W < iR; W += static_cast<std::int64_t>(hop)) {
        RealFft* ffts[2] = {&fa, &fb};
        for (std::size_t c = 0; c < 2; ++c) {
            double* x = ffts[c]->time();
            for (std::int64_t j = 0; j < iQ; ++j) {
                const std::int64_t at = W + j;
                x[j] = at >= 0 && at < iR ? noise[c][static_cast<std::size_t>(at)] * window[static_cast<std::size_t>(j)] : 0.0;
            }
            ffts[c]->forward();
        }
        // Time at the middle of the frame. The gains below are constant within a frame, and the
        // overlap blends one frame's into the next.
        const double t = static_cast<double>(std::max<std::int64_t>(W + iQ / 2, 0)) / rate;
        const double ratio = t / std::max(m.onset, 1e-4);
        const double onset = 1.0 - std::exp(-(ratio * ratio));
        double gate = 1.0;
        if (gated) {
            // Fully open up to 0.28 s, then a cosine slope through 0.5 at 0.30 s down to 0 at 0.32
            // s.
            if (t < 0.32 - 0.04) gate = 1.0;
            else if (t < 0.32) gate = 0.5 + 0.5 * std::cos((t - 0.28) * PI / 0.04);
            else gate = 0.0;
        }
        fftw_complex* A = fa.freq();
        fftw_complex* B = fb.freq();
        for (std::size_t k = 0; k < bins; ++k) {
            const double g = std::exp(-decay_rate[k] * t) * onset * gate * hp_weight[k];
            for (int part = 0; part < 2; ++part) {
                // Both values are read before either is written, as each output needs both inputs.
                // The coefficients are real, so real and imaginary parts can be mixed separately.
                const double a = A[k][part], b = B[k][part];
                A[k][part] = (a * cos_phi[k] + b * sin_phi[k]) * g;
                B[k][part] = (a * sin_phi[k] + b * cos_phi[k]) * g;
            }
        }
        for (std::size_t c = 0; c < 2; ++c) {
            ffts[c]->inverse();
            const double* y = ffts[c]->time();
            for (std::int64_t j = 0; j < iQ; ++j) {
                const std::int64_t at = W + j;
                if (at >= 0 && at < iR) out[c][static_cast<std::size_t>(at)] += y[j] * window[static_cast<std::size_t>(j)] * norm;
            }
        }
    }

    if (kind == Builtin::Spring) spring(m, rate, R, out);
    // Comes after the spring because the reflections' level is taken from whatever `out` holds by
    // now.
    if (m.len > 0 && m.wid > 0 && m.hgt > 0 && m.er_level > 0) early_reflections(m, kind, rate, R, out);

    double peak = 1e-12;
    for (auto& c : out) {
        // Removes offset and rumble before the peak is measured, so that they do not lower the
        // level of the rest.
        Section::design(true, 20.0, rate, 0.707).run(c);
        for (double v : c) peak = std::max(peak, std::fabs(v));
    }
    Channels result(2);
    for (std::size_t c = 0; c < 2; ++c) {
        result[c].resize(R);
        // One peak for both channels keeps their balance. The larger one ends up at 0.9.
        for (std::size_t i = 0; i < R; ++i) result[c][i] = static_cast<float>(out[c][i] * 0.9 / peak);
        fade_out(result[c], std::max<std::size_t>(R / 30, 64));
    }
    return result;
}

// ---------------------------------------------------------------------------
// Kernel building

namespace {

// 25 bands a third of an octave apart, from 63 Hz to 63 * 2^8 = 16128 Hz. The hop is a quarter of
// the window, as the factor 1536 in `reshape` requires.
constexpr std::size_t AN = 1024, AHOP = 256, ABINS = AN / 2 + 1, BANDS = 25;

// Decay time in frames of one band's energy envelope, or a negative value
// when the envelope gives none.
double band_decay(const std::vector<double>& env) {
    if (env.empty()) return -1;
    std::vector<double> S(env.size());
    double acc = 0;
    // Sums the energy from the end backwards, which gives a smooth curve that can only fall, where
    // the raw envelope jumps about.
    for (std::size_t i = env.size(); i-- > 0;) {
        acc += env[i];
        S[i] = acc;
    }
    // Written as a negation so that a NaN is turned away along with silence.
    if (!(S[0] > 1e-20)) return -1;
    std::vector<double> level(env.size());
    bool below35 = false, below25 = false;
    for (std::size_t i = 0; i < env.size(); ++i) {
        level[i] = 10.0 * std::log10(std::max(S[i] / S[0], 1e-30));
        below35 = below35 || level[i] < -35.0;
        below25 = below25 || level[i] < -25.0;
    }
    // The line is fitted from -5 dB to -35 dB, or to -25 dB if the curve does not get lower. A
    // curve that reaches neither gives no decay time.
    const double end = below35 ? -35.0 : below25 ? -25.0 : 0.0;
    if (end == 0.0) return -1;
    double sx = 0, sy = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < level.size(); ++i)
        if (level[i] >= end && level[i] <= -5.0) {
            sx += static_cast<double>(i);
            sy += level[i];
            ++count;
        }
    if (count <= 2) return -1;
    const double mx = sx / static_cast<double>(count), my = sy / static_cast<double>(count);
    double num = 0, den = 0;
    for (std::size_t i = 0; i < level.size(); ++i)
        if (level[i] >= end && level[i] <= -5.0) {
            const double dx = static_cast<double>(i) - mx;
            num += dx * (level[i] - my);
            den += dx * dx;
        }
    const double slope = num / std::max(den, 1e-12);
    // The slope is in dB per frame: -0.5 gives 120 frames for a fall of 60 dB. A curve that hardly
    // falls counts as having no decay.
    return slope < -1e-4 ? -60.0 / slope : -1;
}

// Measures the decay time per band, then applies to each bin a gain that grows or falls steadily
// over time, so that the decay becomes the wanted one. Works in place. `L` must be the length of
// the longest channel.
void reshape(Channels& chans, std::size_t L, double decay, double damping, double rate) {
    std::vector<std::vector<double>> x(chans.size());
    double peak = 0;
    for (std::size_t c = 0; c < chans.size(); ++c) {
        x[c].assign(chans[c].begin(), chans[c].end());
        for (double v : x[c]) peak = std::max(peak, std::fabs(v));
    }
    // The earliest sample in any channel above a tenth of the peak. Gains start to act from there,
    // so the attack keeps its level.
    std::optional<std::size_t> onset;
    for (const auto& ch : x)
        for (std::size_t i = 0; i < ch.size(); ++i)
            if (std::fabs(ch[i]) > 0.1 * peak) {
                if (!onset || i < *onset) onset = i;
                break;
            }

    std::array<double, BANDS> centre_log{};
    for (std::size_t b = 0; b < BANDS; ++b) centre_log[b] = std::log2(63.0 * std::pow(2.0, static_cast<double>(b) / 3.0));
    std::array<std::size_t, ABINS> band_of{};
    for (std::size_t k = 0; k < ABINS; ++k) {
        const double lf = std::log2(std::max(static_cast<double>(k) * rate / AN, 40.0));
        std::size_t best = 0;
        for (std::size_t b = 1; b < BANDS; ++b)
            if (std::fabs(centre_log[b] - lf) < std::fabs(centre_log[best] - lf)) best = b;
        band_of[k] = best;
    }
    std::vector<double> window(AN);
    for (std::size_t j = 0; j < AN; ++j) window[j] = 0.5 - 0.5 * std::cos(2.0 * PI * static_cast<double>(j) / AN);

    RealFft fft(AN);
    const auto iL = static_cast<std::int64_t>(L);
    // Every call overwrites the one shared buffer, so a spectrum must be used up before the next
    // `load`.
    auto load = [&](const std::vector<double>& ch, std::int64_t start) {
        double* t = fft.time();
        for (std::size_t j = 0; j < AN; ++j) {
            const std::int64_t at = start + static_cast<std::int64_t>(j);
            t[j] = at >= 0 && at < static_cast<std::int64_t>(ch.size()) ? ch[static_cast<std::size_t>(at)] * window[j] : 0.0;
        }
        fft.forward();
    };
    std::array<std::vector<double>, BANDS> env;
    for (std::int64_t start = -768; start < iL; start += AHOP) {
        std::array<double, BANDS> sum{};
        for (const auto& ch : x) {
            load(ch, start);
            const fftw_complex* X = fft.freq();
            // Power is summed over the channels, so they share one decay time per band and the
            // stereo image does not drift as the gains act.
            for (std::size_t k = 0; k < ABINS; ++k) sum[band_of[k]] += X[k][0] * X[k][0] + X[k][1] * X[k][1];
        }
        for (std::size_t b = 0; b < BANDS; ++b) env[b].push_back(sum[b]);
    }
    std::array<double, BANDS> T{};
    std::vector<double> valid;
    for (std::size_t b = 0; b < BANDS; ++b) {
        T[b] = band_decay(env[b]);
        if (T[b] > 0) valid.push_back(T[b]);
    }
    // With no measurable decay in any band the channels are left as they were.
    if (valid.empty()) return;
    std::sort(valid.begin(), valid.end());
    const double median = valid[valid.size() / 2];
    // Bands without a result borrow the median, which also keeps the logarithms below finite.
    for (double& t : T)
        if (!(t > 0)) t = median;

    std::array<double, ABINS> gain_db_per_frame{};
    for (std::size_t k = 0; k < ABINS; ++k) {
        const double f = std::max(static_cast<double>(k) * rate / AN, 63.0);
        const double p = 3.0 * std::log2(f / 63.0);
        const std::size_t i0 = std::min<std::size_t>(static_cast<std::size_t>(std::floor(p)), BANDS - 1);
        // At 24 kHz `p` is about 25.7. Both indices then stop at the last band and its decay time
        // applies.
        const std::size_t i1 = std::min<std::size_t>(i0 + 1, BANDS - 1);
        const double r = std::clamp(p - static_cast<double>(i0), 0.0, 1.0);
        const double t = std::exp((1.0 - r) * std::log(T[i0]) + r * std::log(T[i1]));
        const double h = std::clamp(std::log2(f / 1000.0) / 3.0, 0.0, 1.0);
        const double s = h * h * (3.0 - 2.0 * h);
        // `s` rises from 0 at 1 kHz to 1 at 8 kHz. Full damping therefore cuts the decay time to a
        // quarter from 8 kHz up and leaves it alone below 1 kHz.
        const double target = decay * t / (1.0 + 3.0 * damping * s);
        // The difference between the present and the wanted fall. With `t` = 100 frames and a
        // target of 50 it is 0.6 - 1.2 = -0.6 dB per frame.
        gain_db_per_frame[k] = 60.0 / t - 60.0 / target;
    }
    // 512 is half a window, so `start + origin` is the distance from the onset to the middle of
    // the frame.
    const std::int64_t origin = onset ? 512 - static_cast<std::int64_t>(*onset) : 512;
    for (std::size_t c = 0; c < x.size(); ++c) {
        std::vector<double> out(L, 0.0);
        for (std::int64_t start = -768; start < iL; start += AHOP) {
            load(x[c], start);
            const double t = static_cast<double>(std::max<std::int64_t>(start + origin, 0)) / AHOP;
            fftw_complex* X = fft.freq();
            for (std::size_t k = 0; k < ABINS; ++k) {
                // The upper limit of 40 dB keeps a lengthened decay from raising the noise at the
                // end without bound.
                const double g = std::pow(10.0, std::clamp(t * gain_db_per_frame[k], -140.0, 40.0) / 20.0);
                X[k][0] *= g;
                X[k][1] *= g;
            }
            fft.inverse();
            const double* y = fft.time();
            for (std::size_t j = 0; j < AN; ++j) {
                const std::int64_t at = start + static_cast<std::int64_t>(j);
                // 1536 is 1.5 * 1024: the overlap of the squared windows times the gain of the
                // unnormalised transform.
                if (at >= 0 && at < iL) out[static_cast<std::size_t>(at)] += y[j] * window[j] / 1536.0;
            }
        }
        const std::size_t keep = std::min(L, chans[c].size());
        for (std::size_t i = 0; i < keep; ++i) chans[c][i] = static_cast<float>(out[i]);
    }
}

std::size_t longest(const Channels& chans) {
    std::size_t L = 0;
    for (const auto& c : chans) L = std::max(L, c.size());
    return L;
}

}  // namespace

// Works on copies, so `channels` stays as it is. The order of the steps counts: the cuts fade the
// true end before a reversal turns it into the start, and the level is set once nothing more
// changes the energy.
std::shared_ptr<const convolve::Kernel> build_kernel(const Channels& channels, const Space& s, std::uint32_t sample_rate) {
    // 1. Time stretch of the first two channels.
    Channels chans;
    for (std::size_t c = 0; c < std::min<std::size_t>(channels.size(), 2); ++c) {
        const auto& src = channels[c];
        if (std::fabs(s.stretch - 1.0f) > 1e-4f) {
            const float cl = std::clamp(s.stretch, 0.25f, 4.0f);
            const double step = 1.0 / static_cast<double>(cl);
            const std::size_t n = src.size();
            // A stretch of 2 gives a step of 0.5, so 1000 samples become 2000. An empty channel
            // stays empty, and `at` is then not called.
            const auto len = static_cast<std::size_t>(std::floor(static_cast<double>(n) / step));
            std::vector<float> out(len);
            auto at = [&](std::int64_t i) {
                // Indices past either end repeat the edge sample, as the interpolation reads one
                // sample before and two after.
                return src[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(n) - 1))];
            };
            for (std::size_t i = 0; i < len; ++i) {
                const double x = static_cast<double>(i) * step;
                const double b = std::floor(x);
                const auto bi = static_cast<std::int64_t>(b);
                const auto m = static_cast<float>(x - b);
                const float f = at(bi - 1), g = at(bi), h = at(bi + 1), l = at(bi + 2);
                // Catmull-Rom interpolation: it gives `g` at `m` = 0 and `h` at `m` = 1, so the
                // curve runs through the original samples.
                out[i] = g + 0.5f * m * (h - f + m * (2.0f * f - 5.0f * g + 4.0f * h - l + m * (3.0f * (g - h) + l - f)));
            }
            chans.push_back(std::move(out));
        } else {
            chans.push_back(src);
        }
    }
    // 2. Nothing to convolve with: a unit impulse.
    if (std::all_of(chans.begin(), chans.end(), [](const auto& c) { return c.empty(); })) chans = {{1.0f}};

    // 3. Decay and damping per band, the bins' frequencies taken at the
    // response's own rate.
    std::size_t L = longest(chans);
    const double decay = std::clamp(s.decay, 0.25f, 2.0f);
    const double damping = std::clamp(s.damping, 0.0f, 1.0f);
    // Settings that change nothing skip the costly analysis, as do responses shorter than one
    // analysis window.
    if ((damping > 0.001 || std::fabs(decay - 1.0) > 0.001) && L >= 1024) reshape(chans, L, decay, damping, sample_rate > 0 ? sample_rate : 48000.0);

    // 4. The silent end is trimmed and faded.
    {
        // Energy is summed over the channels so that they are trimmed at the same point.
        std::vector<double> e(L, 0.0);
        double total = 0;
        for (const auto& c : chans)
            for (std::size_t i = 0; i < c.size(); ++i) e[i] += static_cast<double>(c[i]) * c[i];
        for (double v : e) total += v;
        if (total > 0) {
            std::size_t keep = L;
            double acc = 0;
            for (std::size_t n = L; n-- > 0;) {
                acc += e[n];
                // Going backwards, stops at the first sample where the energy from there to the
                // end exceeds 1e-10 of the total, which is -100 dB.
                if (acc > 1e-10 * total) {
                    keep = n + 1;
                    break;
                }
            }
            // 3 % of the kept length, but at least 32 samples and at most about half: 48000
            // samples fade over 1440 and 40 samples over 20.
            const std::size_t F = std::min(std::max<std::size_t>(static_cast<std::size_t>(0.03 * static_cast<double>(keep)), 32),
                                           std::max<std::size_t>(keep / 2, 1));
            for (auto& c : chans) {
                if (c.size() > keep) c.resize(keep);
                fade_out(c, F);
            }
        }
    }
    // 5. Length.
    if (s.length < 0.999f) {
        const double q = std::clamp(s.length, 0.02f, 1.0f);
        for (auto& c : chans) {
            const std::size_t n = c.size();
            // A length of 0.5 on 48000 samples keeps 24000. The minimum of 16 does not lengthen a
            // channel that is already shorter.
            const std::size_t cut = std::min(std::max<std::size_t>(static_cast<std::size_t>(static_cast<double>(n) * q), 16), n);
            c.resize(cut);
            fade_out(c, std::max<std::size_t>(cut / 10, 1));
        }
    }
    // 6. Reverse.
    if (s.reverse)
        for (auto& c : chans)
            if (c.size() >= 2) std::reverse(c.begin(), c.end());
    // 7. Unit mean energy per channel.
    {
        double E = 0;
        for (const auto& c : chans)
            for (float v : c) E += static_cast<double>(v) * v;
        const double mean = E / static_cast<double>(chans.size());
        // With energies of 6 and 2 the mean is 4 and the gain 0.5, which leaves 1.5 and 0.5. A NaN
        // in the sum fails the comparison, so the gain is then 1 and the bad samples are zeroed
        // below.
        const auto gain = static_cast<float>(mean > 1e-12 ? 1.0 / std::sqrt(mean) : 1.0);
        for (auto& c : chans)
            for (float& v : c) {
                v *= gain;
                if (!std::isfinite(v)) v = 0.0f;
            }
    }
    // 8. An early head and, for long responses, a late tail.
    L = std::max<std::size_t>(longest(chans), 1);
    constexpr std::size_t SPLIT = 2880, JOIN = 4800;
    if (L <= SPLIT) return convolve::Kernel::make(chans);
    // Weight of the head: 1 up to `SPLIT`, 0.5 at sample 3840 and 0 from `JOIN`. The tail takes
    // the rest, so the two add up to the original response.
    auto w = [](std::size_t i) {
        if (i < SPLIT) return 1.0f;
        if (i >= JOIN) return 0.0f;
        return static_cast<float>(0.5 + 0.5 * std::cos(static_cast<double>(i - SPLIT) * PI / static_cast<double>(JOIN - SPLIT)));
    };
    Channels head(chans.size()), tail(chans.size());
    for (std::size_t c = 0; c < chans.size(); ++c) {
        const auto& x = chans[c];
        head[c].resize(std::min(x.size(), JOIN));
        for (std::size_t i = 0; i < head[c].size(); ++i) head[c][i] = x[i] * w(i);
        // The tail keeps its full length, with zeros up to `SPLIT`, so its samples stay at their
        // places in time and need no offset.
        tail[c].resize(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) tail[c][i] = x[i] * (1.0f - w(i));
    }
    auto k = convolve::Kernel::make(head);
    // The head alone has at most `JOIN` samples, so the length of the whole response is set here.
    k->len = L;
    k->tail = convolve::Kernel::make(tail);
    return k;
}

}  // namespace space
