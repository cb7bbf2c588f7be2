// The live screen, drawn instead of the arranger while Live Mode is on: the
// top bar with the LIVE badge, transport, tempo and load; the quick-sounds
// row; the setlist on the left; the patch library's column on the right; the
// current patch in the centre. Its keys step through the play order and
// start the song; Shift+Ctrl+L leaves Live Mode.
//
// GUI thread only (the frame loop); changes the project only through the
// live commands (`edit/live_cmd.hpp`) and the session's tempo commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace live {

// One frame of the live screen over the whole of `ui`; `kit` (none
// headless) draws the setlist chooser's and the rows' menus.
void screen(app::App& a, gui::Ui& ui, const theme::Theme& t, ui::Toolkit* kit);
// The top bar's row inside `area`.
void top_bar(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& area);
// The setlist column inside `area`.
void setlist_panel(app::App& a, gui::Ui& ui, const theme::Theme& t, ui::Toolkit* kit, const gui::Rect& area);

// The patch library column inside `area`, with the footswitch rows.
void library_panel(app::App& a, gui::Ui& ui, const theme::Theme& t, ui::Toolkit* kit, const gui::Rect& area);
// One footswitch row ("Next patch" when `next`, else "Previous patch").
void footswitch_row(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& area, bool next);

// The current patch in the centre: header with the previous and next
// buttons, name and place in the show, the stage note, the key map, the
// layers and the tempo and program settings.
void patch_view(app::App& a, gui::Ui& ui, const theme::Theme& t, ui::Toolkit* kit, const gui::Rect& area);
// The content of the "+ Add an instrument" menu for a patch: a new track of
// a built-in kind or an Audio Unit instrument, or a track of the song shared.
void add_layer_menu(app::App& a, ui::Toolkit& kit, const theme::Theme& t, std::uint64_t patch);

// The key map's geometry over a keyboard of the 88 notes 21..108 whose left
// edge is `left` and width `width`: the edges of a note's key, the note
// whose key centre lies nearest to x (the lower on a tie), and the ends of
// a layer's bar.
bool black_key(int note);
float key_left(int note, float left, float width);
float key_right(int note, float left, float width);
int nearest_note(float x, float left, float width);
std::pair<float, float> bar_ends(std::uint8_t lo, std::uint8_t hi, float left, float width);

// The load label: "CPU 37%".
std::string load_text(float percent);
// The tablets label: "1 tablet", "2 tablets"; empty without a tablet.
std::string tablets_text(std::size_t count);

}  // namespace live
