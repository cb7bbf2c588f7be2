/*
 * Turns a gear kind into a bound function table, and a ROM path into a yes or a sentence saying
 * why not. `load` runs `load_from` under one lock and keeps what it returns, while `loaded` looks
 * into the same map without waiting. `rom_ok` keeps its answers under a second lock and goes
 * through `load` when the library has to be asked. The Starwell needs one extra step during
 * loading: its flash path is handed over before the rest of its functions are bound.
 */
#include "instruments/gear/library.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace gear {

namespace {

namespace fs = std::filesystem;

// Guards `chosen_path`, which one thread may replace while another is loading.
std::mutex path_lock;
std::string chosen_path;

std::string program_path() {
    {
        std::lock_guard g(path_lock);
        if (!chosen_path.empty()) return chosen_path;
    }
    char buf[4096];
    // readlink writes no closing NUL, so the string is built from the returned length. On failure
    // the empty result gives no candidate paths, and the load ends with the "missing from the app"
    // sentence.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool is_file(const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Binds one symbol into a pointer of the function's own type.
template <class F>
bool bind(void* handle, F& out, const char* name, std::string& error, const char* file) {
    void* s = ::dlsym(handle, name);
    if (!s) {
        error = std::string(name) + " missing in " + file;
        return false;
    }
    // dlsym knows nothing of signatures: the pointer type in `Lib` has to match the library's C
    // function exactly, or calls through it are undefined.
    out = reinterpret_cast<F>(s);
    return true;
}

}  // namespace

// An empty path brings back the running program's own, as `program_path` takes empty for not
// chosen. Kinds that `load` has already answered for are not loaded again.
void use_program_path(std::string path) {
    std::lock_guard g(path_lock);
    chosen_path = std::move(path);
}

std::string starwell_programs_file() {
    // Beside the Starwell's ROMs, where the library's standalone mode keeps it too.
    const char* home = std::getenv("HOME");
    return (fs::path(home ? home : "") / "Music/Tundrel Studio Pro" / "Starwell" / "programs.flash").string();
}

bool move_earlier_starwell_flash() {
    // Earlier versions kept the file in the data folder ($XDG_DATA_HOME, else
    // ~/.local/share, under tundrel-studio-pro/Starwell).
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    fs::path base;
    // A relative XDG_DATA_HOME counts as unset and falls through to HOME.
    if (xdg && *xdg == '/') base = fs::path(xdg) / "tundrel-studio-pro";
    else if (home && *home) base = fs::path(home) / ".local/share/tundrel-studio-pro";
    else return false;
    const fs::path old = base / "Starwell" / "programs.flash";
    const fs::path now = starwell_programs_file();
    std::error_code ec;
    if (fs::exists(now, ec) || !fs::is_regular_file(old, ec)) return false;
    // A failure here is not looked at by itself: `ec` is set anew by the rename, which fails too
    // when the folder is not there.
    fs::create_directories(now.parent_path(), ec);
    fs::rename(old, now, ec);
    if (!ec) return true;
    // another file system: a copy, the old file kept
    ec.clear();
    return fs::copy_file(old, now, ec) && !ec;
}

// For "/opt/app/bin/studio" the folders are "/opt/app/bin/../lib/tundrel-studio-pro",
// "/opt/app/bin" and "/opt/app". Only the folders are checked here; whether the library file is in
// them is left to `load_from`.
std::vector<std::string> candidate_paths(Gear kind, const std::string& program) {
    std::vector<std::string> out;
    if (program.empty()) return out;
    const char* file = info(kind).library;
    const fs::path d = fs::path(program).parent_path();
    std::vector<fs::path> folders{d / ".." / "lib" / "tundrel-studio-pro", d};
    // The root folder has no parent: the program's folder is not looked in twice.
    if (d.has_relative_path()) folders.push_back(d.parent_path());
    // A bare program name has an empty parent path, which is passed over here.
    for (const fs::path& folder : folders)
        if (!folder.empty() && is_dir(folder)) out.push_back((folder / file).string());
    return out;
}

LoadResult load_from(Gear kind, const std::string& program) {
    const char* file = info(kind).library;
    std::string path;
    for (const std::string& c : candidate_paths(kind, program))
        if (is_file(c)) {
            path = c;
            // The first file found decides: when it cannot be opened or bound, the later folders
            // are not tried.
            break;
        }
    if (path.empty()) return std::string(file) + " is missing from the app";
    // RTLD_NOW makes unresolved functions fail here and not at a later call from the audio thread.
    // RTLD_LOCAL keeps the libraries apart, as they export the same "qx_" names.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = ::dlerror();
        return std::string(e ? e : "The library could not be opened");
    }
    Lib lib;
    std::string error;
    auto fail = [&]() -> LoadResult {
        // The library stays open: the outcome is kept and never tried again.
        return error;
    };
    if (kind == Gear::Starwell) {
        // The flash file's folder is made before the library is asked for its setter.
        const std::string flash = starwell_programs_file();
        std::error_code ec;
        fs::create_directories(fs::path(flash).parent_path(), ec);
        void (*set_flash)(const char*) = nullptr;
        if (!bind(h, set_flash, "sn_set_flash_file", error, file)) return fail();
        // Runs before the setter, so that the library is given a path where the moved file already
        // lies, and after the bind, so that a library without the setter leaves the old file in
        // place.
        move_earlier_starwell_flash();
        if (flash.find('\0') == std::string::npos) set_flash(flash.c_str());
    }
    if (kind == Gear::Kd7521) {
        auto& p = lib.presets;
        if (!bind(h, p.open, "kd_presets_open", error, file) || !bind(h, p.close, "kd_presets_close", error, file) ||
            !bind(h, p.banks, "kd_presets_banks", error, file) || !bind(h, p.count, "kd_presets_count", error, file) ||
            !bind(h, p.messages, "kd_presets_messages", error, file) ||
            !bind(h, p.message, "kd_presets_message", error, file))
            return fail();
        // Set after all six functions are bound; a single missing one fails the whole load, not
        // just the presets.
        lib.has_presets = true;
    }
    if (!bind(h, lib.create, "qx_create", error, file) || !bind(h, lib.destroy, "qx_destroy", error, file) ||
        !bind(h, lib.rom_valid, "qx_rom_valid", error, file) || !bind(h, lib.midi, "qx_midi", error, file) ||
        !bind(h, lib.sysex, "qx_sysex", error, file) || !bind(h, lib.process, "qx_process", error, file) ||
        !bind(h, lib.take_sysex, "qx_take_sysex", error, file))
        return fail();
    if (kind == Gear::Kd7521 && !bind(h, lib.rom_from_midi, "kd_rom_from_midi", error, file)) return fail();
    if (kind == Gear::Starwell) {
        auto& p = lib.panel;
        if (!bind(h, p.ready, "sn_ready", error, file) || !bind(h, p.screen, "sn_screen", error, file) ||
            !bind(h, p.button, "sn_button", error, file) || !bind(h, p.encoder, "sn_encoder", error, file) ||
            !bind(h, p.leds, "sn_leds", error, file))
            return fail();
        lib.has_panel = true;
    }
    // Never freed: callers keep plain references for as long as they like.
    static std::mutex kept_lock;
    // Each table has its own allocation, so a growing vector does not move the tables that callers
    // point to.
    static std::vector<std::unique_ptr<Lib>> kept;
    std::lock_guard g(kept_lock);
    kept.push_back(std::make_unique<Lib>(lib));
    return static_cast<const Lib*>(kept.back().get());
}

namespace {
struct Loaded {
    std::mutex lock;
    std::map<Gear, LoadResult> libs;
};
Loaded& loaded_libs() {
    static Loaded l;
    return l;
}
}  // namespace

LoadResult load(Gear kind) {
    Loaded& l = loaded_libs();
    // Held through the whole load, so two threads cannot open the same kind twice; a load of
    // another kind waits as well.
    std::lock_guard g(l.lock);
    if (auto it = l.libs.find(kind); it != l.libs.end()) return it->second;
    LoadResult r = load_from(kind, program_path());
    l.libs.emplace(kind, r);
    return r;
}

const Lib* loaded(Gear kind) {
    Loaded& l = loaded_libs();
    // A null answer can therefore mean that the lock was busy for a moment, even for a kind that
    // is bound.
    std::unique_lock g(l.lock, std::try_to_lock);
    if (!g) return nullptr;
    const auto it = l.libs.find(kind);
    if (it == l.libs.end()) return nullptr;
    const Lib* const* lib = std::get_if<const Lib*>(&it->second);
    return lib ? *lib : nullptr;
}

std::string kd_rom_from_midi(const LoadResult& lib, const std::vector<std::string>& paths, const std::string& out) {
    if (const auto* e = std::get_if<std::string>(&lib)) return *e;
    const Lib* l = std::get<const Lib*>(lib);
    if (!l || !l->rom_from_midi) return "This build cannot read JP-8000 update files";
    // A Linux path is bytes: it is passed as it is, so that it names the same file.
    std::vector<const char*> ptrs;
    // The pointers lead into the strings of `paths`, which outlive the call.
    for (const std::string& p : paths)
        if (p.find('\0') == std::string::npos) ptrs.push_back(p.c_str());
    if (out.find('\0') != std::string::npos) return "Bad path";
    if (l->rom_from_midi(ptrs.data(), static_cast<int>(ptrs.size()), out.c_str()) != 1)
        return "Those are not all eight files of Roland's JP-8000 OS 1.05 update. Put the eight .mid files in one "
               "folder and choose one of them";
    return {};
}

std::string kd_rom_from_midi(const std::vector<std::string>& paths, const std::string& out) {
    return kd_rom_from_midi(load(Gear::Kd7521), paths, out);
}

namespace {

// The emulators' answers so far; never destroyed, as a worker may ask while
// the program ends.
struct RomAnswers {
    std::mutex lock;
    std::map<std::pair<Gear, std::string>, RomCheck> known;
    // Counts the `forget_rom` calls for each key. Entries stay, so that a check still running can
    // notice a call made meanwhile.
    std::map<std::pair<Gear, std::string>, unsigned> forgotten;
};
RomAnswers& rom_answers() {
    static RomAnswers* a = new RomAnswers;
    return *a;
}

}  // namespace

// The check itself runs without the lock, so a slow one does not hold up other ROMs. If it starts
// at count 0 and `forget_rom` raises the count to 1 before it ends, its answer is returned but not
// kept, and the next call checks again.
RomCheck rom_ok(Gear kind, const std::string& rom) {
    RomAnswers& a = rom_answers();
    const auto key = std::make_pair(kind, rom);
    unsigned generation = 0;
    {
        std::lock_guard g(a.lock);
        if (auto it = a.known.find(key); it != a.known.end()) return it->second;
        generation = a.forgotten[key];
    }
    RomCheck r = [&]() -> RomCheck {
        if (rom.empty()) return "No ROM chosen";
        if (!is_file(rom)) return "ROM not found: " + rom;
        const LoadResult lib = load(kind);
        if (const auto* e = std::get_if<std::string>(&lib)) return *e;
        if (rom.find('\0') != std::string::npos) return "Bad path";
        if (std::get<const Lib*>(lib)->rom_valid(rom.c_str())) return {};
        return std::string("Not ") + info(kind).rom_kind;
    }();
    std::lock_guard g(a.lock);
    // an answer read while the file was replaced is not kept
    if (a.forgotten[key] == generation) a.known[key] = r;
    return r;
}

void forget_rom(Gear kind, const std::string& rom) {
    RomAnswers& a = rom_answers();
    const auto key = std::make_pair(kind, rom);
    std::lock_guard g(a.lock);
    a.known.erase(key);
    // Erasing alone would not be enough: a check already under way would put its old answer back.
    ++a.forgotten[key];
}

}  // namespace gear
