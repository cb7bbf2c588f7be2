// The keyboard shortcuts' editing commands, carried out by the session: the
// shell's selection goes in before a command and comes back after it, so the
// views and the session always agree on what is selected.
#include <algorithm>
#include <filesystem>

#include "app/app.hpp"
#include "app/templates.hpp"
#include "au/au.hpp"
#include "care/report_send.hpp"
#include "edit/job_cmd.hpp"

namespace app {

// Must run before each session command: the session works on these copies, not on the app's own
// fields. The playing flag and position are snapshots of this moment.
void App::selection_to_session() {
    session.sel_clips = std::set<std::uint64_t>(selected_clips.begin(), selected_clips.end());
    session.sel_tracks = std::set<std::uint64_t>(selected_tracks.begin(), selected_tracks.end());
    session.sel_track = selected_track;
    session.locator = locator;
    session.scroll = scroll;
    session.dragging = dragging;
    session.playing = shared->playing.load();
    session.play_pos = shared->position.load();
    session.recordings = recordings_dir();
    // Cleared first, so an empty or reversed time range, or a project without tracks, leaves no
    // range from an earlier command.
    session.range.reset();
    if (time_range && time_range->first < time_range->second && !project.tracks.empty()) {
        // The range covers the selected tracks' band, else every track.
        std::size_t first = project.tracks.size(), last = 0;
        // The band runs from the lowest to the highest selected index, so unselected tracks in
        // between belong to it: with tracks 1 and 3 selected, track 2 is covered too.
        for (std::size_t i = 0; i < project.tracks.size(); ++i)
            if (session.sel_tracks.count(project.tracks[i].id)) first = std::min(first, i), last = std::max(last, i);
        // With nothing selected, first still holds the track count and last holds 0, which is how
        // the missing selection shows.
        if (first > last) first = 0, last = project.tracks.size() - 1;
        session.range = RangeSel{first, last, time_range->first, time_range->second};
    }
}

void App::selection_from_session() {
    selected_clips.clear();
    selected_tracks.clear();
    // Walking the project instead of the session's sets drops the ids of clips and tracks that the
    // command removed, and leaves both lists in project order.
    for (const auto& t : project.tracks) {
        for (const auto& c : t.clips)
            if (session.sel_clips.count(c.id)) selected_clips.push_back(c.id);
        if (session.sel_tracks.count(t.id)) selected_tracks.push_back(t.id);
    }
    had_clip_selection = !selected_clips.empty();
    selected_track = session.sel_track;
    if (session.range) time_range = std::pair{session.range->start, session.range->end};
    else time_range.reset();
    // The seek is sent only when the command moved the locator and playback is stopped; during
    // playback the locator changes but the sound runs on.
    if (session.locator != locator) {
        locator = session.locator;
        if (!shared->playing.load()) shared->seek.store(locator);
    }
    dragging = session.dragging;
    // Taken out of the session as it is handed over, so the same text is not passed on again after
    // the next command. Without new content clipboard_out stays as it was.
    if (session.system_clipboard) clipboard_out = std::exchange(session.system_clipboard, std::nullopt);
}

namespace {

void show_songs_folder() {
    std::error_code ec;
    std::filesystem::create_directories(start::songs_dir(), ec);
    start::open_folder(start::songs_dir());
}

}  // namespace

void save_song(App& a, const std::string& path) {
    Session& s = a.session;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    au::set_project_path(path);
    // The capture comes before the write, so that what it puts into the session is there when
    // save_to runs.
    capture_plugin_states(s);
    // Only a successful write marks the song as saved and lists it as recent; after a failure the
    // unsaved state stands.
    if (s.save_to(path)) {
        a.mark_saved();
        start::note_recent(a.settings, path);
        start::want_thumb(a, path);
    }
}


std::string new_song_path(const std::string& name) {
    // the name as one file name: no folders, no hidden file
    std::string stem = start::trimmed(name);
    for (char& c : stem)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '-';
    // A name made only of dots finds no other character, so the whole stem is erased and becomes
    // "Untitled" below. "..a/b" ends as "a-b".
    stem.erase(0, stem.find_first_not_of('.'));
    if (start::trimmed(stem).empty()) stem = "Untitled";
    const std::filesystem::path dir = start::songs_dir();
    for (unsigned n = 1;; ++n) {
        // The first try has no number, so a taken "Song.tdl" is followed by "Song 2.tdl".
        const std::filesystem::path p = dir / (stem + (n == 1 ? std::string() : " " + std::to_string(n)) + ".tdl");
        std::error_code ec;
        // A check that fails counts as taken and moves on to the next number; the bound below ends
        // the loop if no check ever succeeds.
        if (!std::filesystem::exists(p, ec) && !ec) return p.string();
        if (n > 100000) return p.string();
    }
}

bool run_edit(App& a, Edit e) {
    Session& s = a.session;
    // Read before the command, because a new project replaces the one that holds it, and
    // after_replace needs the earlier rate.
    const std::uint32_t old_rate = a.project.sample_rate;
    a.selection_to_session();
    bool handled = true;
    // There is no default case: an Edit value not listed here does nothing, yet is reported as
    // handled.
    switch (e) {
        case Edit::Copy: s.copy(); break;
        case Edit::Cut: s.cut(); break;
        case Edit::Paste: s.paste(); break;
        case Edit::Undo: s.undo(); break;
        case Edit::Redo: s.redo(); break;
        case Edit::GroupSelected: s.group_selected(); break;
        case Edit::JoinSelected: s.join_selected(a.recordings_dir()); break;
        case Edit::SplitRange: s.split_range(); break;
        case Edit::SplitAtMarker: s.split_at_marker(); break;
        case Edit::QuantizeSelected: {
            const auto [grid, label] = s.quantize_grid();
            s.quantize_selected(label, grid);
            break;
        }
        case Edit::DuplicateRange: s.duplicate_range(); break;
        case Edit::Duplicate: s.duplicate(); break;
        case Edit::DuplicateTracks: s.duplicate_tracks(s.track_selection(), true); break;
        case Edit::DuplicateTracksBare: s.duplicate_tracks(s.track_selection(), false); break;
        case Edit::NudgeLeft: s.nudge(-1); break;
        case Edit::NudgeRight: s.nudge(1); break;
        case Edit::TapTempo: s.tap_tempo(a.clock()); break;
        case Edit::DeleteRange: s.delete_range(); break;
        case Edit::Save:
            // A song without a path gets an unused name in the songs folder; one that has a path
            // is written over in place.
            save_song(a, s.path ? *s.path : new_song_path(a.project.name));
            break;
        case Edit::SaveAs: save_song(a, new_song_path(a.project.name)); break;
        case Edit::Open:
            // The file manager stands in for a file dialog: a project file
            // dropped from it on the window opens.
            show_songs_folder();
            s.status = "Drop a project file from the file manager on the window to open it";
            break;
        case Edit::NewProject:
            // a default template that is still there is what a new song starts from
            if (const auto& def = a.settings.default_template) {
                std::error_code ec;
                if (std::filesystem::is_regular_file(*def, ec)) {
                    // Set ahead of load, so that it is in place when load runs. If the template
                    // file is gone, the code below starts an empty project instead.
                    a.load_as_template = true;
                    a.load(std::string(*def));
                    break;
                }
            }
            s.new_project();
            // The old song's ids and range mean nothing in the new one. They are cleared in the
            // session because selection_from_session copies from there at the end and would bring
            // them back.
            a.selected_track = s.sel_track = std::nullopt;
            s.sel_clips.clear();
            s.sel_tracks.clear();
            s.range.reset();
            s.locator = 0;
            a.after_replace(old_rate);
            break;
        case Edit::StartScreen: start::open(a, false); break;
        // a report the user fills in by hand, in place of any open one
        case Edit::ReportProblem: report::open(std::nullopt); break;
        // The note editor, preferences, export and bounce belong to windows
        // built elsewhere.
        case Edit::QuantizeNotes:
        case Edit::SelectAllNotes:
        case Edit::DeleteNotes:
        case Edit::Preferences:
        case Edit::Export:
        case Edit::Bounce:
        case Edit::ImportAudio:
        case Edit::SplitStems:
        case Edit::ExportSoundCloud:
        case Edit::SampleToPlyra:
        case Edit::SampleToTutora:
        case Edit::LoadImpulse:
        case Edit::LoadSample:
        case Edit::RegionToPadmora:
        case Edit::RegionToPlyra:
        // False tells the caller that the command is still to be carried out; the app's selection
        // is then left untouched.
        case Edit::OpenFromStart: handled = false; break;
    }
    if (handled) a.selection_from_session();
    return handled;
}

}  // namespace app
