/*
 * Finds the attacks in a recording, estimates its tempo, and decides whether it should be cut into
 * slices at those attacks. The tempo is tried from three sources in turn: a number in the file
 * name, the clip length taken as a whole number of beats, and a search over the spacing of the
 * strong attacks. Without a tempo there is no result, even when slicing is forced. Otherwise the
 * fit to the grid, the quietness between hits and drum words in the path decide.
 */
#include "arrange/warp_analysis.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "arrange/onsets.hpp"

namespace warp {

namespace {

// Envelope indices and sample frames convert by this factor, so the envelope and the attack search
// must use the same value.
constexpr std::size_t env_window = 256;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_digit(c) || is_alpha(c); }

// Changes ASCII letters only; other bytes, such as those of UTF-8 text, pass through.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The last component of a path without its last extension.
std::string_view stem(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "." ) return {};
    if (name == "..") return name;
    const auto dot = name.rfind('.');
    // A leading dot does not start an extension, so ".loop" stays whole, while "a/kick.120.wav"
    // gives "kick.120".
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// Share of the times that lie within an eighth of a grid step of the grid
// of `fraction` beats at `bpm`.
double fit(const std::vector<double>& times, double bpm, double fraction) {
    if (times.empty()) return 0.0;
    // Seconds per grid step: 0.125 for a quarter beat at 120. A hit at 0.26 s is 2.08 steps and
    // counts, one at 0.28 s is 2.24 and does not. The grid starts at time 0, not at the first hit.
    const double g = 60.0 * fraction / bpm;
    std::size_t on = 0;
    for (const double t : times) {
        const double x = t / g;
        if (std::abs(x - std::round(x)) <= 0.125) ++on;
    }
    return static_cast<double>(on) / static_cast<double>(times.size());
}

double round2(double b) { return std::round(b * 100.0) / 100.0; }

// The tempo from the onset times when they keep a steady sixteenth grid.
std::optional<double> fine_tempo(const std::vector<double>& times) {
    if (times.size() < 4) return std::nullopt;
    const double t0 = times.front();
    double best_b = 0.0, best = 0.0;
    // Tries the tempos in steps of 0.05, with the grid anchored at the first onset.
    for (double b = 70.0; b <= 180.0; b += 0.05) {
        const double g = 15.0 / b;
        double sum = 0.0;
        for (const double t : times) {
            const double x = (t - t0) / g;
            const double r = std::round(x);
            if (std::abs(x - r) < 0.125) {
                const auto ri = static_cast<long long>(r);
                // Onsets on whole beats weigh most, then eighths, then the other sixteenths, which
                // separates tempos whose grids all fit. Onsets 0.5 s apart score 1.0 at 120, but
                // four of them only 0.6875 at 90, where they fall on steps 0, 3, 6 and 9.
                sum += ri % 4 == 0 ? 1.0 : ri % 2 == 0 ? 0.75 : 0.5;
            }
        }
        const double score = sum / static_cast<double>(times.size());
        // The small margin keeps rounding noise from replacing an equal score, so the lowest of
        // tied tempos stays.
        if (score > best + 1e-9) {
            best = score;
            best_b = b;
        }
    }
    if (best < 0.7) return std::nullopt;
    double p = 15.0 / best_b;
    // Refines the step length by a least-squares line through the first onset. Onsets are matched
    // to their nearest step again in each pass, because a better length can change which ones fall
    // within the tolerance.
    for (int round = 0; round < 3; ++round) {
        double num = 0.0, den = 0.0;
        for (const double t : times) {
            const double d = t - t0;
            const double r = std::round(d / p);
            if (std::abs(d / p - r) < 0.2) {
                num += d * r;
                den += r * r;
            }
        }
        // `den` is zero when no onset beyond step 0 matched; the step then stays as it is.
        if (den > 0.0) p = num / den;
    }
    const double b = 15.0 / p;
    // One BPM wider than the search, since the refinement may drift past its ends.
    if (!(b >= 69.0 && b <= 181.0)) return std::nullopt;
    // 119.98 snaps to 120, while 119.9 is too far from a half step and is kept.
    const double half = std::round(b * 2.0) / 2.0;
    return std::abs(b - half) < 0.03 ? half : round2(b);
}

}  // namespace

std::vector<Hit> hits(const float* samples, std::size_t count, std::uint32_t rate) {
    std::vector<Hit> out;
    if (!samples || count == 0) return out;
    const std::span<const float> x(samples, count);
    const std::vector<float> env = stems::window_rms(x, env_window);
    // The onsets are indices into the envelope, which is too coarse for a cut, so the loop below
    // looks for the attack in the samples.
    const std::vector<std::size_t> ons = stems::onsets(env, rate, 0.04, 1.6, 0.04);
    out.reserve(ons.size());
    const auto back = static_cast<std::int64_t>(rate / 1000);
    for (const std::size_t n : ons) {
        // Searches from one window before the onset to two after its start: index 10 covers frames
        // 2304 to 3071.
        const std::size_t lo = n == 0 ? 0 : (n - 1) * env_window;
        const std::size_t hi = std::min(n * env_window + 2 * env_window, count);
        float peak = 0.0f;
        for (std::size_t i = lo; i < hi; ++i) peak = std::max(peak, std::abs(x[i]));
        // The attack is the first sample to reach a fifth of the local peak.
        const float threshold = 0.2f * peak;
        auto frame = static_cast<std::int64_t>(n * env_window);
        for (std::size_t i = lo; i < hi; ++i)
            if (std::abs(x[i]) >= threshold) {
                frame = static_cast<std::int64_t>(i);
                break;
            }
        // Steps back one millisecond, 44 frames at 44100 Hz, so that a cut does not clip the start
        // of the attack.
        out.push_back(Hit{std::max<std::int64_t>(frame - back, 0), env[n]});
    }
    return out;
}

std::vector<std::int64_t> cuts(const std::vector<Hit>& hs, std::uint32_t rate) {
    // Frame 0 is always a cut, so the audio before the first hit belongs to a slice.
    std::vector<std::int64_t> out{0};
    // A hit must lie more than 20 ms after the last cut kept: at 48000 Hz, 960 frames after is
    // dropped and 961 is taken. This also makes the list strictly ascending.
    const auto least = static_cast<std::int64_t>(rate / 50);
    for (const Hit& h : hs)
        if (h.frame > out.back() + least) out.push_back(h.frame);
    return out;
}

bool drum_words(std::string_view text) {
    static constexpr std::array<std::string_view, 16> words{
        "drum", "beat", "break", "perc", "groove", "kit", "top loop", "toploop",
        "hat",  "snare", "kick", "shaker", "conga", "bongo", "tabla", "rhythm"};
    const std::string low = lower(text);
    // Matches anywhere in the text, even inside longer words: "that" contains "hat".
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return low.find(w) != std::string::npos; });
}

std::optional<double> name_tempo(std::string_view path) {
    const std::string s = lower(stem(path));
    const std::size_t n = s.size();
    std::optional<double> first;
    std::size_t i = 0;
    while (i < n) {
        // A number joined to a preceding letter or digit is passed over, so "loop120" gives
        // nothing.
        if (!is_digit(s[i]) || (i > 0 && is_alnum(s[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && (is_digit(s[j]) || s[j] == '.')) ++j;
        std::string text = s.substr(i, j - i);
        while (!text.empty() && text.back() == '.') text.pop_back();
        std::size_t k = j;
        while (k < n && (s[k] == ' ' || s[k] == '-' || s[k] == '_')) ++k;
        // `k` is at most `n` here, which compare requires of its start position.
        const bool marked = s.compare(k, 3, "bpm") == 0 && k + 3 <= n;
        // A letter right after the number rules it out unless it begins "bpm": "120bpm" counts,
        // "100hz" does not.
        const bool qualifies = j == n || !is_alpha(s[j]) || marked;
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // The whole text has to parse, which rejects something like "1.2.3".
        const bool parsed = !text.empty() && end == text.c_str() + text.size();
        if (parsed && qualifies && v >= 60.0 && v <= 200.0) {
            // A marked number beats an earlier plain one: "90_loop_120bpm" gives 120.
            if (marked) return v;
            if (!first) first = v;
        }
        i = j;
    }
    return first;
}

std::vector<double> strong_times(const std::vector<Hit>& hs, std::uint32_t rate) {
    // The threshold is relative to the loudest hit. If the levels are all zero nothing passes, so
    // callers must expect an empty list.
    float m = 0.0f;
    for (const Hit& h : hs) m = std::max(m, h.level);
    std::vector<double> out;
    for (const Hit& h : hs)
        if (h.level > 0.25f * m) out.push_back(static_cast<double>(h.frame) / static_cast<double>(rate));
    return out;
}

std::optional<Analysis> analyze(const float* samples, std::size_t count, std::uint32_t rate, std::string_view path,
                                bool force) {
    if (!samples || rate == 0) return std::nullopt;
    const double d = static_cast<double>(count) / static_cast<double>(rate);
    if (!(d >= 0.8 && d <= 64.0)) return std::nullopt;
    const std::vector<Hit> hs = hits(samples, count, rate);
    if (hs.size() < 3) return std::nullopt;
    float maxlevel = 0.0f;
    for (const Hit& h : hs) maxlevel = std::max(maxlevel, h.level);
    const std::vector<double> times = strong_times(hs, rate);

    std::optional<double> tempo;
    if (const auto v = name_tempo(path); v && !times.empty())
        if (fit(times, *v, 0.25) >= 0.5 || fit(times, *v, 0.125) >= 0.5) tempo = *v;
    if (!tempo) {
        double best = -1e300, best_b = 0.0;
        for (const int beats : {2, 4, 8, 12, 16, 32, 64}) {
            // The tempo at which the clip would last exactly this many beats: 4 s with 8 beats
            // gives 120.
            const double b = beats * 60.0 / d;
            if (b < 70.0 || b > 180.0) continue;
            // The small penalty favours tempos near 120 when fits are close; 180 loses 0.03.
            const double score = fit(times, b, 0.25) - std::abs(b - 120.0) / 2000.0;
            if (score > best) {
                best = score;
                best_b = b;
            }
        }
        if (best >= 0.7) tempo = round2(best_b);
    }
    if (!tempo) tempo = fine_tempo(times);
    if (!tempo) return std::nullopt;

    std::vector<float> env = stems::window_rms(std::span<const float>(samples, count), env_window);
    std::sort(env.begin(), env.end());
    // A median far below the loudest hit means the sound dies away between hits.
    const float median = env.empty() ? 0.0f : env[env.size() / 2];
    // Asks for at least one hit per beat on average, so 4 s at 120 needs 8, besides a close fit of
    // the strong ones.
    const bool on_grid = d * *tempo / 60.0 <= static_cast<double>(hs.size()) && !times.empty() &&
                         fit(times, *tempo, 0.25) >= 0.8;
    const bool drums = drum_words(path);
    // Once a tempo is known, a drum word is enough on or off the grid. Without one, the hits must
    // be on the grid with quiet between them.
    const bool take = force || (on_grid && (median < 0.25f * maxlevel || drums)) || (!on_grid && drums);
    if (!take) return std::nullopt;
    return Analysis{cuts(hs, rate), *tempo};
}

}  // namespace warp
