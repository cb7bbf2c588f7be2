/*
 * Carries firmware imports, bank file adds and message boxes from one frame to the next, with draw
 * as the pump. An import goes from a chooser or a drop to start, which hands it to a detached
 * thread; settle later takes the result out of the job's locked slot and writes it to the settings
 * and the track. Bank files pass through take_banks, settle_banks and apply_banks, waiting on
 * checks() instead of a job. The shared state sits in function-local statics without a lock, so it
 * belongs to one thread. draw has to run even while no window is open, or finished work stays
 * unapplied.
 */
#include "ui/instruments/gear/rom_window.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <thread>
#include <utility>

#include "edit/emu_record.hpp"
#include "edit/values.hpp"
#include "instruments/gear/banks.hpp"
#include "instruments/gear/record.hpp"
#include "instruments/hosted/kind.hpp"
#include "instruments/hosted/machines.hpp"
#include "kestrin/rom_info.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/instruments/gear/checks.hpp"
#include "ui/studio.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the child
// gets the same environment, which xdg-open needs to find the running desktop session.
extern char** environ;

namespace ui::emu {

namespace {

using rom_import::Target;

// Both pointers refer to string literals, so nothing is owned here. The address serves twice in
// draw: as the button's text and as the argument given to xdg-open.
struct Link {
    const char* label;
    const char* address;
};
// An empty `links` has a meaning: draw then prints a line about reading the firmware from one's
// own unit. The steps carry no numbers, since draw counts them from 1.
struct Help {
    std::vector<Link> links;
    std::vector<const char*> steps;
};

// The tables are built once, on the first call, and live until the program ends, so the returned
// reference can be kept. Kestrin and Kestirin have no case of their own and get the default table.
const Help& help(Target t) {
    static const Help virus{
        {{"Virus A, B, C, Classic, Rack and Indigo: Access's .mid OS updates (a free account at Access's web site is needed)",
          "https://www.access-music.de/support/downloads"},
         {"Virus TI, TI2, Snow and Polar: Access's Virus TI installer", "https://www.access-music.de/support/virus-ti"}},
        {"Virus A, B or C: import the .mid OS update for your model as it is. Or read the synth's 512 KB flash chip "
         "(29F040) with a flash programmer and import the .bin.",
         "Virus TI, TI2 or Snow: install the Virus TI software that matches your unit, then import the firmware .bin it "
         "installs."}};
    static const Help quillon{
        {{"Waldorf's microQ legacy page (the System download holds the OS update)", "https://waldorfmusic.com/en/legacy/microq"}},
        {"Import the OS update .mid as it is. A flash dump read from the unit's own chip works too."}};
    static const Help tarnfell{
        {},
        {"Clavia never released an OS update for the 2X (its final OS is 1.00). Read the unit's 512 KB flash chip with a "
         "flash programmer and import the .bin."}};
    static const Help kd{
        {{"Roland's JP-8000 OS 1.05 update (eight .mid files)", "https://www.roland.com/global/support/by_product/jp-8000/updates_drivers/"}},
        {"JP-8000: put Roland's eight update .mid files in one folder and import one of them (or all eight); the app joins "
         "them into the synth's flash image.",
         "JP-8080: Roland publishes nothing for it. Read the unit's 1 MB flash chip with a flash programmer and import the .bin."}};
    static const Help pelloria{
        {},
        {"The OS is on two 128 KB EPROMs on the main board. Read both with an EPROM programmer and import both files "
         "together; the app joins them.",
         "Waldorf's own Microwave II/XT OS update cannot be used on its own: it holds only half of the ROM (the wavetables "
         "are missing)."}};
    static const Help starwell{
        {},
        {"The keyboard's OS is on one 1 MB EPROM (27C801). Read it with an EPROM programmer and import the .bin. The "
         "emulator needs keyboard OS 2.0, not the rack OS.",
         "Novation's OS 2 update download installs on the hardware, but it is not the EPROM image the emulator needs."}};
    switch (t) {
        case Target::Quillon: return quillon;
        case Target::Tarnfell: return tarnfell;
        case Target::Kd7521: return kd;
        case Target::Pelloria: return pelloria;
        case Target::Starwell: return starwell;
        default: return virus;
    }
}

// Starts `xdg-open` with one argument, not waited for (a failure is ignored).
void open_with_desktop(const std::string& what) {
    // The argument list must end in a null pointer. The casts only satisfy the C signature, as the
    // strings are not written to. No shell is involved, so a path with spaces or quotes arrives as
    // one argument.
    std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(what.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns its error code directly and does not set errno. On failure there is no
    // child and `pid` means nothing, so the waiting thread must not be started.
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) return;
    // reaped off the GUI thread
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

// Picks the first that exists: HOME/Downloads, then HOME, then an empty string when HOME is unset.
// With HOME=/home/me and no Downloads directory the result is /home/me. The error_code overload
// keeps an unreadable path from throwing.
std::string start_folder() {
    const char* home = std::getenv("HOME");
    if (!home) return {};
    std::error_code ec;
    const std::filesystem::path d = std::filesystem::path(home) / "Downloads";
    return std::filesystem::is_directory(d, ec) ? d.string() : std::string(home);
}

const gui::Rgba RED{235, 95, 85, 255};
const gui::Rgba GREEN{110, 210, 120, 255};

}  // namespace

// Returned by reference, so callers switch it by assignment. It is read when a chooser is asked
// for, so a change affects the next chooser and not one already open.
bool& use_desktop_chooser() {
    static bool desktop = false;
    return desktop;
}

// The reference stays valid for the whole run, but what the optional holds does not: open and
// closing the window destroy it, along with any reference into the ImportWindow.
std::optional<ImportWindow>& window() {
    static std::optional<ImportWindow> w;
    return w;
}

std::vector<Running>& running() {
    static std::vector<Running> r;
    return r;
}

// A job started from the earlier window stays in running() and is still applied by settle. The new
// window begins with a null `job`, which matches no running one, so the old outcome is not shown
// in it.
void open(std::optional<std::uint64_t> track, Target target) {
    window().reset();
    ImportWindow w;
    w.track = track;
    w.target = target;
    window() = std::move(w);
}

// The comparison is exact and case-sensitive: "kestrin" gives Target::Kestrin, while "Kestrin"
// gives none.
std::optional<Target> target_named(std::string_view name) {
    static constexpr std::pair<std::string_view, Target> NAMES[] = {
        {"quillon", Target::Quillon}, {"tarnfell", Target::Tarnfell}, {"kd7521", Target::Kd7521},
        {"pelloria", Target::Pelloria}, {"starwell", Target::Starwell}, {"kestrin", Target::Kestrin},
        {"kestirin", Target::Kestirin},
    };
    for (const auto& [n, t] : NAMES)
        if (n == name) return t;
    return std::nullopt;
}

void ask_for_rom(app::App& a, const app::KindEntry& kind) {
    // The request is cleared before anything is checked. Left in place, a request that leads to no
    // window would still be there when the next track is added, and could open a window for the
    // wrong track.
    const auto id = std::exchange(a.session.rom_request, std::nullopt);
    if (!id || !kind.machine) return;
    if (const auto target = target_named(instrument::machine_key(*kind.machine))) open(*id, *target);
}

// Null is accepted, so the result of an environment lookup can be passed straight in. With no
// track set, settle changes only the emulator's default ROM.
void open_scripted(const char* name) {
    if (!name) return;
    if (const auto t = target_named(name)) open(std::nullopt, *t);
}

bool start(app::App& a, const std::vector<std::string>& paths) {
    auto& w = window();
    // These checks come before any change, so a false return leaves the window and the running
    // list as they were. Callers may therefore call this freely and ignore the result.
    if (!w || w->job || !a.settings.rom_ack || paths.empty()) return false;
    // The window, running() and the thread each hold a share. Closing the window, or settling the
    // job while the thread is just finishing, thus can't free the mutex under another holder.
    auto job = std::make_shared<Job>();
    // Written before the thread exists and not changed afterwards, so draw may read it without the
    // lock. With several files only the first one's name is shown.
    job->name = rom_import::file_name(paths.front());
    w->job = job;
    running().push_back({job, w->track});
    // Everything is captured by value, because the window may be closed or replaced and the
    // caller's vector gone while the import runs.
    std::thread([job, target = w->target, paths] {
        // The import runs before the lock is taken. Holding the lock during it would make settle,
        // and with it the GUI, wait until the import ended.
        rom_import::Result r = rom_import::import(target, paths);
        const std::lock_guard<std::mutex> hold(job->lock);
        job->result = std::move(r);
    }).detach();
    return true;
}

bool take_drops(app::App& a, const std::vector<gui::Drop>& drops) {
    if (!window()) return false;
    std::vector<std::string> paths;
    // All drops are joined into one list for a single import. One call of start per drop would
    // lose every drop after the first, since start refuses while a job is running.
    for (const auto& d : drops) paths.insert(paths.end(), d.paths.begin(), d.paths.end());
    if (!paths.empty()) start(a, paths);
    return true;
}

// The callback keeps a reference to `a`, so the App must stay at the same address for as long as
// its session can call it.
void remember_roms(app::App& a) {
    a.session.rom_for_machine = [&a](const instrument::Machine& m) {
        if (m.kind == &instrument::gear_kind)
            return instrument::machine_rom(m, a.settings.gear_roms, [&a](const std::string& key, const std::string& path) {
                a.set_gear_rom(key, path);
            });
        if (m.kind != &instrument::kestrin_kind) return instrument::machine_rom(m);
        const bool ti = std::string_view(m.model) == "KesTIrin";
        // A reference into the settings, not a copy: assigning to `kept` further down changes the
        // remembered path itself.
        std::string& kept = ti ? a.settings.kestirin_rom : a.settings.kestrin_rom;
        if (!kept.empty()) {
            // The remembered file is examined again on each call, as it may have been moved or
            // replaced since. The two models differ in their test: one asks is_ti, the other needs
            // rom_info to yield a RomInfo and not its other alternative.
            const bool usable = ti ? kestrin::is_ti(kept)
                                   : std::holds_alternative<std::shared_ptr<const kestrin::RomInfo>>(kestrin::rom_info(kept));
            if (usable) return kept;
        }
        std::string found = instrument::machine_rom(m);
        // An empty search result is returned but not stored. A path on a drive that is unplugged
        // for now is therefore kept, and tried again for the next track.
        if (!found.empty()) kept = found;
        return found;
    };
}

bool settle(app::App& a) {
    bool arrived = false;
    auto& jobs = running();
    // The loop has no step of its own: an unfinished job advances the iterator, a finished one is
    // erased and erase returns the next position. Advancing after an erase as well would skip a
    // job.
    for (auto it = jobs.begin(); it != jobs.end();) {
        std::optional<rom_import::Result> r;
        {
            const std::lock_guard<std::mutex> hold(it->job->lock);
            // Only the move happens under the lock. A job with no result yet yields an empty
            // optional and is looked at again later; a finished one is left moved-from, which is
            // harmless because it is erased in this same pass.
            r = std::move(it->job->result);
        }
        if (!r) {
            ++it;
            continue;
        }
        arrived = true;
        // The other alternative is an error text. It changes no setting and no track, but still
        // counts as arrived and is still handed to the window.
        if (const auto* ok = std::get_if<rom_import::Imported>(&*r)) {
            forget_rom(ok->path);  // a file at this path may have been checked before
            switch (ok->target) {
                case Target::Kestrin: a.settings.kestrin_rom = ok->path; break;
                case Target::Kestirin: a.settings.kestirin_rom = ok->path; break;
                default: {
                    // For the remaining targets the enum value doubles as the index into GEARS, so
                    // the order of the two must agree. The settings key is that entry's json_name
                    // in lower case.
                    std::string key = gear::GEARS[static_cast<std::size_t>(ok->target)].json_name;
                    // tolower is undefined for negative values other than EOF, and a plain char
                    // may be negative, hence the cast to unsigned char first.
                    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    a.set_gear_rom(key, ok->path);
                }
            }
            if (it->track) app::set_emulator_rom(a.session, *it->track, static_cast<std::uint8_t>(ok->target), ok->path);
        }
        // The window shows the outcome when it is still the one the import
        // was started from; one closed meanwhile shows nothing.
        auto& w = window();
        if (w && w->job == it->job) {
            w->job.reset();
            // This move empties `r`, which `ok` points into, so it has to stay after the settings
            // and the track have been updated.
            w->result = std::move(*r);
        }
        it = jobs.erase(it);
    }
    return arrived;
}

// Gives one line for a failure and two for a success, never none, so draw can read the first
// without checking. The full stop is added here: an error text "no ROM found" must come without
// its own.
std::vector<std::string> result_lines(const rom_import::Result& r) {
    if (const auto* e = std::get_if<std::string>(&r)) return {"\u2717 " + *e + "."};
    const auto& ok = std::get<rom_import::Imported>(r);
    if (ok.known) return {"\u2713 " + ok.note + " detected and installed.", ok.path};
    return {"\u2713 Installed. The emulator reads it (" + ok.note +
                "), but this exact version is not in the app's list of known firmware.",
            ok.path};
}

std::optional<BankChooser>& bank_chooser() {
    static std::optional<BankChooser> c;
    return c;
}

void add_banks(std::uint64_t track, std::uint8_t kind) {
    if (bank_chooser()) return;  // one chooser at a time: the desktop's is not modal
    // Values above 4 are taken as 4 before the cast, so a kind of 7 looks up the same title as 4.
    const auto k = static_cast<gear::Gear>(std::min<std::uint8_t>(kind, 4));
    dialogs::FileRequest req;
    req.mode = dialogs::FileRequest::Mode::OpenMany;
    req.title = std::string("Add ") + gear::info(k).shown + " bank files";
    req.ok = "Add";
    req.folder = start_folder();
    // the desktop's chooser matches names case by case
    req.kinds = {{"Bank", {"syx", "SYX", "mid", "MID"}}};
    bank_chooser().emplace(BankChooser{track, kind, dialogs::ask(std::move(req), use_desktop_chooser(), {})});
}

namespace {

// `counts` runs parallel to add.paths: counts[i] is the number of patches found in paths[i].
// settle_banks calls this only once it has a count for every path.
void apply_banks(app::App& a, const BankAdd& add, const std::vector<std::size_t>& counts) {
    // The track is looked up afresh because frames may have passed since the files were chosen. It
    // may have been deleted or given another instrument, and then the add is dropped.
    const model::Track* t = a.project.track(add.track);
    if (!t || !t->instrument || t->instrument->kind() != instrument::gear_kind.name) return;
    const gear::ReadResult r = gear::read_params(t->instrument->data.settings);
    if (!r.params) return;
    std::vector<std::string> files = r.params->files;
    bool added = false;
    for (std::size_t i = 0; i < add.paths.size(); ++i) {
        const std::string& p = add.paths[i];
        // `files` grows inside the loop, so this catches a path already in the record as well as
        // one that occurs twice in the same add.
        if (std::find(files.begin(), files.end(), p) != files.end()) continue;
        // A file without patches gets a message box and is passed over; the others of the same add
        // still go in.
        if (counts[i] == 0) {
            tell(gear::info(static_cast<gear::Gear>(std::min<std::uint8_t>(add.kind, 4))).shown,
                 rom_import::file_name(p) + " has no " + rom_import::info(static_cast<Target>(add.kind)).hardware +
                     " patches in it.");
            continue;
        }
        files.push_back(p);
        added = true;
    }
    if (!added) {
        // The status is cleared only while it still holds the reading notice, so that a text set
        // by something else in the meantime stays visible.
        if (a.status == "Reading the bank files\u2026") a.status.clear();
        return;
    }
    // Starts from a copy of the current parameters and replaces just the file list, so the track's
    // other settings survive the add.
    gear::GearParams next = *r.params;
    next.files = std::move(files);
    app::set_emulator_settings(a.session, add.track, gear::to_value(next), true);
    if (a.status == "Reading the bank files\u2026") a.status.clear();
}

}  // namespace

std::vector<BankAdd>& bank_adds() {
    static std::vector<BankAdd> b;
    return b;
}

void take_banks(app::App& a, std::uint64_t track, std::uint8_t kind, const std::vector<std::string>& paths) {
    bank_adds().push_back(BankAdd{track, std::min<std::uint8_t>(kind, 4), paths});
    // The counts may be known already. The add is then applied at once, and the reading notice
    // never appears.
    if (!settle_banks(a)) a.status = "Reading the bank files\u2026";
}

bool settle_banks(app::App& a) {
    bool applied = false;
    auto& adds = bank_adds();
    // Strictly first in, first out: an add whose files are not all read holds back those behind
    // it, which keeps the banks in the order they were chosen.
    while (!adds.empty()) {
        // Collected anew on each call. Nothing is kept from a pass that stopped halfway, since
        // files already read answer again.
        std::vector<std::size_t> counts;
        for (const auto& p : adds.front().paths) {
            const auto n = checks().banks.find(key(adds.front().kind, p), a.wake_frame);
            if (!n) return applied;  // a later frame looks again
            counts.push_back(*n);
        }
        const BankAdd add = std::move(adds.front());
        adds.erase(adds.begin());
        apply_banks(a, add, counts);
        applied = true;
    }
    return applied;
}

std::vector<Message>& messages() {
    static std::vector<Message> m;
    return m;
}

// Messages are queued and not merged: two refused bank files give two boxes, one after the other.
void tell(std::string title, std::string text) { messages().push_back({std::move(title), std::move(text)}); }

void draw(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t, bool dragging) {
    const gui::Rgba text_colour = theme::grey(t, 8);
    if (auto& m = messages(); !m.empty()) {
        // one box at a time, the next once OK (or the close box) took the first
        bool open = true, ok = false;
        if (kit.begin_modal("emu-message", 380, m.front().title, open)) {
            kit.text(m.front().text, 12, &text_colour);
            kit.space(6);
            ok = kit.button("OK");
            kit.end_modal(ok);
        }
        // Erased only after the modal has ended, as the box draws from the front message's
        // strings. At most one message goes per frame.
        if (ok || !open) m.erase(m.begin());
    }
    if (auto& b = bank_chooser()) {
        std::vector<std::string> chosen;
        const dialogs::Outcome o = dialogs::poll(b->chooser, kit, t, chosen);
        if (o == dialogs::Outcome::Chosen) take_banks(a, b->track, b->kind, chosen);
        // Any outcome but Open ends the chooser. The reset comes last because take_banks still
        // reads the track and kind from it.
        if (o != dialogs::Outcome::Open) b.reset();
    }
    // Both calls stand before the early return for a closed window, and before the window is
    // drawn, so a result that arrives now is shown in this same frame.
    settle_banks(a);
    settle(a);  // an import started from a window closed meanwhile is applied too
    auto& w = window();
    if (!w) return;
    const rom_import::TargetInfo& info = rom_import::info(w->target);
    const gui::Rgba muted = theme::grey(t, 9), faint = theme::grey(t, 10), text = theme::grey(t, 8);
    bool open = true;
    bool choose = false;
    // In Dear ImGui's label syntax only the part from ### on forms the window's identity. The
    // title can thus change with the emulator while the window keeps its place.
    if (kit.begin_window(std::string("Import ROM: ") + info.emulator + "###import-rom", 520, open, false)) {
        kit.text(std::string(info.emulator) + " emulates the " + info.hardware +
                     ". It runs that synth's original firmware, which is not included with Tundrel Studio Pro and is never "
                     "downloaded by it.",
                 12, &text);
        kit.space(4);
        kit.text(std::string("You need ") + info.needs + ".", 11, &muted);
        kit.space(6);
        kit.checkbox("##rom-ack", a.settings.rom_ack,
                     "The firmware I import comes from a unit I own, or from the manufacturer's own update for it.", 11.5f,
                     &text);
        kit.space(6);
        // Read after the checkbox, so a tick made in this frame already enables the buttons below
        // it.
        const bool ack = a.settings.rom_ack;
        const bool busy = w->job != nullptr;
        const std::string prompt = !ack ? "Tick the box above first"
                                   : busy ? "Checking " + w->job->name + "\u2026"
                                          : "Drop the ROM file here";
        const gui::Rgba outline = ack && dragging ? theme::accent(t) : theme::grey(t, 11);
        // This area is only painted. Dropped files come in through take_drops, which doesn't look
        // at where they landed.
        kit.painted(
            "rom-drop", {520, 64},
            [&](const gui::Painter& p, const gui::Rect& r, bool) {
                p.rect_stroke(r, gui::Corners::same(6), {1.5f, outline});
                const studio::Canvas cv{p, ctx, t};
                studio::text(cv, r.center(), {studio::HAlign::Center, studio::VAlign::Center}, prompt, "proportional", 13,
                             ack ? text : muted);
            },
            {});
        kit.space(4);
        if (kit.button("Choose file\u2026", ack && !busy)) choose = true;
        kit.same_line();
        if (kit.button("Show ROM folder", ack)) {
            const std::string dir = rom_import::dest_dir(w->target);
            std::error_code ec;
            // The folder may not exist before the first import, so it is created first. A failure
            // is ignored, and the path is opened regardless.
            std::filesystem::create_directories(dir, ec);
            open_with_desktop(dir);
        }
        // While an import runs, the outcome of the one before is hidden, not deleted; settle
        // overwrites it when the new one ends.
        if (w->result && !busy) {
            kit.space(6);
            const auto lines = result_lines(*w->result);
            const bool good = std::holds_alternative<rom_import::Imported>(*w->result);
            kit.text(lines[0], 12, good ? &GREEN : &RED);
            if (lines.size() > 1) kit.text(lines[1], 10, &faint);
        }
        kit.space(6);
        kit.separator();
        kit.text("Where to get it", 12, &text);
        const Help& h = help(w->target);
        if (h.links.empty())
            kit.text("No official download works on its own here. Read the firmware from your own unit:", 11, &muted);
        for (const Link& l : h.links) {
            kit.text(l.label, 11, &text);
            if (kit.small_button(l.address)) open_with_desktop(l.address);
        }
        for (std::size_t i = 0; i < h.steps.size(); ++i) kit.text(std::to_string(i + 1) + ". " + h.steps[i], 11, &text);
        kit.space(4);
        kit.text("Known versions are recognised by their SHA-256 checksum; the app keeps only the checksums, never the files.",
                 10, &faint);
    }
    // Outside the `if`, because Dear ImGui wants a window ended even when its begin call reports
    // nothing to draw. A modal differs: it is ended only if it was begun.
    kit.end_window();
    if (!open) {
        // Destroys the ImportWindow, so the return is needed: everything below reads through `w`.
        // A running job lives on in running().
        w.reset();
        return;
    }
    if (choose && a.settings.rom_ack && !w->job && !w->chooser) {  // one chooser at a time
        dialogs::FileRequest req;
        // These two ROMs can be spread over several files, which have to reach a single import
        // together, so their chooser allows more than one.
        const bool many = w->target == Target::Kd7521 || w->target == Target::Pelloria;
        req.mode = many ? dialogs::FileRequest::Mode::OpenMany : dialogs::FileRequest::Mode::Open;
        req.title = std::string("Choose your ") + info.hardware + " firmware";
        req.ok = "Import";
        req.folder = start_folder();
        req.kinds = {{"ROM or OS update", {"bin", "BIN", "mid", "MID", "rom", "ROM"}}};
        w->chooser = dialogs::ask(std::move(req), use_desktop_chooser(), {});
    }
    if (w->chooser) {
        std::vector<std::string> chosen;
        const dialogs::Outcome o = dialogs::poll(*w->chooser, kit, t, chosen);
        if (o != dialogs::Outcome::Open) w->chooser.reset();
        // start checks the box and the job again. If the box was unticked, or a drop began an
        // import while the chooser was open, the choice is discarded.
        if (o == dialogs::Outcome::Chosen) start(a, chosen);
    }
}

}  // namespace ui::emu
