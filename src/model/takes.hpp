// Recorded takes of a clip and the comp that picks which take plays where.
//
// GUI thread (recording and the take commands) and the threads that read
// documents; allocates. `active_take` allocates nothing and also runs on the
// audio thread, where clip playback reads a comp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace json {
class Out;
class In;
}  // namespace json
namespace model {
struct Clip;
struct Track;
}  // namespace model

namespace takes {

struct Take {
    static constexpr const char* json_name = "Take";
    std::uint64_t source = 0;
    std::int64_t at = 0;  // content position of the take's first frame
    std::string name;
    bool operator==(const Take&) const = default;
};

struct CompSeg {
    static constexpr const char* json_name = "CompSeg";
    std::int64_t at = 0;     // content position from which this segment plays
    std::uint64_t take = 0;  // index into the clip's takes
    bool operator==(const CompSeg&) const = default;
};

// The file forms of a take and a comp segment.
void json_write(json::Out& o, const Take& v);
void json_read(json::In& in, Take& v);
void json_write(json::Out& o, const CompSeg& v);
void json_read(json::In& in, CompSeg& v);

// Start of the first segment of a comp: before any content position.
inline constexpr std::int64_t comp_start = static_cast<std::int64_t>(0xE000000000000000ull);

// The take heard at content position `at`: that of the last segment starting
// at or before it, the first segment's before the first, 0 for an empty comp.
std::uint64_t active_take(const std::vector<CompSeg>& comp, std::int64_t at);

// Adds a recording of `source` over [start, start + len) to the track: as a
// new clip when it overlaps no audio clip, else as a further take of the
// audio clip it overlaps most (the later one on a tie), which grows to cover
// it. Returns the id of the clip that holds the recording, or 0 (no clip)
// when `len` is not positive.
std::uint64_t add_recording(model::Track& track, std::uint64_t source, std::int64_t start,
                            std::int64_t len, std::uint64_t& next_id);

// Makes take `take` play over [from, to) of the comp (content positions);
// after `to` the comp plays what it played there before.
void set_range(std::vector<CompSeg>& comp, std::int64_t from, std::int64_t to, std::uint64_t take);

// Makes take `take` play everywhere.
void use_take(std::vector<CompSeg>& comp, std::uint64_t take);

// Removes take `index`; its stretches go to the take before it. Refused
// (false) when the index is not a take or the clip has only one take.
bool remove_take(model::Clip& clip, std::size_t index);

}  // namespace takes
