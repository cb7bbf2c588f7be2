// Automation lanes of a track: breakpoints, repeating patterns and the
// parameter a lane drives.
//
// Time positions and lengths are frames from the song start; lane values are
// normalised (0 = bottom of the target's range, 1 = top); curves bend a rise
// between two values, 0 being a straight line.
//
// Lanes are built and edited on the GUI thread (and the threads that load
// documents), which allocates, as do the texts and the file form. The readers
// (`covers`, `value`, `points_value`, `lane_value`, `from_norm` and the
// normalising functions) allocate, lock and block on nothing and also run on
// the audio thread over the render plan's copy of a lane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/params.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace automation {

namespace detail {
// A normalised value limited to [0, 1] (not a number gives 0).
inline float clamp01(float x) { return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f; }
}  // namespace detail

// One breakpoint of a lane.
struct Point {
    static constexpr const char* json_name = "Point";
    std::int64_t t = 0;  // frames
    float v = 0.0f;      // normalised value
    float curve = 0.0f;  // bend of the segment from here to the next point
    bool operator==(const Point&) const = default;
};

// Waveform of a pattern.
enum class Shape : std::uint8_t { Sine, Triangle, SawUp, SawDown, Square, Random, Steps };

// A repeating, LFO-like shape laid over `start` <= t < `start + len`.
struct Pattern {
    static constexpr const char* json_name = "Pattern";
    std::uint64_t id = 0;
    std::int64_t start = 0;
    std::int64_t len = 0;
    Shape shape = Shape::Sine;
    double cycle = 1.0;    // beats per cycle
    float phase = 0.0f;    // offset into the cycle, in cycles
    float depth = 0.6f;    // swing around the centre
    float center = 0.5f;   // value the shape swings around
    float curve = 0.0f;    // bend of the raw shape, -1..1
    float random = 0.0f;   // per-cycle variation of depth and centre
    std::uint32_t seed = 1;
    float width = 0.5f;    // pulse width (Square) or glide portion (Steps)
    bool operator==(const Pattern&) const = default;

    // True when the pattern lies over frame t (start <= t < start + len).
    bool covers(std::int64_t t) const;
    // Normalised value (0..1) at frame t; `samples_per_beat` sets the cycle
    // length. The same pattern gives the same value at the same frame on
    // every call: its random levels come from the seed and the cycle index.
    float value(std::int64_t t, double samples_per_beat) const;
};

// ------------------------------------------------------------------ targets
//
// The parameter a lane drives. Written by variant name; Send, Inst and Fx
// carry their payload ({"Send": 2}, {"Inst": 7}, {"Fx": [insert id, param id]}).

#define TDL_AUTO_UNIT_TARGET(NAME)                               \
    struct NAME {                                                \
        static constexpr const char* tag = #NAME;                \
        static constexpr bool unit = true;                       \
        bool operator==(const NAME&) const = default;            \
    };
TDL_AUTO_UNIT_TARGET(Volume)
TDL_AUTO_UNIT_TARGET(Pan)
TDL_AUTO_UNIT_TARGET(Width)
TDL_AUTO_UNIT_TARGET(CompThreshold)
TDL_AUTO_UNIT_TARGET(SynthCutoff)
TDL_AUTO_UNIT_TARGET(SynthReso)
TDL_AUTO_UNIT_TARGET(SynthDrive)
TDL_AUTO_UNIT_TARGET(SynthEnv)
TDL_AUTO_UNIT_TARGET(SynthFm)
TDL_AUTO_UNIT_TARGET(SynthFx)
TDL_AUTO_UNIT_TARGET(SynthReverb)
TDL_AUTO_UNIT_TARGET(SynthVolume)
#undef TDL_AUTO_UNIT_TARGET

// The level of one send of the channel, by send index.
struct Send {
    static constexpr const char* tag = "Send";
    static constexpr bool newtype = true;
    std::uint8_t value = 0;
    bool operator==(const Send&) const = default;
};

// One parameter of the track's instrument, by catalogue id.
struct Inst {
    static constexpr const char* tag = "Inst";
    static constexpr bool newtype = true;
    std::uint32_t value = 0;
    bool operator==(const Inst&) const = default;
};

// One parameter of one insert effect: (insert id, catalogue id).
struct Fx {
    static constexpr const char* tag = "Fx";
    static constexpr bool newtype = true;
    std::pair<std::uint64_t, std::uint32_t> value{0, 0};
    std::uint64_t insert() const { return value.first; }
    std::uint32_t param() const { return value.second; }
    bool operator==(const Fx&) const = default;
};

// Alternatives in file order; two targets are equal when their kinds are and,
// for Send, Inst and Fx, their payloads are.
using Target = std::variant<Volume, Pan, Width, Send, CompThreshold, SynthCutoff, SynthReso, SynthDrive,
                            SynthEnv, SynthFm, SynthFx, SynthReverb, SynthVolume, Inst, Fx>;

// Position of a target kind in `Target`, usable as a case label.
template <class T>
inline constexpr std::size_t target_kind = Target{T{}}.index();

// The variant name of a target, as written in the file ("Volume", "Fx", ...).
const char* target_name(const Target& t);

// True for the targets that drive a synthesizer patch (SynthCutoff..SynthVolume),
// which only make sense on a track whose instrument is that synthesizer.
bool is_synth_target(const Target& t);

// ------------------------------------------------------------------ lanes

struct Lane {
    static constexpr const char* json_name = "Lane";
    std::uint64_t id = 0;
    Target target;
    bool on = true;
    std::vector<Point> points;      // ascending by t
    std::vector<Pattern> patterns;  // later ones win where they overlap
    std::optional<params::Info> info;  // catalogue snapshot for Inst and Fx targets
    // Held by recording while the user touches the control; never stored.
    std::optional<float> held;

    // The value in the target's unit for a normalised value (clamped to 0..1
    // first): by `info` when present, else by the target's built-in range.
    float from_norm(float v) const;

    // The text a value shows in the target's unit ("-12.5 dB", "35 L",
    // "4.5 kHz", "On" ...) for a normalised value.
    std::string format(float v) const;

    // Turns the pattern with that id into points (none when there is no such
    // pattern): the points it covered are replaced by a sampling of its
    // shape, a pair of points at every level change for the hard shapes.
    void bake(std::uint64_t pattern_id, double samples_per_beat);

    // Compares the stored members only; `held` is run-time state.
    bool operator==(const Lane& o) const {
        return id == o.id && target == o.target && on == o.on && points == o.points && patterns == o.patterns &&
               info == o.info;
    }
};

// ------------------------------------------------------------------ values
//
// Everything below is plain arithmetic: no allocation, no exceptions, safe on
// the audio thread.

// The breakpoint curve at frame t: flat before the first and after the last
// point; empty when there are no points.
std::optional<float> points_value(std::span<const Point> points, std::int64_t t);

// The normalised value a lane plays at frame t: empty when the lane is off;
// else the held recording value; else the last pattern over t; else the
// breakpoint curve (empty without points). Not clamped; the callers either
// clamp or convert with `from_norm`, which clamps.
std::optional<float> lane_value(const Lane& lane, std::int64_t t, double samples_per_beat);

// A normalised value (clamped to 0..1) in the unit of a target's built-in
// range: Volume and Send -60..6 dB, Pan -1..1, Width 0..2, CompThreshold
// -60..0 dB, SynthCutoff 20 * 1000^v Hz, SynthEnv -6..6, SynthVolume
// -36..6 dB, everything else 0..1.
float target_from_norm(const Target& target, float v);

// The inverse: a value in the target's unit normalised (and clamped to 0..1)
// by the parameter description when there is one, else by the target's
// built-in range.
float target_to_norm(const Target& target, const std::optional<params::Info>& info, float value);

// The name of a target where no parameter description names it: "Volume",
// "Send 1", "Ferrovox cutoff", "Instrument parameter 7" ...
std::string target_label(const Target& target);

// The name of a pattern cycle length in beats: "1/16 T", "1/4", "2 bars" for
// the lengths the pattern editor offers, else "1.50 beats".
std::string division_name(double beats);
// Those lengths in beats, shortest first: 1/32 to 8 bars with the triplets.
std::span<const double> division_lengths();

void json_write(json::Out& o, const Point& v);
void json_read(json::In& in, Point& v);
void json_write(json::Out& o, const Pattern& v);
void json_read(json::In& in, Pattern& v);
void json_write(json::Out& o, const Lane& v);
void json_read(json::In& in, Lane& v);

}  // namespace automation
