// The Padmora kit library: factory kits beside the program and the user's
// kits under the Music folder, listed as one sorted, cached list; and saving
// a user kit from the pads of a Padmora instrument.
//
// GUI thread only (the editors' library bars, browsers and save dialogs);
// allocates and reads or writes files. Never on the audio thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "instruments/padmora/kitfile.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/common/patchlib.hpp"

namespace kit_presets {

// "Resources/Kits" two folders above the running program.
std::filesystem::path factory_dir();
// $HOME/Music/Tundrel Studio Pro/Kits (relative to the working folder
// without HOME); not created.
std::filesystem::path user_dir();

// The kits directly in `folder`, in the order the listing gives them; an
// unreadable folder gives none. Pads refused for a sample path outside their
// kit are reported on the standard error stream, one line each.
std::vector<KitPreset> read_kits_in(const std::filesystem::path& folder, bool factory);

// A copy of the sorted list of factory and user kits, read on first use.
std::vector<KitPreset> library();
// The next `library` reads the folders again.
void refresh();

// Sorts kits by the place of their category in the category table (others
// after it), the category's text, the lower-cased name, factory first.
void sort_kits(std::vector<KitPreset>& kits);

// One pad to save: its note, its sample file and its settings.
using SavePad = std::tuple<std::uint8_t, std::filesystem::path, sampler::Pad>;

// Saves the pads as the user kit `name`: into a temporary folder first,
// which then takes the place of an earlier kit of the same name. The kit's
// folder, or the reason the save failed as one message.
std::variant<std::filesystem::path, std::string> save_user_kit(const std::string& name,
                                                               const std::vector<SavePad>& pads);

}  // namespace kit_presets

namespace patchlib {

// A kit's key in its library: "<category>/<name>".
std::string kit_key(const std::string& category, const std::string& name);

// The kit library list of the given kits, in their order: the categories
// as they first occur ("User" last when no kit has it yet), each kit with its
// pad count, user kits with their folder.
Lib kits_of(const std::vector<kit_presets::KitPreset>& kits);

// The Padmora kit library list, built anew from the kit library.
Lib kits();

}  // namespace patchlib
