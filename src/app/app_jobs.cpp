// Loads and imports started on workers and the jobs they send back.
#include "app/app.hpp"
#include "app/workers.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "edit/decode.hpp"
#include "edit/job_cmd.hpp"
#include "instruments/padmora/kits.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/plyra/params.hpp"
#include "instruments/tutora/cache.hpp"

namespace app {

// ------------------------------------------------------------ jobs

void App::load(const std::string& path) {
    // apply lowers this count when the LoadedProject comes back, with a project or with an error,
    // so the worker has to send exactly one job for each load.
    ++loading;
    status = "Opening " + path + "\u2026";
    // The worker holds its own copies of the path and the channel handle and touches no App
    // member; the result waits in the channel until take_jobs receives it.
    spawn([path, ch = jobs] { ch->send(load_project(path)); });
}

void App::import_files(const std::vector<std::string>& paths, std::size_t first, std::int64_t pos) {
    selection_to_session();
    const auto accepted = session.import_many(paths, first, pos);
    selection_from_session();
    // a file dropped on a Plyra or a Padmora goes into it
    if (auto request = std::exchange(session.sample_request, std::nullopt)) load_sample(request->second, request->first);
    decode_imports(accepted);
}

void App::import_files_between(const std::vector<std::string>& paths, std::size_t at, std::int64_t pos) {
    selection_to_session();
    const auto accepted = session.import_between(paths, at, pos);
    selection_from_session();
    decode_imports(accepted);
}

// Each accepted file gets its own worker and its own count: three files raise loading by three,
// and each result lowers it by one. The results may arrive in another order than the paths.
void App::decode_imports(const std::vector<std::pair<std::string, ImportTarget>>& accepted) {
    for (const auto& [path, target] : accepted) {
        ++loading;
        // Copied by name: clang 14 cannot capture a structured binding.
        spawn([ch = jobs, path = path, target = target, rate = project.sample_rate, analyse = session.auto_warp] {
            ch->send(import_file(path, target, rate, analyse));
        });
    }
}

void App::load_sample(std::string path, std::uint64_t track, std::optional<std::uint8_t> pad) {
    ++loading;
    spawn([ch = jobs, path = std::move(path), track, pad, rate = project.sample_rate] {
        // The path is copied, not moved, into the job because decode_audio and the error text
        // below still read it.
        job::SampleLoaded j{pad, track, path, std::string()};
        Decoded d = decode_audio(path, rate);
        // A failure with no text of its own still gets a message, so apply_sample can tell failure
        // by the variant holding a string.
        if (d.audio) j.result = d.audio;
        else j.result = d.error.empty() ? "The file could not be read: " + path : d.error;
        ch->send(std::move(j));
    });
}

// One worker decodes the pads one after another and sends a single KitLoaded, so a kit counts once
// in loading however many pads it has.
void App::load_kit(std::uint64_t track, const std::string& key, const std::string& name, std::vector<job::KitLoaded::Pad> pads) {
    ++loading;
    spawn([ch = jobs, track, key, name, pads = std::move(pads), rate = project.sample_rate]() mutable {
        job::KitLoaded j{track, key, name, std::move(pads)};
        for (auto& pad : j.pads) {
            // The settings travel without audio of their own; what is decoded here goes back in
            // result, and apply_kit hands the two on side by side.
            pad.settings.source.reset();
            Decoded d = decode_audio(pad.path, rate);
            // A pad that cannot be read keeps its message in its own result and the loop goes on,
            // so one bad file does not cost the whole kit.
            if (d.audio) pad.result = d.audio;
            else pad.result = d.error.empty() ? "The file could not be read: " + pad.path : d.error;
        }
        ch->send(std::move(j));
    });
}

void load_kit_preset(App& a, std::uint64_t track, const kit_presets::KitPreset& preset) {
    std::vector<job::KitLoaded::Pad> pads;
    for (const auto& kp : preset.pads) {
        sampler::Pad p;
        p.name = kp.name;
        p.gain_db = kp.gain_db;
        p.pan = kp.pan;
        p.tune = kp.tune;
        p.decay = kp.decay;
        p.choke = kp.choke;
        p.reverse = kp.reverse;
        // The last member only fills the place of the result; the worker in load_kit overwrites it
        // for each pad with audio or a message.
        pads.push_back({kp.note, kp.path.string(), p, std::string()});
    }
    a.load_kit(track, patchlib::kit_key(preset.category, preset.name), preset.name, std::move(pads));
    a.status = "Loading kit " + preset.name + "\u2026";
}

// The key and name are written into the kit record at once, while the pads follow later in a
// KitLoaded that carries the same key.
void kit_into(App& a, sampler::KitParams& kit, std::uint64_t track, const kit_presets::KitPreset& preset) {
    load_kit_preset(a, track, preset);
    kit.kit = patchlib::kit_key(preset.category, preset.name);
    kit.name = preset.name;
}

// Pads that failed are left out and the others still go in; only the first error is kept for the
// status. With four pads of which the second and third fail, two are passed on and the second's
// message is shown.
void App::apply_kit(job::KitLoaded& v) {
    std::string failed;
    std::vector<KitPadAudio> pads;
    for (auto& pad : v.pads) {
        if (const auto* msg = std::get_if<std::string>(&pad.result)) {
            if (failed.empty()) failed = *msg;
            continue;
        }
        pads.push_back({pad.note, pad.path, pad.settings, std::get<std::shared_ptr<const model::Audio>>(pad.result)});
    }
    const auto loaded = app::load_kit(session, v.track, v.key, v.name, pads);
    // An empty answer from the session call leaves the selected pad and the status as they are.
    if (!loaded) return;
    selected_pad = 36;  // a new kit is shown from its first pad
    status = failed.empty() ? "Loaded kit " + v.name + " (" + std::to_string(*loaded) + " pads)" : failed;
}

void App::apply_sample(job::SampleLoaded& v) {
    if (const auto* msg = std::get_if<std::string>(&v.result)) {
        status = *msg;
        return;
    }
    const auto audio = std::get<std::shared_ptr<const model::Audio>>(v.result);
    if (!audio) return;
    status = "Loaded " + audio->name;
    // The selection moves only when the call names a pad.
    if (const auto pad = app::load_sample(session, v.track, v.pad, v.path, audio)) selected_pad = *pad;
}

// Runs once the new project is already in place, so the rate of the one before has to be handed
// in; project.sample_rate is the new one here.
void App::after_replace(std::uint32_t old_rate) {
    shared->playing.store(false);
    shared->position.store(0);
    shared->seek.store(0);
    automation_rec = {};
    if (on_new_history) on_new_history(*this);
    selected_clips.clear();
    selected_tracks.clear();
    track_anchor.reset();
    // ids start afresh in every project: the channel, the effect, the take
    // lanes and the editor windows of the old one would name other things here
    focus.reset();
    shown_insert.reset();
    learn.reset();
    bounce_ids.clear();
    convert_clip = 0;
    impulse_insert = 0;
    sample_target = {};
    open_take_folders.clear();
    float_wins.clear();
    float_focus.reset();
    time_range.reset();
    locator = 0;
    scroll = 0;
    // The output is reopened only for another rate: going from 44100 to 48000 restarts it, while a
    // song at the same rate keeps the running engine and reaches it through the plan.
    if (project.sample_rate != old_rate) start_audio(pick_output(settings.output));
    // When the project came in through take_jobs, frame_finish sends this plan later in the same
    // frame.
    replan = true;
    mark_saved();
}

void App::take_jobs() {
    // No new stretch renders start while tempo_drag is set, but finished jobs are still received
    // below.
    if (tempo_drag == 0) {
        for (auto& j : stretch::next_jobs(project, stretch_flight, false)) {
            spawn([ch = jobs, j = std::move(j)]() mutable {
                stretch::job_thread(
                    [&ch](std::uint64_t key, std::shared_ptr<const model::Audio> audio) {
                        // The callback refers to the ch held by the enclosing lambda, which lives
                        // until job_thread returns.
                        ch->send(job::Stretched{std::move(audio), key});
                        return true;
                    },
                    std::move(j));
            });
        }
    }
    while (auto j = jobs->try_receive()) apply(std::move(*j));
    // Multisample programs that no Tutora track plays any more leave the shared cache.
    std::vector<std::string> tutora_keys;
    for (const auto& t : project.tracks)
        if (t.instrument)
            if (const tutora::TutoraParams* tp = t.instrument->record<tutora::TutoraParams>()) tutora_keys.push_back(tp->key());
    // The keys are gathered after the jobs are applied, so a project that has just been loaded is
    // counted with its own tracks and not with those it replaced.
    tutora::release_unused(tutora_keys);
}

// The error_code overload makes a failed file check count as no thumbnail, where the other
// overload would throw.
void App::want_thumb_once(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(start::thumb_file(path), ec)) start::want_thumb(*this, path);
}

// A project read through the session replaces the open one.
void App::apply_loaded(LoadedProject& v) {
    // the copy read for a restore (its path is the autosave's own)
    std::optional<autosave::Found> restore;
    // The exchange clears restoring on a match, so one request marks one load as a restore, even
    // if that load then fails.
    if (restoring && restoring->path == v.path) restore = std::exchange(restoring, std::nullopt);
    // A failed load returns before anything is replaced: the open project, its selection and the
    // transport stay as they were.
    if (!v.project) {
        status = v.error;
        return;
    }
    const std::uint32_t old_rate = project.sample_rate;
    // A restore stops at the first operand and leaves load_as_template alone; any other load uses
    // the flag up.
    session.template_next = !restore && std::exchange(load_as_template, false);
    ++session.busy;
    const bool as_template = session.template_next;
    // Path and template flag are kept in locals because v is moved into the session on the next
    // line and both are needed after it.
    const std::string path = v.path;
    session.apply_loaded(std::move(v));
    selected_track = session.sel_track;
    after_replace(old_rate);
    if (restore) {
        // still unsaved: it keeps the path of the project it was made of
        const std::string opened = status;
        // This comes after after_replace, whose mark_saved would otherwise have the last word on a
        // project that is still unsaved.
        const auto r = autosave::restored(autosave_state, restore->meta.original, *restore);
        project_path = r.file;
        status = r.status;
        const std::string but = "Opened, but ";
        // A prefix test: "Opened, but two files are missing" adds "; but two files are missing" to
        // the restore's own status, and any other text adds nothing.
        if (opened.rfind(but, 0) == 0) status += "; but " + opened.substr(but.size());
        return;
    }
    // A template is not noted among the recent projects and asks for no thumbnail.
    if (!as_template) {
        start::note_recent(settings, path);
        want_thumb_once(path);
    }
}

// A file imported through the session lands, with the repeats a drop-and-repeat asked for.
void App::apply_imported(Imported& v) {
    // Path, target and the decode's outcome are read before v is moved into the session.
    const std::string path = v.path;
    const auto target = v.target;
    const bool decoded = v.decoded.audio != nullptr;
    selection_to_session();
    session.apply_imported(std::move(v));
    selection_from_session();
    // The repeats and scripted steps below need a decoded file and a target whose track index
    // still exists, as tracks may have been deleted while the worker ran.
    if (!target || !decoded || target->track >= project.tracks.size()) return;
    const std::optional<std::uint64_t> clip = selected_clips.empty() ? std::nullopt : std::optional(selected_clips.front());
    // a drop-and-repeat places the further copies of the clip
    if (const auto rep = droprep::take_pending(*this, path, target->track, target->pos))
        repeat_dropped(session, target->track, target->pos, rep->first, rep->second);
    // scripted runs: the clip shown in the lower dock's editor, or its slices
    // made into a Padmora kit at once
    if (std::getenv("TDL_OPENCLIP")) dock_open = true, dock_view = 1, editor_page = 3;
    if (std::getenv("TDL_TOKIT") && clip) {
        selection_to_session();
        session.slices_to_padmora(*clip);
        selection_from_session();
    }
}

// A decoded audio file becomes a clip on its target track.
void App::apply_decoded(job::Imported& v) {
    if (auto* msg = std::get_if<std::string>(&v.result)) {
        status = *msg;
        return;
    }
    auto audio = std::get<std::shared_ptr<const model::Audio>>(v.result);
    // The length is taken from the first channel, and audio without channels counts as zero
    // frames.
    const std::int64_t frames = audio->channels.empty() ? 0 : std::int64_t(audio->channels[0].size());
    // Without a target of its own the clip goes to the selected track, or to the first track if
    // nothing is selected or the selected id is gone.
    const std::size_t target = v.target.value_or([&] {
        for (std::size_t i = 0; i < project.tracks.size(); ++i)
            if (selected_track && project.tracks[i].id == *selected_track) return i;
        return std::size_t{0};
    }());
    std::string tempo_note;
    std::optional<LoopTempo> loop;
    if (v.analysis) {
        // The song's tempo is read at the clip's start, since it can differ along the song.
        const double song = project.tempo_view().bpm_at(double(v.start));
        loop = LoopTempo{v.analysis->bpm, v.analysis->slices};
        char b[160];
        std::snprintf(b, sizeof b, ", a %.1f BPM drum loop following the song's %.1f BPM in %zu slices",
                      v.analysis->bpm, song, v.analysis->slices.size());
        tempo_note = b;
    }
    selected_clips = {place_decoded(session, target, v.start, v.path, audio, loop)};
    char b[64];
    // The bracket stays open for the tempo note and is closed in the status below. 96000 frames at
    // 48000 give " (2.0 s"; the max keeps a rate of zero from dividing.
    std::snprintf(b, sizeof b, " (%.1f s", double(frames) / std::max<std::uint32_t>(project.sample_rate, 1));
    status = "Imported " + audio->name + b + tempo_note + ")";
}

// A decoded sample is heard, unless a later click or a stop overtook it.
void App::apply_preview(job::Preview& v) {
    // a decode overtaken by a later click or a stop is dropped
    if (v.serial != preview_serial) return;
    if (auto* msg = std::get_if<std::string>(&v.result)) {
        status = *msg;
        preview_path.reset();
        return;
    }
    if (!audio) return;
    auto& a = std::get<std::shared_ptr<const model::Audio>>(v.result);
    // The channels are copied into a buffer of their own, which the command then shares with the
    // engine.
    audio->commands.send(engine::cmd::Preview{std::make_shared<const std::vector<std::vector<float>>>(a->channels)});
}

void App::apply(Job j) {
    auto count_down = [&] {
        // The count stops at zero. Listed, Preview, FxBuilt and Stretched jobs do not call this;
        // install_effects, for one, does not raise loading for a reverb build.
        if (loading > 0) --loading;
    };
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, LoadedProject>) {
                count_down();
                apply_loaded(v);
            } else if constexpr (std::is_same_v<T, Imported>) {
                count_down();
                apply_imported(v);
            } else if constexpr (std::is_same_v<T, job::Imported>) {
                count_down();
                apply_decoded(v);
            } else if constexpr (std::is_same_v<T, job::Listed>) {
                // the walk of a folder no longer shown is dropped
                if (browser_dir && *browser_dir == v.folder) browser_found = std::move(v.files);
            } else if constexpr (std::is_same_v<T, job::Preview>) {
                apply_preview(v);
            } else if constexpr (std::is_same_v<T, job::SampleLoaded>) {
                count_down();
                apply_sample(v);
            } else if constexpr (std::is_same_v<T, job::KitLoaded>) {
                count_down();
                apply_kit(v);
            } else if constexpr (std::is_same_v<T, job::InstReady> || std::is_same_v<T, job::FxReady>) {
                // Counted before the checks below, since a state that is dropped has also ended
                // its loading.
                count_down();
                // A state built for a key that has since changed, or for an
                // engine that stopped, is dropped here.
                auto& keys = std::is_same_v<T, job::InstReady> ? inst_keys : fx_keys;
                const auto it = keys.find(v.id);
                // If the rate changes during a load, the map already holds the newer key, so the
                // older state fails this comparison and only the later one is sent. A null state
                // leaves its key in the map, so the build is not started again each frame.
                if (!audio || !v.state || it == keys.end() || it->second != v.key) return;
                if constexpr (std::is_same_v<T, job::InstReady>)
                    audio->commands.send(engine::cmd::Inst{v.id, std::move(v.state)});
                else
                    audio->commands.send(engine::cmd::Fx{v.id, std::move(v.state)});
            } else if constexpr (std::is_same_v<T, job::FxBuilt>) {
                // A state built for settings since changed is dropped.
                const auto it = fx_keys.find(v.insert);
                if (it == fx_keys.end() || it->second != v.key) return;
                // An error does not rule out a state: the message is shown, and a state that was
                // built is still sent on.
                if (!v.error.empty()) status = "Could not load the IR: " + v.error;
                if (audio && v.state) audio->commands.send(engine::cmd::Fx{v.insert, std::move(v.state)});
            } else if constexpr (std::is_same_v<T, job::Stretched>) {
                // The key is cleared from the same stretch_flight that take_jobs passes to
                // next_jobs, before the render is installed.
                stretch_flight.finish(v.key);
                install_stretch(session, v.key, std::move(v.render));
            } else if constexpr (std::is_same_v<T, job::Exported> || std::is_same_v<T, job::Bounced> ||
                                 std::is_same_v<T, job::Frozen>) {
                count_down();
                apply_render(std::move(v));
            }
        },
        j);
}

}  // namespace app
