/*
 * Finds the kits on disk, keeps them as one sorted list in memory, and writes new user kits. The
 * list is filled by library on first use and dropped by refresh, both under one lock; a successful
 * save ends with refresh so that the new kit shows up. Saving builds the whole kit in a temporary
 * sibling folder and swaps it in by renaming. The patchlib functions turn the sorted list into the
 * form a library browser shows.
 */
#include "instruments/padmora/kits.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "instruments/common/sound_library.hpp"
#include "json/file.hpp"

namespace kit_presets {

namespace fs = std::filesystem;

namespace {

// The order is the sort order of the kit list, so moving an entry moves its kits. The size in the
// type has to follow the number of names.
constexpr std::array<std::string_view, 29> CATEGORIES{
    "Boom Bap",        "East Coast",  "West Coast",   "Dirty South",     "Crunk",          "Trap",
    "R&B / Slow Jams", "Drum & Bass", "Lo-Fi",        "Live / Acoustic", "Percussion",     "Orchestral Hits",
    "Sound FX",        "Vinyl & Scratch", "Vocals & Shouts", "Bass Hits", "Cymbals",      "Vintage Machines",
    "Club & House",    "Heavy Hitters", "Live Room",  "Sub & 808",       "Distorted",      "Hybrid",
    "8-Bit",           "Beatbox",     "Hand Percussion", "FX & Stabs",   "User"};

// A category outside the table gets 29, one past "User" at 28, and so sorts after every known one.
// The "Other" that parse_kit gives factory kits without a category is such a case.
std::size_t category_place(const std::string& c) {
    for (std::size_t i = 0; i < CATEGORIES.size(); ++i)
        if (CATEGORIES[i] == c) return i;
    return CATEGORIES.size();
}

// Guards CACHE. It is not recursive, so code holding it must not call library or refresh.
std::mutex CACHE_LOCK;
std::optional<std::vector<KitPreset>> CACHE;

fs::path home_or_here() {
    const char* home = std::getenv("HOME");
    return home ? fs::path(home) : fs::path();
}

}  // namespace

// /opt/app/bin/prog leads to /opt/app/Resources/Kits. readlink adds no terminating zero, so the
// string is built from the returned length. When the link cannot be read the path becomes the
// relative Resources/Kits.
fs::path factory_dir() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    const fs::path exe = n > 0 ? fs::path(std::string(buf, static_cast<std::size_t>(n))) : fs::path();
    return exe.parent_path().parent_path() / "Resources" / "Kits";
}

fs::path user_dir() { return home_or_here() / "Music" / "Tundrel Studio Pro" / "Kits"; }

std::vector<KitPreset> read_kits_in(const fs::path& folder, bool factory) {
    std::vector<KitPreset> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // The error-code forms keep the scan from throwing. A failed open or step ends the loop, and
    // the kits found until then are returned.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_directory(e2) || !fs::is_regular_file(it->path() / "kit.json", e2)) continue;
        KitRead r = read_kit(it->path(), factory);
        for (const auto& line : r.refused) std::fprintf(stderr, "%s\n", line.c_str());
        if (r.kit) out.push_back(std::move(*r.kit));
    }
    return out;
}

// The last test makes a factory kit come before a user kit of equal category and lower-cased name;
// kits equal in all of this keep their order.
void sort_kits(std::vector<KitPreset>& kits) {
    std::stable_sort(kits.begin(), kits.end(), [](const KitPreset& a, const KitPreset& b) {
        const std::size_t pa = category_place(a.category), pb = category_place(b.category);
        if (pa != pb) return pa < pb;
        if (a.category != b.category) return a.category < b.category;
        const std::string la = sound_library::lower(a.name), lb = sound_library::lower(b.name);
        if (la != lb) return la < lb;
        return a.factory && !b.factory;
    });
}

std::vector<KitPreset> library() {
    // Held while the folders are read, so a second caller waits and then finds the list filled.
    // The copy is made before the lock is released.
    std::lock_guard lock(CACHE_LOCK);
    if (!CACHE) {
        std::vector<KitPreset> kits = read_kits_in(factory_dir(), true);
        std::vector<KitPreset> mine = read_kits_in(user_dir(), false);
        kits.insert(kits.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
        sort_kits(kits);
        CACHE = std::move(kits);
    }
    return *CACHE;
}

void refresh() {
    std::lock_guard lock(CACHE_LOCK);
    CACHE.reset();
}

std::variant<fs::path, std::string> save_user_kit(const std::string& name, const std::vector<SavePad>& pads) {
    const std::string safe = safe_component(name);
    const fs::path dir = user_dir();
    const fs::path target = dir / safe;
    // Both helper folders sit beside the target, so the later renames stay within one parent
    // folder.
    const fs::path temp = dir / ("." + safe + ".saving");
    const fs::path old = dir / ("." + safe + ".old");
    std::error_code ec;
    fs::remove_all(temp, ec);
    // A failed clean-up is not reported by itself; only the result of creating the folder decides.
    ec.clear();
    fs::create_directories(temp, ec);
    if (ec) return temp.string() + ": " + ec.message();
    auto fail = [&](std::string message) {
        std::error_code ignored;
        fs::remove_all(temp, ignored);
        return message;
    };

    std::vector<PadFile> written;
    bool used[128] = {};
    for (const auto& [note, sample, pad] : pads) {
        // Unique notes also keep the sample files apart, since each file name starts with its
        // note.
        if (note >= 128 || used[note]) return fail("note " + std::to_string(note) + " is used twice or out of range");
        used[note] = true;
        std::string ext = sample.extension().string();
        ext = ext.empty() ? "wav" : sound_library::lower(ext.substr(1));
        std::string base = trim_space(pad.name);
        if (base.empty()) base = "Pad " + std::to_string(note);
        // Note 36 named "Kick/Low" with a sample "a.WAV" is stored as "36 Kick-Low.wav". The pad
        // keeps its own name in kit.json.
        const std::string file = std::to_string(note) + " " + safe_component(base) + "." + ext;
        // The samples may belong to the very kit being replaced, so all copies are made before
        // that kit is moved.
        fs::copy_file(sample, temp / file, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail(sample.string() + ": " + ec.message());
        written.push_back({note, file, pad.name, pad.gain_db, pad.pan, pad.tune, pad.decay,
                            static_cast<std::uint8_t>(pad.choke > 8 ? 0 : pad.choke), pad.reverse});
    }
    std::stable_sort(written.begin(), written.end(), [](const PadFile& a, const PadFile& b) { return a.note < b.note; });
    // Through a temporary name moved over "kit.json".
    const json::Saved saved = json::save_file((temp / "kit.json").string(), kit_text(trim_space(name), "User", written));
    if (!saved.error.empty()) return fail(saved.error);

    // The old kit steps aside until the new one has taken its name, and
    // comes back when that fails.
    fs::remove_all(old, ec);
    ec.clear();
    const bool had_old = fs::exists(target, ec);
    // A rename cannot replace a folder that has content, hence the step aside.
    if (had_old) {
        fs::rename(target, old, ec);
        if (ec) return fail(target.string() + ": " + ec.message());
    }
    fs::rename(temp, target, ec);
    if (ec) {
        const std::string message = target.string() + ": " + ec.message();
        std::error_code back;
        if (had_old) fs::rename(old, target, back);
        return fail(message);
    }
    // The save has already succeeded here, so a failure to remove the old kit is not reported.
    if (had_old) fs::remove_all(old, ec);
    refresh();
    return target;
}

}  // namespace kit_presets

namespace patchlib {

std::string kit_key(const std::string& category, const std::string& name) { return category + "/" + name; }

Lib kits_of(const std::vector<kit_presets::KitPreset>& kits) {
    Lib lib;
    lib.kind = "Padmora";
    for (const auto& k : kits) {
        // A linear search keeps the categories unique and in order of first appearance.
        if (std::find(lib.categories.begin(), lib.categories.end(), k.category) == lib.categories.end())
            lib.categories.push_back(k.category);
        Entry e;
        e.key = kit_key(k.category, k.name);
        e.category = k.category;
        e.name = k.name;
        e.detail = std::to_string(k.pads.size()) + " pads";
        if (!k.factory) e.file = k.folder.string();
        lib.entries.push_back(std::move(e));
    }
    if (std::find(lib.categories.begin(), lib.categories.end(), "User") == lib.categories.end())
        lib.categories.push_back("User");
    return lib;
}

Lib kits() { return kits_of(kit_presets::library()); }

}  // namespace patchlib
