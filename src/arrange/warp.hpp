// Per-clip warp data: the material tempo, the song tempo the clip follows,
// the slice cuts and where each slice is placed.
//
// The record is built, edited and written on the GUI thread (and the threads
// that load documents) and allocates; the render plan reads a copy of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/midi.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace warp {

// Frame positions shared between clip copies and render plans. Never changed
// in place: an edit builds a new list and replaces the pointer. Null counts
// as an empty list.
using FrameList = std::shared_ptr<const std::vector<std::int64_t>>;

struct Warp {
    static constexpr const char* json_name = "Warp";
    double bpm = 0.0;    // tempo the material was played at
    double tempo = 0.0;  // song tempo the clip follows
    FrameList slices;    // cut points in source frames, ascending
    FrameList places;    // empty, or one start per slice (place units); left out of the file when empty

    std::size_t slice_count() const { return slices ? slices->size() : 0; }

    // Effective place of slice `i`: its entry in `places` when that list has
    // one entry per slice, else its cut. 0 for an index past the slices.
    std::int64_t place(std::size_t i) const;

    // Where places play on the clip's source timeline at the song tempo: a
    // place times bpm / tempo, rounded, while the tempo is positive and that
    // ratio finite, else the place itself; kept within +-2^62 so that the
    // difference of two positions cannot overflow. Playback (`read`), the
    // slice notes and the arrangement's slice marks all place slices by it.
    // The ratio is taken when the mapping is made; no allocation.
    class Positions {
    public:
        std::int64_t operator()(std::int64_t place) const;

    private:
        friend struct Warp;
        double ratio_ = 1.0;
        bool scaled_ = false;
    };
    Positions positions() const;
    // The same for one place.
    std::int64_t position(std::int64_t place) const { return positions()(place); }

    // The source frame heard at playback position `pos` (timeline frame -
    // clip start + clip offset, in project frames) and its gain, or none where
    // the clip is silent: before the first slice, in a gap between slices, or
    // past the source's `limit` frames. Slices that do not run straight into
    // the next one get a 4 ms fade-out and the following slice a 24-frame
    // fade-in. Runs on the audio thread: no allocation.
    std::optional<std::pair<std::int64_t, float>> read(std::int64_t pos, std::int64_t limit,
                                                       std::uint32_t sample_rate) const;

    // Effective places of slices [first, end), clipped to the slices.
    std::vector<std::int64_t> places_of(std::size_t first, std::size_t end) const;

    // Edits. Each builds new lists and replaces the old ones.
    // Moves slice `i` to `target`, kept strictly between its neighbours.
    void move_place(std::size_t i, std::int64_t target);
    // Cuts at source frame `at`, keeping the audio where it plays now; false
    // when nothing was added (an existing cut, before frame 1, no slices, or
    // no room before the next slice).
    bool add_cut(std::int64_t at);
    // Removes the cut of slice `i`; slice 0 always stays.
    void remove_cut(std::size_t i);
    // Pulls the places toward a grid of `grid` place units by `strength`
    // (0 leaves them, 1 puts them on the grid), keeping them in order.
    void quantize(double grid, double strength);

    // One note per slice that starts inside the clip's window [offset,
    // offset + len) of the source timeline, for the first `max_count`
    // slices; pitches count up from `first_pitch`, velocity 100, start
    // relative to the clip start.
    std::vector<midi::Note> slice_notes(std::int64_t source_len, std::int64_t offset, std::int64_t len,
                                       std::uint8_t first_pitch, std::size_t max_count) const;

    // Equal tempos and equal list contents (a null list equals an empty one).
    bool operator==(const Warp& o) const;
};

void json_write(json::Out& o, const Warp& v);
void json_read(json::In& in, Warp& v);

}  // namespace warp
