// The phase vocoder of the pitch shifter.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/pitch/engines.hpp"
#include "sound/constants.hpp"
#include "sound/fft.hpp"

namespace fx_pitch {

namespace {

using mathconst::PI;
using mathconst::TWO_PI;

// Folds a phase into the range -pi to pi: 7.0 becomes about 0.717.
double wrap(double x) { return x - std::round(x / TWO_PI) * TWO_PI; }

}  // namespace

// Defaulted here because destroying the owned fft::Real needs its complete type from
// sound/fft.hpp.
Vocoder::Vocoder() = default;
Vocoder::Vocoder(Vocoder&&) noexcept = default;
Vocoder& Vocoder::operator=(Vocoder&&) noexcept = default;
Vocoder::~Vocoder() = default;

Vocoder Vocoder::make(double sr) {
    Vocoder v;
    const std::size_t N = sr <= 50000.0 ? 2048 : 4096;
    v.N_ = N;
    v.hop_ = N / 4;
    v.fft_ = std::make_unique<fft::Real>(N);
    v.window_.resize(N);
    for (std::size_t n = 0; n < N; ++n)
        v.window_[n] = static_cast<float>(0.5 - 0.5 * std::cos(TWO_PI * static_cast<double>(n) / static_cast<double>(N)));
    const std::size_t bins = N / 2 + 1;
    for (std::size_t c = 0; c < 2; ++c) {
        v.in_[c].assign(N, 0.0f);
        v.acc_[c].assign(2 * N, 0.0f);
        v.prev_phase_[c].assign(bins, 0.0f);
        v.tracks_[c].reserve(bins);
    }
    // Peaks and tracks number at most one per bin, so this room keeps frame() from allocating.
    v.building_.reserve(bins);
    v.peaks_.reserve(bins);
    v.X_.assign(bins, {});
    v.Y_.assign(bins, {});
    v.mag_.assign(bins, 0.0f);
    v.inst_.assign(bins, 0.0f);
    v.env_.assign(bins, 0.0f);
    v.J0_ = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::round(sr * 0.0015)), 8, N / 8);
    return v;
}

void Vocoder::reset() {
    for (std::size_t c = 0; c < 2; ++c) {
        std::fill(in_[c].begin(), in_[c].end(), 0.0f);
        std::fill(acc_[c].begin(), acc_[c].end(), 0.0f);
        std::fill(prev_phase_[c].begin(), prev_phase_[c].end(), 0.0f);
        tracks_[c].clear();
    }
    write_ = hop_count_ = read_ = 0;
}

std::pair<float, float> Vocoder::process(float left, float right, bool keep_formant, double ratio) {
    const std::uint64_t mask = N_ - 1;
    in_[0][write_ & mask] = left;
    in_[1][write_ & mask] = right;
    ++write_;
    // Read before frame() adds to the ring: the newest input is the frame's last sample and comes
    // out N_ calls later, which sets the latency. The slot is then zeroed so later frames can add
    // to it.
    const std::pair<float, float> out{acc_[0][read_], acc_[1][read_]};
    acc_[0][read_] = 0.0f;
    acc_[1][read_] = 0.0f;
    read_ = (read_ + 1) % (2 * N_);
    if (++hop_count_ >= hop_) {
        hop_count_ = 0;
        frame(0, keep_formant, ratio);
        frame(1, keep_formant, ratio);
    }
    return out;
}

// Smooths the log of mag_ into env_ by way of the cepstrum. It overwrites both transform buffers,
// so frame() copies its spectrum to X_ first.
void Vocoder::envelope() {
    const std::size_t N = N_, half = N / 2;
    std::complex<float>* F = fft_->freq();
    for (std::size_t j = 0; j <= half; ++j) F[j] = {std::log(mag_[j] + 1e-9f), 0.0f};
    fft_->inverse();
    float* c = fft_->time();
    // Looks for the pitch period as a cepstral peak. At 48 kHz J0_ is 72, so lags 48 to 936 are
    // searched; a 200 Hz voice peaks near 240 and gives J = 144, short enough to leave the
    // harmonics out. The threshold scales with N because the inverse is unscaled.
    const std::uint64_t K = 2 * J0_ / 3;
    const std::uint64_t E = std::min<std::uint64_t>(13 * J0_, half - 1);
    std::uint64_t e = K;
    for (std::uint64_t i = K; i <= E; ++i)
        if (c[i] > c[e]) e = i;
    std::uint64_t J = J0_;
    if (K <= E && c[e] > 0.1f * static_cast<float>(N))
        J = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::floor(0.6 * static_cast<double>(e))), K, 3 * J0_);
    const double inv = 1.0 / static_cast<double>(N);
    for (std::size_t i = 0; i < N; ++i) {
        // Lags i and N - i mirror each other; weighting them alike keeps the spectrum real.
        const std::size_t q = std::min(i, N - i);
        const double lift = q < J ? 0.5 + 0.5 * std::cos(PI * static_cast<double>(q) / static_cast<double>(J)) : 0.0;
        c[i] = static_cast<float>(c[i] * lift * inv);
    }
    fft_->forward();
    for (std::size_t j = 0; j <= half; ++j) env_[j] = F[j].real();
}

void Vocoder::frame(std::size_t ch, bool keep_formant, double k) {
    const std::size_t N = N_, half = N / 2;
    const std::uint64_t mask = N - 1;
    float* t = fft_->time();
    std::complex<float>* F = fft_->freq();
    const std::vector<float>& in = in_[ch];
    // write_ already points at the oldest sample, so the frame runs in time order.
    for (std::size_t j = 0; j < N; ++j) t[j] = in[(write_ + j) & mask] * window_[j];
    fft_->forward();
    std::copy(F, F + half + 1, X_.begin());

    const auto hop = static_cast<double>(hop_);
    std::vector<float>& prev = prev_phase_[ch];
    float M = 0.0f;
    for (std::size_t j = 0; j <= half; ++j) {
        const float re = X_[j].real(), im = X_[j].imag();
        mag_[j] = std::hypot(re, im);
        const double phi = std::atan2(im, re);
        const double wj = TWO_PI * static_cast<double>(j) / static_cast<double>(N);
        // Phase beyond the bin's own advance over a hop reveals the true frequency: for bin 10 of
        // 2048, an excess of 0.5 rad in 512 samples means about bin 10.32. This runs at unity too,
        // so prev is current when a shift begins.
        const double d = phi - prev[j] - wj * hop;
        inst_[j] = static_cast<float>(wj + wrap(d) / hop);
        prev[j] = static_cast<float>(phi);
        M = std::max(M, mag_[j]);
    }

    std::vector<Track>& tracks = tracks_[ch];
    if (std::fabs(k - 1.0) < 1e-9) {
        std::copy(X_.begin(), X_.end(), Y_.begin());
        // The output has the input's phases again, so old rotations no longer apply.
        tracks.clear();
    } else {
        if (keep_formant) envelope();
        peaks_.clear();
        for (std::size_t b = 2; b + 2 <= half; ++b) {
            const float m = mag_[b];
            // Mixing > and >= makes a flat top count once, at its lowest bin. In silence M is 0
            // and no bin passes.
            if (m > 1e-5f * M && m > mag_[b - 1] && m >= mag_[b + 1] && m > mag_[b - 2] && m >= mag_[b + 2])
                peaks_.push_back(b);
        }
        std::fill(Y_.begin(), Y_.end(), std::complex<float>{});
        building_.clear();
        std::size_t start = 0;
        std::size_t ti = 0;  // first previous track at or above the peak
        for (std::size_t i = 0; i < peaks_.size(); ++i) {
            const std::size_t p = peaks_[i];
            std::size_t end = half;
            if (i + 1 < peaks_.size()) {
                // Splits the bins at the quietest one between two peaks, which goes to the upper
                // peak. The peak test keeps peaks at least three bins apart, so end can't fall
                // below p.
                std::size_t low = p + 1;
                for (std::size_t b = p + 1; b < peaks_[i + 1]; ++b)
                    if (mag_[b] < mag_[low]) low = b;
                end = low - 1;
            }
            while (ti < tracks.size() && tracks[ti].bin < p) ++ti;
            double rho0 = 0.0;
            {
                // Continues the rotation of the nearest old track within four bins, the lower one
                // on a tie, or starts from 0. This keeps a partial's phase continuous between
                // frames.
                std::uint64_t bestd = 5;
                if (ti > 0 && p - tracks[ti - 1].bin < bestd) {
                    bestd = p - tracks[ti - 1].bin;
                    rho0 = tracks[ti - 1].rotation;
                }
                if (ti < tracks.size() && tracks[ti].bin - p < bestd) rho0 = tracks[ti].rotation;
            }
            const double rotation = wrap(rho0 + inst_[p] * (k - 1.0) * hop);
            building_.push_back({p, rotation});
            // Bins move in whole steps, while the rotation carries the exact frequency: a peak in
            // bin 10 at 10.32 with k = 1.5 aims for 15.48, lands on 15 and shifts by 5.
            const auto shift = static_cast<std::int64_t>(std::round(inst_[p] * k * static_cast<double>(N) / TWO_PI)) -
                               static_cast<std::int64_t>(p);
            const std::complex<float> rot(static_cast<float>(std::cos(rotation)), static_cast<float>(std::sin(rotation)));
            for (std::size_t b = start; b <= end; ++b) {
                const std::int64_t h = static_cast<std::int64_t>(b) + shift;
                if (h < 0 || h > static_cast<std::int64_t>(half)) continue;
                std::complex<float> v = X_[b] * rot;
                // Replaces the envelope level of the old bin with that of the new one, by a factor
                // of at most exp(4), about 55.
                if (keep_formant)
                    v *= std::exp(std::clamp(env_[static_cast<std::size_t>(h)] - env_[b], -4.0f, 4.0f));
                // Neighbouring regions can shift by different amounts and overlap, so they add up.
                Y_[static_cast<std::size_t>(h)] += v;
            }
            start = end + 1;
        }
        tracks.swap(building_);
    }

    // The first and last bins of a real signal's spectrum have no imaginary part.
    Y_[0].imag(0.0f);
    Y_[half].imag(0.0f);
    std::copy(Y_.begin(), Y_.end(), F);
    fft_->inverse();
    // Squared Hann windows at a hop of N / 4 sum to 1.5, and the inverse leaves a factor of N.
    const float scale = 1.0f / (1.5f * static_cast<float>(N));
    std::vector<float>& acc = acc_[ch];
    const std::size_t len = 2 * N;
    for (std::size_t j = 0; j < N; ++j) {
        const float v = t[j] * window_[j] * scale;
        if (std::isfinite(v)) acc[(read_ + j) % len] += v;
    }
}

}  // namespace fx_pitch
