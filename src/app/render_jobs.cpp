// Export, bounce and freeze from the application: the copy of the project
// each worker renders, and what comes back on the GUI thread.
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "app/app.hpp"
#include "app/templates.hpp"
#include "edit/job_cmd.hpp"
#include "freeze/freeze.hpp"

namespace app {

namespace {

template <class F>
bool detach(F&& body) {
    try {
        std::thread(std::forward<F>(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

std::uint64_t since_epoch_s() {
    const auto t = std::chrono::system_clock::now().time_since_epoch();
    return t.count() < 0 ? 0 : std::uint64_t(std::chrono::duration_cast<std::chrono::seconds>(t).count());
}

std::uint64_t since_epoch_ms() {
    const auto t = std::chrono::system_clock::now().time_since_epoch();
    return t.count() < 0 ? 0 : std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
}

}  // namespace

void App::start_export(const exporter::Opts& opts, std::shared_ptr<exporter::Progress> progress) {
    settings.export_prefs = opts.prefs;  // remembered for the next export, whatever its outcome
    capture_plugin_states(session);
    auto run = exporter::prepare(project, opts);
    run.progress = std::move(progress);
    ++loading;
    // what will be silent for want of its audio is said before it is written, and after
    std::string missing = exporter::missing_note(exporter::missing_audio(project, opts));
    status = missing.empty() ? std::string("Exporting…") : "Exporting… " + missing;
    const auto progress_of_run = run.progress;
    if (!exporter::launch(std::move(run), [ch = jobs, missing = std::move(missing)](exporter::Result r, bool sc) {
            ch->send(job::Exported{std::move(r), sc, missing});
        })) {
        if (loading > 0) --loading;
        if (progress_of_run) progress_of_run->finished.store(true);
        status = "Export failed: the render could not start";
    }
}

void App::start_bounce(const bounce::Request& request) {
    capture_plugin_states(session);
    const auto range = bounce::range(project, request);
    if (!range) {
        status = "Nothing to bounce: the tracks have no clips";
        return;
    }
    if (bounce::needs_real_time(project, request)) {
        if (recording || bounce_pass) return;
        ensure_input();  // the external instruments come back through it
        // the engine plays the range once, without loop and metronome
        bounce_pass = begin_bounce_pass(session, *shared, request, range->first, range->second);
        status = "Bouncing in real time… (Stop cancels)";
        return;
    }
    ++loading;
    status = "Bouncing…";
    if (!detach([ch = jobs, p = project, request, range = *range]() mutable {
            auto caps = bounce::render(std::move(p), request, range.first, range.second);
            ch->send(job::Bounced{std::move(caps), request});
        })) {
        if (loading > 0) --loading;
        status = "Bounce failed: the render could not start";
    }
}

void App::start_freeze(const std::vector<std::uint64_t>& ids) {
    const auto chosen = freeze::choose(project, ids);
    if (chosen.empty()) {
        status = "Nothing to freeze (folders, external instruments and frozen tracks are left alone)";
        return;
    }
    const auto end = freeze::end(project);
    if (end < 1) return;
    capture_plugin_states(session);
    ++loading;
    status = "Freezing " + std::to_string(chosen.size()) + " track" + (chosen.size() == 1 ? "" : "s") + "…";
    if (!detach([ch = jobs, p = project, chosen, end]() mutable {
            ch->send(job::Frozen{freeze::render(std::move(p), chosen, end)});
        })) {
        if (loading > 0) --loading;
        status = "Could not write the freeze: the render could not start";
    }
}

void App::unfreeze(const std::vector<std::uint64_t>& ids) {
    auto msg = unfreeze_tracks(session, ids);
    if (!msg.empty()) status = std::move(msg);
}

void App::poll_bounce() {
    if (!bounce_pass) return;
    const auto state = bounce::watch(*bounce_pass, *shared);
    if (state == bounce::Pass::Running) {
        if (wake_frame) wake_frame();  // the next frame looks again, input or not
        return;
    }
    const auto pass = *std::exchange(bounce_pass, std::nullopt);
    auto caps = end_bounce_pass(session, pass, *shared, state == bounce::Pass::Complete);
    if (state == bounce::Pass::Cancelled) {
        status = "Bounce cancelled";
        return;
    }
    apply_render(job::Bounced{std::move(caps), pass.request});
}

void App::apply_render(job::Exported&& done) {
    status = exporter::status(done.result);
    const auto* written = std::get_if<std::vector<std::string>>(&done.result);
    if (written && !written->empty() && !done.missing.empty()) status += ". " + done.missing;
    // An export for SoundCloud shows the first file in the file manager and
    // opens the upload page in the browser; neither is waited for.
    if (done.soundcloud && written && !written->empty()) {
        start::reveal(written->front());
        start::open_folder("https://soundcloud.com/upload");
    }
}

void App::apply_render(job::Bounced&& done) {
    auto out = land_bounce(session, std::move(done.captures), done.request, recordings_dir(), since_epoch_s());
    if (out.selected_clip) {
        selected_clips = {*out.selected_clip};
        selected_track = out.selected_track;
    }
    status = out.status;
}

void App::apply_render(job::Frozen&& done) {
    status = land_freeze(session, std::move(done.captures), recordings_dir(), since_epoch_ms());
}

}  // namespace app
