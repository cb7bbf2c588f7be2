// Answers about files that take a disk read (is this ROM usable, how many
// patches does this bank file hold), found on a worker thread of their own
// and kept per key. The frame asks with `find`, which never waits: the first
// ask of a key queues its read and answers "not yet"; a later frame finds the
// answer. The worker calls the wake function given with the ask when an
// answer arrives, so an idle window draws again.
//
// `find`, `forget` and `clear` from any thread but the audio thread (the GUI
// thread in practice); the reader runs on the worker only. `wait` blocks
// and is for callers off the GUI thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "instruments/common/patchlib.hpp"
#include "instruments/gear/patchlib.hpp"
#include "instruments/gear/user_patches.hpp"
#include "kestrin/rom_info.hpp"

namespace ui::emu {

template <class V>
class Answers {
public:
    using Read = std::function<V(const std::string& key)>;

    explicit Answers(Read read) : read_(std::move(read)) {}
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;
    ~Answers() {
        {
            const std::lock_guard hold(lock_);
            stopping_ = true;
        }
        asked_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    // The answer for `key`, or null while it is being found (the first ask
    // queues the read; `wake` is called from the worker once it is in).
    std::shared_ptr<const V> find(const std::string& key, std::function<void()> wake = {}) {
        const std::lock_guard hold(lock_);
        if (auto it = known_.find(key); it != known_.end()) return it->second;
        if (reading_ == key) {
            if (!reading_wake_) reading_wake_ = std::move(wake);
        } else if (!queued_.count(key)) {
            queued_.insert({key, std::move(wake)});
            order_.push_back(key);
            if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
            asked_.notify_all();
        }
        return nullptr;
    }

    // Drops the answer for `key` (its file changed): the next ask reads again.
    void forget(const std::string& key) {
        const std::lock_guard hold(lock_);
        known_.erase(key);
        if (reading_ == key) stale_ = true;
    }

    // Gives `key` the answer `value` found by whoever changed what it is
    // about, so that no frame finds the key without one in between; a read
    // of it under way is not kept (it is made again).
    void put(const std::string& key, V value) {
        const std::lock_guard hold(lock_);
        known_[key] = std::make_shared<const V>(std::move(value));
        if (reading_ == key) stale_ = true;
    }

    // Drops every answer and sets the reader of the answers to come.
    void clear(Read read) {
        const std::lock_guard hold(lock_);
        known_.clear();
        read_ = std::move(read);
        if (!reading_.empty()) stale_ = true;
    }

    // Drops every answer but keeps the reader (the files behind them changed).
    void forget_all() {
        const std::lock_guard hold(lock_);
        known_.clear();
        if (!reading_.empty()) stale_ = true;
    }

    // True while any read is queued or under way.
    bool busy() {
        const std::lock_guard hold(lock_);
        return !order_.empty() || !reading_.empty();
    }

    // Waits for the answer for `key`, asking for it when needed.
    std::shared_ptr<const V> wait(const std::string& key) {
        std::unique_lock hold(lock_);
        for (;;) {
            if (auto it = known_.find(key); it != known_.end()) return it->second;
            if (!queued_.count(key) && reading_ != key) {
                queued_.insert({key, {}});
                order_.push_back(key);
                if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
                asked_.notify_all();
            }
            answered_.wait(hold);
        }
    }

private:
    void run() {
        std::unique_lock hold(lock_);
        for (;;) {
            asked_.wait(hold, [&] { return stopping_ || !order_.empty(); });
            if (stopping_) return;
            const std::string key = std::move(order_.front());
            order_.pop_front();
            reading_wake_ = std::move(queued_[key]);
            queued_.erase(key);
            reading_ = key;
            stale_ = false;
            const Read read = read_;
            hold.unlock();
            auto answer = std::make_shared<const V>(read(key));
            hold.lock();
            reading_.clear();
            std::function<void()> wake = std::move(reading_wake_);
            reading_wake_ = {};
            // an answer read before its file changed is not kept
            if (!stale_) known_[key] = std::move(answer);
            else if (!queued_.count(key)) {
                queued_.insert({key, std::move(wake)});
                order_.push_back(key);
                wake = {};
            }
            answered_.notify_all();
            if (wake) {
                hold.unlock();
                wake();
                hold.lock();
            }
        }
    }

    std::mutex lock_;
    std::condition_variable asked_, answered_;
    Read read_;
    std::map<std::string, std::shared_ptr<const V>> known_;
    std::map<std::string, std::function<void()>> queued_;
    std::deque<std::string> order_;
    std::string reading_;  // the key being read, empty when none
    std::function<void()> reading_wake_;
    bool stale_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

// A Virus ROM as the editor needs it: what it holds and whether it is a TI's.
struct VirusRom {
    kestrin::RomResult info;
    bool ti = false;
};

// A change to the user's patches of a kind, made on the checks' worker.
struct PatchChange {
    enum class Op : std::uint8_t { Save, Rename, Remove };
    Op op = Op::Save;
    std::string word;          // the kind's word
    emu_lib::UserPatch patch;  // Save: the patch
    std::string key, name, cat;  // Rename: the patch's key, its new name and category
    std::string path;          // Remove: the patch's file
};
// The patch's new key (empty after a removal), or why it could not be done.
using PatchOutcome = std::variant<std::string, std::string>;

// The application's answers: a library emulator's word on a ROM and the
// number of banks in a bank file (keys from `key`), and the Virus ROMs (keys
// are their paths).
struct Checks {
    Answers<std::string> gear_roms;
    Answers<std::size_t> banks;
    Answers<VirusRom> virus_roms;
    Answers<std::shared_ptr<const gear::PatchLib>> patch_lists;  // keys from `list_key`
    // What the patch browsers list: the user patches found when first asked,
    // then the factory programs (keys from `library_key`).
    Answers<std::shared_ptr<const patchlib::Lib>> libraries;
    // The user's patches of a kind (keys are the kinds' words), as the
    // browsers listed them: what a pick loads.
    Answers<emu_lib::List> user_patches;
    // The outcomes of changes to the user's patches (keys from `ask_patch_change`).
    Answers<PatchOutcome> patch_changes;
};
Checks& checks();
std::string key(std::uint8_t kind, const std::string& path);
// The key of a record's patch list: its kind, ROM and bank files.
std::string list_key(const gear::GearParams& p);

// The key of the patch library of a library emulator's record (`word`: its
// display name), or of a Virus ROM (`word`: "Kestrin" or "KesTIrin").
std::string library_key(const std::string& word, const gear::GearParams& p);
std::string library_key(const std::string& word, const std::string& virus_rom);

// The readers of the answers: the emulator asked, the bank file parsed, the
// Virus ROM examined.
std::string read_gear_rom(const std::string& key);
std::size_t read_banks(const std::string& key);
VirusRom read_virus_rom(const std::string& path);
std::shared_ptr<const gear::PatchLib> read_patch_list(const std::string& key);
std::shared_ptr<const patchlib::Lib> read_library(const std::string& key);
emu_lib::List read_user_patches(const std::string& word);
// The user patch under `key` among those read for `word`; none while they
// are being read or when there is none.
std::optional<emu_lib::Saved> user_patch(const std::string& word, const std::string& key, std::function<void()> wake);

// Queues a change of the user's patches: the key its outcome comes under
// in `patch_changes`, where `wake` is called once it is in. Once made, the
// kind's user patches are read again before the outcome is given (so a
// frame that finds the outcome finds the patch under its new key), and
// every patch library is read again when next asked for.
std::string ask_patch_change(PatchChange change, std::function<void()> wake);
PatchOutcome run_patch_change(const std::string& job);

// A ROM file at `path` was written anew: every answer about it is dropped.
void forget_rom(const std::string& path);

}  // namespace ui::emu
