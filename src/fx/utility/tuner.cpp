/*
 * Holds the tuner's settings helpers, the audio-side tap and the pitch detector.
 * TunerState::process filters the input down to mono at a quarter of the rate, writes it to the
 * ring its insert id selects, publishes the position in POS and then applies mute, so the ring
 * still fills while the output is silent. A reader calls snapshot to copy the newest ring samples;
 * detect works on any span of samples and does not touch the rings.
 */
#include "fx/utility/tuner.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "json/codec.hpp"

namespace tuner {

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, TunerParams>
void describe(V& v, S& s) {
    v.def("ref_hz", s.ref_hz, 440.0f);
    v.def("mute", s.mute, false);
    v.def("strobe", s.strobe, false);
    v.def("tuning", s.tuning, std::uint8_t{0});
}

void json_write(json::Out& o, const TunerParams& v) { json::write_record(o, v); }

void json_read(json::In& in, TunerParams& v) {
    TunerParams r;
    json::read_record(in, r);
    v = r;
}

// The record stores an index into this table, so a new tuning goes at the end; moving entries
// would change what saved settings mean.
const std::array<Tuning, tuning_count> tunings{{
    {"Chromatic", {}, 0},
    {"Guitar standard", {40, 45, 50, 55, 59, 64}, 6},
    {"Guitar drop D", {38, 45, 50, 55, 59, 64}, 6},
    {"Guitar DADGAD", {38, 45, 50, 55, 57, 62}, 6},
    {"Guitar open G", {38, 43, 50, 55, 59, 62}, 6},
    {"Guitar half step down", {39, 44, 49, 54, 58, 63}, 6},
    {"Guitar 7-string", {35, 40, 45, 50, 55, 59, 64}, 7},
    {"Bass 4-string", {28, 33, 38, 43}, 4},
    {"Bass 5-string", {23, 28, 33, 38, 43}, 5},
    {"Bass drop D", {26, 33, 38, 43}, 4},
    {"Ukulele", {67, 60, 64, 69}, 4},
}};

const std::array<const char*, 12> note_names{"C",  "C\u266f", "D",  "D\u266f", "E",  "F",
                                             "F\u266f", "G",  "G\u266f", "A",  "A\u266f", "B"};

const Tuning& tuning_of(std::uint8_t index) { return tunings[index < tuning_count ? index : 0]; }

std::string TunerParams::detail() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, " · A%.0f", static_cast<double>(ref_hz));
    std::string s = tuning_of(tuning).name;
    s += buf;
    if (mute) s += " · muted";
    return s;
}

// ---------------------------------------------------------------------------
// Rings

std::array<std::array<std::atomic<float>, ring_size>, ring_count> RINGS{};
std::array<std::atomic<std::uint64_t>, ring_count> POS{};
std::array<std::atomic<std::uint32_t>, ring_count> RATE{48000, 48000, 48000, 48000, 48000, 48000, 48000, 48000};

void TunerState::process(const TunerParams& p, float* left, float* right, std::size_t n) {
    const std::size_t slot = insert_id & (ring_count - 1);
    auto& ring = RINGS[slot];
    for (std::size_t i = 0; i < n; ++i) {
        const float m = (left[i] + right[i]) * 0.5f;
        // Two one-pole low-passes in a row weaken the high frequencies that would fold back when
        // one sample in four is kept.
        f1 += (m - f1) * 0.25f;
        f2 += (f1 - f2) * 0.25f;
        if (++counter == 4) {
            counter = 0;
            ring[count & (ring_size - 1)].store(f2, std::memory_order_relaxed);
            ++count;
        }
    }
    // A silent or broken input must not leave the filters stuck on a non-number.
    if (!std::isfinite(f1) || !std::isfinite(f2)) f1 = f2 = 0.0f;
    RATE[slot].store(sample_rate, std::memory_order_relaxed);
    // Stored last, with release, so a reader that acquires this position also sees the samples and
    // rate stored before it. Insert 9 with 5 samples written gives 9 in the high half and 5 in the
    // low.
    POS[slot].store((insert_id << 32) | count, std::memory_order_release);

    const float target = p.mute ? 0.0f : 1.0f;
    // Muted at gain 0 must go on, as each new block has to be zeroed; step is then 0.
    if (target == gain && !p.mute) return;
    const float step = (target - gain) / static_cast<float>(std::max<std::size_t>(n, 1));
    for (std::size_t i = 0; i < n; ++i) {
        const float g = gain + static_cast<float>(i + 1) * step;
        left[i] *= g;
        right[i] *= g;
    }
    gain = target;
}

std::optional<std::uint32_t> snapshot(std::uint64_t insert_id, std::span<float> out) {
    const std::size_t slot = insert_id & (ring_count - 1);
    if (out.size() > ring_size) return std::nullopt;
    const std::uint64_t pos = POS[slot].load(std::memory_order_acquire);
    // Ids 1 and 9 share slot 1, so the tag tells whose samples these are.
    if ((pos >> 32) != (insert_id & 0xFFFFFFFFull)) return std::nullopt;
    const auto count = static_cast<std::uint32_t>(pos);
    const std::uint32_t n = static_cast<std::uint32_t>(out.size());
    // Unsigned wrap keeps the index right near zero: count 2 and n 4 read 4094, 4095, 0 and 1.
    for (std::uint32_t i = 0; i < n; ++i)
        out[i] = RINGS[slot][(count - n + i) & (ring_size - 1)].load(std::memory_order_relaxed);
    // This is the writer's full input rate; the ring samples come at a quarter of it.
    return RATE[slot].load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Detection

std::optional<Pitch> detect(std::span<const float> x, double rate, double f_low, double f_high) {
    if (!(rate > 0.0) || !(f_low > 0.0) || !(f_high > 0.0)) return std::nullopt;
    const double lag_hi = std::ceil(rate / f_low);
    if (!(lag_hi < 1e7)) return std::nullopt;
    const auto max_lag = static_cast<std::size_t>(lag_hi);
    const auto min_lag = static_cast<std::size_t>(std::max(std::floor(rate / f_high), 0.0));
    const std::size_t lo = std::max<std::size_t>(min_lag, 2);
    const std::size_t N = x.size();
    // With rate 12000 and f_low 20, max_lag is 600 and x needs 1202 samples.
    if (N < 2 * max_lag + 2) return std::nullopt;
    double energy = 0.0;
    for (float v : x) energy += static_cast<double>(v) * v;
    if (!(std::sqrt(energy / static_cast<double>(N)) >= 0.001)) return std::nullopt;

    // Each lag sums the same W terms, so the sums compare; the highest index read is N - 1.
    const std::size_t W = N - max_lag - 1;
    std::vector<double> d(max_lag + 2, 0.0), dn(max_lag + 2, 1.0);
    for (std::size_t tau = 1; tau <= max_lag + 1; ++tau) {
        double sum = 0.0;
        for (std::size_t i = 0; i < W; ++i) {
            const double diff = static_cast<double>(x[i]) - x[i + tau];
            sum += diff * diff;
        }
        d[tau] = sum;
    }
    double running = 0.0;
    for (std::size_t tau = 1; tau <= max_lag + 1; ++tau) {
        running += d[tau];
        // Each difference is divided by the mean of those up to its lag: 4, 2, 0 become 1, 0.67,
        // 0. A constant signal gives 1 throughout and so yields no pitch.
        dn[tau] = running > 0.0 ? d[tau] * static_cast<double>(tau) / running : 1.0;
    }
    if (lo > max_lag) return std::nullopt;

    std::size_t tau = 0;
    // The first dip wins over a deeper one later, since multiples of the period dip too and would
    // read an octave or more low.
    for (std::size_t t = lo; t <= max_lag; ++t)
        if (dn[t] < 0.15) {
            tau = t;
            while (tau < max_lag && dn[tau + 1] < dn[tau]) ++tau;
            break;
        }
    // With no dip under 0.15 the lowest value is accepted up to 0.35, so a returned confidence is
    // at least 0.65.
    if (tau == 0) {
        tau = lo;
        for (std::size_t t = lo + 1; t <= max_lag; ++t)
            if (dn[t] < dn[tau]) tau = t;
        if (dn[tau] > 0.35) return std::nullopt;
    }

    // Parabolic refinement of the raw difference around b.
    auto refine = [&](std::size_t b) {
        // b lies between 2 and max_lag, so both neighbours exist. Values 4, 1, 2 move the minimum
        // by 0.25 of a lag.
        const double a = d[b - 1], m = d[b], c = d[std::min(b + 1, max_lag + 1)];
        const double den = a - 2.0 * m + c;
        return std::fabs(den) > 1e-12 ? std::clamp(0.5 * (a - c) / den, -1.0, 1.0) : 0.0;
    };
    double period = static_cast<double>(tau) + refine(tau);

    // Several periods fit the window: the k-th multiple pins the period down.
    const auto k = static_cast<std::size_t>(std::floor(static_cast<double>(max_lag) / period));
    // Period 100.2 with max_lag 600 gives k = 5 and a search of lags 499 to 503; dividing the lag
    // found by 5 divides its error too.
    if (k >= 2) {
        const double c = std::round(static_cast<double>(k) * period);
        const double first = std::max(c - 2.0, 2.0);
        const double last = std::min(c + 2.0, static_cast<double>(max_lag));
        if (first <= last) {
            std::size_t b = static_cast<std::size_t>(first);
            for (auto t = b + 1; t <= static_cast<std::size_t>(last); ++t)
                if (d[t] < d[b]) b = t;
            period = (static_cast<double>(b) + refine(b)) / static_cast<double>(k);
        }
    }
    if (!(period > 0.0)) return std::nullopt;
    return Pitch{rate / period, std::clamp(1.0 - dn[tau], 0.0, 1.0)};
}

}  // namespace tuner
