// The quick-sound genre of the live set: the names a performer chooses
// from ("Everything", then the fourteen genres) and the edit that stores
// the choice.
//
// GUI thread only: the edit changes the session's project.
#pragma once

#include <array>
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

}  // namespace live
