#include "app/app.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "au/au.hpp"
#include "instruments/inst_state.hpp"
#include "model/takes.hpp"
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

// Four-point Catmull-Rom resampling by the ratio input rate / project rate.
std::vector<float> resample(const std::vector<float>& in, double ratio) {
    const std::size_t n = in.size();
    if (n == 0) return {};
    const auto out_len = static_cast<std::size_t>(std::floor(double(n) / ratio));
    std::vector<float> out(out_len);
    auto at = [&](long i) { return in[static_cast<std::size_t>(std::clamp<long>(i, 0, long(n) - 1))]; };
    for (std::size_t i = 0; i < out_len; ++i) {
        const double x = ratio * double(i);
        const long b = static_cast<long>(std::floor(x));
        const double t = x - double(b);
        const double p0 = at(b - 1), p1 = at(b), p2 = at(b + 1), p3 = at(b + 2);
        out[i] = static_cast<float>(
            p1 + 0.5 * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0))));
    }
    return out;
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
    if (storage) {
        if (auto s = read_settings(*storage)) settings = std::move(*s);
    }
    autosave_state = autosave::State::make();
    if (autosave_state.enabled) leftovers = autosave::leftovers();
    mark_saved();
    if (!project.tracks.empty()) selected_track = project.tracks.front().id;
    refresh_devices();
    if (o.start_audio) start_audio(pick_output(settings.output));
    if (o.connect_midi) connect_midi();
}

App::~App() = default;

void App::commit() {
    ++revision;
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
    engine::Engine eng(engine::Snapshot::make(project), std::move(rx), std::move(gout), shared, &provider);
    auto r = audio::start(*dev, std::move(eng));
    if (r) {
        audio = AudioLink{std::move(*r.value), std::move(tx), std::move(gin), dev->name};
        output_error.reset();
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
                    v = resample(v, double(take.device_rate) / double(project.sample_rate));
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
    if (!errors.empty()) status = "Recording could not be saved: " + errors.front();
    else if (takes > 0) status = "Recorded " + std::to_string(takes) + (takes == 1 ? " take" : " takes");
    else status.clear();
    if (takes > 0) commit();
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
        auto it = std::find_if(inst_keys.begin(), inst_keys.end(), [&](const auto& k) { return k.first == t.id; });
        if (it != inst_keys.end() && it->second == *t.instrument) continue;
        audio->commands.send(engine::cmd::Inst{t.id, instrument::InstState::make(*t.instrument, project.sample_rate)});
        if (it != inst_keys.end()) it->second = *t.instrument;
        else inst_keys.emplace_back(t.id, *t.instrument);
    }
}

void App::update(autosave::Clock::time_point now) {
    // Plug-ins dropped a few seconds ago are freed here; new ones keep their
    // files beside the project.
    au::reap(false);
    au::set_project_path(project_path.value_or(std::string()));
    // The window layer beats the watchdog around the frame; headless runs
    // keep the heart going here.
    autosave::tick(autosave_state, {project, project_path, revision}, now);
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
    if (audio) audio->garbage.drain();
    // A take longer than its first reserve keeps growing here, never on the input thread.
    if (recording && !recorder->provide(RESERVE_SECONDS)) status = "Out of memory: the recording stopped growing";
    if (replan) send_plan();
    midi_inputs.set_routes(live::routes(project, false));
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

}  // namespace app
