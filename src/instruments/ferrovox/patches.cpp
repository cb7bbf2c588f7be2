/*
 * Joins the built-in patches with those read from the user's preset folder and serves them as one
 * list that is replaced, not edited in place. The shared state sits in `user_lib` behind one
 * mutex: `current`, `refresh`, `saved` and `remove_user` change flags or publish a list there, and
 * a single detached worker in `run_reads` deletes files, reads the folder and publishes what it
 * found. Because `publish` builds a new vector each time, `filtered` and `find` can walk the list
 * they hold without the lock. Apart from that list, `morph` blends two records as JSON trees and
 * `mutate` varies the fields of a copy with a seeded generator.
 */
#include "instruments/ferrovox/patches.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cwchar>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <utility>

#include "instruments/common/presets.hpp"
#include "instruments/common/sound_library.hpp"
#include "instruments/ferrovox/library.hpp"
#include "instruments/ferrovox/preset_file.hpp"
#include "instruments/ferrovox/presets.hpp"
#include "json/file.hpp"
#include "json/json.hpp"
#include "json/value.hpp"

namespace fvx_patches {

namespace {

using synth::SynthParams;
using S = modmatrix::Src;
using D = modmatrix::Dst;
using K = synthfx::PedalKind;

// ------------------------------------------------------------- tags

// The larger of two values; a NaN loses to a number.
float larger(float a, float b) { return std::fmax(a, b); }
float smaller(float a, float b) { return std::fmin(a, b); }

// One sounding pedal of the kind is enough; a pedal that is switched on with a mix of 0.05 or less
// does not count.
bool pedal_on(const SynthParams& p, K kind) {
    for (const synthfx::Pedal& x : p.pedals)
        if (x.kind == kind && x.on && x.mix > 0.05f) return true;
    return false;
}

bool evolving(const SynthParams& p) {
    if ((p.lfo2.cutoff > 0.3f || p.lfo1.cutoff > 0.3f) && smaller(p.lfo1.rate, p.lfo2.rate) < 1.0f) return true;
    if (p.nebulo.on && p.nebulo.decay > 6.0f) return true;
    // The size of the amount counts, not its sign: a slot at -0.4 passes and one at 0.3 does not.
    for (const modmatrix::Slot& s : p.matrix)
        if (s.on && s.src == S::ModEnv && s.dst != D::None && std::fabs(s.amount) > 0.3f) return true;
    return false;
}

bool aggressive(const SynthParams& p) {
    if (p.drive > 0.5f) return true;
    if (pedal_on(p, K::Fuzz) || pedal_on(p, K::OctaFuzz)) return true;
    if (!pedal_on(p, K::Tube)) return false;
    for (const synthfx::Pedal& x : p.pedals)
        if (x.kind == K::Tube && x.a > 0.5f) return true;
    return false;
}

bool expressive(const SynthParams& p) {
    if (p.mpe) return true;
    for (const modmatrix::Slot& s : p.matrix)
        if (s.on && s.src == S::Slide && s.dst != D::None && s.amount != 0.0f) return true;
    return false;
}

// ------------------------------------------------------------- the library

Patch make(std::string category, std::string name, SynthParams params, std::optional<std::string> file = {}) {
    // The order matters here: the key is built before `category` and `name` are moved from, and
    // the tags are read before `params` is moved into the shared record.
    Patch p;
    p.key = category + "/" + name;
    p.category = std::move(category);
    p.name = std::move(name);
    p.tags = tags_of(params);
    p.file = std::move(file);
    p.params = std::make_shared<const SynthParams>(std::move(params));
    return p;
}

std::vector<Patch> build_factory() {
    std::vector<Patch> out;
    std::vector<synth_library::Entry> generated = synth_library::library();
    std::vector<synth::NamedPatch> show = synth::showcase();
    std::vector<synth::NamedPatch> classic = synth::presets();
    // Reserved for the sum of all three sources; the order in which they are appended is the
    // library order that `filtered`, `find` and the browser go by. Showcase patches are added as
    // they are, while the other two groups pass through `with_default_macros`.
    out.reserve(generated.size() + show.size() + classic.size());
    for (synth_library::Entry& e : generated)
        out.push_back(make(e.category, e.name, with_default_macros(std::move(e.params))));
    for (synth::NamedPatch& e : show) out.push_back(make("Showcase", e.name, std::move(e.params)));
    for (synth::NamedPatch& e : classic)
        out.push_back(make("Classics", e.name, with_default_macros(std::move(e.params))));
    return out;
}

// The user patches, read on a worker thread of their own: the list last
// read (joined after the built-in patches) is what every caller sees; a read
// is queued when the list is older than two seconds or was refreshed, and a
// list that differs from the last one wakes the interface.
struct UserLib {
    // Guards all the members below. The worker lets go of it while it deletes a file, reads the
    // folder or calls `wake`, so whatever was tested before such a gap may have changed after it.
    std::mutex lock;
    std::condition_variable asked, read;
    std::shared_ptr<const std::vector<Patch>> list;  // built-in, then the user's
    std::size_t users = 0;                           // how many of `list` are the user's
    std::chrono::steady_clock::time_point read_at{};
    bool fresh = false;    // `list` holds a read begun after the last refresh
    bool queued = false;   // a read is asked for
    bool reading = false;  // a read is under way
    bool stale = false;    // refreshed while a read was under way
    std::uint64_t reads = 0;  // reads finished
    std::deque<std::string> removals;  // user patch files to delete, then read again
    bool removing = false;             // a file of `removals` is being deleted
    std::condition_variable removed;   // a deletion ended
    std::function<void()> wake;
    std::function<std::vector<Patch>()> reader;  // none: `read_folder`
    bool started = false;  // the worker runs
};
UserLib& user_lib() {
    // never destroyed: the worker may still be reading when the process ends
    static UserLib* u = [] {
        auto* l = new UserLib;
        // Starts with the built-in patches, so `list` is not null and `current` has something to
        // return before the first read ends.
        l->list = std::make_shared<const std::vector<Patch>>(factory());
        return l;
    }();
    return *u;
}

}  // namespace

std::vector<Patch> read_folder() {
    std::vector<Patch> out;
    for (const auto& [name, path] : presets::list_in(presets::dir(kind))) {
        presets::Loaded l = presets::load(path);
        // A file that does not load is left out, and the rest of the folder is still read.
        if (!l) continue;
        out.push_back(make("Yours", name, std::move(*l.params), path));
    }
    return out;
}

namespace {

// Compares the tail of `list`, where the user's patches sit, with a new read, position by
// position: with 610 entries and 3 users the tail starts at index 607. Name and tags need no test
// of their own, as `make` puts the name in the key and derives the tags from the parameters.
bool same_users(const std::vector<Patch>& list, std::size_t users, const std::vector<Patch>& next) {
    if (users != next.size()) return false;
    const std::size_t from = list.size() - users;
    for (std::size_t i = 0; i < users; ++i) {
        const Patch& a = list[from + i];
        const Patch& b = next[i];
        if (a.key != b.key || a.file != b.file || !(*a.params == *b.params)) return false;
    }
    return true;
}

// Publishes a new user list (under the lock).
void publish(UserLib& u, std::vector<Patch> users) {
    // A new vector is built because callers may still hold the old one and walk it without the
    // lock. `users` and `list` must change together: other functions find the user's patches by
    // counting `users` entries back from the end.
    auto joined = std::make_shared<std::vector<Patch>>();
    joined->reserve(factory().size() + users.size());
    *joined = factory();
    u.users = users.size();
    for (Patch& p : users) joined->push_back(std::move(p));
    u.list = std::move(joined);
}

// The worker's endless loop. Each pass first deletes the files waiting in `removals`, then reads
// the folder once, so that the read sees the folder after the deletions.
void run_reads(UserLib& u) {
    std::unique_lock hold(u.lock);
    for (;;) {
        u.asked.wait(hold, [&] { return u.queued || !u.removals.empty(); });
        while (!u.removals.empty()) {
            const std::string file = std::move(u.removals.front());
            u.removals.pop_front();
            // Set before the lock is dropped: the file has already left the queue, and without
            // this mark `settle` could find the queue empty and return before the file is gone.
            u.removing = true;
            hold.unlock();
            // With an error code the call does not throw on a file system error, which would end
            // the process on this thread. A file that could not be deleted stays in the folder, so
            // the read that follows can list it again.
            std::error_code ec;
            std::filesystem::remove(file, ec);
            hold.lock();
            u.removing = false;
            u.removed.notify_all();
            u.queued = true;
        }
        // Cleared before the read starts, not after it, so that a request made while the folder is
        // being read survives and causes another pass.
        u.queued = false;
        u.reading = true;
        // Cleared while the lock is still held. From here until `reading` is false again,
        // `refresh`, `saved`, `remove_user` and `read_with` set it to say that the result of this
        // read is out of date.
        u.stale = false;
        // Copied under the lock, because `read_with` may replace the member while the copy runs
        // without it.
        const std::function<std::vector<Patch>()> reader = u.reader;
        hold.unlock();
        std::vector<Patch> users = reader ? reader() : read_folder();
        hold.lock();
        u.reading = false;
        // a read begun before the list was refreshed or changed here is not shown
        const bool changed = !u.stale && !same_users(*u.list, u.users, users);
        if (changed) publish(u, std::move(users));
        // The time is set for an outdated read as well, but `fresh` then stays false, and `due`
        // asks for another read whatever the time says.
        u.read_at = std::chrono::steady_clock::now();
        // a read begun before a refresh still shows, but the one queued by it follows
        if (!u.stale) u.fresh = true;
        // Counts outdated reads too, which is why `all` tests `fresh` along with this count.
        ++u.reads;
        u.read.notify_all();
        if (changed && u.wake) {
            // The callback runs on a copy and without the lock: it may call `current`, which takes
            // the same mutex and could put another callback in its place.
            const std::function<void()> wake = u.wake;
            hold.unlock();
            wake();
            hold.lock();
        }
    }
}

// Asks for a read (under the lock).
void ask(UserLib& u) {
    // A second request before the worker takes up the first adds nothing. The thread starts with
    // the first request and blocks on the mutex until the caller lets go of it; it then finds
    // `queued` already set, so the request is not lost. It may keep a reference to `u` because
    // that object is never destroyed.
    if (!u.queued) {
        u.queued = true;
        if (!u.started) {
            u.started = true;
            std::thread([&u] { run_reads(u); }).detach();
        }
        u.asked.notify_all();
    }
}

// ------------------------------------------------------------- search text

// Lower case of UTF-8 text, character by character.
std::string lower(std::string_view s) { return sound_library::lower(s); }

// Words of the search text, split at runs of white space.
std::vector<std::string> words(std::string_view s) {
    // Empty text, or text of white space alone, gives no words, and `filtered` then accepts every
    // patch of the category.
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        // `space_at` gives the length in bytes of the white space at `i`, or 0 when there is none,
        // so a space of several bytes is stepped over whole.
        if (const std::size_t n = presets::space_at(s, i)) {
            i += n;
            continue;
        }
        const std::size_t start = i;
        while (i < s.size() && presets::space_at(s, i) == 0) ++i;
        out.emplace_back(s.substr(start, i - start));
    }
    return out;
}

// ------------------------------------------------------------- morph

enum class Num { Unsigned, Negative, Real };

// Goes by the spelling of the number, not its value: "3" is Unsigned, "-3" is Negative, and "3.0",
// "-0.5" and "1e5" are Real. The test for a point or exponent must come first, or "-0.5" would be
// taken for a whole number.
Num kind_of(const std::string& text) {
    if (text.find_first_of(".eE") != std::string::npos) return Num::Real;
    return !text.empty() && text[0] == '-' ? Num::Negative : Num::Unsigned;
}

double as_double(const std::string& text) {
    // `from_chars` leaves `d` alone when it fails, so text that is no number, or one out of range
    // for a double, reads as 0.
    double d = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

// The text of a blended real. The shortest text that reads back to v as a
// double can read as the other neighbour when v lies exactly halfway between
// two floats (often, at amounts of 0.25 and 0.5), and the blend is read into
// 32-bit fields: such a v is written with all its digits instead, which reads
// as v narrowed once, halves to even.
std::string real_text(double v) {
    std::string s;
    json::append_f64(s, v);
    float read = 0.0f;
    if (json::number_f32(s, read) && read == static_cast<float>(v)) return s;
    // Large enough for the longest output: a sign, one digit, the point, 1074 decimals and an
    // exponent of up to five characters make 1082. No double needs more decimals than that to be
    // written exactly.
    char buf[1100];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 1074);
    if (r.ec != std::errc()) return s;
    char* e = std::find(buf, r.ptr, 'e');
    // Drops the zeros between the last significant digit and the exponent: 1.5000e+00 becomes
    // 1.5e+00. When all the decimals are zero the loop stops at the point, and the next step takes
    // one zero back, giving 1.0e+00.
    char* end = e;
    while (end > buf && end[-1] == '0') --end;
    if (end > buf && end[-1] == '.') ++end;  // keep one digit after the point
    return std::string(buf, end) + std::string(e, r.ptr);
}

json::Value number(std::string text) {
    json::Value v;
    v.kind = json::Value::Kind::Number;
    v.text = std::move(text);
    return v;
}

json::Value mix_numbers(const json::Value& a, const json::Value& b, double t) {
    const Num ka = kind_of(a.text), kb = kind_of(b.text);
    const double da = as_double(a.text), db = as_double(b.text);
    const double v = da + (db - da) * t;
    // One real operand makes the result real: "1" and "2.0" at 0.5 give 1.5, where "1" and "2"
    // give 2. A result that is not finite becomes a null, which `stray_null` later finds.
    if (ka == Num::Real || kb == Num::Real) {
        if (!std::isfinite(v)) return json::Value{};
        return number(real_text(v));
    }
    // Both whole: rounded half away from zero.
    bool a_fits_signed = ka == Num::Negative;
    // Only `a` decides whether a negative result may be kept. With "3" and "-2" at 0.9 the blend
    // is -1.5 and the text is "-2"; if `a` were too large for a signed 64-bit number, a negative
    // blend would become 0.
    if (ka == Num::Unsigned) {
        std::uint64_t u = 0;
        std::from_chars(a.text.data(), a.text.data() + a.text.size(), u);
        a_fits_signed = u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    }
    const double r = std::round(v);
    if (a_fits_signed && v < 0) {
        std::int64_t i = 0;
        // Converting a double outside the target's range is undefined, so the limits are tested
        // before the cast. They are written as powers of two because a double holds those exactly,
        // while the largest 64-bit values would be rounded up.
        if (r <= -0x1p63)
            i = std::numeric_limits<std::int64_t>::min();
        else
            i = static_cast<std::int64_t>(r);
        return number(std::to_string(i));
    }
    std::uint64_t u = 0;
    if (std::isnan(r) || r <= 0)
        u = 0;
    else if (r >= 0x1p64)
        u = std::numeric_limits<std::uint64_t>::max();
    else
        u = static_cast<std::uint64_t>(r);
    return number(std::to_string(u));
}

json::Value mix(const json::Value& a, const json::Value& b, double t) {
    using Kind = json::Value::Kind;
    if (a.kind == Kind::Number && b.kind == Kind::Number) return mix_numbers(a, b, t);
    // Lists are blended only when their lengths agree. Otherwise they fall through to the last
    // line and one is taken whole: two entries against three at 0.4 give the two entries of `a`.
    if (a.kind == Kind::Array && b.kind == Kind::Array && a.items.size() == b.items.size()) {
        json::Value out;
        out.kind = Kind::Array;
        out.items.reserve(a.items.size());
        for (std::size_t i = 0; i < a.items.size(); ++i) out.items.push_back(mix(a.items[i], b.items[i], t));
        return out;
    }
    if (a.kind == Kind::Object && b.kind == Kind::Object) {
        json::Value out = json::Value::object();
        out.members.reserve(a.members.size());
        // Walks the members of `a`, so the result keeps their order; a member found only in `a` is
        // copied unchanged and one found only in `b` is dropped.
        for (const auto& [key, value] : a.members) {
            const json::Value* other = b.find(key);
            out.members.emplace_back(key, other ? mix(value, *other, t) : value);
        }
        return out;
    }
    return t < 0.5 ? a : b;
}

// A null anywhere but in the side-chain source and pad: a real that did not
// survive the blend, which no patch may hold.
bool stray_null(const json::Value& v, bool in_sc = false) {
    using Kind = json::Value::Kind;
    switch (v.kind) {
        case Kind::Null: return true;
        case Kind::Array:
            for (const auto& e : v.items)
                if (stray_null(e)) return true;
            return false;
        case Kind::Object:
            for (const auto& [key, value] : v.members) {
                // The exception holds only directly inside an object stored under "sc". Deeper
                // levels and list entries start again with `in_sc` false, so a null named "source"
                // elsewhere still counts, and so does a null "sc" itself.
                if (in_sc && (key == "source" || key == "pad") && value.kind == Kind::Null) continue;
                if (stray_null(value, !in_sc && key == "sc")) return true;
            }
            return false;
        default: return false;
    }
}

// ------------------------------------------------------------- mutate

struct Xorshift {
    // Must not be 0: shifts and exclusive-ors turn zero into zero again, and every draw would then
    // be -1. `mutate` sets the lowest bit of the seed for this reason.
    std::uint64_t x;
    // A uniform value from -1 to 1.
    float next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The top 53 bits scaled by 2^-53 give a double below 1, but narrowing it to float can
        // round it up to 1, so both -1 and 1 can come out of `next`.
        const float unit = static_cast<float>(static_cast<double>(x >> 11) * 0x1p-53);
        return 2.0f * unit - 1.0f;
    }
};

// A NaN fails both comparisons and is returned as it is, so `mutate` has to test the strength for
// NaN before clamping it.
float clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

std::vector<const char*> tags_of(const SynthParams& p) {
    std::vector<const char*> t;
    // An estimate of how far the envelope opens the filter, counted in octaves; a negative amount
    // counts as 0 and the sustain as at least 0.3. A cutoff of 2000 with amount 2 and sustain 1
    // gives 2000 * 2^2 = 8000 and the tag "bright". With sustain 0.1 the depth is 0.6 and the
    // result about 3030, which gets neither "bright" nor "dark".
    const float depth = larger(p.env_amt, 0.0f) * larger(p.fenv.s, 0.3f);
    const double bright = static_cast<double>(p.cutoff) * std::pow(2.0, static_cast<double>(depth));
    if (bright > 6000.0) t.push_back("bright");
    if (bright < 1100.0) t.push_back("dark");
    const bool shaped = p.osc1.wave == synth::Wave::Saw || p.osc1.wave == synth::Wave::Pulse ||
                        p.osc1.wave == synth::Wave::Triangle;
    if (shaped && p.cutoff >= 700.0f && p.cutoff < 5000.0f &&
        (p.character.drift > 0.1f || p.detune > 0.12f || p.unison >= 2))
        t.push_back("warm");
    if (p.aenv.s < 0.15f && p.aenv.d < 1.0f && p.aenv.a < 0.02f) t.push_back("plucky");
    if (p.aenv.s > 0.5f && p.aenv.a > 0.35f) t.push_back("pad");
    if (evolving(p)) t.push_back("evolving");
    if (aggressive(p)) t.push_back("aggressive");
    if (p.osc1.wave == synth::Wave::Hypersaw || (p.spread > 0.5f && p.unison > 2) || p.out.spread > 0.4f)
        t.push_back("wide");
    if (p.mono) t.push_back("mono");
    if (p.fm_op.on || p.fm > 0.3f) t.push_back("fm");
    if (p.character.wobble > 0.3f || pedal_on(p, K::LoFi)) t.push_back("lo-fi");
    if (p.nebulo.on && p.nebulo.mix > 0.3f) t.push_back("spacey");
    if (p.arp.on) t.push_back("arp");
    if (expressive(p)) t.push_back("expressive");
    return t;
}

SynthParams with_default_macros(SynthParams p) {
    // A single linked macro or active slot is enough to return the patch untouched, so the
    // defaults are not mixed with routes a patch already has.
    for (const modmatrix::Macro& m : p.macros)
        if (!m.links.empty()) return p;
    for (const modmatrix::Slot& s : p.matrix)
        if (s.active()) return p;
    auto mac = [](const char* name, std::vector<modmatrix::Link> links) {
        modmatrix::Macro m;
        m.name = name;
        m.value = 0.0f;
        m.links = std::move(links);
        return m;
    };
    // Macros without links are dropped here along with their names and values.
    p.macros.clear();
    p.macros.reserve(4);
    p.macros.push_back(mac("Brightness", {{D::Cutoff, 0.4f}, {D::FilterEnv, 0.1f}}));
    p.macros.push_back(mac("Grit", {{D::Drive, 0.6f}, {D::Reso, 0.15f}}));
    p.macros.push_back(mac("Motion", {{D::Detune, 0.25f}}));
    if (p.nebulo.on)
        p.macros.push_back(mac("Space", {{D::Reverb, 0.45f}, {D::FxAmount, 0.2f}}));
    else
        p.macros.push_back(mac("Body", {{D::Sub, 0.5f}, {D::Detune, 0.2f}}));
    // The first two slots can be overwritten because the loop above has shown that no slot is
    // active.
    p.matrix[0] = {true, S::Lfo2, D::Cutoff, 0.25f, S::Macro3};
    p.matrix[1] = {true, S::Pressure, D::Cutoff, 0.2f, S::None};
    return p;
}

const std::vector<Patch>& factory() {
    // Built by the first caller; the language makes other threads wait until it is complete, which
    // matters because both the worker and the interface get here.
    static const std::vector<Patch> list = build_factory();
    return list;
}

namespace {

// True when the list is due for another read (under the lock).
bool due(const UserLib& u) {
    // `fresh` overrides the age: after a refresh a read is due even if the last one ended a moment
    // ago. The steady clock keeps a change of the system time from affecting the two seconds.
    return !u.fresh || std::chrono::steady_clock::now() - u.read_at > std::chrono::seconds(2);
}

// Drops the user patch with this key or file from the list shown (under the lock).
void drop_user(UserLib& u, const std::function<bool(const Patch&)>& match) {
    // Copies the user's part out of the shared list, since the list itself is const. This is cheap
    // for the parameters, as copied patches share their records.
    std::vector<Patch> users(u.list->end() - std::ptrdiff_t(u.users), u.list->end());
    std::erase_if(users, match);
    publish(u, std::move(users));
}

}  // namespace

std::shared_ptr<const std::vector<Patch>> current(std::function<void()> wake) {
    UserLib& u = user_lib();
    const std::lock_guard hold(u.lock);
    // An empty `wake` keeps the earlier one, so the plain calls from `find` and `filtered` do not
    // cut off the interface.
    if (wake) u.wake = std::move(wake);
    // Nothing is queued while a read is under way. If that read turns out stale, the first call
    // after it ends asks for the next one.
    if (!u.reading && due(u)) ask(u);
    return u.list;
}

std::vector<Patch> all() {
    UserLib& u = user_lib();
    std::unique_lock hold(u.lock);
    if (due(u)) {
        ask(u);
        const std::uint64_t before = u.reads;
        // Both conditions are needed. When the list is merely old, `fresh` is still true from the
        // earlier read, so the count shows that a new one has ended; when that one was stale,
        // `fresh` is false and the wait goes on. Calling this from `wake` or a reader while a read
        // is due would block for good, since both run on the worker that has to do the reading.
        u.read.wait(hold, [&] { return u.reads > before && u.fresh; });
    }
    return *u.list;
}

void refresh() {
    UserLib& u = user_lib();
    const std::lock_guard hold(u.lock);
    // Queues nothing by itself: the next `current` or `all` finds the list due. A read already
    // under way is marked stale, since it may have passed a file before that file changed.
    u.fresh = false;
    u.stale = u.reading;
}

void saved(std::string_view name, const synth::SynthParams& params) {
    // The entry is named by the file name made from `name`, and its key follows from that, so the
    // key can differ from "Yours/" plus `name`.
    const std::string stem = presets::file_name(name);
    const std::string path = presets::path_for(kind, name);
    UserLib& u = user_lib();
    const std::lock_guard hold(u.lock);
    std::vector<Patch> users(u.list->end() - std::ptrdiff_t(u.users), u.list->end());
    const Patch made = make("Yours", stem, params, path);
    // Saving again under the same key replaces the entry in its place instead of adding a second
    // one. A new entry goes after those whose lower-case names sort before or equal to its own,
    // which relies on the user's part being in that order already.
    const auto at = std::find_if(users.begin(), users.end(), [&](const Patch& p) { return p.key == made.key; });
    if (at != users.end()) *at = made;
    else users.insert(std::upper_bound(users.begin(), users.end(), made,
                                       [](const Patch& a, const Patch& b) { return lower(a.name) < lower(b.name); }),
                      made);
    publish(u, std::move(users));
    // The entry just listed comes from memory. The next read replaces it with what the file holds,
    // and a read already under way, which may have missed the file, is not shown.
    u.fresh = false;
    u.stale = u.reading;
}

void read_with(std::function<std::vector<Patch>()> reader) {
    UserLib& u = user_lib();
    const std::lock_guard hold(u.lock);
    u.reader = std::move(reader);
    u.fresh = false;
    u.stale = u.reading;
}

void remove_user(const std::string& file) {
    UserLib& u = user_lib();
    const std::lock_guard hold(u.lock);
    // The path must match the stored one character for character; built-in patches have no file
    // and so cannot be dropped.
    drop_user(u, [&](const Patch& p) { return p.file && *p.file == file; });
    u.fresh = false;
    u.stale = u.reading;
    u.removals.push_back(file);
    // `ask` is needed only to start the thread. A running worker wakes for `removals` itself and
    // reads the folder after deleting.
    if (!u.started) ask(u);
    u.asked.notify_all();
}

void settle() {
    UserLib& u = user_lib();
    std::unique_lock hold(u.lock);
    // Waits for the deletions only, not for the read that follows them, and returns at once when
    // none are pending.
    u.removed.wait(hold, [&] { return u.removals.empty() && !u.removing; });
}

std::vector<std::string> categories() {
    std::vector<std::string> out{"All", "Favourites", "Yours", "Showcase"};
    for (std::size_t i = 0; i < synth_library::category_count; ++i) {
        out.emplace_back(synth_library::category_names[i]);
        if (out.back() == "Keys") out.emplace_back(synth_library::poly_category);
    }
    out.emplace_back("Classics");
    return out;
}

std::vector<Patch> filtered(std::string_view category, std::string_view search,
                            const std::vector<std::string>& favourites) {
    std::vector<std::string> want = words(lower(search));
    // Strips all leading "#" signs, so "##Bass" searches for "bass". For a word of nothing but
    // "#", `find_first_not_of` returns `npos`; the `min` turns that into the word's length, and
    // the empty word left over matches every patch.
    for (std::string& w : want) w.erase(0, std::min(w.find_first_not_of('#'), w.size()));
    std::vector<Patch> out;
    // Held here: the worker may publish a new list while this one is walked.
    const std::shared_ptr<const std::vector<Patch>> list = current();
    for (const Patch& p : *list) {
        const bool pass = category == "Favourites"
                              ? std::find(favourites.begin(), favourites.end(), p.key) != favourites.end()
                              : category == "All" || category == p.category;
        if (!pass) continue;
        // The fields are joined with spaces, and search words hold no white space, so a match
        // cannot run from one field into the next. A word may match inside a longer one: "ass"
        // finds "bass".
        std::string text = p.name + " " + p.category + " ";
        for (std::size_t i = 0; i < p.tags.size(); ++i) {
            if (i) text += ' ';
            text += p.tags[i];
        }
        text = lower(text);
        const bool found = std::all_of(want.begin(), want.end(),
                                       [&](const std::string& w) { return text.find(w) != std::string::npos; });
        if (found) out.push_back(p);
    }
    return out;
}

std::optional<Patch> find(std::string_view key) {
    if (key.empty()) return std::nullopt;
    const std::shared_ptr<const std::vector<Patch>> list = current();
    for (const Patch& p : *list)
        if (p.key == key) return p;
    return std::nullopt;
}

bool edited(const SynthParams& p) {
    const std::optional<Patch> patch = find(p.patch);
    if (!patch) return false;
    SynthParams mine = p;
    SynthParams theirs = *patch->params;
    // The key is cleared on both sides because `loaded` stamps it into the copy, and that alone
    // must not count as an edit.
    for (SynthParams* x : {&mine, &theirs}) {
        x->sc.source.reset();
        x->sc.pad.reset();
        x->patch.clear();
    }
    return !(mine == theirs);
}

SynthParams loaded(const Patch& patch) {
    SynthParams p = *patch.params;
    p.patch = patch.key;
    return p;
}

std::optional<Patch> step(const std::vector<Patch>& list, std::string_view key, std::int32_t step) {
    if (list.empty()) return std::nullopt;
    // Signed 64-bit arithmetic lets `i + step` go below zero and keeps it from overflowing for any
    // 32-bit step.
    const auto n = static_cast<std::int64_t>(list.size());
    std::int64_t at = step < 0 ? n - 1 : 0;
    for (std::int64_t i = 0; i < n; ++i)
        if (list[static_cast<std::size_t>(i)].key == key) {
            // The remainder of a negative number is negative or zero, so `n` is added before the
            // second remainder. With 5 patches, index 1 and step -3: -2 % 5 is -2, plus 5 is 3, so
            // the result is index 3.
            at = ((i + step) % n + n) % n;
            break;
        }
    return list[static_cast<std::size_t>(at)];
}

std::vector<std::string> favourites() { return sound_library::favourites_in(presets::dir(kind)); }

std::optional<std::string> toggle_favourite(std::string_view key) {
    return sound_library::toggle_favourite_in(presets::dir(kind), key);
}

json::Value morph_mix(const json::Value& a, const json::Value& b, double t) { return mix(a, b, t); }

SynthParams morph(const SynthParams& a, const SynthParams& b, float amount) {
    const json::Value ta = synth::to_value(a);
    const json::Value tb = synth::to_value(b);
    // A NaN amount passes both limits unchanged. A real blended with it becomes null, the mixed
    // tree is refused, and `b` is used, because NaN < 0.5 is false.
    float t = amount;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const json::Value mixed = mix(ta, tb, static_cast<double>(t));
    SynthParams r;
    const bool read = !stray_null(mixed) && synth::from_value(mixed, r).empty();
    const bool near_a = amount < 0.5f;
    // A failed read may leave `r` partly filled, so the whole record is replaced by the nearer
    // patch. The key and side-chain fields are set afterwards, so they hold in this case too.
    if (!read) r = near_a ? a : b;
    r.patch = near_a ? a.patch : b.patch;
    r.sc.source = a.sc.source;
    r.sc.pad = a.sc.pad;
    return r;
}

SynthParams mutate(const SynthParams& in, std::uint64_t seed, float strength) {
    // A strength that is not a number changes nothing.
    const float A = std::isnan(strength) ? 0.0f : clamp(strength, 0.0f, 1.0f);
    SynthParams p = in;
    // Setting the lowest bit makes an even seed and the odd one after it, such as 4 and 5, give
    // the same variation.
    Xorshift rng{seed | 1};
    auto scale = [&](float& field, float base, float lo, float hi) {
        const float u = rng.next();
        // Multiplies by a power of `base` between -0.5 and 0.5. At strength 1 a base of 450 gives
        // factors from about 0.047 to 21.2, so a cutoff of 1000 lands between 47 and the limit of
        // 18000. At strength 0 the factor is 1, and only the clamp can still move a field that
        // lies outside its range.
        field = clamp(field * std::pow(base, (A * u) * 0.5f), lo, hi);
    };
    auto add = [&](float& field, float delta, float lo, float hi) { field = clamp(field + delta, lo, hi); };
    float u = 0.0f;
    constexpr float attack_base = 3999.99976f;

    scale(p.cutoff, 450.0f, 40.0f, 18000.0f);
    // The comma makes the draw happen before `u` is used. Each field takes the next number of the
    // sequence, so adding, removing or moving a line changes the later fields for a given seed.
    // Regrouping the products can also alter the last bits of a result.
    u = rng.next(), add(p.reso, 0.9f * (A * u), 0.0f, 0.9f);
    u = rng.next(), add(p.drive, A * u, 0.0f, 1.0f);
    u = rng.next(), add(p.env_amt, (A * u) * 10.0f, -4.0f, 6.0f);
    u = rng.next(), add(p.osc1.fine, (u * A) * 60.0f, -30.0f, 30.0f);
    u = rng.next(), add(p.osc1.pw, (u * A) * 0.8f, 0.1f, 0.9f);
    u = rng.next(), add(p.osc1.pos, A * u, 0.0f, 1.0f);
    u = rng.next(), add(p.osc2.fine, 60.0f * (A * u), -30.0f, 30.0f);
    u = rng.next(), add(p.osc2.pw, 0.8f * (A * u), 0.1f, 0.9f);
    u = rng.next(), add(p.osc2.pos, A * u, 0.0f, 1.0f);
    u = rng.next(), add(p.osc2.level, A * u, 0.0f, 1.0f);
    u = rng.next(), add(p.fm, (u * 0.5f) * A, 0.0f, 1.0f);
    u = rng.next(), add(p.sub, (u * 0.5f) * A, 0.0f, 1.0f);
    u = rng.next(), add(p.noise, ((u * 0.3f) * A) * 0.6f, 0.0f, 0.6f);
    u = rng.next(), add(p.detune, (A * u) * 0.6f, 0.0f, 0.6f);
    u = rng.next(), add(p.hyper, A * u, 0.0f, 1.0f);
    scale(p.fenv.a, attack_base, 0.001f, 4.0f);
    scale(p.fenv.d, 300.0f, 0.02f, 6.0f);
    u = rng.next(), add(p.fenv.s, A * u, 0.0f, 1.0f);
    scale(p.fenv.r, 300.0f, 0.02f, 6.0f);
    scale(p.aenv.a, attack_base, 0.001f, 4.0f);
    scale(p.aenv.d, 300.0f, 0.02f, 6.0f);
    u = rng.next(), add(p.aenv.s, A * u, 0.0f, 1.0f);
    scale(p.aenv.r, 300.0f, 0.02f, 6.0f);
    scale(p.lfo1.rate, 400.0f, 0.05f, 20.0f);
    u = rng.next(), add(p.lfo1.cutoff, ((u * 0.6f) * A) * 3.0f, 0.0f, 3.0f);
    scale(p.lfo2.rate, 400.0f, 0.05f, 20.0f);
    u = rng.next(), add(p.lfo2.cutoff, ((u * 0.6f) * A) * 3.0f, 0.0f, 3.0f);
    // With `fm_op` off no number is drawn, so `character.drift` below receives the one this field
    // would have used. Placed earlier, this condition would shift more fields.
    if (p.fm_op.on) u = rng.next(), add(p.fm_op.amount, A * u, 0.0f, 1.0f);
    u = rng.next(), add(p.character.drift, A * (u * 0.5f), 0.0f, 1.0f);
    return p;
}

}  // namespace fvx_patches
