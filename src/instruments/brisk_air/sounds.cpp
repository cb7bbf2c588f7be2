/*
 * Describes BriskAir to the shared typed library: its words, seven save categories and the
 * factory-sound function.
 */
#include "instruments/brisk_air/sounds.hpp"

#include "instruments/brisk_air/presets.hpp"

using sound_library::typed_kind;

sound_library::Kind briskair_presets::kind() {
    return typed_kind({"BriskAir", "air", {"Flutes", "Reeds", "Brass", "World", "Ensemble", "Ambient", "Other"}},
                      briskair::presets);
}
