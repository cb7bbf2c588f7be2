// Per-clip warp data: the tempo found in the material and its slices.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace json {
class Out;
class In;
}  // namespace json

namespace warp {

using FrameList = std::shared_ptr<const std::vector<std::int64_t>>;

struct Warp {
    static constexpr const char* json_name = "Warp";
    double bpm = 0.0;    // tempo detected in the material
    double tempo = 0.0;  // song tempo the clip is fitted to
    FrameList slices;    // shared between copies; null counts as empty
    FrameList places;    // left out of the file when empty

    bool operator==(const Warp& o) const;
};

void json_write(json::Out& o, const Warp& v);
void json_read(json::In& in, Warp& v);

}  // namespace warp
