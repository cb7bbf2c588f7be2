// The saved settings of a track's instrument: one kind out of fifteen, with
// that kind's settings.
#pragma once

#include <array>
#include <string>

#include "json/tagged.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace instrument {

inline constexpr std::array<const char*, 15> kind_names{
    "Ferrovox",  "Plyra",     "Padmora",    "Kestrin",     "Gear",     "External", "Tutora", "AudioUnit",
    "Briskbeat", "BriskBass", "BriskKeys",  "BriskGuitar", "BriskAir", "Skyrell",  "Ringmoss"};

// Until an instrument kind reads its own settings record, its settings ride
// along exactly as they were read, so projects holding it keep every value.
struct Instrument {
    json::Tagged data;
    const std::string& kind() const { return data.kind; }
    // The name shown for the instrument and given to new tracks.
    std::string name() const;
    bool operator==(const Instrument&) const = default;
};

void json_write(json::Out& o, const Instrument& v);
void json_read(json::In& in, Instrument& v);

}  // namespace instrument
