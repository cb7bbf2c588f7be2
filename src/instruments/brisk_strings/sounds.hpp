// The sound libraries of BriskGuitar and BriskBass: each instrument's
// factory sounds and the user's own (files under its preset folder holding
// its record under its member word, "guitar" or "bass"), one typed library
// per instrument over the shared sound library. `kind()` gives the kind
// word, member word and the categories offered when saving; the bass files
// its factory sounds under "Factory". `user()` is the library over the
// user's preset folder, made on first use.
//
// The editors' library bars, browsers and save dialogs call it on the GUI
// thread, but any thread other than the audio thread may: the cached lists
// are guarded by their own locks. Allocates and reads or writes files.
#pragma once

#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/common/sound_library.hpp"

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
