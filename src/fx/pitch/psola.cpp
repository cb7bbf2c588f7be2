// The pitch-synchronous grain shifter and its pitch tracker.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx/pitch/engines.hpp"
#include "sound/constants.hpp"

namespace fx_pitch {

namespace {

using mathconst::PI;

// Ring sizes have to be powers of two because indices wrap with a mask: 6256 gives 8192. Values
// below 1 give 1.
std::uint64_t pow2_at_least(double x) {
    const double c = std::ceil(std::max(x, 1.0));
    return std::bit_ceil(static_cast<std::uint64_t>(c));
}

// Round half away from zero.
double round_away(double x) { return std::round(x); }

// Vertex offset of the parabola through three values around a minimum or maximum.
double parabola(double a, double b, double c) {
    // Three values on a line have no vertex, so near-zero curvature gives 0. The values 4, 1, 2
    // give 0.5 * 2 / 4 = 0.25, towards the lower neighbour; the clamp keeps the result within half
    // a step of the middle.
    const double den = a - 2.0 * b + c;
    if (std::fabs(den) < 1e-30) return 0.0;
    return std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
}

}  // namespace

double hermite(const float* ring, std::uint64_t mask, double pos) {
    const double fi = std::floor(pos);
    const double u = pos - fi;
    const auto i = static_cast<std::uint64_t>(static_cast<std::int64_t>(fi));
    const double ym = ring[(i - 1) & mask], y0 = ring[i & mask], y1 = ring[(i + 1) & mask],
                 y2 = ring[(i + 2) & mask];
    const double c1 = 0.5 * (y1 - ym);
    const double c2 = ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const double c3 = 1.5 * (y0 - y1) + 0.5 * (y2 - ym);
    return y0 + u * (c1 + u * (c2 + u * c3));
}

DryLine DryLine::make(std::size_t length) {
    DryLine d;
    // A delay of d needs a length of at least d + 1, since back(0) is the sample just pushed. A
    // length of 1449 gives a ring of 2048.
    const std::uint64_t size = std::bit_ceil(std::max<std::uint64_t>(length, 1));
    d.left.assign(size, 0.0f);
    d.right.assign(size, 0.0f);
    d.mask = length < 2 ? 0 : size - 1;
    return d;
}

void DryLine::clear() {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    count = 0;
}

// ---------------------------------------------------------------------------
// Tracker

void Tracker::clear() {
    std::fill(dec.begin(), dec.end(), 0.0f);
    std::fill(full.begin(), full.end(), 0.0f);
    dec_count = full_count = 0;
    phase = hop_count = 0;
    for (auto& s : aa) s.z1 = s.z2 = 0.0;
    // The period keeps its old value; place_marks and output read it only while voiced is set.
    voiced = false;
}

void Tracker::analyse(double sr) {
    const std::uint64_t w = n + c;
    for (std::uint64_t k = 0; k < w; ++k) frame[k] = dec[(dec_count - w + k) & dec_mask];
    double E = 0.0;
    for (std::uint64_t k = n; k < n + c; ++k) E += static_cast<double>(frame[k]) * frame[k];
    const double rms = std::sqrt(E / static_cast<double>(c));

    diff[0] = 0.0f;
    // For each lag, sums the squared differences between the first c samples and those tau later;
    // a periodic signal brings the sum near 0 at its period.
    for (std::uint64_t tau = 1; tau <= n; ++tau) {
        float s = 0.0f;
        for (std::uint64_t j = 0; j < c; ++j) {
            const float d = frame[j] - frame[j + tau];
            s += d * d;
        }
        diff[tau] = s;
    }
    norm[0] = 1.0f;
    double S = 0.0;
    // Dividing by the mean of the differences so far removes the level and lifts the smallest
    // lags, where the raw difference is low for almost any signal. Silence leaves S at 0 and gives
    // 1, which counts as unvoiced.
    for (std::uint64_t tau = 1; tau <= n; ++tau) {
        S += diff[tau];
        norm[tau] = S > 0.0 ? static_cast<float>(static_cast<double>(tau) * diff[tau] / S) : 1.0f;
    }

    std::uint64_t tau = tau_min;
    if (tau_min < n) {
        bool found = false;
        for (std::uint64_t t = tau_min; t < n; ++t) {
            // The first dip below 0.15 wins over a deeper one at a longer lag, which could be a
            // multiple of the period. The inner loop walks down to the bottom of that dip: 0.14,
            // 0.09, 0.05, 0.06 stops at 0.05.
            if (norm[t] < 0.15f) {
                while (t + 1 < n && norm[t + 1] < norm[t]) ++t;
                tau = t;
                found = true;
                break;
            }
        }
        if (!found) {
            tau = tau_min;
            for (std::uint64_t t = tau_min; t < n; ++t)
                if (norm[t] < norm[tau]) tau = t;
        }
    }
    // A shallow dip may sit at half the true period, so the lags around twice it are tried. With
    // 0.12 at lag 20 and 0.05 at lag 40, 0.05 is below 0.06 and tau becomes 40.
    if (2 * tau + 2 < n && norm[tau] > 0.04f) {
        std::uint64_t best = 2 * tau - 2;
        for (std::uint64_t t = 2 * tau - 2; t <= 2 * tau + 2; ++t)
            if (norm[t] < norm[best]) best = t;
        if (norm[best] < 0.5f * norm[tau]) tau = best;
    }
    const double dn = tau <= n ? norm[tau] : 1.0;
    clarity = 1.0 - dn;
    const bool was = voiced;
    // Hysteresis: a dn of 0.25 keeps a voiced signal voiced but does not start one, which prevents
    // flicker at the border.
    voiced = rms >= gate && (dn < 0.2 || (dn < 0.3 && was));
    // The parabola reads tau - 1 and tau + 1, hence the range check. Leaving here keeps the last
    // period and frequency.
    if (!voiced || tau == 0 || tau >= n) return;

    double u = (static_cast<double>(tau) + parabola(diff[tau - 1], diff[tau], diff[tau + 1])) * static_cast<double>(D);
    // Full-rate refinement around the coarse period.
    const double Dd = static_cast<double>(D);
    // With D = 4 and u = 400.3 the lags 394 to 407 are tried, one full-rate sample apart. If they
    // do not fit into refine, or the ring holds too little yet, the coarse period stands.
    const auto lo = static_cast<std::int64_t>(std::max(std::floor(u - Dd - 2.0), 2.0));
    const auto hi = static_cast<std::int64_t>(std::ceil(u + Dd + 2.0));
    const std::int64_t count = hi - lo + 1;
    const auto win = static_cast<std::int64_t>(std::clamp(round_away(1.5 * u), 128.0, 2048.0));
    if (count <= 64 && static_cast<std::int64_t>(full_count) >= hi + win + 1) {
        // Placed so that the longest lag ends at the newest sample: b + win - 1 + hi = full_count
        // - 1.
        const std::int64_t b = static_cast<std::int64_t>(full_count) - (hi + win);
        for (std::int64_t l = lo; l <= hi; ++l) {
            double e = 0.0;
            for (std::int64_t k = 0; k < win; ++k) {
                const double d = static_cast<double>(full[static_cast<std::uint64_t>(b + k) & full_mask]) -
                                 full[static_cast<std::uint64_t>(b + k + l) & full_mask];
                e += d * d;
            }
            refine[static_cast<std::size_t>(l - lo)] = e;
        }
        std::int64_t best = 0;
        for (std::int64_t k = 1; k < count; ++k)
            if (refine[static_cast<std::size_t>(k)] < refine[static_cast<std::size_t>(best)]) best = k;
        if (best > 0 && best < count - 1) {
            const auto bi = static_cast<std::size_t>(best);
            u = static_cast<double>(lo + best) + parabola(refine[bi - 1], refine[bi], refine[bi + 1]);
        }
    }
    if (u > 1.0 && std::isfinite(u)) {
        period = u;
        frequency = sr / u;
    }
}

// ---------------------------------------------------------------------------
// Psola

Psola Psola::make(double sr, double lowest_hz) {
    Psola p;
    p.sr_ = sr;
    // At 48000 Hz this asks for 960 * 6.25 + 256 = 6256 samples and gets 8192. The buffers are
    // sized for 50 Hz, the floor that set_lowest enforces, so a later change of the lowest pitch
    // allocates nothing.
    const std::uint64_t ring = pow2_at_least(sr / 50.0 * 6.25 + 256.0);
    p.left_.assign(ring, 0.0f);
    p.right_.assign(ring, 0.0f);
    p.mask_ = ring - 1;
    p.corr_.assign(static_cast<std::size_t>(std::floor(sr / 50.0)) + 8, 0.0);
    p.Pmin_ = sr / 1100.0;
    p.U_ = round_away(sr / 200.0);

    Tracker& tr = p.tracker;
    // 48000 Hz gives D = 4, an analysis rate of 12000 Hz, K = 240 and, below, a hop of 32
    // decimated or 128 input samples.
    tr.D = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(round_away(sr / 11025.0)));
    tr.sd = sr / static_cast<double>(tr.D);
    tr.K = static_cast<std::uint64_t>(std::ceil(tr.sd / 50.0));
    const std::uint64_t dec = pow2_at_least(4.0 * static_cast<double>(tr.K + 4));
    tr.dec.assign(dec, 0.0f);
    tr.dec_mask = dec - 1;
    const std::uint64_t full = pow2_at_least(3.0 * std::floor(sr / 50.0) + 4096.0);
    tr.full.assign(full, 0.0f);
    tr.full_mask = full - 1;
    tr.frame.assign(2 * (tr.K + 4) + 4, 0.0f);
    tr.diff.assign(tr.K + 8, 0.0f);
    tr.norm.assign(tr.K + 8, 0.0f);
    tr.hop = std::max<std::uint64_t>(8, static_cast<std::uint64_t>(round_away(tr.sd * 0.0027)));
    // Fourth-order Butterworth low-pass ahead of the decimation: two sections.
    const double fc = std::min(0.3 * tr.sd, 0.45 * sr);
    const double w = 2.0 * PI * fc / sr;
    const double cw = std::cos(w);
    const double two_q[2] = {1.082, 2.614};
    for (std::size_t k = 0; k < 2; ++k) {
        const double alpha = std::sin(w) / two_q[k];
        const double a0 = 1.0 + alpha;
        auto& s = tr.aa[k];
        s.b0 = s.b2 = (1.0 - cw) / 2.0 / a0;
        s.b1 = (1.0 - cw) / a0;
        s.a1 = -2.0 * cw / a0;
        s.a2 = (1.0 - alpha) / a0;
    }
    // Comes last because it calls reset, which needs sr_, sd and K.
    p.set_lowest(lowest_hz);
    return p;
}

void Psola::set_lowest(double lowest_hz) {
    Pmax_ = sr_ / std::max(lowest_hz, 50.0);
    L_ = std::ceil(2.25 * Pmax_) + 8.0;
    reset();
}

void Psola::reset() {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    head_ = count_ = 0;
    started_ = false;
    s_ = 0.0;
    t_ = -1;
    for (auto& g : grains_) g = Grain{};
    Tracker& tr = tracker;
    tr.tau_min = std::max<std::uint64_t>(2, static_cast<std::uint64_t>(std::floor(tr.sd / 1100.0)));
    const auto lags = static_cast<std::uint64_t>(std::ceil(tr.sd / std::max(sr_ / Pmax_, 50.0))) + 1;
    // The n + c samples of a window must fit the 2 * K + 12 entries of frame, which gives the cap
    // of K + 6.
    tr.n = tr.c = std::min(lags, tr.K + 6);
    tr.clear();
}

double Psola::mono(std::int64_t i) const {
    const auto k = static_cast<std::uint64_t>(i) & mask_;
    return 0.5 * (static_cast<double>(left_[k]) + right_[k]);
}

void Psola::push_mark(double m) {
    if (count_ == MARKS) {
        head_ = (head_ + 1) % MARKS;
        --count_;
    }
    marks_[(head_ + count_) % MARKS] = m;
    ++count_;
}

bool Psola::input(float left, float right) {
    ++t_;
    const auto ti = static_cast<std::uint64_t>(t_) & mask_;
    left_[ti] = left;
    right_[ti] = right;
    Tracker& tr = tracker;
    const float m = (left + right) * 0.5f;
    tr.full[tr.full_count & tr.full_mask] = m;
    ++tr.full_count;
    double x = m;
    if (tr.D > 1) {
        for (auto& s : tr.aa) {
            const double y = s.b0 * x + s.z1;
            s.z1 = s.z2 + s.b1 * x - s.a1 * y;
            s.z2 = s.b2 * x - s.a2 * y;
            // Filter memories decaying towards 0 would become denormal numbers, which are slow on
            // many processors.
            if (std::fabs(s.z1) < 1e-30) s.z1 = 0.0;
            if (std::fabs(s.z2) < 1e-30) s.z2 = 0.0;
            x = y;
        }
    }
    bool analysed = false;
    if (++tr.phase >= tr.D) {
        tr.phase = 0;
        tr.dec[tr.dec_count & tr.dec_mask] = static_cast<float>(x);
        ++tr.dec_count;
        if (++tr.hop_count >= tr.hop) {
            tr.hop_count = 0;
            if (tr.dec_count >= tr.n + tr.c + 2) {
                tr.analyse(sr_);
                analysed = true;
            }
        }
    }
    // Runs after the analysis so that a new mark uses the newest period.
    place_marks();
    return analysed;
}

// Marks lie about one period apart at matching points of the waveform, in rising order, and output
// centres its grains on them. Without a pitch they are U_ apart.
void Psola::place_marks() {
    const auto t = static_cast<double>(t_);
    if (count_ == 0) {
        push_mark(t);
        return;
    }
    const double g = mark(count_ - 1);
    const Tracker& tr = tracker;
    if (tr.voiced) {
        const double P = std::clamp(tr.period, Pmin_, Pmax_);
        // Candidates reach up to g + 1.25 * P, so the search waits for their samples. With g =
        // 1000 and P = 200 they are 1150 to 1250, and the search runs once t reaches 1251.
        if (t >= g + 1.25 * P + 1.0) {
            double at = g + P;
            // The cycle before g has to exist and still be in the ring; otherwise the mark goes
            // exactly one period on.
            if (g - P > 2.0 && std::floor(g - P) > t - static_cast<double>(mask_) + 8.0) {
                const auto T = static_cast<std::int64_t>(round_away(P));
                const std::int64_t F = T <= 300 ? 1 : 2;
                const auto rg = static_cast<std::int64_t>(round_away(g));
                const auto c0 = static_cast<std::int64_t>(round_away(g + 0.75 * P));
                const auto c1 = static_cast<std::int64_t>(round_away(g + 1.25 * P));
                const std::size_t cands =
                    std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(c1 - c0 + 1, 0)), corr_.size());
                // Compares the cycle that ends at the last mark with the one that ends at each
                // candidate, normalised by both energies so that a louder cycle does not win by
                // level alone.
                double rr = 0.0;
                for (std::int64_t k = 0; k < T; k += F) rr += mono(rg - T + k) * mono(rg - T + k);
                std::size_t best = 0;
                for (std::size_t i = 0; i < cands; ++i) {
                    const std::int64_t base = c0 + static_cast<std::int64_t>(i) - T;
                    double rc = 0.0, cc = 0.0;
                    for (std::int64_t k = 0; k < T; k += F) {
                        const double a = mono(rg - T + k), b = mono(base + k);
                        rc += a * b;
                        cc += b * b;
                    }
                    corr_[i] = rc / std::max(std::sqrt(rr * cc), 1e-20);
                    if (corr_[i] > corr_[best]) best = i;
                }
                if (cands > 0) {
                    double delta = 0.0;
                    if (best > 0 && best + 1 < cands) delta = parabola(corr_[best - 1], corr_[best], corr_[best + 1]);
                    // Adds back the fraction that rounding took from g, so the spacing is not
                    // forced onto whole samples.
                    at = static_cast<double>(c0) + static_cast<double>(best) + delta + (g - round_away(g));
                }
            }
            push_mark(at);
        }
    } else if (t >= g + U_) {
        push_mark(g + U_);
    }
    const double keep = t - L_ - 3.0 * Pmax_ - 64.0;
    // Testing mark(1) and not mark(0) keeps one mark before the limit, and the loop never goes
    // below two marks.
    while (count_ > 2 && mark(1) < keep) {
        head_ = (head_ + 1) % MARKS;
        --count_;
    }
}

std::pair<float, float> Psola::output(bool keep_formant, double ratio) {
    const double x = std::clamp(std::isfinite(ratio) ? ratio : 1.0, 0.2, 5.0);
    // f scales the window and r the reading speed. Without formants, ratio 2 reads a grain twice
    // as fast in half the time. With formants the speed stays 1 and only the spacing changes;
    // below ratio 1 the window widens by 1 / x so that the sparser grains still overlap.
    const double f = keep_formant && x >= 1.0 ? 1.0 : 1.0 / x;
    const double r = keep_formant ? 1.0 : x;
    const auto t = static_cast<double>(t_);
    const Tracker& tr = tracker;
    if (!started_ && count_ > 0) {
        // s_ is the output time of the next grain's centre, and s_ - L_ the input time it is taken
        // from.
        s_ = mark(0) + L_;
        started_ = true;
    }
    if (started_) {
        for (int emitted = 0; emitted < 16; ++emitted) {
            const double P = tr.voiced ? std::clamp(tr.period, Pmin_, Pmax_) : U_;
            const double A = s_ - L_;
            // A grain is laid out when its window is about to open. (Laying
            // them out as soon as marks surround the analysis point runs
            // ahead by the whole latency: a high voice shifted up then needs
            // more grains than there are slots, and every grain is replaced
            // before it sounds.)
            if (t < s_ - f * P - 1.0) break;
            // The mark nearest the analysis point, newest first.
            std::size_t ci = count_ - 1;
            double bestd = std::numeric_limits<double>::infinity();
            for (std::size_t k = count_; k-- > 0;) {
                const double m = mark(k);
                const double d = std::fabs(m - A);
                if (d < bestd) {
                    bestd = d;
                    ci = k;
                }
                // Marks rise with time, so older ones can only be further away.
                if (m < A - 2.0 * Pmax_) break;
            }
            const double C = mark(ci);
            const double prev = ci > 0 ? mark(ci - 1) : C - P;
            const double next = ci + 1 < count_ ? mark(ci + 1) : C + P;
            const double H = std::clamp(C - prev, 0.5 * Pmin_, 2.0 * Pmax_);
            const double G = std::clamp(next - C, 0.5 * Pmin_, 2.0 * Pmax_);
            Grain* slot = nullptr;
            for (auto& gr : grains_)
                if (!gr.active) {
                    slot = &gr;
                    break;
                }
            if (!slot) {
                // With every slot busy, the grain that ends first is given up, since the least of
                // it is left to sound.
                slot = &grains_[0];
                for (auto& gr : grains_)
                    if (gr.start + gr.fall < slot->start + slot->fall) slot = &gr;
            }
            *slot = Grain{s_, C, f * H, f * G, r, true};
            // Pulls the output time towards the mark by a tenth of the drift. With G = 200 and a
            // drift of 30, the 3 samples are cut to 0.4 when voiced, which keeps the pitch steady,
            // and stay 3 when unvoiced, where the limit is 10.
            const double limit = tr.voiced ? G * 0.002 : G * 0.05;
            const double corr = std::clamp((s_ - (C + L_)) * 0.1, -limit, limit);
            // The spacing sets the new pitch: marks 200 samples apart become grains about 100
            // apart at ratio 2.
            s_ = s_ + G / x - corr;
        }
    }
    double sl = 0.0, sr = 0.0, sw = 0.0;
    const float* lr = left_.data();
    const float* rr = right_.data();
    for (auto& gr : grains_) {
        if (!gr.active) continue;
        const double l = t - gr.start;
        if (l > gr.fall) {
            gr.active = false;
            continue;
        }
        if (l <= -gr.rise) continue;
        const double w = 0.5 + 0.5 * std::cos(PI * l / (l < 0.0 ? gr.rise : gr.fall));
        // hermite reads two samples past the floor of its position, so t - 2 is the last position
        // that touches only samples already written.
        const double p = std::min(gr.centre + l * gr.rate, t - 2.0);
        sl += w * hermite(lr, mask_, p);
        sr += w * hermite(rr, mask_, p);
        sw += w;
    }
    // Dividing by the summed windows evens out irregular overlap. The floor of 0.5 lets thin spots
    // fade: a weight of 0.1 is doubled and not raised tenfold.
    const double norm = 1.0 / std::max(sw, 0.5);
    return {static_cast<float>(sl * norm), static_cast<float>(sr * norm)};
}

}  // namespace fx_pitch
