// The sound library of BriskAir: its factory sounds and the user's own
// (files under its preset folder holding its record under "air"), a typed
// library over the shared sound library. `kind()` gives the kind word,
// member word and the categories offered when saving; `user()` is the
// library over the user's preset folder, made on first use.
//
// The editors' library bars, browsers and save dialogs call it on the GUI
// thread, but any thread other than the audio thread may: the cached lists
// are guarded by their own locks. Allocates and reads or writes files.
#pragma once

#include "instruments/brisk_air/params.hpp"
#include "instruments/common/sound_library.hpp"

namespace briskair_presets {
using Sounds = sound_library::Sounds<briskair::BriskAirParams>;
sound_library::Kind kind();
inline Sounds& user() { return sound_library::user_library<briskair::BriskAirParams>(kind); }
}  // namespace briskair_presets
