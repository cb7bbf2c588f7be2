// The sound libraries of BriskGuitar, BriskBass, BriskKeys and BriskAir: each
// instrument's factory sounds and the user's own sounds (files under the
// instrument's preset folder holding its record under its member word), one
// typed library per instrument over the shared sound library.
#pragma once

#include "instruments/air_params.hpp"
#include "instruments/bass_params.hpp"
#include "instruments/guitar_params.hpp"
#include "instruments/keys_params.hpp"
#include "instruments/sound_library.hpp"

namespace briskguitar_presets {
using Sounds = sound_library::Sounds<briskguitar::BriskGuitarParams>;
// "BriskGuitar", member "guitar", the eight save categories.
sound_library::Kind kind();
// The library over the user's preset folder, made on first use.
Sounds& user();
// The folder tidy-up the sound libraries and the other preset folders use.
using sound_library::remove_empty_dir;
}  // namespace briskguitar_presets

namespace briskbass_presets {
using Sounds = sound_library::Sounds<briskbass::BriskBassParams>;
// "BriskBass", member "bass"; its factory sounds are filed under "Factory".
sound_library::Kind kind();
Sounds& user();
}  // namespace briskbass_presets

namespace briskkeys_presets {
using Sounds = sound_library::Sounds<briskkeys::BriskKeysParams>;
// "BriskKeys", member "keys".
sound_library::Kind kind();
Sounds& user();
}  // namespace briskkeys_presets

namespace briskair_presets {
using Sounds = sound_library::Sounds<briskair::BriskAirParams>;
// "BriskAir", member "air".
sound_library::Kind kind();
Sounds& user();
}  // namespace briskair_presets
