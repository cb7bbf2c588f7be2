#include "app/app.hpp"
#include "app/demo.hpp"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <ctime>

#include "fx/insert_state.hpp"
#include "au/au.hpp"
#include "instruments/inst_state.hpp"
#include "instruments/padmora_library.hpp"
#include "instruments/tutora_cache.hpp"
#include "midifx/midifx_state.hpp"
#include <system_error>
#include <set>
#include <thread>
#include "model/takes.hpp"
#include "sound/resample.hpp"
#include "model/project_file.hpp"
#include "base/tempo.hpp"

namespace app {

namespace {

constexpr double RESERVE_SECONDS = 30.0;  // room kept ahead of a running take

bool output_candidate(const audio::DevInfo& d) { return d.outputs >= 2 && d.rate > 0; }
bool input_candidate(const audio::DevInfo& d) { return d.inputs >= 1 && d.rate > 0; }

void make_dirs(const std::string& d) {
    for (std::size_t i = 1; i <= d.size(); ++i)
        if (i == d.size() || d[i] == '/') ::mkdir(d.substr(0, i).c_str(), 0777);
}

void put_u16(std::FILE* f, std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void put_u32(std::FILE* f, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

// Starts a detached worker; a platform that cannot start one ends the program.
template <class F>
void spawn(F&& body) {
    try {
        std::thread(std::forward<F>(body)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

// The uid of a hosted plug-in's saved record (0 when it has none).
std::uint64_t hosted_uid(const json::Value& settings) {
    auto rec = au::from_value(settings);
    return rec ? rec->uid : 0;
}

}  // namespace

std::string write_wav(const std::string& path, const std::vector<std::vector<float>>& channels,
                      std::uint32_t channel_count, std::uint32_t rate) {
    if (channels.empty()) return "no audio to write";
    const std::size_t frames = channels[0].size();
    for (const auto& c : channels)
        if (c.size() < frames) return "the channels differ in length";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return std::strerror(errno);
    const std::uint32_t n = channel_count;
    const std::uint64_t data_bytes = std::uint64_t(frames) * n * 4;
    if (data_bytes + 68 > 0xFFFFFFFFull) {
        std::fclose(f);
        std::remove(path.c_str());
        return "the recording is too long for a WAV file";
    }
    std::fwrite("RIFF", 1, 4, f);
    put_u32(f, static_cast<std::uint32_t>(4 + 8 + 40 + 8 + data_bytes));
    std::fwrite("WAVEfmt ", 1, 8, f);
    put_u32(f, 40);
    put_u16(f, 0xFFFE);
    put_u16(f, static_cast<std::uint16_t>(n));
    put_u32(f, rate);
    put_u32(f, rate * n * 4);
    put_u16(f, static_cast<std::uint16_t>(n * 4));
    put_u16(f, 32);
    put_u16(f, 22);
    put_u16(f, 32);
    put_u32(f, static_cast<std::uint32_t>((1ull << std::min<std::uint32_t>(n, 18)) - 1));
    // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
    static const unsigned char guid[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                           0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::fwrite(guid, 1, 16, f);
    std::fwrite("data", 1, 4, f);
    put_u32(f, static_cast<std::uint32_t>(data_bytes));
    std::vector<float> row(n);
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::uint32_t c = 0; c < n; ++c) row[c] = channels[std::min<std::size_t>(c, channels.size() - 1)][i];
        std::fwrite(row.data(), 4, n, f);  // little-endian hosts only
    }
    const bool ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) return std::strerror(errno ? errno : EIO);
    return {};
}

std::optional<audio::DevInfo> pick_output(const std::optional<std::string>& preferred) {
    if (preferred) {
        for (const auto& d : audio::ca::devices())
            if (output_candidate(d) && d.name == *preferred) return d;
    }
    auto d = audio::ca::default_output();
    if (d && d->outputs >= 1 && d->rate > 0) return d;
    return std::nullopt;
}

App::App(Options o) : storage(std::move(o.storage)), midi_inputs(midi, o.midi) {
    edits = run_edit;
    if (storage) {
        if (auto s = read_settings(*storage)) settings = std::move(*s);
    }
    // the grid the user snapped to last time
    if (settings.snap) session.snap = *settings.snap;
    autosave_state = autosave::State::make();
    // Autosaved copies hold the hosted plug-ins' states as they are now.
    autosave_state.before_write = [this] { au::capture_states(project); };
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

void App::commit() { session.commit(); }

void App::restore_autosave(const autosave::Found& f) {
    auto loaded = project_file::load(f.path);
    if (!loaded.project) {
        status = loaded.error;
        return;
    }
    // A restored project starts its own undo history.
    session.replace_project(std::move(*loaded.project));
    const auto r = autosave::restored(autosave_state, f.meta.original, f);
    project_path = r.file;
    status = r.status;
    replan = true;
}

void App::mark_saved() {
    autosave::mark_saved(autosave_state, {project, project_path, revision});
}

// ------------------------------------------------------------ audio

void App::refresh_devices() {
    outputs.clear();
    inputs.clear();
    for (const auto& d : audio::ca::devices()) {
        if (output_candidate(d)) outputs.push_back(d);
        if (input_candidate(d)) inputs.push_back(d);
    }
    auto di = audio::ca::default_input();
    default_input = di && di->inputs >= 1 && di->rate > 0 ? std::optional<std::string>(di->name) : std::nullopt;
}

void App::start_audio(std::optional<audio::DevInfo> dev) {
    audio.reset();
    if (!dev) {
        output_error = "No audio output found";
        return;
    }
    auto [tx, rx] = engine::channel<engine::Cmd>();
    auto [gout, gin] = engine::garbage_channel<engine::Garbage>();
    {
        std::lock_guard lock(midi->cmd_lock);
        midi->cmd = tx;
    }
    provider = engine::Provider{};
    inst_keys.clear();
    fx_keys.clear();
    midifx_keys.clear();
    engine::Engine eng(engine::Snapshot::make(project), std::move(rx), std::move(gout), shared, &provider);
    auto r = audio::start(*dev, std::move(eng));
    if (r) {
        audio = AudioLink{std::move(*r.value), std::move(tx), std::move(gin), dev->name};
        output_error.reset();
        install_effects(false);
        install_instruments();
        return;
    }
    // Fall back: the system default, then the speakers, then the rest.
    std::vector<std::string> tried = tried_outputs;
    tried.push_back(dev->name);
    std::vector<audio::DevInfo> candidates;
    if (auto d = audio::ca::default_output(); d && d->outputs >= 1 && d->rate > 0) candidates.push_back(*d);
    std::vector<audio::DevInfo> listed;
    for (const auto& d : audio::ca::devices())
        if (output_candidate(d)) listed.push_back(d);
    std::stable_partition(listed.begin(), listed.end(), [](const audio::DevInfo& d) {
        return d.name.find("Speakers") != std::string::npos || d.name.find("Built-in") != std::string::npos;
    });
    candidates.insert(candidates.end(), listed.begin(), listed.end());
    for (const auto& c : candidates) {
        if (std::find(tried.begin(), tried.end(), c.name) != tried.end()) continue;
        status = dev->name + " is not available; trying " + c.name;
        tried_outputs = tried;
        start_audio(c);
        tried_outputs.clear();
        return;
    }
    output_error = r.error;
    tried_outputs.clear();
}

void App::ensure_input() {
    if (input || input_pending) return;
    std::optional<audio::DevInfo> dev;
    if (settings.input) {
        for (const auto& d : audio::ca::devices())
            if (input_candidate(d) && d.name == *settings.input) {
                dev = d;
                break;
            }
    }
    if (!dev) {
        auto d = audio::ca::default_input();
        if (d && d->inputs >= 1 && d->rate > 0) dev = d;
    }
    if (!dev) {
        input_error = "No audio input found";
        return;
    }
    input_pending.emplace(audio::start_input(*dev, shared, recorder));
}

void App::set_input_device(std::optional<std::string> name) {
    settings.input = std::move(name);
    input.reset();
    input_pending.reset();
    ensure_input();
}

std::optional<std::string> App::output_device_name() const {
    if (!audio) return std::nullopt;
    std::optional<std::string> best;
    for (const auto& d : outputs)
        if (audio->device.compare(0, d.name.size(), d.name) == 0 && (!best || d.name.size() >= best->size())) best = d.name;
    return best;
}

std::optional<std::string> App::input_device_name() const {
    if (input) {
        for (const auto& d : inputs)
            if (input->name().compare(0, d.name.size(), d.name) == 0) return d.name;
    }
    if (settings.input)
        for (const auto& d : inputs)
            if (d.name == *settings.input) return d.name;
    return default_input;
}

// ------------------------------------------------------------ MIDI

void App::connect_midi() { midi_inputs.connect(settings.midi); }

void App::play_note(std::uint64_t track, std::uint8_t key, std::uint8_t velocity, bool on) {
    if (!audio) return;
    audio->commands.send(engine::cmd::Event{track, midi::Ev{on ? midi::NOTE_ON : midi::NOTE_OFF, key, velocity, 0, 0.0f, 0}});
}

// ------------------------------------------------------------ transport

void App::toggle_play() {
    if (shared->playing.load()) {
        if (recording) stop_record();
        shared->playing.store(false);
        return;
    }
    std::optional<std::int64_t> start;
    if (settings.play_from_loop && project.loop_on && project.loop_end > project.loop_start) start = project.loop_start;
    else if (settings.play_from_locator) start = locator;
    if (start) {
        const std::int64_t s = std::max<std::int64_t>(*start, 0);
        shared->position.store(s);
        shared->seek.store(s);
        play_start = *start;
    } else {
        play_start = shared->position.load();
    }
    shared->playing.store(true);
}

void App::stop() {
    if (recording) stop_record();
    if (shared->playing.load()) {
        shared->playing.store(false);
        const std::int64_t s = std::max<std::int64_t>(play_start, 0);
        shared->position.store(s);
        shared->seek.store(s);
    } else {
        shared->position.store(0);
        shared->seek.store(0);
        locator = 0;
        scroll = 0;
    }
}

void App::arm_new(std::uint64_t id) {
    model::Track* t = project.track(id);
    if (!t || t->folder || t->automates) return;
    if (!settings.multi_arm)
        for (auto& x : project.tracks)
            if (x.id != id) x.arm = false;
    t->arm = true;
    if (!t->instrument) ensure_input();
}

void App::toggle_arm(std::size_t index, bool keep_others) {
    if (index >= project.tracks.size()) return;
    model::Track& t = project.tracks[index];
    std::vector<std::uint64_t> linked;
    if (t.group) {
        bool group_arm = false;
        for (const auto& g : project.groups)
            if (g.id == *t.group) group_arm = g.arm;
        if (group_arm)
            for (const auto& x : project.tracks)
                if (x.id != t.id && x.group == t.group) linked.push_back(x.id);
    }
    const bool arm = !t.arm;
    if (arm && !keep_others && !settings.multi_arm)
        for (auto& x : project.tracks)
            if (x.id != t.id && std::find(linked.begin(), linked.end(), x.id) == linked.end()) x.arm = false;
    t.arm = arm;
    for (auto id : linked) project.track(id)->arm = arm;
    if (arm && !t.instrument && !t.folder) ensure_input();
    commit();
}

std::vector<std::uint64_t> App::armed_audio_tracks() const {
    std::vector<std::uint64_t> out;
    for (const auto& t : project.tracks)
        if (t.arm && !t.instrument && !t.folder) out.push_back(t.id);
    return out;
}

void App::toggle_record() {
    if (recording) {
        stop_record();
        return;
    }
    const bool any = std::any_of(project.tracks.begin(), project.tracks.end(), [](const model::Track& t) { return t.arm; });
    if (!any) {
        if (!selected_track || !project.track(*selected_track)) {
            status = "Arm a track to record (the R button in its header)";
            return;
        }
        project.track(*selected_track)->arm = true;
        replan = true;
    }
    if (!armed_audio_tracks().empty()) ensure_input();
    {
        std::lock_guard lock(shared->notes_lock);
        shared->recorded_notes.clear();
        shared->recorded_notes.reserve(engine::RECORDED_NOTES);
    }
    recorder->arm(static_cast<std::uint32_t>(project.sample_rate), 120.0);
    shared->recording.store(true);
    recording = true;
    if (shared->playing.load()) {
        rec_start = shared->position.load();
    } else {
        rec_start = locator;
        const std::int64_t s = std::max<std::int64_t>(locator, 0);
        shared->position.store(s);
        shared->seek.store(s);
        play_start = locator;
        shared->playing.store(true);
    }
    status = "Recording\u2026";
}

std::string App::recordings_dir() const {
    if (project_path) {
        const auto slash = project_path->rfind('/');
        const std::string dir = slash == std::string::npos ? std::string() : project_path->substr(0, slash + 1);
        return dir + project.name + " Audio";
    }
    const char* home = std::getenv("HOME");
    return (home && *home ? std::string(home) + "/" : std::string()) + "Music/Tundrel Studio Pro/Recordings";
}

void App::stop_record() {
    shared->recording.store(false);
    recording = false;
    record::Take take = recorder->take();
    const std::uint32_t c = std::max<std::uint32_t>(take.channels, 1);
    std::vector<std::string> errors;
    std::size_t takes = 0;
    if (take.start != record::NO_START && !take.data.empty()) {
        const std::string dir = recordings_dir();
        make_dirs(dir);
        const auto now = std::time(nullptr);
        const std::uint64_t secs = now > 0 ? static_cast<std::uint64_t>(now) : 0;
        const std::size_t frames = take.data.size() / c;
        for (auto id : armed_audio_tracks()) {
            model::Track* t = project.track(id);
            std::vector<std::vector<float>> chans;
            std::vector<std::uint32_t> picks{std::min<std::uint32_t>(t->input, c - 1)};
            if (t->stereo_in) picks.push_back(std::min<std::uint32_t>(t->input + 1u, c - 1));
            for (auto ch : picks) {
                std::vector<float> v(frames);
                for (std::size_t i = 0; i < frames; ++i) v[i] = take.data[i * c + ch];
                if (take.device_rate && take.device_rate != project.sample_rate)
                    v = rate::resample(v, take.device_rate, static_cast<std::uint32_t>(project.sample_rate));
                chans.push_back(std::move(v));
            }
            const auto len = static_cast<std::int64_t>(chans[0].size());
            // Loop passes: the first to the loop end, then from the loop start.
            std::vector<std::pair<std::int64_t, std::int64_t>> passes;  // (timeline start, offset in capture)
            std::vector<std::int64_t> lens;
            if (project.loop_on && project.loop_start < project.loop_end && take.start < project.loop_end &&
                take.start + len > project.loop_end) {
                std::int64_t used = std::min(project.loop_end - take.start, len);
                passes.push_back({take.start, 0});
                lens.push_back(used);
                while (used < len) {
                    const std::int64_t l = std::min(project.loop_end - project.loop_start, len - used);
                    passes.push_back({project.loop_start, used});
                    lens.push_back(l);
                    used += l;
                }
            } else {
                passes.push_back({take.start, 0});
                lens.push_back(len);
            }
            std::string name = t->name;
            std::replace(name.begin(), name.end(), '/', '-');
            for (std::size_t k = 0; k < passes.size(); ++k) {
                if (lens[k] < 64) continue;
                std::vector<std::vector<float>> part;
                for (const auto& ch : chans)
                    part.emplace_back(ch.begin() + passes[k].second, ch.begin() + passes[k].second + lens[k]);
                const std::string path = dir + "/" + name + " " + std::to_string(secs) + "-" + std::to_string(k + 1) + ".wav";
                const std::string err = write_wav(path, part, static_cast<std::uint32_t>(part.size()), project.sample_rate);
                if (!err.empty()) {
                    errors.push_back(err);
                    continue;
                }
                const auto src = project.add_source(
                    path, std::make_shared<const model::Audio>(model::Audio::make(t->name + " take", std::move(part))));
                for (auto& s : project.sources)
                    if (s.id == src) s.bpm = project.tempo_view().bpm_at(double(passes[k].first));
                t = project.track(id);
                const auto clip = takes::add_recording(*t, src, passes[k].first, lens[k], project.next_id);
                selected_clips = {clip};
                ++takes;
            }
        }
    }
    takes += record_midi();
    if (!errors.empty()) {
        status = "Could not write the recording: ";
        for (std::size_t i = 0; i < errors.size(); ++i) status += (i ? ", " : "") + errors[i];
    } else if (takes > 0) {
        status = "Recorded " + std::to_string(takes) + (takes == 1 ? " take" : " takes");
    } else if (take.start == record::NO_START && !armed_audio_tracks().empty()) {
        status = "Nothing was recorded: the audio input was not running (check microphone access)";
    } else {
        status = "Nothing was recorded";
    }
    if (takes > 0) commit();
}

std::size_t App::record_midi() {
    std::vector<engine::RecordedNote> captured;
    {
        std::lock_guard lock(shared->notes_lock);
        captured.swap(shared->recorded_notes);
        shared->recorded_notes.reserve(engine::RECORDED_NOTES);
    }
    const std::int64_t end = std::max(rec_start, shared->position.load());
    const auto tempo = project.tempo_view();
    const double bpb = std::max(1.0, double(project.beats_per_bar));
    std::size_t clips = 0;
    for (std::size_t ti = 0; ti < project.tracks.size(); ++ti) {
        const model::Track& t = project.tracks[ti];
        if (!t.instrument || t.folder) continue;
        bool armed = t.arm;
        if (!armed && t.parent)
            if (const model::Track* f = project.track(*t.parent)) armed = f->folder && f->folder->stack && f->arm;
        if (!armed) continue;
        struct Open {
            std::uint8_t key, vel;
            std::int64_t start;
        };
        std::vector<Open> open;
        std::vector<midi::Note> notes;
        std::vector<model::CcPt> points;
        auto close = [&](const Open& o, std::int64_t at) {
            notes.push_back({o.key, o.vel, o.start, std::max<std::int64_t>(at - o.start, 1)});
        };
        for (const auto& c : captured) {
            if (c.track != t.id) continue;
            const midi::Ev& e = c.ev;
            switch (e.kind) {
                case midi::NOTE_ON:
                    std::erase_if(open, [&](const Open& o) { return o.key == e.d1; });
                    open.push_back({e.d1, e.d2, c.position});
                    break;
                case midi::NOTE_OFF: {
                    auto it = std::find_if(open.begin(), open.end(), [&](const Open& o) { return o.key == e.d1; });
                    if (it != open.end()) {
                        close(*it, c.position);
                        open.erase(it);
                    }
                    break;
                }
                case midi::ALL_NOTES_OFF:
                    for (const auto& o : open) close(o, c.position);
                    open.clear();
                    break;
                case midi::CONTROLLER:
                    if (e.d1 < 120) points.push_back({c.position, e.d1, float(e.d2) / 127.0f});
                    break;
                case midi::PITCH_BEND:
                    points.push_back({c.position, 128, std::clamp(e.value * 0.5f, -1.0f, 1.0f)});
                    break;
                default: break;
            }
        }
        for (const auto& o : open) close(o, end);
        std::stable_sort(notes.begin(), notes.end(), [](const midi::Note& a, const midi::Note& b) { return a.start < b.start; });
        if (notes.empty() && points.empty()) continue;
        std::int64_t first = INT64_MAX, last = INT64_MIN;
        for (const auto& n : notes) {
            first = std::min(first, n.start);
            last = std::max(last, n.start + n.len);
        }
        for (const auto& pt : points) {
            first = std::min(first, pt.t);
            last = std::max(last, pt.t + 1);
        }
        const double b0 = tempo.beat_at(double(std::min(first, rec_start)));
        const double b1 = tempo.beat_at(double(last));
        const std::int64_t start = tempo.frame_at(std::floor(b0 / bpb) * bpb);
        const double end_time = tempo.time_at(std::ceil(b1 / bpb - 0.000000001) * bpb);
        const double bar_d = double(project.sample_rate) * 60.0 / std::max(tempo.bpm_at(double(rec_start)), 0.000001) *
                             double(project.beats_per_bar);
        const auto bar = static_cast<std::int64_t>(std::llround(bar_d));
        model::Clip clip;
        clip.id = project.next_id++;
        clip.name = "Recording";
        clip.start = start;
        clip.len = std::max<std::int64_t>(static_cast<std::int64_t>(std::llround(end_time)) - start, bar);
        for (auto& n : notes) n.start -= start;
        for (auto& pt : points) pt.t -= start;
        clip.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
        clip.cc = std::move(points);
        model::Track& tr = project.tracks[ti];
        std::uint64_t held_clip = clip.id;
        if (settings.rec_replace) tr.insert(std::move(clip), project.next_id);
        else held_clip = tr.overdub_midi(std::move(clip), project.next_id);
        selected_clips = {held_clip};
        ++clips;
    }
    return clips;
}

// ------------------------------------------------------------ frame

void App::send_plan() {
    replan = false;
    if (!audio) return;
    auto plan = engine::Snapshot::make(project);
    auto provision = provider.for_plan(*plan);
    audio->commands.send(engine::cmd::Plan{std::move(plan), std::move(provision)});
    install_instruments();
}

void App::install_instruments() {
    if (!audio) return;
    for (const auto& t : project.tracks) {
        if (!t.instrument) continue;
        // Settings are read from the plan every block: only a new key needs a new state.
        std::string key = t.instrument->state_key(project.sample_rate);
        auto it = inst_keys.find(t.id);
        if (it != inst_keys.end() && it->second == key) continue;
        if (t.instrument->kind() == "AudioUnit") {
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
}

void App::install_effects(bool held) {
    if (!audio) return;
    const std::uint32_t rate = project.sample_rate;
    auto visit = [&](const model::Channel& ch) {
        for (const auto& ins : ch.inserts) {
            // Settings are read from the plan every block; a new kind, rate or
            // look-ahead needs a new state. A hosted plug-in's needs a new
            // plug-in or rate only: the latency it reports is its own.
            const bool hosted = ins.fx.kind() == "AudioUnit";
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
}

void App::update(autosave::Clock::time_point now, bool pointer_held) {
    frame_start(now);
    frame_states(pointer_held);
    frame_finish();
}

void App::frame_start(autosave::Clock::time_point now) {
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
                if (const json::Tagged* data = ins.fx.kept_data(); data && ins.fx.kind() == "AudioUnit")
                    known.insert(hosted_uid(data->settings));
        };
        for (const auto& t : project.tracks) {
            if (t.instrument && t.instrument->kind() == "AudioUnit") known.insert(hosted_uid(t.instrument->data.settings));
            channel(t.ch);
        }
        for (const auto& b : project.buses) channel(b.ch);
        channel(project.master);
        au::prune(known, {});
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
    for (const auto& t : project.tracks) {
        std::string kinds = midifx::chain_kinds(t.midi_fx);
        auto it = midifx_keys.find(t.id);
        if (it != midifx_keys.end() ? it->second == kinds : kinds.empty()) continue;
        audio->commands.send(engine::cmd::MidiFx{t.id, midifx::make_states(t.midi_fx)});
        midifx_keys[t.id] = std::move(kinds);
    }
}

void App::record_automation(bool pointer_held) {
    autorec::Frame f;
    f.pos = shared->position.load();
    f.time = clock();
    f.playing = shared->playing.load();
    f.pressed = pointer_held;
    const auto out = autorec::run(project, automation_rec, f);
    if (out.kind == autorec::Outcome::Recording) {
        replan = true;
    } else if (out.kind == autorec::Outcome::Recorded) {
        commit();
        status = out.latched == 0 ? "Automation recorded" : "Automation written; Write tracks are now in Latch";
    }
}

void App::frame_finish() {
    poll_bounce();
    if (replan) send_plan();
    const bool now_previewing = shared->preview_position.load() >= 0;
    if (!now_previewing && previewing) preview_path.reset();
    previewing = now_previewing;
}

void App::publish_routes() {
    auto routes = live::routes(project, live_mode);
    route_targets.clear();
    for (const auto& r : routes)
        if (std::find(route_targets.begin(), route_targets.end(), r.track) == route_targets.end())
            route_targets.push_back(r.track);
    midi_inputs.set_routes(std::move(routes));
}

// ------------------------------------------------------------ meters

void App::pull_meters(double t) {
    const double dt = std::clamp(t - meter_clock, 0.0, 0.25);
    meter_clock = t;
    const float decay = static_cast<float>(std::exp(-7.0 * dt));
    node_peaks.resize(std::max(node_peaks.size(), project.tracks.size() + project.buses.size() + 1), {0.0f, 0.0f});
    std::size_t n = 2;
    if (input) {
        n = input->channels();
    } else if (const auto name = input_device_name()) {
        for (const auto& d : inputs)
            if (d.name == *name) n = d.inputs;
    }
    n = std::clamp<std::size_t>(n, 1, input_peaks.size());
    for (std::size_t i = 0; i < n; ++i) {
        const float v = i < record::METERED ? recorder->peaks[i].exchange(0.0f) : 0.0f;
        input_peaks[i] = std::max(v, decay * input_peaks[i]);
    }
    for (std::size_t i = 0; i < node_peaks.size(); ++i) {
        float l = 0, r = 0;
        if (i < engine::METER_NODES) {
            l = shared->meters[i][0].exchange(0.0f);
            r = shared->meters[i][1].exchange(0.0f);
        }
        node_peaks[i].first = std::max(l, decay * node_peaks[i].first);
        node_peaks[i].second = std::max(r, decay * node_peaks[i].second);
    }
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
    if (std::getenv("TDL_LIVE")) live_mode = true;
    if (const char* v = std::getenv("TDL_VIEW")) {
        const std::string view = v;
        if (view == "clip") dock_view = 1, editor_page = 3;
        else if (view == "inserts") dock_view = 1, editor_page = 1;
        else if (view == "inspector") dock_view = 1;
        else if (view == "template") start::open_save_template(*this);
    }
    if (std::getenv("TDL_RENAME")) {
        const std::uint64_t id = project.add_track();
        arm_new(id);
        selected_track = id;
        commit();
        renaming = true;
    }
    if (const char* path = std::getenv("TDL_LOAD")) load(path);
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
    const std::uint64_t id = project.add_track();
    arm_new(id);
    selected_track = id;
    commit();
    return id;
}

// ------------------------------------------------------------ jobs

void App::load(const std::string& path) {
    ++loading;
    spawn([path, ch = jobs] { ch->send(load_project(path)); });
}

void App::import_files(const std::vector<std::string>& paths, std::size_t first, std::int64_t pos) {
    selection_to_session();
    const auto accepted = session.import_many(paths, first, pos);
    selection_from_session();
    for (const auto& [path, target] : accepted) {
        ++loading;
        // Copied by name: clang 14 cannot capture a structured binding.
        spawn([ch = jobs, path = path, target = target, rate = project.sample_rate, analyse = session.auto_warp] {
            ch->send(import_file(path, target, rate, analyse));
        });
    }
}

void App::after_replace(std::uint32_t old_rate) {
    shared->playing.store(false);
    shared->position.store(0);
    shared->seek.store(0);
    automation_rec = {};
    if (on_new_history) on_new_history(*this);
    selected_clips.clear();
    selected_tracks.clear();
    time_range.reset();
    locator = 0;
    scroll = 0;
    if (project.sample_rate != old_rate) start_audio(pick_output(settings.output));
    replan = true;
    mark_saved();
}

void App::take_jobs() {
    if (tempo_drag == 0) {
        for (auto& j : stretch::next_jobs(project, stretch_flight, false)) {
            spawn([ch = jobs, j = std::move(j)]() mutable {
                stretch::job_thread(
                    [&ch](std::uint64_t key, std::shared_ptr<const model::Audio> audio) {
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
            if (const tutora::TutoraParams* tp = t.instrument->tutora()) tutora_keys.push_back(tp->key());
    tutora::release_unused(tutora_keys);
}

void App::want_thumb_once(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(start::thumb_file(path), ec)) start::want_thumb(*this, path);
}

void App::apply(Job j) {
    auto count_down = [&] {
        if (loading > 0) --loading;
    };
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, job::LoadFailed>) {
                count_down();
                status = v.message;
            } else if constexpr (std::is_same_v<T, job::Loaded>) {
                count_down();
                const std::uint32_t old_rate = project.sample_rate;
                shared->playing.store(false);
                shared->position.store(0);
                shared->seek.store(0);
                session.replace_project(std::move(v.project));
                automation_rec = {};
                if (on_new_history) on_new_history(*this);
                selected_clips.clear();
                locator = 0;
                scroll = 0;
                selected_track = project.tracks.empty() ? std::nullopt : std::optional<std::uint64_t>(project.tracks.front().id);
                if (v.missing.empty()) {
                    status = "Opened " + v.path;
                } else {
                    status = "Opened, but " + std::to_string(v.missing.size()) + " file(s) are missing: ";
                    for (std::size_t i = 0; i < v.missing.size(); ++i) status += (i ? ", " : "") + v.missing[i];
                }
                if (load_as_template) {
                    load_as_template = false;
                    project_path.reset();
                    project.name = "Untitled";
                    const auto slash = v.path.rfind('/');
                    std::string stem = slash == std::string::npos ? v.path : v.path.substr(slash + 1);
                    if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
                    status = "New project from the template " + stem;
                    for (const auto& t : project.tracks) {
                        if (t.folder || (t.automates && !std::holds_alternative<model::NodeTrack>(*t.automates))) continue;
                        arm_new(t.id);
                        selected_track = t.id;
                        break;
                    }
                } else {
                    project_path = v.path;
                    want_thumb_once(v.path);
                }
                if (project.sample_rate != old_rate) start_audio(pick_output(settings.output));
                replan = true;
                mark_saved();
            } else if constexpr (std::is_same_v<T, LoadedProject>) {
                count_down();
                if (!v.project) {
                    status = v.error;
                    return;
                }
                const std::uint32_t old_rate = project.sample_rate;
                session.template_next = std::exchange(load_as_template, false);
                ++session.busy;
                const bool as_template = session.template_next;
                const std::string path = v.path;
                session.apply_loaded(std::move(v));
                selected_track = session.sel_track;
                after_replace(old_rate);
                if (!as_template) {
                    start::note_recent(settings, path);
                    want_thumb_once(path);
                }
            } else if constexpr (std::is_same_v<T, Imported>) {
                count_down();
                const std::string path = v.path;
                const auto target = v.target;
                const bool decoded = v.decoded.audio != nullptr;
                selection_to_session();
                session.apply_imported(std::move(v));
                selection_from_session();
                // a drop-and-repeat places the further copies of the clip
                if (target && decoded && target->track < project.tracks.size())
                    if (const auto rep = droprep::take_pending(*this, path, target->track, target->pos)) {
                        model::Track& t = project.tracks[target->track];
                        const auto placed = std::find_if(t.clips.begin(), t.clips.end(),
                                                         [&](const model::Clip& c) { return c.start == target->pos; });
                        if (placed != t.clips.end()) {
                            const model::Clip first = *placed;
                            for (std::uint32_t k = 1; k < rep->first; ++k) {
                                model::Clip c = first;
                                c.id = project.take_id();
                                c.start = first.start + std::int64_t(k) * rep->second;
                                t.insert(std::move(c), project.next_id);
                            }
                            commit();
                        }
                    }
            } else if constexpr (std::is_same_v<T, job::Imported>) {
                count_down();
                if (auto* msg = std::get_if<std::string>(&v.result)) {
                    status = *msg;
                    return;
                }
                auto audio = std::get<std::shared_ptr<const model::Audio>>(v.result);
                const std::int64_t frames = audio->channels.empty() ? 0 : std::int64_t(audio->channels[0].size());
                const std::uint64_t src = project.add_source(v.path, audio);
                const std::size_t target = v.target.value_or([&] {
                    for (std::size_t i = 0; i < project.tracks.size(); ++i)
                        if (selected_track && project.tracks[i].id == *selected_track) return i;
                    return std::size_t{0};
                }());
                while (project.tracks.size() <= target) project.add_track();
                model::Clip c;
                c.id = project.next_id++;
                c.source = src;
                c.name = audio->name;
                c.start = v.start;
                c.len = frames;
                std::string tempo_note;
                if (v.analysis) {
                    const double song = project.tempo_view().bpm_at(double(v.start));
                    warp::Warp w;
                    w.bpm = v.analysis->bpm;
                    w.tempo = song;
                    w.slices = std::make_shared<const std::vector<std::int64_t>>(v.analysis->slices);
                    c.warp = std::move(w);
                    const double factor = song > 0 ? v.analysis->bpm / song : 1.0;
                    c.len = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::llround(double(frames) * factor)));
                    char b[160];
                    std::snprintf(b, sizeof b, ", a %.1f BPM drum loop following the song's %.1f BPM in %zu slices",
                                  v.analysis->bpm, song, v.analysis->slices.size());
                    tempo_note = b;
                }
                model::Track& tr = project.tracks[target];
                const std::uint64_t id = c.id;
                tr.insert(std::move(c), project.next_id);
                selected_clips = {id};
                if (tr.name.rfind("Audio ", 0) == 0 &&
                    std::all_of(tr.clips.begin(), tr.clips.end(), [&](const model::Clip& k) { return k.source == src; }))
                    tr.name = audio->name;
                commit();
                char b[64];
                std::snprintf(b, sizeof b, " (%.1f s", double(frames) / std::max<std::uint32_t>(project.sample_rate, 1));
                status = "Imported " + audio->name + b + tempo_note + ")";
            } else if constexpr (std::is_same_v<T, job::Listed>) {
                // the walk of a folder no longer shown is dropped
                if (browser_dir && *browser_dir == v.folder) browser_found = std::move(v.files);
            } else if constexpr (std::is_same_v<T, job::Preview>) {
                // a decode overtaken by a later click or a stop is dropped
                if (v.serial != preview_serial) return;
                if (auto* msg = std::get_if<std::string>(&v.result)) {
                    status = *msg;
                    preview_path.reset();
                    return;
                }
                if (!audio) return;
                auto& a = std::get<std::shared_ptr<const model::Audio>>(v.result);
                audio->commands.send(engine::cmd::Preview{std::make_shared<const std::vector<std::vector<float>>>(a->channels)});
            } else if constexpr (std::is_same_v<T, job::InstReady> || std::is_same_v<T, job::FxReady>) {
                count_down();
                // A state built for a key that has since changed, or for an
                // engine that stopped, is dropped here.
                auto& keys = std::is_same_v<T, job::InstReady> ? inst_keys : fx_keys;
                const auto it = keys.find(v.id);
                if (!audio || !v.state || it == keys.end() || it->second != v.key) return;
                if constexpr (std::is_same_v<T, job::InstReady>)
                    audio->commands.send(engine::cmd::Inst{v.id, std::move(v.state)});
                else
                    audio->commands.send(engine::cmd::Fx{v.id, std::move(v.state)});
            } else if constexpr (std::is_same_v<T, job::FxBuilt>) {
                // A state built for settings since changed is dropped.
                const auto it = fx_keys.find(v.insert);
                if (it == fx_keys.end() || it->second != v.key) return;
                if (!v.error.empty()) status = "The reverb could not load its impulse response: " + v.error;
                if (audio && v.state) audio->commands.send(engine::cmd::Fx{v.insert, std::move(v.state)});
            } else if constexpr (std::is_same_v<T, job::Stretched>) {
                stretch_flight.finish(v.key);
                stretch::install(project, v.key, std::move(v.render));
                replan = true;
            } else if constexpr (std::is_same_v<T, job::Exported> || std::is_same_v<T, job::Bounced> ||
                                 std::is_same_v<T, job::Frozen>) {
                count_down();
                apply_render(std::move(v));
            }
        },
        j);
}

void App::save() {
    if (storage) save_settings(*storage, settings);
}

void App::on_exit() {
    save();
    autosave::on_exit(autosave_state, {project, project_path, revision});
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

}  // namespace app
