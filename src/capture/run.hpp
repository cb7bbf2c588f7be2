// A sampling run: one "tutora-sample" thread per session that reads the
// audio input's capture ring, feeds the session's take detection, plays the
// notes over MIDI when the session does, and writes the takes. The sampling
// view reaches a run through its shared `Live` record.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "capture/capture.hpp"
#include "platform/midi/midi_out.hpp"

namespace engine {
struct Shared;
}
namespace record {
struct Recorder;
}

namespace tutora_capture {

struct Live {
    std::mutex last_lock;
    std::optional<std::size_t> last;  // the step whose take was stored last
    std::mutex session_lock;
    Session session;
    std::mutex error_lock;
    std::optional<std::string> error;  // the latest problem
    std::atomic<bool> stop{false};

    // The input frames the run has read up to (the capture ring's counter
    // at its last poll).
    std::atomic<std::uint64_t> heard{0};
    // Takes that could not be written yet; they are written again until the
    // folder takes them.
    std::atomic<std::size_t> unsaved{0};
    // Raised when the thread has ended.
    std::atomic<bool> ended{false};

    explicit Live(Session s) : session(std::move(s)) {}
    void set_error(std::string text);
};

// Opens a MIDI destination by its name; null when it cannot be had.
using MidiOpen = std::function<std::unique_ptr<platform::midi::Output>(const std::string& name)>;

// Starts a run under `key`, replacing (and stopping) a run the key held.
// Without `open` the destination is looked up among the system's MIDI
// outputs, through a port named "tutora-sample".
std::shared_ptr<Live> run(std::uint64_t key, Session session, std::shared_ptr<engine::Shared> shared,
                          std::shared_ptr<record::Recorder> recorder, MidiOpen open = {});
void stop(std::uint64_t key);
std::shared_ptr<Live> running(std::uint64_t key);

}  // namespace tutora_capture
