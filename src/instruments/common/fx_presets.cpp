/*
 * Reads and writes effect presets as JSON files and keeps two caches over them. Scanning a kind's
 * folder gives a list of user presets with a generation number, and the merged view of user and
 * factory presets is built again when its number no longer matches. Lookups go through the cached
 * list; saving writes a file and then expires that list. Renaming saves under the new key first
 * and only then removes what the old key left behind. Each cache has its own mutex, and the two
 * are never held together.
 */
#include "instruments/common/fx_presets.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>

#include "fx/registry.hpp"
#include "instruments/common/presets.hpp"
#include "instruments/common/sound_library.hpp"
#include "json/codec.hpp"
#include "json/file.hpp"

namespace fx_presets {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The constraint strips const so that one field list accepts both a const preset, as in writing,
// and a mutable one, as in reading.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, FxPreset>
void describe(V& v, S& s) {
    v.def("name", s.name, std::string{});
    v.def("cat", s.cat, std::string{});
    v.req("fx", s.fx);
}

void json_write(json::Out& o, const FxPreset& v) { json::write_record(o, v); }
void json_read(json::In& in, FxPreset& v) {
    // Reads into a fresh preset, so nothing that v held before can show through where a key is
    // missing.
    FxPreset r;
    json::read_record(in, r);
    v = std::move(r);
}

namespace {

constexpr std::string_view prefix = "Effects/";
constexpr const char* favourites_name = "favourites.txt";

// The effect's display name in a kind text.
std::string_view effect_name(std::string_view kind) {
    // A text shorter than the prefix is fine, since substr stops at its end. "Effects/Echo" gives
    // "Echo" and "Echo" stays "Echo". The result points into the caller's text and must not
    // outlive it.
    return kind.substr(0, prefix.size()) == prefix ? kind.substr(prefix.size()) : kind;
}

struct Cached {
    std::uint64_t generation = 0;
    List list;
    // When the folder was last read; refresh moves it back to force another read.
    Clock::time_point stamp;
};
std::mutex cache_lock;
std::map<std::string, Cached, std::less<>> cache;

struct View {
    // The generation of the user list this view was built from.
    std::uint64_t generation = 0;
    std::shared_ptr<const Lib> lib;
};
std::mutex view_lock;
std::map<std::string, View, std::less<>> views;

// Order counts as well as content, so both lists must be sorted the same way.
bool same(const std::vector<Saved>& a, const std::vector<Saved>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || !(a[i].preset == b[i].preset)) return false;
    return true;
}

// Only directories directly inside the kind's folder count as categories, which passes over the
// favourites file beside them. A preset that can't be read or parsed is left out without failing
// the rest.
std::vector<Saved> read_folder(const std::string& kind) {
    std::vector<Saved> out;
    const std::string_view effect = effect_name(kind);
    std::error_code ec;
    // A missing folder sets ec instead of throwing, the loop is skipped and the list comes out
    // empty.
    fs::directory_iterator it(presets::dir(kind), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_directory(e2)) continue;
        const std::string cat = it->path().filename().string();
        for (const auto& [name, path] : presets::list_in(it->path().string())) {
            if (fs::path(path).extension() != ".json") continue;
            const json::FileText text = json::read_file(path, json::preset_file_cap);
            if (!text.ok) continue;
            FxPreset p;
            if (!json::read_document(text.text, p).empty()) continue;
            if (p.fx.name() != effect) continue;
            // The file and folder names replace the ones stored in the JSON, so the preset always
            // agrees with its key, even after a file was moved by hand.
            p.name = name;
            p.cat = cat;
            out.push_back({cat + "/" + name, path, std::move(p)});
        }
    }
    // Presets with equal names in different categories keep the order in which they were read.
    std::stable_sort(out.begin(), out.end(),
                     [](const Saved& a, const Saved& b) {
                         return sound_library::lower(a.preset.name) < sound_library::lower(b.preset.name);
                     });
    return out;
}

// Both save and rename get the folder here, so the key rename checks for a clash is the one save
// will write.
std::string folder_of(std::string_view cat) {
    return presets::file_name(presets::trim(cat).empty() ? std::string_view("Other") : cat);
}

}  // namespace

const std::string& kind(std::string_view display_name) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<const std::string>, std::less<>> kinds;
    std::lock_guard g(lock);
    auto it = kinds.find(display_name);
    if (it == kinds.end())
        it = kinds.emplace(std::string(display_name),
                           std::make_unique<const std::string>(std::string(prefix) + std::string(display_name)))
                 .first;
    // Entries are never erased and the string sits behind its own pointer, so the reference stays
    // valid after the lock is released.
    return *it->second;
}

std::pair<List, std::uint64_t> list(const std::string& kind) {
    // Held through the folder read too, so callers arriving together share one scan.
    std::lock_guard g(cache_lock);
    const auto now = Clock::now();
    auto it = cache.find(kind);
    // With a stamp at 10.0 s, a call at 11.9 s gets the cached list and one at 12.0 s reads the
    // folder.
    if (it != cache.end() && (it->second.stamp > now || now - it->second.stamp < std::chrono::seconds(2)))
        return {it->second.list, it->second.generation};
    auto fresh = read_folder(kind);
    if (it == cache.end()) {
        Cached c{1, std::make_shared<const std::vector<Saved>>(std::move(fresh)), now};
        it = cache.emplace(kind, std::move(c)).first;
    } else {
        if (!same(*it->second.list, fresh)) {
            // A new list is made instead of changing the old one, which callers may still be
            // reading through their own pointer.
            it->second.list = std::make_shared<const std::vector<Saved>>(std::move(fresh));
            ++it->second.generation;
        }
        it->second.stamp = now;
    }
    return {it->second.list, it->second.generation};
}

void refresh(const std::string& kind) {
    std::lock_guard g(cache_lock);
    // Sixty seconds back is well past the two-second limit. The list and generation stay, so views
    // survive if the folder turns out unchanged.
    if (auto it = cache.find(kind); it != cache.end()) it->second.stamp = Clock::now() - std::chrono::seconds(60);
}

std::vector<Saved> factory(const std::string& kind) {
    std::vector<Saved> out;
    // Each effect kind lists its own factory presets.
    const std::string_view effect = effect_name(kind);
    for (const insert::EffectKind* k : insert::effect_kinds())
        if (effect == k->display && k->presets)
            for (insert::FactoryPreset& p : k->presets())
                out.push_back({"factory/" + p.category + "/" + p.name, {}, {p.name, p.category, std::move(p.settings)}});
    return out;
}

std::optional<Saved> find(const std::string& kind, std::string_view key) {
    if (key.empty()) return std::nullopt;
    // Holding the pointer keeps the list alive while another thread replaces the cached one.
    const List user = list(kind).first;
    for (const Saved& s : *user)
        if (s.key == key) return s;
    for (Saved& s : factory(kind))
        if (s.key == key) return std::move(s);
    return std::nullopt;
}

Result save(const std::string& kind, const FxPreset& preset) {
    const std::string folder = folder_of(preset.cat);
    const std::string file = presets::file_name(preset.name);
    const fs::path dir = fs::path(presets::dir(kind)) / folder;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return {{}, ec.message()};
    FxPreset copy = preset;
    // The stored names are the cleaned ones that form the key, not the caller's spelling.
    copy.name = file;
    copy.cat = folder;
    std::string text, error;
    if (!json::write_document(text, copy, true, &error)) return {{}, error};
    const json::Saved s = json::save_file((dir / (file + ".json")).string(), text);
    if (!s.error.empty()) return {{}, s.error};
    refresh(kind);
    return {folder + "/" + file, {}};
}

Result rename(const std::string& kind, std::string_view old_key, std::string_view name, std::string_view cat) {
    const auto old = find(kind, old_key);
    if (!old) return {{}, "preset not found"};
    FxPreset p = old->preset;
    p.name = std::string(name);
    p.cat = std::string(cat);
    const std::string target = folder_of(cat) + "/" + presets::file_name(name);
    // Keeping the same key is no clash: the save then simply overwrites the preset's own file.
    if (target != old_key && find(kind, target))
        return {{}, std::string(cat) + " already has a preset called " + std::string(name)};
    // Saving comes before removing, so a failed write leaves the old preset in place.
    Result r = save(kind, p);
    if (!r) return r;
    if (r.key != old_key) {
        // A factory preset has no path, so renaming one writes a user copy and deletes nothing.
        if (!old->path.empty()) {
            std::error_code ec;
            fs::remove(old->path, ec);
            sound_library::remove_empty_dir(fs::path(old->path).parent_path().string(), presets::dir(kind));
        }
        const auto favs = favourites(kind);
        if (std::find(favs.begin(), favs.end(), old_key) != favs.end()) {
            toggle_favourite(kind, old_key);
            toggle_favourite(kind, r.key);
        }
    }
    // The refresh inside save came before the old file was removed, and another thread may have
    // listed the folder in between.
    refresh(kind);
    return r;
}

std::vector<std::string> favourites(const std::string& kind) {
    std::vector<std::string> out;
    const json::FileText f = json::read_file((fs::path(presets::dir(kind)) / favourites_name).string(),
                                             json::list_file_cap);
    if (!f.ok) return out;
    std::size_t at = 0;
    // Takes both line endings and skips blank lines: "a\r\n\nb" gives "a" and "b". A last line
    // without a newline still counts.
    while (at < f.text.size()) {
        std::size_t end = f.text.find('\n', at);
        if (end == std::string::npos) end = f.text.size();
        std::string line = f.text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(std::move(line));
        at = end + 1;
    }
    return out;
}

std::optional<std::string> toggle_favourite(const std::string& kind, std::string_view key) {
    auto favs = favourites(kind);
    if (auto it = std::find(favs.begin(), favs.end(), key); it != favs.end())
        favs.erase(it);
    else
        favs.emplace_back(key);
    std::string text;
    for (const auto& k : favs) text += k + "\n";
    std::error_code ec;
    // The folder may not exist yet when a factory preset is marked before any preset was saved.
    fs::create_directories(presets::dir(kind), ec);
    if (ec) return ec.message();
    const json::Saved s = json::save_file((fs::path(presets::dir(kind)) / favourites_name).string(), text);
    if (!s.error.empty()) return s.error;
    return std::nullopt;
}

std::shared_ptr<const Lib> library(const std::string& kind) {
    // Named copies rather than a structured binding: the lambdas below capture them.
    const auto listed = list(kind);
    const List& user = listed.first;
    const std::uint64_t generation = listed.second;
    {
        // Locked only for the lookup and again for the store, so building one kind's view doesn't
        // hold up the others.
        std::lock_guard g(view_lock);
        if (auto it = views.find(kind); it != views.end() && it->second.generation == generation) return it->second.lib;
    }
    const auto made = factory(kind);
    auto lib = std::make_shared<Lib>();
    lib->kind = kind;
    static constexpr const char* first[] = {"Vocals", "Drums",     "Bass",     "Guitar", "Keys",
                                            "Synths", "Mix Bus",   "Mastering", "Creative", "Other"};
    auto has = [&](std::string_view cat) {
        for (const auto& s : *user)
            if (s.preset.cat == cat) return true;
        for (const auto& s : made)
            if (s.preset.cat == cat) return true;
        return false;
    };
    // Known categories come first in this fixed order, but only those in use; others follow in
    // order of appearance. Presets in "Zap" and "Drums" give "Drums", then "Zap".
    for (const char* c : first)
        if (has(c)) lib->categories.emplace_back(c);
    auto note = [&](const std::string& cat) {
        if (std::find(lib->categories.begin(), lib->categories.end(), cat) == lib->categories.end())
            lib->categories.push_back(cat);
    };
    for (const auto& s : *user) note(s.preset.cat);
    for (const auto& s : made) note(s.preset.cat);
    for (const auto& s : *user)
        lib->entries.push_back({s.key, s.preset.cat, s.preset.name, s.preset.fx.detail(), s.path});
    for (const auto& s : made)
        lib->entries.push_back({s.key, s.preset.cat, s.preset.name, s.preset.fx.detail(), std::nullopt});
    // Made const before it is shared, since several threads may read the same view.
    std::shared_ptr<const Lib> shared = std::move(lib);
    std::lock_guard g(view_lock);
    views[kind] = {generation, shared};
    return shared;
}

}  // namespace fx_presets
