// Rendering without a device, faster than real time, on the calling thread:
// freezes, bounces, stems and whole-song files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/engine.hpp"

namespace engine {

struct Offline {
    std::unique_ptr<Engine> engine;
    std::shared_ptr<Shared> shared;
};

// An engine for the project with every instrument and effect state built and
// installed, the transport playing from frame 0. Nothing is ever sent to it;
// what it lets go of is freed where it is.
Offline offline_engine(model::Project project);

// Called after every block with the captures so far and the fraction done;
// false stops the render.
using Progress = std::function<bool(const std::vector<Capture>&, float)>;

// Renders the listed tracks and buses over [start, end) into one capture
// each, in the order of the ids.
std::vector<Capture> bounce_tracks_with(model::Project project, const std::vector<std::uint64_t>& ids,
                                        std::int64_t start, std::int64_t end, bool post_fader,
                                        const Progress& progress);
std::vector<Capture> bounce_tracks(model::Project project, const std::vector<std::uint64_t>& ids,
                                   std::int64_t start, std::int64_t end, bool post_fader);

// Renders the listed tracks and buses over [start, end) as
// `bounce_tracks_with` does, but hands each one's output over as it comes,
// `piece` frames at a time (the last piece shorter), holding no more than
// about a piece of each: `take(k, left, right, frames)` gets the next frames
// of the k-th id, every id's piece in turn before the next piece. `progress`
// is told the fraction done after every block. False when `take` or
// `progress` stopped the render.
using PieceTaker = std::function<bool(std::size_t k, const float* left, const float* right, std::size_t frames)>;
bool bounce_tracks_in_pieces(model::Project project, const std::vector<std::uint64_t>& ids, std::int64_t start,
                             std::int64_t end, bool post_fader, std::size_t piece, const PieceTaker& take,
                             const std::function<bool(float)>& progress);

// Renders the whole song plus two seconds to a stereo 32-bit float WAV file;
// the seconds written, or the file writer's error text.
struct BounceResult {
    float seconds = 0.0f;
    std::string error;
    bool ok() const { return error.empty(); }
};
BounceResult bounce(model::Project project, const std::string& path);

// The master output of a whole-song render (left, right), as `bounce` writes it.
std::pair<std::vector<float>, std::vector<float>> render_song(model::Project project);

}  // namespace engine
