// What a track's lanes can automate (the target menu's catalogue) and the
// current, unautomated value of a target.
//
// GUI thread only (the target menu and the recording watcher); allocates.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/automation.hpp"
#include "model/model.hpp"

namespace automation {

// One entry of the catalogue.
struct Choice {
    std::string group;                 // the submenu it belongs to
    std::optional<params::Info> info;  // for Inst and Fx entries; its name is the label
    Target target;

    std::string label() const { return info ? info->name : target_label(target); }
    bool operator==(const Choice&) const = default;
};

// Everything the track's lanes can drive, in menu order: the track's
// channel ("Track"), the Ferrovox macros, the instrument's parameters, then
// each insert's parameters of the channel the track automates.
std::vector<Choice> choices(const model::Project& project, const model::Track& track);

// The submenu an instrument's parameters are grouped under: the word for its
// kind ("Ferrovox", "Plyra", "Audio Unit" ...), an emulated synthesizer's
// model name ("Quillon" ...), "KesTIrin" for a Kestrin running a TI ROM.
std::string instrument_group(const instrument::Instrument& inst);

// The insert with that id on a channel; null when there is none.
const insert::Insert* find_insert(const model::Channel& ch, std::uint64_t id);

// The normalised value a target has on the track now (its own channel, or
// its Ferrovox patch; the Ferrovox defaults on other tracks). Inst and Fx
// targets read 0 here: see `lane_current`.
float target_current(const Target& target, const model::Track& track);

// The normalised value of a lane's parameter now; 0.5 where the parameter
// cannot be read (no instrument, no such insert or parameter).
float lane_current(const Lane& lane, const model::Project& project, const model::Track& track);

// The display name of an insert effect kind ("EQ", "Compressor" ...).
std::string effect_display_name(std::string_view kind);

}  // namespace automation
