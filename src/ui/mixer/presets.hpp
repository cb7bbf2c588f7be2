// The effect preset library and the preset bar of an effect's editor.
//
// The library: an effect kind's factory presets (from its registry entry)
// and the user's presets, which are effect-settings files (".tdlfx") kept in
// the kind's folder of saved effect settings, one sub-folder per category
// ("Vocals", "Drums", ...; files directly in the kind's folder have no
// category). A preset's key is "factory/<category>/<name>" or
// "user/<category>/<name>" ("user/<name>" without a category); an insert
// keeps the key of the preset its settings came from.
//
// The bar: the library bar every sound library shows (previous and next
// preset, the name plate and BROWSE opening the browser, FAV, SAVE with its
// name and category, REVERT) over the effect's presets; the browser's menu
// of a saved preset renames, moves or deletes it.
//
// GUI thread only: the library reads and writes the disk when the user asks
// (the folders are read when first shown, as the browser opens and after a
// change, not every frame).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "fx/insert.hpp"
#include "instruments/common/patchlib.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace mixer {

// The categories of user presets, in menu order.
inline constexpr std::array<std::string_view, 10> PRESET_CATEGORIES = {"Vocals", "Drums",     "Bass",     "Guitar", "Keys",
                                                                       "Synths", "Mix Bus", "Mastering", "Creative", "Other"};

struct PresetEntry {
    std::string key;
    std::string name;
    std::string category;  // empty for a user preset outside the categories
    std::string path;      // the file; empty for a factory preset
    insert::Fx fx;
    bool factory() const { return path.empty(); }
};

// The text after the key's last "/" (the whole key without one).
std::string preset_leaf(std::string_view key);

// The kind's presets (`kind` as in files, "Eq"): the factory presets in
// their table's order, then the user's by category order (no category
// first) and name. User files of another kind, or that do not read, are
// left out.
std::vector<PresetEntry> preset_list(std::string_view kind);

// What a change of the library did: the preset's new key, or the reason it
// failed in a plain sentence.
struct PresetResult {
    std::string key;
    std::string error;
};
// Saves the settings as a user preset (replacing one of the same name and
// category). An empty name (after trimming) is refused.
PresetResult save_preset(const insert::Fx& fx, std::string_view category, std::string_view name);
// Gives a user preset a new name or category (its file moves; a category
// folder left empty goes). A name taken in the target category is refused.
PresetResult rename_preset(const PresetEntry& e, std::string_view name, std::string_view category);
// Deletes a user preset's file, and its category folder when that is left
// empty; the error sentence, empty when deleted.
std::string delete_preset(const PresetEntry& e);

// ---- the bar
// The settings an editor works on and the key of the preset they came from.
struct PresetState {
    insert::Fx fx;
    std::string preset;
};
// What the browser draws with.
struct PresetCtx {
    gui::Ui& ui;
    const theme::Theme& t;
    std::string& status;  // the status line, for what the library did
    gui::Rect rect;       // where the browser lies
};
enum class PresetChange { None, Loaded, Saved, Renamed, Deleted };
// One frame of the library bar for settings of `kind` in the layout of `ui`
// (about 470 x 40 points): a step, a pick or REVERT loads a preset (Loaded:
// fx and key), SAVE keeps the settings as a preset of the user's and the
// state names it (Saved); the name plate and BROWSE toggle `browse`.
// `owner` keeps the save forms of editors apart. The caller writes the
// state into its insert and records the undo step.
PresetChange preset_bar(gui::Ui& ui, std::string& status, std::string_view kind, std::uint64_t owner, PresetState& state,
                        bool& browse);

// Loads the preset `dir` places on from the state's own in the kind's list
// (wrapping round; 0 loads the state's own again, or the first when it is
// not in the list); false when the kind has no presets.
bool step_preset(std::string_view kind, PresetState& state, int dir);

// The id under which the bar and the browser keep their state.
gui::Id preset_bar_id();

// ---- the browser
// The kind's presets as the library browser lists them: the factory ones
// and the user's in the list's order, the categories in menu order (then
// any other in order of appearance), favourites kept as "Effects/<name>".
patchlib::Lib preset_library(std::string_view kind, const std::vector<PresetEntry>& list);
// Whether the editor of the insert shows its presets' browser in its place.
gui::Id preset_browse_id(std::uint64_t insert);
// One frame of the library browser over the kind's presets, in `ctx.rect`:
// a pick loads it (Loaded), the menu of a saved preset renames it, moves it
// to another category (Renamed, the state's key following when it is the
// shown one) or deletes it (Deleted); a factory preset's menu says where it
// comes from. `browsing` goes false when the browser is closed.
PresetChange preset_browser(PresetCtx ctx, std::string_view kind, std::uint64_t owner, PresetState& state, bool& browsing);

}  // namespace mixer
