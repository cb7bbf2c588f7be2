/*
 * Runs the pitch shifter and the pitch correction block by block and answers their latency
 * queries. Each sample has NaN and infinity replaced by 0, enters a dry line and a shifting
 * engine, and the result is mixed with dry audio delayed by the engine's latency, so the two line
 * up. PitchState feeds just the engine in use, plus the old one during a fade, so a newly chosen
 * engine holds stale audio and is reset first. TuneState lets the tracker inside its shifter steer
 * a smoothed correction in semitones.
 */
#include "fx/pitch/state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

namespace fx_pitch {

namespace {

float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

double clamp_held(float x, double lo, double hi, double nan_as) {
    return std::isnan(x) ? nan_as : std::clamp(static_cast<double>(x), lo, hi);
}

bool allowed_class(std::uint16_t allowed, int note, int key) {
    // The second modulo folds negative differences: note 1 in key 3 gives -2, then 10. Bit 0 of
    // allowed is the key note itself.
    const int pc = ((note - key) % 12 + 12) % 12;
    return (allowed >> pc) & 1u;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pitch shifter

PitchState::PitchState(std::uint32_t sample_rate)
    : psola_(Psola::make(sample_rate, 70.0)),
      splice_(Splice::make(sample_rate)),
      vocoder_(Vocoder::make(sample_rate)),
      sr_(sample_rate),
      fade_len_(static_cast<std::uint64_t>(std::floor(sr_ * 0.03))) {
    dry_ = DryLine::make(std::max<std::size_t>(vocoder_.size(), static_cast<std::size_t>(psola_.latency())) + 64);
}

std::uint64_t PitchState::latency(PitchQuality q) const {
    switch (q) {
        case PitchQuality::Fast: return static_cast<std::uint64_t>(splice_.base_delay());
        case PitchQuality::Vocal: return static_cast<std::uint64_t>(psola_.latency());
        default: return vocoder_.size();
    }
}

void PitchState::reset_engine(PitchQuality q) {
    switch (q) {
        case PitchQuality::Fast: splice_.reset(); break;
        case PitchQuality::Vocal: psola_.reset(); break;
        default: vocoder_.reset(); break;
    }
}

std::pair<float, float> PitchState::engine(PitchQuality q, float l, float r, bool formant, double ratio) {
    switch (q) {
        case PitchQuality::Fast: return splice_.process(l, r, ratio);
        case PitchQuality::Vocal:
            psola_.input(l, r);
            return psola_.output(formant, ratio);
        default: return vocoder_.process(l, r, formant, ratio);
    }
}

void PitchState::process(const PitchParams& p, float* left, float* right, std::size_t n) {
    // In octaves: 7 semitones and 50 cents give 0.625, a ratio of about 1.54.
    const double e =
        (clamp_held(p.semitones, -24.0, 24.0, 0.0) + clamp_held(p.cents, -100.0, 100.0, 0.0) / 100.0) / 12.0;
    const double m = clamp_held(p.mix, 0.0, 1.0, 1.0);
    const PitchQuality q = static_cast<std::size_t>(p.quality) < 3 ? p.quality : PitchQuality::High;
    if (first_) {
        shift_ = e;
        mix_ = m;
        current_ = q;
        first_ = false;
    } else if (q != current_) {
        // A change during a fade drops the engine that was fading out and restarts the count.
        // current_ and fading_ always differ, so no engine is fed the same sample twice.
        fading_ = current_;
        current_ = q;
        reset_engine(q);
        countdown_ = fade_len_;
    }
    // One-pole smoothing with a 20 ms time constant, shared by the shift and the mix.
    const double a = std::exp(-1.0 / (0.02 * sr_));
    for (std::size_t i = 0; i < n; ++i) {
        const float l = finite_or_zero(left[i]);
        const float r = finite_or_zero(right[i]);
        shift_ += (1.0 - a) * (e - shift_);
        mix_ += (1.0 - a) * (m - mix_);
        const double ratio = std::exp2(shift_);
        dry_.push(l, r);
        auto [wl, wr] = engine(current_, l, r, p.formant, ratio);
        auto [dl, dr] = dry_.back(latency(current_));
        if (fading_) {
            const auto [fl, fr] = engine(*fading_, l, r, p.formant, ratio);
            const auto [gl, gr] = dry_.back(latency(*fading_));
            // x falls from 1, and s is the old engine's share: x = 0.75 gives 0.84. The dry signal
            // fades as well, because a sudden change from one latency to another would click.
            const double x = static_cast<double>(countdown_) / static_cast<double>(std::max<std::uint64_t>(fade_len_, 1));
            const double s = x * x * (3.0 - 2.0 * x);
            wl = static_cast<float>(s * fl + (1.0 - s) * wl);
            wr = static_cast<float>(s * fr + (1.0 - s) * wr);
            dl = static_cast<float>(s * gl + (1.0 - s) * dl);
            dr = static_cast<float>(s * gr + (1.0 - s) * dr);
            const std::uint64_t before = countdown_;
            countdown_ = countdown_ > 0 ? countdown_ - 1 : 0;
            // Count 1 is the last faded sample. With a fade_len_ of 0, x is 0 and the fade ends at
            // once on the new engine.
            if (before <= 1) fading_.reset();
        }
        left[i] = finite_or_zero(static_cast<float>(wl * mix_ + dl * (1.0 - mix_)));
        right[i] = finite_or_zero(static_cast<float>(wr * mix_ + dr * (1.0 - mix_)));
    }
}

std::uint64_t pitch_latency(std::uint32_t sample_rate, PitchQuality quality) {
    struct Entry {
        std::uint64_t fast, vocal, high;
    };
    static std::mutex lock;
    static std::map<std::uint32_t, Entry> known;
    // The first query for a rate builds a whole PitchState while holding the lock, so this belongs
    // off the audio thread. Rate 0 is answered as 48 kHz.
    std::lock_guard g(lock);
    auto it = known.find(sample_rate);
    if (it == known.end()) {
        const PitchState st(sample_rate == 0 ? 48000 : sample_rate);
        it = known.emplace(sample_rate, Entry{st.latency(PitchQuality::Fast), st.latency(PitchQuality::Vocal),
                                              st.latency(PitchQuality::High)})
                 .first;
    }
    switch (quality) {
        case PitchQuality::Fast: return it->second.fast;
        case PitchQuality::Vocal: return it->second.vocal;
        default: return it->second.high;
    }
}

std::uint64_t tune_latency(std::uint32_t sample_rate, VoiceRange range) {
    // 2.25 periods of the lowest pitch, taken as no lower than 50 Hz: at 48 kHz that limit gives
    // 2160 + 8 = 2168.
    return static_cast<std::uint64_t>(std::ceil(2.25 * static_cast<double>(sample_rate) / std::max(lowest_hz(range), 50.0))) +
           8;
}

// ---------------------------------------------------------------------------
// Pitch correction

int pick_note(double E, std::uint16_t allowed, int key, std::optional<int> held) {
    const auto r = static_cast<int>(std::round(E));
    int G = r;
    double best = std::numeric_limits<double>::max();
    // Fifteen notes in a row cover all twelve classes, so G stays the plain rounded note only when
    // no class is allowed.
    for (int x = r - 7; x <= r + 7; ++x) {
        const double d = std::fabs(static_cast<double>(x) - E);
        if (allowed_class(allowed, x, key) && d < best - 1e-9) {
            G = x;
            best = d;
        }
    }
    if (held && allowed_class(allowed, *held, key)) {
        // The held note gets 0.15 semitones of grace against flutter. With every class allowed and
        // 60 held, E = 60.55 stays (0.55 against 0.45 + 0.15), but 60.60 moves to 61.
        const double dj = std::fabs(E - static_cast<double>(*held));
        if (dj < 1.6 && dj <= best + 0.15) G = *held;
    }
    return G;
}

// The dry line covers 2.25 periods of 50 Hz, the same limit as in tune_latency(), so it need not
// grow when the range changes.
TuneState::TuneState(std::uint32_t sample_rate)
    : shifter_(Psola::make(sample_rate, 75.0)),
      dry_(DryLine::make(static_cast<std::size_t>(std::floor(2.25 * sample_rate / 50.0)) + 64)),
      sr_(sample_rate) {}

void TuneState::process(const TuneParams& p, float* left, float* right, std::size_t n) {
    const VoiceRange range = static_cast<std::size_t>(p.range) < 4 ? p.range : VoiceRange::Low;
    if (range != range_) {
        shifter_.set_lowest(lowest_hz(range));
        correction_ = 0.0;
        has_target_ = has_pitch_ = false;
        range_ = range;
    }
    Tracker& tr = shifter_.tracker;
    tr.gate = std::pow(10.0, clamp_held(p.threshold_db, -80.0, -20.0, -50.0) / 20.0);
    const double m = clamp_held(p.mix, 0.0, 1.0, 1.0);
    if (first_) {
        mix_ = m;
        first_ = false;
    }
    const double a = std::exp(-1.0 / (0.02 * sr_));
    const double ref = clamp_held(p.ref_hz, 400.0, 480.0, 440.0);
    const double h = clamp_held(p.humanize, 0.0, 1.0, 0.0);
    // A negative time passes through here and counts as instant at the 0.5 ms test below, which
    // also keeps a zero tau out of the division.
    const double retune = std::isnan(p.retune_ms) ? 20.0 : std::min(static_cast<double>(p.retune_ms), 2000.0);
    const double tau = retune / 1000.0;
    const std::uint16_t allowed = scale_classes(p.scale);
    const int key = p.key % 12;
    // Time step in seconds for the correction smoothers, which move only when input() returns
    // true, not on each sample.
    const double B = static_cast<double>(tr.hop * tr.D) / sr_;
    const auto L = static_cast<std::uint64_t>(shifter_.latency());

    for (std::size_t i = 0; i < n; ++i) {
        const float l = finite_or_zero(left[i]);
        const float r = finite_or_zero(right[i]);
        dry_.push(l, r);
        if (shifter_.input(l, r)) {
            if (tr.voiced && tr.frequency > 0.0) {
                const double E = 12.0 * std::log2(tr.frequency / ref) + 69.0;
                if (!has_pitch_) {
                    smoothed_note_ = E;
                    has_target_ = false;
                }
                has_pitch_ = true;
                const int G = pick_note(E, allowed, key, has_target_ ? std::optional<int>(target_) : std::nullopt);
                target_ = G;
                has_target_ = true;
                smoothed_note_ += (1.0 - std::exp(-4.0 * B)) * (E - smoothed_note_);
                // With h = 0 the whole error is corrected; with h = 1 only the slow average is, so
                // vibrato survives. For G = 69, E = 69.4 and an average of 69.1 that means -0.4 or
                // -0.1.
                const double wanted = std::clamp((G - E) + h * (E - smoothed_note_), -6.0, 6.0);
                const double k = retune > 0.5 ? 1.0 - std::exp(-B / tau) : 1.0;
                correction_ += k * (wanted - correction_);
            } else {
                has_pitch_ = has_target_ = false;
                // Unvoiced sound eases back to no shift with a 30 ms time constant. The tail is
                // cut to 0 so that the ratio becomes exactly 1.
                correction_ += (1.0 - std::exp(-B / 0.03)) * (0.0 - correction_);
                if (std::fabs(correction_) < 1e-6) correction_ = 0.0;
            }
        }
        const auto [wl, wr] = shifter_.output(p.formant, std::exp2(correction_ / 12.0));
        mix_ += (1.0 - a) * (m - mix_);
        const auto [dl, dr] = dry_.back(L);
        left[i] = finite_or_zero(static_cast<float>(wl * mix_ + dl * (1.0 - mix_)));
        right[i] = finite_or_zero(static_cast<float>(wr * mix_ + dr * (1.0 - mix_)));
    }
}

}  // namespace fx_pitch
