/*
 * Loads Tutora instruments in the background and shares them by key. request puts a slot in the
 * table and starts a detached thread; load fills the slot with a program or an error and then
 * marks it done. The table lock guards the map, while each slot has its own locks and atomics, so
 * decoding never holds up the table. forget and release_unused take slots out again.
 */
#include "instruments/tutora/cache.hpp"

#include <pthread.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include "instruments/common/presets.hpp"
#include "instruments/tutora/params.hpp"
#include "instruments/tutora/sources.hpp"
#include "soundfont/sf2.hpp"
#include "soundfont/sfz.hpp"

namespace tutora {

namespace {

struct Table {
    std::mutex lock;
    std::map<std::string, SlotRef> slots;
};

Table& table() {
    static Table t;
    return t;
}

// The recorded folders of recordings an instrument may name: only those in
// "My Instruments", where built instruments are written, may.
std::vector<std::filesystem::path> sample_folders_of(const std::filesystem::path& instrument) {
    if (!sfz::inside(my_instruments(), instrument)) return {};
    return recorded_sources();
}

void load(const std::string& path, std::uint16_t bank, std::uint16_t program, const SlotRef& slot) {
    // The two counters are stored separately and without ordering, so a reader may briefly see a
    // new count beside an old total; they suit a progress display only.
    auto progress = [&](std::uint64_t done, std::uint64_t total) {
        slot->done_count.store(done, std::memory_order_relaxed);
        slot->total_count.store(total, std::memory_order_relaxed);
    };
    std::optional<tutora_map::Program> read;
    std::string error;
    try {
        // An instrument reads files only inside its library folder: the
        // Tutora library when it lies there (libraries keep samples in a
        // sibling folder), else its own folder. One built from recordings
        // outside the library may also read the one recorded folder it
        // names.
        auto result = is_soundfont(path)
                          ? sf2::load(path, bank, program, progress, slot->cancel)
                          : sfz::load(path, progress, slot->cancel, library_folder(path), sample_folders_of(path));
        if (result)
            read = std::move(*result);
        else
            error = std::move(result.error);
    } catch (const std::exception& e) {
        // Out of memory while decoding, or a file system failure.
        error = std::string("the instrument could not be loaded: ") + e.what();
    }
    if (read) {
        tutora_map::Program::sanitize(*read);
        // The program is cleaned up before it is shared, and is const from here on, so readers can
        // use it without holding the lock.
        auto shared = std::make_shared<const tutora_map::Program>(std::move(*read));
        std::lock_guard g(slot->program_lock);
        slot->program = std::move(shared);
    } else {
        std::lock_guard g(slot->error_lock);
        slot->error = std::move(error);
    }
    // Set last, on success and failure alike. The release store pairs with the acquire load in
    // loading, so whoever sees done there also sees the result written before it.
    slot->done.store(true, std::memory_order_release);
}

// The caller must hold the table lock, and the iterator is dead afterwards. Cancelling comes first
// because erasing only gives up the table's reference: a running loader holds its own, so the slot
// outlives the entry until that thread ends.
void drop(std::map<std::string, SlotRef>::iterator it) {
    it->second->cancel.store(true);
    table().slots.erase(it);
}

}  // namespace

std::filesystem::path library_root() { return presets::music_dir() / presets::product_name / "Tutora"; }

std::filesystem::path library_folder(const std::filesystem::path& instrument) {
    const std::filesystem::path root = library_root();
    if (sfz::inside(root, instrument)) return root;
    return sfz::directory_of(instrument);
}

ProgramRef Slot::loaded() {
    std::lock_guard g(program_lock);
    return program;
}

std::string Slot::error_text() {
    std::lock_guard g(error_lock);
    return error.value_or(std::string{});
}

// Matches the extension ".sf2" with the letters in either case: "Piano.SF2" passes, while ".sfz"
// fails on its last character.
bool is_soundfont(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext.size() != 4) return false;
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return ext[0] == '.' && low(ext[1]) == 's' && low(ext[2]) == 'f' && ext[3] == '2';
}

// Returns at once, usually before the sound is loaded. Equal keys share one slot, including one
// whose load failed, so a failed instrument is not tried again until its slot has been dropped.
SlotRef request(const TutoraParams& settings) {
    if (settings.path.empty()) return nullptr;
    const std::string key = settings.key();
    Table& t = table();
    std::lock_guard g(t.lock);
    if (auto it = t.slots.find(key); it != t.slots.end()) return it->second;
    auto slot = std::make_shared<Slot>();
    t.slots.emplace(key, slot);
    try {
        // The thread is detached and may outlive the settings, so it captures copies and its own
        // reference to the slot.
        std::thread([path = settings.path, bank = settings.bank, program = settings.program, slot]() mutable {
            pthread_setname_np(pthread_self(), "tutora-load");
            load(path, bank, program, slot);
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the slot stays loading and the instrument silent.
    }
    return slot;
}

void forget(const std::string& key) {
    Table& t = table();
    std::lock_guard g(t.lock);
    if (auto it = t.slots.find(key); it != t.slots.end()) drop(it);
}

void release_unused(const std::vector<std::string>& keys) {
    Table& t = table();
    std::lock_guard g(t.lock);
    for (auto it = t.slots.begin(); it != t.slots.end();) {
        const bool wanted = std::find(keys.begin(), keys.end(), it->first) != keys.end();
        // A count of 1 means that only the table holds the slot. A loader's reference counts too,
        // so a slot still being loaded stays. New references are handed out by request under this
        // same lock, so none can appear between the test and the drop.
        if (wanted || it->second.use_count() > 1) {
            ++it;
            continue;
        }
        // Taken before the drop, which invalidates the current iterator.
        auto next = std::next(it);
        drop(it);
        it = next;
    }
}

std::uint64_t memory_used() {
    Table& t = table();
    std::lock_guard g(t.lock);
    std::uint64_t bytes = 0;
    for (auto& [key, slot] : t.slots) {
        // Lock order is table first, then slot. load takes the slot's lock without the table's, so
        // the two cannot block each other.
        std::lock_guard p(slot->program_lock);
        if (!slot->program) continue;
        for (const auto& sample : slot->program->samples)
            if (sample)
                for (const auto& ch : sample->channels) bytes += 2 * static_cast<std::uint64_t>(ch.size());
    }
    return bytes;
}

bool loading() {
    Table& t = table();
    std::lock_guard g(t.lock);
    // A failed slot counts as done; an empty table gives false.
    return std::any_of(t.slots.begin(), t.slots.end(), [](const auto& e) { return !e.second->done.load(std::memory_order_acquire); });
}

}  // namespace tutora
