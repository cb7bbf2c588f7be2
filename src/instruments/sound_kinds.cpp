/*
 * Describes four instrument sound libraries and holds the one shared instance of each. In each
 * namespace kind pairs the names and save categories with the function that yields the factory
 * sounds, and user builds its library from that description.
 */
#include "instruments/sound_kinds.hpp"

#include "instruments/air_presets.hpp"

namespace briskguitar_presets {
sound_library::Kind kind() {
    return sound_library::typed_kind(
        {"BriskGuitar", "guitar", {"Clean", "Crunch", "Lead", "Rhythm", "Jazz", "Funk", "Ambient", "Other"}},
        briskguitar::presets);
}
// The static is made on the first call, with kind run just that once; later calls return the same
// object, so callers share one library and its state.
Sounds& user() {
    static Sounds s(kind());
    return s;
}
}  // namespace briskguitar_presets

namespace briskbass_presets {
sound_library::Kind kind() {
    return sound_library::typed_kind(
        {"BriskBass", "bass", {"Finger", "Pick", "Slap", "Fretless", "Vintage", "Rock", "Modern", "Other"}, true},
        briskbass::presets);
}
Sounds& user() {
    static Sounds s(kind());
    return s;
}
}  // namespace briskbass_presets

namespace briskkeys_presets {
sound_library::Kind kind() {
    return sound_library::typed_kind(
        {"BriskKeys", "keys", {"Grand", "Upright", "Tine EP", "Reed EP", "Clav", "Bells", "Other"}},
        briskkeys::presets);
}
Sounds& user() {
    static Sounds s(kind());
    return s;
}
}  // namespace briskkeys_presets

namespace briskair_presets {
sound_library::Kind kind() {
    return sound_library::typed_kind(
        {"BriskAir", "air", {"Flutes", "Reeds", "Brass", "World", "Ensemble", "Ambient", "Other"}},
        briskair::presets);
}
Sounds& user() {
    static Sounds s(kind());
    return s;
}
}  // namespace briskair_presets
