/*
 * Draws the side inspector anew in each frame from the app's selection: show opens the area and
 * calls clips, then track, which put out their widgets and send edits through with_session.
 * Sliders and drags send live changes while they move and call end_value_gesture when they are let
 * go. Text fields type into a FieldCopy that the gui context keeps between frames. An edit can
 * change the project under the code that draws it, so track looks its track and bus up again by id
 * between sections.
 */
#include "ui/arrange/inspector.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "ui/arrange/menus.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/mixer/mixer.hpp"

namespace ui::side_inspector {

namespace {

using arrange::with_session;

// Aligns the text with a framed widget, since a caption usually has a field, slider or button
// beside it on the same row.
void caption(Toolkit& kit, const theme::Theme& t, const std::string& text) {
    const gui::Rgba c = theme::shade(t, 150);
    kit.align_to_frame();
    kit.text(text, 10.5f, &c);
}

// Keeps the order of SWATCH_COLOURS, so the index of a clicked swatch also finds its design
// colour.
std::vector<gui::Rgba> palette(const theme::Theme& t) {
    std::vector<gui::Rgba> out;
    for (auto c : arrange::SWATCH_COLOURS) out.push_back(theme::rgb(t, c));
    return out;
}

// The swatch grid; the design colour picked, if any.
std::optional<model::Colour> colour_picker(Toolkit& kit, const theme::Theme& t, const std::string& id,
                                           std::optional<model::Colour> current) {
    // The index of the swatch to ring; without a current colour it is -1 and no swatch is ringed.
    const int ringed = current ? arrange::swatch_index(*current) : -1;
    kit.push_spacing({3, 3});
    const int hit = kit.swatch_grid(id, palette(t), 15, 230, ringed, theme::shade(t, 222), {3.0f, 2.0f, 1.0f});
    kit.pop_spacing();
    if (hit < 0) return std::nullopt;
    // Returns the design colour and not the themed shade on screen, so what is stored does not
    // depend on the theme.
    return arrange::design(arrange::SWATCH_COLOURS[std::size_t(hit)]);
}

// A text field's copy: it follows the value until typing starts and is
// kept until the field is left.
struct FieldCopy {
    std::string text;
    // Set by the caller when the text changes and cleared when the field is left. While it is set,
    // a change to the value from elsewhere does not overwrite what is being typed.
    bool editing = false;
};
// The keys contain the id of the clip, track or group, so choosing another one brings up its own
// copy and not half-typed text from the last.
FieldCopy& field_copy(gui::Context& ctx, const std::string& key, const std::string& value) {
    FieldCopy& c = ctx.data<FieldCopy>(gui::Id::root().with("inspector-field").with(key));
    if (!c.editing) c.text = value;
    return c;
}

// The pointer leads into the project's bus list and is null when no bus has the id; callers fetch
// it again after widgets that can edit.
const model::Channel* bus_channel(const model::Project& p, std::uint64_t bus) {
    for (const auto& b : p.buses)
        if (b.id == bus) return &b.ch;
    return nullptr;
}

}  // namespace

void heading(Toolkit& kit, const theme::Theme& t, const std::string& text) {
    kit.space(6);
    const gui::Rgba c = theme::accent(t);
    kit.text(text, 11, &c);
    kit.separator();
}

std::string folder_summary(const model::Project& p, const model::Track& folder) {
    // Counts direct children only. A folder with two tracks and a subfolder of three reads "3
    // tracks", because the subfolder counts as one.
    const auto n = std::count_if(p.tracks.begin(), p.tracks.end(), [&](const model::Track& x) { return x.parent == folder.id; });
    // A folder sums exactly when it has a bus.
    const bool sums = folder.folder && folder.folder->bus;
    return std::string(sums ? "Summing into its bus" : "Folder only") + " \u00B7 " + std::to_string(n) + " track" +
           (n == 1 ? "" : "s");
}

// Channel 0 means any channel and is left out of the text; channel 3 adds "ch 3" after the port.
std::string midi_note(const model::MidiIn& in) {
    std::string s = "Plays from " + (in.port ? *in.port : std::string("All inputs"));
    if (in.channel != 0) s += " \u00B7 ch " + std::to_string(in.channel);
    return s + " when selected or armed";
}

// Both the input number and the stereo flag must match a choice. If none does, the label is the
// number counted from 1, so input 4 reads "In 5".
std::string input_text(const app::App& a, const model::Track& t) {
    for (const auto& c : arrange::input_choices(a))
        if (c.input == t.input && c.stereo == t.stereo_in) return c.label;
    return "In " + std::to_string(int(t.input) + 1);
}

// ------------------------------------------------------------ clips

void clips(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t) {
    const std::set<std::uint64_t> ids(a.selected_clips.begin(), a.selected_clips.end());
    // Filled in the project's order of tracks and clips, so sel[0], whose values stand for the
    // whole selection below, need not be the clip that was clicked first.
    std::vector<const model::Clip*> sel;
    // The audio clips among the selected ones. Gain goes to these alone, while colour and mute go
    // to every selected clip.
    std::set<std::uint64_t> audio_ids;
    for (const auto& tr : a.project.tracks)
        for (const auto& c : tr.clips)
            if (ids.count(c.id)) {
                sel.push_back(&c);
                if (!c.is_midi()) audio_ids.insert(c.id);
            }
    if (sel.empty()) return;
    const std::size_t n = sel.size();
    heading(kit, t, n == 1 ? "CLIP" : std::to_string(n) + " CLIPS");
    if (n == 1) {
        // Only a single clip can be renamed here. The new name is sent with each change, and
        // leaving the field ends the gesture, whereas a track's name is sent only at the end.
        FieldCopy& name = field_copy(ctx, "clip-name-" + std::to_string(sel[0]->id), sel[0]->name);
        const auto g = kit.line_field("##clip-name", name.text);
        if (g.changed) {
            name.editing = true;
            with_session(a, [&](app::Session& s) { s.rename_clips_live(ids, name.text); });
        }
        if (g.ended) {
            name.editing = false;
            with_session(a, [](app::Session& s) { s.end_value_gesture(); });
        }
    }
    caption(kit, t, "Colour");
    kit.same_line();
    // An empty colour takes away the clips' own colour, so they follow the track again.
    if (kit.small_button("Track colour")) with_session(a, [&](app::Session& s) { s.set_clip_colour(ids, std::nullopt); });
    if (const auto c = colour_picker(kit, t, "clip-colours", sel[0]->color))
        with_session(a, [&](app::Session& s) { s.set_clip_colour(ids, *c); });
    // Ticked only when every selected clip is muted. A mixed selection shows it off, so one click
    // mutes them all.
    bool muted = std::all_of(sel.begin(), sel.end(), [](const model::Clip* c) { return c->muted; });
    if (kit.checkbox("Muted", muted)) with_session(a, [&](app::Session& s) { s.set_clips_muted(ids, muted); });

    // Samples per millisecond, 48 at a rate of 48000. Fades are stored in samples and shown in
    // milliseconds, so this converts both ways.
    const float per_ms = float(a.project.sample_rate) / 1000.0f;
    if (!audio_ids.empty()) {
        const model::Clip* first_audio = nullptr;
        // The slider shows the gain of the first audio clip, and moving it sends that one value
        // for all the selected audio clips.
        for (const auto* c : sel)
            if (!c->is_midi() && !first_audio) first_audio = c;
        float gain = first_audio->gain_db;
        caption(kit, t, "Gain dB");
        kit.same_line();
        const auto g = kit.slider("##Gain dB", gain, -48, 12, "%.1f");
        if (g.changed) with_session(a, [&](app::Session& s) { s.set_clip_gain_live(audio_ids, gain); });
        if (g.ended) with_session(a, [](app::Session& s) { s.end_value_gesture(); });
        caption(kit, t, "Fades");
        kit.same_line();
        // A fade of 4800 samples at 48 per millisecond shows as 100 ms, and 100 ms is written back
        // as 4800.
        float in = float(sel[0]->fade_in) / per_ms, out = float(sel[0]->fade_out) / per_ms;
        const auto gi = kit.drag_float("##fade-in", in, 2, 0, 10000, "%.0f ms in", 80);
        kit.same_line();
        const auto go = kit.drag_float("##fade-out", out, 2, 0, 10000, "%.0f ms out", 80);
        if (gi.changed)
            with_session(a, [&](app::Session& s) { s.set_clip_fades_live(ids, std::int64_t(in * per_ms), std::nullopt); });
        if (go.changed)
            with_session(a, [&](app::Session& s) { s.set_clip_fades_live(ids, std::nullopt, std::int64_t(out * per_ms)); });
        if (gi.ended || go.ended) with_session(a, [](app::Session& s) { s.end_value_gesture(); });
    }
    // True when at least one selected clip is MIDI. A mixed selection gets the audio rows above
    // and these as well.
    if (audio_ids.size() < n) {
        caption(kit, t, "Transpose");
        for (const auto& [label, by] : {std::pair{"\u221212", -12}, {"\u22121", -1}, {"+1", 1}, {"+12", 12}}) {
            kit.same_line();
            // The step is captured by copy under its own name because a C++17 lambda cannot
            // capture a structured binding directly. No clip ids are passed; the session works on
            // its selection.
            if (kit.small_button(label)) with_session(a, [by = by](app::Session& s) { s.transpose_selected(by); });
        }
        struct Chosen {
            int v = DEFAULT_GRID;
        };
        // Kept in the gui context, so the grid chosen here lasts from frame to frame without being
        // part of the project.
        Chosen& chosen = ctx.data<Chosen>(gui::Id::root().with("insp-q"));
        // Seven grids are offered, so the stored index is held to 0 to 6 before it is used to read
        // GRIDS.
        int grid = std::clamp(chosen.v, 0, 6);
        caption(kit, t, "Quantize");
        kit.same_line();
        if (kit.begin_combo("##insp-q", GRIDS[grid].label, 60)) {
            for (int i = 0; i < 7; ++i)
                if (kit.entry(GRIDS[i].label, true, i == grid, false, {})) grid = i;
            kit.end_combo();
        }
        chosen.v = grid;
        kit.same_line();
        if (kit.button("Quantize"))
            with_session(a, [&](app::Session& s) { s.quantize_selected(GRIDS[grid].label, GRIDS[grid].beats); });
        // The session keeps fractions and the sliders show percent: 0.5 reads as 50 and is divided
        // by 100 on the way back. The values are written directly, not as an edit, and are not
        // tied to a value gesture.
        float strength = a.session.q_strength * 100, swing = a.session.q_swing * 100;
        caption(kit, t, "Strength %");
        kit.same_line();
        if (kit.slider("##Strength %", strength, 0, 100, "%.0f").changed) a.session.q_strength = strength / 100;
        caption(kit, t, "Swing %");
        kit.same_line();
        if (kit.slider("##Swing %", swing, 50, 75, "%.0f").changed) a.session.q_swing = swing / 100;
        kit.item_hover("50% is straight; higher pushes every second step later (66% is a triplet shuffle)");
    }
}

// ------------------------------------------------------------ the track

namespace {

// Serves tracks and folder buses alike. With track_row false it stops after Solo, since a bus has
// nothing to arm.
void switches(app::App& a, Toolkit& kit, app::Target kind, std::uint64_t id, const model::Channel& ch, bool track_row,
              bool armed) {
    if (kit.chip("Mute", ch.mute))
        with_session(a, [&](app::Session& s) { s.toggle_node_mute(kind, id, track_row); });
    kit.same_line();
    if (kit.chip("Solo", ch.solo))
        with_session(a, [&](app::Session& s) { s.toggle_node_solo(kind, id, track_row); });
    if (!track_row) return;
    kit.same_line();
    if (kit.chip("Record", armed)) {
        // Cleared before the toggle and read after it, so only a request made by this click opens
        // the input; one left from earlier does not count. The input is opened once with_session
        // has returned.
        a.session.want_input = false;
        with_session(a, [&](app::Session& s) { s.toggle_track_arm(id); });
        if (a.session.want_input) {
            a.session.want_input = false;
            a.ensure_input();
        }
    }
}

void levels(app::App& a, Toolkit& kit, const theme::Theme& t, app::Target kind, std::uint64_t id, const model::Channel& ch, bool linked) {
    // A channel quieter than the slider's lowest step is shown at -60. was takes the limited
    // value, so the difference is measured from what the slider showed.
    float v = std::max(ch.volume_db, -60.0f);
    const float was = v;
    caption(kit, t, "Volume dB");
    kit.same_line();
    const auto gv = kit.slider("##Volume dB", v, -60, 6, "%.1f");
    // Sends how far the slider moved and not where it stands: going from -10 to -7 sends +3, which
    // can also be applied to linked channels at other levels.
    if (gv.changed) with_session(a, [&](app::Session& s) { s.nudge_channel_live(kind, id, false, v - was, linked); });
    float pan = ch.pan;
    const float pan_was = pan;
    caption(kit, t, "Pan");
    kit.same_line();
    const auto gp = kit.slider("##Pan", pan, -1, 1, "%.2f");
    if (gp.changed) with_session(a, [&](app::Session& s) { s.nudge_channel_live(kind, id, true, pan - pan_was, linked); });
    // Volume and pan share one end, so letting go of either slider closes the gesture.
    if (gv.ended || gp.ended) with_session(a, [](app::Session& s) { s.end_value_gesture(); });
}

// Where a track or a folder's bus goes: "Master" or the bus's name
// (nothing when no bus has that id) on a button whose list is the mixer's
// Output menu for that channel.
void output_row(app::App& a, Toolkit& kit, const theme::Theme& t, const model::Node& node, const std::string& key,
                const model::Dest& out) {
    std::string shown = "Master";
    if (const auto* to = std::get_if<model::DestBus>(&out)) {
        const model::Bus* b = a.project.bus(to->value);
        shown = b ? b->name : std::string();
    }
    caption(kit, t, "Output");
    kit.same_line();
    if (kit.begin_combo(key, shown, 150)) {
        // The entries carry out the choice themselves, so nothing comes back to handle here.
        mixer::output_entries(a, kit, node);
        kit.end_combo();
    }
}

}  // namespace

void track(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t) {
    if (!a.selected_track) {
        // The hint appears only when no clips are selected either; otherwise clips() has already
        // filled the panel.
        if (a.selected_clips.empty()) {
            const gui::Rgba c = theme::shade(t, 100);
            kit.text("Select a track or clips to see their settings here.", 10.5f, &c);
        }
        return;
    }
    const model::Track* tr = a.project.track(*a.selected_track);
    // The selected id can belong to a track that no longer exists, and then this section stays
    // empty.
    if (!tr) return;
    const std::uint64_t id = tr->id;
    heading(kit, t, !tr->folder ? "TRACK" : tr->folder->stack ? "STACK" : "FOLDER");
    {
        // the name is kept while it is typed and taken when the field is left
        FieldCopy& name = field_copy(ctx, "track-name-" + std::to_string(id), tr->name);
        const auto g = kit.line_field("##track-name", name.text);
        if (g.changed) name.editing = true;
        if (g.ended) {
            name.editing = false;
            // Takes the text out of the context's copy first, so the session is given a string of
            // its own.
            const std::string text = name.text;
            with_session(a, [&](app::Session& s) { s.rename_track(id, text); });
        }
    }
    caption(kit, t, "Colour");
    if (const auto c = colour_picker(kit, t, "track-colours", tr->color))
        with_session(a, [&](app::Session& s) { s.set_track_colour(id, *c); });
    // The edit above may have changed the track list, so the pointer is fetched again by id. The
    // same lookup follows later steps for the same reason.
    tr = a.project.track(id);
    if (!tr) return;

    if (!tr->folder) {
        if (tr->parent)
            if (const model::Track* f = a.project.track(*tr->parent)) caption(kit, t, "In folder: " + f->name);
        switches(a, kit, app::Target::Track, id, tr->ch, true, tr->arm);
        tr = a.project.track(id);
        levels(a, kit, t, app::Target::Track, id, tr->ch, true);
        tr = a.project.track(id);
        output_row(a, kit, t, model::NodeTrack{id}, "##insp-out" + std::to_string(id), tr->ch.output);
        tr = a.project.track(id);
        if (!tr) return;
        // The instrument decides what the track listens to: without one it takes an audio input,
        // with one a MIDI port and channel.
        if (!tr->instrument) {
            caption(kit, t, "Audio in");
            kit.same_line();
            if (kit.begin_combo("##insp-in" + std::to_string(id), input_text(a, *tr), 150)) {
                for (const auto& c : arrange::input_choices(a))
                    if (kit.entry(c.label, true, c.input == tr->input && c.stereo == tr->stereo_in, false, {}))
                        with_session(a, [&](app::Session& s) { s.set_track_input(id, c.input, c.stereo); });
                kit.end_combo();
            }
        } else {
            // A copy, so both lists show the same state even after one of them has made an edit.
            // Port and channel are set by one call, so each list passes the other's value along
            // unchanged.
            const model::MidiIn in = tr->midi_in;
            caption(kit, t, "MIDI in");
            kit.same_line();
            if (kit.begin_combo("##insp-midi-in" + std::to_string(id), in.port ? *in.port : "All inputs", 130)) {
                if (kit.entry("All inputs", true, !in.port, false, {}))
                    with_session(a, [&](app::Session& s) { s.set_track_midi_in(id, std::nullopt, in.channel); });
                // Lists the ports present now. A stored port that is not among them still shows as
                // the button's text, but no entry is marked.
                for (const auto& p : a.midi_inputs.ports())
                    if (kit.entry(p, true, in.port == p, false, {}))
                        with_session(a, [&](app::Session& s) { s.set_track_midi_in(id, p, in.channel); });
                kit.end_combo();
            }
            kit.same_line();
            const std::string ch = in.channel == 0 ? "Any" : "Ch " + std::to_string(in.channel);
            if (kit.begin_combo("##insp-midi-ch" + std::to_string(id), ch, 52)) {
                // 0 stands for any channel and 1 to 16 for the MIDI channels. Picking the one
                // already set makes no edit.
                for (int c = 0; c <= 16; ++c)
                    if (kit.entry(c == 0 ? "Any" : "Ch " + std::to_string(c), true, c == in.channel, false, {}) && c != in.channel)
                        with_session(a, [&](app::Session& s) { s.set_track_midi_in(id, in.port, std::uint8_t(c)); });
                kit.end_combo();
            }
            const gui::Rgba dim = theme::shade(t, 100);
            kit.text(midi_note(in), 10, &dim);
            if (kit.button("Show instrument")) a.show_instrument(id);
        }
        tr = a.project.track(id);
        if (!tr) return;
        heading(kit, t, "GROUP");
        const model::Group* group = nullptr;
        // A track without a group matches none, since an empty optional never equals an id, and
        // group stays null.
        for (const auto& g : a.project.groups)
            if (tr->group == g.id) group = &g;
        if (kit.begin_combo("##insp-group" + std::to_string(id), group ? group->name : "No group", 140)) {
            if (kit.entry("No group", true, !tr->group, false, {}))
                with_session(a, [&](app::Session& s) { s.set_tracks_group({id}, std::nullopt); });
            for (const auto& g : a.project.groups)
                if (kit.entry(g.name, true, tr->group == g.id, false, {}))
                    with_session(a, [&, gid = g.id](app::Session& s) { s.set_tracks_group({id}, gid); });
            kit.end_combo();
        }
        kit.same_line();
        if (kit.button("New")) with_session(a, [&](app::Session& s) { s.new_group({id}); });
        // Track and group are both looked up again, because the list or the New button may just
        // have changed which group the track is in.
        tr = a.project.track(id);
        group = nullptr;
        if (tr)
            for (const auto& g : a.project.groups)
                if (tr->group == g.id) group = &g;
        if (group) {
            // Name and switches are changed on a copy, which is compared with the stored group at
            // the end. That gives at most one edit per frame, and none when nothing changed.
            model::Group copy = *group;
            FieldCopy& gname = field_copy(ctx, "group-name-" + std::to_string(copy.id), copy.name);
            const auto gn = kit.line_field("##group-name", gname.text);
            if (gn.changed) gname.editing = true;
            if (gn.ended) {
                gname.editing = false;
                copy.name = gname.text;
            }
            // Pairs each label with a pointer to a member, so one loop can bind every checkbox to
            // its flag in the copy.
            static constexpr std::pair<const char*, bool model::Group::*> links[] = {
                {"Editing", &model::Group::edit}, {"Automation", &model::Group::automation}, {"Volume", &model::Group::volume},
                {"Pan", &model::Group::pan},      {"Mute", &model::Group::mute_solo},        {"Solo", &model::Group::solo},
                {"Record arm", &model::Group::arm}};
            for (const auto& [label, flag] : links) kit.checkbox(label, copy.*flag);
            if (copy != *group) a.edit_group(copy);
            if (kit.small_button("Group settings\u2026")) a.session.group_window = copy.id;
        }
        return;
    }
    // a folder or stack
    kit.text(folder_summary(a.project, *tr));
    const bool sums = tr->folder->bus.has_value();
    if (kit.button(sums ? "Make it a plain folder" : "Make it a summing folder"))
        with_session(a, [&](app::Session& s) { s.set_folder_summing(id, !sums); });
    // The button may just have added or removed the bus, so the folder is read again. A plain
    // folder has no channel to show and ends here.
    tr = a.project.track(id);
    if (!tr || !tr->folder || !tr->folder->bus) return;
    // The id is copied, so the bus can still be found after an edit has moved things in the
    // project.
    const std::uint64_t bus = *tr->folder->bus;
    const model::Channel* ch = bus_channel(a.project, bus);
    if (!ch) return;
    // A folder's switches and levels act on its bus, so there is no record switch and the levels
    // are sent unlinked.
    switches(a, kit, app::Target::Bus, bus, *ch, false, false);
    ch = bus_channel(a.project, bus);
    if (ch) levels(a, kit, t, app::Target::Bus, bus, *ch, false);
    ch = bus_channel(a.project, bus);
    if (ch) output_row(a, kit, t, model::NodeBus{bus}, "##insp-bus-out" + std::to_string(bus), ch->output);
}

void show(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t, const gui::Rect& r) {
    if (kit.begin_area("##side-inspector", r, theme::grey(t, 1))) {
        const gui::Rgba title = theme::shade(t, 150);
        kit.text("INSPECTOR", 11, &title);
        kit.same_line();
        // Puts the button at the right edge. The text's width is scaled by 13 / 12.5 to the
        // button's size of 13, and 8 points are added for room around it.
        kit.align_right(kit.text_width("\u00AB") * 13 / 12.5f + 8);
        if (kit.bare_button("\u00AB", 13, title)) a.show_inspector = false;
        kit.item_hover("Hide the inspector (Ctrl+Alt+I)");
        // This spacing holds for both sections and has to be popped before the area ends.
        kit.push_spacing({6, 5});
        clips(a, ctx, kit, t);
        track(a, ctx, kit, t);
        kit.pop_spacing();
    }
    // Called even when begin_area returned false, since ImGui wants every begun window ended
    // whether or not its contents are drawn.
    kit.end_window();
}

}  // namespace ui::side_inspector
