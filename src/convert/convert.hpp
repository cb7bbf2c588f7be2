// Audio turned into playable instruments on new tracks: the clearest note of
// a region or a file as a Plyra sampler tuned to play in pitch, the cut
// points of a Padmora kit, and the render of a MIDI region that has no audio
// of its own. Each conversion is one undo step of the session; outcomes are
// the session's status line.
//
// GUI thread only (the session's commands); allocates and writes the
// converted samples to files.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "edit/session.hpp"
#include "instruments/plyra/params.hpp"
#include "model/model.hpp"
#include "sampling/build.hpp"
#include "sampling/run.hpp"

namespace convert {

using Channels = std::vector<std::vector<float>>;

// A text usable as a file or folder name: "/", ":" and "\" become "-",
// blanks at the ends go; a blank text gives an empty one.
std::string safe(const std::string& text);

// The mono mix of the channels (their mean, over the first one's length).
std::vector<float> mix(const Channels& channels);

// Where a kit's slices start: 0, then the onsets more than 30 ms after the
// previous point, at most `limit` points in all.
std::vector<std::int64_t> slice_points(const Channels& channels, std::uint32_t rate, std::size_t limit);

// The visible audio of an audio region: its channels over the region's
// offset and length, the region and its track's position. None for a MIDI
// region, an unknown one or missing audio.
struct RegionAudio {
    model::Clip clip;
    Channels channels;
    std::size_t track = 0;
};
std::optional<RegionAudio> clip_audio(const model::Project& p, std::uint64_t clip);

// A decoded audio file at the project's rate and its name (the file's stem),
// or the decoder's error.
std::variant<std::pair<Channels, std::string>, std::string> file_audio(const std::string& path, std::uint32_t rate);

// Adds an instrument track, right after `index` when `below` (and that is
// not the end). Its position and id.
std::pair<std::size_t, std::uint64_t> new_track_below(model::Project& p, instrument::Instrument inst, bool below,
                                                      std::size_t index, const std::string& name,
                                                      std::optional<model::Colour> colour);

// The Plyra record of a converted sound: its sample, root and tuning, with
// the converter's envelopes, filter and LFO.
sampler::SamplerParams plyra_params(std::uint64_t source, std::uint8_t root, float tune);

// The Plyra worker: the clearest note of the audio cut out, faded, written
// to the recordings folder and played by a new Plyra track (root and tuning
// as found; without a clear note the first 20 s at C3).
void audio_to_plyra(app::Session& s, Channels channels, const std::string& name, bool below, std::size_t index,
                    std::optional<model::Colour> colour);

// A MIDI region has no audio: it is handed to a `Render` with its track id,
// start and end, and what is to be made of the rendered audio.
using Render = std::function<void(std::uint64_t, std::int64_t, std::int64_t, Then)>;

// A region into a Plyra sampler below its track. A MIDI region goes to
// `render`, whose audio comes back through audio_to_plyra; without one it
// is refused.
void clip_to_plyra(app::Session& s, std::uint64_t clip, const Render& render = {});

// An audio file into a Plyra sampler, below the selected track if any.
void file_to_plyra(app::Session& s, const std::string& path);

// The Padmora worker: the audio cut at its hits (at most 92 slices), each
// slice faded, written to "Slices - <name>" in the recordings folder and put
// on a pad from C1 up, with a region playing the slices in their order on a
// new Padmora track.
void audio_to_padmora(app::Session& s, Channels channels, const std::string& name, const Placement& placement);

// A region into a Padmora kit below its track: a region that follows the
// song tempo is sliced at its own slices; a MIDI region is handed to
// `render` to come back through audio_to_padmora.
void clip_to_padmora(app::Session& s, std::uint64_t clip, const Render& render = {});

// An audio file into a Padmora kit below the selected track if any, its
// region at the edit cursor `at`.
void file_to_padmora(app::Session& s, const std::string& path, std::int64_t at);

// A finished conversion task's takes handed on: a rendered region into the
// kit or sampler it was rendered for, a sampling job's takes into its
// instrument on a new track (selected, one undo step). Outcomes go to the
// status line.
void finish_task(app::Session& s, Then then, std::vector<Take> takes, const Folders& folders);

}  // namespace convert
