// Copying, pasting and loading channel strips and effects: the in-memory
// clipboards of a strip and of one effect (kept until the program quits),
// the strip menu's and the insert menu's actions, and the window in which
// the user picks the parts of a pasted or loaded strip (EQ, compressor,
// width and phase, each insert) and whether its inserts replace the
// channel's or are added after them.
//
// GUI thread only; the clipboards and the pending request live in the GUI
// context's kept memory.
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"
#include "edit/strip_files.hpp"
#include "ui/dialogs/chooser.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace mixer {

struct Clipboards {
    std::optional<strips::StripSetting> strip;
    std::optional<strips::FxSetting> fx;
};
Clipboards& clipboards(gui::Context& ctx);

// A strip waiting for the user's choice of parts, onto `target`.
struct StripRequest {
    strips::StripSetting strip;
    model::Node target;
    std::string source;      // "copied", or the saved strip's name
    app::StripParts parts;   // everything ticked, replace, at first
};
// The request the window shows, if any.
std::optional<StripRequest>& pending_strip(gui::Context& ctx);
// Opens the window for the strip (a request already open is replaced).
void ask_strip(gui::Context& ctx, const model::Node& target, std::string source, strips::StripSetting strip);
// The start-up test of the window (TDL_STRIPLOAD): the strip of the first
// bus whose channel holds inserts, offered to the first track as
// "Vocal space". Nothing without such a bus or without a track.
void ask_bus_strip(app::App& a, gui::Context& ctx);
// The window, once a frame: does nothing without a request; "Load" (or
// Enter) applies the ticked parts as one undo step, "Cancel", Escape or the
// close button drop the request.
void strip_window(app::App& a, gui::Context& ctx, ui::Toolkit& kit);
// An insert's line in the window: "2. Echo  (Slap)" (the preset key's last
// part in brackets when it has one).
std::string strip_insert_label(std::size_t index, const insert::Insert& ins);

// ---- the strip menu
void copy_strip(app::App& a, gui::Context& ctx, const model::Node& node);
// The copied strip whole onto the channel (level, pan, routing and sends stay).
void paste_strip(app::App& a, gui::Context& ctx, const model::Node& node);
// Flat EQ, compressor off, no inserts, width 1, phase as it comes.
void reset_strip(app::App& a, gui::Context& ctx, const model::Node& node);
// A saved strip file: opens the window for it, or says on the status line
// that it could not be read (false).
bool ask_strip_file(app::App& a, gui::Context& ctx, const model::Node& node, const std::string& name, const std::string& path);

// ---- the insert menu
void copy_effect(app::App& a, gui::Context& ctx, const model::Node& node, std::uint64_t insert);
// Whether the copied effect is of the insert's kind (same display name).
bool can_paste_settings(gui::Context& ctx, const insert::Insert& ins);
void paste_settings(app::App& a, gui::Context& ctx, const model::Node& node, std::uint64_t insert);
void paste_effect_after(app::App& a, gui::Context& ctx, const model::Node& node, std::uint64_t insert);

// ---- the menus themselves, drawn into the popup or submenu the toolkit
// has open; true when an entry acted (the caller closes the menu).
// The strip menu: copy, paste, paste with a choice of parts, "Save channel
// strip…" (a save panel), "Load channel strip" (the saved strips, "Open
// file…" and "Show folder"), reset.
bool strip_menu(app::App& a, gui::Context& ctx, ui::Toolkit& kit, const theme::Theme& t, const model::Node& node);
// The effect part of an insert's menu: copy, paste settings, paste after,
// "Save effect settings…" and "Load effect settings".
bool insert_menu(app::App& a, gui::Context& ctx, ui::Toolkit& kit, const theme::Theme& t, const model::Node& node, std::uint64_t insert);

// ---- save and open panels of those menus: one at a time, kept in the
// context's memory; the desktop's chooser when `portal`, else our own.
struct FilePanel {
    enum class What : std::uint8_t { SaveStrip, SaveFx, OpenStrip };
    What what = What::SaveStrip;
    model::Node node;
    strips::StripSetting strip;  // SaveStrip: the strip as it was when asked
    strips::FxSetting fx;        // SaveFx: the effect as it was when asked
    ui::dialogs::Asked asked;
};
std::optional<FilePanel>& file_panel(gui::Context& ctx);
// "<name>.tdlstrip" in the channel strips folder (made first).
void ask_save_strip(app::App& a, gui::Context& ctx, const model::Node& node, bool portal);
// "<effect>.tdlfx" in the effect's folder (made first).
void ask_save_fx(app::App& a, gui::Context& ctx, const model::Node& node, std::uint64_t insert, bool portal);
// A strip from anywhere, starting in the channel strips folder.
void ask_open_strip(gui::Context& ctx, const model::Node& node, bool portal);
// The panel once a frame: what the user chose is written or read.
void file_panels(app::App& a, gui::Context& ctx, ui::Toolkit& kit, const theme::Theme& t);
// What a confirmed panel does. The strip or settings written to `path`
// (replacing a file there): the status line names the file, or says why it
// could not be written (false). A strip read from `path` opens the window
// that picks its parts, named by the file; one that does not read opens
// nothing and says nothing.
bool write_strip(app::App& a, const strips::StripSetting& s, const std::string& path);
bool write_fx(app::App& a, const strips::FxSetting& s, const std::string& path);
bool open_strip(gui::Context& ctx, const model::Node& node, const std::string& path);
// A saved setting onto the insert: only settings of the same kind of
// effect are taken (one undo step); false when nothing changed.
bool load_fx_file(app::App& a, const model::Node& node, std::uint64_t insert, const std::string& path);

}  // namespace mixer
