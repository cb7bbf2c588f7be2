/*
 * Computes second-order filter coefficients from corner, gain and quality or slope, and runs a
 * loudness meter built on two such sections per channel. Each frame passes a shelf and then a
 * high-pass, and the squared outputs of both channels add up in one block energy. When a block is
 * full, its mean square enters a ring of 30, from which the short windows are averaged, while
 * gated windows also enter a histogram that gives the integrated value. The histogram tables must
 * be allocated by `make` first; without them only the short-term reading moves.
 */
#include "fx/common/master.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fx_master {

namespace {

using mathconst::PI;

// Divides through by a0 because `process` takes the leading denominator coefficient as 1; a0 must
// not be zero.
void store(Bq& q, double b0, double b1, double b2, double a0, double a1, double a2) {
    q.b0 = b0 / a0;
    q.b1 = b1 / a0;
    q.b2 = b2 / a0;
    q.a1 = a1 / a0;
    q.a2 = a2 / a0;
}

// The inner max keeps the upper limit from falling below 10, since std::clamp is undefined with
// crossed limits. At 48 kHz corners stop at 21600 Hz, short of half the rate, where the sine in
// alpha would vanish.
double corner(double fs, double f) { return 2.0 * PI * std::clamp(f, 10.0, std::max(0.45 * fs, 10.0)) / fs; }

// K-weighting: the pre-filter shelf and the high-pass, as designed for any
// rate from their analog corner, gain and quality, so that at 48 kHz they
// give the weighting's published coefficients and a 997 Hz tone at full
// scale in both channels reads 0 LUFS.
constexpr double SHELF_HZ = 1681.974450955533;
constexpr double SHELF_DB = 3.999843853973347;
constexpr double SHELF_Q = 0.7071752369554196;
constexpr double HP_HZ = 38.13547087602444;
constexpr double HP_Q = 0.5003270373238773;

// The tangent prewarps the corner for the bilinear transform. Gain is 1 at DC and vh, about 1.585,
// at half the sample rate.
void k_shelf(Bq& q, double fs) {
    const double K = std::tan(PI * SHELF_HZ / fs);
    const double vh = std::pow(10.0, SHELF_DB / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    store(q, vh + vb * K / SHELF_Q + K * K, 2.0 * (K * K - vh), vh - vb * K / SHELF_Q + K * K,
          1.0 + K / SHELF_Q + K * K, 2.0 * (K * K - 1.0), 1.0 - K / SHELF_Q + K * K);
}

void k_highpass(Bq& q, double fs) {
    const double K = std::tan(PI * HP_HZ / fs);
    const double a0 = 1.0 + K / HP_Q + K * K;
    // The numerator is deliberately not divided by a0, so `store` is not used here: dividing would
    // lower readings by about 0.04 LU at 48 kHz.
    q.b0 = 1.0;
    q.b1 = -2.0;
    q.b2 = 1.0;
    q.a1 = 2.0 * (K * K - 1.0) / a0;
    q.a2 = (1.0 - K / HP_Q + K * K) / a0;
}

// The floor keeps silence finite: a mean square of 0 reads -120.691.
inline double lufs(double ms) { return 10.0 * std::log10(std::max(ms, 1e-12)) - 0.691; }

}  // namespace

void Bq::shelf_s(Bq& q, bool high, double fs, double f, double gain_db, double slope) {
    const double w = corner(fs, f), sw = std::sin(w), cw = std::cos(w);
    // A is the square root of the shelf's linear gain, hence 40 and not 20: +6 dB gives A of about
    // 1.413 and a gain of about 1.995.
    const double A = std::pow(10.0, gain_db / 40.0);
    slope = std::clamp(slope, 0.1, 1.0);
    const double alpha = sw / 2.0 * std::sqrt(std::max((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0, 1e-9));
    const double k = 2.0 * std::sqrt(A) * alpha;
    if (!high) {
        store(q, A * ((A + 1) - (A - 1) * cw + k), 2 * A * ((A - 1) - (A + 1) * cw), A * ((A + 1) - (A - 1) * cw - k),
              (A + 1) + (A - 1) * cw + k, -2 * ((A - 1) + (A + 1) * cw), (A + 1) + (A - 1) * cw - k);
    } else {
        store(q, A * ((A + 1) + (A - 1) * cw + k), -2 * A * ((A - 1) + (A + 1) * cw), A * ((A + 1) + (A - 1) * cw - k),
              (A + 1) - (A - 1) * cw + k, 2 * ((A - 1) - (A + 1) * cw), (A + 1) - (A - 1) * cw - k);
    }
}

void Bq::lowpass(Bq& q, double fs, double f, double quality) {
    const double w = corner(fs, f), cw = std::cos(w), alpha = std::sin(w) / (2.0 * quality);
    store(q, (1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
}

void Bq::highpass(Bq& q, double fs, double f, double quality) {
    const double w = corner(fs, f), cw = std::cos(w), alpha = std::sin(w) / (2.0 * quality);
    store(q, (1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
}

void Bq::peaking(Bq& q, double fs, double f, double gain_db, double quality) {
    const double w = corner(fs, f), cw = std::cos(w), alpha = std::sin(w) / (2.0 * quality);
    const double A = std::pow(10.0, gain_db / 40.0);
    // At 0 dB A is 1, numerator and denominator match, and the signal passes unchanged.
    store(q, 1 + alpha * A, -2 * cw, 1 - alpha * A, 1 + alpha / A, -2 * cw, 1 - alpha / A);
}

double Bq::magnitude(double fs, double f) const {
    const double w = 2.0 * PI * f / fs, c1 = std::cos(w), c2 = std::cos(2 * w), s1w = std::sin(w), s2w = std::sin(2 * w);
    const double nr = b0 + b1 * c1 + b2 * c2, ni = b1 * s1w + b2 * s2w;
    const double dr = 1 + a1 * c1 + a2 * c2, di = a1 * s1w + a2 * s2w;
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

Loudness Loudness::make(std::uint32_t sample_rate) {
    Loudness m;
    m.counts.assign(BINS, 0);
    m.sums.assign(BINS, 0.0);
    m.fs = sample_rate > 0 ? static_cast<double>(sample_rate) : 48000.0;
    for (Bq* q : {&m.pre_l, &m.pre_r}) k_shelf(*q, m.fs);
    for (Bq* q : {&m.hp_l, &m.hp_r}) k_highpass(*q, m.fs);
    // Truncates to whole frames, so 11025 Hz gives 1102; the minimum of 1 covers rates below 10
    // Hz.
    m.block_len = std::max<std::uint64_t>(static_cast<std::uint64_t>(m.fs * 0.1), 1);
    return m;
}

void Loudness::feed(double left, double right) {
    const double yl = hp_l.process(pre_l.process(left));
    const double yr = hp_r.process(pre_r.process(right));
    block_energy += yl * yl + yr * yr;
    if (++block_count < block_len) return;
    close_block();
}

void Loudness::feed_run(const double* left, const double* right, std::size_t n) {
    using Pair = double __attribute__((vector_size(16)));
    // One section of both channels, left and right side by side, with the
    // arithmetic of `Bq::process`.
    struct Section {
        Pair b0, b1, b2, a1, a2, s1, s2;
        Section(const Bq& l, const Bq& r)
            : b0{l.b0, r.b0}, b1{l.b1, r.b1}, b2{l.b2, r.b2}, a1{l.a1, r.a1}, a2{l.a2, r.a2}, s1{l.s1, r.s1},
              s2{l.s2, r.s2} {}
        Pair process(Pair x) {
            const Pair y = b0 * x + s1;
            s1 = s2 + b1 * x - a1 * y;
            s2 = b2 * x - a2 * y;
            return y;
        }
        void store(Bq& l, Bq& r) const {
            l.s1 = s1[0];
            l.s2 = s2[0];
            r.s1 = s1[1];
            r.s2 = s2[1];
        }
    };
    std::size_t i = 0;
    // Filters are reloaded on every pass because `close_block` may have reset their memory.
    while (i < n) {
        // Up to the end of the current block, in locals.
        const std::size_t m = std::min<std::size_t>(n - i, block_len - std::min(block_count, block_len - 1));
        Section pre(pre_l, pre_r), hp(hp_l, hp_r);
        double e = block_energy;
        for (std::size_t k = i; k < i + m; ++k) {
            const Pair y = hp.process(pre.process(Pair{left[k], right[k]}));
            // Both squares are summed before joining e, the same grouping as in `feed`, so
            // rounding is identical.
            e += y[0] * y[0] + y[1] * y[1];
        }
        pre.store(pre_l, pre_r);
        hp.store(hp_l, hp_r);
        block_energy = e;
        block_count += m;
        i += m;
        if (block_count >= block_len) close_block();
    }
}

void Loudness::close_block() {
    // Without this reset one NaN or infinite sample would circulate in the feedback for good.
    for (Bq* q : {&pre_l, &hp_l, &pre_r, &hp_r})
        if (!std::isfinite(q->s1) || !std::isfinite(q->s2)) q->s1 = q->s2 = 0.0;
    const double e = std::isfinite(block_energy) ? block_energy : 0.0;
    ring[ring_at] = e / static_cast<double>(block_count);
    ring_at = (ring_at + 1) % ring.size();
    block_energy = 0.0;
    block_count = 0;
    filled = std::min<std::uint64_t>(filled + 1, ring.size());
    auto recent_mean = [&](std::uint64_t k) {
        double s = 0.0;
        // Walks back from the newest block; adding the ring size first keeps the unsigned index
        // from wrapping, so ring_at 0 with i 1 reads slot 29.
        for (std::uint64_t i = 1; i <= k; ++i) s += ring[(ring_at + ring.size() - i) % ring.size()];
        return s / static_cast<double>(k);
    };
    if (filled >= 4 && counts.size() == BINS) {
        const double z = recent_mean(4);
        momentary = static_cast<float>(lufs(z));
        // Windows at or below -70 are left out, so silence leaves the integrated reading where it
        // was.
        if (lufs(z) > -70.0) {
            // A window at -23.05 lands in bin 469; anything from +5 up shares the last bin.
            const std::size_t bin = std::min<std::size_t>(static_cast<std::size_t>((lufs(z) + 70.0) * 10.0), BINS - 1);
            ++counts[bin];
            sums[bin] += z;
            double n = 0.0, en = 0.0;
            for (std::size_t k = 0; k < BINS; ++k) {
                n += counts[k];
                en += sums[k];
            }
            if (n > 0.0) {
                const double labs = lufs(en / n);
                // The relative gate lies 10 LU below the first mean: -23 gives bin 370. The max
                // avoids casting a negative number to unsigned.
                const std::size_t j =
                    std::min<std::size_t>(static_cast<std::size_t>(std::max((labs - 10.0 + 70.0) * 10.0, 0.0)), BINS - 1);
                double nj = 0.0, ej = 0.0;
                for (std::size_t k = j; k < BINS; ++k) {
                    nj += counts[k];
                    ej += sums[k];
                }
                if (nj > 0.0) integrated = static_cast<float>(lufs(ej / nj));
            }
        }
    }
    // Until 30 blocks exist, this averages those there are.
    short_term = static_cast<float>(lufs(recent_mean(filled)));
}

}  // namespace fx_master
