// The loop strip's menu and the clip menu with its submenus.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "convert/convert.hpp"
#include "ui/arrange/menu_entries.hpp"
#include "ui/arrange/menus.hpp"

namespace ui::arrange {

namespace {

using namespace entries;





std::string seconds(std::int64_t frames, std::uint32_t rate) {
    char b[48];
    std::snprintf(b, sizeof b, "%.2f s", rate ? double(frames) / double(rate) : 0.0);
    return b;
}

// The selected clips as (track index, clip), in track order and clip order.
std::vector<std::pair<std::size_t, const model::Clip*>> selected(const app::App& a) {
    // The ids go into a set only for lookup; the order of the result comes from walking the
    // project, so the order of selecting does not matter. An id whose clip is no longer in the
    // project drops out, so the result can be shorter than the selection, or empty. The returned
    // pointers point into the project's clip lists and hold only until those lists change, which
    // is why menu actions capture ids and not these pointers.
    const std::set<std::uint64_t> ids(a.selected_clips.begin(), a.selected_clips.end());
    std::vector<std::pair<std::size_t, const model::Clip*>> out;
    for (std::size_t i = 0; i < a.project.tracks.size(); ++i)
        for (const auto& c : a.project.tracks[i].clips)
            if (ids.count(c.id)) out.emplace_back(i, &c);
    return out;
}

// Actions call this when they are clicked, so they work on the selection of that moment and not on
// the one the menu was built from. The set is a copy, unaffected by what the command then does to
// the selection.
std::set<std::uint64_t> selection_set(const app::App& a) { return {a.selected_clips.begin(), a.selected_clips.end()}; }

void session_edit(app::App& a, app::Edit e) { app::run_edit(a, e); }

}  // namespace

// Takes the colour as 0xRRGGBB; each narrowing cast keeps the low eight bits, so 0xFF8040 becomes
// 255, 128, 64 and bits above the 24th are dropped.
model::Colour design(std::uint32_t rgb) {
    return {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)};
}

// Only an exact match counts, and if the palette held a colour twice the lower index would be
// returned.
int swatch_index(const model::Colour& c) {
    for (std::size_t i = 0; i < SWATCH_COLOURS.size(); ++i)
        if (design(SWATCH_COLOURS[i]) == c) return int(i);
    return -1;
}

// The order matters: the command must see the window's selection before it runs, and whatever it
// leaves selected then becomes the window's selection. Commands that act on "the selected" clips
// or tracks depend on the first step.
void with_session(app::App& a, const std::function<void(app::Session&)>& f) {
    a.selection_to_session();
    f(a.session);
    a.selection_from_session();
}

// ------------------------------------------------------------ the loop strip

Menu loop_menu(const app::App& a) {
    Menu m;
    const auto& p = a.project;
    // Equal or reversed ends count as no loop, so the length shown below is positive and the edits
    // are offered only for a real span.
    if (p.loop_start >= p.loop_end) {
        m.push_back(caption("Drag in the loop bar to set a loop first", 0));
        return m;
    }
    m.push_back(caption("Loop " + seconds(p.loop_end - p.loop_start, p.sample_rate), 0));
    // Looked up among the project's tracks and not just by a non-empty selection: a folder, or an
    // id that no track has any more, does not enable the "selected tracks only" entries.
    bool any_selected = false;
    for (const auto& t : p.tracks)
        if (!t.folder && ((a.selected_track && *a.selected_track == t.id) ||
                          std::find(a.selected_tracks.begin(), a.selected_tracks.end(), t.id) != a.selected_tracks.end()))
            any_selected = true;
    // Indexed by the same number that is cast to app::LoopEdit below, so these texts must stay in
    // the order of that enum's values 0 to 6.
    static constexpr const char* hovers[7] = {
        "Copy what is inside the loop to right after it, and move the loop onto the copy",
        "Copy what is inside the loop to right after it, moving everything after the loop later instead of replacing it",
        "Remove what is inside the loop, leaving the time empty",
        "Remove the loop's time and close the gap: everything after it moves left",
        "Push everything from the loop start right by the loop's length",
        "Remove everything before and after the loop",
        "Select the regions that overlap the loop"};
    for (int k = 0; k < 7; ++k) {
        const auto kind = static_cast<app::LoopEdit>(k);
        // Splits the edits into three groups: 0 to 2, 3 to 5, and 6 alone.
        if (k == 3 || k == 6) m.push_back(separator());
        const std::string label = app::loop_edit_label(kind);
        // The action captures the kind by value because it runs after this loop has ended. The
        // flag passed to loop_edit is the only difference between the two entries of a pair.
        m.push_back(button(label, [kind](app::App& x) { with_session(x, [&](app::Session& s) { s.loop_edit(kind, false); }); },
                           hovers[k]));
        // Stays in the list when no track qualifies, only disabled, so the menu keeps its layout.
        m.push_back(button(label + ", selected tracks only",
                           [kind](app::App& x) { with_session(x, [&](app::Session& s) { s.loop_edit(kind, true); }); },
                           hovers[k], any_selected));
    }
    return m;
}

// ------------------------------------------------------------ submenus

Menu use_take_menu(const model::Clip& clip, std::size_t track) {
    Menu m;
    // Takes are addressed by their position and the name is only a label, so two takes with the
    // same name still work. The clip goes by id, but the track and take indices are those of the
    // moment the menu was built.
    for (std::size_t n = 0; n < clip.takes.size(); ++n)
        m.push_back(button(clip.takes[n].name, [track, id = clip.id, n](app::App& x) {
            with_session(x, [&](app::Session& s) { s.use_take(track, id, n); });
        }));
    return m;
}

Menu delete_take_menu(const model::Clip& clip, std::size_t track) {
    Menu m;
    // With a single take its entry is listed but disabled, so this menu cannot remove a clip's
    // last take.
    const bool several = clip.takes.size() > 1;
    for (std::size_t n = 0; n < clip.takes.size(); ++n)
        m.push_back(button(clip.takes[n].name,
                           [track, id = clip.id, n](app::App& x) {
                               with_session(x, [&](app::Session& s) { s.delete_take(track, id, n); });
                           },
                           {}, several));
    return m;
}

Menu quantize_menu(const app::App& a) {
    Menu m;
    m.push_back(caption("Strength"));
    for (float v : {1.0f, 0.75f, 0.5f, 0.25f}) {
        // Strength is a setting of the session and touches no clip, so it is written directly,
        // without handing the selection over. The menu stays open so that a grid can be chosen
        // next.
        Entry e = button(std::to_string(int(std::lround(v * 100))) + "%", [v](app::App& x) { x.session.q_strength = v; });
        e.keep_open = true;
        e.same_line = true;
        // within 0.01 of the value, the strength taken to four places
        const double q = std::round(double(a.session.q_strength) * 10000.0) / 10000.0;
        // A strength of 0.745 still marks 75%, while 0.6 marks none of the four.
        e.selected = std::fabs(q - double(v)) < 0.01;
        m.push_back(std::move(e));
    }
    m.push_back(separator());
    // Grid and name are read once and copied into the action, so what a click does matches the
    // label even if the session's grid changes in between.
    const auto [grid, name] = a.session.quantize_grid();
    m.push_back(button("To " + name + "   Ctrl+U", [grid = grid, name = name](app::App& x) {
        with_session(x, [&](app::Session& s) { s.quantize_selected(name, grid); });
    }));
    // Lengths are in quarter-note beats: a plain 1/8 is 0.5, two to the beat, and its triplet is
    // 1/3, three to the beat.
    static constexpr std::pair<const char*, double> grids[] = {{"1/4", 1.0},     {"1/8", 0.5},
                                                               {"1/16", 0.25},   {"1/32", 0.125},
                                                               {"1/8 triplet", 1.0 / 3}, {"1/16 triplet", 1.0 / 6}};
    for (const auto& [label, beats] : grids)
        m.push_back(button(label, [l = std::string(label), b = beats](app::App& x) {
            with_session(x, [&](app::Session& s) { s.quantize_selected(l, b); });
        }));
    return m;
}

namespace {

// The steps, the interval field and "Apply"; `apply` acts with a number of semitones.
Menu transpose_entries(int& interval, const std::function<std::function<void(app::App&)>(int)>& apply,
                       const std::function<std::function<void(app::App&)>()>& apply_interval) {
    // Both arguments are factories, called here while the list is built; what they return runs on
    // the click. A step's number is known now, but "Apply" gets no number because the field can
    // still change it, so its action has to read the interval itself.
    Menu m;
    bool first = true;
    for (int n : {-12, -1, 1, 12}) {
        // to_string writes the minus sign of negative steps itself, so only the plus has to be
        // added.
        Entry e = button((n > 0 ? "+" : "") + std::to_string(n), apply(n), std::abs(n) == 12 ? "An octave" : "A semitone");
        e.keep_open = true;
        // The first step starts the row and the other three continue it.
        e.same_line = !first;
        first = false;
        m.push_back(std::move(e));
    }
    // Writes back to the caller's variable, so a kept value outside the field's range is corrected
    // before it is shown or applied: 60 becomes 48.
    interval = std::clamp(interval, -48, 48);
    m.push_back(caption("By", 11));
    Entry field;
    field.kind = Entry::Kind::Number;
    field.label = "%d st";
    // The field edits the caller's variable in place, so that variable must live as long as the
    // menu.
    field.number = &interval;
    field.lo = -48;
    field.hi = 48;
    field.same_line = true;
    m.push_back(std::move(field));
    // Unlike the steps, this entry does not ask for the menu to stay open.
    Entry go = button("Apply", apply_interval());
    go.same_line = true;
    m.push_back(std::move(go));
    return m;
}

}  // namespace

Menu transpose_menu(const app::App&, int& interval) {
    // Each step is its own session command: clicking +1 three times in the open menu transposes
    // three times.
    auto by = [](int n) -> std::function<void(app::App&)> {
        return [n](app::App& x) { with_session(x, [&](app::Session& s) { s.transpose_selected(n); }); };
    };
    return transpose_entries(interval, by, [&interval]() -> std::function<void(app::App&)> {
        return [&interval](app::App& x) {
            // Read at the click through the reference, so it is the number the field shows then
            // and not the one from when the menu was built.
            const int n = interval;
            with_session(x, [&](app::Session& s) { s.transpose_selected(n); });
        };
    });
}

NoteEdit transpose_notes(int semitones) {
    return [semitones](std::vector<midi::Note>& notes, const std::vector<std::size_t>& selected) {
        // The sum is made in int and clamped before the cast back, since eight bits would wrap
        // below zero: pitch 5 moved by -12 becomes 0, and 120 moved by +12 becomes 127. Clamping
        // loses the distance, so moving that 127 back by -12 gives 115. An index listed twice
        // moves its note twice.
        for (auto i : selected)
            if (i < notes.size()) notes[i].pitch = std::uint8_t(std::clamp(int(notes[i].pitch) + semitones, 0, 127));
    };
}

Menu transpose_menu(int& interval, std::optional<NoteEdit>& pending) {
    auto by = [&pending](int n) -> std::function<void(app::App&)> {
        // Changes no note itself; it only leaves the edit for the owner of `pending` to run. Two
        // clicks on +12 before it is taken therefore move the notes by one octave, not two. The
        // reference means `pending` must outlive the menu.
        return [&pending, n](app::App&) { pending = transpose_notes(n); };
    };
    return transpose_entries(interval, by, [&interval, &pending]() -> std::function<void(app::App&)> {
        // The interval is turned into a fixed number at the click, so changing the field
        // afterwards does not alter the waiting edit.
        return [&interval, &pending](app::App&) { pending = transpose_notes(interval); };
    });
}

Menu clip_colour_menu(const app::App&) {
    Menu m;
    Entry sw;
    sw.kind = Entry::Kind::Swatches;
    sw.swatches.assign(SWATCH_COLOURS.begin(), SWATCH_COLOURS.end());
    sw.pick = [](app::App& x, std::uint32_t c) {
        const auto ids = selection_set(x);
        with_session(x, [&](app::Session& s) { s.set_clip_colour(ids, design(c)); });
    };
    m.push_back(std::move(sw));
    m.push_back(button("Track colour", [](app::App& x) {
        const auto ids = selection_set(x);
        // An empty colour takes the clips' own colour away, which is how they go back to the
        // track's.
        with_session(x, [&](app::Session& s) { s.set_clip_colour(ids, std::nullopt); });
    }));
    return m;
}

// ------------------------------------------------------------ the clip menu

Menu clip_menu(const app::App& a, int& interval) {
    // Built from top to bottom: takes, then the time range, then the entries for the selected
    // clips. The first two appear only when they apply, and an empty selection ends the list after
    // them. The clip pointers are used only while building; the actions carry ids and plain
    // values.
    Menu m;
    const auto sel = selected(a);
    const auto& p = a.project;

    // the take section: the first selected clip that has takes
    const auto take_it = std::find_if(sel.begin(), sel.end(), [](const auto& s) { return !s.second->takes.empty(); });
    if (take_it != sel.end()) {
        const model::Clip& c = *take_it->second;
        const std::size_t track = take_it->first;
        const bool open = std::find(a.open_take_folders.begin(), a.open_take_folders.end(), c.id) != a.open_take_folders.end();
        if (!open) {
            // Height for the opened folder: 20 for each take plus a fixed 48, so three takes ask
            // for 108.
            const float need = 20.0f * float(c.takes.size()) + 44.0f + 4.0f;
            m.push_back(button("Open take folder", [id = c.id, tid = p.tracks[track].id, need](app::App& x) {
                x.open_take_folders.push_back(id);
                x.session.raise_track_height(tid, need);
            }));
        } else {
            // Erases every occurrence of the id, so the folder closes even if it was listed more
            // than once.
            m.push_back(button("Close take folder", [id = c.id](app::App& x) { std::erase(x.open_take_folders, id); }));
        }
        m.push_back(submenu("Use take", use_take_menu(c, track)));
        m.push_back(submenu("Delete take", delete_take_menu(c, track)));
        m.push_back(separator());
    }

    // the range section
    if (a.time_range && a.time_range->first < a.time_range->second) {
        Entry l = caption("Selection  \u00B7  " + seconds(a.time_range->second - a.time_range->first, p.sample_rate));
        m.push_back(std::move(l));
        m.push_back(button("Duplicate selection   Ctrl+D", [](app::App& x) { session_edit(x, app::Edit::DuplicateRange); }));
        m.push_back(button("Split at selection   Ctrl+E", [](app::App& x) { session_edit(x, app::Edit::SplitRange); }));
        m.push_back(button("Delete selection   Del", [](app::App& x) { session_edit(x, app::Edit::DeleteRange); }));
        // Holds a copy of the range as it was when the menu was built, whereas the three entries
        // above act through an edit that is given no range.
        m.push_back(button("Loop selection", [r = *a.time_range](app::App& x) {
            with_session(x, [&](app::Session& s) { s.loop_over(r); });
        }));
        m.push_back(separator());
    }

    // Tests the raw selection and not the clips found. If ids are selected but none is in the
    // project, the menu goes on with `sel` empty: the sections that depend on the kind of clip
    // fall away and the general entries remain.
    if (a.selected_clips.empty()) {
        Entry none = caption("No clip selected", 0);
        m.push_back(std::move(none));
        m.push_back(button("Add audio track", [](app::App& x) { x.new_audio_track(); }));
        return m;
    }

    // One MIDI clip in a mixed selection is enough to offer these two submenus.
    const bool midi = std::any_of(sel.begin(), sel.end(), [](const auto& s) { return s.second->is_midi(); });
    // `plain` takes audio clips without takes, `convertible` any clip without takes. With one
    // audio clip, one MIDI clip and one audio clip with takes selected, `plain` holds one and
    // `convertible` two, so the stem and tempo entries appear but the conversions do not.
    std::vector<const model::Clip*> plain, convertible;
    for (const auto& [t, c] : sel) {
        if (!c->is_midi() && c->takes.empty()) plain.push_back(c);
        if (c->takes.empty()) convertible.push_back(c);
    }
    if (midi) {
        m.push_back(submenu("Quantize", quantize_menu(a)));
        m.push_back(submenu("Transpose", transpose_menu(a, interval)));
        m.push_back(separator());
    }
    if (!plain.empty()) {
        m.push_back(button("Split into stems",
                           [](app::App& x) { x.edit(app::Edit::SplitRegionStems); },
                           "Drums, bass, piano, guitar, vocals and the rest, with the drums made into a Padmora and the "
                           "others into Plyra"));
        // In a mixed selection the switch-on entry is offered, and switching off only once every
        // plain clip has it. With one of two clips warped, the first click warps both and the next
        // menu offers the way back. `plain` is not empty here, so all_of cannot be true for want
        // of clips.
        const bool all_warp = std::all_of(plain.begin(), plain.end(), [](const model::Clip* c) { return c->warp.has_value(); });
        const bool all_stretch = std::all_of(plain.begin(), plain.end(), [](const model::Clip* c) { return c->stretch.has_value(); });
        if (!all_warp)
            m.push_back(button("Follow the song tempo (slice)",
                               [](app::App& x) { with_session(x, [](app::Session& s) { s.set_warp_selected(true); }); },
                               "Sliced at its hits and kept in time with the song, also when the tempo changes"));
        else
            m.push_back(button("Keep its own tempo",
                               [](app::App& x) { with_session(x, [](app::Session& s) { s.set_warp_selected(false); }); },
                               "Plays at its own speed again, no longer sliced"));
        if (!all_stretch)
            m.push_back(button("Stretch with the tempo",
                               [](app::App& x) { with_session(x, [](app::Session& s) { s.set_stretch_selected(true); }); },
                               "Time-stretched to stay on the song's beats as the tempo changes (tempo track and ramps "
                               "included); the pitch stays"));
        else
            m.push_back(button("Stop stretching",
                               [](app::App& x) { with_session(x, [](app::Session& s) { s.set_stretch_selected(false); }); },
                               "Plays at its own speed again"));
        // Needs exactly one plain clip, already warped; MIDI clips or clips with takes selected
        // beside it do not hide the entry.
        if (plain.size() == 1 && plain[0]->warp)
            m.push_back(button("Edit warp markers",
                               [](app::App& x) {
                                   x.dock_open = true;
                                   x.dock_view = 1;
                                   x.editor_page = 3;
                               },
                               "Open the audio editor with every slice and warp marker"));
    }
    if (convertible.size() == 1) {
        const model::Clip* c = convertible[0];
        const bool is_midi = c->is_midi();
        m.push_back(button("Slice to Padmora",
                           [id = c->id](app::App& x) {
                               // The clip is named before the edit is asked for. If the edit
                               // returns false, the conversion runs directly on the session with
                               // the same id.
                               x.convert_clip = id;
                               if (!x.edit(app::Edit::RegionToPadmora))
                                   with_session(x, [&](app::Session& s) { convert::clip_to_padmora(s, id); });
                           },
                           is_midi ? "Bounce the region and cut it at its hits: a new Padmora with a slice on each pad from "
                                     "C1, and a MIDI region that plays them as the region did"
                                   : "Cut it at its hits (with or without a tempo): a new Padmora with a slice on each pad "
                                     "from C1, and a MIDI region that plays them as the region did"));
        m.push_back(button("Add to Plyra",
                           [id = c->id](app::App& x) {
                               // Same order and same fallback as for the slices above.
                               x.convert_clip = id;
                               if (!x.edit(app::Edit::RegionToPlyra))
                                   with_session(x, [&](app::Session& s) { convert::clip_to_plyra(s, id); });
                           },
                           is_midi ? "Bounce the region and put its clearest note, with its pitch found, on a new Plyra"
                                   : "Its clearest note, with its pitch found, on a new Plyra"));
    }
    m.push_back(button("Split at marker   Ctrl+E", [](app::App& x) { session_edit(x, app::Edit::SplitAtMarker); }));
    m.push_back(button("Duplicate   Ctrl+D", [](app::App& x) { session_edit(x, app::Edit::Duplicate); }));
    m.push_back(button("Join   Ctrl+J", [](app::App& x) { session_edit(x, app::Edit::JoinSelected); },
                       "One region from the selected regions on each track"));
    m.push_back(button("Mute / unmute   0", [](app::App& x) {
        const auto ids = selection_set(x);
        with_session(x, [&](app::Session& s) { s.toggle_mute(ids); });
    }));
    {
        // The span from the earliest start to the latest end, gaps included: clips at 100 to 200
        // and 400 to 500 give 100 to 500. `any` makes the first clip set both ends; otherwise the
        // initial zero would win as the start.
        std::int64_t lo = 0, hi = 0;
        bool any = false;
        for (const auto& [t, c] : sel) {
            lo = any ? std::min(lo, c->start) : c->start;
            hi = any ? std::max(hi, c->end()) : c->end();
            any = true;
        }
        // No clip left to loop over (they went since the menu opened): an
        // empty loop switched on would silence the song, so nothing changes.
        m.push_back(button("Loop selection   Ctrl+L", [lo, hi, any](app::App& x) {
            if (!any) {
                x.status = "None of the selected clips is in the project any more";
                return;
            }
            // The ends were worked out when the menu was built, so a clip moved since then does
            // not shift the loop.
            with_session(x, [&](app::Session& s) { s.loop_over(std::pair{lo, hi}); });
        }));
    }
    m.push_back(submenu("Colour", clip_colour_menu(a)));
    m.push_back(separator());
    // Deletes by the ids selected at the click; afterwards with_session takes back the selection
    // the command leaves.
    m.push_back(button("Delete   Del", [](app::App& x) {
        const auto ids = selection_set(x);
        with_session(x, [&](app::Session& s) { s.delete_clips(ids); });
    }));
    return m;
}

}  // namespace ui::arrange
