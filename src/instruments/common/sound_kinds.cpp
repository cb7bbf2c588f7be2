/*
 * Builds, for each of six instruments, the description its sound library works from: the folder
 * word, the member word its record is saved under and the categories, joined by typed_kind to the
 * instrument's own presets function. Each call makes a new description; the header's user() asks
 * for one when it first makes its library.
 */
#include "instruments/common/sound_kinds.hpp"

#include "instruments/brisk_air/presets.hpp"
#include "instruments/ringmoss/factory.hpp"

using sound_library::typed_kind;

sound_library::Kind briskguitar_presets::kind() {
    return typed_kind({"BriskGuitar", "guitar", {"Clean", "Crunch", "Lead", "Rhythm", "Jazz", "Funk", "Ambient", "Other"}},
                      briskguitar::presets);
}

sound_library::Kind briskbass_presets::kind() {
    // The closing true files the factory sounds under the single category "Factory". A word of
    // this list, such as "Slap", then appears in the browser only while a saved sound uses it.
    return typed_kind(
        {"BriskBass", "bass", {"Finger", "Pick", "Slap", "Fretless", "Vintage", "Rock", "Modern", "Other"}, true},
        briskbass::presets);
}

sound_library::Kind briskkeys_presets::kind() {
    return typed_kind({"BriskKeys", "keys", {"Grand", "Upright", "Tine EP", "Reed EP", "Clav", "Bells", "Other"}},
                      briskkeys::presets);
}

sound_library::Kind briskair_presets::kind() {
    return typed_kind({"BriskAir", "air", {"Flutes", "Reeds", "Brass", "World", "Ensemble", "Ambient", "Other"}},
                      briskair::presets);
}

sound_library::Kind ringmoss_presets::kind() {
    return typed_kind({"Ringmoss",
                       "rgm",
                       {"Party", "Signature", "Festival", "Leads", "Hard Leads", "Plucks", "Basses", "Arps", "Stabs", "Pads", "Keys",
                        "Effects", "My Sounds", "Other"},
                       false,
                       "",
                       "ringmoss"},
                      ringmoss::presets);
}

sound_library::Kind skyrell_presets::kind() {
    return typed_kind(
        {"Skyrell",
         "skyl",
         {"Aurora Pads", "Starfields", "Fjord Echoes", "Ice Bells", "Winter Drones", "Cabin Keys", "Other"},
         false,
         "volume_db",
         "skyrell"},
        skyrell::presets);
}
