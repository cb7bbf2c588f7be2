// The quick-sound genre of the live set: the names a performer chooses
// from ("Everything", then the fourteen genres) and the edit that stores
// the choice; and the edit that keeps a quick sound as a patch of its own.
//
// GUI thread only: the edit changes the session's project.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "edit/session.hpp"

namespace live {

// "Everything" (every sound), then the fourteen genres, in their order.
inline constexpr const char* EVERYTHING = "Everything";
inline constexpr std::array<const char*, 15> GENRE_CHOICES{
    "Everything", "Hip-Hop", "Trap",        "House", "Techno", "Drum & Bass", "Lo-Fi",       "Synthwave",
    "Pop",        "Rock",    "Funk & Soul", "Jazz",  "Ambient", "Cinematic",  "Experimental"};

// One of the fourteen genres (not "Everything").
bool is_genre(std::string_view g);
// The genre the live set's stored one stands for: "Everything" when empty.
std::string shown_genre(const std::string& stored);

// Stores the quick-sound genre: a genre name as it is, anything else
// ("Everything" included) as the empty text; a new render plan, no undo step.
void set_quick_genre(app::Session& s, std::string_view g);

// Keeps a quick sound: its patch's first layer's instrument is copied to a
// new track (named after the sound, with the old track's colour and level)
// under a new patch with the old one's note and colour, added to the
// setlist in use and made current; one undo step. The new patch's id, or
// none when the patch or its first layer's instrument is gone.
std::optional<std::uint64_t> keep_quick(app::Session& s, std::uint64_t patch);

// A sound rolled for a quick-sound role, and where it goes.
struct QuickSound {
    std::uint8_t role = 0;                // the role stored in the patch
    std::optional<std::uint64_t> patch;   // the role's patch, when it has one
    model::Colour colour{};               // a new track's colour
    std::string track_name;               // "Quick Bass"
    std::string name;                     // the patch's name, "Bass · Deep Sub"
    std::string note;                     // its performance note
    instrument::Instrument inst;
};
// The rolled sound plays on the track of the role's patch while that still
// exists, else on a new track of its colour; the patch (made for the role
// when it has none, with the track's colour) takes the name and note and
// that track as its one layer, and is selected. One undo step. The track.
std::uint64_t land_quick(app::Session& s, QuickSound q);

}  // namespace live
