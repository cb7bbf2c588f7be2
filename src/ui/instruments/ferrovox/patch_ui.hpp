// The Ferrovox patch bar and patch browser. The bar names the patch a
// track plays and moves between patches (previous and next through the
// browser's filtered list, the name display, BROWSE, FAV, SAVE with its
// pop-up, REVERT); the browser shows the library's categories with their
// counts, a search field, the tag chips and the grid of patches, and takes
// the arrow keys, Enter and Escape. Neither changes the track: the bar
// returns the record to load and toggles the editor's browse flag, the
// browser returns a pick, and the editor carries them out.
//
// GUI thread only. The filter (one for every Ferrovox track), the save
// pop-up's name, its last error and the browser's focus markers live in
// the context's temporary memory; favourites and user patches are read and
// written by fvx_patches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "instruments/ferrovox/params.hpp"
#include "ui/gui/ui.hpp"

namespace instrument_ui {

// The browser's filter: a category of `fvx_patches::categories` and the search text.
struct PatchFilter {
    std::string category = "All";
    std::string search;
};

// The filter stored for every Ferrovox track, or, before the browser has
// stored one, the category of the track's current patch ("All" without
// one) and no search; the default is not stored.
PatchFilter fvx_filter(gui::Ui& ui, const synth::SynthParams& p);

// One frame of the bar for track `track` playing `p`: a complete record to
// load (its `patch` names the patch chosen) or none. `browse` is toggled by
// BROWSE and the name display.
std::optional<synth::SynthParams> patch_bar(gui::Ui& ui, std::uint64_t track, const synth::SynthParams& p, bool& browse);

// What the browser asks of its editor this frame: load a patch and stay
// open, load one and close, close, or nothing.
struct PatchPick {
    struct Nothing {};
    struct Load {
        synth::SynthParams params;
    };
    struct LoadAndClose {
        synth::SynthParams params;
    };
    struct Close {};
    std::variant<Nothing, Load, LoadAndClose, Close> what;
};

// One frame of the browser, `width` x `height` points, for track `track` playing `p`.
PatchPick patch_browser(gui::Ui& ui, std::uint64_t track, const synth::SynthParams& p, float width, float height);
// The browser of track `track` is not shown: a user patch's menu left open
// in it is forgotten, so that the next opening shows none.
void patch_browser_closed(gui::Context& ctx, std::uint64_t track);

// The tag chips of the browser, in their order.
inline constexpr const char* PATCH_TAGS[] = {"bright", "dark", "warm", "plucky", "pad", "evolving", "aggressive",
                                            "wide", "mono", "fm", "lo-fi", "spacey", "arp", "expressive"};
// Whether a word of `search` (words split by white space, leading "#" left
// out) is `tag`; what a click on the chip makes of the search.
bool tag_active(std::string_view search, std::string_view tag);
std::string tag_clicked(std::string_view search, std::string_view tag);

}  // namespace instrument_ui
