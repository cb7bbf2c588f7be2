// What the song programs share: the wall time since a moment, and opening a
// project as the studio does, refusing one whose sources are not all there
// (a song with a source missing would measure less than the whole song).
// Thread rule: the program's main thread only.
#pragma once

#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "edit/session.hpp"

namespace peers {

inline double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The project at `path` with its sources decoded, or nothing after saying why
// on standard error.
inline std::optional<model::Project> open_song(const std::string& path) {
    auto loaded = app::load_project_to_render(path);
    if (!loaded.project) {
        std::cerr << loaded.error << "\n";
        return std::nullopt;
    }
    if (!loaded.missing.empty()) {
        std::cerr << loaded.missing.size() << " source(s) could not be read, the first: " << loaded.missing.front()
                  << "\n";
        return std::nullopt;
    }
    return std::move(loaded.project);
}

}  // namespace peers
