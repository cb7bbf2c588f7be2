// The sound library of Ringmoss: its factory sounds and the user's own
// (files under its preset folder), a typed library over the shared sound
// library. `kind()` gives the kind word, member word and the categories
// offered when saving; `user()` is the library over the user's preset
// folder, made on first use.
//
// The editors' library bars, browsers and save dialogs call it on the GUI
// thread, but any thread other than the audio thread may: the cached lists
// are guarded by their own locks. Allocates and reads or writes files.
#pragma once

#include "instruments/common/sound_library.hpp"
#include "instruments/ringmoss/params.hpp"

namespace ringmoss_presets {
using Sounds = sound_library::Sounds<ringmoss::RingmossParams>;
// Saved under "Ringmoss", the record as "rgm" (earlier builds' "ringmoss" still read); the edited mark compares every field.
sound_library::Kind kind();
inline Sounds& user() { return sound_library::user_library<ringmoss::RingmossParams>(kind); }
}  // namespace ringmoss_presets
