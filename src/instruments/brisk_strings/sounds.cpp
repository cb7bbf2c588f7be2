/*
 * Describes both string instruments to the shared sound library, pairing each one's names and save
 * categories with the factory sounds of its own namespace.
 */
#include "instruments/brisk_strings/sounds.hpp"

using sound_library::typed_kind;

sound_library::Kind briskguitar_presets::kind() {
    return typed_kind({"BriskGuitar", "guitar", {"Clean", "Crunch", "Lead", "Rhythm", "Jazz", "Funk", "Ambient", "Other"}},
                      briskguitar::presets);
}

sound_library::Kind briskbass_presets::kind() {
    return typed_kind(
        {"BriskBass", "bass", {"Finger", "Pick", "Slap", "Fretless", "Vintage", "Rock", "Modern", "Other"}, true},
        briskbass::presets);
}
