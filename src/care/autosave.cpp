/*
 * Keeps a copy of unsaved work and picks at the next start which copy to offer. tick compares the
 * edit counter, then the time since the last write, then the fingerprint, and hands changed work
 * to write, which takes the JSON on the calling thread and saves it from a detached one.
 * g_write_lock serialises the file writes, while g_busy counts background jobs so that on_exit can
 * wait before it touches the same files. leftovers reads the pairs back and deletes stale ones;
 * restored, decline and discard act on the one it returns.
 */
#include "care/autosave.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "care/report.hpp"
#include "json/json.hpp"
#include "model/fingerprint.hpp"
#include "model/model.hpp"
#include "model/project_file.hpp"
#include "settings/settings.hpp"

namespace autosave {

namespace {

constexpr std::uint64_t MAX_AGE = 1209600;  // 14 days
constexpr auto PERIOD = std::chrono::seconds(60);

std::mutex g_write_lock;  // one copy at a time
std::mutex g_busy_lock;
std::condition_variable g_busy_cv;
int g_busy = 0;

void make_dirs(const std::string& d) {
    // Tries each prefix: /a/b gives /a and then /a/b. Starting at 1 leaves out the empty prefix
    // before a leading slash, and mkdir failing on an existing folder is ignored.
    for (std::size_t i = 1; i <= d.size(); ++i)
        if (i == d.size() || d[i] == '/') ::mkdir(d.substr(0, i).c_str(), 0777);
}

struct Job {
    std::string path, meta_path, json;
    Meta meta;
    void run() const {
        std::lock_guard lock(g_write_lock);
        make_dirs(dir());
        // The project goes first and its metadata second: when the first write fails the old
        // metadata stays, and leftovers passes over a .json whose .tdl is absent.
        if (!project_file::write_file_atomic(path, json).empty()) return;
        std::string m = meta_json(meta);
        if (m.empty()) return;
        project_file::write_file_atomic(meta_path, m);
    }
};

std::optional<std::string> read_file(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return std::nullopt;
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

State State::make() {
    State s;
    s.enabled = !app::scripted_run();
    return s;
}

std::string dir() { return app::data_dir() + "/Autosave"; }

std::pair<std::string, std::string> files(std::uint32_t pid) {
    const std::string base = dir() + "/" + std::to_string(pid);
    return {base + ".tdl", base + ".json"};
}

std::uint64_t fingerprint(const model::Project& p) {
    std::string text;
    if (!model::write_project_json(p, text)) text.clear();
    return fingerprint::of_text(text);
}

std::uint64_t wall_seconds() {
    const auto t = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(t).count();
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

void mark_saved(State& s, const Doc& d) {
    s.saved_edits = d.edits;
    s.saved_fingerprint = fingerprint(d.project);
}

bool tick(State& s, const Doc& d, Clock::time_point now) {
    if (!s.enabled || d.edits == s.saved_edits) return false;
    // The first tick that sees an edit only starts the clock, so the first copy comes at least 60
    // seconds after it.
    if (!s.last_write) {
        s.last_write = now;
        return false;
    }
    if (now - *s.last_write < PERIOD) return false;
    // The counter can move while the content ends up as it was saved, for instance when a change
    // is changed back. Hashing writes out the whole project, so it is compared last.
    if (fingerprint(d.project) != s.saved_fingerprint) {
        write(s, d, false);
        return true;
    }
    // Unchanged content restarts the minute too, else the project would be hashed again on every
    // frame.
    s.last_write = now;
    return false;
}

void write(State& s, const Doc& d, bool at_exit) {
    s.last_write = Clock::now();
    // The callback may change the project, so it has to run before the JSON is taken.
    if (s.before_write) s.before_write();
    Job job;
    if (!model::write_project_json(d.project, job.json)) return;
    job.meta.pid = static_cast<std::uint32_t>(::getpid());
    job.meta.original = d.file;
    job.meta.name = d.project.name;
    job.meta.time = wall_seconds();
    job.meta.clean_exit = at_exit;
    std::tie(job.path, job.meta_path) = files(job.meta.pid);
    if (at_exit) {
        job.run();
        return;
    }
    {
        std::lock_guard lock(g_busy_lock);
        // Counted before the thread starts: if the thread did it, wait_idle could see 0 and return
        // while the job was still about to run.
        ++g_busy;
    }
    auto done = [] {
        std::lock_guard lock(g_busy_lock);
        --g_busy;
        g_busy_cv.notify_all();
    };
    try {
        std::thread([job = std::move(job), done] {
            job.run();
            done();
        }).detach();
    } catch (const std::system_error&) {
        // no thread to spare: the copy is made here
        done();
    }
}

void wait_idle() {
    std::unique_lock lock(g_busy_lock);
    g_busy_cv.wait(lock, [] { return g_busy == 0; });
}

void on_exit(State& s, const Doc& d) {
    if (!s.enabled) return;
    if (d.edits != s.saved_edits && fingerprint(d.project) != s.saved_fingerprint) {
        // An older background copy that finished late would overwrite this last one and its
        // clean_exit mark.
        wait_idle();
        write(s, d, true);
        return;
    }
    // A job still running could recreate the pair after the removal.
    wait_idle();
    auto [tdl, meta] = files(static_cast<std::uint32_t>(::getpid()));
    std::remove(tdl.c_str());
    std::remove(meta.c_str());
}

std::string meta_json(const Meta& m, std::string* error) {
    std::string out;
    json::Out o(out, false);
    o.begin_object();
    o.key("pid"), o.u64(m.pid);
    o.key("original");
    if (m.original) o.path(*m.original);
    else o.null();
    o.key("name"), o.str(m.name);
    o.key("time"), o.u64(m.time);
    o.key("clean_exit"), o.boolean(m.clean_exit);
    o.key("declined"), o.boolean(m.declined);
    o.end_object();
    if (o.failed()) {
        if (error) *error = o.error();
        return {};
    }
    return out;
}

std::optional<Meta> parse_meta(std::string_view text) {
    Meta m;
    bool pid = false, name = false, time = false, clean = false;
    try {
        json::In in(text);
        in.begin_object();
        std::string_view key;
        while (in.next_key(key)) {
            if (key == "pid") m.pid = static_cast<std::uint32_t>(in.read_u64(UINT32_MAX, "u32")), pid = true;
            else if (key == "original") {
                if (in.try_null()) m.original.reset();
                else m.original = in.read_string();
            } else if (key == "name") m.name = in.read_string(), name = true;
            else if (key == "time") m.time = in.read_u64(UINT64_MAX, "u64"), time = true;
            else if (key == "clean_exit") m.clean_exit = in.read_bool(), clean = true;
            else if (key == "declined") m.declined = in.read_bool();
            else in.skip_value();
        }
        in.finish();
    } catch (const json::ParseError&) {
        return std::nullopt;
    }
    // original and declined may be absent and keep their defaults; the other four keys are
    // required.
    if (!pid || !name || !time || !clean) return std::nullopt;
    return m;
}

bool running_instance(std::uint32_t pid) {
    // Signal 0 only tests whether the process exists, and EPERM means that it does, under another
    // user. Pid 0 is refused because kill would address the caller's own process group.
    if (pid == 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return false;
    char b[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), b, sizeof b - 1);
    if (n <= 0) return false;  // gone, or not ours to look at: not an instance we could be racing with
    std::string_view p(b, static_cast<std::size_t>(n));
    // Linux adds this 10-character suffix once the running program's file has been removed or
    // replaced; with it the name would not match.
    if (p.size() > 10 && p.substr(p.size() - 10) == " (deleted)") p.remove_suffix(10);
    return p.substr(p.rfind('/') + 1) == report::exe_name();
}

std::vector<Found> leftovers() {
    std::vector<Found> found;
    const std::string d = dir();
    DIR* dp = ::opendir(d.c_str());
    if (!dp) return found;
    const auto self = static_cast<std::uint32_t>(::getpid());
    while (dirent* e = ::readdir(dp)) {
        const std::string name = e->d_name;
        if (name.size() < 6 || name.substr(name.size() - 5) != ".json") continue;
        const std::string meta_path = d + "/" + name;
        auto text = read_file(meta_path);
        if (!text) continue;
        auto meta = parse_meta(*text);
        if (!meta || meta->pid == self || running_instance(meta->pid)) continue;
        const std::string path = meta_path.substr(0, meta_path.size() - 5) + ".tdl";
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        found.push_back({*meta, path, meta_path});
    }
    ::closedir(dp);
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.meta.time > b.meta.time; });
    const std::uint64_t now = wall_seconds();
    std::erase_if(found, [&](const Found& f) {
        bool stale = false;
        struct stat st {};
        if (f.meta.original && ::stat(f.meta.original->c_str(), &st) == 0 && st.st_mtime >= 0 &&
            static_cast<std::uint64_t>(st.st_mtime) >= f.meta.time)
            stale = true;  // the project's file was saved since
        if (!stale) {
            if (auto text = read_file(f.path)) {
                auto r = model::parse_project(*text);
                // Only a copy that parses and has no tracks is dropped here; one that does not
                // parse is kept.
                if (r && r.project->tracks.empty()) stale = true;
            }
        }
        // A copy dated in the future, as after the clock was set back, gets age 0; the plain
        // unsigned subtraction would wrap to a huge age and delete it.
        if (!stale && (now > f.meta.time ? now - f.meta.time : 0) > MAX_AGE) stale = true;
        if (stale) discard(f);
        return stale;
    });
    // Declined copies are filtered out after the stale check, so they are not offered again but
    // still get deleted once they are old. Copies cut by the resize below stay on disk for a later
    // start.
    std::erase_if(found, [](const Found& f) { return f.meta.declined; });
    if (found.size() > 1) found.resize(1);
    return found;
}

void decline(const Found& f) {
    Meta m = f.meta;
    m.declined = true;
    const std::string text = meta_json(m);
    if (!text.empty()) project_file::write_file_atomic(f.meta_path, text);
}

void discard(const Found& f) {
    std::remove(f.path.c_str());
    std::remove(f.meta_path.c_str());
}

Restored restored(State& s, const std::optional<std::string>& original, const Found& f) {
    // Values a real counter or hash is not expected to have, so tick and on_exit treat the
    // restored project as unsaved until mark_saved.
    s.saved_edits = UINT64_MAX;
    s.saved_fingerprint = 0;
    discard(f);
    return {original, "Restored from the autosave: save it to keep it"};
}

std::string age_text(std::uint64_t s) {
    // Each unit starts at two of it, so no singular is needed: 119 gives just now, 120 gives 2
    // minutes ago, 7199 gives 119 minutes ago and 7200 gives 2 hours ago.
    if (s < 120) return "just now";
    if (s < 7200) return std::to_string(s / 60) + " minutes ago";
    if (s < 172800) return std::to_string(s / 3600) + " hours ago";
    return std::to_string(s / 86400) + " days ago";
}

DialogText dialog_text(const Found& f, std::uint64_t now) {
    DialogText t;
    t.title = "Restore unsaved work?";
    t.headline = f.meta.clean_exit ? "The app was closed without saving these changes." : "The app closed unexpectedly.";
    t.strong = (f.meta.name.empty() ? std::string("Untitled") : f.meta.name) + " \xC2\xB7 autosaved " +
               age_text(now > f.meta.time ? now - f.meta.time : 0);
    t.weak = f.meta.original ? "Project file: " + *f.meta.original : std::string("Never saved to a file");
    return t;
}

}  // namespace autosave
