// Automation recording: once per frame the watcher compares the automatable
// values of every track in Touch, Latch or Write mode with the previous
// frame's; a value that moved while the song plays is written into its lane
// by a recording pass, one point per frame at the play position. The same
// call lets the controls of Read, Touch and Latch tracks follow their lanes.
//
// GUI thread only: the watcher runs once per frame in the frame loop and
// writes into the project; allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "automation/automation.hpp"
#include "autorec/catalogue.hpp"
#include "model/model.hpp"

namespace autorec {

// One recording pass over one lane.
struct Write {
    automation::Lane lane;  // the lane as it was when the pass (or its segment) began
    std::int64_t start = 0;  // play position where the segment started
    std::int64_t upto = 0;   // written up to here
    double touched = 0.0;    // GUI clock of the user's last change
    float value = 0.0f;      // the normalised value being written
};

// What the watcher is told of a frame.
struct Frame {
    std::int64_t pos = 0;   // play position in samples
    double time = 0.0;      // GUI clock, seconds
    bool playing = false;
    bool pressed = false;   // a pointer button is held down
};

// A track and one of its targets.
struct Key {
    std::uint64_t track = 0;
    automation::Target target;
    bool operator==(const Key&) const = default;
};
struct KeyHash {
    std::size_t operator()(const Key& k) const;
};

// The automated channel and the instrument of a track, as the last frame saw them.
struct Snapshot {
    std::optional<model::Channel> ch;
    std::optional<instrument::Instrument> inst;
    bool operator==(const Snapshot&) const = default;
};

// The recording memory kept between frames.
struct Rec {
    std::unordered_map<std::uint64_t, Snapshot> prev;
    std::unordered_map<Key, float, KeyHash> values;
    std::unordered_map<Key, Write, KeyHash> writes;
    std::int64_t pos = 0;  // play position of the last playing frame
    bool played = false;   // the last frame was playing
    bool wrote = false;    // a pass wrote since playback started
};

struct Outcome {
    enum Kind : std::uint8_t { Nothing, Recording, Recorded };
    Kind kind = Nothing;
    std::uint64_t latched = 0;  // Recorded: tracks switched from Write to Latch
    bool operator==(const Outcome&) const = default;
};

// Starts a pass on the track's lane for the choice's target (adding the lane
// when there is none) at play position t; `value` is the value before the touch.
Write begin(model::Project& project, std::size_t track, const automation::Choice& choice, std::int64_t t,
            float value, double time);
// Writes the pass up to t.
void step(model::Project& project, std::size_t track, const automation::Target& target, Write& pass,
          std::int64_t t);
// Ends the pass at t: a return point 0.2 s later hands a lane that had
// automation back to it, and the written range is thinned.
void end(model::Project& project, std::size_t track, const automation::Target& target, Write pass, std::int64_t t);

// The per-frame watcher. Recording: the frame wrote lanes (send a new render
// plan); Recorded: playback stopped after writing (commit one undo step).
Outcome run(model::Project& project, Rec& rec, const Frame& frame);

// Whether a plug-in parameter's new value `value` is its lane playing
// rather than the user's touch: the lane read at nine times over +-0.1 s
// around `pos` (at `rate`) has a value, and `value` lies within 0.01 of the
// readings' range.
bool within_playback(const automation::Lane& lane, std::int64_t pos, std::uint32_t rate, double samples_per_beat,
                     float value);

// The normalised value of one of the track's choices now, and whether it is
// read from a running plug-in; none where it has no value.
struct Candidate {
    automation::Choice choice;
    float value = 0.0f;
    bool plugin = false;
};
std::vector<Candidate> candidates(const model::Project& project, const model::Track& track);

}  // namespace autorec
