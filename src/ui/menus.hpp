// The main window's menus as lists of entries: the File menu with its
// device submenus, Edit, View, Track and Help, and the control bar's "More"
// menu. Each entry carries its label, hover text, whether it can act and
// what a click does to the application; the window draws the lists with
// the toolkit and runs the action of the entry clicked. The keys named in
// the labels are the frame loop's shortcuts, never read here.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "ui/themes.hpp"

namespace ui::menus {

struct Entry {
    enum class Kind : std::uint8_t { Button, Separator, Submenu, Label, Strong, Check, Swatches, Number, Chip, Slider, Combo, List };
    Kind kind = Kind::Button;
    std::string label;
    std::string hover;            // shown as the tooltip (for a greyed entry: only then)
    bool enabled = true;
    bool keep_open = false;       // a click leaves the menu open
    bool selected = false;        // shown as selected (device rows, snap choices)
    bool dim = false;             // a label in the faint grey
    std::function<void(app::App&)> act;
    std::vector<Entry> children;  // a submenu's entries
    // A submenu: runs in each frame its entries show (a menu that keeps a
    // value it showed for the next time it opens).
    std::function<void()> while_shown;
    // A submenu whose entries are buttons: above 0, they sit in a list at
    // most this many points high that scrolls. A List entry puts its
    // `children` in such a list right in the menu, under `label` as the
    // list's id.
    float list_height = 0;
    bool same_line = false;       // drawn on the line of the entry before
    float text_size = 0;          // a label's size (0: the menu's)
    // The text's colour in a theme (none: the menu's).
    std::function<gui::Rgba(const theme::Theme&)> tint;
    // Swatches: design colours, the one ringed (-1: none), what a pick does.
    std::vector<std::uint32_t> swatches;
    int ringed = -1;
    std::function<void(app::App&, std::uint32_t)> pick;
    // Number: a dragged integer held to lo..hi, shown through `label` as
    // its format ("%d st"); it lives with the caller.
    int* number = nullptr;
    int lo = 0, hi = 0;
    // Chip: a selectable label as wide as its text (a row of them with
    // `same_line`); a click runs `act` and leaves the menu open.
    // Slider: `value` held to `min`..`max`, shown through `format`, with
    // `label` beside it; `slide` gets each new value and whether the drag
    // (or typing) ended.
    float value = 0, min = 0, max = 1;
    std::string format;
    std::function<void(app::App&, float value, bool ended)> slide;
    // Combo: a drop-down showing `format` that lists `children`, `label`
    // beside it; a pick closes the drop-down and leaves the menu open.
};
using Menu = std::vector<Entry>;

// A check entry's text: "✓" or three blanks, one blank, then the label.
std::string check(bool on, const std::string& label);

Menu file_menu(const app::App& a);
Menu audio_output_menu(const app::App& a);
Menu audio_input_menu(const app::App& a);
Menu edit_menu(const app::App& a);
Menu view_menu(const app::App& a);
// The entries that add a track, in the Track menu (long labels) and the
// arrangement's "+ Track" menu (short labels): an audio track, a drum-kit
// recording, each instrument kind, the installed plug-in instruments and the
// automation of a bus or the master.
Menu add_track_items(const app::App& a, bool long_labels);
Menu track_menu(const app::App& a);
// One entry per bus, then the master: each shows the automation track of
// that node, made at the bottom of the arranger when there is none.
Menu bus_automation_menu(const app::App& a);
// A new track of an instrument kind, as the Track menu adds it.
void add_instrument_track(app::App& x, const app::KindEntry& kind);
Menu help_menu(const app::App& a);

// The menu bar's menus in their order.
inline constexpr std::array<const char*, 5> BAR = {"File", "Edit", "View", "Track", "Help"};
Menu bar_menu(const app::App& a, std::size_t index);
// The menu bar drawn inside an open menu: the five menus as submenus of
// that menu, each with the entries it drops down from the bar.
Menu bar_in_menu(const app::App& a);

// The control bar's optional groups and what fits of them at a width.
struct Fit {
    std::array<bool, 7> group{};  // editor/mixer, browser/inspector, options, snap/array, DSP, follow/keys, mark
    bool all = false;             // groups 1 to 6
};
inline constexpr std::array<float, 7> GROUP_WIDTHS = {115, 150, 330, 135, 150, 120, 160};
// `snap_width`: what the snap and array group takes where that is more
// than its share of the table (its chooser and keys in the bar's fonts).
Fit control_bar_fit(float width, float snap_width = 0);
// The "More" menu: what the bar left out.
Menu more_menu(const app::App& a, const Fit& fit, float dsp_load);
// "DSP " and the load right-aligned in three characters, "%".
std::string dsp_text(float load);
// The engine's load as the bars show it: 0 in a scripted still picture,
// whose pixels must not depend on how busy the computer was when it was
// taken.
float shown_load(const app::App& a);

// The dock switches of the View menu, the control bar and the keys.
void dock_editor(app::App& a);
void dock_mixer(app::App& a);

// The snap choices in menu order with their labels.
struct SnapChoice {
    const char* label;
    app::Snap value;
};
inline constexpr std::array<SnapChoice, 6> SNAPS = {{{"Adaptive", app::Snap::Auto},
                                                     {"1 bar", app::Snap::Bar},
                                                     {"1/4", app::Snap::Beat},
                                                     {"1/8", app::Snap::Eighth},
                                                     {"1/16", app::Snap::Sixteenth},
                                                     {"Off", app::Snap::Off}}};
const char* snap_label(app::Snap s);
void set_snap(app::App& a, app::Snap s);

// The keyboard-shortcut sheet: six sections of key texts and descriptions.
struct Shortcut {
    const char* keys;
    const char* what;
};
struct ShortcutSection {
    const char* title;
    std::vector<Shortcut> rows;
};
const std::vector<ShortcutSection>& shortcut_sheet();

// The group colours: twelve accents, their light tints and dark shades.
inline constexpr std::array<std::uint32_t, 36> GROUP_SWATCHES = {
    0xE25240, 0xEC8434, 0xE6BE3C, 0x9EC446, 0x54B868, 0x38B6A6, 0x40A0DE, 0x5670E4, 0x8C60E0, 0xC458D2, 0xE25496, 0x9696A0,
    0xF4A096, 0xF6BE8C, 0xF2DE8C, 0xC8E296, 0x9CDCAA, 0x8CDCD2, 0x96C8F0, 0xA0ACF0, 0xC4AAF0, 0xE4A4EC, 0xF4A0C8, 0xD2D2DA,
    0x962E24, 0xA0541A, 0x967818, 0x607E26, 0x287040, 0x1A7066, 0x1E6094, 0x2E3E96, 0x563496, 0x7C2E88, 0x96285C, 0x50505A};
// The link switches of a group in the window's order.
struct GroupLink {
    const char* label;
    bool model::Group::*flag;
};
inline const std::array<GroupLink, 7> GROUP_LINKS = {{
    {"Editing: select, move, trim, fade, split and delete clips", &model::Group::edit},
    {"Automation: drawing a lane draws it on the others", &model::Group::automation},
    {"Volume: faders move by the same amount", &model::Group::volume},
    {"Pan: knobs move by the same amount", &model::Group::pan},
    {"Mute", &model::Group::mute_solo},
    {"Solo", &model::Group::solo},
    {"Record arm", &model::Group::arm},
}};

// Shows a folder in the desktop's file browser (created first when missing).
void reveal_folder(const std::string& dir);

}  // namespace ui::menus
