/*
 * Describes the Skyrell sound library, whose first six categories repeat the category names of the
 * factory table.
 */
#include "instruments/skyrell/sounds.hpp"

using sound_library::typed_kind;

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
