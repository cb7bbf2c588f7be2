// Tempo map: conversion between sample frames and beats over a list of tempo
// points (steps and ramps of four shapes), tidying of the point list, and the
// frame arithmetic used to keep clips, notes and automation on their beats
// when the tempo changes.
//
// Any thread. A built `Map`'s conversions allocate, lock and block on nothing
// and may run on the audio thread; building a map, `tidy` and the file form
// allocate and run on the GUI thread or the worker that builds a render plan.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace json {
class Out;
class In;
}  // namespace json

namespace tempo {

// A tempo change. `bpm` applies from `beat` on. With `ramp` set the tempo
// glides from the previous tempo to `bpm` across the span that ends here,
// following `shape`: 0 straight, 1 ease-in, 2 ease-out, 3 S-curve.
struct TempoPoint {
    double beat = 0;
    double bpm = 120;
    bool ramp = false;
    uint8_t shape = 0;
    bool operator==(const TempoPoint&) const = default;
};
// The file form of a tempo point.
void json_write(json::Out& o, const TempoPoint& v);
void json_read(json::In& in, TempoPoint& v);

// Sub-steps a shaped ramp is integrated in.
inline constexpr int kRampSteps = 48;
// Least tempo used as a divisor.
inline constexpr double kLeastBpm = 1e-6;
// Two tempos closer than this count as the same (constant piece).
inline constexpr double kSameBpm = 1e-9;
// Points must lie above this beat, and at least this far apart, after tidying.
inline constexpr double kBeatEpsilon = 1e-6;
// Range tempos are clamped to.
inline constexpr double kMinBpm = 20;
inline constexpr double kMaxBpm = 300;

// Read-only view of a project's tempo: the point list (borrowed, expected to
// be tidied), the sample rate and the base tempo (the tempo from beat 0 up
// to the first point). Cheap to copy; allocates nothing. Frame positions are
// doubles here; callers round with `round_frame`.
struct Map {
    std::span<const TempoPoint> points;
    double rate = 48000;
    double bpm = 120;

    // Beats at a frame position. Before frame 0 the base tempo extends
    // backwards. +inf or NaN give 0 when the map has points.
    double beat_at(double frame) const;
    // Frame position (unrounded) of a beat position. +inf or NaN give 0
    // when the map has points.
    double time_at(double beat) const;
    // `time_at` rounded to the nearest frame, halves away from zero.
    int64_t frame_at(double beat) const;
    // Tempo in force at a frame position; the base tempo at or before 0.
    double bpm_at(double frame) const;
    // Tempo in force at a beat position. Exactly on a point the point's tempo
    // already applies (the end of a ramp reads as its target).
    double bpm_at_beat(double beat) const;
};

// Cleans a point list in place: drops points whose beat is not a finite
// number above kBeatEpsilon or whose tempo is not finite, clamps tempos to
// kMinBpm..kMaxBpm, sorts stably by beat and drops every point closer than
// kBeatEpsilon to the point kept before it. `ramp` and `shape` are untouched.
void tidy(std::vector<TempoPoint>& points);

// Nearest frame, halves away from zero. NaN gives 0; values beyond the
// 64-bit range saturate.
int64_t round_frame(double frame);

// Timeline positions of a clip, in frames.
struct ClipTimes {
    int64_t start = 0;
    int64_t offset = 0;
    int64_t len = 0;
    int64_t fade_in = 0;
    int64_t fade_out = 0;
    bool operator==(const ClipTimes&) const = default;
};

// A note's position relative to its clip's content origin, in frames.
struct NoteTimes {
    int64_t start = 0;
    int64_t len = 0;
    bool operator==(const NoteTimes&) const = default;
};

// A warped clip after retiming: its positions and the warp tempo it takes.
struct WarpedTimes {
    ClipTimes times;
    double tempo = 0;
};

// Moves positions from one tempo map to another so that they keep their
// beats. Both views must stay valid while this is used; every result is
// computed from positions under `from`.
struct Retime {
    Map from;
    Map to;

    // False when either base tempo is not positive: nothing may be moved then.
    bool usable() const;
    // New frame of an old frame: to.time_at(from.beat_at(x)), rounded.
    int64_t at(int64_t frame) const;
    // New length of an old span: at(start + len) - at(start), at least 1.
    int64_t length(int64_t start, int64_t len) const;
    // New position of a point `t` frames after `origin`, relative to the new
    // origin: at(origin + t) - at(origin).
    int64_t relative(int64_t origin, int64_t t) const;

    // Plain audio playing at its own speed: only the start moves.
    ClipTimes moved(const ClipTimes& old) const;
    // Tempo-following audio and MIDI clips: the content origin, the end and
    // both fade edges keep their beats; fades are never negative.
    ClipTimes kept_on_beats(const ClipTimes& old) const;
    // Warped audio: offset and fades scale by warp tempo / new tempo at the
    // new start (1 when that tempo is not positive), the end keeps its beat,
    // and the new tempo at the start becomes the warp tempo.
    WarpedTimes warped(const ClipTimes& old, double warp_tempo) const;
    // A note of a clip whose content origin was `origin`: start and length
    // (at least 1) relative to the new origin.
    NoteTimes note(int64_t origin, const NoteTimes& old) const;
};

// One clip of a retimed track, for `trim_overlaps`.
struct Fitting {
    ClipTimes now;                 // positions after retiming (changed)
    std::optional<ClipTimes> old;  // positions before, when the clip existed
    bool plain = false;            // audio without warp, stretch or notes
};

// Rounding can make plain audio clips that touched before a tempo change
// overlap after it. Among the plain clips, ordered stably by new start, a
// clip is cut back to the next one's start (and its fade-out with it) when
// both existed before and did not overlap then.
void trim_overlaps(std::span<Fitting> clips);

}  // namespace tempo
