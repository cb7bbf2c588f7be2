/*
 * Finds drum hits, pitches and notes in one channel of samples. Two paths start from a 256-frame
 * level envelope and its onsets: hits measures how drum sounds rise and decay, while segments
 * bounds sustained sounds and reads their pitch by calling pitch_of at several places. best_note
 * and bass_line each run segments afresh and filter its result by their own limits of clarity and
 * level, into one note to cut or a line of MIDI notes. No state is kept between calls.
 */
#include "stems/notes.hpp"

#include <algorithm>
#include <cmath>

namespace stems {

namespace {

constexpr std::size_t kHop = 256;

// The index of the largest value in [from, to), the later one on ties.
std::size_t loudest(const std::vector<float>& e, std::size_t from, std::size_t to) {
    std::size_t at = from;
    for (std::size_t k = from; k < to; ++k)
        if (e[k] >= e[at]) at = k;
    return at;
}

std::uint8_t nearest_key(float pitch) {
    return static_cast<std::uint8_t>(std::clamp(std::round(pitch), 0.0f, 127.0f));
}

}  // namespace

std::vector<Hit> hits(std::span<const float> x, std::uint32_t rate, float longest) {
    const std::vector<float> e = window_rms(x, kHop);
    const std::size_t s = e.size();
    const std::vector<std::size_t> ons = onsets(e, rate, 0.08, 2.0, 0.045);
    // The length limit in whole windows: 0.5 s at 44100 Hz gives 86.
    const auto reach = static_cast<std::size_t>(std::max(0.0f, float(rate) * longest / float(kHop)));
    std::vector<Hit> out;
    for (std::size_t i = 0; i < ons.size(); ++i) {
        const std::size_t o = ons[i];
        const std::size_t next = i + 1 < ons.size() ? ons[i + 1] : s;
        // The peak is sought in the first six windows, about 35 ms at 44100 Hz, so a later swell
        // does not count as the attack.
        const std::size_t p = loudest(e, o, std::min(o + 6, s));
        const float v = e[p];
        // g walks from the peak to the end of the sound, h to the end of the decay. With a peak of
        // 0.5 they stop at 0.005 and just below 0.0315; the next onset or the length limit can
        // stop both sooner.
        std::size_t g = p;
        while (g < std::min(o + reach, next) && e[g] > v * 0.01f) ++g;
        std::size_t h = p;
        while (h < std::max(p, g) && e[h] >= v * 0.063f) ++h;
        float before = 0;
        for (std::size_t k = o >= 6 ? o - 6 : 0; k < o; ++k) before = std::max(before, e[k]);
        Hit hit;
        // Onset 10 gives frame 2432. Onset 0 is handled apart because the unsigned subtraction
        // would wrap round.
        hit.start = o == 0 ? 0 : kHop * o - 128;
        hit.len = kHop * std::max<std::size_t>(1, g > o ? g - o : 0);
        hit.peak = v;
        hit.pre = before / std::max(v, 1e-9f);
        hit.decay = float(h - p) * float(kHop) / float(rate);
        out.push_back(hit);
    }
    return out;
}

std::optional<std::pair<float, float>> pitch_of(std::span<const float> x, std::uint32_t rate) {
    const std::size_t n = x.size();
    // Averaging groups of samples down to roughly 11 kHz shortens the lag loops below: 44100 Hz
    // gives groups of 4 and R = 11025, 48000 Hz also groups of 4 and R = 12000.
    const std::size_t d = std::max<std::size_t>(1, rate / 11025);
    std::vector<float> y;
    y.reserve(n / d + 1);
    for (std::size_t i = 0; i * d < n; ++i) {
        const std::size_t end = std::min((i + 1) * d, n);
        double sum = 0;
        for (std::size_t k = i * d; k < end; ++k) sum += x[k];
        y.push_back(float(sum / double(end - i * d)));
    }
    const double R = double(rate) / double(d);
    const auto t0 = static_cast<std::size_t>(R / 1500.0);
    const std::size_t W = std::min<std::size_t>(y.size(), 1024);
    // A lag spans at most half the samples compared. 2048 frames at 44100 Hz leave 512 samples, so
    // the longest lag is 256 and the lowest pitch found about 43 Hz.
    const std::size_t t1 = std::min(static_cast<std::size_t>(R / 30.0), W / 2);
    if (t0 + 2 >= t1) return std::nullopt;
    std::vector<float> N(t1 + 1, 0.0f);
    for (std::size_t tau = t0; tau <= t1; ++tau) {
        double cross = 0, energy = 0;
        for (std::size_t k = 0; k + tau < W; ++k) {
            cross += double(y[k]) * y[k + tau];
            energy += double(y[k]) * y[k] + double(y[k + tau]) * y[k + tau];
        }
        // 1 is a perfect repeat at this lag, whatever the loudness, and negative values mean
        // opposite phase; near silence counts as no match.
        N[tau] = energy <= 1e-12 ? 0.0f : float(2.0 * cross / energy);
    }
    if (*std::max_element(N.begin() + std::ptrdiff_t(t0), N.end()) < 0.5f) return std::nullopt;
    // Close to lag zero a smooth sound matches itself. Skipping to the first negative value leaves
    // that slope behind, else it would raise `top` and pass for a high pitch.
    std::size_t t = t0;
    while (t < t1 && !(N[t] < 0.0f)) ++t;
    if (t >= t1) return std::nullopt;
    const float top = *std::max_element(N.begin() + std::ptrdiff_t(t), N.end());
    if (top < 0.5f) return std::nullopt;
    // Multiples of the period match about as well as the period, so the first peak above 90 % of
    // the best wins. With 0.93 at lag 100 and 0.95 at lag 200 the threshold is 0.855 and lag 100
    // is taken, not the octave below.
    const float threshold = 0.9f * top;
    for (std::size_t j = std::max(t0 + 1, t + 1); j < t1; ++j) {
        if (N[j] > threshold && N[j] >= N[j - 1] && N[j] >= N[j + 1]) {
            const float a = N[j - 1], b = N[j], c = N[j + 1];
            // A parabola through the three values places the peak between lags: 0.80, 0.90 and
            // 0.86 around lag 100 shift it by 0.21, so R = 11025 gives 110.0 Hz instead of 110.25.
            const float q = a - 2 * b + c;
            const float delta = std::abs(q) > 1e-9f ? 0.5f * (a - c) / q : 0.0f;
            return std::pair{float(R / (double(j) + delta)), b};
        }
    }
    return std::nullopt;
}

std::vector<Segment> segments(std::span<const float> x, std::uint32_t rate) {
    const std::vector<float> e = window_rms(x, kHop);
    const std::size_t s = e.size();
    const std::vector<std::size_t> ons = onsets(e, rate, 0.06, 1.6, 0.08);
    const std::size_t a = x.size();
    const float fr = float(rate);
    // Grows with the rate to cover a similar time: 2048 frames at 44100 Hz, 4096 at 96000 Hz.
    const std::size_t wp = 2048 * std::max<std::size_t>(1, rate / 44100);
    const auto step = std::max<std::size_t>(1, static_cast<std::size_t>(fr * 0.05f));
    const auto lead = static_cast<std::size_t>(fr * 0.04f);
    std::vector<Segment> out;
    for (std::size_t i = 0; i < ons.size(); ++i) {
        const std::size_t o = ons[i];
        const std::size_t next = i + 1 < ons.size() ? ons[i + 1] : s;
        const std::size_t u = loudest(e, o, std::min(o + 8, next));
        std::size_t end = next;
        for (std::size_t k = u; k < next; ++k)
            if (e[k] <= 0.05f * e[u]) {
                end = k;
                break;
            }
        const std::size_t from = kHop * o, v = kHop * (end - o);
        if (float(v) < fr * 0.12f) continue;
        std::vector<float> keys;
        const std::size_t stop = std::min({kHop * end, from + rate, a});
        // Readings start 40 ms in, past the attack, and follow every 50 ms within the first second
        // at most. The second condition keeps subspan inside the audio.
        for (std::size_t w = from + lead; w + 2048 < stop && w + wp <= a; w += step) {
            const auto p = pitch_of(x.subspan(w, wp), rate);
            if (p && p->second > 0.75f) keys.push_back(12.0f * std::log2(p->first / 440.0f) + 69.0f);
        }
        // A single reading would agree with itself and get full clarity.
        if (keys.size() <= 1) continue;
        std::sort(keys.begin(), keys.end());
        const float median = keys[keys.size() / 2];
        // If 17 of 19 readings lie within half a semitone of the median, the clarity is 0.89.
        const auto agree = std::count_if(keys.begin(), keys.end(), [&](float k) { return std::abs(k - median) < 0.5f; });
        double sum = 0;
        const std::size_t to = std::min(kHop * end, a);
        for (std::size_t k = from; k < to; ++k) sum += double(x[k]) * x[k];
        Segment seg;
        seg.start = from;
        seg.len = v;
        seg.pitch = median;
        seg.clarity = float(agree) / float(keys.size());
        seg.level = to > from ? float(std::sqrt(sum / double(to - from))) : 0.0f;
        out.push_back(seg);
    }
    return out;
}

std::optional<BestNote> best_note(std::span<const float> x, std::uint32_t rate) {
    const auto segs = segments(x, rate);
    if (segs.empty()) return std::nullopt;
    float top = 0;
    for (const auto& s : segs) top = std::max(top, s.level);
    const Segment* chosen = nullptr;
    float best = 0;
    for (const auto& s : segs) {
        if (s.clarity < 0.7f || !(s.level > 0.3f * top)) continue;
        // Length counts up to 1.5 s: level 0.2 and clarity 0.9 over 2 s score 0.27 and beat level
        // 0.3 and clarity 1 over 0.5 s, which score 0.15.
        const float score = s.level * s.clarity * std::min(float(s.len) / float(rate), 1.5f);
        if (!chosen || score >= best) chosen = &s, best = score;
    }
    if (!chosen) return std::nullopt;
    BestNote n;
    n.key = nearest_key(chosen->pitch);
    const auto lead = static_cast<std::uint64_t>(float(rate) * 0.005f);
    n.start = chosen->start > lead ? chosen->start - lead : 0;
    n.len = std::min<std::uint64_t>(chosen->len, 4ull * rate);
    // Pitch 60.3 gives key 60 and 30 cents.
    n.cents = (chosen->pitch - float(n.key)) * 100.0f;
    return n;
}

std::vector<midi::Note> bass_line(std::span<const float> x, std::uint32_t rate) {
    const auto segs = segments(x, rate);
    float top = 1e-9f;
    for (const auto& s : segs) top = std::max(top, s.level);
    std::vector<const Segment*> kept;
    for (const auto& s : segs)
        if (s.clarity >= 0.6f && s.level > 0.1f * top) kept.push_back(&s);
    std::vector<midi::Note> out;
    if (kept.size() < 2) return out;
    for (const Segment* s : kept) {
        midi::Note n;
        n.start = std::int64_t(s->start);
        n.len = std::int64_t(s->len);
        n.pitch = nearest_key(s->pitch);
        // The loudest note gets 127 and one at a quarter of its level 83; the square root keeps
        // quiet notes from dropping too far.
        n.vel = static_cast<std::uint8_t>(std::min(std::sqrt(s->level / top) * 87.0f + 40.0f, 127.0f));
        out.push_back(n);
    }
    return out;
}

}  // namespace stems
