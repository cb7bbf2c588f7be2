#include "ui/instruments/gear/editors.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>

#include "edit/emu_record.hpp"
#include "edit/values.hpp"
#include "fx/dynamics/opto.hpp"
#include "instruments/gear/banks.hpp"
#include "instruments/gear/library.hpp"
#include "instruments/gear/patch_library.hpp"
#include "instruments/gear/user_patches.hpp"
#include "instruments/gear/zorerodov_params.hpp"
#include "instruments/hosted/kind.hpp"
#include "kestrin/rom_import.hpp"
#include "ui/fx/panels.hpp"
#include "ui/instruments/gear/browser.hpp"
#include "ui/instruments/gear/checks.hpp"
#include "ui/instruments/gear/gear_panel.hpp"
#include "ui/instruments/gear/hw_layouts.hpp"
#include "ui/instruments/gear/rom_window.hpp"
#include "ui/instruments/gear/sound.hpp"
#include "ui/instruments/library.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/sound_menu.hpp"
#include "ui/kit/text.hpp"
#include "ui/studio.hpp"

namespace {

using gui::Rgba;

using gear_ui::wrapped;

// What an editor shows while its ROM is being checked.
const char* const CHECKING = "Checking the ROM\u2026";

Rgba shade(int level) { return theme::shade(device::plain_theme(), level); }

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The name shown for program `program` of a bank: its own, or its number.
std::string program_name(const std::string& name, std::uint32_t program) {
    if (!name.empty()) return name;
    char b[24];
    std::snprintf(b, sizeof b, "Program %03u", program + 1);
    return b;
}

// The output level as the header's field edits it: dragged in tenths of a
// dB or typed, changed while the drag moves it, ended in the frame the drag
// or the typing ends with the level somewhere else than where it began.
struct Level {
    float db = 0;
    bool changed = false, ended = false;
    bool text_colour = false;  // the label in the theme's text colour (else its muted grey)
    double was = 0;            // the record's level before this frame
    explicit Level(double gain, bool text_colour_ = false) : db(float(gain)), text_colour(text_colour_), was(gain) {}
    // the value kept: whole tenths, without the float's rounding noise
    double kept() const { return std::round(double(db) * 10.0) / 10.0; }
};

// The level's text as shown and typed: one decimal and " dB".
std::string level_text(float v) {
    char b[24];
    std::snprintf(b, sizeof b, "%.1f dB", v);
    return b;
}

// The header's output level: "Level" and a field dragged from -36 to +12
// dB, a tenth of a dB a point, or typed.
void level_field(gui::Ui& row, gui::Id level_key, Level& level) {
    // the label centred on the field's height
    gui::Style keep = row.style();
    row.style().text_size = 10.5f;
    const gui::Vec2 size = row.text_size("Level");
    const gui::Rect at = row.allocate_space({size.x, 20.0f});
    row.text_at({at.min.x, at.center().y - size.y / 2}, "Level",
                level.text_colour ? keep.text : theme::grey(device::plain_theme(), 9));
    row.style() = keep;
    level.changed = device::drag_value(row, level_key, level.db, -36.0f, 12.0f, 0.1f, level_text, 84, &level.ended,
                                       [](std::string_view t) { return device::read_number(t, "dB"); });
    // Where the gesture began, from its first change to its end: one that
    // ends there (dragged back, or the same value typed) is no edit.
    std::optional<double>& from = row.ctx().data<std::optional<double>>(level_key.with("gesture-from"));
    if (level.changed && !from) from = std::round(level.was * 10.0) / 10.0;
    if (level.ended) {
        level.ended = from && *from != level.kept();
        from.reset();
    }
}

// A user patch's edits as a Virus record keeps them: the Virus's controllers only.
std::vector<kestrin::Edit> user_edits(const emu_lib::UserPatch& p) {
    std::vector<kestrin::Edit> edits;
    for (const gear::Edit& e : p.edits)
        if (e.index < 128) edits.push_back({std::uint8_t(e.index), e.value});
    kestrin::tidy_edits(edits);
    return edits;
}

// Whether the patch bar shows the patch in use as edited: knobs turned away
// from the user patch in use (its own edits, as a load takes them, are no
// change), or any knob turned on a factory or ROM program. While the user
// patches are first being read there is nothing to compare with, and the
// patch is not marked.
template <class Edits, class Taken>
bool shows_edited(app::App& a, const std::string& word, const std::string& user, const Edits& edits, Taken&& taken) {
    if (user.empty()) return !edits.empty();
    if (!ui::emu::checks().user_patches.find(word, a.wake_frame)) return false;
    const auto current = ui::emu::user_patch(word, user, a.wake_frame);
    return current ? edits != taken(current->patch) : !edits.empty();
}

// The factory key of (`bank`, `program`) among banks named `names`.
std::string factory_key(const std::vector<std::string>& names, std::uint32_t bank, std::uint32_t program) {
    const auto labels = emu_lib::bank_cats(names);
    return bank < labels.size() ? "f/" + labels[bank] + "/" + std::to_string(program) : std::string();
}

// A change of the user's patches asked for from a track's editor, waiting
// for its outcome from the checks' worker.
struct Pending {
    std::string job;
    ui::emu::PatchChange::Op op;
    std::string old_key, name;
    std::optional<gear::Patch> base;  // a library emulator's saved patch: what the record then plays
};

std::vector<Pending>& pending(gui::Context& ctx, std::uint64_t track) {
    return ctx.data<std::vector<Pending>>(device::key(track, "emu-patch-jobs"));
}

void ask(app::App& a, gui::Context& ctx, std::uint64_t track, ui::emu::PatchChange c, std::optional<gear::Patch> base = {}) {
    Pending p{{}, c.op, c.key, c.op == ui::emu::PatchChange::Op::Save ? c.patch.name : c.name, std::move(base)};
    p.job = ui::emu::ask_patch_change(std::move(c), a.wake_frame);
    pending(ctx, track).push_back(std::move(p));
}

// The outcomes that came in: a failed save or rename goes to a message box
// titled `shown` (the emulator's name), a failed delete to the status line,
// a success to `done` with the patch's new key.
template <class F>
void take_outcomes(app::App& a, gui::Context& ctx, std::uint64_t track, const std::string& shown, F&& done) {
    auto& list = pending(ctx, track);
    for (std::size_t i = 0; i < list.size();) {
        const auto out = ui::emu::checks().patch_changes.find(list[i].job, a.wake_frame);
        if (!out) {
            ++i;
            continue;
        }
        const Pending p = list[i];
        list.erase(list.begin() + std::ptrdiff_t(i));
        ui::emu::checks().patch_changes.forget(p.job);
        using Op = ui::emu::PatchChange::Op;
        if (out->index() == 1 && p.op == Op::Remove)
            a.status = "Could not delete the patch: " + std::get<1>(*out);
        else if (out->index() == 1)
            ui::emu::tell(shown, std::string(p.op == Op::Save ? "Could not save the patch: " : "Could not rename the patch: ") +
                                     std::get<1>(*out));
        else
            done(p, std::get<0>(*out));
    }
}

// The rename, move and delete asked for in a browser's entry menu.
void ask_entry_edits(app::App& a, gui::Context& ctx, std::uint64_t track, const std::string& word,
                     const ui::emu::EntryEdit& edit) {
    if (edit.rename) {
        ui::emu::PatchChange c;
        c.op = ui::emu::PatchChange::Op::Rename;
        c.word = word;
        std::tie(c.key, c.name, c.cat) = *edit.rename;
        ask(a, ctx, track, std::move(c));
    }
    if (edit.remove) {
        ui::emu::PatchChange c;
        c.op = ui::emu::PatchChange::Op::Remove;
        c.word = word;
        c.path = *edit.remove;
        ask(a, ctx, track, std::move(c));
    }
}


// The patch bar's height: its keys and name plate.
constexpr float BAR_HEIGHT = 40;

// A header's extras: the patch bar (when `bar` is set), then `rest` (the
// level and the buttons) centred on the bar's height beside it, or on a
// line of its own under the bar when the two do not fit the header's width
// side by side (a narrow window, a large interface size). The widths are
// the ones drawn the frame before, kept under `key`.
void bar_and_rest(gui::Ui& row, gui::Id key, const std::function<void(gui::Ui&)>& bar,
                  const std::function<void(gui::Ui&)>& rest) {
    gui::Context& ctx = row.ctx();
    gui::Vec2& widths = ctx.data<gui::Vec2>(key.with("bar-and-rest"));
    // the width to the row's end or to the visible part's, inside a page
    // that scrolls sideways
    const gui::Painter& pa = row.painter();
    const float room = std::min(row.available().x, pa.transform().invert(pa.clip().max).x - row.cursor().x);
    auto beside = [&] { return widths.x <= 0 || widths.x + 8 + widths.y <= room; };
    const bool was_beside = beside();
    if (!bar) {
        widths.y = row.horizontal(rest).width();
    } else if (was_beside) {
        const float x0 = row.cursor().x;
        bar(row);
        widths.x = row.cursor().x - x0;
        row.add_space(8);
        row.vertical([&](gui::Ui& col) {
            col.add_space(BAR_HEIGHT / 2 - 11);
            widths.y = col.horizontal(rest).width();
        });
    } else {
        row.vertical([&](gui::Ui& col) {
            widths.x = col.horizontal(bar).width();
            widths.y = col.horizontal(rest).width();
        });
    }
    // another frame only when the rest is to move beside or under the bar
    if (bar && beside() != was_beside) ctx.request_repaint();
}

// The categories the patch bar's save form offers, in order.
constexpr const char* SAVE_CATEGORIES[] = {"Bass", "Lead", "Pad",      "Keys", "Pluck", "Strings", "Brass",
                                           "Bells", "Arp", "Sequence", "FX",   "Drums", "Other"};

// The menu of one of the user's patches in the browser: its typed name kept
// under "emu-rename" and the patch's key, "Move to" over the patch categories.
const sound_menu::Kind& patch_menu() {
    static const sound_menu::Kind K{"emu-rename", emu_lib::categories()};
    return K;
}

// The browser's menu of one of the user's patches, its rename or move left
// in `rename`; a menu just opened (not drawn in the last frame) is typed
// into at once. Which menu was drawn last is kept under `shown_id`.
instrument_ui::EntryMenu entry_menu(gui::Id shown_id, sound_menu::Cell& rename) {
    return [shown_id, &rename](gui::Ui& m, const patchlib::Entry& e) {
        struct Shown {
            std::string key;
            std::uint64_t pass = 0;
        };
        gui::Context& ctx = m.ctx();
        Shown& shown = ctx.data<Shown>(shown_id);
        if (shown.key != e.key || shown.pass + 1 < ctx.pass()) ctx.focus(m.id().with("sound-name/" + e.key));
        shown = {e.key, ctx.pass()};
        return sound_menu::menu(m, patch_menu(), e, rename);
    };
}

// The category a save starts from: the current user patch's, else "Other".
std::string save_category(const std::string& user) {
    if (user.rfind("u/", 0) == 0)
        if (const auto cut = user.find('/', 2); cut != std::string::npos) return user.substr(2, cut - 2);
    return "Other";
}

}  // namespace

// ------------------------------------------------------------ library emulators

namespace gear_ui {

namespace {

struct Kind {
    const char* name;
    char badge;
    const char* hardware;
    Rgba accent;
    bool add_bank;
    const char* no_patches;
};

const Kind& kind_of(gear::Gear g) {
    static const std::array<Kind, 5> KINDS{{
        {"Quillon", 'Q', "Waldorf microQ", {90, 180, 255, 255}, true,
         "The microQ keeps its sounds in memory that starts empty. Add a bank file (the factory set as .mid or .syx) and "
         "its singles appear here."},
        {"Tarn Fell 2x", 'T', "Clavia Nord Lead 2x", {226, 50, 56, 255}, true,
         "The Nord Lead 2x keeps its programs in memory that starts empty. Add bank files (the factory library .syx) and "
         "their programs appear here."},
        {"KD-7521", 'K', "Roland JP-8000 / JP-8080", {255, 170, 60, 255}, false,
         "This ROM has no preset table (a JP-8080 flash dump keeps its patches elsewhere). Notes still play the current "
         "patch."},
        {"Pelloria", 'P', "Waldorf Microwave II / XT", {120, 220, 160, 255}, true,
         "The Microwave's own sounds could not be read from it. Add a bank file (.syx or .mid of singles) and its sounds "
         "appear here."},
        {"Starwell II", 'S', "Novation Zorerodov II", {236, 40, 140, 255}, false,
         "No program names were found in this ROM. Notes still play the current program."},
    }};
    return KINDS[std::min<std::size_t>(static_cast<std::size_t>(g), 4)];
}

// The frame's tagline: the hardware the kind emulates and how.
std::string tagline_of(gear::Gear g) {
    return std::string(kind_of(g).hardware) + (g == gear::Gear::Starwell
                                                   ? " \u00B7 nine-DSP emulation on Ozmirel's DSP56300 core"
                                                   : " \u00B7 emulated by Ozmirel");
}

// The emulator's word on a ROM, found on the checks' worker; `CHECKING`
// until it is in.
std::string rom_check(app::App& a, gear::Gear g, const std::string& rom) {
    if (rom.empty()) return "No ROM chosen";
    const auto answer = ui::emu::checks().gear_roms.find(ui::emu::key(static_cast<std::uint8_t>(g), rom), a.wake_frame);
    return answer ? *answer : CHECKING;
}

// The page an editor opens on before one was chosen: TDL_GEARPAGE's (a
// decimal 0 to 255, a leading "+" allowed), else the Panel.
std::uint8_t start_page() {
    const char* e = std::getenv("TDL_GEARPAGE");
    if (!e) return 1;
    const char* d = *e == '+' ? e + 1 : e;
    if (*d < '0' || *d > '9') return 1;
    char* end = nullptr;
    const unsigned long v = std::strtoul(d, &end, 10);
    return end && *end == 0 && v <= 255 ? static_cast<std::uint8_t>(v) : 1;
}

// The record's settings as edited here, written back whole in the record's
// own order (as read, should they not read).
void write_record(app::App& a, std::uint64_t track, const json::Value& s, bool commit) {
    const gear::ReadResult r = gear::read_params(s);
    app::set_emulator_settings(a.session, track, r.params ? gear::to_value(*r.params) : s, commit);
}

json::Value with(const json::Value& settings, const std::string& key, json::Value v) {
    json::Value s = settings.kind == json::Value::Kind::Object ? settings : json::Value::object();
    app::set_member(s, key, std::move(v));
    return s;
}

json::Value edits_value(const std::vector<gear::Edit>& edits) {
    json::Value out = app::json_array();
    for (const gear::Edit& e : edits) {
        json::Value pair = app::json_array();
        pair.items.push_back(app::json_number(e.index));
        pair.items.push_back(app::json_number(e.value));
        out.items.push_back(std::move(pair));
    }
    return out;
}

// A patch as the record keeps it: its name and its messages.
json::Value patch_json(const std::string& name, const std::vector<std::vector<std::uint8_t>>& sysex) {
    json::Value p = json::Value::object();
    app::set_member(p, "name", app::json_text(name));
    json::Value messages = app::json_array();
    for (const auto& m : sysex) {
        json::Value bytes = app::json_array();
        for (std::uint8_t b : m) bytes.items.push_back(app::json_number(b));
        messages.items.push_back(std::move(bytes));
    }
    app::set_member(p, "sysex", std::move(messages));
    return p;
}


}  // namespace

gui::Rgba accent(gear::Gear kind) { return kind_of(kind).accent; }

void rom_box(gui::Ui& ui, std::string_view status, gear::Gear kind, gui::Rgba accent, bool& import_asked) {
    device::module(ui, "ROM", accent, 592, 120, [&](gui::Ui&, gui::Ui& body) {
        wrapped(body, std::string(status) + ".", 12, shade(222));
        wrapped(body,
                std::string("This emulator needs the original firmware from your own ") + kind_of(kind).hardware +
                    ". It is not included with the app, and the app never downloads it. Import ROM shows where to get it "
                    "and checks the file you choose.",
                10.5f, shade(150));
        if (device::button(body, "Import ROM\u2026").clicked) import_asked = true;
    });
}

void no_patches_box(gui::Ui& ui, gear::Gear kind, gui::Rgba accent, bool& add_asked) {
    const Kind& k = kind_of(kind);
    device::module(ui, "PATCHES", accent, 592, 120, [&](gui::Ui&, gui::Ui& body) {
        wrapped(body, "No patches yet.", 12, shade(222));
        wrapped(body, k.no_patches, 10.5f, shade(150));
        if (k.add_bank && device::button(body, "Add bank\u2026").clicked) add_asked = true;
    });
}

namespace {

// The editor over one frame: the record it shows, the patch lists it
// offers, and what its widgets asked for, carried out once it is drawn.
struct GearEditor {
    GearEditor(app::App& a_, gui::Ui& ui_, std::uint64_t track_, const json::Value& settings_, const gear::GearParams& rec_)
        : a(a_),
          ui(ui_),
          track(track_),
          settings(settings_),
          rec(rec_),
          k(kind_of(rec.gear)),
          status(rom_check(a, rec.gear, rec.rom)),
          rom_text(rec.rom.empty() ? std::string("Choose ") + gear::info(rec.gear).rom_kind : rec.rom),
          list(status.empty() ? ui::emu::checks().patch_lists.find(ui::emu::list_key(rec), a.wake_frame) : nullptr),
          has_patches(list && *list && !(*list)->banks.empty()),
          level(rec.gain_db),
          work(rec) {
        if (has_patches)
            if (const auto lib = ui::emu::checks().libraries.find(ui::emu::library_key(k.name, rec), a.wake_frame); lib && *lib)
                library = *lib;
        waiting.kind = k.name;
        if (has_patches)
            for (const auto& b : (*list)->banks) {
                bank_names.push_back(b.name);
                counts.push_back(b.patches.size());
            }
        entry = !rec.user.empty() ? rec.user
                : has_patches && rec.bank < counts.size() && rec.program < counts[rec.bank]
                    ? factory_key(bank_names, rec.bank, rec.program)
                    : std::string();
        patch_name = rec.base ? program_name(rec.base->name, rec.program)
                     : has_patches && rec.bank < counts.size() && rec.program < counts[rec.bank]
                         ? program_name((*list)->banks[rec.bank].patches[rec.program].name, rec.program)
                         : std::string("No patch");
    }

    void draw();
    void header_extras(gui::Ui& row);
    void level_and_buttons(gui::Ui& row);
    void draw_body(gui::Ui& body);
    void patches_page(gui::Ui& body);
    void carry_out();
    void place(std::uint32_t bank, std::uint32_t program, const std::vector<gear::Edit>& edits, const std::string& user,
               json::Value base) const;
    void save_patch();
    void remove_file() const;

    app::App& a;
    gui::Ui& ui;
    const std::uint64_t track;
    const json::Value& settings;
    const gear::GearParams& rec;
    const Kind& k;
    const std::string status;    // the ROM's check; empty when it is good
    const std::string rom_text;
    bool import_asked = false, add_asked = false;
    const std::shared_ptr<const std::shared_ptr<const gear::PatchLib>> list;
    const bool has_patches;
    std::vector<std::string> bank_names;
    std::vector<std::size_t> counts;
    std::string entry;       // the library's key of the patch in use
    std::string patch_name;
    std::shared_ptr<const patchlib::Lib> library;  // the user's patches, then the banks'; none while read
    patchlib::Lib waiting;                         // what the bar steps through meanwhile: nothing
    instrument_ui::LibAct act;                     // asked for in the bar or the browser
    bool browser_closed = false;
    sound_menu::Cell rename;                       // asked for in a patch's menu
    std::optional<std::string> load;
    Level level;
    std::optional<std::size_t> removed;
    std::optional<std::pair<std::string, std::string>> save_to;
    ui::emu::EntryEdit entry_edit;
    gear::GearParams work;  // the Parameters and Panel pages' copy
    bool sound_live = false, sound_commit = false;
    int panel_step = 0;
};

void GearEditor::draw() {
    const std::string badge(1, k.badge);
    const std::string name = [&] {
        std::string n = k.name;
        for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return n;
    }();
    const std::string tagline = tagline_of(rec.gear);
    device::Header h{badge, name, tagline, k.accent, {}, {}};
    h.extras = [&](gui::Ui& row) { header_extras(row); };
    h.wrap_extras = true;
    device::device(ui, h, [&](gui::Ui& body) { draw_body(body); });
}

// The patch bar and the level, Add bank and Import ROM, wrapping to fit the
// window as the Kestrin's do. The bar's browse key shows the Patches page,
// and from it the Panel.
void GearEditor::header_extras(gui::Ui& row) {
    std::function<void(gui::Ui&)> bar;
    if (has_patches)
        bar = [&](gui::Ui& r) {
            const bool edited =
                shows_edited(a, k.name, rec.user, rec.edits, [](const emu_lib::UserPatch& u) { return u.edits; });
            gui::Context& ctx = r.ctx();
            const gui::Id page_id = device::key(track, "gear-page");
            if (!ctx.find<std::uint8_t>(page_id)) ctx.data<std::uint8_t>(page_id) = start_page();
            bool browse = ctx.data<std::uint8_t>(page_id) == 0;
            const bool was = browse;
            act = instrument_ui::lib_bar(r, track, library ? *library : waiting, entry, patch_name, edited, browse,
                                         SAVE_CATEGORIES, patch_name);
            if (browse != was) ctx.data<std::uint8_t>(page_id) = browse ? 0 : 1;
        };
    bar_and_rest(row, device::key(track, "gear-header"), bar, [&](gui::Ui& r) { level_and_buttons(r); });
}

void GearEditor::level_and_buttons(gui::Ui& row) {
    level_field(row, device::key(track, "gear-level"), level);
    if (k.add_bank) {
        const gui::Response r = device::button(row, "Add bank\u2026");
        row.ctx().hover_text(r, "Add a bank file (.syx or .mid) to the patch list");
        if (r.clicked) add_asked = true;
    }
    const gui::Response r = device::button(row, "Import ROM\u2026");
    row.ctx().hover_text(r, rom_text);
    if (r.clicked) import_asked = true;
}

// The ROM's state or the patch lists' while they are not ready; else the
// page picked: the patches, the panel or the parameters.
void GearEditor::draw_body(gui::Ui& body) {
    if (!status.empty()) {
        if (status == CHECKING) wrapped(body, status, 12, shade(222));
        else rom_box(body, status, rec.gear, k.accent, import_asked);
        return;
    }
    if (!list) {
        wrapped(body, "Reading the patches\u2026", 12, shade(222));
        return;
    }
    if (!*list || (*list)->banks.empty()) {
        no_patches_box(body, rec.gear, k.accent, add_asked);
        return;
    }
    // Patches, the Panel and, for the kinds with a parameter table that
    // reads their patches, the Parameters
    const std::vector<std::size_t> offered = rec.gear == gear::Gear::Starwell || rec.gear == gear::Gear::Tarnfell
                                                 ? std::vector<std::size_t>{0, 1}
                                                                                : std::vector<std::size_t>{0, 1, 2};
    const gui::Id page_id = device::key(track, "gear-page");
    if (!ui.ctx().find<std::uint8_t>(page_id)) ui.ctx().data<std::uint8_t>(page_id) = start_page();
    std::uint8_t& kept = ui.ctx().data<std::uint8_t>(page_id);
    std::size_t page = std::min<std::size_t>(kept, offered.back());
    if (offered.size() > 1) {
        static const std::array<const char*, 3> NAMES{"Patches", "Panel", "Parameters"};
        if (auto pick = device::segmented_index(
                body, device::key(track, "gear-page"), page, offered.size(),
                [&](std::size_t i) { return std::string(NAMES[offered[i]]); }, nullptr, k.accent,
                130.0f * float(offered.size())))
            page = offered[*pick];
    }
    kept = static_cast<std::uint8_t>(page);
    const std::vector<std::vector<std::uint8_t>>* patch = nullptr;
    if (rec.base) patch = &rec.base->sysex;
    else if (rec.bank < (*list)->banks.size() && rec.program < (*list)->banks[rec.bank].patches.size())
        patch = &(*list)->banks[rec.bank].patches[rec.program].sysex;
    if (page == 2) {
        sound(body, work, patch, rec.gear, k.accent, track, sound_live, sound_commit);
        return;
    }
    if (page == 1) {
        if (rec.gear == gear::Gear::Starwell) {
            // the panel's keyboard and wheels play the track's machine
            zorerodov_panel::Messages played;
            starwell_panel(body, work, track, sound_live, sound_commit, &played);
            for (const auto& m : played)
                if (const auto ev = midi::parse(m.data(), m.size())) a.send_event(track, *ev);
        }
        else panel_step = hw_panel(body, work, (*list)->banks, rec.gear, track, sound_live, sound_commit);
        return;
    }
    patches_page(body);
    // the browser's CLOSE (or Escape, Enter, a double click) goes to the Panel
    if (browser_closed) ui.ctx().data<std::uint8_t>(page_id) = 1;
}

void GearEditor::patches_page(gui::Ui& body) {
    // the patches to choose from, then the record's bank files, each removable
    ui::emu::checks().user_patches.find(k.name, a.wake_frame);  // read ahead of a pick
    if (library) {
        const instrument_ui::EntryMenu menu = entry_menu(device::key(track, "gear-menu-shown"), rename);
        const auto remove = [&](const std::string& path) { entry_edit.remove = path; };
        const instrument_ui::LibPick pick = instrument_ui::lib_browser(
            body, track, *library, entry, remove, std::min(body.available().x, 1180.0f), 470.0f, menu, {}, 0, true);
        if (pick.key) act = instrument_ui::LibLoad{*pick.key};
        browser_closed = pick.close;
    } else {
        wrapped(body, "Reading the patches\u2026", 12, shade(222));
    }
    if (rec.gear != gear::Gear::Kd7521 && !rec.files.empty()) {
        // the label and a button per file, wrapping to the next line where
        // the page's width ends (each line holds at least one)
        const float width = body.available().x;
        std::size_t next = 0;
        for (bool first = true; next < rec.files.size(); first = false)
            body.horizontal([&](gui::Ui& row) {
                float used = 0;
                if (first) {
                    gui::Style keep = row.style();
                    row.style().text_size = 10;
                    row.style().text = theme::grey(device::plain_theme(), 10);
                    used = row.label("Bank files:").rect.width() + row.style().spacing.x;
                    row.style() = keep;
                }
                for (; next < rec.files.size(); ++next) {
                    const std::string shown = file_name(rec.files[next]) + "  \u00D7";
                    const float w = row.text_size(shown).x + row.style().button_padding.x * 2;
                    if (used > 0 && used + w > width) break;
                    const gui::Response r = row.button(shown);
                    row.ctx().hover_text(r, rec.files[next] + "\nClick to remove from the list");
                    if (r.clicked) removed = next;
                    used += w + row.style().spacing.x;
                }
            });
    }
    wrapped(body,
            "Your patches are kept in Music \u203A Tundrel Studio Pro \u203A Presets. SAVE keeps the patch with every knob "
            "you turned; right-click one of yours to rename it, move it to another category or delete it.",
            10, theme::grey(device::plain_theme(), 10));
}

// What the widgets asked for, carried out on the record.
void GearEditor::carry_out() {
    bool revert = false;
    if (const auto* l = std::get_if<instrument_ui::LibLoad>(&act)) load = l->key;
    else if (std::holds_alternative<instrument_ui::LibRevert>(act)) revert = true;
    else if (const auto* sv = std::get_if<instrument_ui::LibSave>(&act)) save_to = std::pair{sv->name, sv->category};
    if (rename) entry_edit.rename = std::tuple{rename->key, rename->name, rename->category};
    const bool picked = work.program != rec.program || work.bank != rec.bank;  // a program chosen on the panel
    if ((sound_live || sound_commit) && !picked)
        write_record(a, track, with(settings, "edits", edits_value(work.edits)), sound_commit);
    if (load) {
        if (const auto saved = ui::emu::user_patch(k.name, *load, a.wake_frame)) {
            const auto& u = saved->patch;
            place(u.bank, u.program, u.edits, *load, u.sysex.empty() ? json::Value() : patch_json(u.name, u.sysex));
        } else if (const auto f = emu_lib::parse_factory(*load)) {
            if (const auto b = emu_lib::bank_index(bank_names, f->first))
                place(std::uint32_t(*b), f->second, {}, "", json::Value());
        }
    } else if (picked) {
        place(work.bank, work.program, {}, "", json::Value());
    } else if (panel_step != 0) {
        if (const auto to = ui::emu::step_patch(counts, rec.bank, rec.program, panel_step))
            place(to->first, to->second, {}, "", json::Value());
    } else if (revert) {
        // the user patch's own edits, or none
        const auto saved = rec.user.empty() ? std::nullopt : ui::emu::user_patch(k.name, rec.user, a.wake_frame);
        write_record(a, track,
                                   with(settings, "edits", edits_value(saved ? saved->patch.edits : std::vector<gear::Edit>{})),
                                   true);
    }
    // saves, renames, moves and deletions of the user's patches are made on
    // the checks' worker; the record follows once they are done
    take_outcomes(a, ui.ctx(), track, k.name, [&](const Pending& p, const std::string& key) {
        using Op = ui::emu::PatchChange::Op;
        if (p.op == Op::Save) {
            json::Value s = with(settings, "user", app::json_text(key));
            app::set_member(s, "base", p.base ? patch_json(p.base->name, p.base->sysex) : json::Value());
            write_record(a, track, s, true);
        } else if (p.op == Op::Rename && rec.user == p.old_key) {
            json::Value s = with(settings, "user", app::json_text(key));
            if (rec.base) app::set_member(s, "base", patch_json(p.name, rec.base->sysex));
            write_record(a, track, s, true);
        }
    });
    if (save_to) save_patch();
    ask_entry_edits(a, ui.ctx(), track, k.name, entry_edit);
    // the level previews while it is dragged: one undo step when the drag ends
    if (level.changed || level.ended)
        write_record(a, track, with(settings, "gain_db", app::json_number(level.kept())), level.ended);
    if (removed) remove_file();
    if (import_asked) ui::emu::open(track, static_cast<rom_import::Target>(rec.gear));
    if (add_asked) ui::emu::add_banks(track, static_cast<std::uint8_t>(rec.gear));
}

// A patch picked or stepped to: a user patch brings its own edits, a
// factory program none.
void GearEditor::place(std::uint32_t bank, std::uint32_t program, const std::vector<gear::Edit>& edits, const std::string& user,
                       json::Value base) const {
    json::Value s = with(settings, "bank", app::json_number(bank));
    app::set_member(s, "program", app::json_number(program));
    app::set_member(s, "edits", edits_value(edits));
    app::set_member(s, "user", app::json_text(user));
    app::set_member(s, "base", std::move(base));
    write_record(a, track, s, true);
}

// The patch in use saved under the name and category the save form asked for.
void GearEditor::save_patch() {
    const std::vector<std::vector<std::uint8_t>>* messages = nullptr;
    if (rec.base) messages = &rec.base->sysex;
    else if (has_patches && rec.bank < counts.size() && rec.program < counts[rec.bank])
        messages = &(*list)->banks[rec.bank].patches[rec.program].sysex;
    ui::emu::PatchChange c;
    c.word = k.name;
    c.patch.name = save_to->first;
    c.patch.cat = save_to->second;
    const auto current = rec.user.empty() ? std::nullopt : ui::emu::user_patch(k.name, rec.user, a.wake_frame);
    if (current) {
        c.patch.from = current->patch.from;
    } else {
        char number[16];
        std::snprintf(number, sizeof number, " %03u ", rec.program + 1);
        // the base patch's own name, empty when it has none
        const std::string base_name = rec.base ? rec.base->name
                                      : has_patches && rec.bank < counts.size() && rec.program < counts[rec.bank]
                                          ? (*list)->banks[rec.bank].patches[rec.program].name
                                          : std::string();
        c.patch.from = (rec.bank < bank_names.size() ? bank_names[rec.bank] : std::string()) + number + base_name;
    }
    c.patch.bank = rec.bank;
    c.patch.program = rec.program;
    if (messages) c.patch.sysex = *messages;
    c.patch.edits = rec.edits;
    std::optional<gear::Patch> base;
    if (messages && !messages->empty()) base = gear::Patch{save_to->first, *messages};
    ask(a, ui.ctx(), track, std::move(c), std::move(base));
}

// A bank file taken off the list; a factory program goes back to the first.
void GearEditor::remove_file() const {
    json::Value files = app::json_array();
    for (std::size_t i = 0; i < rec.files.size(); ++i)
        if (i != *removed) files.items.push_back(app::json_text(rec.files[i]));
    json::Value s = with(settings, "files", std::move(files));
    if (rec.user.empty()) {
        app::set_member(s, "bank", app::json_number(0));
        app::set_member(s, "program", app::json_number(0));
        app::set_member(s, "edits", app::json_array());
        app::set_member(s, "base", json::Value());
    }
    write_record(a, track, s, true);
}

}  // namespace

void editor(app::App& a, gui::Ui& ui, std::uint64_t track) {
    const model::Track* t = a.project.track(track);
    if (!t || !t->instrument || t->instrument->kind() != instrument::gear_kind.name) return;
    const json::Value& settings = t->instrument->data.settings;
    const gear::ReadResult read = gear::read_params(settings);
    if (!read.params) {
        wrapped(ui, read.error, 12, shade(222));
        return;
    }
    GearEditor e(a, ui, track, settings, *read.params);
    e.draw();
    e.carry_out();
}

}  // namespace gear_ui

// ------------------------------------------------------------ the Virus

namespace kestrin_ui {

namespace {

// The Virus's device frame: one rounded panel behind the header and the
// page in the plain look, a title block of 178 x 46 points in the skinned one.
device::Header frame_header(std::string_view name, std::string_view tagline) {
    device::Header h{"V", name, tagline, {232, 64, 72, 255}, {}, {}};
    h.one_panel = true;
    h.fixed_title = true;
    return h;
}

}  // namespace

}  // namespace kestrin_ui

namespace kestrin_ui {

namespace {

using VK = kestrin::ValueKind;

// `t` without the white space at either end.
std::string trimmed(std::string_view t) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto a = t.find_first_not_of(blanks);
    if (a == std::string_view::npos) return {};
    return std::string(t.substr(a, t.find_last_not_of(blanks) - a + 1));
}

std::vector<std::string> numbered(std::vector<std::string> head, int from, int to) {
    for (int i = from; i <= to; ++i) head.push_back(std::to_string(i));
    return head;
}

}  // namespace

const std::vector<Page>& pages() {
    static const std::vector<Page> P{
        {"Oscillators",
         {{"OSCILLATOR 1",
           {{VK::Signed, "Shape", 17, 0, 127, {}},
            {VK::Number, "Pulse w.", 18, 0, 127, {}},
            {VK::OscShape, "Wave", 19, 0, 63, {}},
            {VK::Semitones, "Semitone", 20, 16, 112, {}},
            {VK::Signed, "Keyfollow", 21, 0, 127, {}}}},
          {"OSCILLATOR 2",
           {{VK::Signed, "Shape", 22, 0, 127, {}},
            {VK::Number, "Pulse w.", 23, 0, 127, {}},
            {VK::OscShape, "Wave", 24, 0, 63, {}},
            {VK::Semitones, "Semitone", 25, 16, 112, {}},
            {VK::Number, "Detune", 26, 0, 127, {}},
            {VK::Number, "FM", 27, 0, 127, {}},
            {VK::OnOff, "Sync", 28, 0, 1, {}},
            {VK::Signed, "Env > pitch", 29, 0, 127, {}},
            {VK::Signed, "Env > FM", 30, 0, 127, {}},
            {VK::Signed, "Keyfollow", 31, 0, 127, {}}}},
          {"MIXER",
           {{VK::Signed, "Balance", 33, 0, 127, {}},
            {VK::Number, "Sub", 34, 0, 127, {}},
            {VK::Number, "Osc level", 36, 0, 127, {}},
            {VK::Number, "Noise", 37, 0, 127, {}},
            {VK::Signed, "Noise col.", 39, 0, 127, {}},
            {VK::Number, "Ring mod", 38, 0, 127, {}}}}}},
        {"Filters",
         {{"FILTERS",
           {{VK::Number, "Cutoff", 40, 0, 127, {}},
            {VK::Signed, "Cutoff 2", 41, 0, 127, {}},
            {VK::Number, "Reso 1", 42, 0, 127, {}},
            {VK::Number, "Reso 2", 43, 0, 127, {}},
            {VK::Number, "Env 1", 44, 0, 127, {}},
            {VK::Number, "Env 2", 45, 0, 127, {}},
            {VK::Signed, "Keyf. 1", 46, 0, 127, {}},
            {VK::Signed, "Keyf. 2", 47, 0, 127, {}},
            {VK::Signed, "Balance", 48, 0, 127, {}}}},
          {"MODES",
           {{VK::Named, "Filter 1", 51, 0, 7,
             {"Lowpass", "Highpass", "Bandpass", "Band stop", "Analog 1-pole", "Analog 2-pole", "Analog 3-pole",
              "Analog 4-pole"}},
            {VK::Named, "Filter 2", 52, 0, 3, {"Lowpass", "Highpass", "Bandpass", "Band stop"}},
            {VK::Named, "Routing", 53, 0, 3, {"Serial 4", "Serial 6", "Parallel 4", "Split"}},
            {VK::Named, "Saturation", 49, 0, 14,
             {"Off", "Light", "Soft", "Middle", "Hard", "Digital", "Shaper", "Rectifier", "Bit reducer", "Rate reducer",
              "Rate + follow", "Lowpass", "Low + follow", "Highpass", "High + follow"}}}}}},
        {"Envelopes",
         {{"FILTER ENVELOPE",
           {{VK::Number, "Attack", 54, 0, 127, {}},
            {VK::Number, "Decay", 55, 0, 127, {}},
            {VK::Number, "Sustain", 56, 0, 127, {}},
            {VK::SustainSlope, "Sus. time", 57, 0, 127, {}},
            {VK::Number, "Release", 58, 0, 127, {}}}},
          {"AMP ENVELOPE",
           {{VK::Number, "Attack", 59, 0, 127, {}},
            {VK::Number, "Decay", 60, 0, 127, {}},
            {VK::Number, "Sustain", 61, 0, 127, {}},
            {VK::SustainSlope, "Sus. time", 62, 0, 127, {}},
            {VK::Number, "Release", 63, 0, 127, {}}}},
          {"VOICE",
           {{VK::Number, "Glide", 5, 0, 127, {}},
            {VK::Named, "Key mode", 94, 0, 5, {"Poly", "Mono 1", "Mono 2", "Mono 3", "Mono 4", "Hold"}},
            {VK::Semitones, "Transpose", 93, 0, 127, {}},
            {VK::Number, "Patch vol.", 91, 0, 127, {}},
            {VK::Signed, "Pan", 10, 0, 127, {}}}}}},
        {"LFOs",
         {{"LFO 1",
           {{VK::Number, "Rate", 67, 0, 127, {}},
            {VK::LfoShape, "Shape", 68, 0, 67, {}},
            {VK::Named, "Mode", 70, 0, 1, {"Poly", "Mono"}},
            {VK::OnOff, "Env mode", 69, 0, 1, {}},
            {VK::Signed, "Symmetry", 71, 0, 127, {}},
            {VK::Number, "Keyfollow", 72, 0, 127, {}},
            {VK::Number, "Key trig.", 73, 0, 127, {}},
            {VK::Signed, "> Osc 1", 74, 0, 127, {}},
            {VK::Signed, "> Osc 2", 75, 0, 127, {}},
            {VK::Signed, "> Pulse w.", 76, 0, 127, {}},
            {VK::Signed, "> Reso", 77, 0, 127, {}},
            {VK::Signed, "> Gain", 78, 0, 127, {}}}},
          {"LFO 2",
           {{VK::Number, "Rate", 79, 0, 127, {}},
            {VK::LfoShape, "Shape", 80, 0, 67, {}},
            {VK::Named, "Mode", 82, 0, 1, {"Poly", "Mono"}},
            {VK::OnOff, "Env mode", 81, 0, 1, {}},
            {VK::Signed, "Symmetry", 83, 0, 127, {}},
            {VK::Number, "Keyfollow", 84, 0, 127, {}},
            {VK::Number, "Key trig.", 85, 0, 127, {}},
            {VK::Signed, "> Shape", 86, 0, 127, {}},
            {VK::Signed, "> FM", 87, 0, 127, {}},
            {VK::Signed, "> Cutoff 1", 88, 0, 127, {}},
            {VK::Signed, "> Cutoff 2", 89, 0, 127, {}},
            {VK::Signed, "> Pan", 90, 0, 127, {}}}}}},
        {"Effects",
         {{"UNISON",
           {{VK::Named, "Voices", 97, 0, 15, numbered({"Off", "Twin"}, 3, 16)},
            {VK::Number, "Detune", 98, 0, 127, {}},
            {VK::Number, "Spread", 99, 0, 127, {}},
            {VK::Signed, "LFO phase", 100, 0, 127, {}}}},
          {"CHORUS",
           {{VK::Number, "Mix", 105, 0, 127, {}},
            {VK::Number, "Rate", 106, 0, 127, {}},
            {VK::Number, "Depth", 107, 0, 127, {}},
            {VK::Number, "Delay", 108, 0, 127, {}},
            {VK::Signed, "Feedback", 109, 0, 127, {}}}},
          {"DELAY / REVERB",
           {{VK::Named, "Mode", 112, 0, 26,
             {"Off", "Delay", "Reverb", "Reverb + feedback 1", "Reverb + feedback 2", "Delay 2:1", "Delay 4:3", "Delay 4:1",
              "Delay 8:7", "Pattern 1+1", "Pattern 2+1", "Pattern 3+1", "Pattern 4+1", "Pattern 5+1", "Pattern 2+3",
              "Pattern 2+5", "Pattern 3+2", "Pattern 3+3", "Pattern 3+4", "Pattern 3+5", "Pattern 4+3", "Pattern 4+5",
              "Pattern 5+2", "Pattern 5+3", "Pattern 5+4", "Pattern 5+5", "Pattern X+Y"}},
            {VK::Number, "Send", 113, 0, 127, {}},
            {VK::Number, "Time", 114, 0, 127, {}},
            {VK::Number, "Feedback", 115, 0, 127, {}},
            {VK::Number, "Rate/decay", 116, 0, 127, {}},
            {VK::Number, "Depth", 117, 0, 127, {}},
            {VK::Signed, "Color", 119, 0, 127, {}}}}}},
    };
    return P;
}

gui::Rgba section_accent(std::string_view name) {
    if (name.find("ENV") != std::string_view::npos) return {150, 230, 90, 255};
    if (name.find("LFO") != std::string_view::npos) return {175, 120, 255, 255};
    if (name.find("FILTER") != std::string_view::npos || name == "MODES") return {70, 210, 240, 255};
    return {232, 64, 72, 255};
}

void rom_box(gui::Ui& ui, std::string_view status, bool& import_asked) {
    device::module(ui, "ROM", {232, 64, 72, 255}, 592, 120, [&](gui::Ui&, gui::Ui& body) {
        wrapped(body, std::string(status) + ".", 12, shade(222));
        wrapped(body,
                "This emulator needs the original firmware from your own Access Virus A, B, C, TI, TI2 or Snow. It is not "
                "included with the app, and the app never downloads it. Import ROM shows where to get it and checks the file "
                "you choose.",
                10.5f, shade(150));
        if (device::button(body, "Import ROM\u2026").clicked) import_asked = true;
    });
}

void set_edit(std::vector<kestrin::Edit>& edits, std::uint8_t param, std::uint8_t value) {
    auto it = std::lower_bound(edits.begin(), edits.end(), param,
                               [](const kestrin::Edit& e, std::uint8_t k) { return e.param < k; });
    if (it != edits.end() && it->param == param) it->value = value;
    else edits.insert(it, {param, value});
}

std::vector<gui::Vec2> curve_points(float start, float sweep, float from, float to, unsigned n, gui::Vec2 c, float r) {
    std::vector<gui::Vec2> pts;
    pts.reserve(n + 1);
    for (unsigned i = 0; i <= n; ++i) {
        const float a = start + sweep * (from + (to - from) * float(i) / float(std::max(n, 1u)));
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return pts;
}

void knob_row(gui::Ui& ui, std::span<const Param> run, std::span<const std::uint8_t> patch, kestrin::KestrinParams& record,
              std::uint64_t salt, float cell, float height, gui::Rgba accent, bool& changed, bool& finished) {
    constexpr float START = 2.3561945f, SWEEP = 4.712389f, R = 14;
    gui::Context& ctx = ui.ctx();
    const float ppp = ctx.input().pixels_per_point * ui.painter().transform().scale;
    const gui::Vec2 at = ui.cursor();
    for (std::size_t k = 0; k < run.size(); ++k) {
        const Param& p = run[k];
        // the ROM patch's value, and the edit on top of it
        const std::uint8_t patch_v = std::clamp(p.index < patch.size() ? patch[p.index] : std::uint8_t((p.min + p.max) / 2), p.min, p.max);
        auto it = std::lower_bound(record.edits.begin(), record.edits.end(), p.index,
                                   [](const kestrin::Edit& e, std::uint8_t key) { return e.param < key; });
        const bool have = it != record.edits.end() && it->param == p.index;
        const std::uint8_t shown = have ? it->value : patch_v;
        const float lo = float(p.min), span = float(p.max - p.min);
        auto frac = [&](float v) { return span > 0 ? std::clamp((v - lo) / span, 0.0f, 1.0f) : 0.0f; };

        const gui::Rect r{{at.x + cell * float(k), at.y}, {at.x + cell * float(k + 1), at.y + height}};
        const gui::Response resp = ui.interact(gui::Id::root().with("dial").with("kestrin").with(salt).with(std::uint64_t(p.index)), r, gui::Sense::ClickAndDrag);
        float v = float(shown);
        if (resp.dragged) {
            const float f = (ctx.input().mods & gui::Shift) ? 0.12f : 1.0f;
            v = lo + span * std::clamp(frac(float(shown)) - f * resp.drag_delta.y / 180.0f, 0.0f, 1.0f);
        }
        if (resp.double_clicked) v = float(patch_v);
        const bool hot = resp.dragged || resp.hovered;
        const std::string value = kestrin::value_text(p.format, std::uint8_t(std::clamp<long>(std::lround(v), 0, 255)), p.names);

        // the drawing
        const gui::Painter& pa = ui.painter();
        const studio::Canvas cv{pa, ctx, device::plain_theme()};
        const float cx = r.center().x;
        // on a finish the finish's own print, which reads on light and dark ones
        const Rgba ink = skin::ON ? skin::current().print : shade(222);
        const Rgba faint = skin::ON ? skin::current().faint_print : shade(150);
        // a label wider than its cell is set smaller, so neighbours keep a gap
        float label_size = 9.5f;
        const float label_w = studio::measure(ctx, p.label, "proportional", label_size).x;
        if (label_w > cell - 4) label_size = std::max(7.0f, label_size * (cell - 4) / label_w);
        studio::text(cv, {cx, r.min.y + 6}, {studio::HAlign::Center, studio::VAlign::Center}, p.label, "proportional",
                     label_size, hot ? ink : faint);
        // the dial halfway between the label and the value
        const gui::Vec2 c{cx, r.min.y + 29 + (height - 62) / 2};
        pa.polyline(curve_points(START, SWEEP, 0, 1, zoom::segments(ppp, 2, R, 0.75f), c, R), {4, shade(20)});
        const bool centred = p.format == VK::Signed || p.format == VK::Semitones;
        const float val = frac(v), org = centred ? frac(float(patch_v)) : 0.0f;
        if (std::fabs(val - org) > 0.002f) {
            const float a0 = std::min(org, val), a1 = std::max(org, val);
            pa.polyline(curve_points(START, SWEEP, a0, a1, zoom::segments(ppp, 2, R, 0.75f * (a1 - a0)), c, R), {4, accent});
        }
        pa.circle_filled(c, 9.5f, hot ? Rgba{74, 74, 82, 255} : Rgba{60, 60, 67, 255});
        pa.circle_stroke(c, 9.5f, {1, Rgba{84, 84, 93, 255}});
        const float a = START + SWEEP * val;
        const gui::Vec2 d{std::cos(a), std::sin(a)};
        pa.line(c + d * 2.5f, c + d * 9.0f, {2, Rgba{255, 255, 255, 255}});
        studio::text(cv, {cx, r.max.y - 7}, {studio::HAlign::Center, studio::VAlign::Center}, value, "proportional", 10,
                     resp.dragged ? accent : ink);
        ctx.hover_text(resp, std::string(p.label) + ": " + value + "  \u00B7  double-click resets, Shift drags fine");

        // the edit, only when the knob is moved: a stored value outside the
        // range shows as it is until then
        const auto n = std::uint8_t(std::clamp<long>(std::lround(v), p.min, p.max));
        if ((resp.dragged || resp.double_clicked) && n != shown) {
            set_edit(record.edits, p.index, n);
            changed = true;
        }
        if (resp.drag_stopped || resp.double_clicked) finished = true;
    }
    ui.allocate_space({cell * float(run.size()), height});
}

float section_width(const Section& s) {
    return 16 + 48 * static_cast<float>(std::min<std::size_t>(s.params.size(), 6));
}

void section_box(gui::Ui& ui, const Section& s, std::span<const std::uint8_t> patch, kestrin::KestrinParams& record,
                 std::uint64_t salt, bool& changed, bool& finished) {
    const std::size_t n = s.params.size();
    const std::size_t rows = (n + 5) / 6;
    const float width = section_width(s);
    // the knob rows are taller in the skinned look, as the kit's knobs are
    const float k = skin::ON ? 80.0f : 62.0f;
    const float height = rows == 0 ? 36 : static_cast<float>(rows) * k + 28 + static_cast<float>(rows - 1) * 6 + 8;
    const gui::Rgba accent = section_accent(s.name);
    device::module(ui, s.name, accent, width, height, [&](gui::Ui&, gui::Ui& body) {
        for (std::size_t first = 0; first < n; first += 6)
            knob_row(body, std::span<const Param>(s.params).subspan(first, std::min<std::size_t>(6, n - first)), patch, record, salt, 48,
                     k, accent, changed, finished);
    });
}

namespace {

// What the record's ROM gives: the reason it cannot run, else its table of
// banks and whether it is a TI.
struct RomState {
    std::string status;
    std::shared_ptr<const kestrin::RomInfo> info;
    bool ti = false;
};

RomState rom_state(app::App& a, const kestrin::KestrinParams& rec) {
    std::string status;
    std::shared_ptr<const kestrin::RomInfo> info;
    bool ti = false;
    if (rec.rom.empty()) {
        status = "No ROM chosen";
    } else if (const auto rom = ui::emu::checks().virus_roms.find(rec.rom, a.wake_frame); !rom) {
        status = CHECKING;
    } else if (const auto* e = std::get_if<std::string>(&rom->info)) {
        status = *e;
    } else {
        info = std::get<std::shared_ptr<const kestrin::RomInfo>>(rom->info);
        ti = rom->ti;
    }
    return {status, info, ti};
}

// The editor over one frame: the record it shows and edits, the ROM's
// patches it offers, and what its widgets asked for, carried out once it
// is drawn.
struct KestrinEditor {
    KestrinEditor(app::App& a_, gui::Ui& ui_, std::uint64_t track_, const kestrin::KestrinParams& rec_)
        : KestrinEditor(a_, ui_, track_, rec_, rom_state(a_, rec_)) {}
    KestrinEditor(app::App& a_, gui::Ui& ui_, std::uint64_t track_, const kestrin::KestrinParams& rec_, RomState rom)
        : a(a_),
          ui(ui_),
          track(track_),
          rec(rec_),
          status(std::move(rom.status)),
          info(std::move(rom.info)),
          ti(rom.ti),
          patch(patch_data(info.get(), rec)),
          tab(first_tab(ui.ctx(), device::key(track, "kestrin-page"))),
          browse(tab == 0),
          word(ti ? "KesTIrin" : "Kestrin") {
        waiting.kind = word;
        if (info)
            if (const auto lib = ui::emu::checks().libraries.find(ui::emu::library_key(word, rec.rom), a.wake_frame); lib && *lib)
                library = *lib;
        if (info)
            for (std::size_t b = 0; b < info->banks.size(); ++b) {
                bank_names.push_back("Bank " + kestrin::RomInfo::bank_name(b));
                counts.push_back(info->banks[b].size());
            }
        in_rom = info && rec.bank < counts.size() && rec.program < counts[rec.bank];
        if (in_rom) preset_name = trimmed(info->banks[rec.bank][rec.program].name);
        entry = !rec.user.empty() ? rec.user : in_rom ? factory_key(bank_names, rec.bank, rec.program) : std::string();
        // The title: the user patch's name (the last part of its key once it
        // is gone), else the preset's name, else the program's number (from
        // 0, as the Virus counts).
        patch_name = [&] {
            if (!rec.user.empty()) {
                if (const auto u = ui::emu::user_patch(word, rec.user, a.wake_frame)) return u->patch.name;
                return rec.user.substr(rec.user.rfind('/') + 1);
            }
            if (!preset_name.empty()) return preset_name;
            char b[24];
            std::snprintf(b, sizeof b, "Program %03u", rec.program);
            return std::string(b);
        }();
    }

    // The ROM program's data, or the middle value 64 throughout when the
    // record's bank and program name none.
    static std::array<std::uint8_t, 256> patch_data(const kestrin::RomInfo* info, const kestrin::KestrinParams& rec) {
        std::array<std::uint8_t, 256> data;
        data.fill(64);
        if (info && rec.bank < info->banks.size() && rec.program < info->banks[rec.bank].size())
            data = info->banks[rec.bank][rec.program].data;
        return data;
    }

    // The tab kept under `id`, first TDL_KESTRINPAGE's (a decimal byte, a
    // leading "+" allowed; anything else the Patches), else the Patches.
    static std::uint8_t& first_tab(gui::Context& ctx, gui::Id id) {
        if (!ctx.find<std::uint8_t>(id)) {
            std::uint8_t n = 0;
            if (const char* e = std::getenv("TDL_KESTRINPAGE")) {
                const char* d = *e == '+' ? e + 1 : e;
                char* end = nullptr;
                const unsigned long v = std::strtoul(d, &end, 10);
                if (*d >= '0' && *d <= '9' && end && *end == 0 && v <= 255) n = static_cast<std::uint8_t>(v);
            }
            ctx.data<std::uint8_t>(id) = n;
        }
        return ctx.data<std::uint8_t>(id);
    }

    void draw();
    void header_extras(gui::Ui& row);
    void level_and_import(gui::Ui& row);
    void draw_body(gui::Ui& body);
    void patches_page(gui::Ui& body);
    void panel_page(gui::Ui& body);
    void carry_out();
    void place(std::uint32_t bank, std::uint32_t program, std::vector<kestrin::Edit> edits, std::string user) const;
    void save_patch();

    app::App& a;
    gui::Ui& ui;
    const std::uint64_t track;
    kestrin::KestrinParams rec;  // the record, edited by the pages
    const std::string status;     // why the ROM cannot run; empty when it can
    const std::shared_ptr<const kestrin::RomInfo> info;
    const bool ti;
    const std::array<std::uint8_t, 256> patch;  // the ROM's program in use
    bool import_asked = false, changed = false, finished = false;
    int panel_step = 0;
    std::optional<std::pair<std::string, std::string>> save_to;
    ui::emu::EntryEdit entry_edit;
    // The tab kept between frames: the Patches (0), the Panel (1), then the
    // parameter pages.
    std::uint8_t& tab;
    bool browse;  // the patches shown; toggled by the bar's BROWSE and name
    const std::string word;
    bool edited() const { return shows_edited(a, word, rec.user, rec.edits, user_edits); }
    std::vector<std::string> bank_names;
    std::vector<std::size_t> counts;
    bool in_rom = false;  // the program in use is one of the ROM's
    std::string entry;    // the library's key of the patch in use
    std::string preset_name;  // the ROM program's name without blanks around it
    std::string patch_name;
    std::shared_ptr<const patchlib::Lib> library;  // the user's patches, then the ROM's; none while read
    patchlib::Lib waiting;                         // what the bar steps through meanwhile: nothing
    instrument_ui::LibAct act;                     // asked for in the bar or the browser
    bool browser_closed = false;
    sound_menu::Cell rename;                       // asked for in a patch's menu
    std::optional<std::string> load;
    Level level{rec.gain_db, true};
};

void KestrinEditor::draw() {
    const std::string tagline = info ? "Access Virus " + trimmed(info->model) + " \u00B7 emulated by Ozmirel"
                                     : std::string("Access Virus emulation \u00B7 Ozmirel");
    // the skinned header writes the name in capitals
    device::Header h = frame_header(word, tagline);
    h.extras = [&](gui::Ui& row) { header_extras(row); };
    h.wrap_extras = true;
    device::device(ui, h, [&](gui::Ui& body) { draw_body(body); });
}

// The patch bar over the ROM's patches and the user's, the level, and
// Import ROM.
void KestrinEditor::header_extras(gui::Ui& row) {
    std::function<void(gui::Ui&)> bar;
    if (info)
        bar = [&](gui::Ui& r) {
            act = instrument_ui::lib_bar(r, track, library ? *library : waiting, entry, patch_name, edited(), browse,
                                         SAVE_CATEGORIES, patch_name, save_category(rec.user));
        };
    bar_and_rest(row, device::key(track, "kestrin-header"), bar, [&](gui::Ui& r) { level_and_import(r); });
}

void KestrinEditor::level_and_import(gui::Ui& row) {
    level_field(row, device::key(track, "kestrin-level"), level);
    const gui::Response r = device::button(row, "Import ROM\u2026");
    row.ctx().hover_text(r, rec.rom.empty() ? "Choose a Virus A, B or C ROM" : rec.rom);
    if (r.clicked) import_asked = true;
}

// The ROM's state while it cannot run; else the tab picked: the patches,
// the panel or a page of parameters.
void KestrinEditor::draw_body(gui::Ui& body) {
    if (!status.empty()) {
        if (status == CHECKING) wrapped(body, status, 12, shade(222));
        else rom_box(body, status, import_asked);
        return;
    }
    const auto& all = pages();
    // the patches while browsing; else the tab kept (the Panel for the
    // Patches), held to the last page
    std::size_t shown = browse ? 0 : std::min<std::size_t>(tab == 0 ? 1 : tab, all.size() + 1);
    if (auto pick = device::segmented_index(
            body, device::key(track, "kestrin-page"), shown, all.size() + 2,
            [&](std::size_t i) { return std::string(i == 0 ? "Patches" : i == 1 ? "Panel" : all[i - 2].name); }, nullptr,
            {232, 64, 72, 255}, 740.0f))
        shown = *pick;
    tab = static_cast<std::uint8_t>(shown);
    if (shown == 0) {
        patches_page(body);
        // the browser's CLOSE (or Escape, Enter, a double click) goes to the Panel
        if (browser_closed) tab = 1;
        return;
    }
    if (shown == 1) {
        panel_page(body);
        return;
    }
    // left to right, wrapping to the next line where the page's width ends
    // (each line holds at least one box)
    const auto& sections = all[shown - 2].sections;
    const float width = body.available().x;
    for (std::size_t next = 0; next < sections.size();)
        body.horizontal([&](gui::Ui& row) {
            float used = 0;
            for (; next < sections.size(); ++next) {
                const float w = section_width(sections[next]);
                if (used > 0 && used + w > width) break;
                section_box(row, sections[next], patch, rec, track, changed, finished);
                used += w + row.style().spacing.x;
            }
        });
    wrapped(body, "Changes are kept with the track on top of the ROM patch. Double-click a dial for the patch's own value.",
            10, theme::grey(device::plain_theme(), 10));
}

void KestrinEditor::patches_page(gui::Ui& body) {
    ui::emu::checks().user_patches.find(word, a.wake_frame);  // read ahead of a pick
    if (library) {
        const instrument_ui::EntryMenu menu = entry_menu(device::key(track, "kestrin-menu-shown"), rename);
        const auto remove = [&](const std::string& path) { entry_edit.remove = path; };
        const instrument_ui::LibPick pick = instrument_ui::lib_browser(
            body, track, *library, entry, remove, std::min(body.available().x, 1180.0f), 470.0f, menu, {}, 0, true);
        if (pick.key) act = instrument_ui::LibLoad{*pick.key};
        browser_closed = pick.close;
    } else
        wrapped(body, "Reading the patches\u2026", 12, shade(222));
    wrapped(body,
            "Your patches are kept in Music \u203A Tundrel Studio Pro \u203A Presets: each is the ROM patch it "
            "started from plus every change, so it needs the same ROM. Right-click one of yours to rename it, move it "
            "to another category or delete it.",
            10, theme::grey(device::plain_theme(), 10));
}

// The Virus's own panel over the program in use and the record's edits.
void KestrinEditor::panel_page(gui::Ui& body) {
    VHost host(rec, patch);
    const std::string preset = in_rom ? info->banks[rec.bank][rec.program].name : std::string();
    const bool edited = this->edited();
    char numbered[32];
    std::snprintf(numbered, sizeof numbered, "%s%03u", kestrin::RomInfo::bank_name(rec.bank).c_str(), rec.program);
    const std::string second = !rec.user.empty() ? patch_name + (edited ? " edited" : "")
                                                 : std::string(numbered) + (edited ? " edited" : "");
    const hwpanel::Out out = hwpanel::show(body, track, "hw", hw_layouts::virus_look(info->model, ti),
                                           hw_layouts::virus(), host, preset, second);
    if (out.changed) changed = true;
    if (out.done) finished = true;
    panel_step = out.page;
    wrapped(body,
            "Laid out like the Virus's own panel. Changes are kept with the track; double-click a knob for the "
            "patch's own value, right-click a selector for all its settings.",
            10, theme::grey(device::plain_theme(), 10));
}

// What the widgets asked for, carried out on the record.
void KestrinEditor::carry_out() {
    bool revert = false;
    if (const auto* l = std::get_if<instrument_ui::LibLoad>(&act)) load = l->key;
    else if (std::holds_alternative<instrument_ui::LibRevert>(act)) revert = true;
    else if (const auto* sv = std::get_if<instrument_ui::LibSave>(&act)) save_to = std::pair{trimmed(sv->name), sv->category};
    if (rename) entry_edit.rename = std::tuple{rename->key, rename->name, rename->category};
    // the level previews while it is dragged: one undo step when the drag ends
    if (level.changed || level.ended) {
        rec.gain_db = static_cast<float>(level.kept());
        if (level.changed) changed = true;
        if (level.ended) finished = true;
    }
    if (changed || finished)
        app::set_emulator_settings(a.session, track, kestrin::to_value(rec), finished);
    if (load) {
        if (const auto saved = ui::emu::user_patch(word, *load, a.wake_frame)) {
            place(saved->patch.bank, saved->patch.program, user_edits(saved->patch), *load);
        } else if (const auto f = emu_lib::parse_factory(*load)) {
            if (const auto b = emu_lib::bank_index(bank_names, f->first)) place(std::uint32_t(*b), f->second, {}, "");
        }
    } else if (panel_step != 0) {
        if (const auto to = ui::emu::step_patch(counts, rec.bank, rec.program, panel_step))
            place(to->first, to->second, {}, "");
    } else if (revert) {
        const auto saved = rec.user.empty() ? std::nullopt : ui::emu::user_patch(word, rec.user, a.wake_frame);
        place(rec.bank, rec.program, saved ? user_edits(saved->patch) : std::vector<kestrin::Edit>{}, rec.user);
    }
    take_outcomes(a, ui.ctx(), track, word, [&](const Pending& p, const std::string& key) {
        using Op = ui::emu::PatchChange::Op;
        if (p.op == Op::Save || (p.op == Op::Rename && rec.user == p.old_key)) {
            kestrin::KestrinParams next = rec;
            next.user = key;
            app::set_emulator_settings(a.session, track, kestrin::to_value(next), true);
        }
    });
    if (save_to) save_patch();
    ask_entry_edits(a, ui.ctx(), track, word, entry_edit);
    if (import_asked) ui::emu::open(track, ti ? rom_import::Target::Kestirin : rom_import::Target::Kestrin);
}

// A patch picked or stepped to: a user patch brings its own edits, a ROM program none.
void KestrinEditor::place(std::uint32_t bank, std::uint32_t program, std::vector<kestrin::Edit> edits, std::string user) const {
    kestrin::KestrinParams next = rec;
    next.bank = bank;
    next.program = program;
    next.edits = std::move(edits);
    next.user = std::move(user);
    app::set_emulator_settings(a.session, track, kestrin::to_value(next), true);
}

// The program in use with the record's edits saved under the name and
// category the save form asked for.
void KestrinEditor::save_patch() {
    ui::emu::PatchChange c;
    c.word = word;
    c.patch.name = save_to->first;
    c.patch.cat = save_to->second;
    const auto current = rec.user.empty() ? std::nullopt : ui::emu::user_patch(word, rec.user, a.wake_frame);
    if (current) {
        c.patch.from = current->patch.from;
    } else {
        char number[32];
        std::snprintf(number, sizeof number, "%s%03u ", kestrin::RomInfo::bank_name(rec.bank).c_str(), rec.program);
        c.patch.from = number + preset_name;
    }
    c.patch.bank = rec.bank;
    c.patch.program = rec.program;
    for (const kestrin::Edit& e : rec.edits) c.patch.edits.push_back({e.param, e.value});
    ask(a, ui.ctx(), track, std::move(c));
}

}  // namespace

void editor(app::App& a, gui::Ui& ui, std::uint64_t track) {
    const model::Track* t = a.project.track(track);
    if (!t || !t->instrument || t->instrument->kind() != instrument::kestrin_kind.name) return;
    const json::Value& settings = t->instrument->data.settings;
    const kestrin::ReadResult read = kestrin::read_params(settings);
    if (!read.params) {
        wrapped(ui, read.error, 12, shade(222));
        return;
    }
    KestrinEditor e(a, ui, track, *read.params);
    e.draw();
    e.carry_out();
}

}  // namespace kestrin_ui

namespace ui::emu {

void gallery(gui::Ui& ui, const theme::Theme& t) {
    const theme::Theme* keep = device::THEME;
    device::THEME = &t;
    ui.painter().rect_filled(ui.max_rect(), {}, theme::shade(t, 16));
    const gui::Rect area = ui.max_rect().shrink(10);
    ui.child(area, "emu-gallery", [&](gui::Ui& s) {
        s.style().spacing = {8, 8};
        static kestrin::KestrinParams rec;
        // a patch of centred values, its choices at their first entry
        static const std::array<std::uint8_t, 256> patch = [] {
            std::array<std::uint8_t, 256> p{};
            p.fill(64);
            for (const auto& page : kestrin_ui::pages())
                for (const auto& sec : page.sections)
                    for (const auto& prm : sec.params)
                        if (prm.max < 64) p[prm.index] = prm.min;
            return p;
        }();
        bool changed = false, finished = false, asked = false;
        device::Header h = kestrin_ui::frame_header("Kestrin", "Access Virus A, B, C and TI \u00B7 emulated");
        h.extras = [&](gui::Ui& row) { device::button(row, "Import ROM\u2026"); };
        device::device(s, h, [&](gui::Ui& body) {
            const auto& all = kestrin_ui::pages();
            device::segmented_index(
                body, device::key(1, "kestrin-page"), std::size_t(0), all.size(),
                [&](std::size_t i) { return std::string(all[i].name); }, nullptr, {232, 64, 72, 255}, 110.0f * float(all.size()));
            body.horizontal([&](gui::Ui& row) {
                for (const auto& sec : all[0].sections) kestrin_ui::section_box(row, sec, patch, rec, 1, changed, finished);
            });
            body.horizontal([&](gui::Ui& row) {
                for (const auto& sec : all[1].sections) kestrin_ui::section_box(row, sec, patch, rec, 1, changed, finished);
            });
        });
        s.row("emu-boxes-1", [&](gui::Ui& row) {
            gear_ui::rom_box(row, "No ROM chosen", gear::Gear::Quillon, gear_ui::accent(gear::Gear::Quillon), asked);
            gear_ui::no_patches_box(row, gear::Gear::Pelloria, gear_ui::accent(gear::Gear::Pelloria), asked);
        });
        s.row("emu-boxes-2", [&](gui::Ui& row) {
            kestrin_ui::rom_box(row, "That file is not a Virus operating system", asked);
            gear_ui::no_patches_box(row, gear::Gear::Kd7521, gear_ui::accent(gear::Gear::Kd7521), asked);
        });
    });
    device::THEME = keep;
}

void sound_gallery(gui::Ui& ui, const theme::Theme& t) {
    const theme::Theme* keep = device::THEME;
    device::THEME = &t;
    ui.painter().rect_filled(ui.max_rect(), {}, theme::shade(t, 16));
    const gui::Rect area = ui.max_rect().shrink(10);
    ui.child(area, "emu-sound", [&](gui::Ui& s) {
        static gear::GearParams rec = [] {
            gear::GearParams r;
            r.edits = {{1000 + 8 * 3, 80}, {1000 + 8 * 19, 40}};  // both detunes turned
            return r;
        }();
        // a patch whose bytes are all 64: values in their middles
        static const std::vector<std::vector<std::uint8_t>> patch{std::vector<std::uint8_t>(400, 64)};
        bool live = false, commit = false;
        const gui::Rgba accent = gear_ui::accent(gear::Gear::Quillon);
        device::Header h{"Q", "QUILLON", "Waldorf microQ \u00B7 emulated by Ozmirel", accent, {}, {}};
        h.extras = [&](gui::Ui& row) {
            device::button(row, "Add bank\u2026");
            device::button(row, "Import ROM\u2026");
        };
        device::device(s, h, [&](gui::Ui& body) {
            device::segmented_index(
                body, device::key(2, "gear-page"), std::size_t(1), 2,
                [](std::size_t i) { return std::string(i == 0 ? "Patches" : "Parameters"); }, nullptr, accent, 260);
            gear_ui::sound(body, rec, &patch, gear::Gear::Quillon, accent, 2, live, commit);
        });
    });
    device::THEME = keep;
}

namespace {
// The library a patches picture shows: two of the user's patches, then eight
// factory programs in each of two banks.
patchlib::Lib gallery_library(const char* kind, const std::string& bank1, const std::string& bank2) {
    patchlib::Lib l;
    l.kind = kind;
    l.categories = {"Bass", "Pad", bank1, bank2};
    l.entries = {{"u/Bass/Rubber Low", "Bass", "Rubber Low", "yours \u00B7 3 knobs", "/p/a.json", ""},
                 {"u/Pad/Slow Glass", "Pad", "Slow Glass", "yours", "/p/b.json", ""}};
    const char* names[] = {"Init", "Hoover", "Saw Stack", "Deep Sub", "Pluck Me", "Choir", "Brass Set", "Arp One"};
    for (int b = 0; b < 2; ++b)
        for (int p = 0; p < 8; ++p) {
            char detail[8];
            std::snprintf(detail, sizeof detail, "%03d", p + 1);
            const std::string& label = b == 0 ? bank1 : bank2;
            l.entries.push_back({"f/" + label + "/" + std::to_string(p), label, names[(p + 3 * b) % 8], detail,
                                 std::nullopt, ""});
        }
    return l;
}
}  // namespace

void patches_gallery(gui::Ui& ui, const theme::Theme& t) {
    const theme::Theme* keep = device::THEME;
    device::THEME = &t;
    ui.painter().rect_filled(ui.max_rect(), {}, theme::shade(t, 16));
    const gui::Rect area = ui.max_rect().shrink(10);
    ui.child(area, "emu-patches", [&](gui::Ui& s) {
        // two of the user's patches, then two banks of a ROM
        static const patchlib::Lib lib = gallery_library("Kestrin", "Bank A", "Bank B");
        const gui::Rgba accent{232, 64, 72, 255};
        device::Header h = kestrin_ui::frame_header("Kestrin", "Access Virus C \u00B7 emulated by Ozmirel");
        h.extras = [&](gui::Ui& row) {
            bar_and_rest(
                row, device::key(3, "kestrin-header"),
                [&](gui::Ui& r) {
                    bool browse = true;
                    instrument_ui::lib_bar(r, 3, lib, "f/Bank A/2", "Saw Stack", true, browse, SAVE_CATEGORIES, "Saw Stack", "Other");
                },
                [&](gui::Ui& r) {
                    Level level{-3.0, true};
                    level_field(r, device::key(3, "emu-patches-level"), level);
                    device::button(r, "Import ROM\u2026");
                });
        };
        device::device(s, h, [&](gui::Ui& body) {
            device::segmented_index(
                body, device::key(3, "kestrin-page"), std::size_t(0), 7,
                [](std::size_t i) {
                    static const char* const N[] = {"Patches", "Panel", "Oscillators", "Filters", "Envelopes", "LFOs", "Effects"};
                    return std::string(N[i]);
                },
                nullptr, accent, 740);
            instrument_ui::lib_browser(body, 3, lib, "f/Bank A/2", {}, std::min(body.available().x, 1180.0f), 470);
            wrapped(body,
                    "Your patches are kept in Music \u203A Tundrel Studio Pro \u203A Presets: each is the ROM patch it "
                    "started from plus every change, so it needs the same ROM. Right-click one of yours to rename it, move it "
                    "to another category or delete it.",
                    10, theme::grey(device::plain_theme(), 10));
        });
    });
    device::THEME = keep;
}

void gear_patches_gallery(gui::Ui& ui, const theme::Theme& t) {
    const theme::Theme* keep = device::THEME;
    device::THEME = &t;
    ui.painter().rect_filled(ui.max_rect(), {}, theme::shade(t, 16));
    const gui::Rect area = ui.max_rect().shrink(10);
    ui.child(area, "emu-gear-patches", [&](gui::Ui& s) {
        // two of the user's patches, then two banks of a bank file
        static const patchlib::Lib lib = gallery_library("Pelloria", "Factory", "Factory (2)");
        const gear_ui::Kind& k = gear_ui::kind_of(gear::Gear::Pelloria);
        const std::string tagline = gear_ui::tagline_of(gear::Gear::Pelloria);
        device::Header h{"P", "PELLORIA", tagline, k.accent, {}, {}};
        h.extras = [&](gui::Ui& row) {
            bool browse = true;
            instrument_ui::lib_bar(row, 7, lib, "f/Factory/2", "Saw Stack", true, browse, SAVE_CATEGORIES, "Saw Stack");
            row.add_space(8);
            row.vertical([&](gui::Ui& col) {
                col.add_space(BAR_HEIGHT / 2 - 11);
                col.horizontal([&](gui::Ui& r) {
                    Level level{-3.0};
                    level_field(r, device::key(7, "emu-gear-patches-level"), level);
                    device::button(r, "Add bank\u2026");
                    device::button(r, "Import ROM\u2026");
                });
            });
        };
        device::device(s, h, [&](gui::Ui& body) {
            device::segmented_index(
                body, device::key(7, "gear-page"), std::size_t(0), 3,
                [](std::size_t i) {
                    static const char* const N[] = {"Patches", "Panel", "Parameters"};
                    return std::string(N[i]);
                },
                nullptr, k.accent, 390);
            instrument_ui::lib_browser(body, 7, lib, "f/Factory/2", {}, std::min(body.available().x, 1180.0f), 470);
            wrapped(body,
                    "Your patches are kept in Music \u203A Tundrel Studio Pro \u203A Presets. SAVE keeps the patch with "
                    "every knob you turned; right-click one of yours to rename it, move it to another category or delete it.",
                    10, theme::grey(device::plain_theme(), 10));
        });
    });
    device::THEME = keep;
}

void panel_gallery(gui::Ui& ui, const theme::Theme& t) {
    const theme::Theme* keep = device::THEME;
    device::THEME = &t;
    ui.painter().rect_filled(ui.max_rect(), {}, theme::shade(t, 16));
    const gui::Rect area = ui.max_rect().shrink(10);
    ui.child(area, "emu-panel", [&](gui::Ui& s) {
        // a patch of centred values with the cutoff and a filter envelope turned
        static kestrin::KestrinParams rec = [] {
            kestrin::KestrinParams r;
            r.edits = {{40, 96}, {54, 10}, {56, 110}};
            return r;
        }();
        std::array<std::uint8_t, 256> patch;
        patch.fill(64);
        for (const auto& page : kestrin_ui::pages())
            for (const auto& sec : page.sections)
                for (const auto& prm : sec.params)
                    if (prm.max < 64) patch[prm.index] = prm.min;
        const gui::Rgba accent{232, 64, 72, 255};
        device::Header h = kestrin_ui::frame_header("Kestrin", "Access Virus C \u00B7 emulated by Ozmirel");
        h.extras = [&](gui::Ui& row) { device::button(row, "Import ROM\u2026"); };
        device::device(s, h, [&](gui::Ui& body) {
            device::segmented_index(
                body, device::key(4, "kestrin-page"), std::size_t(1), 7,
                [](std::size_t i) {
                    static const char* const N[] = {"Patches", "Panel", "Oscillators", "Filters", "Envelopes", "LFOs", "Effects"};
                    return std::string(N[i]);
                },
                nullptr, accent, 740);
            kestrin_ui::VHost host(rec, patch);
            hwpanel::show(body, 4, "hw", hw_layouts::virus_look("Virus C", false), hw_layouts::virus(), host, "Saw Stack",
                          "A005 edited");
        });
    });
    device::THEME = keep;
}

void gear_panel_gallery(gui::Ui& ui, const theme::Theme& t, gear::Gear kind) {
    const theme::Theme* keep = device::THEME;
    device::THEME = &t;
    ui.painter().rect_filled(ui.max_rect(), {}, theme::shade(t, 16));
    const gui::Rect area = ui.max_rect().shrink(10);
    ui.child(area, "emu-gear-panel", [&](gui::Ui& s) {
        static gear::GearParams rec;
        rec.gear = kind;
        // a bank of patches whose bytes are all 64: values in their middles
        static const std::vector<gear::Bank> banks{
            {"Factory", {{"Glass Keys", {std::vector<std::uint8_t>(400, 64)}}, {"Slow Pad", {std::vector<std::uint8_t>(400, 64)}}}}};
        bool live = false, commit = false;
        const gear_ui::Kind& k = gear_ui::kind_of(kind);
        const std::string badge(1, k.badge), name = kit::upper(k.name), tagline = gear_ui::tagline_of(kind);
        device::Header h{badge, name, tagline, k.accent, {}, {}};
        h.extras = [&](gui::Ui& row) { device::button(row, "Import ROM\u2026"); };
        device::device(s, h, [&](gui::Ui& body) {
            const std::size_t n = kind == gear::Gear::Tarnfell || kind == gear::Gear::Starwell ? 2 : 3;
            device::segmented_index(
                body, device::key(5, "gear-page"), std::size_t(1), n,
                [](std::size_t i) {
                    static const char* const N[] = {"Patches", "Panel", "Parameters"};
                    return std::string(N[i]);
                },
                nullptr, k.accent, 130.0f * float(n));
            if (kind == gear::Gear::Starwell) {
                // program 35 of bank B, the filter opened half and its resonance up
                rec.bank = 1;
                rec.program = 35;
                rec.edits.clear();
                const auto& map = gear::starwell_map();
                for (const auto& [name, v] : {std::pair<const char*, std::uint8_t>{"Filter Cutoff Freq", 64}, {"Filter Resonance", 100}})
                    for (std::size_t i = 0; i < map.params.size(); ++i)
                        if (map.params[i].name == name) {
                            rec.edits.push_back({std::uint16_t(2000 + i), v});
                            break;
                        }
                std::sort(rec.edits.begin(), rec.edits.end(), [](const gear::Edit& a, const gear::Edit& b) { return a.index < b.index; });
                gear_ui::starwell_panel(body, rec, 5, live, commit);
            } else {
                gear_ui::hw_panel(body, rec, banks, kind, 5, live, commit);
            }
        });
    });
    device::THEME = keep;
}

void doriv_gallery(gui::Ui& ui, const theme::Theme& t) {
    ui.painter().rect_filled(ui.max_rect(), {}, theme::shade(t, 16));
    const gui::Rect area = ui.max_rect().shrink(10);
    ui.child(area, "emu-doriv", [&](gui::Ui& s) {
        static opto::OptoParams rec;
        fxui::DorivHost host(rec);
        hw_layouts::DORIV_GR = -6.0f;
        hwpanel::show(s, 6, "hw", hw_layouts::doriv_look(), hw_layouts::doriv(), host, "WARM VOCAL", "GR -6.0 dB");
    });
}

void scripted_import(app::App& a) {
    a.settings.rom_ack = true;
    open(std::nullopt, rom_import::Target::Kestrin);
    rom_import::Imported ok;
    ok.path = rom_import::dest_dir(rom_import::Target::Kestrin) + "/virus-c.bin";
    ok.note = "Access Virus C, OS 5.5";
    ok.known = true;
    ok.target = rom_import::Target::Kestrin;
    window()->result = ok;
}

}  // namespace ui::emu
