// The editor pages of emulated-instrument tracks, drawn with the device
// panel kit: the library emulators' page (`gear_ui`: a ROM box while the
// ROM is missing or refused, a PATCHES box while there are no patches, the
// record's bank files) and the Virus page (`kestrin_ui`: a ROM box, or the
// five parameter pages of section boxes with knobs over the ROM patch).
// Both open the Import ROM window from "Import ROM…", and change the track
// only through the edit commands: a gesture previews, its end commits.
//
// GUI thread only; the ROM checks and bank reads are asked of the checks'
// worker (ui/instruments/gear/checks.hpp) and never waited for. Allocates.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "instruments/gear/record.hpp"
#include "kestrin/record.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace gear_ui {

// The box shown while the ROM cannot be used: `status` says why. Sets
// `import_asked` when "Import ROM…" is clicked.
void rom_box(gui::Ui& ui, std::string_view status, gear::Gear kind, gui::Rgba accent, bool& import_asked);
// The box shown while the emulator has no patches; "Add bank…" for the
// microQ, Nord Lead and Microwave emulators sets `add_asked`.
void no_patches_box(gui::Ui& ui, gear::Gear kind, gui::Rgba accent, bool& add_asked);
// The presentation of a kind: accent, badge, hardware name.
gui::Rgba accent(gear::Gear kind);

// The editor page of the track's library emulator.
void editor(app::App& a, gui::Ui& ui, std::uint64_t track);

}  // namespace gear_ui

namespace kestrin_ui {

struct Param {
    kestrin::ValueKind format;
    const char* label;
    std::uint8_t index, min, max;
    std::vector<std::string> names;  // for `Named`
};
struct Section {
    const char* name;
    std::vector<Param> params;
};
struct Page {
    const char* name;
    std::vector<Section> sections;
};
// The five parameter pages in their order.
const std::vector<Page>& pages();
// The accent of a section box by its name.
gui::Rgba section_accent(std::string_view name);

// The first parameter of the pages whose number is `key` in decimal (a
// leading "+" allowed); none for anything else.
const Param* vkey(std::string_view key);
// Sets the edit of `param`, keeping the edits in parameter order.
void set_edit(std::vector<kestrin::Edit>& edits, std::uint8_t param, std::uint8_t value);

// The ROM box of the Virus editor.
void rom_box(gui::Ui& ui, std::string_view status, bool& import_asked);
// The points of an arc around `c` at radius `r`: n + 1 of them, at the
// angles start + sweep × (from + (to − from) × i / n), i = 0..n.
std::vector<gui::Vec2> curve_points(float start, float sweep, float from, float to, unsigned n, gui::Vec2 c, float r);
// One row of knob cells `cell` points wide and `height` high, touching, for
// `run`: each shows its edit, else the ROM patch's byte (clamped to its
// range); a drag of 180 points up covers the range (Shift: finer), a
// double-click goes back to the patch's value. An edit sets `changed`,
// the end of a drag or a double-click `finished`.
void knob_row(gui::Ui& ui, std::span<const Param> run, std::span<const std::uint8_t> patch, kestrin::KestrinParams& record,
              std::uint64_t salt, float cell, float height, gui::Rgba accent, bool& changed, bool& finished);
// The width of a section's box: six knobs a row at most.
float section_width(const Section& s);
// One section box: its knobs show the edit of a parameter, else the ROM
// patch's byte (`patch`, may be empty: the middle of the range).
void section_box(gui::Ui& ui, const Section& s, std::span<const std::uint8_t> patch, kestrin::KestrinParams& record,
                 std::uint64_t salt, bool& changed, bool& finished);

// The editor page of the track's Virus.
void editor(app::App& a, gui::Ui& ui, std::uint64_t track);

}  // namespace kestrin_ui

namespace ui::emu {

// The scripted picture "emu-editor": the Virus editor on its Oscillators
// page over a patch of middle values, and the ROM and PATCHES boxes.
void gallery(gui::Ui& ui, const theme::Theme& t);
// The scripted picture "emu-sound": a microQ's Parameters page on its
// Oscillators group over a patch of middle values, two knobs turned.
void sound_gallery(gui::Ui& ui, const theme::Theme& t);
// The scripted picture "emu-patches": the Virus editor's patch bar over an
// edited patch, the level, and the Patches tab's browser over two user
// patches and two ROM banks.
void patches_gallery(gui::Ui& ui, const theme::Theme& t);
// The scripted picture "emu-gear-patches": a library emulator's patch bar
// over an edited patch, the level, and the Patches page's browser over two
// user patches and two banks.
void gear_patches_gallery(gui::Ui& ui, const theme::Theme& t);
// The scripted picture "emu-panel": the Virus editor's Panel tab in the
// Virus C look over a patch of middle values, three knobs turned.
void panel_gallery(gui::Ui& ui, const theme::Theme& t);
// The scripted pictures "emu-gear-panel-0" to "-4": a library emulator's
// Panel page over a patch of middle values (the Starwell II's own panel
// over a program with two knobs turned).
void gear_panel_gallery(gui::Ui& ui, const theme::Theme& t, gear::Gear kind);
// The scripted picture "emu-doriv-panel": the Doriv leveller's front panel
// with its meter at 6 dB of reduction.
void doriv_gallery(gui::Ui& ui, const theme::Theme& t);
// The scripted picture "emu-import": the window open for the Virus with the
// box ticked and a successful import shown.
void scripted_import(app::App& a);

}  // namespace ui::emu
