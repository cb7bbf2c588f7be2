// Ringmoss's 145 factory sounds in twelve categories, made afresh on every
// call: the 129 of the first group, then the 16 Party sounds.
//
// GUI thread (the sound library and new tracks); allocates.
#pragma once

#include <vector>

#include "instruments/ringmoss/params.hpp"

namespace ringmoss {

struct Preset {
    const char* name;         // unique in the table
    const char* category;     // "Signature", "Keys", ... "Party"
    const char* description;  // one short line
    RingmossParams params;    // "patch" is "Factory/" and the name
};

// All 145 sounds, each record's key set to "Factory/" and its name.
std::vector<Preset> presets();
// The first sound, "Hypa Saw", with its key.
RingmossParams first();

}  // namespace ringmoss

namespace ringmoss_factory {

// The first group's 129 sounds, their keys empty.
std::vector<ringmoss::Preset> factory();

}  // namespace ringmoss_factory
