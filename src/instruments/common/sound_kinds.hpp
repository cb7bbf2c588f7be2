// The sound libraries of BriskGuitar, BriskBass, BriskKeys, BriskAir, Ringmoss
// and Skyrell: each
// instrument's factory sounds and the user's own sounds (files under the
// instrument's preset folder holding its record under its member word), one
// typed library per instrument over the shared sound library.
//
// Each module has its `Sounds`, its `kind()` (kind word, member word, the
// categories offered when saving; the bass files its factory sounds under
// "Factory") and `user()`, its library over the user's preset folder, made
// on first use.
//
// The editors' library bars, browsers and save dialogs call it on the GUI
// thread, but any thread other than the audio thread may: the cached lists
// are guarded by their own locks. Allocates and reads or writes files.
#pragma once

#include "instruments/brisk_air/params.hpp"
#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "instruments/common/sound_library.hpp"
#include "instruments/ringmoss/params.hpp"
#include "instruments/skyrell/params.hpp"

namespace sound_library {
// The process's library of the kind `make` gives, one per record type.
template <class P>
Sounds<P>& user_library(Kind (*make)()) {
    static Sounds<P> sounds(make());
    return sounds;
}
}  // namespace sound_library

namespace briskguitar_presets {
using Sounds = sound_library::Sounds<briskguitar::BriskGuitarParams>;
sound_library::Kind kind();
inline Sounds& user() { return sound_library::user_library<briskguitar::BriskGuitarParams>(kind); }
// The folder tidy-up the sound libraries and the other preset folders use.
using sound_library::remove_empty_dir;
}  // namespace briskguitar_presets

namespace briskbass_presets {
using Sounds = sound_library::Sounds<briskbass::BriskBassParams>;
sound_library::Kind kind();
inline Sounds& user() { return sound_library::user_library<briskbass::BriskBassParams>(kind); }
}  // namespace briskbass_presets

namespace briskkeys_presets {
using Sounds = sound_library::Sounds<briskkeys::BriskKeysParams>;
sound_library::Kind kind();
inline Sounds& user() { return sound_library::user_library<briskkeys::BriskKeysParams>(kind); }
}  // namespace briskkeys_presets

namespace briskair_presets {
using Sounds = sound_library::Sounds<briskair::BriskAirParams>;
sound_library::Kind kind();
inline Sounds& user() { return sound_library::user_library<briskair::BriskAirParams>(kind); }
}  // namespace briskair_presets

namespace ringmoss_presets {
using Sounds = sound_library::Sounds<ringmoss::RingmossParams>;
// Saved under "Ringmoss", the record as "rgm" (earlier builds' "ringmoss" still read); the edited mark compares every field.
sound_library::Kind kind();
inline Sounds& user() { return sound_library::user_library<ringmoss::RingmossParams>(kind); }
}  // namespace ringmoss_presets

namespace skyrell_presets {
using Sounds = sound_library::Sounds<skyrell::SkyrellParams>;
// Saved under "Skyrell", the record as "skyl" (earlier builds' "skyrell" still read); the edited mark leaves out the volume.
sound_library::Kind kind();
inline Sounds& user() { return sound_library::user_library<skyrell::SkyrellParams>(kind); }
}  // namespace skyrell_presets
