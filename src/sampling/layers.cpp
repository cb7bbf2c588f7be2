/*
 * Finds the velocities at which an instrument changes to another recorded sample. probe_plan lists
 * the notes to play, analysis_windows cuts a mono window per note, and detect_layers scores pairs
 * of neighbouring windows by how far the spectrum and loudness jump between them. Pairs well above
 * the median score mark the top of a layer. Windows have to rise in velocity, since the lower one
 * of a pair is reported.
 */
#include "sampling/layers.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <optional>

#include "sound/fft.hpp"

namespace convert {

std::vector<SampleSet::Pair> probe_plan(const SampleSet& set) {
    const std::uint8_t p = set.probe_note();
    std::vector<SampleSet::Pair> out;
    for (int v = 4; v <= 124; v += 4) out.emplace_back(p, static_cast<std::uint8_t>(v));
    out.emplace_back(p, 127);
    return out;
}

std::vector<Window> analysis_windows(const std::vector<PlannedNote>& notes, const std::vector<float>& left,
                                     const std::vector<float>& right, std::int64_t capture_start,
                                     std::uint32_t rate) {
    std::vector<Window> out;
    const auto frames = static_cast<std::int64_t>(std::min(left.size(), right.size()));
    if (frames == 0) return out;
    const auto len = static_cast<std::int64_t>(static_cast<float>(rate) * 0.6f);
    for (const PlannedNote& n : notes) {
        const std::int64_t s = n.start - capture_start;
        // Clamping end first and begin to it keeps the size from going negative. In a capture of
        // 1000 frames, a note at 1200 gets 1000 for both, an empty window.
        const std::int64_t end = std::min(std::max<std::int64_t>(s + len, 0), frames);
        const std::int64_t begin = std::min(std::max<std::int64_t>(s, 0), end);
        std::vector<float> mono(static_cast<std::size_t>(end - begin));
        for (std::int64_t i = begin; i < end; ++i)
            mono[static_cast<std::size_t>(i - begin)] =
                (left[static_cast<std::size_t>(i)] + right[static_cast<std::size_t>(i)]) * 0.5f;
        out.emplace_back(n.velocity, std::move(mono));
    }
    return out;
}

namespace {

constexpr std::size_t N = 4096;

// IEEE total order: NaNs sort to the ends instead of breaking the sort.
bool before(double a, double b) {
    const auto key = [](double x) {
        const auto i = std::bit_cast<std::int64_t>(x);
        // Flips the bits below the sign of negative values, whose raw order runs backwards.
        return i ^ ((i >> 63) & INT64_MAX);
    };
    return key(a) < key(b);
}
constexpr std::size_t BANDS = 24;

struct Profile {
    std::array<double, BANDS> level{};
    double total_db = 0.0;
};

// Band levels are relative to the window's own energy, so a mere gain change shows in total_db
// instead. Near silence gives no profile.
std::optional<Profile> profile(const std::vector<float>& x, const std::array<std::size_t, BANDS + 1>& edge,
                               fft::RealOf<double>& f) {
    double peak = 0.0;
    for (float s : x) peak = std::max(peak, static_cast<double>(std::fabs(s)));
    if (peak < 0.0001) return std::nullopt;
    // Starts at the first sample above a twentieth of the peak, so a late onset does not pass for
    // a new sound.
    std::size_t m = 0;
    while (m < x.size() && std::fabs(x[m]) <= 0.05 * peak) ++m;
    double* t = f.time();
    for (std::size_t o = 0; o < N; ++o) {
        const double s = m + o < x.size() ? x[m + o] : 0.0;
        t[o] = s * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(o) / N));
    }
    f.forward();
    const std::complex<double>* bins = f.freq();
    std::array<double, BANDS> energy{};
    double total = 0.0;
    for (std::size_t k = 0; k < BANDS; ++k) {
        const std::size_t a = std::max<std::size_t>(edge[k], 1);
        // Gives a band at least one bin. At 192000 Hz the first two edges both fall in bin 1, and
        // band 0 still reads it.
        const std::size_t b = std::min<std::size_t>(std::max(edge[k + 1], a + 1), N / 2 + 1);
        for (std::size_t j = a; j < b; ++j) energy[k] += std::norm(bins[j]);
        total += energy[k];
    }
    total = std::max(total, 1e-12);
    Profile p;
    // 1e-9 puts an empty band at -90 dB instead of minus infinity.
    for (std::size_t k = 0; k < BANDS; ++k) p.level[k] = 10.0 * std::log10(energy[k] / total + 1e-9);
    p.total_db = 10.0 * std::log10(total);
    return p;
}

}  // namespace

std::vector<std::uint8_t> detect_layers(const std::vector<Window>& windows, std::uint32_t rate, std::size_t most) {
    if (windows.size() < 2 || rate == 0) return {};
    std::array<std::size_t, BANDS + 1> edge{};
    const double r = rate;
    const double hi = std::min(r / 2.0 * 0.9, 16000.0);
    for (std::size_t k = 0; k <= BANDS; ++k) {
        // Edges rise by a constant ratio from 60 Hz to 16000, or to 9922.5 at a rate of 22050.
        const double fk = 60.0 * std::pow(hi / 60.0, static_cast<double>(k) / BANDS);
        edge[k] = static_cast<std::size_t>(std::max(0.0, std::floor(fk / r * N)));
    }
    fft::RealOf<double> f(N);
    std::vector<std::optional<Profile>> prof;
    prof.reserve(windows.size());
    for (const Window& w : windows) prof.push_back(profile(w.second, edge, f));

    struct PairScore {
        std::uint8_t v = 0;
        double change = 0.0, d = 0.0, slope = 0.0, score = 0.0;
    };
    std::vector<PairScore> pairs;
    for (std::size_t i = 0; i + 1 < windows.size(); ++i) {
        // A silent window drops the pairs it belongs to.
        if (!prof[i] || !prof[i + 1]) continue;
        const Profile& a = *prof[i];
        const Profile& b = *prof[i + 1];
        double sum = 0.0;
        std::size_t count = 0;
        for (std::size_t k = 0; k < BANDS; ++k)
            if (a.level[k] > -50.0 || b.level[k] > -50.0) {
                sum += std::fabs(a.level[k] - b.level[k]);
                ++count;
            }
        PairScore s;
        s.v = windows[i].first;
        s.change = count ? sum / static_cast<double>(count) : 0.0;
        // Velocity step in dB: 4 to 8 is about 6.0, 120 to 124 about 0.28.
        s.d = 20.0 * std::log10(std::max<double>(windows[i + 1].first, 1) / std::max<double>(windows[i].first, 1));
        s.slope = (b.total_db - a.total_db) / std::max(s.d, 0.05);
        pairs.push_back(s);
    }
    if (pairs.size() <= 2) return {};
    std::vector<double> slopes;
    for (const auto& p : pairs) slopes.push_back(p.slope);
    std::sort(slopes.begin(), slopes.end(), before);
    const double median_slope = slopes[slopes.size() / 2];
    std::vector<double> scores;
    for (auto& p : pairs) {
        // Loudness counts by its distance in dB from the median trend, at half weight. A median
        // slope of 1, a step of 2 dB and a slope of 3 add 2 to the change.
        p.score = p.change + 0.5 * std::fabs((p.slope - median_slope) * p.d);
        scores.push_back(p.score);
    }
    std::sort(scores.begin(), scores.end(), before);
    const double threshold = std::max(4.0 * scores[scores.size() / 2], 2.0);
    std::vector<PairScore> picked;
    for (const auto& p : pairs)
        if (p.score > threshold) picked.push_back(p);
    // most below 2 leaves no place beside 127, and 0 would wrap in most - 1.
    if (picked.empty() || most < 2) return {};
    std::stable_sort(picked.begin(), picked.end(),
                     [](const PairScore& x, const PairScore& y) { return before(y.score, x.score); });
    const std::size_t keep = std::min(picked.size(), most - 1);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < keep; ++i) out.push_back(picked[i].v);
    std::sort(out.begin(), out.end());
    // The lower velocity of a probe_plan pair is at most 124, so 127 is not listed twice.
    out.push_back(127);
    return out;
}

}  // namespace convert
