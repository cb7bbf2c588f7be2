// The controller link: the process-wide record shared by the link thread,
// its MIDI input callback and the GUI thread; the owner file through which
// running instances settle which one drives the controller; and the link
// thread itself, which finds the controller's ports, owns them, queues what
// the controller sends and feeds its screens.
//
// Thread rule: every flag and number of `LinkState` is an atomic used with
// relaxed ordering; `holder_name`, `inbox` and `frames` each have their own
// lock, and no code holds two of them. A `Linker` belongs to the link
// thread; `Ports` implementations are called from it only, their input
// callbacks from the MIDI driver's thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wmc/protocol.hpp"

namespace wmc {

// Asks the GUI for a frame; set once by the GUI thread, called from others.
using Waker = std::function<void()>;

struct LinkState {
    LinkState();
    // The threads that read the record (the link's, the MIDI callbacks) are
    // stopped before it goes; the waker goes with it.
    ~LinkState();
    LinkState(const LinkState&) = delete;
    LinkState& operator=(const LinkState&) = delete;
    std::string instance_id;  // 24 lowercase hex digits

    mutable std::mutex holder_lock;
    std::string holder_name;  // who else holds the controller; empty: nobody

    std::mutex inbox_lock;
    std::vector<std::array<std::uint8_t, 3>> inbox;  // at most 4096

    std::array<std::atomic<std::int32_t>, 30> positions;

    std::mutex frames_lock;
    std::vector<std::uint8_t> frames = std::vector<std::uint8_t>(FRAME_BYTES, 0);

    std::atomic<std::uint64_t> focus_time_ms{0};
    std::atomic<const Waker*> gui_context{nullptr};
    std::atomic<std::int32_t> focus_screen{-1};
    std::atomic<bool> enabled{false}, claim{false}, owned{false}, connected{false}, resend_all{true}, started{false},
        big_screen_first{false};

    std::string holder() const;
    void set_holder(std::string name);
    // Stores the waker once (later calls are ignored).
    void set_waker(Waker w);
    void wake() const;
    // What the MIDI input callback does with one message from the controller.
    void receive(const std::uint8_t* bytes, std::size_t n);
    // Takes the queued control changes.
    std::vector<std::array<std::uint8_t, 3>> take_inbox();
};

constexpr std::size_t INBOX_CAP = 4096;

// The process-wide record; the first call starts the link thread unless the
// environment says otherwise (TDL_NO_CONTROLLER; TDL_SHOT without
// TDL_CONTROLLER_PORT).
LinkState& link();
// Whether the environment lets `link` start the thread.
bool thread_wanted();
// The record when `link` has made it, else null (the exit hook: nothing to release).
LinkState* existing_link();

// Whether a port name matches the controller (TDL_CONTROLLER_PORT, else "wickmere").
bool is_controller(const std::string& port_name);
bool matches(const std::string& port_name, const std::string& match_text);
double wall_ms();
std::filesystem::path owner_file();

struct Owner {
    std::string id;
    double heartbeat_ms = 0;
    std::string name;
};
// Reads at most the first OWNER_FILE_CAP bytes; a name is cut to OWNER_NAME_CHARS characters.
Owner read_owner(const std::filesystem::path& file);
constexpr std::size_t OWNER_FILE_CAP = 4096, OWNER_NAME_CHARS = 64;
// Writes the owner file through a temporary file and a rename; errors ignored.
void write_owner(const std::filesystem::path& file, const std::string& id, double now_ms);
// Gives up ownership: deletes the owner file when it names this instance.
void release(LinkState& s, const std::filesystem::path& file);

// The MIDI ports the link uses.
class Ports {
public:
    class In {
    public:
        virtual ~In() = default;
    };
    class Out {
    public:
        virtual ~Out() = default;
        virtual bool send(const std::uint8_t* bytes, std::size_t n) = 0;
    };
    using Callback = std::function<void(const std::uint8_t*, std::size_t)>;
    virtual ~Ports() = default;
    virtual std::vector<std::string> inputs() = 0;
    virtual std::vector<std::string> outputs() = 0;
    virtual std::unique_ptr<In> connect(const std::string& name, Callback cb) = 0;
    virtual std::unique_ptr<Out> open(const std::string& name) = 0;
};

// The ALSA sequencer's and JACK's ports (platform/midi), the link's own left out.
std::unique_ptr<Ports> system_ports();
// The port names that are not the link's own (of any running instance).
std::vector<std::string> others(std::vector<std::string> names);

// One pass after another of the link thread, each at the times it is given
// (the thread passes every 8 ms: `PASS_SECONDS`).
constexpr double PASS_SECONDS = 0.008;

class Linker {
public:
    Linker(LinkState& state, Ports& ports, std::filesystem::path owner, std::string match, double now = 0);
    // One pass: `now` seconds of a monotonic clock, `wall` milliseconds since the epoch.
    void pass(double now, double wall);
    Sender& sender() { return sender_; }
    bool input_open() const { return in_ != nullptr; }
    bool output_open() const { return out_ != nullptr; }

private:
    void check_owner(bool enabled, double now, double wall);
    void scan(double now);
    void claim(double now, double wall);

    LinkState& s_;
    Ports& ports_;
    std::filesystem::path owner_;
    std::string match_;
    std::unique_ptr<Ports::In> in_;
    std::unique_ptr<Ports::Out> out_;
    std::string in_name_, out_name_;
    double last_check_, last_beat_ = -1e9, last_scan_;
    bool was_owned_ = false;
    Sender sender_;
    std::vector<std::uint8_t> copy_ = std::vector<std::uint8_t>(FRAME_BYTES, 0);
};

// The link thread's loop (never returns).
void run();

// Where a failure that ends the link thread is written (the crash log's
// panic entry); set at start, before the first frame. Without one it goes
// to standard error.
using FailureLog = void (*)(std::string_view location, std::string_view message);
void set_failure_log(FailureLog log);
// Runs `body`; an exception it throws ends it with one failure entry
// ("the controller link" and the exception's type and text), never the process.
void guarded(const std::function<void()>& body);

}  // namespace wmc
