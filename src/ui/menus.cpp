/*
 * Builds the application's menus as plain data: each builder reads the App as it stands and
 * returns a Menu of Entry values. Labels, ticks, enabled flags and hovers are fixed at that
 * moment, so a menu shows a later change only when it is built again. The `act` closures are
 * handed the App afresh when an entry runs, and they change it through `edit`, the session, the
 * settings or its own flags. `bar_menu` picks one menu by index and `bar_in_menu` nests them all
 * as submenus. `control_bar_fit` decides which groups of the flat bar have room, and `more_menu`
 * offers the ones left out.
 */
#include "ui/menus.hpp"
#include "ui/plugin_menu.hpp"
#include "ui/instruments/gear/rom_window.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <utility>
#include <system_error>

#include "app/browser.hpp"
#include "app/start.hpp"
#include "base/text.hpp"
#include "edit/live_cmd.hpp"
#include "app/templates.hpp"
#include "bounce/bounce.hpp"
#include "care/autosave.hpp"
#include "care/diag.hpp"
#include "care/report_send.hpp"
#include "edit/drumkit.hpp"
#include "ui/controller_button.hpp"
#include "ui/dialogs/files.hpp"

namespace ui::menus {

namespace fs = std::filesystem;
using Kind = Entry::Kind;

namespace {

// Leaves `kind` at the default of Entry; the other helpers set it themselves. An entry built with
// `enabled` false still carries its action, so whoever draws the menu has to respect the flag.
Entry button(std::string label, std::function<void(app::App&)> act, std::string hover = {}, bool enabled = true) {
    Entry e;
    e.label = std::move(label);
    e.hover = std::move(hover);
    e.act = std::move(act);
    e.enabled = enabled;
    return e;
}

Entry separator() {
    Entry e;
    e.kind = Kind::Separator;
    return e;
}

// `strong` chooses the kind while `dim` is a flag of its own, so the two can be combined. No
// action is set on a label.
Entry label(std::string text, bool strong = false, bool dim = false) {
    Entry e;
    e.kind = strong ? Kind::Strong : Kind::Label;
    e.label = std::move(text);
    e.dim = dim;
    return e;
}

// Takes the finished children, so a submenu's whole content exists before its parent is shown.
Entry submenu(std::string title, Menu children) {
    Entry e;
    e.kind = Kind::Submenu;
    e.label = std::move(title);
    e.children = std::move(children);
    return e;
}

// A command whose window arrives with its own part of the studio: the
// shell's hook runs it when installed, else the status line says so.
std::function<void(app::App&)> command(app::Edit e, std::string what) {
    // The closure owns `what`, because it runs long after this call has returned. A false result
    // from `edit` is what puts, for example, "Export is not part of this build yet" in the status
    // line.
    return [e, what = std::move(what)](app::App& a) {
        if (!a.edit(e)) a.status = what + " is not part of this build yet";
    };
}

// The page numbers used in these menus are 0 for the general preferences, 1 for audio, 2 for MIDI
// and 3 for the input and output names. The MIDI names are marked for refreshing whichever page is
// asked for.
void open_prefs(app::App& a, std::uint8_t page) {
    a.prefs_open = true;
    a.prefs_page = page;
    a.refresh_midi_names = true;
}

// The template hover of "New project".
std::string template_hover(const app::App& a) {
    if (const auto& t = a.settings.default_template) {
        std::error_code ec;
        // The overload with an error code returns false for a path that can't be examined instead
        // of throwing while a menu is being built. A template that has since been deleted or moved
        // therefore falls through to the text for an empty project.
        if (fs::is_regular_file(fs::path(*t), ec)) return "From your template " + text::lossy(fs::path(*t).stem().string());
    }
    return "An empty project, no tracks";
}

}  // namespace

// Three spaces take the place of the tick when the option is off, so the text keeps roughly the
// same start: `check(false, "Mixer")` gives three spaces, one more space, then "Mixer".
std::string check(bool on, const std::string& text) { return std::string(on ? "\u2713" : "   ") + " " + text; }

// The folder is created first because it may not exist before the first autosave or log is
// written. A failure to create it is not reported, and opening is attempted either way.
void reveal_folder(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    start::open_folder(dir);
}

Menu file_menu(const app::App& a) {
    using app::Edit;
    Menu m;
    // The key after the three spaces is only part of the label; no menu entry binds a key. If a
    // shortcut changes, this text and the lists in `help_menu` and `shortcut_sheet` have to be
    // changed by hand.
    m.push_back(button("New project   Ctrl+N", command(Edit::NewProject, "A new project"), template_hover(a)));
    m.push_back(button("New from template\u2026   Shift+Ctrl+N", [](app::App& x) { start::open(x, false); },
                       "Templates, recent songs and new projects"));
    m.push_back(button("New song from Start menu\u2026", [](app::App& x) { start::open_on(x, false); },
                       "The Start menu on its new-project page"));
    m.push_back(button("Open from Start menu\u2026", [](app::App& x) { start::open_on(x, true); },
                       "The Start menu on its recent songs"));
    m.push_back(button("Open\u2026   Ctrl+O", command(Edit::Open, "The file dialog")));
    m.push_back(button("Save   Ctrl+S", [](app::App& x) {
        // Save as is tried only when `edit` returns false for a plain save, and the message
        // appears only when both are refused. The order matters: asked the other way round, each
        // save would begin with Save as.
        if (!x.edit(Edit::Save) && !x.edit(Edit::SaveAs)) x.status = "The save dialog is not part of this build yet";
    }));
    m.push_back(button("Save as\u2026   Shift+Ctrl+S", command(Edit::SaveAs, "The save dialog")));
    m.push_back(button("Save as template\u2026", [](app::App& x) { start::open_save_template(x); },
                       "Keep this song's tracks (with or without its regions) to start new songs from"));
    m.push_back(separator());
    m.push_back(button("Import audio\u2026", command(Edit::ImportAudio, "The file dialog")));
    m.push_back(button("Split song into stems\u2026", command(Edit::SplitStems, "Stem separation"),
                       "A song separated into drums, bass, piano, guitar, vocals and the rest, with the drums made into a "
                       "Padmora and the others into Plyra"));
    m.push_back(button("Show autosaves", [](app::App&) { reveal_folder(autosave::dir()); },
                       "The folder where unsaved work is kept every minute"));
    m.push_back(button("Show crash logs", [](app::App&) { reveal_folder(diag::log_dir()); }));
    m.push_back(button("Export\u2026   Shift+Ctrl+E", command(Edit::Export, "Export"),
                       "The mix, stems or both, in WAV, AIFF, FLAC or MP3"));
    m.push_back(button("Export for SoundCloud\u2026", command(Edit::ExportSoundCloud, "Export"),
                       "Exports in SoundCloud's best format, then opens SoundCloud's upload page"));
    m.push_back(separator());
    // This entry and the three after it open the same window and differ only in the page they
    // choose.
    m.push_back(button("Preferences\u2026   Ctrl+,", [](app::App& x) { open_prefs(x, 0); }));
    m.push_back(button("Audio settings\u2026", [](app::App& x) { open_prefs(x, 1); }));
    m.push_back(button("MIDI settings\u2026", [](app::App& x) { open_prefs(x, 2); }));
    m.push_back(button("Input and output names\u2026", [](app::App& x) { open_prefs(x, 3); }));
    m.push_back(separator());
    // Both device menus are built together with the File menu, so they list the devices known to
    // the App at that moment.
    m.push_back(submenu("Audio output", audio_output_menu(a)));
    m.push_back(submenu("Audio input", audio_input_menu(a)));
    m.push_back(separator());
    m.push_back(button("Quit   Ctrl+Q", [](app::App& x) { x.quit = true; }));
    return m;
}

namespace {

// A prefix is enough, so text that follows the listed name in the running device's name does not
// matter: "Desk Audio 48k" begins with "Desk Audio". With no device running `current` is empty and
// matches no name that has any characters.
bool begins(const std::string& current, const std::string& name) { return current.compare(0, name.size(), name) == 0 && current.size() >= name.size(); }

Entry refresh_entry() {
    Entry e = button("Refresh list", [](app::App& x) { x.refresh_devices(); });
    // The menu stays up after the click, since the user asked for the list and has yet to choose
    // from it.
    e.keep_open = true;
    return e;
}

}  // namespace

Menu audio_output_menu(const app::App& a) {
    Menu m;
    // Without a running audio device this is empty, and none of the named outputs is marked.
    const std::string current = a.audio ? a.audio->device : std::string();
    for (const auto& d : a.outputs) {
        char rate[32];
        // The cast drops any fraction of the rate, so 44100.0 reads "44100", and it gives `%u` the
        // unsigned argument it needs.
        std::snprintf(rate, sizeof rate, "%u", static_cast<std::uint32_t>(d.rate));
        // The name is copied into the closure because `d` refers to an element of `a.outputs`, a
        // list that can be refreshed before the entry is clicked. The choice is stored in the
        // settings and the audio is then started on the device picked for that name.
        Entry e = button(d.name + " (" + rate + " Hz)", [name = d.name](app::App& x) {
            x.settings.output = name;
            x.start_audio(app::pick_output(name));
        });
        e.selected = begins(current, d.name);
        m.push_back(std::move(e));
    }
    m.push_back(button("System default", [](app::App& x) {
        // Clearing the setting, rather than storing the name of today's default, keeps the choice
        // meaning "whatever the system uses".
        x.settings.output.reset();
        x.start_audio(app::pick_output(std::nullopt));
    }));
    m.push_back(refresh_entry());
    return m;
}

// Works like the output menu, except that the settings are not touched here: `set_input_device`
// gets the chosen name, or no name for the system default.
Menu audio_input_menu(const app::App& a) {
    Menu m;
    const std::string current = a.input ? a.input->name() : std::string();
    for (const auto& d : a.inputs) {
        char tail[64];
        // Gives for instance " (2 in, 48000 Hz)". Two ten-digit numbers with the fixed text come
        // to 31 characters, well within the buffer.
        std::snprintf(tail, sizeof tail, " (%u in, %u Hz)", d.inputs, static_cast<std::uint32_t>(d.rate));
        Entry e = button(d.name + tail, [name = d.name](app::App& x) { x.set_input_device(name); });
        e.selected = begins(current, d.name);
        m.push_back(std::move(e));
    }
    m.push_back(button("System default", [](app::App& x) { x.set_input_device(std::nullopt); }));
    m.push_back(refresh_entry());
    return m;
}

Menu edit_menu(const app::App& a) {
    using app::Edit;
    Menu m;
    const auto& h = a.session.history;
    // Undo needs at least two items in its list: with one it is greyed out, with two it can be
    // used. Redo is available from the first item on.
    m.push_back(button("Undo   Ctrl+Z", [](app::App& x) { x.edit(Edit::Undo); }, {}, h.undo_list().size() > 1));
    m.push_back(button("Redo   Shift+Ctrl+Z", [](app::App& x) { x.edit(Edit::Redo); }, {}, !h.redo_list().empty()));
    m.push_back(separator());
    m.push_back(button("Cut   Ctrl+X", [](app::App& x) { x.edit(Edit::Cut); }));
    m.push_back(button("Copy   Ctrl+C", [](app::App& x) { x.edit(Edit::Copy); }));
    // Paste depends only on whether the session's board holds something, not on whether its
    // content suits the place where it would land.
    m.push_back(button("Paste   Ctrl+V", [](app::App& x) { x.edit(Edit::Paste); }, {}, a.session.board.kind != app::Board::Kind::Empty));
    m.push_back(separator());
    m.push_back(button("Split at insert marker   Ctrl+E", [](app::App& x) { x.edit(Edit::SplitAtMarker); }));
    m.push_back(button("Duplicate   Ctrl+D", [](app::App& x) { x.edit(Edit::Duplicate); }));
    m.push_back(button("Delete   Del", [](app::App& x) {
        // With nothing selected the session is not called at all.
        if (x.selected_clips.empty()) return;
        // The ids are copied into a list of their own for the call, so the selection can be
        // cleared afterwards. Clearing it matters, because it would otherwise go on naming clips
        // that have been deleted.
        x.session.delete_clips({x.selected_clips.begin(), x.selected_clips.end()});
        x.selected_clips.clear();
    }));
    m.push_back(button("Select all   Ctrl+A", [](app::App& x) {
        // The set answers which ids count, and the walk over the tracks below gives the order: the
        // selection ends up sorted by track and then by clip, not by id. The old selection is
        // replaced, not extended.
        std::set<std::uint64_t> ids;
        app::collect_clip_ids(x.project.tracks, ids);
        x.selected_clips.clear();
        for (const auto& t : x.project.tracks)
            for (const auto& c : t.clips)
                if (ids.count(c.id)) x.selected_clips.push_back(c.id);
    }));
    m.push_back(separator());
    // The setting is stored as a negative, so the tick shows its opposite.
    m.push_back(button(check(!a.settings.no_auto_warp, "Drum loops follow the song tempo"),
                       [](app::App& x) {
                           x.settings.no_auto_warp = !x.settings.no_auto_warp;
                           // The session keeps its own positive copy, which has to follow the
                           // setting. It is derived after the flip: `no_auto_warp` going from true
                           // to false leaves `auto_warp` true.
                           x.session.auto_warp = !x.settings.no_auto_warp;
                       },
                       "A drum loop placed in the arranger is sliced at its hits and kept in time with the song, also when "
                       "the tempo changes"));
    m.push_back(button("Loop selection   Ctrl+L", [](app::App& x) {
        // `any` lets the first selected clip set both ends; without it the starting zero would
        // pull `lo` back to the beginning of the song. Clips at 1000 with length 500 and at 4000
        // with length 200 give a loop from 1000 to 4200, gap included.
        bool any = false;
        std::int64_t lo = 0, hi = 0;
        for (const auto& t : x.project.tracks)
            for (const auto& c : t.clips) {
                if (std::find(x.selected_clips.begin(), x.selected_clips.end(), c.id) == x.selected_clips.end()) continue;
                lo = any ? std::min(lo, c.start) : c.start;
                hi = any ? std::max(hi, c.start + c.len) : c.start + c.len;
                any = true;
            }
        // No selected clip was found in the project, so the present loop is left as it is.
        if (!any) return;
        x.session.loop_over(std::pair{lo, hi});
    }));
    return m;
}

namespace {

// The dock shows `view` (0 mixer, 1 editor); showing it already, it closes.
void dock_switch(app::App& a, std::uint8_t view) {
    // Both conditions are needed: a closed dock that last showed the same view has to open, and an
    // open dock showing the other view has to switch without closing.
    if (a.dock_open && a.dock_view == view) {
        // `dock_view` keeps its value, so the "Bottom panel" entry, which flips only `dock_open`,
        // brings back the view last shown.
        a.dock_open = false;
    } else {
        a.dock_view = view;
        a.dock_open = true;
    }
}

}  // namespace

void dock_editor(app::App& a) { dock_switch(a, 1); }
void dock_mixer(app::App& a) { dock_switch(a, 0); }

Menu view_menu(const app::App& a) {
    Menu m;
    // This entry only switches Live Mode on; choosing it again does not switch it off.
    m.push_back(button("Live Mode   Shift+Ctrl+L", [](app::App& x) { live::set_on(x.session, true); },
                       "The studio as an instrument for the stage: patches of layered, split instruments, in setlists"));
    m.push_back(separator());
    // Takes a pointer to a member, so one helper serves any bool of App. The returned closure
    // holds just that pointer and flips the flag of the App it is given when it runs.
    auto flip = [](bool app::App::*flag) { return [flag](app::App& x) { x.*flag = !(x.*flag); }; };
    auto flip_setting = [](bool app::Settings::*flag) { return [flag](app::App& x) { x.settings.*flag = !(x.settings.*flag); }; };
    m.push_back(button(check(a.show_browser, "Browser   Ctrl+Alt+B"), flip(&app::App::show_browser)));
    m.push_back(button(check(a.dock_open && a.dock_view == 0, "Mixer"), dock_mixer));
    m.push_back(button(check(a.settings.mixer_window, "Mixer in its own window"), flip_setting(&app::Settings::mixer_window),
                       "A window you can drag to another screen and make full screen"));
    // Another setting stored as a negative: the tick is inverted, but the click is still a plain
    // flip.
    m.push_back(button(check(!a.settings.no_overview, "Song overview"), flip_setting(&app::Settings::no_overview),
                       "A map of the whole song above the ruler: drag the view box to move, drag up or down to zoom, drag "
                       "its edges to set the range, double-click to see the whole song"));
    m.push_back(button(check(a.show_tempo_track, "Tempo track   Shift+Ctrl+T"), flip(&app::App::show_tempo_track),
                       "Tempo changes and ramps over the song"));
    m.push_back(button(check(a.gain_lines, "Region gain lines   Shift+Ctrl+G"), flip(&app::App::gain_lines),
                       "Draw volume changes inside audio regions"));
    m.push_back(button(check(a.dock_open && a.dock_view == 1, "Editor"), dock_editor));
    m.push_back(button(check(a.show_inspector, "Inspector   Ctrl+Alt+I"), flip(&app::App::show_inspector)));
    m.push_back(button(check(a.dock_open, "Bottom panel   Ctrl+Alt+L"), flip(&app::App::dock_open)));
    m.push_back(button(check(!a.settings.controller_off, "Wickmere Controller"),
                       [](app::App& x) {
                           // The old "off" value is also the new "enabled" value, so it is read
                           // before the setting changes. Starting from off, the setting becomes
                           // false, `enabled` becomes true and a take-over is requested. Starting
                           // from on, `enabled` becomes false and `take_over` is left alone.
                           const bool was_off = x.settings.controller_off;
                           x.settings.controller_off = !was_off;
                           x.controller.enabled.store(was_off);
                           if (!x.settings.controller_off) x.controller.take_over.store(true);
                       },
                       "Control the studio with the Wickmere Controller"));
    // The tick shows whether the remote is on, but the click only opens its window and leaves that
    // setting as it was.
    m.push_back(button(check(a.settings.remote_on, "Tablet remote\u2026"), [](app::App& x) { x.remote_window = true; },
                       "Control the studio from a tablet on the same Wi-Fi"));
    m.push_back(separator());
    m.push_back(button(check(a.follow_playhead, "Follow playhead"), flip(&app::App::follow_playhead)));
    m.push_back(button(check(a.keyboard_play, "Computer keyboard plays notes"), flip(&app::App::keyboard_play)));
    return m;
}

// The session works with a selection of its own, so the App's is copied in before the track is
// added and read back afterwards. Leaving out either step would let the two drift apart. The ROM
// question comes after the track has been added.
void add_instrument_track(app::App& x, const app::KindEntry& kind) {
    x.selection_to_session();
    x.session.add_kind(kind);
    x.selection_from_session();
    emu::ask_for_rom(x, kind);
    if (x.session.want_input) {
        // The request is cleared before it is served, so one wish for an input leads to one
        // `ensure_input` call and does not linger until the next track.
        x.session.want_input = false;
        x.ensure_input();
    }
}

// Lists the buses by name with Master last, so the menu has an entry even in a project without
// buses.
Menu bus_automation_menu(const app::App& a) {
    Menu m;
    // Makes the action for one node. The node is held by value, a bus by its id, so the closure
    // does not depend on the bus list staying in place. The selection is carried into the session
    // and back as in `add_instrument_track`.
    auto show = [](model::Node node) {
        return [node](app::App& x) {
            x.selection_to_session();
            x.session.show_automation_for(node);
            x.selection_from_session();
        };
    };
    for (const auto& b : a.project.buses) m.push_back(button(b.name, show(model::NodeBus{b.id})));
    m.push_back(button("Master", show(model::NodeMaster{})));
    return m;
}

// `long_labels` changes only the wording; the entries, their order and their actions are the same
// either way.
Menu add_track_items(const app::App& a, bool long_labels) {
    Menu m;
    m.push_back(button(long_labels ? "Add audio track   Ctrl+T" : "Audio track", [](app::App& x) { x.new_audio_track(); }));
    m.push_back(button(long_labels ? "Add drumkit recording (12 mic tracks, grouped)"
                                   : "Drumkit recording \u00B7 12 mic tracks",
                       [](app::App& x) { files::open_drumkit(x); },
                       "Kick, snare, hats, toms, overheads, room and two extra mics in a summing folder, edited together"));
    m.push_back(separator());
    // The emulated machines stand apart, from the kinds before and after them.
    const app::KindEntry* prev = nullptr;
    for (const auto& k : app::instrument_kinds()) {
        // A separator goes in wherever the list passes between kinds with a machine and kinds
        // without. For plain, machine, machine, plain that means one before the second kind and
        // one before the fourth. The first kind has no predecessor and gets none.
        if (prev && (prev->machine != nullptr) != (k.machine != nullptr)) m.push_back(separator());
        // The closure keeps a pointer to the kind, not a copy, so the list returned by
        // `instrument_kinds` has to outlive every menu built from it.
        m.push_back(button(long_labels ? k.long_label : k.short_label,
                           [kind = &k](app::App& x) { add_instrument_track(x, *kind); }));
        prev = &k;
    }
    // Once the plug-ins are listed, their instruments get a submenu with the count in its title.
    // Until then a button stands here, so that building the menu does not itself start the search.
    if (au::listed()) {
        const auto found = au::installed(true);
        m.push_back(submenu(std::string(long_labels ? "Add LV2 instrument (" : "LV2 instrument (") +
                                std::to_string(found.size()) + ")",
                            plugin_instruments(found)));
    } else {
        m.push_back(button("Look for LV2 instruments", [](app::App& x) {
            // The search runs inside the click. The message then points to the submenu by the
            // title it has in the long-label form, count included, so that wording has to match
            // the title above.
            const std::size_t n = au::installed(true).size();
            x.status = n == 0 ? "No LV2 instruments installed"
                              : std::to_string(n) + " LV2 instrument" + (n == 1 ? "" : "s") + " found: Track > Add LV2 instrument (" + std::to_string(n) + ")";
        }, "Reads the descriptions of the installed plug-ins once; the instruments then have their own submenu"));
    }
    m.push_back(separator());
    m.push_back(submenu(long_labels ? "Automation for a bus or the master" : "Bus / master automation",
                        bus_automation_menu(a)));
    return m;
}

Menu track_menu(const app::App& a) {
    Menu m = add_track_items(a, true);
    m.push_back(separator());
    m.push_back(button("Bounce in place\u2026   Super+Ctrl+B",
                       [](app::App& x) {
                           // The selected tracks are narrowed down by `selected_among`; only if
                           // that yields nothing does the single `selected_track` stand in.
                           const std::set<std::uint64_t> sel(x.selected_tracks.begin(), x.selected_tracks.end());
                           std::vector<std::uint64_t> ids = app::selected_among(x.project.tracks, sel);
                           if (ids.empty() && x.selected_track) ids.push_back(*x.selected_track);
                           // Tested before the dialog is asked for, so a selection with nothing to
                           // print ends in an explanation instead of an empty dialog.
                           if (bounce::entries(x.project, ids).empty()) {
                               x.status = "Nothing to bounce: choose an audio or instrument track, or a summing folder";
                               return;
                           }
                           // `edit` takes only the command, so the tracks it applies to have to be
                           // stored first.
                           x.bounce_ids = ids;
                           if (!x.edit(app::Edit::Bounce)) x.status = "The bounce dialog is not part of this build yet";
                       },
                       "The selected tracks printed to audio on new tracks"));
    {
        // The same test greys the entry out and supplies the hint, so the hint shows only while it
        // is of use.
        const bool two = a.selected_tracks.size() >= 2;
        m.push_back(button("Group selected tracks   Ctrl+G", [](app::App& x) { x.edit(app::Edit::GroupSelected); },
                           two ? "" : "Shift-click two or more track headers first", two));
    }
    m.push_back(separator());
    {
        const auto& ports = a.midi_inputs.ports();
        std::string hover;
        // One port to a line; the line break goes before each label except the first, so the hover
        // does not end in an empty line.
        for (const auto& p : ports) hover += (hover.empty() ? "" : "\n") + a.midi_port_label(p);
        if (ports.empty()) hover = "No MIDI inputs";
        m.push_back(button("Rescan MIDI inputs (" + std::to_string(ports.size()) + ")", [](app::App& x) { x.connect_midi(); },
                           hover));
    }
    m.push_back(button("MIDI settings\u2026", [](app::App& x) { open_prefs(x, 2); }));
    m.push_back(button("Add bus", [](app::App& x) {
        // The new bus gets the focus straight away, through the id that `add_bus` returns.
        x.focus = model::NodeBus{x.session.add_bus()};
    }));
    return m;
}

Menu help_menu(const app::App&) {
    Menu m;
    m.push_back(button("Keyboard shortcuts   Ctrl+/", [](app::App& x) { x.show_shortcuts = true; }));
    m.push_back(button("Report a problem\u2026", [](app::App&) { report::open(std::nullopt); },
                       "Sends us what happened, with the logs and settings you choose"));
    m.push_back(separator());
    m.push_back(label("Arrangement", true));
    // The lines are dim labels without an action, there to be read and not clicked.
    for (const char* line : {"Click: insert marker \u00B7 Drag clip: move \u00B7 Alt-drag: copy",
                             "Drag clip edges: trim \u00B7 Drag top corners: fades",
                             "Drag empty space: select \u00B7 Ctrl while dragging: no snap",
                             "Ctrl+E split \u00B7 Ctrl+D duplicate \u00B7 Del delete \u00B7 0 mute clip \u00B7 Left/Right nudge",
                             "Scroll: pan \u00B7 Ctrl-scroll or pinch: zoom \u00B7 Ctrl+= / Ctrl+- zoom",
                             "Ruler: click to locate, drag the top strip to set the loop",
                             "Space play \u00B7 Enter to start \u00B7 L loop \u00B7 M metronome \u00B7 Tab mixer/inspector"})
        m.push_back(label(line, false, true));
    return m;
}

// The indices follow `Popups::Which`, File as 0 to Help as 4, and have to stay in the order of
// `BAR`, which supplies the titles. Any index above 3 gives the Help menu.
Menu bar_menu(const app::App& a, std::size_t i) {
    switch (i) {
        case 0: return file_menu(a);
        case 1: return edit_menu(a);
        case 2: return view_menu(a);
        case 3: return track_menu(a);
        default: return help_menu(a);
    }
}

Menu bar_in_menu(const app::App& a) {
    Menu m;
    // Each menu is built in full here, open or not, because an entry holds its children by value.
    for (std::size_t i = 0; i < BAR.size(); ++i) {
        Entry e;
        e.kind = Entry::Kind::Submenu;
        e.label = BAR[i];
        e.children = bar_menu(a, i);
        m.push_back(std::move(e));
    }
    return m;
}

Fit control_bar_fit(float width, float snap_width) {
    Fit f;
    // The first 940 points are held back and never given to a group. On a narrower bar `spare`
    // starts below zero and no group is shown.
    float spare = width - 940.0f;
    // Groups are served in index order, and one that does not fit is skipped without ending the
    // search. At a width of 1000 there are 60 points to spare: a group needing 70 is left out,
    // while a later one needing 50 still gets in.
    for (std::size_t i = 0; i < GROUP_WIDTHS.size(); ++i) {
        // Group 3 is the snap control, whose width varies; the larger of its budget and
        // `snap_width` counts, so a wide one can't run into its neighbours.
        const float w = i == 3 ? std::max(GROUP_WIDTHS[i], snap_width) : GROUP_WIDTHS[i];
        f.group[i] = spare >= w;
        if (f.group[i]) spare -= w;
    }
    f.all = f.group[0] && f.group[1] && f.group[2] && f.group[3] && f.group[4] && f.group[5];
    return f;
}

std::string dsp_text(float load) {
    char b[32];
    // The number is padded to three places, so the text keeps its length from 0 to 100: a load of
    // 7 gives "DSP   7%". A load that is infinite or not a number is shown as 0.
    std::snprintf(b, sizeof b, "DSP %3.0f%%", std::isfinite(load) ? double(load) : 0.0);
    return b;
}

float shown_load(const app::App& a) {
    // Read once, on the first call, so setting the variable later has no effect. Its mere presence
    // counts, whatever its value, and holds the display at 0 where the live load would differ from
    // one run to the next.
    static const bool still = std::getenv("TDL_SHOT") != nullptr;
    return still ? 0.0f : a.shared->load.load();
}

const char* snap_label(app::Snap s) {
    for (const auto& c : SNAPS)
        if (c.value == s) return c.label;
    // Reached for a value that has no entry in `SNAPS`.
    return "Off";
}

// The session and the settings each hold the snap value, and this writes both so they stay equal.
// `more_menu` takes its mark from the session's.
void set_snap(app::App& a, app::Snap s) {
    a.session.snap = s;
    a.settings.snap = s;
}

// Offers the groups for which `fit` is false, so the result is empty when everything has room. The
// indices are those of `control_bar_fit`: 0 editor and mixer, 1 browser and inspector, 2 recording
// and playback options, 3 snap, 4 the DSP reading, 5 follow and keyboard. Both functions have to
// agree on them.
Menu more_menu(const app::App& a, const Fit& fit, float dsp_load) {
    Menu m;
    // Used for each clickable entry here, so several options can be switched in one visit, as they
    // could be on the bar itself.
    auto keep = [](Entry e) {
        e.keep_open = true;
        return e;
    };
    if (!fit.group[2]) {
        m.push_back(keep(button(check(a.settings.rec_replace, "Replace (not overdub) when recording MIDI"),
                                [](app::App& x) { x.settings.rec_replace = !x.settings.rec_replace; })));
        m.push_back(keep(button(check(a.settings.play_from_locator, "Play from the locator"),
                                [](app::App& x) { x.settings.play_from_locator = !x.settings.play_from_locator; })));
        m.push_back(keep(button(check(a.settings.play_from_loop, "Play from the loop start"),
                                [](app::App& x) { x.settings.play_from_loop = !x.settings.play_from_loop; })));
        // Delay compensation belongs to the project, so it is switched through the session, unlike
        // the settings above, which are flipped directly.
        m.push_back(keep(button(check(a.project.delay_comp, "Delay compensation"),
                                [](app::App& x) { x.session.toggle_delay_comp(); },
                                a.delay_comp_tip())));
        m.push_back(separator());
    }
    if (!fit.group[3]) {
        Entry head = label("Snap", false, true);
        head.tint = [](const theme::Theme& t) { return theme::grey(t, 10); };  // a heading, fainter than the DSP line
        m.push_back(std::move(head));
        for (const auto& s : SNAPS) {
            Entry e = keep(button(s.label, [v = s.value](app::App& x) { set_snap(x, v); }));
            e.selected = a.session.snap == s.value;
            m.push_back(std::move(e));
        }
        m.push_back(separator());
    }
    if (!fit.group[5]) {
        m.push_back(keep(button(check(a.follow_playhead, "Follow the playhead"),
                                [](app::App& x) { x.follow_playhead = !x.follow_playhead; })));
        m.push_back(keep(button(check(a.keyboard_play, "Computer keyboard plays notes"),
                                [](app::App& x) { x.keyboard_play = !x.keyboard_play; })));
    }
    if (!fit.group[0] || !fit.group[1]) m.push_back(separator());
    if (!fit.group[0]) {
        Entry ed = keep(button("Editor", dock_editor));
        // The same condition as in `dock_switch`: a marked entry is the one whose click closes the
        // dock.
        ed.selected = a.dock_open && a.dock_view == 1;
        Entry mx = keep(button("Mixer", dock_mixer));
        mx.selected = a.dock_open && a.dock_view == 0;
        m.push_back(std::move(ed));
        m.push_back(std::move(mx));
    }
    if (!fit.group[1]) {
        m.push_back(keep(button(check(a.show_browser, "Browser"), [](app::App& x) { x.show_browser = !x.show_browser; })));
        m.push_back(keep(button(check(a.show_inspector, "Inspector"), [](app::App& x) { x.show_inspector = !x.show_inspector; })));
    }
    if (!fit.group[4]) {
        char b[32];
        // Unlike `dsp_text` this does not pad the number, as nothing stands beside it in the menu;
        // 7 reads "DSP 7%".
        std::snprintf(b, sizeof b, "DSP %.0f%%", std::isfinite(dsp_load) ? double(dsp_load) : 0.0);
        m.push_back(label(b, false, true));
    }
    return m;
}

// The sheet is built on the first call and lives until the program ends, so callers may keep the
// reference. It is text for display only: a change here alters what the list says, not what a key
// does.
const std::vector<ShortcutSection>& shortcut_sheet() {
    static const std::vector<ShortcutSection> sheet = {
        {"Transport",
         {{"Space", "Play / stop"},
          {"R", "Record"},
          {"Enter / Home", "Back to the start"},
          {"L", "Loop on / off"},
          {"Ctrl+L", "Loop the selection"},
          {"M", "Metronome"}}},
        {"Editing",
         {{"Ctrl+Z / Shift+Ctrl+Z", "Undo / redo"},
          {"Ctrl+C / Ctrl+X / Ctrl+V", "Copy, cut, paste (regions, notes, or tracks after clicking a track name)"},
          {"Ctrl+D", "Duplicate (regions, the time selection, or the selected tracks)"},
          {"Shift+Ctrl+D", "Duplicate the selected tracks without their regions"},
          {"Ctrl+E", "Split at the marker (or the selection's edges)"},
          {"Ctrl+J", "Join the selected regions"},
          {"Ctrl+U", "Quantize"},
          {"Ctrl+A", "Select all"},
          {"Delete", "Delete the selection"},
          {"0", "Mute / unmute the selected regions"},
          {"Left / Right", "Nudge by the grid"},
          {"Esc", "Clear the selection"}}},
        {"Tracks", {{"Ctrl+T", "New audio track"}, {"Ctrl+G", "Group the selected tracks"}, {"Shift+click names", "Select several tracks"}}},
        {"View",
         {{"Ctrl+= / Ctrl+-", "Zoom in / out"},
          {"Pinch, Ctrl+scroll", "Zoom time; over the track headers or piano keys (or with Alt): height"},
          {"Tab", "Mixer / editor"},
          {"Ctrl+Alt+B", "Browser"},
          {"Ctrl+Alt+I", "Inspector"},
          {"Ctrl+Alt+L", "Bottom panel"},
          {"Shift+Ctrl+G", "Region gain lines"},
          {"Shift+Ctrl+T", "Tempo track"},
          {"Ctrl+/", "This list"}}},
        {"Files",
         {{"Ctrl+S / Shift+Ctrl+S", "Save / save as"},
          {"Ctrl+O", "Open"},
          {"Shift+Ctrl+E", "Export"},
          {"Super+Ctrl+B", "Bounce in place"},
          {"Ctrl+,", "Preferences"},
          {"Ctrl+Q", "Quit"}}},
        {"Arranger mouse",
         {{"Drag a region", "Move (Alt: copy)"},
          {"Drag its edges", "Trim"},
          {"Drag its top corners", "Fades"},
          {"Drag the dot where two regions meet", "Crossfade length (back onto the join: automatic)"},
          {"Gain lines on: click", "Add a point; drag to move; Alt-click to remove"},
          {"Drag empty space", "Time selection"},
          {"Ctrl while dragging", "No snap"}}},
    };
    return sheet;
}

}  // namespace ui::menus
