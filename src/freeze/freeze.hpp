// Track freeze: a track's own sound rendered once to a file, played instead
// of its instrument and effects until it is unfrozen.
//
// `render` runs on a render worker over its own copy of the project; `end`,
// `finish` and `unfreeze` run on the GUI thread. All allocate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/shared.hpp"
#include "model/model.hpp"

namespace freeze {

// The fingerprint of the settings that shape a track's render.
std::uint64_t print(const model::Track& t);

// The tracks among the ids that can be frozen, in project order: not
// folders, not automating another node, not frozen, not external instruments.
std::vector<std::uint64_t> choose(const model::Project& p, const std::vector<std::uint64_t>& ids);

// The end of a freeze render: the last clip end of the project plus 4 s.
std::int64_t end(const model::Project& p);

// Renders the tracks from frame 0 to `end`, before fader and pan.
std::vector<engine::Capture> render(model::Project p, const std::vector<std::uint64_t>& ids, std::int64_t end);

// Stores the renders as WAV files in `folder` and the tracks' freeze
// records; the status line text. `stamp_ms` goes into the file names.
std::string finish(model::Project& p, std::vector<engine::Capture> captures, const std::string& folder,
                   std::uint64_t stamp_ms, std::size_t* frozen = nullptr);

// Drops the freeze records of the tracks; the status text, empty when none was frozen.
std::string unfreeze(model::Project& p, const std::vector<std::uint64_t>& ids);

}  // namespace freeze
