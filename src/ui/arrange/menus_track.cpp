// The menus of the track headers: folder, track operations, input, group,
// colour, the track and automation-row menus, and the automation modes.
#include <algorithm>
#include <set>

#include "ui/arrange/menu_entries.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/instruments/gear/rom_window.hpp"
#include "ui/rename.hpp"

namespace ui::arrange {

namespace {

using namespace entries;




// Linear search, fine for a selection-sized list; an empty vector gives false.
bool holds(const std::vector<std::uint64_t>& v, std::uint64_t id) { return std::find(v.begin(), v.end(), id) != v.end(); }

// The selected tracks in project order when the track is one of them, else the track alone.
std::vector<std::uint64_t> targets(const app::App& a, std::uint64_t track) {
    // A click outside the selection ignores the selection, so with tracks 4 and 7 selected a click
    // on 9 yields {9}, while a click on 7 yields both.
    if (!holds(a.selected_tracks, track)) return {track};
    const std::set<std::uint64_t> sel(a.selected_tracks.begin(), a.selected_tracks.end());
    return app::selected_among(a.project.tracks, sel);
}

// The instrument is tested first, so an audio track or plain folder gives false instead of
// dereferencing an empty instrument.
bool external(const model::Track& t) { return t.instrument && t.instrument->external(); }

// The ids are stored in bounce_ids before the edit is raised, because Edit::Bounce carries no
// track list of its own. If edit returns false the only visible effect is the status text; the ids
// stay stored until the next call replaces them.
void open_bounce(app::App& x, std::vector<std::uint64_t> ids) {
    x.bounce_ids = std::move(ids);
    if (!x.edit(app::Edit::Bounce)) x.status = "The bounce dialog is not part of this build yet";
}

}  // namespace

// ------------------------------------------------------------ colours

Entry track_swatches(const app::App&, std::uint64_t track) {
    Entry sw;
    sw.kind = Entry::Kind::Swatches;
    sw.swatches.assign(SWATCH_COLOURS.begin(), SWATCH_COLOURS.end());
    // The callback keeps the track id, not a pointer: it runs when a colour is picked, after the
    // menu was built, and by then the track list may have been reallocated. The other menus here
    // capture ids for the same reason, and get the app to change as the argument x, since the one
    // used for building is const.
    sw.pick = [track](app::App& x, std::uint32_t c) {
        with_session(x, [&](app::Session& s) { s.set_track_colour(track, design(c)); });
    };
    return sw;
}

// ------------------------------------------------------------ folders

Menu folder_menu(const app::App& a, std::uint64_t folder, Removal* removal) {
    // Builds the menu from the folder's state at this moment. An unknown id, or a track that is
    // not a folder, gives an empty menu. The removal pointer is kept inside two callbacks, so what
    // it points to must outlive the menu; null is accepted and makes those two buttons do nothing.
    Menu m;
    const model::Track* t = a.project.track(folder);
    if (!t || !t->folder) return m;
    const model::Folder f = *t->folder;
    // The wanted state is worked out now and captured, so the click sets what the label promised
    // rather than toggling whatever the folder has become by then.
    m.push_back(button(f.open ? "Close folder" : "Open folder", [folder, open = !f.open](app::App& x) {
        with_session(x, [&](app::Session& s) { s.set_folder_open(folder, open); });
    }));
    m.push_back(button("Rename", [folder](app::App& x) {
        // Renaming is a shared state of three parts: where the rename happens, which track it
        // concerns, and the flag that it is running. track_menu sets the same three.
        RENAME_IN = RENAME_HEADERS;
        x.selected_track = folder;
        x.renaming = true;
    }));
    m.push_back(submenu("Colour", {track_swatches(a, folder)}));
    m.push_back(separator());
    // Three levels are offered step by step: plain folder, summing folder with a bus, and
    // instrument stack. The stack choices sit inside the bus branch, so a plain folder has to
    // become a summing folder before it can become a stack here.
    if (!f.bus) {
        m.push_back(button("Make it a summing folder (bus its tracks)", [folder](app::App& x) {
            with_session(x, [&](app::Session& s) { s.set_folder_summing(folder, true); });
        }));
    } else {
        if (f.stack) {
            m.push_back(button("Make it a plain summing folder",
                               [folder](app::App& x) {
                                   with_session(x, [&](app::Session& s) { s.set_folder_stack(folder, false); });
                               },
                               "No longer played as one instrument"));
        } else {
            // Looks for a direct child without an instrument, and one is enough to withhold the
            // stack entry: two synth tracks and one audio track give false. Tracks deeper in
            // nested folders are not looked at, but a nested folder that has no instrument itself
            // counts as such a child. A folder with no children passes.
            const bool all_instruments = std::none_of(a.project.tracks.begin(), a.project.tracks.end(), [&](const model::Track& c) {
                return c.parent == folder && !c.instrument;
            });
            if (all_instruments)
                m.push_back(button("Make it an instrument stack",
                                   [folder](app::App& x) {
                                       with_session(x, [&](app::Session& s) { s.set_folder_stack(folder, true); });
                                   },
                                   "Arm or audition the folder to play every instrument in it together"));
        }
        m.push_back(button("Make it a plain folder (no bus)",
                           [folder](app::App& x) {
                               with_session(x, [&](app::Session& s) { s.set_folder_summing(folder, false); });
                           },
                           "Its tracks go back to the master; the bus is removed"));
    }
    m.push_back(separator());
    // Without a bus there is no summed signal to print, so a plain folder gets no bounce entry.
    if (f.bus)
        m.push_back(button("Bounce in place\u2026", [folder](app::App& x) { open_bounce(x, {folder}); },
                           "The folder's bus printed to audio on a new track under the folder"));
    // Neither removal button touches the project. Each only writes the folder id and the kind of
    // removal through the pointer, leaving the deletion to the owner of that Removal.
    m.push_back(button("Remove folder (keep its tracks)", [removal, folder](app::App&) {
        if (removal) *removal = {folder, Removal::RemoveFolder};
    }));
    m.push_back(button("Delete folder and its tracks", [removal, folder](app::App&) {
        if (removal) *removal = {folder, Removal::DeleteFolder};
    }));
    return m;
}

// ------------------------------------------------------------ track operations

Menu track_ops(const app::App& a, std::uint64_t track, std::function<void()> on_delete) {
    // Starts with a separator because track_menu appends these entries below its own. The target
    // list is settled while building and captured by copy, so the counts in the labels match the
    // tracks that copy, duplicate and freeze then act on. An unknown track gives an empty menu.
    Menu m;
    const model::Track* t = a.project.track(track);
    if (!t) return m;
    // the header targets from the window's own selection
    std::vector<std::uint64_t> tg;
    {
        const std::set<std::uint64_t> sel(a.selected_tracks.begin(), a.selected_tracks.end());
        // The selection counts only when it holds more than one distinct id and the clicked track
        // is among them; otherwise the menu is about the clicked track alone. Passing through a
        // set also drops duplicate ids, which would inflate the count in the labels.
        if (sel.size() > 1 && sel.count(track)) tg = app::selected_among(a.project.tracks, sel);
        else tg = {track};
    }
    const std::size_t n = tg.size();
    const std::string ns = std::to_string(n);
    std::vector<std::uint64_t> frozen;
    // Collects the targets that are already frozen; ids that no longer name a track are skipped.
    for (auto id : tg)
        if (const model::Track* x = a.project.track(id); x && x->freeze) frozen.push_back(id);

    m.push_back(separator());
    const bool clicked_selected = holds(a.selected_tracks, track);
    // Unlike the other operations, bouncing reads the selection again at the click rather than
    // using tg. Only the decision whether the clicked track was selected is fixed here.
    if (a.selected_tracks.size() >= 2 && clicked_selected) {
        m.push_back(button("Bounce selected tracks in place\u2026", [](app::App& x) {
            const std::set<std::uint64_t> sel(x.selected_tracks.begin(), x.selected_tracks.end());
            open_bounce(x, app::selected_among(x.project.tracks, sel));
        }));
    } else {
        m.push_back(button("Bounce in place\u2026", [track, clicked_selected](app::App& x) {
            if (clicked_selected) {
                const std::set<std::uint64_t> sel(x.selected_tracks.begin(), x.selected_tracks.end());
                open_bounce(x, app::selected_among(x.project.tracks, sel));
            } else {
                open_bounce(x, {track});
            }
        }));
    }
    const std::string freeze_hover = "Render the track's sound to a file and play that instead, to save processing";
    // One frozen target is enough to turn the entry into unfreezing, and only the frozen ones are
    // passed on. With three targets of which one is frozen it reads "Unfreeze track" and leaves
    // the other two as they are; freezing is offered when none is frozen.
    if (frozen.size() == 1) m.push_back(button("Unfreeze track", [frozen](app::App& x) { x.unfreeze(frozen); }));
    else if (frozen.size() > 1)
        m.push_back(button("Unfreeze " + std::to_string(frozen.size()) + " tracks", [frozen](app::App& x) { x.unfreeze(frozen); }));
    else
        m.push_back(button(n <= 1 ? "Freeze track" : "Freeze " + ns + " tracks", [tg](app::App& x) { x.start_freeze(tg); },
                           freeze_hover));
    // Three cases: an internal instrument gets both sampling entries, an external one gets a
    // single entry with no action that explains why, and a track without an instrument gets
    // nothing.
    if (t->instrument && !external(*t)) {
        // the sampling window of this track
        const std::uint64_t id = t->id;
        m.push_back(button("Sample instrument to Plyra\u2026",
                           [id](app::App& x) {
                               // edit takes no track argument, so the track has to be made the
                               // selected one before the call.
                               x.selected_track = id;
                               x.edit(app::Edit::SampleToPlyra);
                           },
                           "Plays one note on this instrument, with its effects, into a new Plyra"));
        m.push_back(button("Sample instrument to Tutora\u2026",
                           [id](app::App& x) {
                               x.selected_track = id;
                               x.edit(app::Edit::SampleToTutora);
                           },
                           "Plays a range of notes and velocities on this instrument and builds a Tutora instrument from them"));
    } else if (t->instrument) {
        // The empty callback and the final false go together: the same argument carries
        // tracks_on_board for the paste entry below, so this entry is shown but cannot be used.
        m.push_back(button("Sample instrument\u2026", {},
                           "An external instrument is heard through an input: sample it with Tutora's SAMPLE mode", false));
    }
    // A single MIDI clip is enough. A track with only audio clips, or none, has nothing for
    // another instrument to play, so the submenu is left out.
    if (std::any_of(t->clips.begin(), t->clips.end(), [](const model::Clip& c) { return c.is_midi(); })) {
        Menu play_as;
        Entry l;
        l.kind = Entry::Kind::Label;
        l.label = "A new track playing this track's MIDI";
        l.dim = true;
        l.text_size = 10.5f;
        play_as.push_back(std::move(l));
        // Each entry captures the address of its kind, so the list must be returned by reference
        // and stay in place until the click. A list returned by value would leave the pointers
        // dangling once the loop ends.
        for (const auto& k : app::instrument_kinds())
            play_as.push_back(button(k.short_label, [track, kind = &k](app::App& x) {
                with_session(x, [&](app::Session& s) { s.duplicate_track_as(track, *kind); });
                emu::ask_for_rom(x, *kind);
            }));
        m.push_back(submenu("Duplicate with new instrument", std::move(play_as)));
    }
    m.push_back(separator());
    m.push_back(button(n <= 1 ? "Copy track   Ctrl+C" : "Copy " + ns + " tracks   Ctrl+C",
                       [tg](app::App& x) { with_session(x, [&](app::Session& s) { s.copy_tracks(tg); }); }));
    const bool tracks_on_board = a.session.board.kind == app::Board::Kind::Tracks;
    m.push_back(button("Paste tracks below   Ctrl+V",
                       [track](app::App& x) {
                           // paste takes no position, so the selected track tells it where to go.
                           // Selected clips and a time range left from earlier work are cleared
                           // first, so the track is the only selection standing when it runs.
                           x.selected_track = track;
                           x.selected_clips.clear();
                           x.time_range.reset();
                           with_session(x, [](app::Session& s) { s.paste(); });
                       },
                       tracks_on_board ? "" : "Copy a track first", tracks_on_board));
    // The second argument of duplicate_tracks says whether the regions come along: true here,
    // false in the entry below.
    m.push_back(button(n <= 1 ? "Duplicate track   Ctrl+D" : "Duplicate " + ns + " tracks   Ctrl+D",
                       [tg](app::App& x) { with_session(x, [&](app::Session& s) { s.duplicate_tracks(tg, true); }); }));
    m.push_back(button(n <= 1 ? "Duplicate without regions   Shift+Ctrl+D"
                              : "Duplicate " + ns + " tracks without regions   Shift+Ctrl+D",
                       [tg](app::App& x) { with_session(x, [&](app::Session& s) { s.duplicate_tracks(tg, false); }); },
                       "The track, its instrument, channel and effects, with no regions"));
    // Deleting is left to the caller's function, which may be empty; the button then does nothing.
    m.push_back(button(n <= 1 ? "Delete track" : "Delete " + ns + " tracks", [on_delete](app::App&) {
        if (on_delete) on_delete();
    }));
    return m;
}

// ------------------------------------------------------------ inputs

std::vector<InputChoice> input_choices(const app::App& a) {
    // Two channels are assumed when no device is chosen or the chosen one is not in the list. A
    // device that reports zero inputs is counted as one, so there is at least one channel to
    // offer.
    std::size_t channels = 2;
    const auto name = a.input_device_name();
    if (name)
        for (const auto& d : a.inputs)
            if (d.name == *name) channels = std::max<std::size_t>(d.inputs, 1);
    // The cap bounds the list and keeps each index, at most 63, well inside the 8-bit input number
    // it is cast to below.
    channels = std::min<std::size_t>(channels, 64);
    const ::prefs::IoTemplate* tpl = nullptr;
    if (name)
        for (const auto& t : a.settings.io_templates)
            if (t.device == *name) tpl = &t;
    // The template's lists may be shorter than the channel count: a missing name reads as empty,
    // and a missing pair mode as Both, which lists the two mono inputs and the stereo pair.
    auto channel_name = [&](std::size_t i) -> std::string {
        return tpl && i < tpl->inputs.names.size() ? tpl->inputs.names[i] : std::string();
    };
    auto pair_mode = [&](std::size_t pair) {
        return tpl && pair < tpl->inputs.pairs.size() ? tpl->inputs.pairs[pair] : ::prefs::PairMode::Both;
    };
    std::vector<InputChoice> out;
    for (std::size_t c = 0; c < channels; ++c) {
        // Channels of a stereo-only pair are left out here if the partner exists. c | 1 is the
        // pair's upper channel: with 5 channels, c = 2 and c = 3 both give 3 and are skipped, but
        // c = 4 gives 5, which is out of range, so the last odd channel stays available as mono.
        if (pair_mode(c / 2) == ::prefs::PairMode::Stereo && (c | 1) < channels) continue;
        std::string label = "In " + std::to_string(c + 1);
        if (const std::string n = channel_name(c); !n.empty()) label += " \u00B7 " + n;
        out.push_back({label, std::uint8_t(c), false});
    }
    // Steps by whole pairs and needs both channels to exist, so 5 channels give 1+2 and 3+4 only.
    // A pair is stored by its lower channel with the stereo flag set.
    for (std::size_t c = 0; c + 1 < channels; c += 2) {
        if (pair_mode(c / 2) == ::prefs::PairMode::Mono) continue;
        std::string label = "In " + std::to_string(c + 1) + "+" + std::to_string(c + 2);
        std::string n = tpl && c / 2 < tpl->inputs.pair_names.size() ? tpl->inputs.pair_names[c / 2] : std::string();
        // A pair without its own name borrows the channel names, but only if both are set: "Kick"
        // and "Snare" give "Kick / Snare".
        if (n.empty() && !channel_name(c).empty() && !channel_name(c + 1).empty()) n = channel_name(c) + " / " + channel_name(c + 1);
        if (!n.empty()) label += " \u00B7 " + n;
        out.push_back({label, std::uint8_t(c), true});
    }
    return out;
}

Menu input_menu(const app::App& a, std::uint64_t track) {
    Menu m;
    const model::Track* t = a.project.track(track);
    if (!t) return m;
    // the choices scroll in a list at most 420 points high, so an interface
    // with many inputs keeps "Name inputs…" on screen below them
    Entry list;
    list.kind = Entry::Kind::List;
    list.label = "inputs";
    list.list_height = 420;
    for (const auto& c : input_choices(a)) {
        Entry e = button(c.label, [track, c](app::App& x) {
            with_session(x, [&](app::Session& s) { s.set_track_input(track, c.input, c.stereo); });
        });
        // Both parts must match, since "In 1" and "In 1+2" share input 0 and differ only in the
        // stereo flag.
        e.selected = c.input == t->input && c.stereo == t->stereo_in;
        list.children.push_back(std::move(e));
    }
    m.push_back(std::move(list));
    m.push_back(separator());
    m.push_back(button("Name inputs\u2026", [](app::App& x) {
        x.prefs_open = true;
        x.prefs_page = 1;
        x.refresh_midi_names = true;
    }));
    return m;
}

// ------------------------------------------------------------ groups

Menu group_menu(const app::App& a, std::uint64_t track) {
    Menu m;
    const model::Track* t = a.project.track(track);
    if (!t) return m;
    Entry none = button("No group", [track](app::App& x) {
        with_session(x, [&](app::Session& s) { s.set_tracks_group({track}, std::nullopt); });
    });
    none.selected = !t->group;
    m.push_back(std::move(none));
    for (const auto& g : a.project.groups) {
        Entry e = button("\u25A0 " + g.name, [track, gid = g.id](app::App& x) {
            // The targets are worked out at the click, so the group goes to the selection as it is
            // then.
            const auto ids = targets(x, track);
            with_session(x, [&](app::Session& s) { s.set_tracks_group(ids, gid); });
        });
        e.selected = t->group == g.id;
        // Packs the three colour bytes into 0xRRGGBB, first byte highest: {226, 170, 46} becomes
        // 0xE2AA2E. The colour is copied, so the tint does not depend on the group still existing.
        e.tint = [c = g.color](const theme::Theme& th) { return theme::rgb(th, (std::uint32_t(c[0]) << 16) | (c[1] << 8) | c[2]); };
        m.push_back(std::move(e));
    }
    m.push_back(separator());
    m.push_back(button("New group\u2026", [track](app::App& x) {
        std::vector<std::uint64_t> ids;
        // If the track is selected the whole selection forms the group; if not, ids is still empty
        // and the next line adds the track alone. That second check also keeps the track from
        // being listed twice.
        if (holds(x.selected_tracks, track)) ids = x.selected_tracks;
        if (!holds(ids, track)) ids.push_back(track);
        with_session(x, [&](app::Session& s) { s.new_group(ids); });
    }));
    if (t->group)
        m.push_back(button("Group settings\u2026", [g = *t->group](app::App& x) { x.session.group_window = g; }));
    return m;
}

// ------------------------------------------------------------ the header menus

Menu output_menu(const app::App& a, std::uint64_t track) {
    Menu m;
    const model::Track* t = a.project.track(track);
    if (!t) return m;
    const model::Node node = model::NodeTrack{track};
    Entry master = button("Master", [node](app::App& x) { x.session.set_output(node, model::DestMaster{}); });
    master.selected = std::holds_alternative<model::DestMaster>(t->ch.output);
    m.push_back(std::move(master));
    // Null when the output is not a bus, so the comparison below checks it before reading the
    // value.
    const auto* to = std::get_if<model::DestBus>(&t->ch.output);
    for (const model::Bus& b : a.project.buses) {
        // Buses that would lead the signal back into this track are not listed, which keeps a
        // feedback loop from being picked here.
        if (a.project.would_cycle(node, b.id)) continue;
        Entry e = button(b.name, [node, id = b.id](app::App& x) { x.session.set_output(node, model::DestBus{id}); });
        e.selected = to && to->value == b.id;
        m.push_back(std::move(e));
    }
    m.push_back(separator());
    m.push_back(button("New bus", [node](app::App& x) { x.session.output_to_new_bus(node); },
                       "A new bus, and this track goes to it"));
    return m;
}

Menu track_menu(const app::App& a, std::uint64_t track, Removal* removal) {
    Menu m;
    const model::Track* t = a.project.track(track);
    if (!t) return m;
    m.push_back(button("Rename", [track](app::App& x) {
        RENAME_IN = RENAME_HEADERS;
        x.selected_track = track;
        x.renaming = true;
    }));
    m.push_back(submenu("Colour", {track_swatches(a, track)}));
    m.push_back(submenu("Output", output_menu(a, track)));
    // A track takes either an input or an instrument as its source, so only one of the two entries
    // appears.
    if (!t->instrument) m.push_back(submenu("Input", input_menu(a, track)));
    else m.push_back(button("Show instrument", [track](app::App& x) { x.show_instrument(track); }));
    std::string group_title = "Group";
    if (t->group)
        for (const auto& g : a.project.groups)
            if (g.id == *t->group) group_title = "Group: " + g.name;
    m.push_back(submenu(group_title, group_menu(a, track)));
    if (t->instrument) {
        const auto tg = targets(a, track);
        std::size_t j = 0;
        // Counts only targets that have an instrument, for the label: four targets with one audio
        // track among them read "Merge 3 instruments into a stack".
        for (auto id : tg)
            if (const model::Track* x = a.project.track(id); x && x->instrument) ++j;
        m.push_back(button(j > 1 ? "Merge " + std::to_string(j) + " instruments into a stack" : "Put in an instrument stack",
                           [tg](app::App& x) { x.make_stack(tg); },
                           "A folder you can play: arm or audition it and every instrument in it plays together, through "
                           "one bus"));
    }
    // Whether the folder is for several tracks is decided now, to match the label, while the
    // tracks themselves are gathered from the selection at the click.
    const bool several = a.selected_tracks.size() > 1 && holds(a.selected_tracks, track);
    m.push_back(button(several ? "Put selected tracks in a folder\u2026" : "Put in a folder\u2026", [track, several](app::App& x) {
        app::FolderDialog d;
        if (several) {
            const std::set<std::uint64_t> sel(x.selected_tracks.begin(), x.selected_tracks.end());
            d.tracks = app::selected_among(x.project.tracks, sel);
        } else {
            d.tracks = {track};
        }
        x.folder_dialog = std::move(d);
    }));
    // track_ops returns its menu by value and the loop keeps that temporary alive, so its entries
    // can be moved out. The function passed for deletion only records the request in removal.
    for (auto& e : track_ops(a, track, [removal, track] {
             if (removal) *removal = {track, Removal::DeleteTracks};
         }))
        m.push_back(std::move(e));
    return m;
}

Menu automation_track_menu(const app::App& a, std::uint64_t track, Removal* removal) {
    Menu m;
    if (!a.project.track(track)) return m;
    m.push_back(button("Add lane", [track](app::App& x) { add_first_free_lane(x, track); }));
    m.push_back(button("Remove this automation row",
                       [removal, track](app::App&) {
                           // An automation row is itself a track in the project, so it is removed
                           // through the same request as an ordinary track.
                           if (removal) *removal = {track, Removal::DeleteTracks};
                       },
                       "Its lanes go with it; the channel keeps its settings"));
    return m;
}

// ------------------------------------------------------------ automation modes

autorec::Mode node_mode(const model::Project& p, const model::Node& node) {
    // A track holds its own mode. Any other node, such as a bus, takes the mode of the first track
    // whose automates field names it, and reads as Read when there is no such row.
    if (const auto* nt = std::get_if<model::NodeTrack>(&node)) {
        const model::Track* t = p.track(nt->value);
        return t ? t->auto_mode : autorec::Mode::Read;
    }
    for (const auto& t : p.tracks)
        if (t.automates == node) return t.auto_mode;
    return autorec::Mode::Read;
}

const char* mode_name(autorec::Mode m) {
    switch (m) {
        case autorec::Mode::Off: return "Off";
        case autorec::Mode::Read: return "Read";
        case autorec::Mode::Touch: return "Touch";
        case autorec::Mode::Latch: return "Latch";
        case autorec::Mode::Write: return "Write";
    }
    // Reached only by a value outside the enumerators; the fallback agrees with the one in
    // node_mode.
    return "Read";
}

const char* mode_hover(autorec::Mode m) {
    switch (m) {
        case autorec::Mode::Off: return "Off: the lanes are not played";
        case autorec::Mode::Read: return "Read: the lanes play and the controls follow them";
        case autorec::Mode::Touch:
            return "Touch: what you move while the song plays is recorded until you let go, then the lane takes over again";
        case autorec::Mode::Latch:
            return "Latch: what you move is recorded, and keeps its last value after you let go, until the song stops";
        case autorec::Mode::Write:
            return "Write: every lane is written over from play to stop, with the controls as they are and what you move";
    }
    return "";
}

gui::Rgba mode_colour(const theme::Theme& t, autorec::Mode m) {
    switch (m) {
        case autorec::Mode::Off: return theme::grey(t, 10);
        case autorec::Mode::Read: return theme::rgba(t.good);
        case autorec::Mode::Touch: return theme::rgb(t, 0xE2AA2E);
        case autorec::Mode::Latch: return theme::rgb(t, 0xA870E8);
        case autorec::Mode::Write: return theme::rgba(t.error);
    }
    return theme::grey(t, 10);
}

Menu mode_menu(const app::App& a, const model::Node& node) {
    Menu m;
    const autorec::Mode now = node_mode(a.project, node);
    static constexpr autorec::Mode modes[] = {autorec::Mode::Off, autorec::Mode::Read, autorec::Mode::Touch,
                                              autorec::Mode::Latch, autorec::Mode::Write};
    for (auto mode : modes) {
        Entry e = button(mode_name(mode), [node, mode](app::App& x) {
            with_session(x, [&](app::Session& s) {
                if (const auto* nt = std::get_if<model::NodeTrack>(&node)) {
                    s.set_auto_mode(nt->value, mode);
                    return;
                }
                // Returns the row's id rather than a pointer, because the track list can change
                // between the two searches below.
                auto find = [&]() -> std::optional<std::uint64_t> {
                    for (const auto& t : s.project.tracks)
                        if (t.automates == node) return t.id;
                    return std::nullopt;
                };
                auto id = find();
                // A node without a row already reports Read, so choosing Read would only create a
                // row that changes nothing.
                if (!id && mode == autorec::Mode::Read) return;
                if (!id) {
                    // The mode needs a row to live on, so one is made first and then looked up
                    // again. Choosing Touch on a bus with no row finds nothing, adds the row,
                    // finds its id and sets the mode there; if the second search also fails,
                    // nothing is set.
                    s.show_automation_for(node);
                    id = find();
                }
                if (id) s.set_auto_mode(*id, mode);
            });
        }, mode_hover(mode));
        e.selected = mode == now;
        e.tint = [mode](const theme::Theme& t) { return mode_colour(t, mode); };
        m.push_back(std::move(e));
    }
    m.push_back(separator());
    Menu all;
    // These entries carry no selected mark, since the tracks may be in different modes.
    for (auto mode : modes) {
        Entry e = button(mode_name(mode), [mode](app::App& x) {
            with_session(x, [&](app::Session& s) { s.set_all_auto_modes(mode); });
        }, mode_hover(mode));
        e.tint = [mode](const theme::Theme& t) { return mode_colour(t, mode); };
        all.push_back(std::move(e));
    }
    m.push_back(submenu("All tracks", std::move(all)));
    return m;
}

}  // namespace ui::arrange
