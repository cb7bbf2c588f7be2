// Recorded takes of a clip and the comp that picks which take plays where.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Start of the first segment of a comp: before any content position.
inline constexpr std::int64_t comp_start = static_cast<std::int64_t>(0xE000000000000000ull);

}  // namespace takes
