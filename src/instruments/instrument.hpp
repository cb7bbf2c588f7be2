// The saved settings of a track's instrument: one kind out of fifteen, with
// that kind's settings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Where a synthesizer's side-chain key comes from: a track, and optionally
// one pad of that track's drum kit.
struct SideChainRef {
    std::optional<std::uint64_t> source;
    std::optional<std::uint8_t> pad;
    bool operator==(const SideChainRef&) const = default;
};

// Readers of the few settings the mixer needs from a record kept as read.
// Any shape is accepted: a member that is missing or holds something else
// reads as none (or, in a list, is left out).

// The bus ids of each pad's sends, per pad in the order the record lists its
// pads; empty unless the instrument is a Padmora or Briskbeat drum kit.
std::vector<std::vector<std::uint64_t>> pad_send_buses(const Instrument& inst);
// The side-chain key of a Ferrovox synthesizer; none for every other kind.
SideChainRef side_chain(const Instrument& inst);

void json_write(json::Out& o, const Instrument& v);
void json_read(json::In& in, Instrument& v);

}  // namespace instrument
