// The icon of a track header.
#pragma once

#include <string>

namespace json {
class Out;
class In;
}  // namespace json

namespace trackicon {

// The icon's variant name as stored with the track.
struct TrackIcon {
    std::string name;
    bool operator==(const TrackIcon&) const = default;
};

void json_write(json::Out& o, const TrackIcon& v);
void json_read(json::In& in, TrackIcon& v);

}  // namespace trackicon
