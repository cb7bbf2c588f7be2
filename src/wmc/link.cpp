/*
 * Runs the background thread that keeps a controller's screens up to date, and settles through a
 * small shared file which program may drive it. `link` makes the shared record once and starts the
 * thread; `run` then repeats `Linker::pass`, which checks ownership, matches ports, copies the
 * frames and hands them to the sender. In the other direction the input port's callback goes
 * through `receive` into the inbox, which `take_inbox` empties. Threads meet in `LinkState`: its
 * flags are atomics, while the frames, the inbox and the holder's name have a lock each.
 */
#include "wmc/link.hpp"

#include <pthread.h>
#include <unistd.h>
#include <cxxabi.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <typeinfo>

namespace wmc {

namespace {

// Whether the bytes are UTF-8 text (no overlong forms, surrogates or code
// points past U+10FFFF). `cut_end`: the bytes are the start of a longer
// text, so a character cut off at their end is no fault.
bool utf8_text(std::string_view s, bool cut_end = false) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0) return false;
        // Keeps the payload bits of a longer character's lead byte, 0x1F for two bytes. An ASCII
        // byte loses a bit here, which is harmless, as its value decides nothing below.
        std::uint32_t cp = c & (0x7Fu >> len);
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k == s.size()) return cut_end;
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        // 0xC0 0x80 would decode to 0 in two bytes, an overlong form, and is refused.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// A variable counts as set when present and valid UTF-8.
std::optional<std::string> env(const char* name) {
    // An empty value still counts as set, which matters where only a variable's presence is asked
    // for.
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    std::string s(v);
    if (!utf8_text(s)) return std::nullopt;
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const std::string& match_text() {
    // Read once, so later changes to the environment have no effect. It is lowered here because
    // `matches` lowers only the port name; an empty value matches every port.
    static const std::string m = [] {
        if (auto v = env("TDL_CONTROLLER_PORT")) return lower(*v);
        return std::string("wickmere");
    }();
    return m;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\v\f");
    return s.substr(b, e - b + 1);
}

// Steady seconds for intervals within this process, unaffected by changes to the system clock.
// Heartbeats in the owner file use `wall_ms`, which other programs can compare with their own.
double mono_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

LinkState::LinkState() {
    // -1 means not reported yet; `receive` stores only values from 0 up.
    for (auto& p : positions) p.store(-1, std::memory_order_relaxed);
    const auto pid = std::uint32_t(getpid());
    // The process id goes in twice, mixed into the time and as the last 8 digits, so two instances
    // running side by side on one machine differ even if they started at the same moment.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(wall_ms()) ^ std::uint64_t(pid);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx%08x", static_cast<unsigned long long>(bits), pid);
    instance_id = buf;
}

std::string LinkState::holder() const {
    std::lock_guard l(holder_lock);
    return holder_name;
}

void LinkState::set_holder(std::string name) {
    std::lock_guard l(holder_lock);
    holder_name = std::move(name);
}

LinkState::~LinkState() { delete gui_context.load(std::memory_order_acquire); }

void LinkState::set_waker(Waker w) {
    // The first waker stays for good and later ones are ignored. As the pointer never changes once
    // set, `wake` can use it without a lock; whoever loses a race deletes its own copy.
    if (gui_context.load(std::memory_order_acquire)) return;
    auto* made = new Waker(std::move(w));  // lives as long as the record
    const Waker* expected = nullptr;
    if (!gui_context.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) delete made;
}

void LinkState::wake() const {
    if (const Waker* w = gui_context.load(std::memory_order_acquire); w && *w) (*w)();
}

void LinkState::receive(const std::uint8_t* bytes, std::size_t n) {
    const Incoming in = classify(bytes, n);
    switch (in.kind) {
        case Incoming::Ignore: return;
        // The flag is only raised here; the next pass that is allowed to send picks it up.
        case Incoming::Hello: resend_all.store(true, std::memory_order_relaxed); break;
        case Incoming::Positions:
            // A negative entry carries no position, so the value known before stays.
            for (std::size_t i = 0; i < 30; ++i)
                if (in.positions[i] >= 0) positions[i].store(in.positions[i], std::memory_order_relaxed);
            break;
        case Incoming::OtherSysex: break;
        case Incoming::Control:
            // While this instance does not own the controller its input is dropped, without a
            // wake.
            if (!owned.load(std::memory_order_relaxed)) return;
            {
                std::lock_guard l(inbox_lock);
                // If nobody empties the inbox it stops growing at the cap, and the newest messages
                // are the ones lost.
                if (inbox.size() < INBOX_CAP) inbox.push_back(in.control);
            }
            break;
    }
    wake();
}

std::vector<std::array<std::uint8_t, 3>> LinkState::take_inbox() {
    std::vector<std::array<std::uint8_t, 3>> out;
    std::lock_guard l(inbox_lock);
    // Swapping holds the lock only for a moment, so `receive` is not kept waiting while the caller
    // works through the messages.
    out.swap(inbox);
    return out;
}

bool matches(const std::string& port_name, const std::string& m) {
    // Without allocating: the application's MIDI thread asks for every message.
    if (m.empty()) return true;
    const auto low = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
    // Written as a sum, because `port_name.size() - m.size()` would wrap round for a name shorter
    // than the pattern.
    for (std::size_t i = 0; i + m.size() <= port_name.size(); ++i) {
        std::size_t k = 0;
        while (k < m.size() && low(port_name[i + k]) == m[k]) ++k;
        if (k == m.size()) return true;
    }
    return false;
}

bool is_controller(const std::string& port_name) { return matches(port_name, match_text()); }

double wall_ms() {
    const auto d = std::chrono::system_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(d).count();
    return ms > 0 ? ms : 0;
}

std::filesystem::path owner_file() {
    // in the program's per-user data folder, as every other file of the user's
    const std::filesystem::path rel = "tundrel-studio-pro/Wickmere Controller/owner.txt";
    // A relative XDG_DATA_HOME is ignored. Without a usable HOME either, the path is relative to
    // the working directory.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') return std::filesystem::path(*xdg) / rel;
    const std::filesystem::path local = std::filesystem::path(".local/share") / rel;
    if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home) / local;
    return local;
}

Owner read_owner(const std::filesystem::path& file) {
    // Other programs write the file: what is read of it every 300 ms stays small.
    std::string text(OWNER_FILE_CAP, '\0');
    {
        std::ifstream f(file, std::ios::binary);
        f.read(text.data(), std::streamsize(text.size()));
        // Getting fewer bytes than asked for puts the stream in a failed state. Without that the
        // file may go on, and a character split at the cap is then accepted.
        const bool whole = !f;  // the file ended before the cap
        text.resize(whole ? std::size_t(std::max<std::streamsize>(f.gcount(), 0)) : text.size());
        // A file that is not text cannot be read as one: it counts as empty (free).
        if (!utf8_text(text, !whole)) text.clear();
    }
    std::vector<std::string> parts;
    std::size_t at = 0;
    // Line one is the id, line two the heartbeat, line three the name. Further lines are ignored,
    // and the resize below turns missing ones into empty strings.
    while (parts.size() < 3) {
        const auto nl = text.find('\n', at);
        if (nl == std::string::npos) {
            if (at <= text.size()) parts.push_back(text.substr(at));
            break;
        }
        parts.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    parts.resize(3);
    Owner o;
    o.id = trim(parts[0]);
    o.name = trim(parts[2]);
    // A name shown in the button's hover text and the status line: at most 64 characters.
    std::size_t chars = 0, at_char = 0;
    // Counts only bytes that start a character, so the cut falls between two characters and the
    // name stays valid UTF-8.
    for (; at_char < o.name.size(); ++at_char)
        if ((static_cast<unsigned char>(o.name[at_char]) & 0xC0) != 0x80 && ++chars > OWNER_NAME_CHARS) break;
    o.name.resize(at_char);
    const std::string beat = trim(parts[1]);
    if (!beat.empty()) {
        char* end = nullptr;
        const double v = std::strtod(beat.c_str(), &end);
        // The whole line has to be a number: "12x" leaves the heartbeat at its default.
        if (end && *end == '\0') o.heartbeat_ms = v;
    }
    return o;
}

void write_owner(const std::filesystem::path& file, const std::string& id, double now_ms) {
    std::error_code ec;
    const auto dir = file.parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    char pid[16];
    std::snprintf(pid, sizeof pid, "%x", unsigned(getpid()));
    // The record is written beside the target and renamed over it, so a reader sees the old record
    // or the new one but no half-written line. It has to be the same folder, as a rename does not
    // cross file systems, and the process id keeps two programs off the same temporary file.
    const auto tmp = (dir.empty() ? std::filesystem::path(".") : dir) / (std::string("owner.tmp") + pid);
    bool ok = false;
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (f) {
            f << id << '\n' << static_cast<long long>(now_ms) << '\n' << "Studio Pro" << '\n';
            // Flushed before the check, so that a full disk shows up here and not after the
            // rename.
            f.flush();
            ok = bool(f);
        }
    }
    // On failure the previous owner file stays in place and nothing is reported to the caller.
    if (!ok) {
        std::filesystem::remove(tmp, ec);
        return;
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) std::filesystem::remove(tmp, ec);
}

void release(LinkState& s, const std::filesystem::path& file) {
    // The exchange makes a second call do nothing. The file is removed only while it still carries
    // this instance's id, since another program may have taken over in the meantime.
    if (!s.owned.exchange(false, std::memory_order_relaxed)) return;
    if (read_owner(file).id == s.instance_id) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
}

// Both times start 10 seconds in the past, so the first pass checks the owner and scans the ports
// without waiting.
Linker::Linker(LinkState& state, Ports& ports, std::filesystem::path owner, std::string match, double now)
    : s_(state), ports_(ports), owner_(std::move(owner)), match_(std::move(match)), last_check_(now - 10),
      last_scan_(now - 10), sender_(now) {}

void Linker::claim(double now, double wall) {
    write_owner(owner_, s_.instance_id, wall);
    last_beat_ = now;
    s_.owned.store(true, std::memory_order_relaxed);
    s_.set_holder({});
}

void Linker::check_owner(bool enabled, double now, double wall) {
    // Runs every 0.3 seconds, or at once when a claim is pending.
    if (!(now - last_check_ >= 0.3 || s_.claim.load(std::memory_order_relaxed))) return;
    last_check_ = now;
    if (!enabled) {
        release(s_, owner_);
        // A claim made while disabled is dropped, so it cannot take the controller later when the
        // link is enabled again.
        s_.claim.store(false, std::memory_order_relaxed);
        s_.set_holder({});
        return;
    }
    const Owner o = read_owner(owner_);
    // The order of the cases decides: a free file is taken, a pending claim takes it even from a
    // live owner, and a heartbeat of 0 or at least 3000 ms old counts as abandoned. A beat of
    // 10000 seen at 13000 is taken over, at 12999 it is respected.
    if (o.id.empty()) {
        claim(now, wall);
        s_.claim.store(false, std::memory_order_relaxed);
    } else if (s_.claim.exchange(false, std::memory_order_relaxed)) {
        claim(now, wall);
    } else if (wall - o.heartbeat_ms >= 3000 || o.heartbeat_ms == 0) {
        claim(now, wall);
    } else if (o.id == s_.instance_id) {
        s_.owned.store(true, std::memory_order_relaxed);
        // Renewed once a second, so a late beat or two does not reach the 3000 ms limit.
        if (now - last_beat_ >= 1.0) {
            write_owner(owner_, s_.instance_id, wall);
            last_beat_ = now;
        }
    } else {
        // This is also how the instance learns that another program has taken the controller: the
        // file now names a different id.
        s_.owned.store(false, std::memory_order_relaxed);
        s_.set_holder(o.name.empty() ? "another instrument" : o.name);
    }
}

void Linker::scan(double now) {
    if (now - last_scan_ < 1.5) return;
    last_scan_ = now;
    const auto pick = [&](const std::vector<std::string>& names) -> std::optional<std::string> {
        for (const auto& n : names)
            if (!n.empty() && matches(n, match_)) return n;
        return std::nullopt;
    };
    const auto in_match = pick(ports_.inputs());
    const auto out_match = pick(ports_.outputs());
    // A port that has gone, or is no longer the first match, is closed before a new one is opened
    // below.
    if (in_ && (!in_match || *in_match != in_name_)) in_.reset();
    if (out_ && (!out_match || *out_match != out_name_)) out_.reset();
    if (!in_ && in_match) {
        // The callback gets the shared record and not the linker, so that record has to outlive
        // the open input.
        LinkState* st = &s_;
        in_ = ports_.connect(*in_match, [st](const std::uint8_t* b, std::size_t n) { st->receive(b, n); });
        if (in_) in_name_ = *in_match;
    }
    if (!out_ && out_match) {
        out_ = ports_.open(*out_match);
        if (out_) {
            out_name_ = *out_match;
            // What the screens behind a newly opened output show is unknown, so everything is sent
            // again.
            s_.resend_all.store(true, std::memory_order_relaxed);
        }
    }
    s_.connected.store(in_ && out_, std::memory_order_relaxed);
}

void Linker::pass(double now, double wall) {
    const bool enabled = s_.enabled.load(std::memory_order_relaxed);
    check_owner(enabled, now, wall);
    const bool owned = s_.owned.load(std::memory_order_relaxed);
    // The previous owner may have drawn its own pictures, so gaining ownership sends everything
    // again.
    if (owned && !was_owned_) {
        s_.resend_all.store(true, std::memory_order_relaxed);
        s_.wake();
    }
    // The ports close in this pass, while the owner file is given up at the next owner check, up
    // to 0.3 seconds later.
    if (!enabled) {
        in_.reset();
        out_.reset();
        s_.connected.store(false, std::memory_order_relaxed);
        was_owned_ = owned;
        return;
    }
    scan(now);
    was_owned_ = owned;
    // Ports are matched even without ownership, which keeps `connected` right; only sending stops
    // here.
    if (!owned || !out_) return;

    {
        // The lock is held just for the copy, so whoever draws the frames does not wait for the
        // sending.
        std::lock_guard l(s_.frames_lock);
        std::copy(s_.frames.begin(), s_.frames.end(), copy_.begin());
    }
    // Taken and cleared before sending starts; the sender reads and sets this local copy through
    // `io`.
    bool resend = s_.resend_all.exchange(false, std::memory_order_relaxed);
    Sender::Io io;
    io.now = now;
    io.wall_ms = wall;
    io.focus_screen = s_.focus_screen.load(std::memory_order_relaxed);
    io.focus_time_ms = s_.focus_time_ms.load(std::memory_order_relaxed);
    io.big_screen_first = s_.big_screen_first.load(std::memory_order_relaxed);
    io.frames = copy_.data();
    io.send = [this](const std::uint8_t* b, std::size_t n) { return out_->send(b, n); };
    io.repaint = [this] { s_.wake(); };
    io.resend_all = &resend;
    sender_.pass(io);
    // A failed row asks for everything again; a hello during the pass stays set.
    if (resend) s_.resend_all.store(true, std::memory_order_relaxed);
}

// Loops until an exception escapes, which `guarded` reports. The linker refers to the ports, so
// they are declared first and destroyed last.
void run() {
    LinkState& s = link();
    auto ports = system_ports();
    Linker linker(s, *ports, owner_file(), match_text(), mono_s());
    for (;;) {
        std::this_thread::sleep_for(std::chrono::duration<double>(PASS_SECONDS));
        linker.pass(mono_s(), wall_ms());
    }
}

namespace {
// Lets `existing_link` look for the record without creating it or starting the thread.
std::atomic<LinkState*> made{nullptr};
std::atomic<FailureLog> failure_log{nullptr};

void report_failure(std::string_view message) {
    constexpr std::string_view WHERE = "the controller link";
    if (const FailureLog f = failure_log.load(std::memory_order_acquire)) f(WHERE, message);
    else std::fprintf(stderr, "PANIC at %.*s: %.*s\n", int(WHERE.size()), WHERE.data(), int(message.size()), message.data());
}
}  // namespace

void set_failure_log(FailureLog log) { failure_log.store(log, std::memory_order_release); }

void guarded(const std::function<void()>& body) {
    // An exception that left a thread's function would end the whole program through
    // std::terminate.
    try {
        body();
    } catch (const std::exception& e) {
        int status = 0;
        // The demangled name is allocated with malloc and is null on failure. The raw name is used
        // then, and free accepts the null.
        char* type = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        report_failure(std::string(status == 0 && type ? type : typeid(e).name()) + ": " + e.what());
        std::free(type);
    } catch (...) {
        report_failure("an exception of unknown type");
    }
}

LinkState* existing_link() { return made.load(std::memory_order_acquire); }

bool thread_wanted() {
    // Presence alone switches the thread off, and it wins over the other two. TDL_SHOT does so
    // too, unless a port is named.
    if (env("TDL_NO_CONTROLLER")) return false;
    return !env("TDL_SHOT") || env("TDL_CONTROLLER_PORT");
}

LinkState& link() {
    static LinkState* state = [] {
        auto* s = new LinkState();  // never destroyed: the thread outlives main
        made.store(s, std::memory_order_release);
        return s;
    }();
    // The exchange lets one caller through even when several arrive together. The flag stays set,
    // so a start that failed or was not wanted is not tried again.
    if (!state->started.exchange(true)) {
        if (thread_wanted()) {
            try {
                std::thread t([] {
                    // Linux keeps 15 characters of a thread name.
                    pthread_setname_np(pthread_self(), std::string("wickmere-controller").substr(0, 15).c_str());
                    // A failure ends this thread only; the studio runs on without the controller.
                    guarded(run);
                });
                // Nobody joins the thread, which is why the record it uses is never destroyed.
                t.detach();
            } catch (const std::exception&) {
                // The studio runs without the controller.
            }
        }
    }
    return *state;
}

}  // namespace wmc
