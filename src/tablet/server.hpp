// The tablet remote's server: an HTTP listener that serves the web app and
// upgrades "/ws" to a WebSocket, one UDP socket on the same port for copies
// of playing messages, and the process-wide record they share with the
// studio's frame (`Hub`).
//
// Threads: "remote-listen" accepts, one "remote-conn" per connection answers
// one request or reads a WebSocket, one "remote-write" per WebSocket writes
// its queue, "remote-udp" takes datagrams. They are detached and never
// stopped. Every field of `Hub` and `Conn` is safe from any thread (each
// behind its own lock or atomic); no lock is held across a send, a receive
// or a sleep. Lock order: `conns` before a connection's `queue`; `held`
// before `recent`. Playing messages go to the engine from the receiving
// thread; everything else waits in the inbox for the GUI thread.
#pragma once

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/router.hpp"
#include "base/midi.hpp"
#include "engine/shared.hpp"
#include "json/value.hpp"

namespace remote {

using Clock = std::chrono::steady_clock;

// One outgoing WebSocket message.
struct Text {
    std::string text;
};
struct Binary {
    std::string bytes;
    bool replace = false;  // supersedes earlier flagged binaries still waiting
};
struct Pong {
    std::string bytes;
};
using Out = std::variant<Text, Binary, Pong>;

// Puts numbered copies of playing messages back in order.
struct Seq {
    std::uint64_t next = 0;  // 0 until the first numbered message
    std::map<std::uint64_t, std::pair<double, std::string>> waiting;  // number -> (arrival ms, text)
};

// Estimates the playout allowance that restores the tablet's spacing.
struct Playout {
    bool anchored = false;
    double offset = 0, last = 0, delay = 0;
    std::deque<double> jitter;
    std::uint32_t count = 0, outliers = 0;
};

// A peer's address without its port.
struct Peer {
    int family = 0;
    std::uint8_t bytes[16] = {};
    std::string text() const;
    bool operator==(const Peer& o) const;
};
std::optional<Peer> peer_of(int fd);

// One WebSocket connection.
struct Conn {
    std::mutex latch_lock;
    live::Latch latch;
    std::mutex queue_lock;
    std::deque<Out> queue;
    std::condition_variable wake;
    std::mutex seq_lock;
    Seq seq;
    std::mutex held_lock;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> held;
    std::mutex recent_lock;
    struct Recent {
        std::uint64_t track;
        std::uint8_t note;
        Clock::time_point at;
    };
    std::vector<Recent> recent;
    std::mutex playout_lock;
    Clock::time_point start = Clock::now();
    Playout playout;
    std::uint32_t id = 0;
    std::atomic<bool> alive{true};
    std::optional<Peer> peer;
    // Bytes waiting in `queue` (under its lock), and the most it may hold
    // before the connection counts as one that will not read.
    std::size_t queued = 0;
    std::size_t max_queued = std::size_t(16) << 20;
    // The writer's handle while it writes, so that a connection ended from
    // another thread is shut down even while a send waits on it.
    std::mutex socket_lock;
    int socket = -1;

    // Milliseconds since the connection started.
    double now_ms() const;
    // Queues a message (a state or a replaceable binary supersedes the one
    // waiting); one that would take the queue past `max_queued` ends the
    // connection instead.
    void push(Out o);
    // Ends the connection: not alive, its writer woken and its socket shut down.
    void end();
};

// A copy of the live routes as the studio last built them.
using Routes = std::function<std::vector<live::Route>()>;

// Hands one event to the engine for a track; false when it could not be sent.
using EngineSend = std::function<bool(std::uint64_t track, const midi::Ev& ev)>;

// The audio the studio plays, as the audio stream reads it.
using Tap = engine::Monitor;

// Where the server listens: every network ("0.0.0.0") or the address of the
// one the settings chose, and the ports tried in turn.
struct Bind {
    std::string address = "0.0.0.0";
    std::uint16_t first = 8737;
    std::uint16_t last = 8746;
};

// The remote's shared record.
struct Hub {
    std::mutex repaint_lock;
    std::function<void()> repaint;  // asks the GUI for a frame; empty until set
    std::mutex engine_lock;
    EngineSend engine;              // empty: no sender
    std::mutex routes_lock;
    Routes routes;                  // empty: no routes
    std::mutex tap_lock;
    std::shared_ptr<Tap> tap;
    std::mutex code_lock;
    std::string code;
    std::mutex conns_lock;
    std::vector<std::shared_ptr<Conn>> conns;
    std::mutex inbox_lock;
    std::vector<std::pair<std::uint32_t, std::string>> inbox;
    std::mutex project_lock;
    std::string project;
    std::atomic<std::uint32_t> next_id{1};
    std::atomic<std::uint16_t> port{8737};
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
    // Where the pump starts the server; its address is the settings' choice.
    Bind where;

    // The clock of the pairing guard and of the connections' deadlines: the
    // steady clock, moved on by `pass` (tests move time on by hand).
    std::atomic<std::int64_t> skew_ns{0};
    Clock::time_point now() const { return Clock::now() + std::chrono::nanoseconds(skew_ns.load(std::memory_order_relaxed)); }
    void pass(Clock::duration d) {
        skew_ns.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(), std::memory_order_relaxed);
    }

    // Guessing the code, over HTTP and UDP alike: after `tries` wrong codes
    // an address is refused for `lock_out`; after `global_tries` wrong codes
    // within `global_window` from anywhere, every new pairing waits
    // `global_wait` (an address that holds a paired connection still pairs,
    // but its next wrong code locks it out for that wait too). At most
    // `global_tries` - 1 codes a minute can be tried without the wait, so
    // the 9,000 codes take more than three days.
    std::atomic<int> wrong_wait_ms{400};
    int tries = 5;
    std::chrono::milliseconds lock_out{60000};
    int global_tries = 3;
    std::chrono::milliseconds global_window{60000};
    std::chrono::milliseconds global_wait{15 * 60000};
    std::mutex guard_lock;
    struct Wrong {
        int count = 0;
        Clock::time_point until{};
    };
    std::map<std::string, Wrong> wrong;
    std::deque<Clock::time_point> recent_wrong;  // within the last `global_window`
    Clock::time_point closed_until{};
    // How long new pairings still wait; zero when they do not.
    Clock::duration pairing_wait();
    // Connections served at once (requests, WebSockets and audio streams),
    // each in a place of its own. A connection is unpaired until its
    // WebSocket or audio stream passed the pairing check: unpaired ones take
    // at most `max_conns` - `reserved` places (a new one closes the oldest
    // when they are full), so a paired tablet always finds a place. An
    // unpaired one is closed when it sends nothing for `idle_time` after it
    // connected (a browser may open a connection long before it asks), when
    // its head takes longer than `head_time` from its first byte, or when,
    // while it is answered, the next part of its answer takes that long.
    int max_conns = 64;
    int reserved = 8;
    std::chrono::milliseconds head_time{10000};
    std::chrono::milliseconds idle_time{60000};
    struct Place {
        std::uint64_t serial = 0;
        int fd = -1;
        Clock::time_point since{};  // accepted, the head's first byte, or the last progress of its answer
        bool paired = false;
        bool ended = false;  // shut down; its thread has yet to give the place back
        bool begun = false;  // its head's first byte came
    };
    std::mutex places_lock;
    std::vector<Place> places;
    std::uint64_t next_place = 1;
    // A place for a new connection (0: none, the socket is to be closed).
    std::uint64_t admit(int fd);
    // Closes the unpaired connections whose time ran out.
    void reap();
    // The head's first byte came: its deadline starts now.
    void begun(std::uint64_t place);
    void progress(std::uint64_t place);
    void paired(std::uint64_t place);
    void leave(std::uint64_t place);
    // Connections in their places: all, and those paired.
    std::pair<std::size_t, std::size_t> occupied();
    // Connections in their places whose head has begun.
    std::size_t begun_heads();
    // Messages, and bytes of them, the inbox keeps for the frame; more are
    // dropped (a connection's own "hello" and "bye" always get in).
    std::size_t max_inbox = 4096;
    std::size_t max_inbox_bytes = std::size_t(16) << 20;
    std::size_t inbox_bytes = 0;  // under `inbox_lock`
    // The folder of the Android app's files when not beside the program (tests).
    std::string app_folder;
    // Bytes a connection's queue may hold before it is closed as one that will not read.
    std::size_t max_queued = std::size_t(16) << 20;

    void ask_repaint();
    // Leaves a message for the frame; `always` for the connection's own
    // greeting and farewell, which no cap may drop: without them its
    // tablet's record and the notes it holds would outlive it.
    void to_inbox(std::uint32_t id, std::string text, bool always = false);
    std::shared_ptr<Conn> find(std::uint32_t id);
};

namespace hub {
// The process's record, made on first use and never destroyed.
Hub& H();
}  // namespace hub

// Binds and starts the threads; an error text when no port could be bound.
std::optional<std::string> start(Hub& h, const Bind& where);

// The answer to one accepted connection in its place; owns the socket.
void serve(Hub& h, int fd, std::uint64_t place = 0);
bool reply(int fd, std::string_view status, std::string_view type, std::string_view body);
std::optional<std::string> remote_apk(const std::string& name);
// Where that file lies (in `folder` alone when one is given), none when it is not there.
std::optional<std::string> remote_apk_path(const std::string& name, const std::string& folder = {});
std::string computer_name();

// The pairing check of "/check", "/ws", "/audio" and of UDP datagrams.
enum class Pairing { Pass, Wrong, LockedOut };
Pairing check_code(Hub& h, const std::string& peer, std::string_view code);
// Whether an address holds a paired WebSocket connection that is alive.
bool holds_connection(Hub& h, const std::string& peer);

// WebSocket connections.
void websocket(Hub& h, int fd);
bool frame(int fd, std::uint8_t opcode, std::string_view payload);
void send(Hub& h, std::uint32_t id, Out o);
bool send_all(int fd, const char* data, std::size_t n);

// The audio stream of "/audio": runs until the client leaves (a send fails,
// or it closed its side while nothing was to be sent), then closes the socket.
namespace stream {
void serve(int fd, std::shared_ptr<Tap> tap);
// One sample as 16 bits with triangular dither drawn from the generator.
std::int16_t sample16(float v, std::uint32_t& rng);
}  // namespace stream

// A message's JSON, none when the text is not JSON.
std::optional<json::Value> parse_json(std::string_view text);
// A non-negative integer written without fraction or exponent.
std::optional<std::uint64_t> whole(const json::Value* v);

// What a tablet's numbers are held to: a seek reaches at most a day past the
// song's start (or its end, when later), a canvas is at most 8192 CSS pixels a
// side, a per-note expression (glide, slide) at most 128 either way, and a
// numbered message at most 65,536 ahead of the next one expected.
inline constexpr double MAX_SEEK_SECONDS = 24 * 3600;
inline constexpr double MAX_CANVAS = 8192;
inline constexpr double MAX_EXPRESSION = 128;
inline constexpr std::uint64_t MAX_SEQ_AHEAD = 65536;
// Notes a connection, or a tablet's record, keeps as held down (and as
// recently struck): a flood of note-ons without their offs forgets the oldest.
inline constexpr std::size_t MAX_HELD = 4096;
// An expression value held to its range.
inline double expression(double v) { return v < -MAX_EXPRESSION ? -MAX_EXPRESSION : v > MAX_EXPRESSION ? MAX_EXPRESSION : v; }

// Playing messages.
// The sequence number of a numbered text: an object whose "s" is a whole number.
std::optional<std::uint64_t> numbered(const std::string& text);
bool fast(Hub& h, Conn& c, const std::string& text);
// The playout estimator's step for a message made at tablet time `ct` and
// taken at `now` (ms since the connection began): how long to hold it.
double playout_wait(Playout& p, double now, double ct);
void deliver(Hub& h, Conn& c, std::uint64_t s, const std::string& text);
void sweep(Hub& h);
[[noreturn]] void udp_loop(Hub& h, int fd);
// One datagram as the UDP thread takes it, from the given source.
void datagram(Hub& h, std::string_view bytes, const Peer& from);
bool to_engine_or_patch(Hub& h, Conn& c, std::uint64_t track, const midi::Ev& ev);
bool to_engine(Hub& h, std::uint64_t track, const midi::Ev& ev);

// Names the calling thread as the system shows it.
void name_thread(const char* name);

// The embedded files.
std::string_view page();
std::string_view manifest();
std::string_view icon();

}  // namespace remote
