// The results of background work landed in the project as edit commands: a
// sample decoded for a sampler or a pad, a kit's decoded samples, a decoded
// audio file placed as a clip, the further copies of a dropped clip, a
// finished bounce or freeze, an unfreeze and a finished automation pass.
// Each is one undo step. Beside them, the changes that background work
// makes without one: the running plug-ins' states taken into their records,
// a real-time bounce pass switching loop and metronome off and back on, and
// a finished time-stretch render put into the cache.
//
// GUI thread only; the operations change the session's project.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autorec/record.hpp"
#include "bounce/bounce.hpp"
#include "edit/session.hpp"
#include "engine/shared.hpp"
#include "instruments/padmora/params.hpp"

namespace app {

// `audio` read from `path` becomes a source; a Plyra track plays it, a
// Padmora track holds it on `pad` (none: the first empty pad of the shown
// grid, else of the kit, else the grid's first), named after the sample
// unless the pad has a name of its own. The pad used, if any. One undo
// step (the source stays even when the track is gone).
std::optional<std::uint8_t> load_sample(Session& s, std::uint64_t track, std::optional<std::uint8_t> pad,
                                        const std::string& path, const model::AudioRef& audio);

// A kit pad's decoded sample with its file and settings.
struct KitPadAudio {
    std::uint8_t note = 0;
    std::string path;
    sampler::Pad settings;
    model::AudioRef audio;
};
// The Padmora track's kit becomes the kit `key` named `name` of `pads`
// (each a source), keeping its base note, view, volume and quality. The
// pads loaded; none (nothing done) when the track holds no Padmora kit.
std::optional<std::size_t> load_kit(Session& s, std::uint64_t track, const std::string& key, const std::string& name,
                                    const std::vector<KitPadAudio>& pads);

// An imported loop's tempo and slices: the clip warps to the song.
struct LoopTempo {
    double bpm = 0;
    std::vector<std::int64_t> slices;
};
// `audio` read from `path` placed as a clip at `start` on the track at
// index `target` (audio tracks are added up to it), warped to the song's
// tempo there when `loop` is given. A track still named "Audio N" holding
// only this source takes the sample's name. The new clip's id.
std::uint64_t place_decoded(Session& s, std::size_t target, std::int64_t start, const std::string& path,
                            const model::AudioRef& audio, const std::optional<LoopTempo>& loop);

// The clip at `pos` on the track at index `track` is copied `count - 1`
// times, each `step` frames after the one before: one undo step. False
// (nothing done) when the track or the clip is not there.
bool repeat_dropped(Session& s, std::size_t track, std::int64_t pos, std::uint32_t count, std::int64_t step);

// A finished bounce written to `folder` and placed as new tracks and clips
// (see `bounce::finish`): one undo step when anything was bounced.
bounce::Outcome land_bounce(Session& s, std::vector<engine::Capture> captures, const bounce::Request& request,
                            const std::string& folder, std::uint64_t stamp);

// Finished freeze renders stored in `folder` and played in place of their
// tracks (see `freeze::finish`): one undo step when a track was frozen. The
// status text.
std::string land_freeze(Session& s, std::vector<engine::Capture> captures, const std::string& folder,
                        std::uint64_t stamp_ms);

// The tracks' freeze records dropped: one undo step when one was frozen. The
// status text, empty (nothing done) when none was.
std::string unfreeze_tracks(Session& s, const std::vector<std::uint64_t>& ids);

// One frame of the automation recorder (see `autorec::run`): the lanes it
// writes while playing, and one undo step when playback stops after a pass.
autorec::Outcome record_automation(Session& s, autorec::Rec& rec, const autorec::Frame& frame);

// Every running plug-in's state copied into its record before the project
// is saved, copied for a render or rendered (see `au::capture_states`); no
// undo step. True when any changed.
bool capture_plugin_states(Session& s, std::vector<std::string>* notes = nullptr);

// A real-time bounce through the live engine begins (see
// `bounce::begin_pass`: loop and metronome off, the transport playing the
// range) and ends (`bounce::end_pass`: loop and metronome back, the
// captures taken); no undo step, a new plan each time.
bounce::RealTime begin_bounce_pass(Session& s, engine::Shared& sh, const bounce::Request& r, std::int64_t start,
                                   std::int64_t end);
std::vector<engine::Capture> end_bounce_pass(Session& s, const bounce::RealTime& pass, engine::Shared& sh,
                                             bool complete);

// A finished time-stretch render of `key` into the cache (see
// `stretch::install`); no undo step, a new plan.
void install_stretch(Session& s, std::uint64_t key, std::shared_ptr<const model::Audio> audio);
// Every missing time-stretch render made now, on the calling thread (see
// `stretch::ensure_all`); no undo step.
void render_stretches(Session& s);

}  // namespace app
