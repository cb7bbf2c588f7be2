/*
 * Turns harmonic formulas or one-cycle wave shapes into normalised single-cycle samples at ten
 * bandwidths. A frame first becomes a Partials, either written straight from its table's formula
 * or measured from a shape with a forward FFT; render_frame then turns it into samples with one
 * inverse FFT per level. build does this for the whole store with one pair of transforms, and
 * tables keeps the result. Plans are made and destroyed under the shared planner lock, since
 * FFTW's planner is not thread-safe; running a plan takes no lock.
 */
#include "instruments/ferrovox/wavetable.hpp"
#include "sound/constants.hpp"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>

#include "sound/fft.hpp"

namespace wavetable {

namespace {

using mathconst::PI;
constexpr std::size_t ANALYSIS = 8192;  // samples of a shape analysed for its spectrum

// Owns one FFTW plan. Copying is deleted because two owners would destroy the same plan twice, and
// an empty one skips both the lock and the destroy call.
struct Plan {
    fftw_plan plan = nullptr;
    Plan() = default;
    ~Plan() {
        if (plan) {
            std::lock_guard lock(fft::planner_lock());
            fftw_destroy_plan(plan);
        }
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    void check() const {
        if (!plan) throw std::runtime_error("The wavetables could not be built: the FFT could not be set up.");
    }
};

// Real-to-complex transform of one analysed cycle.
struct Forward {
    fft::Buffer<double> in{ANALYSIS};
    fft::Buffer<fftw_complex> out{ANALYSIS / 2 + 1};
    Plan p;
    // The plan is bound to these two buffers; being declared after them, it is destroyed before
    // they are.
    Forward() {
        std::lock_guard lock(fft::planner_lock());
        p.plan = fftw_plan_dft_r2c_1d(static_cast<int>(ANALYSIS), in.data, out.data, FFTW_ESTIMATE);
        p.check();
    }
};

// Complex-to-real transform of one stored cycle.
struct Inverse {
    fft::Buffer<fftw_complex> in{SIZE / 2 + 1};
    fft::Buffer<double> out{SIZE};
    Plan p;
    Inverse() {
        std::lock_guard lock(fft::planner_lock());
        p.plan = fftw_plan_dft_c2r_1d(static_cast<int>(SIZE), in.data, out.data, FFTW_ESTIMATE);
        p.check();
    }
};

// Bin i of the unnormalised transform has magnitude amplitude * 8192 / 2, hence the factor 2 /
// 8192. atan2 gives a cosine phase, and PI / 2 more makes it a sine phase: sin(2 PI x) gives
// -4096i in bin 1, so amplitude 1 and phase 0. The constant part in bin 0 is dropped.
Partials analyse(Forward& fft, const std::function<double(double)>& shape) {
    for (std::size_t n = 0; n < ANALYSIS; ++n)
        fft.in.data[n] = shape(static_cast<double>(n) / static_cast<double>(ANALYSIS));
    fftw_execute(fft.p.plan);
    Partials p;
    for (std::size_t i = 1; i <= PARTIALS; ++i) {
        const double re = fft.out.data[i][0];
        const double im = fft.out.data[i][1];
        p.amp[i] = 2.0 * std::hypot(re, im) / static_cast<double>(ANALYSIS);
        p.phase[i] = std::atan2(im, re) + PI / 2.0;
    }
    return p;
}

double frac(double x) { return x - std::trunc(x); }

// Sweep position of a frame, 0 ... 1.
double sweep(std::size_t f) { return static_cast<double>(f) / static_cast<double>(FRAMES - 1); }

// Vowel formants (Hz) that the "Formant" table moves through.
constexpr double VOWELS[5][3] = {
    {800, 1150, 2900}, {400, 1700, 2600}, {300, 2200, 3000}, {450, 800, 2830}, {325, 700, 2530}};

// The first half of the sweep fades the even harmonics out of a sawtooth until a square is left:
// at l = 0.25 harmonic 2 has 0.25 instead of 0.5. The second half is a pulse narrowing from width
// 0.5 to 0.075.
Partials analog(double l) {
    Partials p;
    for (std::size_t i = 1; i <= PARTIALS; ++i) {
        const double di = static_cast<double>(i);
        if (l < 0.5) {
            const double odd = (i % 2 == 1) ? 1.0 / di : 0.0;
            p.amp[i] = 1.0 / di + 2.0 * l * (odd - 1.0 / di);
        } else {
            const double w = 0.5 - 0.85 * (l - 0.5);
            p.amp[i] = 1.6 * 2.0 * std::abs(std::sin(PI * di * w)) / (PI * di);
        }
    }
    return p;
}

Partials bright(double l) {
    Partials p;
    for (std::size_t i = 1; i <= PARTIALS; ++i) p.amp[i] = 1.0 / std::pow(static_cast<double>(i), 3.2 - 2.7 * l);
    return p;
}

Partials formant(double l) {
    const double x = 4.0 * l;
    const std::size_t r = std::min<std::size_t>(static_cast<std::size_t>(std::floor(x)), 4);
    // At l = 1 both r and r2 are 4 and u is 0, so the last vowel is used unchanged and no row past
    // VOWELS is read.
    const std::size_t r2 = std::min<std::size_t>(r, 3) + 1;
    const double u = x - static_cast<double>(r);
    double fk[3];
    for (std::size_t k = 0; k < 3; ++k) fk[k] = VOWELS[r][k] + u * (VOWELS[r2][k] - VOWELS[r][k]);
    auto bump = [](double h, double f) {
        const double z = (h - f) / (0.12 * f);
        return std::exp(-z * z);
    };
    Partials p;
    for (std::size_t i = 1; i <= PARTIALS; ++i) {
        const double h = 110.0 * static_cast<double>(i);
        p.amp[i] =
            (bump(h, fk[0]) + 0.04 + 0.6 * bump(h, fk[1]) + 0.35 * bump(h, fk[2])) / std::sqrt(static_cast<double>(i));
    }
    return p;
}

// Drawbar j fades in while g goes from j to j + 1. At l = 0.5, g is 4.5: the first four are full
// and the fifth (harmonic 6) gets 0.5 * 4 / 8 = 0.25.
Partials organ(double l) {
    constexpr std::size_t DRAWBARS[8] = {1, 2, 3, 4, 6, 8, 10, 12};
    const double g = 1.0 + 7.0 * l;
    Partials p;
    for (std::size_t j = 0; j < 8; ++j) {
        const double dj = static_cast<double>(j);
        p.amp[DRAWBARS[j]] = std::clamp(g - dj, 0.0, 1.0) * 4.0 / (4.0 + dj);
    }
    return p;
}

Partials metallic(double l) {
    Partials p;
    for (std::size_t i = 1; i <= 96; ++i) {
        const double di = static_cast<double>(i);
        // v is a repeatable scatter value in [0, 1) that depends on the harmonic alone, so only d
        // changes from frame to frame.
        const double x = 43758.5453 * std::sin(12.9898 * di + 4.1);
        const double v = std::abs(x - std::trunc(x));
        const double d = 0.5 + 0.5 * std::sin(di * (0.7 + 2.3 * l));
        p.amp[i] = (0.25 + 0.75 * d * d) * (0.4 + 0.6 * v) / std::pow(di, 0.9);
        p.phase[i] = 2.0 * PI * v;
    }
    return p;
}

// The shape behind the frames of the tables that are described by a cycle
// rather than by partials.
std::function<double(double)> shape_of(std::size_t t, double l) {
    const double g = 1.0 + 7.0 * l;
    switch (t) {
        case 5:  // hard-synced sawtooth
            return [g](double x) { return 2.0 * frac(g * x) - 1.0; };
        case 6: {  // quantised sine
            const double q = std::exp2(8.0 - 6.5 * l);
            return [q](double x) { return std::round(q * std::sin(2.0 * PI * x)) / q; };
        }
        default:  // wave-folded sine
            return [g](double x) { return std::sin(g * std::sin(2.0 * PI * x) * PI / 2.0); };
    }
}

// Tables 5 and up are measured from a shape. build passes its own transform so that no new plan is
// needed per frame; with null, a private one is made for this call.
Partials describe(std::size_t t, std::size_t f, Forward* fft) {
    const double l = sweep(f);
    switch (t) {
        case 0:
            return analog(l);
        case 1:
            return bright(l);
        case 2:
            return formant(l);
        case 3:
            return organ(l);
        case 4:
            return metallic(l);
        default: {
            if (fft) return analyse(*fft, shape_of(t, l));
            Forward own;
            return analyse(own, shape_of(t, l));
        }
    }
}

// Writes the ten levels of one frame, starting at `dst`, and scales them so
// that level 0 peaks at 1.
void render_frame(const Partials& p, Inverse& fft, float* dst) {
    for (std::size_t m = 0; m < LEVELS; ++m) {
        const std::size_t top = top_harmonic(m);
        // The inverse transform overwrites its input, so every bin is filled again for each level.
        // Bin 512 stays zero, as the top harmonic is at most 511. The factor 512 is SIZE / 2,
        // undone with the transform's gain by the division by 1024.
        for (std::size_t i = 0; i <= SIZE / 2; ++i) {
            if (i >= 1 && i <= top) {
                fft.in.data[i][0] = 512.0 * p.amp[i] * std::sin(p.phase[i]);
                fft.in.data[i][1] = -512.0 * p.amp[i] * std::cos(p.phase[i]);
            } else {
                fft.in.data[i][0] = 0.0;
                fft.in.data[i][1] = 0.0;
            }
        }
        fftw_execute(fft.p.plan);
        float* level = dst + m * SIZE;
        for (std::size_t s = 0; s < SIZE; ++s) level[s] = static_cast<float>(fft.out.data[s] / 1024.0);
    }
    float peak = 0.0f;
    // Only level 0 is measured, and its scale is applied to all ten levels, so a harmonic keeps
    // its strength when the level changes. The floor of 1e-6 keeps a silent frame from dividing by
    // zero.
    for (std::size_t s = 0; s < SIZE; ++s) peak = std::max(peak, std::abs(dst[s]));
    const double scale = std::max(static_cast<double>(peak), 1e-6);
    for (std::size_t s = 0; s < LEVELS * SIZE; ++s) dst[s] = static_cast<float>(static_cast<double>(dst[s]) / scale);
}

}  // namespace

std::size_t level_for(double inc) {
    const double step = (inc > 1e-9) ? inc : 1e-9;  // also catches not-a-number
    const double harmonics = std::max(std::floor(0.45 / step), 1.0);  // 1 ... 4.5e8, a whole number
    // The level m = ceil(log2(512 / h)) = 9 - floor(log2 h) for a whole h:
    // the level whose 512 >> m harmonics fit under h.
    const auto h = static_cast<std::uint64_t>(harmonics);
    // An increment of 0.02 gives h = 22 with bit width 5, so m = 9 - 4 = 5: its 16 harmonics reach
    // 0.32, while the 32 of level 4 would reach 0.64.
    const int m = 9 - (std::bit_width(h) - 1);
    if (m <= 0) return 0;
    if (m >= static_cast<int>(LEVELS - 1)) return LEVELS - 1;
    return static_cast<std::size_t>(m);
}

Partials spectrum(const std::function<double(double)>& shape) {
    Forward fft;
    return analyse(fft, shape);
}

Partials partials(std::size_t t, std::size_t f) {
    if (t >= TABLES || f >= FRAMES)
        throw std::out_of_range("There is no wavetable frame " + std::to_string(f) + " in table " + std::to_string(t) +
                                ".");
    return describe(t, f, nullptr);
}

std::vector<float> build() {
    std::vector<float> store(TOTAL);
    Forward forward;
    Inverse inverse;
    for (std::size_t t = 0; t < TABLES; ++t)
        for (std::size_t f = 0; f < FRAMES; ++f)
            render_frame(describe(t, f, &forward), inverse, store.data() + index(t, f, 0, 0));
    return store;
}

const std::vector<float>& tables() {
    // If build throws, the static stays uninitialised and the next call tries again.
    static const std::vector<float> store = build();
    return store;
}

}  // namespace wavetable
