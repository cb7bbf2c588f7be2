/*
 * Hosts LV2 plug-ins: lists the installed ones, loads them on one loader thread, runs them on
 * audio blocks and saves their state into the project. AuUnit::make queues a job for the loader
 * and waits while make_here creates the instance, restores its state and lets it settle. A dying
 * unit parks its instance in a graveyard, and reap later passes it to the loader to be freed.
 * Units are found by uid through weak handles, which is how capture_states reaches them.
 * wake_frame takes the loader's lock, so it must be called without that lock held.
 */
#include "au/au.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <map>
#include <thread>
#include <unistd.h>

#include "instruments/common/instrument.hpp"
#include "json/codec.hpp"
#include "model/model.hpp"
#include "platform/plugins/lv2.hpp"

namespace au {

// ------------------------------------------------------------------ record


std::optional<AuParams> from_value(const json::Value& v, std::string* error) {
    // The generic value is written out as JSON text and read back as the typed record, so the
    // codec's own rules decide what is accepted. An empty string from read_document means success.
    std::string text;
    json::write_document(text, v, false);
    AuParams p;
    std::string err = json::read_document(text, p);
    if (!err.empty()) {
        if (error) *error = err;
        return std::nullopt;
    }
    return p;
}

// The same trip through text as from_value, the other way round.
json::Value to_value(const AuParams& p) {
    std::string text;
    json::write_document(text, p, false);
    json::Value v;
    json::read_document(text, v);
    return v;
}

// 32-bit FNV-1a: each byte is xored in before the multiplication, and an empty string gives the
// start value 2166136261. The result serves as a plug-in's manufacturer code and make_here matches
// saved codes against it, so another hash would leave records without a URI unmatched.
std::uint32_t uri_hash(const std::string& uri) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : uri) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// ------------------------------------------------------------------ Base64

namespace {
constexpr char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Packs three bytes into 24 bits and emits four 6-bit digits; missing bytes count as 0 and their
// digits become '='. The single byte 0x4D gives w = 0x4D0000, digits 19 and 16, hence "TQ==".
std::string base64(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t a = bytes[i];
        const std::uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const std::uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const std::uint32_t w = (a << 16) | (b << 8) | c;
        out += B64[(w >> 18) & 63];
        out += B64[(w >> 12) & 63];
        out += i + 1 < bytes.size() ? B64[(w >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? B64[w & 63] : '=';
    }
    return out;
}

// Collects 6 bits per character and emits a byte whenever 8 are there. "TQ==" brings 12 bits,
// gives 0x4D and drops the 4 left over. Reading stops at the first '='; any other character
// outside the alphabet, a line break included, refuses the whole text.
std::optional<std::vector<std::uint8_t>> unbase64(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        if (ch == '=') break;
        const char* at = std::char_traits<char>::find(B64, 64, ch);
        if (!at) return std::nullopt;
        // Old bits shift out at the top of acc without harm, since only the lowest `bits` bits are
        // still to be used and there are never more than 12 of them.
        acc = (acc << 6) | static_cast<std::uint32_t>(at - B64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

// ------------------------------------------------------------------ diagnostics

namespace {
std::mutex NOTES_LOCK;
std::vector<std::string> NOTES;
std::vector<std::string> UNSHOWN;  // under NOTES_LOCK: not yet taken for the status line
// Bounds the list when nobody calls take_messages for a long time; further notes still go to NOTES
// and stderr.
constexpr std::size_t MAX_UNSHOWN = 64;
void wake_frame();
}  // namespace

void note(const std::string& text) {
    {
        std::lock_guard g(NOTES_LOCK);
        NOTES.push_back(text);
        if (UNSHOWN.size() < MAX_UNSHOWN) UNSHOWN.push_back(text);
    }
    std::fprintf(stderr, "plug-ins: %s\n", text.c_str());
    // Called after NOTES_LOCK is released. It takes the loader's lock, so note() must not be
    // called by code that holds that one.
    wake_frame();
}

std::vector<std::string> notes() {
    std::lock_guard g(NOTES_LOCK);
    return NOTES;
}

// ------------------------------------------------------------------ catalogue

namespace {

// Changes ASCII letters only; the bytes of other UTF-8 characters pass through unaltered.
std::string lower(const std::string& s) {
    std::string o = s;
    for (auto& c : o)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return o;
}

// Both lists are filled once, under the lock, and stay as they are from then on.
struct Catalogue {
    std::mutex lock;
    bool built = false;               // under lock
    std::atomic<bool> ready{false};   // built, read without the lock
    std::atomic<bool> started{false}; // a read of its own thread asked for
    std::once_flag background;
    std::vector<Found> effects, instruments;
};

Catalogue& catalogue() {
    static Catalogue c;
    return c;
}

std::atomic<std::uint64_t> NEXT_UID{0};

}  // namespace

// Orders by maker, then name, ignoring ASCII case. The sort has to come before std::unique, which
// compares neighbours only; being stable, it keeps the entry scanned first when two have the same
// maker, name and codes.
void sort_catalogue(std::vector<Found>& list) {
    std::stable_sort(list.begin(), list.end(), [](const Found& a, const Found& b) {
        const std::string am = lower(a.maker), bm = lower(b.maker);
        if (am != bm) return am < bm;
        return lower(a.name) < lower(b.name);
    });
    auto same = [](const Found& a, const Found& b) {
        return a.type == b.type && a.subtype == b.subtype && a.manufacturer == b.manufacturer;
    };
    list.erase(std::unique(list.begin(), list.end(), same), list.end());
}

bool listed() { return catalogue().ready.load(std::memory_order_acquire); }

// `started` is set by list_in_background alone, so a scan begun by a direct call of installed()
// does not show here.
bool reading() {
    const Catalogue& c = catalogue();
    return c.started.load() && !c.ready.load(std::memory_order_acquire);
}

void list_in_background() {
    Catalogue& c = catalogue();
    std::call_once(c.background, [&c] {
        c.started.store(true);
        // Runs on the calling thread, before the scanning thread exists.
        platform::plugins::prepare_environment();
        // The returned list is dropped: the call is made for its side effect of filling the
        // catalogue.
        std::thread([] { installed(false); }).detach();
    });
}

std::vector<Found> installed(bool instruments) {
    Catalogue& c = catalogue();
    // Held through the whole scan, so a second caller waits for the first one's result instead of
    // scanning again. Callers get a copy of the list.
    std::lock_guard g(c.lock);
    if (!c.built) {
        for (const auto& info : platform::plugins::scan()) {
            Found f;
            f.name = info.name;
            f.maker = info.maker;
            f.subtype = SUBTYPE_LV2;
            f.manufacturer = uri_hash(info.uri);
            f.uri = info.uri;
            f.version = "0." + std::to_string(info.minor_version) + "." + std::to_string(info.micro_version);
            // A plug-in that takes MIDI and has no audio input counts as an instrument even if it
            // does not say so. Otherwise it needs one or two main inputs and at most two outputs:
            // 4 inputs of which 2 are side-chain leave 2, an effect. What fits neither rule is not
            // listed.
            if (info.instrument || (info.audio_in == 0 && info.midi_in)) {
                f.type = TYPE_INSTRUMENT;
                c.instruments.push_back(std::move(f));
            } else if (const std::uint32_t mains = info.audio_in - info.side_in;
                       mains > 0 && mains <= 2 && info.audio_out <= 2) {
                // Side-chain inputs hear silence: they do not count.
                f.type = TYPE_EFFECT;
                c.effects.push_back(std::move(f));
            }
        }
        sort_catalogue(c.effects);
        sort_catalogue(c.instruments);
        c.built = true;
        // The release store comes after both lists are complete and pairs with the acquire loads
        // in listed() and reading().
        c.ready.store(true, std::memory_order_release);
    }
    return instruments ? c.instruments : c.effects;
}

std::uint64_t new_uid() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    const std::uint64_t clock = us > 0 ? static_cast<std::uint64_t>(us) : 0;
    // The counter tells apart uids drawn within the same microsecond: at clock 1 the counts 0 and
    // 1 give 256 and 257. A system clock set before 1970 counts as 0.
    return (clock << 8) ^ NEXT_UID.fetch_add(1);
}

bool renew_uid(json::Value& settings) {
    // "uid" by key, or fourth in the array form
    auto* v = const_cast<json::Value*>(json::field(&settings, "uid", 3));
    if (!v) return false;
    v->kind = json::Value::Kind::Number;
    // A json::Value holds its number as text, so all 64 bits are kept without passing through a
    // double.
    v->text = std::to_string(new_uid());
    return true;
}

AuParams params_for(const Found& f) {
    AuParams p;
    p.code = {f.type, f.subtype, f.manufacturer};
    p.name = f.name;
    p.maker = f.maker;
    // Each insertion draws its own uid, so two copies of one plug-in have separate registry
    // entries and folders.
    p.uid = new_uid();
    p.uri = f.uri;
    return p;
}

// ------------------------------------------------------------------ registry and graveyard

namespace {

std::mutex LIVE_LOCK;
// Weak handles: the registry finds units but does not keep them alive.
std::map<std::uint64_t, std::weak_ptr<AuUnit>> LIVE;
std::mutex LOADING_LOCK;
std::vector<std::uint64_t> LOADING;
// Guards GRAVE, whose entries carry the time at which their unit died.
std::mutex GRAVE_LOCK;
// Never destroyed: instances left at exit stay undisposed (a plug-in's own
// libraries may already be torn down by then).
auto& GRAVE =
    *new std::vector<std::pair<std::chrono::steady_clock::time_point, std::unique_ptr<platform::plugins::Instance>>>();
std::mutex PATH_LOCK;
std::string PROJECT_PATH;

}  // namespace

void register_unit(std::uint64_t uid, const std::shared_ptr<AuUnit>& unit) {
    std::lock_guard g(LIVE_LOCK);
    auto it = LIVE.find(uid);
    // The first living unit keeps the uid; only an entry whose unit is gone gets replaced.
    if (it != LIVE.end() && !it->second.expired()) return;
    LIVE[uid] = unit;
}

std::shared_ptr<AuUnit> live(std::uint64_t uid) {
    std::lock_guard g(LIVE_LOCK);
    auto it = LIVE.find(uid);
    // Null for an unknown uid and for a unit that has died alike. A handle returned here keeps the
    // unit alive while the caller uses it.
    return it == LIVE.end() ? nullptr : it->second.lock();
}

void set_loading(std::uint64_t uid, bool on) {
    std::lock_guard g(LOADING_LOCK);
    // Erased first in both cases, so a uid is in the list at most once and a single "off" clears
    // it however often it was set.
    std::erase(LOADING, uid);
    if (on) LOADING.push_back(uid);
}

bool loading(std::uint64_t uid) {
    std::lock_guard g(LOADING_LOCK);
    return std::find(LOADING.begin(), LOADING.end(), uid) != LOADING.end();
}

namespace {
void free_on_loader(std::vector<std::unique_ptr<platform::plugins::Instance>> list, bool wait);
}  // namespace

void reap(bool all) {
    // Instances are only moved out under GRAVE_LOCK and freed after it is released, so a unit
    // dying meanwhile does not wait for a slow plug-in to close.
    std::vector<std::unique_ptr<platform::plugins::Instance>> dispose;
    {
        std::lock_guard g(GRAVE_LOCK);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = GRAVE.begin(); it != GRAVE.end();) {
            // The cast drops fractions, so "more than 2" means at least 3 full seconds: 2.9 s
            // counts as 2 and stays, 3.0 s goes.
            const bool old = it->first <= now &&
                             std::chrono::duration_cast<std::chrono::seconds>(now - it->first).count() > 2;
            if (all || old) {
                dispose.push_back(std::move(it->second));
                it = GRAVE.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Freed by the thread that made them: plug-ins that start a toolkit of
    // their own tear it down on the thread it belongs to.
    free_on_loader(std::move(dispose), all);
}

std::size_t graveyard_size() {
    std::lock_guard g(GRAVE_LOCK);
    return GRAVE.size();
}

void shutdown() {
    prune({}, {});
    // Takes every parked instance, however young, and waits until they are freed. It comes last so
    // that it also gets those parked up to this point.
    reap(true);
}

// Builds the path without creating anything: "/a/Song.x" with uid 7 gives "/a/Song Plug-ins/7".
// Without a project the process id in the name keeps two running copies of the program apart.
std::string plugin_folder(const std::string& project_path, std::uint64_t uid) {
    namespace fs = std::filesystem;
    fs::path base;
    if (project_path.empty()) {
        base = fs::temp_directory_path() / ("tundrel-plug-ins-" + std::to_string(::getpid()));
    } else {
        const fs::path p(project_path);
        base = p.parent_path() / (p.stem().string() + " Plug-ins");
    }
    return (base / std::to_string(uid)).string();
}

void set_project_path(const std::string& project_path) {
    std::lock_guard g(PATH_LOCK);
    PROJECT_PATH = project_path;
}

namespace {
std::string project_path() {
    std::lock_guard g(PATH_LOCK);
    return PROJECT_PATH;
}
}  // namespace

// ------------------------------------------------------------------ loader

namespace {

// The loader: one thread for the life of the process that scans the
// catalogue and makes every plug-in, one after the other, so that neither
// the frame loop nor the audio thread ever waits for a plug-in to start.
struct Loader {
    // Guards all the fields below. It is released while a job or a free runs, so others can queue
    // work and ask for progress meanwhile.
    std::mutex lock;
    std::condition_variable cv;
    std::deque<std::pair<std::string, std::function<void()>>> jobs;  // (name, job)
    std::vector<std::function<void()>> frees;  // instances to free: done first, held or not
    bool started = false;
    // Stops new jobs from being taken; one already running goes on to its end.
    bool held = false;

    // Set by run() itself. Until then it is the default id, which no running thread has.
    std::thread::id thread;
    std::string doing;  // the name of the plug-in being made; empty when idle
    std::function<void()> wake;

    // Waits for work, drops the lock, does the work and takes the lock again. Frees go ahead of
    // jobs, and after each batch or job the loop looks for new frees first.
    void run() {
        std::unique_lock g(lock);
        thread = std::this_thread::get_id();
        while (true) {
            cv.wait(g, [&] { return !frees.empty() || (!held && !jobs.empty()); });
            if (!frees.empty()) {
                std::vector<std::function<void()>> now;
                // The whole batch is swapped out, so frees added while it runs wait for the next
                // round.
                now.swap(frees);
                g.unlock();
                for (auto& f : now) f();
                now.clear();
                g.lock();
                continue;
            }
            auto job = std::move(jobs.front());
            jobs.pop_front();
            doing = job.first;
            g.unlock();
            // Called unlocked because it takes the same lock. This wake lets a frame show the name
            // just put in `doing`; the one after the last job lets the text of progress() go away.
            wake_frame();
            job.second();
            g.lock();
            doing.clear();
            if (jobs.empty()) {
                g.unlock();
                wake_frame();
                g.lock();
            }
        }
    }
};

Loader& loader() {
    static auto* l = new Loader();  // outlives the threads still waiting at exit
    return *l;
}

// Starts the loader's thread once; false when the system would not start it.
// Called under the loader's lock.
bool start_loader(Loader& l) {
    if (l.started) return true;
    try {
        // Named before it runs: it would bear its maker's name until then.
        // It runs for the rest of the process: plug-ins that start a toolkit
        // on it (Qt's among them) count on the thread staying.
        std::thread t([&l] { l.run(); });
        pthread_setname_np(t.native_handle(), "au-host");
        t.detach();
    } catch (const std::system_error&) {
        return false;
    }
    // Set only on success, so after a failed start the next call tries again.
    l.started = true;
    return true;
}

// Queues the instances for the loader and, if `wait` is set, blocks until they are freed.
// Ownership passes in with the list.
void free_on_loader(std::vector<std::unique_ptr<platform::plugins::Instance>> list, bool wait) {
    if (list.empty()) return;
    auto free_all = [](std::vector<std::unique_ptr<platform::plugins::Instance>>& v) {
        // The same lock covers all destruction done here, whichever thread ends up doing it.
        std::lock_guard made(platform::plugins::instantiation_lock());
        v.clear();
    };
    Loader& l = loader();
    // std::function needs a copyable callable, and neither a vector of unique_ptr nor a promise
    // can be copied; the lambda therefore holds both through shared_ptr.
    auto items = std::make_shared<std::vector<std::unique_ptr<platform::plugins::Instance>>>(std::move(list));
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> freed = done->get_future();
    {
        std::unique_lock g(l.lock);
        const bool here = l.started && l.thread == std::this_thread::get_id();
        // On the loader thread itself, waiting for its own queue would never end, so the instances
        // are freed on the spot. The same happens when the thread cannot be started.
        if (here || !start_loader(l)) {
            g.unlock();
            free_all(*items);
            return;
        }
        l.frees.emplace_back([items, done, free_all] {
            free_all(*items);
            done->set_value();
        });
    }
    l.cv.notify_all();
    if (wait) freed.wait();
}

void wake_frame() {
    std::function<void()> wake;
    {
        Loader& l = loader();
        std::lock_guard g(l.lock);
        // Copied under the lock and called after it, so the callback may itself use functions that
        // take the loader's lock.
        wake = l.wake;
    }
    if (wake) wake();
}

}  // namespace

void set_main_context(std::function<void()> wake) {
    Loader& l = loader();
    std::lock_guard g(l.lock);
    // The first callback set stays until end_main_context clears it; later ones are ignored.
    if (!l.wake) l.wake = std::move(wake);
}

void end_main_context() {
    Loader& l = loader();
    std::lock_guard g(l.lock);
    l.wake = nullptr;
}

bool on_loader() {
    Loader& l = loader();
    std::lock_guard g(l.lock);
    return l.started && l.thread == std::this_thread::get_id();
}

void hold_loading(bool on) {
    Loader& l = loader();
    {
        std::lock_guard g(l.lock);
        l.held = on;
    }
    // The waiting thread tests `held` only when notified, so without this a release would leave
    // queued jobs lying.
    l.cv.notify_all();
}

std::size_t loads_waiting() {
    Loader& l = loader();
    std::lock_guard g(l.lock);
    return l.jobs.size() + (l.doing.empty() ? 0 : 1);
}

std::string progress() {
    Loader& l = loader();
    std::lock_guard g(l.lock);
    if (l.doing.empty() && l.jobs.empty()) return {};
    // The plug-in named in the text is not counted again. With one being made and 2 queued, the
    // text ends in "(2 more to load)"; with none being made and 3 queued, the front one is named
    // and 2 remain.
    const std::size_t more = l.doing.empty() ? l.jobs.size() - 1 : l.jobs.size();
    std::string text = "Loading " + (l.doing.empty() ? l.jobs.front().first : l.doing) + "…";
    if (more > 0) text += " (" + std::to_string(more) + " more to load)";
    return text;
}

std::vector<std::string> take_messages() {
    // Channels muted since the last look are told once each.
    std::vector<std::shared_ptr<AuUnit>> units;
    {
        std::lock_guard g(LIVE_LOCK);
        for (auto& [uid, weak] : LIVE)
            if (auto u = weak.lock()) units.push_back(std::move(u));
    }
    for (const auto& u : units)
        if (u->muted() && u->tell_muted())
            note(u->name() + " gave an output that is not a number: its channel is muted until the plug-in is loaded "
                             "again");
    units.clear();  // handles dropped outside every lock
    // Taken only now because note() locks it too. Messages just noted above are thus part of this
    // same answer, as far as MAX_UNSHOWN allows.
    std::lock_guard g(NOTES_LOCK);
    std::vector<std::string> out;
    out.swap(UNSHOWN);
    return out;
}

// ------------------------------------------------------------------ instances

std::shared_ptr<AuUnit> AuUnit::make(const AuParams& p, std::uint32_t sample_rate, std::string& error) {
    using Made = std::pair<std::shared_ptr<AuUnit>, std::string>;
    // A job that queued another and waited for it would block the only thread able to run it.
    if (on_loader()) return make_here(p, sample_rate, error);
    auto done = std::make_shared<std::promise<Made>>();
    std::future<Made> result = done->get_future();
    Loader& l = loader();
    {
        std::lock_guard g(l.lock);
        if (!start_loader(l)) {
            error = p.name + " could not be loaded (the studio could not start its plug-in loader)";
            return nullptr;
        }
        l.jobs.emplace_back(p.name, [p, sample_rate, done] {
            std::string why;
            auto unit = make_here(p, sample_rate, why);
            // Nobody waiting any more: the instance goes to the graveyard here.
            done->set_value(Made{std::move(unit), std::move(why)});
        });
    }
    l.cv.notify_all();
    // Blocks until the loader has done this job and those queued before it; while loading is held,
    // that means until it is let go.
    Made made = result.get();
    error = std::move(made.second);
    return std::move(made.first);
}

// Runs on the loader thread: settles the URI, checks that it is installed, creates the instance,
// restores the state, runs it silently and lists its controls. Null with `error` set when the
// plug-in cannot be had; a refused state does not fail the load.
std::shared_ptr<AuUnit> AuUnit::make_here(const AuParams& p, std::uint32_t sample_rate, std::string& error) {
    std::string uri = p.uri;
    if (uri.empty() && p.code[1] == SUBTYPE_LV2) {
        // A record that lost its URI: the plug-in whose URI has the code's hash.
        for (bool inst : {true, false})
            for (const auto& f : installed(inst))
                if (f.manufacturer == p.code[2]) uri = f.uri;
    }
    if (uri.empty()) {
        error = p.name + " is a macOS Audio Unit, which does not play on Linux";
        return nullptr;
    }
    bool known = false;
    for (bool inst : {true, false})
        for (const auto& f : installed(inst))
            if (f.uri == uri) known = true;
    if (!known) {
        error = p.name + " is not installed";
        return nullptr;
    }
    std::string why;
    auto inst = platform::plugins::Instance::create(uri, sample_rate, plugin_folder(project_path(), p.uid), why);
    // The reason is a clause of the platform layer's own: never the name again.
    if (!inst) {
        error = p.name + " could not be loaded (" + why + ")";
        return nullptr;
    }
    std::shared_ptr<AuUnit> unit(new AuUnit());
    unit->uid_ = p.uid;
    unit->name_ = p.name;
    unit->instrument_ = p.code[0] == TYPE_INSTRUMENT || inst->info().instrument;
    unit->inst_ = std::move(inst);
    if (p.state) {
        auto bytes = unbase64(*p.state);
        std::string why2;
        // Keeps restore and render apart, as in capture().
        std::lock_guard g(unit->render_lock);
        if (!bytes) {
            // The unit still loads and plays. A filled refused_ makes capture() decline, so the
            // state in the project is not overwritten by that of a plug-in which never took it.
            unit->refused_ = "the saved state of " + p.name + " is not Base64 text";
        } else if (!unit->inst_->restore(*bytes, why2)) {
            unit->refused_ = why2;
        }
        if (!unit->refused_.empty()) note(unit->refused_ + "; the saved state is kept as it was");
    }
    // Silent runs settle what the plug-in reports (its latency) until it holds still.
    {
        std::vector<float> l(512, 0.0f), r(512, 0.0f);
        std::uint32_t last = UINT32_MAX;
        // At least 3 runs and at most 8. From the fourth on, another run follows only if the
        // latency changed during the one before: a plug-in that reports 64 throughout gets exactly
        // 3.
        for (int k = 0; k < 8 && (k < 3 || unit->inst_->latency() != last); ++k) {
            last = unit->inst_->latency();
            // run() writes its output into the same buffers, so they are cleared again before each
            // pass to keep the input silent.
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            unit->inst_->run(l.data(), r.data(), 512, platform::plugins::Use::Effect);
        }
        // Work the saved state started on the plug-in's worker (a tuning, a
        // sample to read) is taken in before the first block is heard, up
        // to two seconds: an offline render would outrun it.
        for (int k = 0; k < 400 && unit->inst_->working(); ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            unit->inst_->run(l.data(), r.data(), 512, platform::plugins::Use::Effect);
        }
    }
    std::size_t count = 0;
    for (const auto& c : unit->inst_->controls()) {
        // Counts the controls looked at, not those kept: skipped ones use up the 512 as well.
        if (count++ >= 512) break;
        // Leaves out controls with no range to move in, and through the negation those with a NaN
        // bound.
        if (!(c.max > c.min)) continue;
        unit->params_.push_back(Param{c.name, c.unit, c.index, c.min, c.max, c.def});
    }
    return unit;
}

// Whichever thread drops the last handle, the plug-in is not closed here. It is stamped with the
// time and parked until reap() passes it on.
AuUnit::~AuUnit() {
    if (!inst_) return;
    std::lock_guard g(GRAVE_LOCK);
    GRAVE.emplace_back(std::chrono::steady_clock::now(), std::move(inst_));
}

// Limits what the plug-in claims to MAX_LATENCY; reported_latency() gives the figure unlimited.
std::uint32_t AuUnit::latency() const { return std::min<std::uint32_t>(inst_->latency(), MAX_LATENCY); }
std::uint32_t AuUnit::reported_latency() const { return inst_->latency(); }

void AuUnit::set_param(std::uint32_t id, float value) { inst_->set_control(id, value); }
float AuUnit::param(std::uint32_t id) const { return inst_->control(id); }

bool AuUnit::queue_midi(std::uint32_t frame, const std::uint8_t* bytes, std::size_t n) {
    return inst_->add_midi(frame, bytes, n);
}

void AuUnit::render(float* left, float* right, std::size_t n, const midi::EvList* events,
                    platform::plugins::Use use) {
    // The audio thread must not wait for a state being saved or restored. If the lock is taken,
    // the buffers stay as they came, so an effect passes its input through, and this block's
    // events are not sent.
    if (!render_lock.try_lock()) return;
    std::size_t d = 0;
    std::size_t next_event = 0;
    while (d < n && !muted_.load(std::memory_order_relaxed)) {
        // Longer blocks are cut to what the plug-in accepts: with a MAX_FRAMES of 512, 1200 frames
        // would run as 512, 512 and 176.
        const std::size_t m = std::min<std::size_t>(n - d, platform::plugins::MAX_FRAMES);
        if (events) {
            for (; next_event < events->size(); ++next_event) {
                const midi::Ev& e = (*events)[next_event];
                const std::uint64_t at = instrument::send_frame(e.offset, n);
                // Events must come in ascending order: the first one beyond this piece ends the
                // loop and next_event resumes there. With pieces of 512, an event at frame 600
                // goes to the second piece at frame 88.
                if (at >= d + m) break;
                std::array<instrument::MidiMsg, 3> msgs;
                const std::size_t k = instrument::midi_messages(e, msgs);
                for (std::size_t j = 0; j < k; ++j) {
                    const std::uint8_t b[3] = {msgs[j].status, msgs[j].d1, msgs[j].d2};
                    // 0xD0 is MIDI channel pressure, which has one data byte. Masking off the low
                    // four bits finds it on each of the 16 channels.
                    const std::size_t len = (msgs[j].status & 0xF0) == 0xD0 ? 2 : 3;
                    inst_->add_midi(static_cast<std::uint32_t>(at - d), b, len);
                }
            }
        }
        inst_->run(left + d, right + d, static_cast<std::uint32_t>(m), use);
        // An output that is not a number would spread through every bus it
        // reaches: the plug-in's channel goes silent instead, and stays so.
        float sum = 0.0f;
        // A finite sample times 0 is 0, but infinity or NaN times 0 is NaN, and NaN survives every
        // further addition. One test after the loop thus covers the whole piece. It depends on
        // strict IEEE arithmetic; a fast-math build could fold the products to 0.
        for (std::size_t i = d; i < d + m; ++i) sum += left[i] * 0.0f + right[i] * 0.0f;
        if (sum != 0.0f || std::isnan(sum)) muted_.store(true, std::memory_order_relaxed);
        d += m;
    }
    if (muted_.load(std::memory_order_relaxed)) {
        // Clears the whole block, including pieces that ran before the bad one. In later blocks
        // the loop above is not entered, so the plug-in no longer runs.
        std::fill(left, left + n, 0.0f);
        std::fill(right, right + n, 0.0f);
    }
    render_lock.unlock();
}

void AuUnit::process(float* left, float* right, std::size_t n) {
    render(left, right, n, nullptr, platform::plugins::Use::Effect);
}

void AuUnit::play(float* left, float* right, std::size_t n, const midi::EvList& events) {
    render(left, right, n, &events, platform::plugins::Use::Instrument);
}

std::optional<std::string> AuUnit::capture(std::string& error) {
    // The saved state was never taken in, so what the plug-in holds now must not replace it.
    if (!refused_.empty()) {
        error = refused_ + "; the saved state is kept";
        return std::nullopt;
    }
    // Waits for a block in progress to end; blocks that arrive while the state is being saved go
    // through render() without the plug-in.
    std::lock_guard g(render_lock);
    auto bytes = inst_->save(error);
    if (!bytes) return std::nullopt;
    return base64(*bytes);
}

void AuUnit::set_folder(const std::string& folder) { inst_->set_folder(folder); }

std::unique_ptr<platform::plugins::Editor> AuUnit::open_editor(const std::string& title, std::string& error) {
    return inst_->open_editor(title, error);
}

std::vector<params::Info> param_infos(std::uint64_t uid) {
    // The handle keeps the unit alive while its list is read; a uid with no living unit gives an
    // empty list.
    auto unit = live(uid);
    if (!unit) return {};
    std::vector<params::AuParam> list;
    for (const Param& p : unit->params()) list.push_back(params::AuParam{p.id, p.name, p.min, p.max});
    return params::au_list(list);
}

// ------------------------------------------------------------------ capture

bool capture_states(model::Project& project, std::vector<std::string>* diag) {
    bool changed = false;
    const std::string path = project_path();
    // a hosted instrument's record and a hosted effect's settings alike
    auto visit = [&](json::Tagged& data) {
        // Settings that do not read as a plug-in record, and records without a living unit, are
        // left as they are, with the state they already hold.
        auto rec = from_value(data.settings);
        if (!rec) return;
        auto unit = live(rec->uid);
        if (!unit) return;
        // Set before the capture, because the project path may have changed since the unit was
        // made.
        unit->set_folder(plugin_folder(path, rec->uid));
        std::string err;
        auto text = unit->capture(err);
        if (!text) {
            if (!err.empty()) {
                note(err);
                if (diag) diag->push_back(err);
            }
            return;
        }
        // An identical state leaves the record untouched and does not count as a change, so the
        // result is true only when some record got new text.
        if (rec->state && *rec->state == *text) return;
        rec->state = std::move(*text);
        data.settings = to_value(*rec);
        changed = true;
    };
    auto channel = [&](model::Channel& ch) {
        for (auto& ins : ch.inserts)
            if (auto* data = std::get_if<json::Tagged>(&ins.fx.rec); data && ins.fx.hosted()) visit(*data);
    };
    for (auto& t : project.tracks) {
        if (t.instrument && t.instrument->hosted()) visit(t.instrument->data);
        channel(t.ch);
    }
    for (auto& b : project.buses) channel(b.ch);
    channel(project.master);
    return changed;
}

}  // namespace au
