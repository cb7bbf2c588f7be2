// MIDI inputs of the studio: one connection per input port, each with its
// own callback on the MIDI thread, which keeps the program-change word, the
// learned controller and the activity light, tracks per-note expression and
// routes everything else to the armed tracks as live engine commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "app/router.hpp"
#include "engine/engine.hpp"
#include "platform/midi/midi.hpp"
#include "settings/settings.hpp"

namespace app {

// What the MIDI thread shares with the frame loop and the audio start-up.
struct MidiShared {
    std::shared_mutex routes_lock;
    std::vector<live::Route> routes;
    // bits 0-31 count, 32-39 value, 40-47 controller, 48-55 channel + 1
    std::atomic<std::uint64_t> learned_cc{0};
    std::mutex cmd_lock;
    std::optional<engine::CmdSender> cmd;  // none while no engine runs
    std::atomic<std::uint8_t> activity{0};
};

// The label of an input port: its alias from the settings when one is set.
std::string midi_port_label(const std::vector<prefs::MidiPref>& prefs, const std::string& port);

class MidiInputs {
public:
    explicit MidiInputs(std::shared_ptr<MidiShared> shared, platform::midi::Api api = platform::midi::Api::Any)
        : shared_(std::move(shared)), api_(api) {}

    // (Re)opens every input port that the settings do not switch off.
    void connect(const std::vector<prefs::MidiPref>& prefs);
    // Labels of the connected ports, in connection order.
    const std::vector<std::string>& ports() const { return ports_; }
    // Publishes a route list when it differs from the current one and the
    // MIDI thread does not hold the list (never waits).
    bool set_routes(std::vector<live::Route> routes);

    // One message from the port `label` (the input callback's work; public
    // for tests that play without a MIDI service).
    struct Conn {
        std::string label;
        live::Latch latch;
        midi::MpeTracker mpe;
    };
    static void on_message(MidiShared& shared, Conn& conn, const std::uint8_t* bytes, std::size_t n);

private:
    std::shared_ptr<MidiShared> shared_;
    platform::midi::Api api_;
    std::vector<std::unique_ptr<platform::midi::Input>> conns_;
    std::vector<std::unique_ptr<Conn>> states_;
    std::vector<std::string> ports_;
};

// Sends the engine one live event command for a track when an engine runs
// (no routing); nothing while its command channel is closed.
void cmd_midi(MidiShared& shared, std::uint64_t track, const midi::Ev& ev);

}  // namespace app
