// The application object's start-up, document state, settings and exit.
#include "app/app.hpp"
#include "app/browser.hpp"
#include "wmc/link.hpp"
#include "app/demo.hpp"
#include "app/dice.hpp"
#include "app/scripted_scenes.hpp"
#include "app/workers.hpp"
#include "edit/job_cmd.hpp"
#include "edit/live_cmd.hpp"

#include <pthread.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "au/au.hpp"
#include "au/external.hpp"
#include "instruments/padmora/library.hpp"
#include "model/project_file.hpp"

namespace app {

App::App(Options o) : storage(std::move(o.storage)), midi_inputs(midi, o.midi) {
    edits = run_edit;
    session.midi_outputs = [] { return external::outputs(); };
    if (storage) {
        if (auto s = read_settings(*storage)) settings = std::move(*s);
    }
    // the grid the user snapped to last time
    if (settings.snap) session.snap = *settings.snap;
    session.multi_arm = settings.multi_arm;
    autosave_state = autosave::State::make();
    // Autosaved copies hold the hosted plug-ins' states as they are now.
    autosave_state.before_write = [this] { capture_plugin_states(session); };
    if (autosave_state.enabled) leftovers = autosave::leftovers();
    mark_saved();
    if (!project.tracks.empty()) selected_track = project.tracks.front().id;
    refresh_devices();
    if (o.start_audio) start_audio(pick_output(settings.output));
    if (o.connect_midi) connect_midi();
    if (o.start_screen) start::at_startup(*this);
}

App::~App() {
    jobs->close();
    // Plug-ins asked for from now on are made by the threads that ask.
    au::end_main_context();
}

void App::restore_autosave(const autosave::Found& f) {
    // relative source paths belong to the folder of the project's own file
    const std::filesystem::path own = f.meta.original ? std::filesystem::path(*f.meta.original) : std::filesystem::path(f.path);
    restoring = f;
    ++loading;
    spawn([path = f.path, folder = own.parent_path().string(), ch = jobs] { ch->send(load_project_from(path, folder)); });
}

void App::open_at_start(const std::string& path) {
    // the song named is what the user chose
    chooser.reset();
    load(path);
}

void App::mark_saved() {
    autosave::mark_saved(autosave_state, {project, project_path, revision});
}

// ------------------------------------------------------------ commands the keys reach

void App::scripted_start() {
    // TDL_DEMO: the demo song at the output's rate instead of the empty
    // project, and the scene the other variables ask for around it
    if (std::getenv("TDL_DEMO")) {
        std::uint32_t rate = 48000;
        if (audio)
            for (const auto& d : outputs)
                if (d.name == audio->device && d.rate >= 8000 && d.rate <= 768000) rate = static_cast<std::uint32_t>(d.rate);
        const std::uint32_t old = project.sample_rate;
        session.replace_project(demo::project(rate));
        after_replace(old);
        demo::setup_view(*this);
    }
    // TDL_LIVE: Live Mode at start, "demo" first adding the demo show
    if (const char* v = std::getenv("TDL_LIVE")) {
        if (std::string_view(v) == "demo") live::demo_set(session);
        live::set_on(session, true);
    }
    // TDL_DICE: one quick sound rolled, "<role>[:<genre>]"
    if (const char* v = std::getenv("TDL_DICE")) dice::start_up(*this, v);
    if (const char* v = std::getenv("TDL_VIEW")) {
        const std::string view = v;
        if (view == "clip") dock_view = 1, editor_page = 3;
        else if (view == "inserts") dock_view = 1, editor_page = 1;
        else if (view == "inspector") dock_view = 1;
        else if (view == "template") start::open_save_template(*this);
        else if (view == "remote") remote_window = true;
        else if (view == "live-sound" && project.live.current) live::ST.open_layer = std::pair{*project.live.current, std::size_t(0)};
    }
    if (std::getenv("TDL_RENAME")) {
        new_audio_track();
        renaming = true;
    }
    // TDL_TEMPO: the tempo test scene ("stretch", "curve"); TDL_SLICETEST: the
    // slice self-test, its lines on standard error
    if (const char* v = std::getenv("TDL_TEMPO")) tempo_scene(*this, v);
    if (std::getenv("TDL_SLICETEST")) slice_test(*this, std::cerr);
    if (const char* path = std::getenv("TDL_LOAD")) load(path);
    // TDL_IMPORT: a file imported onto a new track after the last one (after
    // the renamed track: the file lands when it is decoded, on its own track)
    if (const char* path = std::getenv("TDL_IMPORT"); path && *path) import_files({path}, project.tracks.size(), 0);
    droprep::scripted(*this, clock());
}

void App::hand_over_selection(bool extending) {
    if (!selected_clips.empty() && !had_clip_selection && !extending) selected_tracks.clear();
    had_clip_selection = !selected_clips.empty();
}

std::optional<std::pair<std::int64_t, std::int64_t>> App::selection_span() const {
    std::optional<std::pair<std::int64_t, std::int64_t>> span;
    for (const auto& t : project.tracks)
        for (const auto& c : t.clips) {
            if (std::find(selected_clips.begin(), selected_clips.end(), c.id) == selected_clips.end()) continue;
            if (!span) span = {c.start, c.end()};
            span->first = std::min(span->first, c.start);
            span->second = std::max(span->second, c.end());
        }
    if (span) return span;
    return time_range;
}

std::uint64_t App::new_audio_track() {
    const std::uint64_t id = session.add_track();
    if (std::exchange(session.want_input, false)) ensure_input();
    selected_track = id;
    focus = model::NodeTrack{id};
    return id;
}

void App::save() {
    if (storage) save_settings(*storage, settings);
}

void App::on_exit() {
    save();
    autosave::on_exit(autosave_state, {project, project_path, revision});
    // The controller is released for the next instance that wants it.
    if (wmc::LinkState* l = wmc::existing_link()) {
        l->enabled.store(false, std::memory_order_relaxed);
        wmc::release(*l, wmc::owner_file());
    }
    {
        std::lock_guard lock(midi->cmd_lock);
        midi->cmd.reset();
    }
}

void start_drum_library() {
    try {
        std::thread([] {
            pthread_setname_np(pthread_self(), "drum-library");
            drum_library::ensure_thread();
        }).detach();
    } catch (const std::system_error&) {
        // the library waits for the next start
    }
}

void favour_drum_library(Settings& settings, const std::string& folder) {
    if (settings.kit_samples_fav) return;
    if (!browser::is_favourite(settings.favorites, folder)) settings.favorites.push_back(folder);
    settings.kit_samples_fav = true;
}

std::string drum_library_folder() { return drum_library::dir().string(); }

}  // namespace app
