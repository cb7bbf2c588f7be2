// Keys of the time-stretched renders of clips that follow the song tempo.
#pragma once

#include <cstdint>
#include <optional>

namespace model {
struct Project;
struct Clip;
}  // namespace model

namespace stretch {

// The key of a clip's stretched render: none unless the clip follows the song
// tempo. Changes whenever the render would sound different.
std::optional<std::uint64_t> key(const model::Project& p, const model::Clip& c);

}  // namespace stretch
