// Which key a recording plays: its pitch heard over a short window after the
// attack, and the octave check of the notes read from names.

#include <algorithm>
#include <cmath>
#include <vector>

#include "tutora/tutora_build.hpp"

namespace tutora_build {

// The YIN method: compare the signal with delayed copies of itself and take the first delay that
// matches well. The result is a MIDI note with fraction, 69 for 440 Hz, or nothing for short,
// silent or unpitched input.
std::optional<float> detect_pitch(const float* samples, std::size_t count, float rate) {
    if (!samples || !(rate > 0.0f) || !std::isfinite(rate)) return std::nullopt;
    const auto skip = static_cast<std::size_t>(rate * 0.04f);
    if (count < skip) return std::nullopt;
    const float* x = samples + skip;
    const std::size_t remaining = count - skip;
    const std::size_t window = std::min(remaining, static_cast<std::size_t>(rate * 0.25f));
    const std::size_t max_lag = std::min(static_cast<std::size_t>(rate / 27.0f), window / 2);
    const auto min_lag = static_cast<std::size_t>(rate / 4500.0f);
    if (max_lag <= min_lag + 2) return std::nullopt;
    // Each lag compares the same w samples, and w + max_lag stays inside the window. At 48000 Hz a
    // full window is 12000, max_lag 1777 and w 10223.
    const std::size_t w = window - max_lag;
    if (w < 256) return std::nullopt;

    std::vector<float> d(max_lag + 1, 0.0f), n(max_lag + 1, 1.0f);
    for (std::size_t t = 1; t <= max_lag; ++t) {
        float s = 0.0f;
        const float* y = x + t;
        for (std::size_t j = 0; j < w; ++j) {
            const float e = x[j] - y[j];
            s += e * e;
        }
        d[t] = s;
    }
    float run = 0.0f;
    for (std::size_t t = 1; t <= max_lag; ++t) {
        run += d[t];
        // Dividing by the mean difference so far keeps very short lags, which always differ
        // little, from winning. Silence leaves run at 0 and every value at 1.
        n[t] = run > 0.0f ? d[t] * static_cast<float>(t) / run : 1.0f;
    }
    std::size_t found = 0;
    // Taking the first dip avoids multiples of the period, which match as well but would read an
    // octave or more too low. The bounds keep both neighbours of the found lag inside the array.
    for (std::size_t t = std::max<std::size_t>(min_lag, 2); t < max_lag; ++t)
        if (n[t] < 0.15f && n[t] <= n[t + 1]) {
            found = t;
            break;
        }
    if (found == 0) return std::nullopt;
    // A parabola through the dip and its neighbours places the minimum between whole lags.
    const float a = n[found - 1], b = n[found], c = n[found + 1];
    const float den = c + (a - 2.0f * b);
    const float shift = std::fabs(den) > 1e-9f ? 0.5f * (a - c) / den : 0.0f;
    const float hz = rate / (static_cast<float>(found) + shift);
    if (!(hz > 0.0f) || !std::isfinite(hz)) return std::nullopt;
    return 12.0f * std::log2(hz / 440.0f) + 69.0f;
}

// Names and recordings may count octaves differently, so each named file with a heard pitch votes.
// A shift needs more votes than staying put; a tie changes nothing.
void settle_octaves(std::vector<Found>& found) {
    int down = 0, same = 0, up = 0;
    for (const Found& f : found) {
        if (f.source != NoteSource::Named || !f.note || !f.pitch) continue;
        const float n = static_cast<float>(*f.note), p = *f.pitch;
        if (std::fabs(p - (n - 12.0f)) < 0.8f) ++down;
        if (std::fabs(p - n) < 0.8f) ++same;
        if (std::fabs(p - (n + 12.0f)) < 0.8f) ++up;
    }
    int shift = 0, best = same;
    if (up > best && up >= down) {
        shift = 12;
        best = up;
    } else if (down > best) {
        shift = -12;
        best = down;
    }
    if (shift == 0 || best <= same) return;
    for (Found& f : found)
        if (f.source == NoteSource::Named && f.note)
            f.note = static_cast<std::uint8_t>(std::clamp(int(*f.note) + shift, 0, 127));
}

void settle(std::vector<Found>& found) {
    settle_octaves(found);
    std::size_t named = 0;
    for (const Found& f : found)
        if (f.source == NoteSource::Named) ++named;
    // From six named files in ten, the names are trusted and notes that were merely heard are
    // dropped.
    if (10 * named < 6 * found.size()) return;
    for (Found& f : found)
        if (f.source == NoteSource::Heard) {
            f.note.reset();
            f.source = NoteSource::None;
        }
}

}  // namespace tutora_build
