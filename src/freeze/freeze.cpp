/*
 * Turns tracks into stored renders and back. The ids are narrowed by choose, end gives the length,
 * render bounces the tracks from its own copy of the project, and finish stores each capture and
 * puts a freeze record on its track. Since the render works on a copy, finish finds the live
 * tracks again by id.
 */
#include "freeze/freeze.hpp"

#include <algorithm>
#include <filesystem>

#include "bounce/bounce.hpp"
#include "engine/offline.hpp"
#include "model/fingerprint.hpp"

namespace freeze {

namespace {

std::string tracks(std::size_t n) { return std::to_string(n) + " track" + (n == 1 ? "" : "s"); }

}  // namespace

std::uint64_t print(const model::Track& t) { return fingerprint::freeze_print(t); }

std::vector<std::uint64_t> choose(const model::Project& p, const std::vector<std::uint64_t>& ids) {
    std::vector<std::uint64_t> out;
    // Walking the project's tracks instead of the ids lets a repeated id count once and an unknown
    // id drop out.
    for (const auto& t : p.tracks) {
        if (std::find(ids.begin(), ids.end(), t.id) == ids.end()) continue;
        if (t.is_folder() || t.automates || t.freeze) continue;
        if (t.instrument && t.instrument->external()) continue;
        out.push_back(t.id);
    }
    return out;
}

std::int64_t end(const model::Project& p) {
    std::int64_t e = 0;
    for (const auto& t : p.tracks)
        for (const auto& c : t.clips) e = std::max(e, c.end());
    // With no clips the tail stands alone: 192000 frames at 48 kHz.
    return e + std::int64_t(float(p.sample_rate) * 4.0f);
}

std::vector<engine::Capture> render(model::Project p, const std::vector<std::uint64_t>& ids, std::int64_t end) {
    return engine::bounce_tracks_with(std::move(p), ids, 0, end, false,
                                      [](const std::vector<engine::Capture>&, float) { return true; });
}

std::string finish(model::Project& p, std::vector<engine::Capture> captures, const std::string& folder,
                   std::uint64_t stamp_ms, std::size_t* frozen) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<std::string> errors;
    std::size_t count = 0;
    for (auto& cap : captures) {
        model::Track* t = p.track(cap.id);
        // A track that is no longer in the project is passed over and not reported as an error.
        if (!t) continue;
        const std::string name = t->name + " freeze";
        std::string err;
        const auto src = bounce::store(p, folder, name, stamp_ms, std::move(cap.left), std::move(cap.right), 0, err);
        if (!src) {
            errors.push_back(err);
            continue;
        }
        // Looked up again because store was handed the project, so the earlier pointer is not
        // relied on.
        t = p.track(cap.id);
        t->freeze = model::Freeze{*src, print(*t), false};
        ++count;
    }
    if (frozen) *frozen = count;
    if (!errors.empty()) {
        std::string all;
        for (const auto& e : errors) all += (all.empty() ? "" : ", ") + e;
        // A failure takes over the status text; tracks that did freeze stay frozen and are counted
        // in frozen.
        return "Could not write the freeze: " + all;
    }
    return "Froze " + tracks(count);
}

std::string unfreeze(model::Project& p, const std::vector<std::uint64_t>& ids) {
    std::size_t n = 0;
    for (auto& t : p.tracks)
        if (t.freeze && std::find(ids.begin(), ids.end(), t.id) != ids.end()) {
            t.freeze.reset();
            ++n;
        }
    return n == 0 ? std::string() : "Unfroze " + tracks(n);
}

}  // namespace freeze
