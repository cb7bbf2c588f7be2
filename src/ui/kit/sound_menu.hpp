// The sound menu of the instruments with a user sound library: the items at
// the top of the right-click menu of one of the user's sounds in the library
// browser, which rename the sound or move it to another category of the same
// instrument. The menu never touches a file: it leaves one request in a cell
// the instrument's editor owns, and the editor applies it after the browser
// has been drawn, in the same frame. "Move to" is a submenu beside its row.
//
// GUI thread only; the typed names live in the context's temporary memory
// (until the program ends, never on disk). `apply` renames files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "instruments/common/patchlib.hpp"
#include "ui/gui/ui.hpp"

namespace sound_library {
class Library;
}

namespace sound_menu {

// Give the sound with `key` this name and this category.
struct Request {
    std::string key, name, category;
    bool operator==(const Request&) const = default;
};
// The editor's cell: empty each frame before the browser draws; a later
// request of the same frame replaces an earlier one.
using Cell = std::optional<Request>;

// What sets one instrument's menu apart: the memory its typed names live
// under and the categories "Move to" offers, in order, "Other" last. Each
// instrument with a user sound library gives its own, through its GUI entry
// (`ui/instruments/kinds.hpp`).
struct Kind {
    std::string memory;
    std::vector<std::string> categories;
};

// One frame of the menu for a user sound: "Name", its field, "Rename",
// "Move to" and a separator (the browser's own items follow); for a factory
// sound only the notice that it cannot be changed. True when a request was
// made and the whole right-click menu is to close.
bool menu(gui::Ui& ui, const Kind& kind, const patchlib::Entry& entry, Cell& cell);
// Opens "Move to" in the menu of the sound with `key` (the kit's gallery).
void open_move_to(gui::Context& ctx, const Kind& kind, const std::string& key);

// The editor's part, after the browser returned: renames the sound through
// its library. When the renamed sound is the one loaded (`current` is its
// key), `current` takes the new key and the result is true (the instrument
// changed). A failure leaves "Could not rename: " and the reason in `status`.
bool apply(sound_library::Library& library, const Request& request, std::string& current, std::string& status);

// The menu of the instrument whose `Kind` is `K()`, as its editor hands it
// to the library browser.
template <const Kind& (*K)()>
bool menu_of(gui::Ui& ui, const patchlib::Entry& entry, Cell& cell) {
    return menu(ui, K(), entry, cell);
}

}  // namespace sound_menu
