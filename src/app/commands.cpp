// The application's side of the commands that add instruments, effects,
// clips, stacks and folders (the edits are the session's): what is shown and
// selected afterwards, and the delay-compensation texts of the top bar.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/app.hpp"

#include "fx/glimmerloom/params.hpp"
#include "fx/space/space.hpp"

namespace app {

// Converts frames to milliseconds: 480 frames at 48000 are 10 ms. The rate is held to at least 1
// to avoid a division by zero.
double App::latency_ms() const {
    const double rate = std::max<double>(project.sample_rate, 1.0);
    return double(shared->master_latency.load()) * 1000.0 / rate;
}

std::string App::delay_comp_tip() const {
    if (!project.delay_comp)
        return "Delay compensation is off: effects with latency put their tracks late. Click to keep every track in time.";
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1f", latency_ms());
    return std::string("Delay compensation is on: tracks and buses with slower effects (look-ahead limiters, pitch, "
                       "plug-ins with latency) are kept in time with the rest. The output runs ") +
           ms + " ms behind. Turn it off while recording through slow effects, to monitor with less delay.";
}

// A window is listed once; asking for one that is already open only moves the focus to it.
void App::open_win(const prefs::FloatWin& w) {
    if (std::find(float_wins.begin(), float_wins.end(), w) == float_wins.end()) float_wins.push_back(w);
    float_focus = w;
}

void App::show_instrument(std::uint64_t track) {
    selected_track = track;
    focus = model::NodeTrack{track};
    // With floating windows the dock stays as it is; otherwise the dock is opened and switched to
    // the editor.
    if (settings.plugin_windows == PluginWindows::Floating) {
        open_win(prefs::FloatWin::inst(track));
        return;
    }
    editor_page = 2;
    dock_view = 1;
    dock_open = true;
}

void App::show_insert(const model::Node& node, std::uint64_t insert) {
    focus = node;
    shown_insert = insert;
    if (settings.plugin_windows == PluginWindows::Floating) {
        open_win(prefs::FloatWin::insert(node, insert));
        return;
    }
    editor_page = 1;
    dock_view = 1;
    dock_open = true;
}

void App::add_instrument_track(instrument::Instrument inst) {
    // The session adds the track first and returns its id, which is what gets shown.
    show_instrument(session.add_instrument(std::move(inst), {}));
}

void App::add_insert(const model::Node& node, insert::Fx fx) {
    show_insert(node, session.add_insert(node, std::move(fx)));
}

// Finds the insert by id and gives it the file. The id may be stale by the time a file is chosen,
// so not finding it is an ordinary outcome, told in the status line.
bool App::use_impulse_file(std::uint64_t insert, const std::string& path) {
    auto in = [&](const model::Channel& ch, const model::Node& node) -> bool {
        for (const auto& ins : ch.inserts) {
            // An insert with the right id but another kind of effect is passed over, so it ends as
            // not found.
            if (ins.id != insert || (!ins.fx.get<space::Space>() && !ins.fx.get<glimmerloom::GlimmerloomParams>())) continue;
            // The change is made on a copy and handed to the session, so the edit goes through
            // set_insert_fx() with its preset kept.
            insert::Fx fx = ins.fx;
            if (auto* s = fx.get<space::Space>()) s->ir = space::IrSource::file(path);
            if (auto* g = fx.get<glimmerloom::GlimmerloomParams>()) {
                g->ir_file = path;
                g->cab = 4.0f;
            }
            session.set_insert_fx(node, insert, fx, ins.preset);
            // a file already in the recent list keeps its place there
            if (std::find(recent_impulses.begin(), recent_impulses.end(), path) == recent_impulses.end()) {
                // New files go to the front and the list holds 12, so a thirteenth pushes out the
                // one at the end.
                recent_impulses.insert(recent_impulses.begin(), path);
                if (recent_impulses.size() > 12) recent_impulses.resize(12);
            }
            return true;
        }
        return false;
    };
    for (const auto& t : project.tracks)
        if (in(t.ch, model::NodeTrack{t.id})) return true;
    for (const auto& b : project.buses)
        if (in(b.ch, model::NodeBus{b.id})) return true;
    if (in(project.master, model::NodeMaster{})) return true;
    status = "The effect that asked for this impulse response is gone";
    return false;
}

void App::new_midi_clip(std::size_t row, std::uint64_t start) {
    const auto id = session.new_midi_clip(row, start);
    // When the session makes no clip, the selection and the dock stay as they were.
    if (!id) return;
    selected_clips = {*id};
    // The row is used as an index without a check of its own; it is reached only after the session
    // returned a clip for that row.
    selected_track = project.tracks[row].id;
    editor_page = 3;
    dock_view = 1;
    dock_open = true;
}

void App::place_pattern(std::uint64_t source, bool on_row, std::size_t row, std::int64_t start, std::vector<midi::Note> notes,
                        std::int64_t len) {
    if (const auto id = session.place_pattern(source, on_row, row, start, std::move(notes), len)) selected_clips = {*id};
}

void App::make_stack(const std::vector<std::uint64_t>& ids) {
    // The selection moves to the new folder only if one was made.
    if (const auto folder = session.make_stack(ids)) selected_track = *folder;
}

void App::set_gear_rom(const std::string& kind_key, const std::string& path) {
    // Removing the old entry first keeps one path per key; the newly set one goes to the end.
    std::erase_if(settings.gear_roms, [&](const auto& e) { return e.first == kind_key; });
    settings.gear_roms.emplace_back(kind_key, path);
}

std::string member_line(const model::Project& p, std::uint64_t group) {
    std::string names;
    std::size_t n = 0;
    for (const auto& t : p.tracks)
        if (t.group == group) {
            // The counter also places the commas: it is zero for the first name, which gets none.
            // Two members read "2 tracks: Kick, Snare", and a group without members "0 tracks: ".
            names += (n++ ? ", " : "") + t.name;
        }
    return std::to_string(n) + " track" + (n == 1 ? "" : "s") + ": " + names;
}

void App::edit_group(const model::Group& copy) { session.edit_group(copy); }

void App::ungroup_all(std::uint64_t group) {
    session.ungroup_all(group);
    // The group's window is closed along with it, so it doesn't go on showing a group that has
    // lost its tracks.
    session.group_window.reset();
}

// Takes the dialog's edited copy and either makes the folder, drops the dialog or stores the edits
// for the next call. A confirmation with a usable name wins over cancel and close.
void App::finish_folder_dialog(const FolderDialog& working, bool confirm, bool cancel, bool closed) {
    if (!folder_dialog) return;
    const auto b = working.name.find_first_not_of(" \t\r\n");
    // Trims white space at both ends: "  Drums " becomes "Drums", and a name of only blanks
    // becomes empty.
    const std::string name =
        b == std::string::npos ? std::string() : working.name.substr(b, working.name.find_last_not_of(" \t\r\n") - b + 1);
    // Confirming with an empty name makes nothing and leaves the dialog open, unless it was
    // cancelled or closed as well.
    if (confirm && !name.empty()) {
        // The track list lives in the stored dialog, so the folder is made before the reset.
        selected_track = session.make_folder(folder_dialog->tracks, name, working.sum);
        status = "Folder \"" + name + "\"" + (working.sum ? " sums its tracks into a bus of its own" : " made");
        folder_dialog.reset();
        return;
    }
    if (cancel || closed) {
        folder_dialog.reset();
        return;
    }
    // The name is stored untrimmed, so a space just typed between two words isn't taken away.
    folder_dialog->name = working.name;
    folder_dialog->sum = working.sum;
}

}  // namespace app
