// Record arming and the takes of a recording as edit commands: a record
// key's click, the track armed when recording starts with none armed, and
// the audio and MIDI takes of a finished recording landed in the song as
// one undo step.
//
// GUI thread only; the operations change the session's project.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "edit/session.hpp"

namespace app {

// A record key clicked on the track at `index`: it arms (or disarms) with
// the tracks of its group when the group arms as one. Arming disarms the
// other tracks unless `keep_others` (Shift) or the session's `multi_arm`;
// an armed audio track wants the input. One undo step; nothing for an
// index past the end.
void toggle_arm(Session& s, std::size_t index, bool keep_others);
// Recording starts with no track armed: `track` is armed for it, heard at
// once and recorded with the takes (no step of its own). False when the
// track is gone.
bool arm_to_record(Session& s, std::uint64_t track);

// An audio take written to `path`: `audio` over [start, start + len) of
// the track's timeline.
struct AudioTake {
    std::uint64_t track = 0;
    std::string path;
    model::AudioRef audio;
    std::int64_t start = 0;
    std::int64_t len = 0;
};
// A MIDI take: `clip` (its id is given here) on the track, in place of what
// it overlaps when `replace`, else merged over it.
struct MidiTake {
    std::uint64_t track = 0;
    model::Clip clip;
};

// Lands the takes of one recording in order, the audio takes as sources
// played at the song tempo where they start: one undo step when any
// landed. Takes of tracks that are gone are skipped. The id of the clip
// that holds the last take landed.
std::optional<std::uint64_t> land_takes(Session& s, std::vector<AudioTake> audio, std::vector<MidiTake> midi,
                                        bool replace);

}  // namespace app
