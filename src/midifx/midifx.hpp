// One MIDI effect of a track's chain: its kind name and that kind's settings.
#pragma once

#include <string>

#include "json/tagged.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace midifx {

struct MidiFx {
    json::Tagged data;
    const std::string& kind() const { return data.kind; }
    bool operator==(const MidiFx&) const = default;
};

void json_write(json::Out& o, const MidiFx& v);
void json_read(json::In& in, MidiFx& v);

}  // namespace midifx
