// BriskAir's factory sounds: thirty-four read-only records in six
// categories, each keyed "Factory/<name>".
//
// GUI thread (the sound library and new tracks); allocates.
#pragma once

#include <vector>

#include "instruments/brisk_air/params.hpp"

namespace briskair {

struct Preset {
    const char* name;
    const char* category;
    BriskAirParams params;
};

// The factory table, built afresh, in its fixed order.
std::vector<Preset> presets();
// The record of the first factory sound ("Concert Flute").
BriskAirParams first();

}  // namespace briskair
