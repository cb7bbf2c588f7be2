// Automation lanes of a track.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "json/value.hpp"
#include "model/params.hpp"

namespace automation {

struct Point {
    static constexpr const char* json_name = "Point";
    std::int64_t t = 0;
    float v = 0.0f;
    float curve = 0.0f;
    bool operator==(const Point&) const = default;
};

struct Lane {
    static constexpr const char* json_name = "Lane";
    std::uint64_t id = 0;
    json::Value target;
    bool on = true;
    std::vector<Point> points;
    std::vector<json::Value> patterns;
    std::optional<params::Info> info;
    bool operator==(const Lane&) const = default;
};

void json_write(json::Out& o, const Lane& v);
void json_read(json::In& in, Lane& v);

}  // namespace automation
