// Tuned samples from the separated stems of a song: the clearest note of each
// stem cut out, faded, normalised and written as a WAV file with its root key
// and fine tuning, and the bass line of the bass stem as notes.
//
// The stem split's run thread (the analyses of a split); allocates and writes
// WAV files. Never on the audio thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/midi.hpp"
#include "model/model.hpp"

namespace stems {

// One tuned sample.
struct Sampled {
    std::string name;                // the stem's name, e.g. "Bass"
    std::string path;                // the WAV file written
    model::AudioRef audio;           // the cut channels, named after the file
    std::vector<midi::Note> notes;   // the bass line (frames from the song's start); only for "Bass"
    std::uint8_t note = 60;          // root key
    float tune = 0;                  // semitones that bring the root in tune
};

struct TunedSamples {
    std::vector<Sampled> sampled;
    std::vector<std::string> remarks;  // stems without a clear note
};

// The progress shown while the analysis runs: a text and a fraction.
using Report = std::function<void(const std::string& text, float fraction)>;

// A stem the analysis looks at: its name and its audio.
using NamedAudio = std::pair<std::string, model::AudioRef>;

// Cuts a tuned sample from each stem (the audible non-drum stems, in order)
// into `folder` as "<stem> <note> - <song>.wav". A stem without a clear note
// gets a remark instead. A file that cannot be written ends the analysis
// with the writer's error.
std::variant<TunedSamples, std::string> tuned_samples(const std::vector<NamedAudio>& stems, std::uint32_t rate,
                                                      const std::string& folder, const std::string& song,
                                                      const Report& progress);

// The frames [from, to) of each channel (held inside the audio), faded in
// over up to `fade_in` seconds (a quarter of the cut at most) and out over
// up to `fade_out` seconds (a third at most), at least one frame each, then
// scaled so that the peak is at 0.89.
std::vector<std::vector<float>> cut_note(const model::Audio& a, std::uint64_t from, std::uint64_t to,
                                         std::uint32_t rate, float fade_in = 0.002f, float fade_out = 0.03f);


}  // namespace stems
