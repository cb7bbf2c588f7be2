// The application object: the open project, the settings, the link to the
// audio engine and its devices, the MIDI inputs, the transport and
// recording, autosave and the per-frame update. The window layer draws the
// panels around it; everything here also runs headless.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/midi_in.hpp"
#include "audio/audio.hpp"
#include "audio/record.hpp"
#include "care/autosave.hpp"
#include "care/diag.hpp"
#include "engine/engine.hpp"
#include "engine/shared.hpp"
#include "model/model.hpp"
#include "settings/settings.hpp"

namespace app {

// The running output as the application holds it.
struct AudioLink {
    audio::Output output;
    engine::CmdSender commands;
    engine::GarbageReceiver garbage;
    std::string device;
};

// The output device for a preferred name: the output candidate of that
// exact name, else the system default output when it qualifies.
std::optional<audio::DevInfo> pick_output(const std::optional<std::string>& preferred);

// Writes interleaving `channels` lists (the first one's length is the frame
// count) as a 32-bit float WAV file. The error text, empty when written.
std::string write_wav(const std::string& path, const std::vector<std::vector<float>>& channels,
                      std::uint32_t channel_count, std::uint32_t rate);

class App {
public:
    struct Options {
        std::optional<Storage> storage;           // none: nothing is read or stored
        bool start_audio = true;                  // pick and start the output at once
        platform::midi::Api midi = platform::midi::Api::Any;
        bool connect_midi = true;
    };
    explicit App(Options options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // -------------------------------------------------------- document
    model::Project project = model::Project::empty(48000);
    std::optional<std::string> project_path;
    std::uint64_t revision = 0;  // raised by every committed edit
    bool replan = false;
    std::string status;
    // A committed edit: the revision goes up and the engine gets a new plan.
    void commit();
    // The project was saved, opened or created: the clean state for autosave.
    void mark_saved();

    Settings settings;
    std::optional<Storage> storage;
    autosave::State autosave_state;
    std::vector<autosave::Found> leftovers;

    // -------------------------------------------------------- audio
    std::shared_ptr<engine::Shared> shared = engine::Shared::make();
    std::shared_ptr<record::Recorder> recorder = std::make_shared<record::Recorder>();
    std::optional<AudioLink> audio;
    std::optional<std::string> output_error;
    std::vector<std::string> tried_outputs;
    std::optional<audio::Input> input;
    std::optional<audio::InputReceiver> input_pending;
    std::optional<std::string> input_error;
    std::vector<audio::DevInfo> outputs, inputs;
    std::optional<std::string> default_input;

    void start_audio(std::optional<audio::DevInfo> dev);
    void ensure_input();
    void set_input_device(std::optional<std::string> name);
    std::optional<std::string> output_device_name() const;
    std::optional<std::string> input_device_name() const;
    void refresh_devices();

    // -------------------------------------------------------- MIDI
    std::shared_ptr<MidiShared> midi = std::make_shared<MidiShared>();
    MidiInputs midi_inputs{midi};
    void connect_midi();
    std::string midi_port_label(const std::string& port) const { return app::midi_port_label(settings.midi, port); }
    void play_note(std::uint64_t track, std::uint8_t key, std::uint8_t velocity, bool on);

    // -------------------------------------------------------- transport
    std::int64_t locator = 0, play_start = 0, rec_start = 0;
    bool recording = false;
    double scroll = 0;
    std::optional<std::uint64_t> selected_track;
    std::vector<std::uint64_t> selected_clips;

    void toggle_play();
    void stop();
    void arm_new(std::uint64_t track);
    void toggle_arm(std::size_t index, bool keep_others);
    void toggle_record();
    void stop_record();
    std::string recordings_dir() const;

    // -------------------------------------------------------- frame
    // One frame's work that needs no window: watchdog beat, autosave, the
    // input start's outcome, engine garbage, new plans, MIDI routes, and
    // room for a running recording. Never waits on the audio thread.
    void update(autosave::Clock::time_point now = autosave::Clock::now());
    // The settings save hook (every 30 s and at close).
    void save();
    // The window closes.
    void on_exit();

private:
    void send_plan();
    // Builds and sends the state of every instrument the engine does not hold yet.
    void install_instruments();
    engine::Provider provider;
    std::vector<std::pair<std::uint64_t, instrument::Instrument>> inst_keys;
    std::vector<std::uint64_t> armed_audio_tracks() const;
};

}  // namespace app
