// The per-frame work: plug-in loading progress, jobs, engine states, the
// render plan, automation recording and the MIDI routes.
#include "app/app.hpp"
#include "app/workers.hpp"
#include "edit/decode.hpp"
#include "edit/job_cmd.hpp"
#include "edit/live_cmd.hpp"

#include <pthread.h>

#include <algorithm>
#include <set>
#include <vector>

#include "au/au.hpp"
#include "fx/insert_state.hpp"
#include "instruments/common/inst_state.hpp"
#include "midifx/midifx_state.hpp"

namespace app {

namespace {

constexpr double RESERVE_SECONDS = 30.0;  // room kept ahead of a running take

// The engine gives back the states of tracks, instruments and inserts that
// left the plan; their keys go too, so that one brought back (an undone
// delete) is given its state again.
template <class Map>
void forget_gone(Map& keys, std::vector<std::uint64_t>& live) {
    if (keys.empty()) return;
    std::sort(live.begin(), live.end());
    std::erase_if(keys, [&](const auto& kv) { return !std::binary_search(live.begin(), live.end(), kv.first); });
}

}  // namespace

// ------------------------------------------------------------ frame

void App::send_plan() {
    replan = false;
    if (!audio) return;
    auto plan = engine::Snapshot::make(project);
    if (reader) reader->follow(plan);
    auto provision = provider.for_plan(*plan);
    audio->commands.send(engine::cmd::Plan{std::move(plan), std::move(provision)});
    install_instruments();
}

void App::install_instruments() {
    if (!audio) return;
    std::vector<std::uint64_t> live;
    for (const auto& t : project.tracks) {
        if (!t.instrument) continue;
        live.push_back(t.id);
        // Settings are read from the plan every block: only a new key needs a new state.
        std::string key = t.instrument->state_key(project.sample_rate);
        auto it = inst_keys.find(t.id);
        if (it != inst_keys.end() && it->second == key) continue;
        if (t.instrument->hosted()) {
            const std::uint64_t uid = hosted_uid(t.instrument->data.settings);
            au::set_loading(uid, true);
            ++loading;
            spawn([ch = jobs, rec = *t.instrument, rate = project.sample_rate, uid, key, id = t.id] {
                pthread_setname_np(pthread_self(), "au-load");
                auto state = instrument::InstState::make(rec, rate);
                au::set_loading(uid, false);
                ch->send(job::InstReady{key, id, std::move(state)});
            });
        } else {
            audio->commands.send(engine::cmd::Inst{t.id, instrument::InstState::make(*t.instrument, project.sample_rate)});
        }
        inst_keys[t.id] = std::move(key);
    }
    forget_gone(inst_keys, live);
}

void App::install_effects(bool held) {
    if (!audio) return;
    std::vector<std::uint64_t> live;
    const std::uint32_t rate = project.sample_rate;
    auto visit = [&](const model::Channel& ch) {
        for (const auto& ins : ch.inserts) {
            live.push_back(ins.id);
            // Settings are read from the plan every block; a new kind, rate or
            // look-ahead needs a new state. A hosted plug-in's needs a new
            // plug-in or rate only: the latency it reports is its own.
            const bool hosted = ins.fx.hosted();
            // Glimmerloom builds its cabinets and reads its impulse file there too.
            const bool reverb = ins.fx.get<space::Space>() != nullptr ||
                                ins.fx.get<glimmerloom::GlimmerloomParams>() != nullptr;
            std::string key = hosted ? ins.fx.state_key(rate)
                                     : std::string(ins.fx.kind()) + "|" + std::to_string(rate) + "|" +
                                           std::to_string(insert::latency(ins.fx, rate));
            if (reverb) key += "|" + ins.fx.state_key(rate);
            auto it = fx_keys.find(ins.id);
            if (it != fx_keys.end() && it->second == key) continue;
            // A running effect is not rebuilt while a drag holds the pointer.
            if (held && it != fx_keys.end()) continue;
            if (hosted) {
                const json::Tagged* data = ins.fx.kept_data();
                const std::uint64_t uid = data ? hosted_uid(data->settings) : 0;
                au::set_loading(uid, true);
                ++loading;
                spawn([ch = jobs, fx = ins.fx, rate, uid, key, id = ins.id] {
                    pthread_setname_np(pthread_self(), "au-load");
                    auto state = insert::build_state(fx, rate, nullptr);
                    au::set_loading(uid, false);
                    ch->send(job::FxReady{key, id, std::move(state)});
                });
                fx_keys[ins.id] = std::move(key);
                continue;
            }
            if (reverb) {
                // The reverb's kernel is built on a worker; the running one
                // plays on until the new state arrives and is crossfaded in.
                spawn([ch = jobs, cache = impulses, fx = ins.fx, rate, id = ins.id, key] {
                    job::FxBuilt built{id, key, nullptr, {}};
                    built.state = insert::build_state(
                        fx, rate, [&](const insert::ImpulseSource& s) { return cache->get(s, rate, &built.error); });
                    ch->send(std::move(built));
                });
                fx_keys[ins.id] = std::move(key);
                continue;
            }
            auto state = insert::build_state(ins.fx, rate, nullptr);
            if (!state) continue;
            audio->commands.send(engine::cmd::Fx{ins.id, std::move(state)});
            fx_keys[ins.id] = std::move(key);
        }
    };
    for (const auto& t : project.tracks) visit(t.ch);
    for (const auto& b : project.buses) visit(b.ch);
    visit(project.master);
    forget_gone(fx_keys, live);
}

void App::update(autosave::Clock::time_point now, bool pointer_held) {
    frame_start(now);
    frame_states(pointer_held);
    frame_finish();
}

void App::frame_start(autosave::Clock::time_point now) {
    take_learned();
    // with the drop-and-repeat switched off no gesture stays open
    if (settings.drop_array == Style::Off) droprep.reset();
    // Plug-ins dropped a few seconds ago are freed here; new ones keep their
    // files beside the project.
    au::reap(false);
    au::set_main_context(wake_frame);
    // The plug-in loader's progress while it works, then what it has to say
    // (plug-ins that did not load, latencies beyond reach, muted channels),
    // and the render plan's word when inserts sum past the reach.
    if (std::string now = au::progress(); now != plugin_progress) {
        if (!now.empty()) status = now;
        else if (status == plugin_progress) status.clear();
        plugin_progress = std::move(now);
    }
    for (auto& message : au::take_messages()) status = std::move(message);
    for (auto& message : engine::take_plan_messages()) status = std::move(message);
    if (au::editors_open() > 0) {
        // Editors of plug-ins that left the project, and those closed by
        // their window's button, close for good.
        std::set<std::uint64_t> known;
        auto channel = [&](const model::Channel& ch) {
            for (const auto& ins : ch.inserts)
                if (const json::Tagged* data = ins.fx.kept_data(); data && ins.fx.hosted())
                    known.insert(hosted_uid(data->settings));
        };
        for (const auto& t : project.tracks) {
            if (t.instrument && t.instrument->hosted()) known.insert(hosted_uid(t.instrument->data.settings));
            channel(t.ch);
        }
        for (const auto& b : project.buses) channel(b.ch);
        channel(project.master);
        au::prune(known, float_au_shown);
        au::editors_idle();
    }
    au::set_project_path(project_path.value_or(std::string()));
    // The window layer beats the watchdog around the frame; headless runs
    // keep the heart going here.
    autosave::tick(autosave_state, {project, project_path, revision}, now);
    take_jobs();
    if (input_pending) {
        if (auto r = input_pending->try_take()) {
            if (*r) {
                input = std::move(*r->value);
                input_error.reset();
            } else {
                input_error = r->error;
            }
            input_pending.reset();
        }
    }
    if (!pending_deletes.empty()) {
        const auto ids = std::exchange(pending_deletes, {});
        selection_to_session();
        session.delete_tracks(ids);
        selection_from_session();
    }
    if (audio) audio->garbage.drain();
    // A take longer than its first reserve keeps growing here, never on the input thread.
    if (recording && !recorder->provide(RESERVE_SECONDS)) status = "Out of memory: the recording stopped growing";
}

void App::frame_states(bool pointer_held) {
    install_effects(pointer_held);
    install_instruments();
    install_midi_effects();
    record_automation(pointer_held);
    publish_routes();
}

void App::install_midi_effects() {
    if (!audio) return;
    std::vector<std::uint64_t> live;
    for (const auto& t : project.tracks) {
        live.push_back(t.id);
        std::string kinds = midifx::chain_kinds(t.midi_fx);
        auto it = midifx_keys.find(t.id);
        if (it != midifx_keys.end() ? it->second == kinds : kinds.empty()) continue;
        audio->commands.send(engine::cmd::MidiFx{t.id, midifx::make_states(t.midi_fx)});
        midifx_keys[t.id] = std::move(kinds);
    }
    forget_gone(midifx_keys, live);
}

void App::record_automation(bool pointer_held) {
    autorec::Frame f;
    f.pos = shared->position.load();
    f.time = clock();
    f.playing = shared->playing.load();
    f.pressed = pointer_held;
    const auto out = app::record_automation(session, automation_rec, f);
    if (out.kind == autorec::Outcome::Recording) {
        replan = true;
    } else if (out.kind == autorec::Outcome::Recorded) {
        status = out.latched == 0 ? "Automation recorded" : "Automation written; Write tracks are now in Latch";
    }
}

void App::frame_finish() {
    poll_bounce();
    if (const std::uint64_t missed = shared->stream_misses.load(); missed != misses_told) {
        status = "The disk fell behind: " + std::to_string(missed) +
                 (missed == 1 ? " block of a clip" : " blocks of clips") + " played as silence so far.";
        misses_told = missed;
    }
    for (const auto& file : files_cut_short(project, cuts_seen, cuts_told))
        status = file + " changed on disk while the song was open; its missing part plays as silence.";
    if (replan) send_plan();
    const bool now_previewing = shared->preview_position.load() >= 0;
    if (!now_previewing && previewing) preview_path.reset();
    previewing = now_previewing;
}

void App::publish_routes() {
    auto routes = live::routes(project, live::on());
    route_targets.clear();
    for (const auto& r : routes)
        if (std::find(route_targets.begin(), route_targets.end(), r.track) == route_targets.end())
            route_targets.push_back(r.track);
    midi_inputs.set_routes(std::move(routes));
}

}  // namespace app
