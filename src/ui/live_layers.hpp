// The live patch's layer cards and the sound panel below the patch view:
// each layer's track, instrument, switch, level, volume, key and velocity
// zones and transposition in a card of its own, the "Sound…" button that
// opens the track's instrument panel along the bottom of the live screen,
// and the patch colour's button with its picker. A dragged field or slider
// is heard at once and recorded as one undo step when the drag ends; the
// patch view's gesture under way is kept with its patch, and ended for it
// when that patch is stepped away from or removed first.
//
// GUI thread only (the frame loop); changes the project only through the
// live commands (`edit/live_patch_cmd.hpp`) and the session's volume
// gesture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace live {

// A gesture of the patch view under way: the patch it edits, the widget
// that holds it (by the pointer or the keyboard) and how it ends. Its
// widgets' ids carry the patch's id, so a gesture never passes to another
// patch; when its patch is no longer shown (stepped away from, or removed)
// its widget is not drawn and cannot end it itself. A slot holds one
// gesture ("live-held" those of the pointer and the note, others apart).
struct Gesture {
    bool on = false;
    std::uint64_t patch = 0;
    gui::Id id;
    std::function<void(app::Session&)> end;
};
Gesture& held(gui::Context& ctx, const char* slot = "live-held");
// The widget `id` holds a gesture of `patch` that `end` ends.
void hold(gui::Context& ctx, std::uint64_t patch, gui::Id id, std::function<void(app::Session&)> end);
// Holds the drag or the typing of the number field `id` of `patch`
// (`number_field` in `live_draw.hpp`), or lets it go when it has neither.
// When the patch goes first, the end takes a typed text into the patch
// through `take` as a click elsewhere would (`take` finds the patch gone,
// or the text reading as nothing, and does nothing then), lets the
// keyboard go and commits.
void hold_number(gui::Context& ctx, std::uint64_t patch, gui::Id id,
                 std::function<void(app::Session&, const std::string&)> take);
// The widget `id` ended its gesture itself.
void let_go(gui::Context& ctx, gui::Id id);
// Ends a gesture whose patch is not the one shown (`shown`, none for no
// patch) once the pointer let its widget go; a field that has the keyboard
// lets it go at once.
void end_unseen(app::App& a, gui::Context& ctx, std::optional<std::uint64_t> shown);

// The key fields' note name: C-2 for 0, C3 for 60, G8 for 127 (values
// above 255 count as 255).
std::string note_name(int v);
// The transposition: "0", whole octaves as "+1 oct" and "-2 oct", other
// values with their sign ("+5", "-7").
std::string transpose_text(int v);
// A typed field text read back: a note name or number, a transposition
// ("+7", "-1 oct") or a plain number; none when it reads as nothing.
std::optional<int> read_note(const std::string& s);
std::optional<int> read_transpose(const std::string& s);
std::optional<int> read_number(const std::string& s);
// The card meter's fill, 0..1, from a track's left and right peaks.
float meter_level(float left, float right);
// The volume slider's length when `room` points are left in the card's row.
float volume_length(float room);

// Where a card across `area`'s width (from its top) puts its parts, for
// the track name and instrument name it shows: the switch, the "Sound…"
// and "Remove" buttons, the meter, the volume slider's rail, and the lo,
// hi, vlo, vhi and transpose fields with their groups' labels (left end,
// vertical centre). The second row wraps when the card is narrow; where
// the names would be cut short with the slider's value after its rail, the
// value stands under the rail instead, the rail raised above it.
struct CardLayout {
    float height = 0;
    // the right edge of the names column: names wider than it are cut short
    float names = 0;
    gui::Rect on, sound, remove, meter, volume;
    // where the slider's value is written: left-aligned after the rail, or
    // centred under it (`value_below`), on this point
    gui::Vec2 value;
    bool value_below = false;
    std::array<gui::Rect, 5> fields;
    std::array<gui::Vec2, 3> labels;
};
CardLayout card_layout(gui::Ui& ui, const gui::Rect& area, std::string_view name, std::string_view instrument);

// One layer's card across `area`'s width from its top: edits `copy` while
// its fields and switch are used, sets `remove` to `index` when "Remove" is
// clicked, moves the sound panel (`open_layer`) and sets the track's volume
// through the session's volume gesture. `ended` is set when a gesture on
// the card let go. Returns the card's height.
float layer_card(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& area, std::uint64_t patch,
                 std::size_t index, std::size_t track_index, Layer& copy, std::optional<std::size_t>& remove, bool& ended);
// The cards of the patch's layers whose tracks exist, from the top of
// `area`, 4 points apart; the changes they make are written back to the
// patch, a removed layer is taken out. Returns the height they took.
float layer_cards(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& area, const LivePatch& p);

// The bottom panel of the track `track` inside `area`: its header with
// "Close", and the track's instrument panel in a scroll area. It makes the
// track the selected one and the editors' target every frame.
void sound_panel(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& area, std::uint64_t track);
// When the open layer names an existing layer, the bottom panel across the
// foot of `area` (420 points high at first, its top edge dragged between
// 200 and 900) with the sound panel of that layer's track; otherwise the
// open layer is cleared. Returns what is left of `area` above it.
gui::Rect sound_dock(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& area);

// The patch colour's button over `r`: a click opens the toolkit's colour
// picker (`kit`; none headless), whose changes are shown at once and
// recorded as one undo step when it closes.
void colour_button(app::App& a, gui::Ui& ui, ui::Toolkit* kit, const gui::Rect& r, const LivePatch& p);

}  // namespace live
