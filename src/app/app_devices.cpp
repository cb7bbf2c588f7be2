// The application's audio output and input hook-up, MIDI inputs and meters.
#include "app/app.hpp"

#include <algorithm>
#include <cmath>

#include "au/external.hpp"
#include "edit/emu_record.hpp"

namespace app {

namespace {

// Only devices with two or more channels are listed as outputs, and a rate of zero rules a device
// out. The system default is held to a looser test elsewhere and may be mono.
bool output_candidate(const audio::DevInfo& d) { return d.outputs >= 2 && d.rate > 0; }
bool input_candidate(const audio::DevInfo& d) { return d.inputs >= 1 && d.rate > 0; }

}  // namespace

// A preferred name must match exactly. If it isn't present, the choice falls through to the system
// default, and an empty result means there is nothing to play on.
std::optional<audio::DevInfo> pick_output(const std::optional<std::string>& preferred) {
    if (preferred) {
        for (const auto& d : audio::ca::devices())
            if (output_candidate(d) && d.name == *preferred) return d;
    }
    auto d = audio::ca::default_output();
    if (d && d->outputs >= 1 && d->rate > 0) return d;
    return std::nullopt;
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

// Calls itself to work through other devices when one fails. The old link is dropped first, so
// audio stays null unless some device starts.
void App::start_audio(std::optional<audio::DevInfo> dev) {
    audio.reset();
    if (!dev) {
        output_error = "No audio output found";
        return;
    }
    auto [tx, rx] = engine::channel<engine::Cmd>();
    auto [gout, gin] = engine::garbage_channel<engine::Garbage>();
    {
        // The MIDI side gets its own copy of the sender, swapped under its lock. The original tx
        // is still needed for the AudioLink below.
        std::lock_guard lock(midi->cmd_lock);
        midi->cmd = tx;
    }
    // The engine is handed a pointer to provider, so it is emptied here, before the engine is
    // built. The key records are cleared with it, and the effects and instruments are installed
    // again once audio is set.
    provider = engine::Provider{};
    inst_keys.clear();
    fx_keys.clear();
    midifx_keys.clear();
    auto first = engine::Snapshot::make(project);
    if (!reader) reader = std::make_unique<engine::Reader>(shared);
    // The reader must take the snapshot before it is moved into the engine.
    reader->follow(first);
    engine::Engine eng(std::move(first), std::move(rx), std::move(gout), shared, &provider);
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
    // Names already tried travel through tried_outputs into the nested call. If A fails, B starts
    // with {A}; if B fails too, C starts with {A, B}. No name is tried twice, which is what ends
    // the recursion.
    tried.push_back(dev->name);
    std::vector<audio::DevInfo> candidates;
    if (auto d = audio::ca::default_output(); d && d->outputs >= 1 && d->rate > 0) candidates.push_back(*d);
    std::vector<audio::DevInfo> listed;
    for (const auto& d : audio::ca::devices())
        if (output_candidate(d)) listed.push_back(d);
    // Matching names move to the front, and both groups keep their listed order. The default
    // output may appear twice among the candidates, but the name check skips it once it has
    // failed.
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
    // Reached when no untried name is left, so the error kept is that of the last device
    // attempted.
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
    // Both the open and the pending input must go, because ensure_input returns early while either
    // exists.
    settings.input = std::move(name);
    input.reset();
    input_pending.reset();
    ensure_input();
}

// The opened name may be longer than the listed one, so a listed name counts when it is a prefix.
// With "USB" and "USB 2" listed, "USB 2" matches both and the longer wins.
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

void App::send_event(std::uint64_t track, const midi::Ev& e) {
    if (audio) audio->commands.send(engine::cmd::Event{track, e});
}

void App::play_note(std::uint64_t track, std::uint8_t key, std::uint8_t velocity, bool on) {
    send_event(track, midi::Ev{on ? midi::NOTE_ON : midi::NOTE_OFF, key, velocity, 0, 0.0f, 0});
}

void App::send_controller(std::uint64_t track, std::uint8_t cc, std::uint8_t value) {
    send_event(track, midi::Ev{midi::CONTROLLER, cc, value, 0, 0.0f, 0});
}

void App::start_learn(std::uint64_t track, std::uint32_t control) {
    // Remembers the current count, so a controller moved before learning began can't be taken as
    // the answer.
    learn = LearnTarget{track, control, std::uint32_t(midi->learned_cc.load() & 0xFFFFFFFFu)};
}

namespace {

// A controller value held in a control's range, whichever way round its
// bounds were set.
std::uint8_t in_range(std::uint8_t v, const external::Control& c) {
    return std::clamp(v, std::min(c.lo, c.hi), std::max(c.lo, c.hi));
}

}  // namespace

void App::take_learned() {
    // One load yields a matching count, value and controller number: bits 0-31, 32-38 and 40-46.
    // For example, 0x4A4000000003 is count 3, value 64, controller 74. Several changes between two
    // calls show up as the last one only.
    const std::uint64_t word = midi->learned_cc.load();
    const auto count = std::uint32_t(word & 0xFFFFFFFFu);
    if (count == cc_seen) return;
    cc_seen = count;
    const auto value = std::uint8_t((word >> 32) & 0x7F);
    const auto cc = std::uint8_t((word >> 40) & 0x7F);
    if (learn && count != learn->seen) {
        const LearnTarget target = *learn;
        // Learning ends here even if the track, its external instrument or the control has since
        // gone.
        learn.reset();
        const model::Track* t = project.track(target.track);
        if (!t || !t->instrument || !t->instrument->external()) return;
        external::ExtParams rec = external::params_of(*t->instrument);
        const auto c = std::find_if(rec.controls.begin(), rec.controls.end(),
                                    [&](const external::Control& k) { return k.id == target.control; });
        if (c == rec.controls.end()) return;
        c->cc = cc;
        c->value = in_range(value, *c);
        const std::string name = c->name;
        // nothing to store when it already had that number; it is said all the same
        set_external_settings(session, target.track, external::to_value(rec), true);
        status = name + " learned CC " + std::to_string(cc);
        return;
    }
    // the panels follow the hardware's knobs
    std::vector<std::pair<std::uint64_t, external::ExtParams>> moved;
    // Changed settings are collected first and stored after the loop, so nothing is stored while
    // project.tracks is being walked.
    for (const auto& t : project.tracks) {
        if (!t.instrument || !t.instrument->external()) continue;
        external::ExtParams rec = external::params_of(*t.instrument);
        bool any = false;
        for (auto& c : rec.controls)
            if (c.cc == cc) {
                const std::uint8_t v = in_range(value, c);
                // Compares the clamped value: with a range of 20 to 100 and the control at 100, an
                // incoming 110 changes nothing and stores nothing.
                any = any || v != c.value;
                c.value = v;
            }
        if (any) moved.emplace_back(t.id, std::move(rec));
    }
    for (const auto& [id, rec] : moved) set_external_settings(session, id, external::to_value(rec), false);
}

// ------------------------------------------------------------ meters

void App::pull_meters(double t) {
    // A clock that steps back counts as no time, and a long pause as a quarter second.
    const double dt = std::clamp(t - meter_clock, 0.0, 0.25);
    meter_clock = t;
    // Decay follows elapsed time, not the number of calls: 0.1 s leaves about half of a peak.
    const float decay = static_cast<float>(std::exp(-7.0 * dt));
    // The list only grows, so existing peaks survive when tracks are removed.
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
        // The exchange takes the peak and zeroes it, so each is counted once. With a decay of 0.5,
        // a shown 0.8 falls to 0.4 unless a louder peak has arrived.
        const float v = i < record::METERED ? recorder->peaks[i].exchange(0.0f) : 0.0f;
        input_peaks[i] = std::max(v, decay * input_peaks[i]);
    }
    for (std::size_t i = 0; i < node_peaks.size(); ++i) {
        float l = 0, r = 0;
        // Nodes past METER_NODES have no shared meter, so they read as silence.
        if (i < engine::METER_NODES) {
            l = shared->meters[i][0].exchange(0.0f);
            r = shared->meters[i][1].exchange(0.0f);
        }
        node_peaks[i].first = std::max(l, decay * node_peaks[i].first);
        node_peaks[i].second = std::max(r, decay * node_peaks[i].second);
    }
}

}  // namespace app
