// Clip edits that need the project around a clip: trimming within what the
// clip's audio allows, finding the clips of linked tracks, and planning how
// clips are joined. The edits on one track's clip list are methods of
// model::Track.
//
// GUI thread (the editing commands); allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/model.hpp"

namespace edit {

// Clips never get shorter than this by trimming or splitting.
inline constexpr std::int64_t kMinClipLen = 64;

// A copy of the clip with its start moved toward `start`: never before the
// content's origin or frame 0, never leaving less than 64 frames (a clip
// already shorter keeps its start). The end stays.
model::Clip trimmed_start(const model::Project& project, const model::Clip& clip, std::int64_t start);

// A copy of the clip with its end moved toward `end`: at least 64 frames
// long and, for audio clips whose source is decoded, not past the end of the
// audio (as warping or tempo-following stretch it). The start stays.
model::Clip trimmed_end(const model::Project& project, const model::Clip& clip, std::int64_t end);

// Ids of the clips on the listed tracks (other than `own_track`) that overlap
// `clip` by more than 0 frames and by at least half of the shorter of the two
// lengths; track by track in the order listed. Indices that name no track are
// passed over.
std::vector<std::uint64_t> linked_clips(const model::Project& project, std::size_t own_track,
                                        const model::Clip& clip, const std::vector<std::size_t>& tracks);

// How a set of clips can be joined into one.
struct JoinPlan {
    enum class Kind : std::uint8_t {
        Nothing,  // fewer than two clips, or audio and MIDI mixed
        Midi,     // `clip` is the joined MIDI clip
        Audio,    // `clip` is one window onto the clips' shared recording
        Render,   // [start, start + len) has to be rendered into new audio
    };
    Kind kind = Kind::Nothing;
    model::Clip clip;       // Midi and Audio
    std::int64_t start = 0;  // span of the joined clips (all but Nothing)
    std::int64_t len = 0;
};

// Plans joining the clips (in the order given) into one clip with id `new_id`.
JoinPlan join_plan(const std::vector<model::Clip>& clips, std::uint64_t new_id);

}  // namespace edit
