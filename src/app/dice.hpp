// Quick sounds: a random built-in sound for a musical role, narrowed by a
// genre. A roll puts a fresh sound on the role's own track, points the
// role's live patch at it and selects the patch; a keep copies the rolled
// sound to a track and a live patch of its own, which later rolls leave
// alone. The candidates come from the Ferrovox patches, the six sound
// libraries, the Briskbeat factory kits and the Padmora kit library.
//
// GUI thread only: the table is built once per thread on its first roll,
// the random state is one plain value of the process that only the GUI
// thread moves, and roll and keep edit the open project and commit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/quick_cmd.hpp"
#include "model/model.hpp"

namespace app {
class App;
}
namespace fvx_patches {
struct Patch;
}
namespace patchlib {
struct Entry;
}
namespace briskbeat_presets {
struct Preset;
}
namespace kit_presets {
struct KitPreset;
}

namespace dice {

// A musical role; its key is what the tablet sends and TDL_DICE holds, its
// label what buttons show and names use.
struct Role {
    enum Value : std::uint8_t { Bass, Lead, Keys, Poly, Pad, Briskbeat, Padmora, Any };
    Value v = Bass;
    constexpr Role(Value x = Bass) : v(x) {}

    // The role whose key is exactly `key`; none for anything else.
    static std::optional<Role> from_key(std::string_view key);
    // The role stored in a live patch (none past the last role).
    static std::optional<Role> of(std::optional<std::uint8_t> stored);
    const char* key() const;
    const char* label() const;
    // The label in lower case, as sentences use it ("bass", "any sound").
    std::string lowered() const;
    // The colour of a track a roll makes: palette entry (3 x role + 1) mod 12.
    model::Colour colour() const;
    bool operator==(const Role&) const = default;
};
inline constexpr std::size_t ROLE_COUNT = 8;

// What a quick sound loads: the instrument kind (its name in files, which
// names the source the sound comes from) and one key of its library.
struct Pick {
    std::string_view kind;
    std::string key;
    bool operator==(const Pick&) const = default;
};

// One candidate.
struct Sound {
    Pick pick;
    std::string name;
    std::vector<Role> roles;           // none or one
    std::vector<const char*> genres;   // each once, in the order added
    const char* kind = "";             // "Ferrovox", "BriskBass" ... "Padmora"
};

// The entries each source gives; none for a sound that is not a candidate.
std::optional<Sound> ferrovox_sound(const fvx_patches::Patch& p);
// An entry of the user sound library of the kind named `kind`; none as well
// for a kind whose library the quick sounds do not roll.
std::optional<Sound> library_sound(std::string_view kind, const patchlib::Entry& e);
Sound briskbeat_sound(const briskbeat_presets::Preset& p);
Sound kit_sound(const kit_presets::KitPreset& k);

// The table: Ferrovox patches, the six sound libraries, the Briskbeat
// factory kits, the Padmora kits (one row of sources per instrument, in that
// order); built on the first call of the thread.
const std::vector<Sound>& sounds();

// The sounds of `table` that a roll for the role in the genre may choose,
// in table order.
std::vector<Sound> candidates(const std::vector<Sound>& table, Role role, std::string_view genre);

// The instrument record a pick loads (an empty kit for Padmora, whose kit
// a roll loads after); none when its sound is gone.
std::optional<instrument::Instrument> load(const Pick& pick);

// The process's random state (zero: not seeded yet), and one draw below `n`
// (at least 1) that steps it, seeding it from the wall clock first when zero.
std::uint64_t& random_state();
std::size_t draw(std::size_t n);

// The text a roll leaves: a success or the reason nothing changed.
struct Rolled {
    bool ok = false;
    std::string text;
};
// Rolls a sound for the role in the genre ("Everything" or a genre name,
// `live::GENRE_CHOICES`).
Rolled roll(app::App& a, Role role, std::string_view genre);
// Rolls with the live set's genre.
Rolled roll(app::App& a, Role role);

struct Kept {
    bool kept = false;
    std::uint64_t id = 0;  // the new patch, or the given id when not kept
};
// Copies the patch's first layer's instrument to a new track and patch.
Kept keep(app::App& a, std::uint64_t patch);

// The start-up switch TDL_DICE's value: "<role key>[:<genre>]"; a key that
// names no role, or a value that is not UTF-8, does nothing.
void start_up(app::App& a, std::string_view value);

}  // namespace dice
