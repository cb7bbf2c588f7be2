// The main window's menus as lists of entries: the File menu with its
// device submenus, Edit, View, Track and Help, and the control bar's "More"
// menu. Each entry carries its label, hover text, whether it can act and
// what a click does to the application; the window draws the lists with
// the toolkit and runs the action of the entry clicked. The keys named in
// the labels are the frame loop's shortcuts, never read here.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace ui::menus {

struct Entry {
    enum class Kind : std::uint8_t { Button, Separator, Submenu, Label, Strong, Check };
    Kind kind = Kind::Button;
    std::string label;
    std::string hover;            // shown as the tooltip (for a greyed entry: only then)
    bool enabled = true;
    bool keep_open = false;       // a click leaves the menu open
    bool selected = false;        // shown as selected (device rows, snap choices)
    bool dim = false;             // a label in the faint grey
    std::function<void(app::App&)> act;
    std::vector<Entry> children;  // a submenu's entries
};
using Menu = std::vector<Entry>;

// A check entry's text: "✓" or three blanks, one blank, then the label.
std::string check(bool on, const std::string& label);

Menu file_menu(const app::App& a);
Menu audio_output_menu(const app::App& a);
Menu audio_input_menu(const app::App& a);
Menu edit_menu(const app::App& a);
Menu view_menu(const app::App& a);
Menu track_menu(const app::App& a);
Menu help_menu(const app::App& a);

// The menu bar's menus in their order.
inline constexpr std::array<const char*, 5> BAR = {"File", "Edit", "View", "Track", "Help"};
Menu bar_menu(const app::App& a, std::size_t index);

// The control bar's optional groups and what fits of them at a width.
struct Fit {
    std::array<bool, 7> group{};  // editor/mixer, browser/inspector, options, snap/array, DSP, follow/keys, mark
    bool all = false;             // groups 1 to 6
};
inline constexpr std::array<float, 7> GROUP_WIDTHS = {115, 150, 330, 135, 150, 120, 160};
Fit control_bar_fit(float width);
// The "More" menu: what the bar left out.
Menu more_menu(const app::App& a, const Fit& fit, float dsp_load);
// "DSP " and the load right-aligned in three characters, "%".
std::string dsp_text(float load);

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

// Shows a folder in the desktop's file browser (created first when missing).
void reveal_folder(const std::string& dir);

}  // namespace ui::menus
