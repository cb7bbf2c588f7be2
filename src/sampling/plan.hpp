// Auto-sampling, the plan: which notes at which velocities an instrument
// track is played, and the rehearsal project in which the track plays them
// as one MIDI clip, ready to be rendered.
//
// GUI thread (starting a sampling run); allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/model.hpp"

namespace convert {

// The settings of one sampling job.
struct SampleSet {
    std::string name;                                // instrument, folder, file and track names
    std::optional<std::vector<std::uint8_t>> found;  // layers found by detection during the run
    std::uint64_t track = 0;                         // the source track
    std::uint32_t layers = 1;                        // even layers when none are detected
    float hold = 3.0f;                               // seconds each note is held
    float release = 1.5f;                            // seconds of tail after each note-off
    bool into_tutora = true;                         // a multisample instrument, or one note into Plyra
    bool monitor = true;
    bool find_layers = true;  // detect the instrument's own velocity layers first (multisample only)
    std::uint8_t note = 60;   // the one note sampled for Plyra
    std::uint8_t low = 36;
    std::uint8_t high = 96;
    std::uint8_t step = 3;
    std::uint8_t crossfade = 12;  // velocity steps blended around each layer switch; 0 = off

    using Pair = std::pair<std::uint8_t, std::uint8_t>;  // (note, velocity)
    // The notes of the range: low to high by step, the top always included.
    std::vector<std::uint8_t> notes() const;
    std::vector<Pair> plan() const;
    std::vector<Pair> plan_with(const std::vector<std::uint8_t>& velocities) const;
    // The note on which layer detection plays: the middle of the range.
    std::uint8_t probe_note() const;
};

// The velocities at which n even layers are played.
std::vector<std::uint8_t> layer_velocities(std::uint32_t n);

struct PlannedNote {
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    std::int64_t start = 0;  // frame in the rehearsal
};

struct Rehearsal {
    model::Project project;
    std::int64_t len = 0;  // frames of its one clip
    std::vector<PlannedNote> notes;
};

// Seconds of lead-in before the first note for the track's instrument.
float lead_in(const model::Track& track);

// A copy of the project holding only the track, playing the pairs one after
// another (each held `hold` seconds and followed by `release` seconds of
// silence) with its live instrument; none when the track is not there.
std::optional<Rehearsal> rehearsal(const model::Project& p, std::uint64_t track, const std::vector<SampleSet::Pair>& plan,
                                   float hold, float release);

// "C3" for note 60, "C-2" for 0, "G8" for 127.
std::string note_name(std::uint8_t note);

}  // namespace convert
