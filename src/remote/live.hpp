// The live set of a project: patches of layered tracks and set lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace live {

struct LiveSet {
    static constexpr const char* json_name = "LiveSet";
    std::vector<json::Value> patches;   // kept as read until live mode reads them itself
    std::vector<json::Value> setlists;
    std::optional<std::uint64_t> current;
    std::optional<std::uint64_t> setlist;
    std::uint8_t next_cc = 0;
    std::uint8_t prev_cc = 0;
    std::string genre;
    bool operator==(const LiveSet&) const = default;
};

void json_write(json::Out& o, const LiveSet& v);
void json_read(json::In& in, LiveSet& v);

}  // namespace live
