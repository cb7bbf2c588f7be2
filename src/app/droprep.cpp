/*
 * Turns a dropped audio file into a gesture, and the gesture into one import plus a record of how
 * often to repeat it. take_drop fills the gesture that is open in the app; commit closes it,
 * queues a Pending entry and starts the import; take_pending later finds that entry by path, track
 * and start. These three values must therefore come back as commit passed them on. scripted
 * reaches the same commit or open gesture from an environment variable, by way of test_open.
 */
#include "app/droprep.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/app.hpp"
#include "sound/import.hpp"

namespace droprep {

std::int64_t interval(std::uint32_t rate, double bpm, std::uint64_t division) {
    const double f = FRACTIONS[std::min<std::uint64_t>(division, 4)];
    // At 48000 Hz and 120 bpm a whole note is 96000 samples, so division 2 gives 12000.
    const double v = std::round(f * (double(rate) * 60.0 / bpm * 4.0));
    // 64 copies of the spacing must stay far inside the sample range
    constexpr double LIMIT = 1e15;
    // Infinity, from a tempo of zero, becomes LIMIT; NaN, negative and sub-sample spacings become
    // 1.
    if (!std::isfinite(v) || v < 1.0) return v >= LIMIT ? std::int64_t(LIMIT) : 1;
    return static_cast<std::int64_t>(std::min(v, LIMIT));
}

bool audio_target(const model::Project& p, std::uint64_t track) {
    if (track >= p.tracks.size()) return true;
    const auto& t = p.tracks[track];
    return !t.folder && !t.automates && !t.instrument;
}

bool take_drop(app::App& a, double now, std::optional<float> pointer_x, const std::string& path, std::uint64_t track,
               std::int64_t start) {
    if (!a.droprep || a.droprep->dropped) return false;
    // A refused target also ends the gesture, so a later drop finds none open.
    if (!audio_target(a.project, track)) {
        a.droprep.reset();
        return false;
    }
    Gesture& g = *a.droprep;
    g.path = path;
    g.track = track;
    g.start = start;
    g.started_at = now;
    g.scroll_v = 0;
    g.anchor_x = pointer_x.value_or(0.0f);
    g.dropped = true;
    return true;
}

void commit(app::App& a, Gesture g) {
    a.droprep.reset();
    if (!g.path) return;
    // Queued before the import starts, so the entry is waiting when the clip is placed. A count of
    // 1 queues nothing.
    if (g.count >= 2)
        a.droprep_pending.push_back({*g.path, g.track, g.start, interval(a.project.sample_rate, a.project.bpm, g.division), g.count});
    a.import_files({*g.path}, static_cast<std::size_t>(g.track), g.start);
}

std::optional<std::pair<std::uint32_t, std::int64_t>> take_pending(app::App& a, const std::string& path, std::uint64_t track,
                                                                   std::int64_t start) {
    auto& list = a.droprep_pending;
    const auto it = std::find_if(list.begin(), list.end(), [&](const Pending& p) {
        // Normalising works on the text alone: "a/./b.wav" matches "a/b.wav" without touching the
        // disk.
        return p.track == track && p.start == start &&
               (p.path == path || std::filesystem::path(p.path).lexically_normal() == std::filesystem::path(path).lexically_normal());
    });
    if (it == list.end()) return std::nullopt;
    // Copied out first, because erase invalidates the iterator.
    const auto out = std::pair{it->count, it->interval};
    list.erase(it);
    return out;
}

bool takes_file(const std::string& path) { return import::is_audio(path); }

std::optional<std::int64_t> copy_length(const std::string& path, std::uint32_t rate) {
    thread_local std::map<std::pair<std::string, std::uint32_t>, std::optional<std::int64_t>> known;
    const auto key = std::pair{path, rate};
    if (const auto it = known.find(key); it != known.end()) return it->second;
    // A failed probe is stored too, so it is not repeated.
    return known[key] = import::probe_len(path, rate);
}

std::int64_t bars_start(std::uint32_t rate, double bpm, std::uint32_t beats_per_bar, double bars) {
    // At 44100 Hz, 130 bpm and 4 beats a bar is 81415.38 samples, held as 81415; two bars in is
    // 162830.
    const double per_bar = std::round(double(rate) * 60.0 / bpm * double(beats_per_bar));
    const double v = per_bar * bars;
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int64_t>(std::clamp(std::trunc(v), 0.0, 9.0e15));
}

void test_open(app::App& a, const std::string& path, std::uint64_t track, std::uint64_t division, std::uint32_t count,
               double bars, bool go, double now) {
    Gesture g;
    g.path = path;
    g.division = division;
    g.track = track;
    g.start = bars_start(a.project.sample_rate, a.project.bpm, a.project.beats_per_bar, bars);
    g.started_at = go ? -1.0 : now;
    g.count = count;
    g.anchor_x = NAN;
    g.dropped = true;
    if (go) commit(a, std::move(g));
    else a.droprep = std::move(g);
}

void scripted(app::App& a, double now) {
    const char* v = std::getenv("TDL_DROPREP");
    if (!v) return;
    std::vector<std::string> parts;
    std::stringstream in(v);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    if (parts.size() < 5 || parts[0].empty()) return;
    char* end = nullptr;
    const unsigned long long track = std::strtoull(parts[1].c_str(), &end, 10);
    const double bars = std::strtod(parts[2].c_str(), &end);
    const unsigned long long division = std::strtoull(parts[3].c_str(), &end, 10);
    const unsigned long count = std::strtoul(parts[4].c_str(), &end, 10);
    if (!std::isfinite(bars) || bars < 0) return;
    // A count that is not a number reads as 0 and is raised to 1, a plain import.
    test_open(a, parts[0], track, division, static_cast<std::uint32_t>(std::clamp<unsigned long>(count, 1, 64)), bars,
              std::getenv("TDL_DROPREP_GO") != nullptr, now);
}

}  // namespace droprep
