// A finished stem split brought into the project in one undo step: the stems
// as audio tracks in a summing folder, the drum kit as a Padmora track with a
// muted region of its pattern, and each tuned sample as a Plyra track (the
// bass one with a muted region of its bass line). Also the analyses a split
// runs to cut that kit and those samples.
//
// `analyses` hands the split its analyses, which run on the split's run
// thread and write what they find into `found`; `results`, `add_midi` and
// `finish` run on the GUI thread once the run has ended. All allocate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "edit/session.hpp"
#include <memory>

#include "model/model.hpp"
#include "stems/kit.hpp"
#include "stems/tuned.hpp"
#include "stemtools/run.hpp"

namespace stems {

// One separated stem as written.
struct StemFile {
    std::string name;  // "Drums", "Bass" ...
    std::string path;
    model::AudioRef audio;
};

// What a split produced.
struct Results {
    std::string name;                 // the song's name
    std::vector<StemFile> stems;      // the stem tracks asked for
    std::vector<KitPad> pads;         // the drum kit
    std::vector<midi::Note> pattern;  // its pattern, frames from the song's start
    std::vector<Sampled> sampled;     // tuned samples
    std::vector<std::string> notes;   // the split's own remarks for the user
    std::int64_t at = 0;              // where the material goes on the timeline
    std::int64_t frames = 0;          // the song's length
    bool midi = true;                 // lay the bass line as a muted region
};

// What a split's analyses found: the kit and its pattern, the tuned samples
// with the bass line, and their remarks for the user.
struct Found {
    std::vector<KitPad> pads;
    std::vector<midi::Note> pattern;
    std::vector<Sampled> sampled;
    std::vector<std::string> notes;
};

// The analyses of a split, keeping what they find in `found` (read it once
// the run has ended). `drums_only`: the song is a drum recording.
Analyses analyses(std::shared_ptr<Found> found, bool drums_only);

// The results of a finished split together with what its analyses found.
Results results(Split split, Found found);

// The track colour of a stem or sampler by its name.
model::Colour stem_color(std::string_view name);

// Adds a muted MIDI region of the notes (positions from its start) to the
// track at `track`.
void add_midi(model::Project& p, std::size_t track, const std::string& name, std::int64_t start, std::int64_t len,
              std::vector<midi::Note> notes);

// Applies the results: new tracks, the main new instrument selected with its
// editor shown, one undo step and the status line. The arrangement's new
// vertical scroll offset (the heights of the tracks that were there before
// and are not inside a closed folder).
float finish(app::Session& s, Results r);

}  // namespace stems
