#include "ui/scripted.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "au/au.hpp"
#include "instruments/tutora/cache.hpp"
#include "tutora/tutora_build.hpp"

namespace ui::scripted {

namespace {

std::optional<double> number(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || *end) return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::uint64_t> hang_seconds(const char* value) {
    if (!value) return std::nullopt;
    std::string v = value;
    if (!v.empty() && v[0] == '+') v.erase(0, 1);
    if (v.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = std::uint64_t(c - '0');
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

std::optional<std::string> log_line(Log& log, const app::App& app, double t) {
    const std::int64_t p = app.shared->position.load();
    if (!log.last) {
        log.last = {t, p};
        return std::nullopt;
    }
    const double dt = t - log.last->first;
    if (dt < 1.0) return std::nullopt;
    const double r = double(p - log.last->second) / double(std::max<std::uint32_t>(app.project.sample_rate, 1)) / dt;
    const std::string device = app.audio ? app.audio->device : "NO AUDIO";
    char b[512];
    std::snprintf(b, sizeof b, "[%.1fs] %s | playing %s | playhead %.2fx | load %.0f%%\n", t, device.c_str(),
                  app.shared->playing.load() ? "true" : "false", r, double(app.shared->load.load()));
    log.last = {t, p};
    return std::string(b);
}

std::vector<std::string> switches_due(const std::string& value, double t) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= value.size()) {
        const std::size_t semi = value.find(';', from);
        const std::string part = value.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
        if (const auto eq = part.find('='); eq != std::string::npos) {
            const double at = number(part.substr(0, eq)).value_or(-1.0);
            if (at <= t && t < at + 0.05) out.push_back(part.substr(eq + 1));
        }
        if (semi == std::string::npos) break;
        from = semi + 1;
    }
    return out;
}

bool shot_frame(Shot& shot, app::App& app, double t, double play_seconds, std::optional<bool> stems, std::optional<bool> hover) {
    const std::uint32_t n = ++shot.frames;
    if (n == 5 && play_seconds > 0) {
        app.toggle_play();
        shot.play_started = t;
    }
    // a sampler's program, a folder analysis or the installed plug-ins' descriptions still on their way hold the
    // picture back (for a minute at most)
    const bool waiting = (tutora::loading() || tutora_build::analysing() > 0 || au::reading()) && n < 3600;
    // Playing, the picture waits for the song to have moved on that far (however slowly a busy computer
    // renders it), and for a minute beyond that at most.
    const auto played = [&] {
        const double moved = double(app.shared->position.load() - app.play_start) / double(std::max<std::uint32_t>(app.project.sample_rate, 1));
        return moved >= play_seconds || t - *shot.play_started >= play_seconds + 60.0;
    };
    bool due = play_seconds > 0 ? n > 5 && shot.play_started && played() : n >= 20 && !waiting;
    // waiting for a stem split: the frames after it ends let its tracks settle
    if (stems) {
        due = false;
        if (n >= 21 && !*stems && !shot.requested) due = ++shot.after_stems > 30;
    }
    // a hover text asked for: shown long enough for its window to have settled
    if (hover) {
        shot.hover_frames = *hover ? shot.hover_frames + 1 : 0;
        if (shot.hover_frames < 3 && n < 3600) due = false;
    }
    if (!due || shot.requested) return false;
    shot.requested = true;
    return true;
}

std::optional<gui::Vec2> pointer_at(const char* value) {
    if (!value) return std::nullopt;
    const std::string v = value;
    const std::size_t comma = v.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const auto x = number(v.substr(0, comma)), y = number(v.substr(comma + 1));
    if (!x || !y || !(*x >= 0 && *x < 1e6) || !(*y >= 0 && *y < 1e6)) return std::nullopt;
    return gui::Vec2{float(*x), float(*y)};
}

std::optional<double> env_number(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return number(v);
}

}  // namespace ui::scripted
