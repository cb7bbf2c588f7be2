#include "edit/quick_cmd.hpp"

#include <algorithm>

namespace live {

bool is_genre(std::string_view g) {
    return std::any_of(GENRE_CHOICES.begin() + 1, GENRE_CHOICES.end(), [&](const char* x) { return g == x; });
}

std::string shown_genre(const std::string& stored) { return stored.empty() ? std::string(EVERYTHING) : stored; }

void set_quick_genre(app::Session& s, std::string_view g) {
    s.project.live.genre = is_genre(g) ? std::string(g) : std::string();
    s.replan = true;
}

}  // namespace live
