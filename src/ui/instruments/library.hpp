// The library bar and the library browser every sound-library editor shows:
// previous and next keys stepping through the browser's filtered list, the
// name plate, BROWSE, FAV, SAVE (a small form for the name and category)
// and REVERT; and, while browsing, the categories with their counts, a
// search field, the matches in columns, keyboard stepping and the saved
// entries' menu. Neither decides anything about sounds: the bar returns one
// action a frame and the browser the key picked, and the editor loads,
// reverts or saves its own kind of record.
//
// GUI thread only. The filter (per library kind), the save form and the
// browser's opening marks live in the context's memory; favourites are read
// from and written to their file by patchlib.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "instruments/common/patchlib.hpp"
#include "ui/gui/ui.hpp"

namespace instrument_ui {

// What the bar asks of its editor this frame.
struct LibLoad {
    std::string key;
};
struct LibRevert {};
struct LibSave {
    std::string name, category;
};
using LibAct = std::variant<std::monostate, LibLoad, LibRevert, LibSave>;

// The browser's filter, shared by every editor of one library kind.
struct LibFilter {
    std::string category = "All";
    std::string search;
};
// The filter kept for the library, or its default (the current entry's
// category, else "All"); the default is not stored.
LibFilter lib_filter(gui::Context& ctx, const patchlib::Lib& lib, std::string_view current);

// The word of the save form's button for a typed name: "Replace" when the
// library holds a user entry saved under that name's file stem (and, when
// categories are offered, in `category`), else "Save". Built-in entries of
// that name are not replaced.
const char* save_word(const patchlib::Lib& lib, std::string_view name, std::string_view category, bool categories_offered);

// One frame of the bar. `owner` keeps the save forms of editors apart;
// `shown` names an unsaved sound; `browse` is toggled by BROWSE and the name.
// The save form starts on the current sound's category when it is one of
// `save_categories`, else on `default_category` when given, else the first.
LibAct lib_bar(gui::Ui& ui, std::uint64_t owner, const patchlib::Lib& lib, std::string_view current,
               std::string_view shown, bool edited, bool& browse, std::span<const char* const> save_categories,
               std::string_view default_name, std::string_view default_category = {});

struct LibPick {
    std::optional<std::string> key;
    bool close = false;
};
// The instrument's own items at the top of an entry's menu (the shared
// sound menu; an effect preset's name field and categories): true when the
// menu is to close.
using EntryMenu = std::function<bool(gui::Ui&, const patchlib::Entry&)>;
// One frame of the browser, `width` x `height` points. `remove` is called
// with the file of a saved entry the user deletes from its menu. Without
// `entry_menu`, or with `saved_only`, only saved entries have a menu; with
// it (and not `saved_only`) every entry has one; its items come first.
// `keys`, when given, draws the caller's own keys (`keys_width` points of
// them, placed right to left) between CLOSE and FAV.
LibPick lib_browser(gui::Ui& ui, std::uint64_t owner, const patchlib::Lib& lib, std::string_view current,
                    const std::function<void(const std::string&)>& remove, float width, float height,
                    const EntryMenu& entry_menu = {}, const std::function<void(gui::Ui&)>& keys = {}, float keys_width = 0,
                    bool saved_only = false);

// The GUI layer's one-line text field (`gui::Ui::text_field`) in the panel's
// colours, `size` points text and `width` points wide, under `id`; a click
// places the caret, Enter or Escape (which puts the text back) or a click
// elsewhere let go of the keyboard.
// With `escape_keeps` Escape lets go and leaves the text as typed.
gui::TextResponse line_field(gui::Ui& ui, gui::Id id, std::string& text, std::string_view hint, float width, float size,
                             bool escape_keeps = false);

}  // namespace instrument_ui
