// A drum kit and its pattern from the drum stems of a song: for each kind of
// drum the cleanest hit cut (from the unseparated drums where nothing else
// sounds over it, else from its stem) and written as a pad's WAV file, and
// every hit a note of the pattern, one sixteenth long.
//
// The stem split's run thread (the analyses of a split); allocates and writes
// WAV files. Never on the audio thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/midi.hpp"
#include "model/model.hpp"
#include "stems/notes.hpp"
#include "stems/tuned.hpp"

namespace stems {

// One pad of the kit.
struct KitPad {
    std::string name;       // "Kick", "Closed Hat" ...
    std::string path;       // the WAV file written
    model::AudioRef audio;  // the cut channels, named after the file
    std::uint8_t note = 36;
    std::uint8_t choke = 0;  // 1 for both hi-hats
};

struct Kit {
    std::vector<KitPad> pads;
    std::vector<midi::Note> pattern;  // frames from the song's start, by start then key
    std::vector<std::string> notes;   // for the user
};

// Without separated drum stems: each hit of the drums filed by its sound into
// "kick", "snare", "hihat" and "cymbals", each silent but for its own hits.
std::vector<NamedAudio> classify(const model::Audio& source, std::uint32_t rate);

// How long a pad of nominal length `nominal` seconds cut at a hit runs:
// short sounds their hit's length (up to 2.5 times the nominal length),
// long ones until the stem's level has fallen under 1 % of their start.
std::uint64_t pad_length(std::span<const float> stem_mono, float nominal, std::uint64_t start, std::uint64_t len,
                         std::uint32_t rate);

// The kit from the drum stems ("kick", "snare", "toms", "hihat", "cymbals")
// and the unseparated drums (`source`), at `bpm`, written into `folder` as
// "<pad> - <song>.wav". `from_model`: the stems came from the drum model;
// `drums_only`: the song is a drum recording. A file that cannot be
// written ends the analysis with the writer's error.
std::variant<Kit, std::string> build_kit(const std::vector<NamedAudio>& stems, const model::AudioRef& source,
                                         std::uint32_t rate, double bpm, const std::string& folder,
                                         const std::string& song, bool drums_only, bool from_model,
                                         const Report& progress);

}  // namespace stems
