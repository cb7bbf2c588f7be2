// What the open lists share: letters typed within a second of each other
// finding the first entry they begin (a search that matches nothing starts
// again from the latest letters), and whether the pointer moved since the
// last pass, which is what lets it light an entry.
//
// The thread that draws.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/gui/ui.hpp"

namespace gui {

// `s` in lower case, byte by byte.
inline std::string lower_text(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The search of one open list, kept from frame to frame.
struct TypeFind {
    static constexpr double GAP = 1.0;  // seconds between letters of one search
    std::string typed;                  // the letters so far, in lower case
    double typed_at = -1e9;

    // Takes this frame's typed letters out of `in` (and the text the keys
    // carry) and gives what `find` finds for the search, a lower-case
    // prefix, as an entry's index; -1 when nothing was typed or nothing
    // begins so.
    template <typename Find>
    int take(Input& in, double now, Find&& find) {
        std::string letters;
        for (char c : in.text)
            if (static_cast<unsigned char>(c) >= 0x20) letters += c;
        in.text.clear();
        for (KeyEvent& k : in.keys) k.text_before = 0;
        if (letters.empty()) return -1;
        if (now - typed_at > GAP) typed.clear();
        typed_at = now;
        typed += lower_text(letters);
        int found = find(std::as_const(typed));
        if (found < 0) {
            typed = lower_text(letters);
            found = find(std::as_const(typed));
        }
        return found;
    }
};

// True when the pointer is on the screen and not where `last` says it was
// in the last pass; `last` becomes where it is now.
inline bool pointer_moved(std::optional<Vec2>& last, const std::optional<Vec2>& now) {
    const bool moved = now && (!last || last->x != now->x || last->y != now->y);
    last = now;
    return moved;
}

}  // namespace gui
