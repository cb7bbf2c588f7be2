// Clip playback: the audio clips of a track into a stereo pair, and the MIDI
// events that a track's MIDI clips produce in a block.
//
// `render_clips`, `plain_block`, `midi_clip_events` and `joint` run on the
// audio thread (and the offline render) and allocate, lock and block on
// nothing.
// `prepare_clips` runs on the thread that builds the render plan (any such
// thread: the curves it shares are kept under a lock), and
// `render_clips_span` on the GUI thread (the join command); they allocate.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/model.hpp"

namespace engine {

// How two touching clips meet: B starts sounding `lead` frames early, A keeps
// sounding `tail` frames after its end. (0, 0) continues seamlessly.
struct Joint {
    std::int64_t lead = 0;
    std::int64_t tail = 0;
    bool operator==(const Joint&) const = default;
};
std::optional<Joint> joint(const model::Project& p, const model::Clip& a, const model::Clip& b);

// A fade's gain at each of its frames, worked out once with the same formula
// playback uses frame by frame (so either way gives the same bits).
using FadeCurve = std::shared_ptr<const std::vector<double>>;

// What playback would otherwise look up or work out for every clip in every
// block: the joint with the next clip, the audio the clip plays and the
// curves of its fades. Worked out with the render plan.
struct ClipPrep {
    std::optional<Joint> next;
    model::AudioRef audio;
    double gain = 0.0;  // the clip's gain_db as a gain
    // Raised-cosine fade in and out, crossfade in (rising sine) and out
    // (falling cosine) over the joints with the clips before and after; null
    // where the clip has no such fade or the curves' room ran out.
    FadeCurve fade_in, fade_out, xfade_in, xfade_out;
};

// The fade curves one plan holds, each shape and length once, within a room
// of FADE_CURVE_ROOM values (8 bytes each); fades beyond that are worked out
// frame by frame as they play. Curves are shared with other plans too.
inline constexpr std::size_t FADE_CURVE_ROOM = std::size_t{1} << 21;
struct FadeCurves {
    std::size_t room = FADE_CURVE_ROOM;  // values still free
    std::map<std::pair<std::uint8_t, std::int64_t>, FadeCurve> given;  // (shape, length)
};

// `curves`, when given, are the plan's fade curves, to take from and add to;
// none gives the clips no curves.
std::vector<ClipPrep> prepare_clips(const model::Project& p, std::span<const model::Clip> clips,
                                    FadeCurves* curves = nullptr);

// Adds the audio clips overlapping [pos, pos + n) into left and right.
// `clips` is sorted by start and not overlapping. `prep`, when given, holds
// one entry per clip from `prepare_clips`. With `unset`, left and right hold
// nothing yet: they come out as the clips added into silence would leave
// them, without being cleared first. Whether the pair holds what clips
// wrote: false only with `unset` when no clip wrote to it, and then the pair
// is silence, or left as it was with `leave_unwritten`. With `misses` (the
// real-time engine), samples read in place that a reader streams
// (`model::Resident`) are read only where ready: a clip that meets a part
// not ready plays silence there and adds one to `misses` for the block.
bool render_clips(const model::Project& p, std::span<const model::Clip> clips, std::int64_t pos, std::size_t n,
                  float* left, float* right, std::span<const ClipPrep> prep = {}, bool unset = false,
                  bool leave_unwritten = false, std::atomic<std::uint64_t>* misses = nullptr);

// Where one clip alone sounds in [pos, pos + n) and plays every frame of it
// at its level from decoded channels (no fade, crossfade, warp or envelope
// there, the source neither beginning nor running out): the first of its
// samples the block plays on each side and the level. `render_clips` with
// `unset` writes left[k] = 0 + level * l[k] and right[k] = 0 + level * r[k]
// there; none where the block is anything else.
struct PlainBlock {
    const float* l = nullptr;
    const float* r = nullptr;
    float level = 0.0f;
};
std::optional<PlainBlock> plain_block(const model::Project& p, std::span<const model::Clip> clips, std::int64_t pos,
                                      std::size_t n, std::span<const ClipPrep> prep = {});

// Renders the given clips over a span into two new lists (the join command).
std::pair<std::vector<float>, std::vector<float>> render_clips_span(const model::Project& p,
                                                                    std::span<const model::Clip> clips,
                                                                    std::int64_t start, std::int64_t len);

// Appends the events of the MIDI clips in [pos, pos + n), unsorted, offsets
// relative to pos, while the list has room.
void midi_clip_events(std::span<const model::Clip> clips, std::int64_t pos, std::size_t n, midi::EvList& out);

}  // namespace engine
