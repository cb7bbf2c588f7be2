// Insert slots of a channel and the settings of the effect each one holds.
#pragma once

#include <cstdint>
#include <string>

#include "json/tagged.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace insert {

// The settings of one insert effect: its kind name and that kind's settings.
struct Fx {
    json::Tagged data;
    const std::string& kind() const { return data.kind; }
    bool operator==(const Fx&) const = default;
};

struct Insert {
    static constexpr const char* json_name = "Insert";
    std::uint64_t id = 0;
    bool on = true;
    Fx fx;
    std::string preset;  // empty when no preset is loaded
    bool operator==(const Insert&) const = default;
};

void json_write(json::Out& o, const Fx& v);
void json_read(json::In& in, Fx& v);
void json_write(json::Out& o, const Insert& v);
void json_read(json::In& in, Insert& v);

}  // namespace insert
