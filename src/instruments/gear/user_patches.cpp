/*
 * Turns patch files into records and back, and keeps the result of the last folder scan per kind.
 * `scan` builds the sorted list, `list` serves it from the cache, and `find` searches what `list`
 * returns. The writing functions change the disk first and then call `refresh`, so that the next
 * `list` scans again. A key is made from the folder and file name, so it ties a list entry, a file
 * and a favourite together. The lock guards the cache alone and is not held while files are
 * written or removed.
 */
#include "instruments/gear/user_patches.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include "base/text.hpp"
#include "instruments/common/patch_lists.hpp"
#include "instruments/common/presets.hpp"
#include "instruments/common/sound_library.hpp"
#include "json/codec.hpp"
#include "json/json.hpp"
#include "json/value.hpp"

namespace emu_lib {

namespace fs = std::filesystem;
using json::Value;

namespace {

// The value keeps a number as its decimal text, so a 64-bit count goes through without rounding.
Value number(std::uint64_t n) {
    Value v;
    v.kind = Value::Kind::Number;
    v.text = std::to_string(n);
    return v;
}

Value string(const std::string& s) {
    Value v;
    v.kind = Value::Kind::String;
    v.text = s;
    return v;
}

Value array() {
    Value v;
    v.kind = Value::Kind::Array;
    return v;
}

// One kind's last scan. The list is shared and constant: a caller may go on reading an old one
// after a newer scan has taken its place here. `stamp` tells when the scan ended, unless `refresh`
// has moved it back.
struct Entry {
    std::uint64_t version = 0;
    List list;
    std::chrono::steady_clock::time_point stamp;
};

// Guards the map and its entries, and is held through a scan, so two callers do not scan the same
// folders at once. It is not recursive: `save`, `rename` and `find` must not hold it when they
// call `list` or `refresh`.
std::mutex USER_LIST_LOCK;
std::map<std::string, Entry>& cache() {
    static std::map<std::string, Entry> c;
    return c;
}

// Order counts, and `path` is not compared: two scans are the same when the same keys hold equal
// patches in the same sequence.
bool same(const std::vector<Saved>& a, const std::vector<Saved>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || !(a[i].patch == b[i].patch)) return false;
    return true;
}

// A preset folder that cannot be opened gives an empty list, and an error while stepping through
// it ends the scan with what was read so far.
std::vector<Saved> scan(const std::string& kind) {
    std::vector<Saved> out;
    std::error_code ec;
    for (fs::directory_iterator it(presets::dir(kind), ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code, because the loop stops on `ec`: an entry that cannot be examined
        // is passed over and the scan goes on.
        std::error_code k;
        if (!it->is_directory(k)) continue;
        // the folder name as text: a name that is not valid UTF-8 would make a key
        // the favourites file and the JSON writer cannot hold
        const std::string cat = text::lossy(it->path().filename().string());
        for (const auto& [stem, path] : presets::list_in(it->path().string())) {
            std::ifstream f(path, std::ios::binary);
            if (!f) continue;
            std::stringstream ss;
            ss << f.rdbuf();
            auto p = from_json(ss.str());
            if (!p) continue;
            // The place on disk wins over the name and category in the text. A file moved or
            // renamed by hand thus appears under its new place, in step with its key.
            p->name = stem;
            p->cat = cat;
            out.push_back({"u/" + cat + "/" + stem, path, std::move(*p)});
        }
    }
    // by name regardless of case (the full lower case of each character, as
    // every sound list sorts); names alike keep the folders' order
    std::vector<std::pair<std::string, std::size_t>> order;
    // Each name is lowered once here and not at every comparison. The number beside it is the
    // patch's place in `out`; each place occurs once, so the moves below do not read a patch
    // already moved away.
    for (std::size_t i = 0; i < out.size(); ++i) order.emplace_back(sound_library::sort_lower(out[i].patch.name), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Saved> sorted;
    sorted.reserve(out.size());
    for (const auto& o : order) sorted.push_back(std::move(out[o.second]));
    out = std::move(sorted);
    return out;
}

}  // namespace

// Bytes are written as plain numbers: a message F0 F7 becomes [240, 247] inside "sysex", and an
// edit of index 3 to value 64 becomes [3, 64] inside "edits". The member names must match those
// `from_json` compares with, which skips a name it does not know.
std::string to_json(const UserPatch& p) {
    Value o = Value::object();
    o.members.emplace_back("name", string(p.name));
    o.members.emplace_back("cat", string(p.cat));
    o.members.emplace_back("from", string(p.from));
    o.members.emplace_back("bank", number(p.bank));
    o.members.emplace_back("program", number(p.program));
    Value sysex = array();
    for (const auto& m : p.sysex) {
        Value bytes = array();
        for (std::uint8_t b : m) bytes.items.push_back(number(b));
        sysex.items.push_back(std::move(bytes));
    }
    o.members.emplace_back("sysex", std::move(sysex));
    Value edits = array();
    for (const auto& e : p.edits) {
        Value pair = array();
        pair.items = {number(e.index), number(e.value)};
        edits.items.push_back(std::move(pair));
    }
    o.members.emplace_back("edits", std::move(edits));
    std::string text;
    json::write_document(text, o, true);
    return text;
}

// A missing member keeps its default and an unknown one is skipped, so files with fewer or more
// members still read. A known member of the wrong type or range rejects the whole text, and no
// half-read patch comes out.
std::optional<UserPatch> from_json(const std::string& text) {
    Value v;
    // The reader answers with an error text, so an empty answer means success.
    if (!json::read_document(text, v).empty() || v.kind != Value::Kind::Object) return std::nullopt;
    UserPatch p;
    for (const auto& [key, val] : v.members) {
        if (key == "name" || key == "cat" || key == "from") {
            if (val.kind != Value::Kind::String) return std::nullopt;
            (key == "name" ? p.name : key == "cat" ? p.cat : p.from) = val.text;
        } else if (key == "bank" || key == "program") {
            // The limit is the largest value of the 32-bit field, so the cast below loses nothing.
            // The calls for bytes and edits choose their limits in the same way.
            const auto n = json::whole_number(&val, 0xFFFFFFFFu);
            if (!n) return std::nullopt;
            (key == "bank" ? p.bank : p.program) = static_cast<std::uint32_t>(*n);
        } else if (key == "sysex") {
            if (val.kind != Value::Kind::Array) return std::nullopt;
            for (const Value& m : val.items) {
                if (m.kind != Value::Kind::Array) return std::nullopt;
                std::vector<std::uint8_t> bytes;
                for (const Value& b : m.items) {
                    const auto n = json::whole_number(&b, 255);
                    if (!n) return std::nullopt;
                    bytes.push_back(static_cast<std::uint8_t>(*n));
                }
                p.sysex.push_back(std::move(bytes));
            }
        } else if (key == "edits") {
            if (val.kind != Value::Kind::Array) return std::nullopt;
            for (const Value& e : val.items) {
                // An edit is exactly an index and a value; the size test must come before the two
                // elements are read.
                if (e.kind != Value::Kind::Array || e.items.size() != 2) return std::nullopt;
                const auto i = json::whole_number(&e.items[0], 0xFFFF);
                const auto x = json::whole_number(&e.items[1], 255);
                if (!i || !x) return std::nullopt;
                p.edits.push_back({static_cast<std::uint16_t>(*i), static_cast<std::uint8_t>(*x)});
            }
        }
    }
    return p;
}

// The version lets a caller tell cheaply whether its copy is current. From version 3, a scan that
// finds the same patches hands out the same list and 3 again, while an added file gives a new list
// and 4. A kind's first scan gives 1.
std::pair<List, std::uint64_t> list(const std::string& kind) {
    std::lock_guard g(USER_LIST_LOCK);
    const auto now = std::chrono::steady_clock::now();
    auto& c = cache();
    auto it = c.find(kind);
    // The steady clock does not jump when the system time is set, so an entry cannot stay fresh
    // for longer than two seconds.
    if (it != c.end() && now - it->second.stamp < std::chrono::seconds(2))
        return {it->second.list, it->second.version};
    auto fresh = scan(kind);
    Entry e;
    // `it` is still valid after the scan, because the lock is held and `scan` does not touch the
    // cache.
    if (it != c.end() && same(*it->second.list, fresh)) {
        e.list = it->second.list;
        e.version = it->second.version;
    } else {
        e.list = std::make_shared<const std::vector<Saved>>(std::move(fresh));
        e.version = it != c.end() ? it->second.version + 1 : 1;
    }
    // Taken anew after the scan. With the time from before it, a scan lasting over two seconds
    // would leave an entry that is stale at once.
    e.stamp = std::chrono::steady_clock::now();
    c[kind] = e;
    return {e.list, e.version};
}

// Does not scan by itself: a stamp 60 seconds old fails the two-second test at the next `list`.
// The entry stays in the map because its version must go on counting; after an erase it would
// start at 1 again and could equal a number a caller already holds.
void refresh(const std::string& kind) {
    std::lock_guard g(USER_LIST_LOCK);
    if (auto it = cache().find(kind); it != cache().end())
        it->second.stamp = std::chrono::steady_clock::now() - std::chrono::seconds(60);
}

// Returns a copy, which outlives the list it came from. A change made to the folders by other
// means may go unseen for up to two seconds.
std::optional<Saved> find(const std::string& kind, const std::string& key) {
    const auto [l, v] = list(kind);
    for (const Saved& s : *l)
        if (s.key == key) return s;
    return std::nullopt;
}

// Both alternatives are strings, so only the index tells them apart: 0 is the key, 1 the error. A
// patch already at the same folder and file name is replaced; `rename` looks for one before it
// calls this.
std::variant<std::string, std::string> save(const std::string& kind, const UserPatch& patch) {
    using R = std::variant<std::string, std::string>;
    // A category that is blank after trimming goes to "Other". Folder, file and key are all built
    // from the results of `file_name`, so the returned key matches what the next scan builds.
    const std::string cat = presets::file_name(presets::trim(patch.cat).empty() ? std::string_view("Other") : patch.cat);
    const std::string name = presets::file_name(patch.name);
    // A JSON text holds UTF-8 only: a file written with other bytes would never
    // read back, and the patch would vanish from the list after a "saved".
    for (const std::string* t : {&name, &cat, &patch.from})
        if (!json::valid_utf8(*t))
            return R(std::in_place_index<1>, "The patch holds text that is not UTF-8 and cannot be saved");
    const fs::path folder = fs::path(presets::dir(kind)) / cat;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return R(std::in_place_index<1>, ec.message());
    UserPatch copy = patch;
    copy.name = name;
    copy.cat = cat;
    // Written beside its target and renamed afterwards, so a write that fails halfway leaves an
    // earlier file of that name as it was.
    const fs::path tmp = folder / ("." + name + ".json.tmp");
    {
        const std::string text = to_json(copy);
        // Cleared so that a number left by an earlier call is not reported as the reason. If the
        // stream fails without setting one, EIO stands in.
        errno = 0;
        std::ofstream f(tmp, std::ios::binary);
        if (f) f.write(text.data(), std::streamsize(text.size()));
        // Closing flushes the buffer, so a full disk may show only here; the test for failure has
        // to follow it.
        if (f) f.close();
        if (!f) {
            // the system's reason, as for the folder and the rename
            const int err = errno ? errno : EIO;
            return R(std::in_place_index<1>, std::error_code(err, std::generic_category()).message());
        }
    }
    fs::rename(tmp, folder / (name + ".json"), ec);
    if (ec) return R(std::in_place_index<1>, ec.message());
    refresh(kind);
    return R(std::in_place_index<0>, "u/" + cat + "/" + name);
}

// The order is look up, check the target, save, then remove. A name taken by another patch is
// refused before anything is written.
std::variant<std::string, std::string> rename(const std::string& kind, const std::string& key, const std::string& name,
                                              const std::string& cat) {
    using R = std::variant<std::string, std::string>;
    const auto old = find(kind, key);
    if (!old) return R(std::in_place_index<1>, "patch not found");
    UserPatch copy = old->patch;
    copy.name = name;
    copy.cat = cat;
    const std::string target = "u/" + presets::file_name(cat) + "/" + presets::file_name(name);
    if (target != key && find(kind, target)) return R(std::in_place_index<1>, cat + " already has a patch called " + name);
    const auto saved = save(kind, copy);
    // The old file is still in place at this point, so a failed save loses nothing.
    if (saved.index() == 1) return saved;
    const std::string& now = std::get<0>(saved);
    // With an unchanged key the removal is skipped, as it would delete the patch just saved, and
    // the favourite still matches.
    if (now != key) {
        std::error_code ec;
        fs::remove(old->path, ec);
        remove_empty_dir(fs::path(old->path).parent_path().string());
        // Favourites are held by key, so the mark has to move from the old key to the new one.
        const auto favs = patchlib::favourites(kind);
        if (std::find(favs.begin(), favs.end(), key) != favs.end()) {
            patchlib::toggle_favourite(kind, key);
            patchlib::toggle_favourite(kind, now);
        }
    }
    // `save` has refreshed already, but a list scanned since then could still hold the file
    // removed above.
    refresh(kind);
    return R(std::in_place_index<0>, now);
}

// Errors are ignored and the list is refreshed in either case, so the next scan shows what is
// really on disk.
void remove(const std::string& kind, const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    remove_empty_dir(fs::path(path).parent_path().string());
    refresh(kind);
}

// The directory test matters because `fs::remove` would delete a plain file as well. A folder that
// cannot be examined is left alone, as is one that still holds anything.
void remove_empty_dir(const std::optional<std::string>& folder) {
    if (!folder) return;
    std::error_code ec;
    if (!fs::is_directory(*folder, ec) || !fs::is_empty(*folder, ec) || ec) return;
    fs::remove(*folder, ec);
}

}  // namespace emu_lib
