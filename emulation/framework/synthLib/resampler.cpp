/*
 * Converts blocks of audio between two sample rates, pulling the input it needs through a
 * callback. Resampler::process rebuilds the per-channel converters when the channel count changes,
 * then runs passes through libresample, a polyphase filter or a cubic interpolator. The latter two
 * keep no stream position of their own: they derive it from the absolute output index, while
 * Resampler holds the input history and its absolute start. A pass therefore has to fetch missing
 * input, convert, advance the output position and trim the history in that order.
 */
#include "synthLib/resampler.hpp"

#include <libresample.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace synthLib {

// ---------------------------------------------------------------- helpers

void MameResampler::gather(std::vector<float>& dst, const std::deque<float>& history, int64_t historyStart,
                           int64_t from, int64_t to) {
    // Copies the inclusive source range from..to, leaving zeros where the history has no sample.
    // With from -3, to 1 and a history starting at 0, dst holds three zeros and then samples 0 and
    // 1. This is how a stream starts from silence.
    dst.clear();
    if (to < from) return;
    dst.resize(static_cast<size_t>(to - from + 1), 0.0f);
    const int64_t end = historyStart + static_cast<int64_t>(history.size());
    const int64_t lo = std::max(from, historyStart);
    const int64_t hi = std::min(to + 1, end);
    if (lo >= hi) return;
    auto it = history.begin() + (lo - historyStart);
    std::copy(it, it + (hi - lo), dst.begin() + (lo - from));
}

std::unique_ptr<MameResampler> MameResampler::create(MameResamplerMode mode, uint32_t sourceRate,
                                                     uint32_t targetRate) {
    if (mode == MameResamplerMode::Lofi) return std::make_unique<MameResamplerLofi>(sourceRate, targetRate);
    return std::make_unique<MameResamplerHq>(sourceRate, targetRate, 0.005, 400, 256);
}

// ---------------------------------------------------------------- Hq

uint32_t MameResamplerHq::computeGcd(uint32_t a, uint32_t b) {
    // Euclid's algorithm; the result is never zero, so it can be divided by.
    uint32_t x = std::max(a, b), y = std::min(a, b);
    while (y) {
        const uint32_t t = x % y;
        x = y;
        y = t;
    }
    return x ? x : 1;
}

MameResamplerHq::MameResamplerHq(uint32_t fs, uint32_t ft, double latency, uint32_t maxOrder, uint32_t maxPhases) {
    if (fs == 0 || ft == 0) throw std::invalid_argument("A sample rate of zero cannot be converted.");
    sourceRate_ = fs;
    targetRate_ = ft;
    // The reduced fraction stepNum_ / d_ is the source distance between outputs. For 48000 to
    // 44100 the divisor is 300, giving 160 / 147.
    const uint32_t g = computeGcd(fs, ft);
    stepNum_ = fs / g;
    d_ = ft / g;

    // The filter spans twice the latency in source samples, held between 2 and maxOrder: 0.005 s
    // at 48000 asks for about 480 taps and gets 400.
    const auto o = static_cast<int64_t>(2.0f * static_cast<float>(latency) * static_cast<float>(fs));
    order_ = o < 2 ? 2u : static_cast<uint32_t>(std::min<int64_t>(o, maxOrder));

    // Neighbouring phases share a row until the table fits maxPhases. For 32000 to 44100, d_ is
    // 441, so one shift leaves 221 rows.
    shift_ = 0;
    while (((d_ - 1) >> shift_) >= maxPhases) ++shift_;
    phases_ = ((d_ - 1) >> shift_) + 1;

    uint32_t L = phases_ * order_;
    // An odd length gives the prototype filter a centre tap, around which the loop below mirrors
    // its values.
    if (L % 2 == 0) L -= 1;
    const uint32_t hlen = std::max(1u, L / 2);

    coefficients_.assign(phases_, std::vector<float>(order_, 0.0f));
    auto set = [&](uint32_t k, double v) {
        // Deals the long prototype out to the phases: with 147 phases, tap 150 becomes tap 1 of
        // row 3.
        coefficients_[k % phases_][k / phases_] = static_cast<float>(v);
    };
    // The lower of the two Nyquist limits is used, so converting downwards also removes what the
    // target rate cannot carry.
    const double cutoff = std::min(fs / 2.0, ft / 2.0);
    const double wc = 2.0 * M_PI * cutoff / (static_cast<double>(fs) * d_ / static_cast<double>(1u << shift_));
    const double a = wc / M_PI;
    set(hlen - 1, a);
    for (uint32_t i = 1; i < hlen; ++i) {
        const double x = i * wc;
        // The squared cosine window falls to zero at i = hlen, one step past the last tap, so the
        // sinc fades out rather than being cut off.
        const double w = std::cos(i * M_PI / (2.0 * hlen));
        const double v = a * std::sin(x) / x * w * w;
        set(hlen - 1 + i, v);
        set(hlen - 1 - i, v);
    }
    // Each row is scaled to a sum of one. A constant input then keeps its level in every phase
    // instead of rippling with the phase.
    for (auto& row : coefficients_) {
        float sum = 0.0f;
        for (float c : row) sum += c;
        if (sum != 0.0f)
            for (float& c : row) c /= sum;
    }
    // Splits the step for apply(): 160 / 147 becomes one whole sample and 13 phases.
    fracStep_ = stepNum_ % d_;
    wholeStep_ = stepNum_ / d_;
}

int64_t MameResamplerHq::position(uint64_t o) const {
    // This is floor(o * sourceRate_ / targetRate_), split into whole seconds and a rest so the
    // product stays small however long the stream runs.
    return static_cast<int64_t>((o / targetRate_) * sourceRate_ + ((o % targetRate_) * sourceRate_) / targetRate_);
}

uint32_t MameResamplerHq::phase(uint64_t o) const {
    // targetRate_ is a multiple of d_, so reducing o first does not change the phase. For 160 /
    // 147, output 1 has phase 13.
    return static_cast<uint32_t>((static_cast<uint64_t>(stepNum_) * (o % targetRate_)) % d_);
}

int64_t MameResamplerHq::minSourceIndexForOutput(uint64_t o) const { return position(o) - order_ + 1; }

int64_t MameResamplerHq::maxSourceIndexNeeded(uint64_t o, uint32_t count) const {
    // The filter looks only backwards, so the newest sample needed is the position of the last
    // output.
    return count ? position(o + count - 1) : position(o);
}

void MameResamplerHq::apply(const std::deque<float>& history, int64_t historyStart, float* out, uint64_t o,
                            uint32_t count, float gain) const {
    if (!count) return;
    int64_t p = position(o);
    uint32_t ph = phase(o);
    const int64_t first = p - order_ + 1;
    gather(scratch_, history, historyStart, first, maxSourceIndexNeeded(o, count));
    for (uint32_t j = 0; j < count; ++j) {
        const auto& row = coefficients_[ph >> shift_];
        // Moves with p inside the gathered range, which begins order_ - 1 samples before the first
        // position so that the backward reads stay inside it.
        const float* x = scratch_.data() + (p - first);  // x[0] is the newest sample
        float y = 0.0f;
        for (uint32_t k = 0; k < order_; ++k) y += row[k] * x[-static_cast<int64_t>(k)];
        // Adds to the buffer, so the caller has to clear it first.
        out[j] += gain * y;
        p += wholeStep_;
        ph += fracStep_;
        // Carries phase overflow into the source position. ph and fracStep_ are both below d_, so
        // this runs at most once per output and keeps p equal to position(o + j).
        while (ph >= d_) {
            ph -= d_;
            ++p;
        }
    }
}

// ---------------------------------------------------------------- Lofi

const std::array<std::array<float, 4097>, 2>& MameResamplerLofi::interpolationTable() {
    // Built once, on first use. The rows hold the outer and inner weights of four-point cubic
    // interpolation; halfway they are 0.0625 and 0.5625, and the outer ones are subtracted, so the
    // four weights sum to one. The extra entry is needed because apply() reads index 4096 - e with
    // e = 0.
    static const auto table = [] {
        std::array<std::array<float, 4097>, 2> t{};
        for (int i = 0; i <= 4096; ++i) {
            const double x = i / 4096.0;
            t[0][i] = static_cast<float>((x - x * x * x) / 6.0);
            t[1][i] = static_cast<float>(x * (1.0 + x) * (2.0 - x) / 2.0);
        }
        t[0][4096] = 0.0f;
        t[1][4096] = 1.0f;
        return t;
    }();
    return table;
}

MameResamplerLofi::MameResamplerLofi(uint32_t fs, uint32_t ft) {
    if (fs == 0 || ft == 0) throw std::invalid_argument("A sample rate of zero cannot be converted.");
    sourceRate_ = fs;
    targetRate_ = ft;
    // When converting downwards, c_ source samples are averaged into one block before
    // interpolation: 2 for 48000 to 44100, 3 for 96000 to 44100.
    c_ = fs > ft ? fs / ft + 1 : 1;
    cInv_ = 1.0f / static_cast<float>(c_);
    // The step per output in blocks, with 24 fraction bits. c_ is chosen so that it never exceeds
    // one block, which lets apply() load at most one block per output.
    step_ = ((static_cast<uint64_t>(fs) << 24) / ft) / c_;
}

void MameResamplerLofi::positionOf(uint64_t o, int64_t& p, uint32_t& f) const {
    const uint64_t X = (static_cast<uint64_t>(sourceRate_) * (o % targetRate_) * 4096) / targetRate_;
    p = static_cast<int64_t>((o / targetRate_) * sourceRate_ + (X >> 12));
    f = static_cast<uint32_t>(X & 0xfff);
    if (c_ > 1) {
        // Aligns p down to a block start and turns the offset into a fraction of the block. For
        // 48000 to 44100, output 1 lies at sample 1 plus 362/4096, which becomes p = 0 and f =
        // 2229.
        const auto h = static_cast<uint32_t>(p % c_);
        f = ((h << 12) | f) / c_;
        p -= h;
    }
}

int64_t MameResamplerLofi::minSourceIndexForOutput(uint64_t o) const {
    const uint64_t X = (static_cast<uint64_t>(sourceRate_) * (o % targetRate_) * 4096) / targetRate_;
    return static_cast<int64_t>((o / targetRate_) * sourceRate_ + (X >> 12)) - 4 * static_cast<int64_t>(c_);
}

int64_t MameResamplerLofi::maxSourceIndexNeeded(uint64_t o, uint32_t count) const {
    int64_t p;
    uint32_t f;
    positionOf(o, p, f);
    // Counts the blocks apply() will load, including one loaded after the last output. From output
    // 0 at 48000 to 44100, one frame needs no input (-1), while two frames wrap once and need
    // samples up to 1.
    const uint64_t total = (static_cast<uint64_t>(f) << 12) + static_cast<uint64_t>(count) * step_;
    const int64_t wraps = static_cast<int64_t>(total >> 24);
    const int64_t last = p - 1 + wraps * c_;
    return last < 0 ? -1 : last;
}

void MameResamplerLofi::apply(const std::deque<float>& history, int64_t historyStart, float* out, uint64_t o,
                              uint32_t count, float gain) const {
    if (!count) return;
    int64_t p;
    uint32_t f;
    positionOf(o, p, f);
    const int64_t c = c_;
    const int64_t first = p - 4 * c;
    const int64_t last = maxSourceIndexNeeded(o, count);
    gather(scratch_, history, historyStart, first, std::max(last, p - 1));
    auto mean = [&](int64_t start) {
        float s = 0.0f;
        const float* x = scratch_.data() + (start - first);
        for (int64_t i = 0; i < c; ++i) s += x[i];
        return s * cInv_;
    };
    // Four consecutive block means, oldest first, ending just before p. The output lies between b1
    // and b2, so this path runs behind the input.
    float b0 = mean(first), b1 = mean(first + c), b2 = mean(first + 2 * c), b3 = mean(first + 3 * c);
    int64_t next = p;
    uint64_t phase = static_cast<uint64_t>(f) << 12;
    const auto& T = interpolationTable();
    for (uint32_t j = 0; j < count; ++j) {
        const auto e = static_cast<uint32_t>(phase >> 12);
        const float y = b1 * T[1][4096 - e] - b0 * T[0][4096 - e] + b2 * T[1][e] - b3 * T[0][e];
        out[j] += gain * y;
        phase += step_;
        // Bit 24 marks a completed block: the window moves on by one mean and the fraction is
        // kept.
        if (phase & (1ull << 24)) {
            phase &= ~(1ull << 24);
            b0 = b1;
            b1 = b2;
            b2 = b3;
            b3 = mean(next);
            next += c;
        }
    }
}

// ---------------------------------------------------------------- Resampler

Resampler::Resampler(float inputRate, float outputRate, Mode mode)
    : inputRate_(inputRate), outputRate_(outputRate), mode_(mode) {
    // ratio_ is input frames per output frame and factor_ its inverse, as libresample expects. No
    // converter exists until the first process() call.
    ratio_ = static_cast<double>(inputRate / outputRate);
    factor_ = static_cast<double>(outputRate / inputRate);
}

Resampler::~Resampler() { destroyResamplers(); }

void Resampler::destroyResamplers() {
    for (void* h : handles_)
        if (h) resample_close(h);
    handles_.clear();
    converters_.clear();
    histories_.clear();
    fetchScratch_.clear();
    historyStart_ = 0;
    outputPosition_ = 0;
}

void Resampler::setChannelCount(uint32_t n) {
    // An unchanged count must keep the running stream. Any other count drops all history and
    // starts again from position zero.
    if (n == pending_.size()) return;
    destroyResamplers();
    pending_.assign(n, {});
    histories_.assign(n, {});
    fetchScratch_.assign(n, {});
    carry_ = 0.0;
    // Equal rates never reach the converters, but each channel still gets its
    // own, so a stream looks the same whatever its rates.
    for (uint32_t i = 0; i < n; ++i) {
        if (mode_ == Mode::Libresample) {
            // Equal minimum and maximum factors fix the converter to this one ratio.
            void* h = resample_open(1, factor_, factor_);
            if (!h) throw std::bad_alloc();
            handles_.push_back(h);
        } else {
            converters_.push_back(MameResampler::create(
                mode_ == Mode::Lofi ? MameResamplerMode::Lofi : MameResamplerMode::Hq,
                static_cast<uint32_t>(inputRate_), static_cast<uint32_t>(outputRate_)));
        }
    }
}

uint32_t Resampler::process(const Pointers& outputs, uint32_t channels, uint32_t frames, bool singlePass,
                            const FetchCallback& fetch) {
    if (!fetch) throw std::bad_function_call();
    // Zero channels pass only at equal rates, where no converter is used; the conversion paths
    // read channel 0.
    if (channels > passPointers_.size() || (channels == 0 && inputRate_ != outputRate_))
        throw std::invalid_argument("A rate converter works on 1 to 12 channels.");
    setChannelCount(channels);
    // Equal rates let the callback write straight into the output buffers.
    if (inputRate_ == outputRate_) {
        fetch(outputs, frames);
        return frames;
    }
    if (frames == 0) return 0;
    auto pass = [&](uint32_t n) {
        return mode_ == Mode::Libresample ? processResample(n, fetch) : processResampleMame(n, fetch);
    };
    // A single pass may return fewer frames than asked for in libresample mode, so the caller has
    // to use the returned count.
    if (singlePass) {
        for (uint32_t i = 0; i < channels; ++i) passPointers_[i] = outputs[i];
        return pass(frames);
    }
    uint32_t done = 0;
    // Counts the empty passes of the whole call, not just consecutive ones; the 65th ends it.
    uint32_t idlePasses = 0;
    while (done < frames) {
        for (uint32_t i = 0; i < channels; ++i) passPointers_[i] = outputs[i] + done;
        const uint32_t n = pass(frames - done);
        done += n;
        // A converter that keeps taking input without giving output would
        // otherwise hold the audio thread forever: the rest of the block is silence.
        if (n == 0 && ++idlePasses > 64) {
            for (uint32_t i = 0; i < channels; ++i) std::fill(outputs[i] + done, outputs[i] + frames, 0.0f);
            return frames;
        }
    }
    return done;
}

uint32_t Resampler::processResample(uint32_t frames, const FetchCallback& fetch) {
    // The rounding error is carried on so the average input rate stays right. At 48000 to 44100,
    // 64 frames want 69.66: the first pass takes 70 and carries -0.34, the next wants 69.32 and
    // takes 69.
    const double want = frames * ratio_ + carry_;
    auto needed = static_cast<int64_t>(static_cast<float>(want) + 0.5f);
    if (needed < 1) needed = 1;
    carry_ = want - static_cast<double>(needed);

    const size_t n = pending_.empty() ? 0 : pending_[0].size();
    // Input left unused by the last pass comes first, so only the shortfall is fetched and written
    // behind it.
    if (static_cast<size_t>(needed) > n) {
        Pointers ptrs{};
        for (size_t c = 0; c < pending_.size(); ++c) {
            pending_[c].resize(static_cast<size_t>(needed), 0.0f);
            ptrs[c] = pending_[c].data() + n;
        }
        fetch(ptrs, static_cast<uint32_t>(static_cast<size_t>(needed) - n));
    }
    int produced = 0;
    for (size_t c = 0; c < pending_.size(); ++c) {
        int used = 0;
        produced = resample_process(handles_[c], factor_, pending_[c].data(), static_cast<int>(needed), 0, &used,
                                    passPointers_[c], static_cast<int>(frames));
        if (produced < 0) produced = 0;
        auto& p = pending_[c];
        used = std::clamp(used, 0, static_cast<int>(p.size()));
        // Samples the converter did not consume stay at the front for the next pass.
        p.erase(p.begin(), p.begin() + used);
    }
    return static_cast<uint32_t>(produced);
}

uint32_t Resampler::processResampleMame(uint32_t frames, const FetchCallback& fetch) {
    // All channels share rates and position, so the first speaks for all. With history covering
    // 100 to 149 and sample 160 needed, 11 samples are missing.
    const int64_t last = converters_[0]->maxSourceIndexNeeded(outputPosition_, frames);
    const int64_t available = static_cast<int64_t>(historyStart_ + histories_[0].size());
    const int64_t missing = last < available ? 0 : last - available + 1;
    ensureMameInput(static_cast<uint32_t>(missing), fetch);
    for (size_t c = 0; c < converters_.size(); ++c) {
        if (!frames) continue;
        std::fill(passPointers_[c], passPointers_[c] + frames, 0.0f);
        converters_[c]->apply(histories_[c], static_cast<int64_t>(historyStart_), passPointers_[c], outputPosition_,
                              frames, 1.0f);
    }
    // Advanced before trimming, because the trim asks what the next output will need.
    outputPosition_ += frames;
    trimMameHistory();
    return frames;
}

void Resampler::ensureMameInput(uint32_t missing, const FetchCallback& fetch) {
    if (!missing) return;
    Pointers ptrs{};
    for (size_t c = 0; c < fetchScratch_.size(); ++c) {
        // All channels are fetched in one callback with equal length, which keeps their histories
        // aligned under the single historyStart_.
        fetchScratch_[c].assign(missing, 0.0f);
        ptrs[c] = fetchScratch_[c].data();
    }
    fetch(ptrs, missing);
    for (size_t c = 0; c < fetchScratch_.size(); ++c)
        histories_[c].insert(histories_[c].end(), fetchScratch_[c].begin(), fetchScratch_[c].end());
}

void Resampler::trimMameHistory() {
    if (converters_.empty()) return;
    int64_t lowest = INT64_MAX;
    uint32_t keep = 0;
    for (const auto& c : converters_) {
        lowest = std::min(lowest, c->minSourceIndexForOutput(outputPosition_));
        keep = std::max(keep, c->historySize());
    }
    // Keeps the converters' history margin below the oldest sample the next output reads, and
    // never goes below index zero.
    const int64_t keepFrom = std::max<int64_t>(lowest - keep, 0);
    if (static_cast<int64_t>(historyStart_) < keepFrom) {
        const auto drop = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(histories_[0].size()), keepFrom - static_cast<int64_t>(historyStart_)));
        for (auto& h : histories_) h.erase(h.begin(), h.begin() + static_cast<ptrdiff_t>(std::min(drop, h.size())));
        // Moves with the erased samples so that absolute source indexes still find the same data.
        historyStart_ += drop;
    }
}

void Resampler::clearHistory() {
    if (mode_ == Mode::Libresample) {
        for (void*& h : handles_) {
            if (resampleHistoryLayoutKnown(h)) {
                resample_clear_history(h);
            } else {
                // A converter whose inside is unknown is replaced by a fresh,
                // silent one.
                resample_close(h);
                h = resample_open(1, factor_, factor_);
                if (!h) throw std::bad_alloc();
            }
        }
        // Samples are silenced but their number stays, as do carry_ and the stream positions, so
        // the next pass fetches as much input as it would have without the clear.
        for (auto& p : pending_) std::fill(p.begin(), p.end(), 0.0f);
    }
    for (auto& h : histories_) std::fill(h.begin(), h.end(), 0.0f);
}

}  // namespace synthLib
