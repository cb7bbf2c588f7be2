/*
 * Builds the sound library's entry for BriskKeys from its categories and preset function.
 */
#include "instruments/brisk_keys/sounds.hpp"

using sound_library::typed_kind;

sound_library::Kind briskkeys_presets::kind() {
    return typed_kind({"BriskKeys", "keys", {"Grand", "Upright", "Tine EP", "Reed EP", "Clav", "Bells", "Other"}},
                      briskkeys::presets);
}
