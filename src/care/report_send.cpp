/*
 * Gathers a problem report as a JSON record, compresses it and uploads it with curl, or shows or
 * saves the same record as indented text. A Dialog carries the user's choices: start_send packs
 * them on the calling thread and hands the bytes to a detached thread, which leaves its result in
 * a shared Upload. The caller then calls poll until it returns false, and that call stores the
 * outcome in the dialog. A stamp in reported-until.txt separates log events already dealt with
 * from newer ones; a successful upload moves it forward, and offer reads it to decide what to ask
 * about.
 */
#include "care/report_send.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "care/diag.hpp"
#include "json/file.hpp"
#include "json/json.hpp"

extern char** environ;

namespace report {

namespace {

namespace fs = std::filesystem;
using json::Value;

// In a string that is not valid UTF-8, each byte from 0x80 up becomes its own U+FFFD, so intact
// characters in it are replaced too: a two-byte "é" followed by a stray 0xFF comes out as three
// replacement characters.
Value str(std::string_view s) {
    Value v;
    v.kind = Value::Kind::String;
    // invalid UTF-8 would make the whole record unwritable
    if (json::valid_utf8(s)) {
        v.text = std::string(s);
    } else {
        for (unsigned char c : s) {
            if (c < 0x80) v.text.push_back(static_cast<char>(c));
            else v.text += "\xEF\xBF\xBD";
        }
    }
    return v;
}
Value num(std::int64_t n) {
    Value v;
    v.kind = Value::Kind::Number;
    v.text = std::to_string(n);
    return v;
}
Value boolean(bool b) {
    Value v;
    v.kind = b ? Value::Kind::True : Value::Kind::False;
    return v;
}
Value array() {
    Value v;
    v.kind = Value::Kind::Array;
    return v;
}

std::string trimmed(std::string_view s) {
    auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && sp(s.front())) s.remove_prefix(1);
    while (!s.empty() && sp(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// The text of a file, or empty.
std::string slurp(const std::string& path, std::size_t cap = std::size_t{1} << 20) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    // The buffer is sized by the cap and not by the file, because files under /proc report a
    // length of 0. What was really read is known only from gcount afterwards.
    std::string s(cap, '\0');
    f.read(s.data(), static_cast<std::streamsize>(cap));
    s.resize(static_cast<std::size_t>(f.gcount()));
    return s;
}

// Cut back so that no UTF-8 sequence is split.
std::string_view cut(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s;
    // s[max] is the first byte to be dropped. If it continues a character, the cut moves back to
    // that character's lead byte: "aé" is three bytes, and with max 2 the result is "a".
    std::size_t i = max;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return s.substr(0, i);
}

// The last `max` bytes, the cut moved forward to a character boundary.
std::string_view tail(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s;
    // The mirror of cut: "éa" with max 2 would start on the second byte of "é", so the start moves
    // on and "a" is left.
    std::size_t i = s.size() - max;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return s.substr(i);
}

std::string file_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string home() {
    const char* h = std::getenv("HOME");
    return h ? h : "";
}

// The first line of /proc/cpuinfo that starts with `key`, its value.
std::string cpuinfo(std::string_view key) {
    // The file repeats its block for each processor, so the first match is enough.
    std::istringstream in(slurp("/proc/cpuinfo"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) return trimmed(std::string_view(line).substr(colon + 1));
        }
    return {};
}

Value system_facts(const Facts& f) {
    Value s = Value::object();
    std::string os;
    std::istringstream rel(slurp("/etc/os-release"));
    for (std::string line; std::getline(rel, line);)
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            os = line.substr(12);
            // Values in os-release may be quoted; one pair of surrounding quotes is taken off.
            if (os.size() >= 2 && os.front() == '"' && os.back() == '"') os = os.substr(1, os.size() - 2);
        }
    utsname u{};
    if (::uname(&u) == 0) os += std::string(" (") + u.sysname + " " + u.release + ")";
    s.members.emplace_back("os", str(os));
    s.members.emplace_back("cpu", str(cpuinfo("model name")));
    s.members.emplace_back("model", str(trimmed(slurp("/sys/devices/virtual/dmi/id/product_name", 256))));
    std::uint64_t gib = 0;
    {
        // The figure is in kB, so shifting right by 20 gives whole GiB, rounded down: 16303428 kB
        // becomes 15. It stays 0 when the file cannot be read.
        std::istringstream mem(slurp("/proc/meminfo"));
        for (std::string line; std::getline(mem, line);)
            if (line.rfind("MemTotal:", 0) == 0) gib = std::strtoull(line.c_str() + 9, nullptr, 10) >> 20;  // kB
    }
    s.members.emplace_back("memory_gb", num(static_cast<std::int64_t>(gib)));
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. This
    // count is written as text, unlike the track count and memory size.
    s.members.emplace_back("cores", str(std::to_string(std::max(1u, std::thread::hardware_concurrency()))));
    s.members.emplace_back("audio_output", str(f.audio_output));
    s.members.emplace_back("sample_rate", num(f.sample_rate));
    s.members.emplace_back("output_latency_frames", num(f.latency_frames));
    s.members.emplace_back("tracks", num(static_cast<std::int64_t>(f.tracks)));
    s.members.emplace_back("live_mode", boolean(f.live_mode));
    return s;
}

// Sorts the members of objects at every depth, while array items keep their order, since there the
// order has meaning (events are newest first). The text then does not depend on the order in which
// build adds its keys.
void sort_keys(Value& v) {
    for (auto& i : v.items) sort_keys(i);
    for (auto& m : v.members) sort_keys(m.second);
    std::stable_sort(v.members.begin(), v.members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// A program run with its arguments (no shell), its output and status.
struct Ran {
    // False when the pipes, the spawn or the wait failed; error then holds the reason and status
    // stays -1.
    bool started = false;
    int status = -1;
    std::string out, err, error;
};

// Blocks until the program has closed both its outputs and ended. A program that ran but failed
// still counts as started, and its exit code is in status.
Ran run(const std::string& program, const std::vector<std::string>& args) {
    Ran r;
    int o[2], e[2];
    // Close-on-exec keeps these ends out of programs that other threads start meanwhile. The
    // copies made by dup2 below do not inherit the flag, so the child still gets its outputs 1 and
    // 2.
    if (::pipe2(o, O_CLOEXEC) != 0) return r.error = std::strerror(errno), r;
    if (::pipe2(e, O_CLOEXEC) != 0) {
        r.error = std::strerror(errno);
        ::close(o[0]), ::close(o[1]);
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, o[1], 1);
    posix_spawn_file_actions_adddup2(&fa, e[1], 2);
    // With an empty standard input the child cannot wait for someone to type.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    // Our copies of the write ends are closed right after this, whether or not the spawn worked.
    // If one stayed open here, read would never report the end of the output and the loop below
    // would not finish.
    posix_spawn_file_actions_destroy(&fa);
    ::close(o[1]);
    ::close(e[1]);
    // posix_spawn returns the error number itself and does not promise to set errno.
    if (rc != 0) {
        r.error = std::string("curl could not be started: ") + std::strerror(rc);
        ::close(o[0]), ::close(e[0]);
        return r;
    }
    r.started = true;
    pollfd fds[2] = {{o[0], POLLIN, 0}, {e[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    // Both outputs are drained together. Reading one to its end first could block for good, with
    // the child stuck on a full pipe for the other.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive without POLLIN, and the read that follows then returns 0, which
            // is how a finished pipe gets closed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char b[4096];
            const ssize_t n = ::read(fds[i].fd, b, sizeof b);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll skips entries with a negative descriptor, so the other pipe can go on
                // alone.
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(b, static_cast<std::size_t>(n));
            }
        }
    }
    // Finds something to close only when the loop was left by a failed poll.
    for (auto& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            r.error = std::string("curl could not be waited for: ") + std::strerror(errno);
            r.started = false;
            return r;
        }
    }
    // A child ended by a signal gets 128 plus the signal number, as in a shell: signal 9 gives
    // 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string lossy(std::string_view s) { return str(s).text; }

std::string log_folder() { return diag::log_dir(); }

// The events of the log, oldest first.
std::vector<Event> logged() { return events(read_log(), log_folder()); }

}  // namespace

// ------------------------------------------------------------ the dialog

std::string make_id(std::string_view date6, std::uint64_t x) {
    // Exactly 32 characters, so the low five bits of x always index one of them. I, O, 0 and 1 are
    // left out, as they are easily confused when read aloud or copied.
    static constexpr char ALPHABET[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string id = "TDL-";
    id += date6.size() == 6 ? std::string(date6) : "000000";
    id += '-';
    for (int i = 0; i < 5; ++i) {
        // One xorshift step per character. Seed 1 becomes 0x2041 after the first two shifts, the
        // third leaves the low bits alone, and x & 31 is 1, which gives "B". A seed of 0 would
        // stay 0 and give "AAAAA".
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        id += ALPHABET[x & 31];
    }
    return id;
}

Dialog Dialog::make(std::optional<Event> event) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before the epoch falls back to 1. The process number goes into the upper half,
    // so two programs started at the same instant still get different seeds.
    std::uint64_t seed = since.count() < 0 ? 1 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
    seed ^= static_cast<std::uint64_t>(::getpid()) << 32;
    Dialog d;
    // If date cannot run, cmd returns an empty string and make_id puts six zeros in its place.
    d.id = make_id(cmd("date", {"+%y%m%d"}), seed);
    d.event = std::move(event);
    return d;
}

// A report needs something to say: either an event or a description that is more than white space.
bool Dialog::can_send() const { return event.has_value() || !trimmed(what).empty(); }

void open(std::optional<Event> event) {
    // Built before the lock is taken, because make runs an external program and nobody should wait
    // on the lock for that.
    Dialog d = Dialog::make(std::move(event));
    std::lock_guard l(DIALOG.lock);
    DIALOG.value = std::move(d);
}

// ------------------------------------------------------------ the record

json::Value build(const Dialog& d, const Facts& f) {
    // Event messages, the log tail and the sample texts go through redact with this folder. What
    // the user typed is only trimmed.
    const std::string h = home();
    Value r = Value::object();
    r.members.emplace_back("id", str(d.id));
    r.members.emplace_back("app_version", str(APP_VERSION));
    r.members.emplace_back("created", str(cmd("date", {"-u", "+%Y-%m-%dT%H:%M:%SZ"})));
    r.members.emplace_back("what", str(trimmed(d.what)));
    r.members.emplace_back("email", str(trimmed(d.email)));
    // The key is present even without an event, with a default Value in it.
    r.members.emplace_back("after", d.event ? str(d.event->sig) : Value{});
    if (d.include_logs) {
        // Read once, so that the event list and the log tail describe the same state of the log.
        const std::string log = read_log();
        const std::vector<Event> evs = events(log, log_folder());
        Value list = array();
        for (std::size_t i = 0; i < evs.size() && i < 20; ++i) {
            // Counts back from the end, newest first: of 25 events, evs[24] down to evs[5] are
            // listed.
            const Event& e = evs[evs.size() - 1 - i];
            Value o = Value::object();
            o.members.emplace_back("kind", str(e.kind));
            o.members.emplace_back("stamp", str(e.stamp));
            o.members.emplace_back("version", str(e.version));
            o.members.emplace_back("sig", str(e.sig));
            Value frames = array();
            for (const auto& fr : e.frames) frames.items.push_back(str(fr));
            o.members.emplace_back("frames", std::move(frames));
            o.members.emplace_back("summary", str(redact(e.message, h)));
            list.items.push_back(std::move(o));
        }
        r.members.emplace_back("events", std::move(list));
        r.members.emplace_back("log_tail", str(redact(tail(log, 65536), h)));
        // the dialog's event first, then the three newest that name a sample
        std::vector<std::optional<std::string>> candidates;
        if (d.event) {
            std::optional<std::string> s = d.event->sample;
            // An event without a sample takes the one from the log entry with the same signature
            // and stamp; if several match, the last one wins.
            if (!s)
                for (const auto& e : evs)
                    if (e.sig == d.event->sig && e.stamp == d.event->stamp && e.sample) s = e.sample;
            candidates.push_back(s);
        }
        // Counts only the samples taken from the log. With the dialog's own there can be four
        // candidates for three places, which makes up for one that is a duplicate or cannot be
        // opened.
        std::size_t taken = 0;
        for (auto it = evs.rbegin(); it != evs.rend() && taken < 3; ++it)
            if (it->sample) candidates.push_back(it->sample), ++taken;
        Value samples = Value::object();
        for (const auto& c : candidates) {
            if (!c || samples.members.size() >= 3) continue;
            const std::string key = lossy(file_name(*c));
            // Samples are keyed by bare file name, so the same file named twice goes in once, and
            // the dialog's candidate wins because it comes first.
            if (samples.find(key)) continue;
            const std::string path = c->starts_with('/') ? *c : log_folder() + "/" + *c;
            std::ifstream in(path, std::ios::binary);
            if (!in) continue;
            // Reads four bytes past the limit so that cut sees the byte after it. With exactly
            // 409600 bytes, cut would return the text unchanged, even with its last character
            // split.
            std::string text(409600 + 4, '\0');
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            text.resize(static_cast<std::size_t>(in.gcount()));
            samples.members.emplace_back(key, str(redact(cut(text, 409600), h)));
        }
        r.members.emplace_back("samples", std::move(samples));
        // Linux keeps no per-program crash reports of its own in the home folder
        r.members.emplace_back("native_crashes", array());
    }
    if (d.include_system) r.members.emplace_back("system", system_facts(f));
    if (d.include_plugins) {
        Value list = array();
        for (const auto& p : f.plugins) {
            Value o = Value::object();
            o.members.emplace_back("name", str(p.name));
            o.members.emplace_back("maker", str(p.maker));
            o.members.emplace_back("code", str(p.code));
            o.members.emplace_back("version", str(p.version));
            o.members.emplace_back("place", str(p.place));
            list.items.push_back(std::move(o));
        }
        r.members.emplace_back("plugins", std::move(list));
    }
    return r;
}

// Takes the record by value, as sorting rearranges it. An empty result means that the writer
// failed.
std::string to_text(json::Value v, bool pretty) {
    sort_keys(v);
    std::string buf;
    json::Out o(buf, pretty);
    json::json_write(o, v);
    return o.failed() ? std::string() : buf;
}

std::string compress(std::string_view bytes) {
    // compressBound gives the worst-case size, so the output fits in one call. compress2 then sets
    // n to the real length, and the string is shrunk to it.
    uLongf n = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(n, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), 6) != Z_OK)
        return {};
    out.resize(n);
    return out;
}

// The reverse of compress. Only a stream that reaches its proper end gives a result; cut-off or
// damaged input gives nullopt.
std::optional<std::string> inflate(std::string_view bytes) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    int rc = Z_OK;
    while (rc == Z_OK) {
        char b[65536];
        z.next_out = reinterpret_cast<Bytef*>(b);
        z.avail_out = sizeof b;
        rc = ::inflate(&z, Z_NO_FLUSH);
        out.append(b, sizeof b - z.avail_out);
        // Cut-off input ends here: once all of it is consumed, the next call makes no progress and
        // returns Z_BUF_ERROR.
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

Package package(const Dialog& d, const Facts& f) {
    Package p;
    p.report = compress(to_text(build(d, f), false));
    if (d.include_project && f.project_json) {
        // The cap applies to the compressed size. A project over it is replaced by a notice, and
        // the report itself still goes out.
        std::string z = compress(*f.project_json);
        if (z.size() > PROJECT_CAP) p.notice = "the project is too large to send, so it was left out";
        else p.project = std::move(z);
    }
    return p;
}

// ------------------------------------------------------------ the upload

std::string endpoint(const std::string& setting) {
    // The environment variable wins over the setting, and the setting over the built-in default.
    if (const char* v = std::getenv("TDL_REPORT_URL")) return v;
    return setting.empty() ? DEFAULT_ENDPOINT : setting;
}

bool web_address(std::string_view url) {
    if (url.find_first_of(" \t\r\n") != std::string_view::npos) return false;
    for (std::string_view scheme : {"http://", "https://"})
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
    return false;
}

bool local_address(std::string_view url) {
    if (!web_address(url)) return false;
    url.remove_prefix(url.find("://") + 3);
    // The host ends at the first colon or slash: "localhost:8080/x" leaves "localhost". A
    // bracketed IPv6 address has colons of its own and would be cut to "[", so that form is
    // compared on the whole remainder.
    const std::size_t end = url.find_first_of(":/");
    const std::string_view host = url.substr(0, end);
    return host == "127.0.0.1" || host == "localhost" || url.starts_with("[::1]");
}

Sent read_answer(int status, std::string_view out, std::string_view err) {
    const std::string answer = lossy(out);
    // Success takes both a zero exit status and this exact text in the answer. After that the most
    // specific message wins: the server's "error" string, then the whole answer if that string
    // cannot be read, then what curl wrote to its error output.
    if (status == 0 && answer.find("\"ok\":true") != std::string::npos) return {true, {}};
    if (answer.find("\"error\"") != std::string::npos) {
        Value v;
        try {
            json::In in(answer);
            json::json_read(in, v);
            in.finish();
        } catch (const json::ParseError&) {
            v = {};
        }
        const Value* e = v.kind == Value::Kind::Object ? v.find("error") : nullptr;
        if (e && e->kind == Value::Kind::String) return {false, e->text};
        return {false, answer};
    }
    const std::string text = trimmed(lossy(err));
    return {false, text.empty() ? "no answer from the server" : text};
}

// The arguments are taken by value and moved into the thread, which is detached and may outlive
// the caller's variables. The thread and the caller share the channel, so either may let go of it
// first. Each way out of the inner lambda yields a Sent, so put is called once with an outcome.
std::shared_ptr<Upload> send(std::string id, std::string report, std::optional<std::string> project, std::string url) {
    auto channel = std::make_shared<Upload>();
    std::thread([channel, id = std::move(id), report = std::move(report), project = std::move(project),
                 url = std::move(url)] {
        auto result = [&]() -> Sent {
            if (!web_address(url)) return {false, "the report address is not a web address: " + url};
            // a folder of our own, not one whose name another user could take first
            std::error_code ec;
            std::string tmpl = (fs::temp_directory_path(ec) / ("tdl-report-" + id + "-XXXXXX")).string();
            // mkdtemp writes the chosen name over the X's in tmpl, so dir can be taken from it
            // only after this call.
            if (!::mkdtemp(tmpl.data())) return {false, std::string("no folder for the upload: ") + std::strerror(errno)};
            const fs::path dir = tmpl;
            // Every return after the folder exists goes through here, so the folder is removed on
            // failure as well as on success.
            auto done = [&](Sent s) {
                fs::remove_all(dir, ec);
                return s;
            };
            auto write = [&](const char* name, const std::string& bytes) -> std::string {
                std::ofstream o(dir / name, std::ios::binary);
                o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                // Closed before the stream is tested, because buffered bytes may fail to reach the
                // disk only at this point.
                o.close();
                return o ? std::string() : std::string("could not write ") + name + ": " + std::strerror(errno);
            };
            if (auto e = write("report.json.z", report); !e.empty()) return done({false, e});
            // -sS hides the progress display but keeps error messages, which read_answer may show.
            // Each -F adds one form field, and "@" makes curl send the contents of the named file.
            std::vector<std::string> args = {"-sS", "-m", "120", "--retry", "2", "-H", "Accept: application/json",
                                             "-A", std::string("TundrelStudioPro/") + APP_VERSION, "-F", "id=" + id,
                                             "-F", std::string("version=") + APP_VERSION, "-F",
                                             "report=@" + (dir / "report.json.z").string()};
            if (project) {
                if (auto e = write("project.json.z", *project); !e.empty()) return done({false, e});
                args.push_back("-F");
                args.push_back("project=@" + (dir / "project.json.z").string());
            }
            args.push_back(url);
            const Ran r = run("/usr/bin/curl", args);
            if (!r.started) return done({false, r.error});
            return done(read_answer(r.status, r.out, r.err));
        }();
        channel->put(std::move(result));
    }).detach();
    return channel;
}

void start_send(Dialog& d, const Facts& f, const std::string& url) {
    // Packed before the upload starts, so later edits in the dialog do not change what is being
    // sent.
    Package p = package(d, f);
    // a project ticked but not attached keeps its notice
    if (p.notice) d.error = *p.notice;
    else if (!d.include_project || p.project) d.error.reset();
    d.sending = send(d.id, std::move(p.report), std::move(p.project), url);
}

// True while the upload is still running; false when there is none or it has just ended.
bool poll(Dialog& d) {
    if (!d.sending) return false;
    auto r = d.sending->poll();
    if (!r) return true;
    // Dropped before the outcome is handled, so each upload is dealt with once and later calls
    // return false at once.
    d.sending.reset();
    if (r->ok) {
        d.sent = true;
        mark_seen();
        diag::log("Report " + d.id + " sent");
    } else {
        d.error = r->message;
    }
    return false;
}

// Uses the same build as sending does, but reads the log anew, so it shows the record as it stood
// at this moment.
void show_preview(Dialog& d, const Facts& f) { d.preview = to_text(build(d, f), true); }

std::string save(const Dialog& d, const Facts& f, const std::string& path) {
    Value r = build(d, f);
    // The project is parsed and embedded as JSON rather than attached as compressed bytes, which
    // keeps the saved file one readable document. PROJECT_CAP does not apply here. A project that
    // does not parse leaves a default Value under its key.
    if (d.include_project && f.project_json) {
        Value p;
        try {
            json::In in(*f.project_json);
            json::json_read(in, p);
            in.finish();
        } catch (const json::ParseError&) {
            p = {};
        }
        r.members.emplace_back("project", std::move(p));
    }
    const std::string text = to_text(std::move(r), true);
    if (text.empty()) return "the report could not be written as text";
    return json::save_file(path, text).error;
}

// ------------------------------------------------------------ what was dealt with

void mark_seen() {
    // The mark is the stamp of the newest entry of any kind, slow ones included. An empty log
    // leaves an earlier mark as it is.
    const auto evs = logged();
    if (evs.empty()) return;
    std::error_code ec;
    fs::create_directories(log_folder(), ec);
    (void)json::save_file(log_folder() + "/reported-until.txt", evs.back().stamp);
}

// Looks for the newest panic or hang later than the mark. Stamps compare correctly as plain text
// because they run from year to second with fixed widths. An event with an empty stamp is never
// offered, and without a mark file any stamped one qualifies.
std::optional<Event> offer(bool prompt_allowed) {
    const auto evs = logged();
    const std::string mark = trimmed(slurp(log_folder() + "/reported-until.txt", 4096));
    std::optional<Event> found;
    for (auto it = evs.rbegin(); it != evs.rend(); ++it)
        if (it->kind != "slow" && it->stamp > mark) {
            found = *it;
            break;
        }
    // When asking is not allowed, the event is marked as dealt with, so it does not come up again
    // once asking is allowed.
    if (found && !prompt_allowed) {
        mark_seen();
        return std::nullopt;
    }
    return found;
}

}  // namespace report
