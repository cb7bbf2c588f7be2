/*
 * Lists a sound library's entries by category and search, steps through them, and keeps each
 * preset folder's favourites in a text file. Favourites have two routes: one reads and writes the
 * file on the calling thread, the other answers from a copy in memory and leaves the disk to a
 * single detached worker. Both threads share that copy under one mutex, and jobs run in the order
 * queued, so a read queued after a toggle sees that toggle's write.
 */
#include "instruments/common/patch_lists.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <filesystem>

#include "instruments/common/presets.hpp"
#include "instruments/common/sound_library.hpp"
#include "json/file.hpp"
#include "json/json.hpp"

namespace patchlib {

namespace fs = std::filesystem;

// `filtered` compares against these two leading names literally, so their spelling must stay the
// same in both places.
std::vector<std::string> categories(const Lib& lib) {
    std::vector<std::string> out{"All", "Favourites"};
    out.insert(out.end(), lib.categories.begin(), lib.categories.end());
    return out;
}

namespace {

// Splits at whitespace after lowercasing; `space_at` gives the byte length of the space at a
// position, or 0 for none. "Warm  Pad" gives "warm" and "pad"; blank text gives no words.
std::vector<std::string> words(std::string_view text) {
    const std::string low = sound_library::lower(text);
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < low.size()) {
        if (const std::size_t n = presets::space_at(low, i)) {
            i += n;
            continue;
        }
        std::size_t e = i;
        while (e < low.size() && presets::space_at(low, e) == 0) ++e;
        out.emplace_back(low.substr(i, e - i));
        i = e;
    }
    return out;
}

}  // namespace

std::vector<Entry> filtered(const Lib& lib, std::string_view category, std::string_view search,
                            const std::vector<std::string>& favourites) {
    const std::vector<std::string> want = words(search);
    std::vector<Entry> out;
    for (const Entry& e : lib.entries) {
        const bool in_category =
            category == "Favourites" ? std::find(favourites.begin(), favourites.end(), e.key) != favourites.end()
                                     : category == "All" || e.category == category;
        if (!in_category) continue;
        const std::string text = sound_library::lower(e.name + " " + e.category);
        // Each word may match anywhere in the name or category, in any order. With no words
        // `all_of` is true, so a blank search keeps the whole category.
        if (std::all_of(want.begin(), want.end(), [&](const std::string& w) { return text.find(w) != std::string::npos; }))
            out.push_back(e);
    }
    return out;
}

std::optional<Entry> step(const std::vector<Entry>& entries, std::string_view key, std::int32_t delta) {
    if (entries.empty()) return std::nullopt;
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
    // A key not in the list enters it from the end the step comes from: backwards gives the last
    // entry, otherwise the first.
    if (it == entries.end()) return delta < 0 ? entries.back() : entries.front();
    const auto n = static_cast<std::int64_t>(entries.size());
    // `%` keeps the sign of a negative number, hence the added `n`: with 5 entries, from 0 by -1,
    // -1 % 5 + 5 = 4, the last entry.
    const std::int64_t at = ((it - entries.begin() + std::int64_t{delta}) % n + n) % n;
    return entries[static_cast<std::size_t>(at)];
}

std::vector<std::string> favourites(std::string_view kind) {
    const std::string folder = presets::dir(kind);
    const json::FileText f = json::read_file((fs::path(folder) / sound_library::favourites_file).string(),
                                             json::list_file_cap);
    if (!f.ok || !json::valid_utf8(f.text)) return {};
    return sound_library::favourites_in(folder);
}

// Rewrites the whole list, one key per line, without taking a lock; a failed write is not
// reported.
void toggle_favourite(std::string_view kind, std::string_view key) {
    std::vector<std::string> list = favourites(kind);
    if (const auto it = std::find(list.begin(), list.end(), key); it != list.end())
        list.erase(it);
    else
        list.emplace_back(key);
    const std::string folder = presets::dir(kind);
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) text += (i ? "\n" : "") + list[i];
    (void)presets::write_file((fs::path(folder) / sound_library::favourites_file).string(), text);
}

namespace {

// The favourites as the frames show them, per preset folder, read and
// written on a worker of their own in the order asked.
struct Shown {
    struct Folder {
        std::vector<std::string> list;
        std::chrono::steady_clock::time_point read_at{};
        bool known = false;    // read at least once, or changed here
        bool asked = false;    // a read is queued or under way
        std::uint64_t changes = 0;  // changes made here, so a read begun before one is not kept
    };
    // `changes` is the folder's count when the job was queued, compared again once a read
    // finishes.
    struct Job {
        std::string kind, folder, toggle;  // `toggle` empty: a read
        std::uint64_t changes = 0;
    };
    std::mutex lock;
    std::condition_variable asked;
    std::map<std::string, Folder> folders;
    std::deque<Job> jobs;
    bool working = false;  // a job is under way
    std::condition_variable settled;
    std::function<void()> wake;
    bool started = false;
};
Shown& shown() {
    static Shown* s = new Shown;  // never destroyed: the worker may outlive the statics
    return *s;
}

// The lock is released around file work and the wake call, so frames asking for favourites don't
// wait on the disk.
void run_shown(Shown& s) {
    std::unique_lock hold(s.lock);
    for (;;) {
        s.working = false;
        s.settled.notify_all();
        s.asked.wait(hold, [&] { return !s.jobs.empty(); });
        const Shown::Job job = std::move(s.jobs.front());
        s.jobs.pop_front();
        s.working = true;
        hold.unlock();
        if (!job.toggle.empty()) {
            toggle_favourite(job.kind, job.toggle);
            // Nothing to publish here: `toggle_favourite_shown` changed the list in memory before
            // queueing the job.
            hold.lock();
            continue;
        }
        std::vector<std::string> list = favourites(job.kind);
        hold.lock();
        Shown::Folder& f = s.folders[job.folder];
        f.asked = false;
        f.read_at = std::chrono::steady_clock::now();
        // A read queued at count 3 is dropped if a toggle has since made it 4, as its list may
        // lack that toggle. An unchanged list wakes nobody.
        if (f.changes != job.changes || (f.known && f.list == list)) continue;
        f.list = std::move(list);
        f.known = true;
        if (s.wake) {
            // Copied because `favourites_wake` may replace it once the lock is released; called
            // unlocked so that it can call `favourites_shown` without deadlock.
            const std::function<void()> wake = s.wake;
            hold.unlock();
            wake();
            hold.lock();
        }
    }
}

// The caller must hold `s.lock`. The first job starts the worker, which then waits for that lock.
void queue(Shown& s, Shown::Job job) {
    s.jobs.push_back(std::move(job));
    if (!s.started) {
        s.started = true;
        std::thread([&s] { run_shown(s); }).detach();
    }
    s.asked.notify_all();
}

}  // namespace

std::vector<std::string> favourites_shown(std::string_view kind) {
    Shown& s = shown();
    const std::string folder = presets::dir(kind);
    const std::lock_guard hold(s.lock);
    Shown::Folder& f = s.folders[folder];
    // `asked` keeps repeated calls from queueing more than one read per folder; the list returned
    // meanwhile is the last known, empty at first.
    if (!f.asked && (!f.known || std::chrono::steady_clock::now() - f.read_at > std::chrono::seconds(2))) {
        f.asked = true;
        queue(s, {std::string(kind), folder, {}, f.changes});
    }
    return f.list;
}

void toggle_favourite_shown(std::string_view kind, std::string_view key) {
    // An empty key would make the job look like a read.
    if (key.empty()) return;
    Shown& s = shown();
    const std::string folder = presets::dir(kind);
    const std::lock_guard hold(s.lock);
    Shown::Folder& f = s.folders[folder];
    if (const auto it = std::find(f.list.begin(), f.list.end(), key); it != f.list.end())
        f.list.erase(it);
    else
        f.list.emplace_back(key);
    f.known = true;
    ++f.changes;
    queue(s, {std::string(kind), folder, std::string(key), f.changes});
}

// Must not be called from the wake function: that runs on the worker while `working` is still
// true, so the wait would never end.
void favourites_settle() {
    Shown& s = shown();
    std::unique_lock hold(s.lock);
    s.settled.wait(hold, [&] { return s.jobs.empty() && !s.working; });
}

// The function runs on the worker thread, and a replaced one may still run once from the copy
// already taken.
void favourites_wake(std::function<void()> wake) {
    Shown& s = shown();
    const std::lock_guard hold(s.lock);
    s.wake = std::move(wake);
}

}  // namespace patchlib
