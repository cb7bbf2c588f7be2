// The "Import ROM" window of the emulated synthesizers: what firmware the
// emulator needs and where to get it, the owner's confirmation, the file
// by our own chooser or dropped on the application, and the outcome of the
// import in one sentence; and the emulators' message boxes. The import
// runs on a thread of its own while the
// window says what it is checking; its result is picked up by a later frame
// (never waited for), made the emulator's default ROM and given to the
// track whose editor opened the window, as one undo step.
//
// GUI thread only; the import thread shares only its result slot. Allocates.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "kestrin/rom_import.hpp"
#include "ui/dialogs/chooser.hpp"
#include "ui/dialogs/file_dialog.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace ui::emu {

// An import under way: the file it checks, and its result once it ended.
struct Job {
    std::string name;
    std::mutex lock;
    std::optional<rom_import::Result> result;
};

struct ImportWindow {
    std::optional<std::uint64_t> track;  // the track whose editor opened it
    rom_import::Target target = rom_import::Target::Kestrin;
    std::optional<rom_import::Result> result;  // the last import's outcome
    std::shared_ptr<Job> job;                  // the import under way
    std::optional<dialogs::Asked> chooser;     // "Choose file…" while it is asked
};

// Whether the ROM and bank file choosers ask the desktop's chooser first
// (false: ours at once, as tests and scripted runs want). GUI thread.
bool& use_desktop_chooser();

// The window while it is open (the application's one; GUI thread).
std::optional<ImportWindow>& window();

// Opens the window for a track's emulator, dropping any window open before.
void open(std::optional<std::uint64_t> track, rom_import::Target target);

// A track of `kind` was just added (from the Track menu, the "+ Track" menu,
// the live screen's layer menu or "Duplicate with new instrument"): when it
// is an emulated machine that found no ROM, the window opens for its
// emulator and that track. The session's request is taken either way.
void ask_for_rom(app::App& a, const app::KindEntry& kind);

// The emulator a start-up switch names: "quillon", "tarnfell", "kd7521",
// "pelloria", "starwell", "kestrin" or "kestirin"; none for any other text.
std::optional<rom_import::Target> target_named(std::string_view name);
// The start-up switch TDL_ROMIMPORT: the window opened, for no track, for the
// emulator it names; nothing for a value that names none.
void open_scripted(const char* name);

// Starts importing `paths` for the open window (nothing while an import
// runs, the owner's box is not ticked or no window is open). True when
// started.
bool start(app::App& a, const std::vector<std::string>& paths);

// Files dropped on the application: taken by the open window (imported when
// the box is ticked, else discarded). False when no window is open: the
// drops are the other views'.
bool take_drops(app::App& a, const std::vector<gui::Drop>& drops);

// Makes new emulator tracks of the application start with the ROM its
// settings remember for their emulator (for the Virus, its family) when that
// ROM is still usable, else with the first usable one of the user's folders,
// which the settings then remember.
void remember_roms(app::App& a);

// The imports under way, each with the track whose editor opened the window
// it was started from: a window closed before its import ends leaves the
// import here, so that what was installed is still applied.
struct Running {
    std::shared_ptr<Job> job;
    std::optional<std::uint64_t> track;
};
std::vector<Running>& running();

// Applies the finished imports: picks up each result, drops what was known
// about a file at its path, makes the ROM its emulator's default and gives
// it to the track that opened the window; the window, when it is still the
// one the import came from, shows the outcome. True when a result arrived
// in this call.
bool settle(app::App& a);

// "Add bank…" of a library emulator's editor: the chooser of bank files
// for the track, while it is open (GUI thread).
struct BankChooser {
    std::uint64_t track = 0;
    std::uint8_t kind = 0;  // `gear::Gear`
    dialogs::Asked chooser;
};
std::optional<BankChooser>& bank_chooser();
void add_banks(std::uint64_t track, std::uint8_t kind);
// Adds chosen bank files to the track's record once the checks' worker has
// read them (`settle_banks`, called by `draw`, applies the add): a file
// already listed is skipped, one without patches of the kind is refused on
// the status line; one undo step when any was added.
void take_banks(app::App& a, std::uint64_t track, std::uint8_t kind, const std::vector<std::string>& paths);
// The adds waiting for their files to be read, in the order chosen.
struct BankAdd {
    std::uint64_t track = 0;
    std::uint8_t kind = 0;
    std::vector<std::string> paths;
};
std::vector<BankAdd>& bank_adds();
// Applies the waiting adds whose files have all been read, in order. True
// when any was applied (or dropped, its track gone) in this call.
bool settle_banks(app::App& a);

// A message box of the emulators' editors and bank files: titled with the
// emulator's name, one sentence and OK. Those waiting to be shown, in the
// order they came; `draw` shows the first until OK takes it (GUI thread).
struct Message {
    std::string title, text;
    bool operator==(const Message&) const = default;
};
std::vector<Message>& messages();
void tell(std::string title, std::string text);

// Draws the open window and the first message box, and acts on them; `dragging` says files are being
// dragged over the application.
void draw(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t, bool dragging = false);

// The window's lines for a result (the mark and sentence, and the installed
// path for a success).
std::vector<std::string> result_lines(const rom_import::Result& r);

}  // namespace ui::emu
