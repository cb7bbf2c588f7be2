// The demo song: built entirely in code (no audio or project file is read),
// the same for a given sample rate, so that it also serves as a fixed load
// for screenshots, bounces and device probes.
//
// The GUI thread or a headless command-line run; allocates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio.hpp"
#include "model/model.hpp"

namespace app {
class App;
}

namespace demo {

// One note of the tone generator: start and length in beats, frequency in Hz.
struct Tone {
    float start = 0, length = 0, hz = 0;
};

// A small tone generator: a mono buffer holding the notes, each with a
// linear attack and an exponential release after its length; a smoothed saw
// when `saw` is set, else a sine with a touch of its octave.
std::vector<float> synth(const std::vector<Tone>& notes, bool saw, float sample_rate, float samples_per_beat,
                         float attack, float gain);

// The demo song at the sample rate: four audio stems (drums, bass, pad,
// lead), a Ferrovox track playing chords, a Padmora track playing a beat of
// synthesised drum samples, a drum bus and an effect return.
model::Project project(std::uint32_t sample_rate);

// Renders the demo song at 48000 Hz to a stereo 32-bit float WAV file; the
// seconds written, or none with the error text.
std::optional<float> bounce(const std::string& path, std::string* error);

// Plays the demo song for two seconds on every output and tells, a line per
// device, how fast the playhead ran and how loud the master was.
std::string probe_outputs();

// The text of "--list-outputs": a line "{name} · {channels} ch · {rate} Hz"
// for every output of two or more channels at a known rate, in list order,
// then "default: " with Some("{name}") (quotes, backslashes and control
// characters escaped) when the system default has outputs and a rate, else
// None.
std::string list_outputs(const std::vector<audio::DevInfo>& devices, const std::optional<audio::DevInfo>& fallback);

// Puts the window into the scene the TDL_ variables of a scripted view ask
// for, around the demo song already open. Runs once, before the first frame.
void setup_view(app::App& app);

}  // namespace demo
