// Finding a clip of the project by its id.
//
// Any thread that holds the project (read only); allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/model.hpp"

namespace edit {

// Where a clip lies: its track's position and its place in that track's list.
struct ClipPlace {
    std::size_t track = 0;
    std::size_t index = 0;
};

inline std::optional<ClipPlace> clip_place(const model::Project& p, std::uint64_t id) {
    for (std::size_t t = 0; t < p.tracks.size(); ++t)
        for (std::size_t i = 0; i < p.tracks[t].clips.size(); ++i)
            if (p.tracks[t].clips[i].id == id) return ClipPlace{t, i};
    return std::nullopt;
}

// The clip with that id, or null.
inline const model::Clip* clip_by_id(const model::Project& p, std::uint64_t id) {
    const auto at = clip_place(p, id);
    return at ? &p.tracks[at->track].clips[at->index] : nullptr;
}
inline model::Clip* clip_by_id(model::Project& p, std::uint64_t id) {
    const auto at = clip_place(p, id);
    return at ? &p.tracks[at->track].clips[at->index] : nullptr;
}

}  // namespace edit
