/*
 * Turns questions about ROMs, bank files and user patches into string keys, and holds the readers
 * that take those keys apart on the workers. Builders and readers must agree on the
 * newline-separated layout, since the key is all a reader is given. Changes to user patches go the
 * same way: a change waits in a locked map under a job key, and the reader of that key carries it
 * out and renews the cached lists before its outcome appears.
 */
#include "ui/instruments/gear/checks.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "instruments/gear/banks.hpp"
#include "instruments/gear/library.hpp"
#include "instruments/gear/patch_library.hpp"

namespace ui::emu {

namespace {

// Undoes `key`: "2\na.rom" gives kind 2 and "a.rom". Text without digits reads as kind 0, and the
// clamp keeps the cast within 0..4.
std::pair<gear::Gear, std::string> split(const std::string& key) {
    const auto cut = key.find('\n');
    if (cut == std::string::npos || cut == 0) return {gear::Gear::Quillon, key};
    const int kind = std::clamp(std::atoi(key.substr(0, cut).c_str()), 0, 4);
    return {static_cast<gear::Gear>(kind), key.substr(cut + 1)};
}

}  // namespace

// Answers can be neither copied nor moved, so each is built in place, in the order of the fields
// of Checks.
Checks& checks() {
    // Made once and never destroyed: its worker may still be reading when
    // the program ends.
    static Checks* c = new Checks{Answers<std::string>(read_gear_rom), Answers<std::size_t>(read_banks),
                                  Answers<VirusRom>(read_virus_rom),
                                  Answers<std::shared_ptr<const gear::PatchLib>>(read_patch_list),
                                  Answers<std::shared_ptr<const patchlib::Lib>>(read_library),
                                  Answers<emu_lib::List>(read_user_patches), Answers<PatchOutcome>(run_patch_change)};
    return *c;
}

std::string key(std::uint8_t kind, const std::string& path) { return std::to_string(kind) + "\n" + path; }

std::string list_key(const gear::GearParams& p) {
    std::string k = key(static_cast<std::uint8_t>(p.gear), p.rom);
    for (const auto& f : p.files) k += "\n" + f;
    return k;
}

std::shared_ptr<const gear::PatchLib> read_patch_list(const std::string& key) {
    gear::GearParams p;
    std::size_t at = key.find('\n');
    if (at == std::string::npos) return std::make_shared<const gear::PatchLib>();
    p.gear = static_cast<gear::Gear>(std::clamp(std::atoi(key.substr(0, at).c_str()), 0, 4));
    std::vector<std::string> parts;
    // Pushes before testing for the end, so `parts` has at least one entry and front() is valid
    // even for an empty ROM path. "1\na.rom\nb.bin" gives ROM a.rom and one file, b.bin.
    for (std::size_t from = at + 1;;) {
        const std::size_t end = key.find('\n', from);
        parts.push_back(key.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    p.rom = parts.front();
    p.files.assign(parts.begin() + 1, parts.end());
    return gear::library(p);
}

std::string library_key(const std::string& word, const gear::GearParams& p) { return "g\n" + word + "\n" + list_key(p); }
std::string library_key(const std::string& word, const std::string& virus_rom) {
    return "k\n" + word + "\n" + virus_rom;
}

std::shared_ptr<const patchlib::Lib> read_library(const std::string& key) {
    const std::size_t a = key.find('\n');
    const std::size_t b = a == std::string::npos ? a : key.find('\n', a + 1);
    if (b == std::string::npos) return std::make_shared<const patchlib::Lib>();
    // Only the first two newlines are cut: after "g" and the word, the rest is a whole list key
    // with newlines of its own.
    const std::string word = key.substr(a + 1, b - a - 1), rest = key.substr(b + 1);
    if (key[0] == 'k') return emu_lib::library(word, rest, kestrin::factory_banks(kestrin::rom_info(rest)));
    const auto list = read_patch_list(rest);
    const std::string set = rest;
    return emu_lib::library(word, set, list ? emu_lib::factory_banks(*list) : std::vector<emu_lib::FactoryBank>{});
}

emu_lib::List read_user_patches(const std::string& word) { return emu_lib::list(word).first; }

std::optional<emu_lib::Saved> user_patch(const std::string& word, const std::string& key, std::function<void()> wake) {
    const auto list = checks().user_patches.find(word, std::move(wake));
    // A list still being read gives the same empty result as a missing patch; `wake` tells the
    // caller when to ask again.
    if (!list || !*list) return std::nullopt;
    for (const emu_lib::Saved& s : **list)
        if (s.key == key) return s;
    return std::nullopt;
}

std::string read_gear_rom(const std::string& key) {
    const auto [kind, path] = split(key);
    return gear::rom_ok(kind, path);
}

std::size_t read_banks(const std::string& key) {
    const auto [kind, path] = split(key);
    return gear::parse_bank_file(kind, path).size();
}

VirusRom read_virus_rom(const std::string& path) {
    VirusRom r{kestrin::rom_info(path), false};
    // is_ti is asked only when `info` holds a RomInfo; otherwise `ti` stays false.
    r.ti = std::holds_alternative<std::shared_ptr<const kestrin::RomInfo>>(r.info) && kestrin::is_ti(path);
    return r;
}

namespace {

std::mutex& jobs_lock() {
    static std::mutex m;
    return m;
}
std::map<std::string, PatchChange>& jobs() {
    static std::map<std::string, PatchChange> j;
    return j;
}

}  // namespace

std::string ask_patch_change(PatchChange change, std::function<void()> wake) {
    static std::uint64_t serial = 0;
    std::string job;
    {
        const std::lock_guard hold(jobs_lock());
        // A fresh serial makes each ask a new key, so two equal changes both run instead of the
        // second finding the first's answer.
        job = "job " + std::to_string(++serial);
        jobs()[job] = std::move(change);
    }
    // The change must be in the map by now, as the worker may look for it at once.
    checks().patch_changes.find(job, std::move(wake));
    return job;
}

PatchOutcome run_patch_change(const std::string& job) {
    PatchChange c;
    {
        const std::lock_guard hold(jobs_lock());
        auto it = jobs().find(job);
        if (it == jobs().end()) return PatchOutcome(std::in_place_index<1>, "the change was asked for twice");
        // Taken out under the lock but carried out after its release, so a new ask never waits for
        // the disk.
        c = std::move(it->second);
        jobs().erase(it);
    }
    PatchOutcome out;
    switch (c.op) {
        case PatchChange::Op::Save: out = emu_lib::save(c.word, c.patch); break;
        case PatchChange::Op::Rename: out = emu_lib::rename(c.word, c.key, c.name, c.cat); break;
        case PatchChange::Op::Remove:
            emu_lib::remove(c.word, c.path);
            // Both alternatives are strings, so the index tells them apart: 0 is success, 1 the
            // reason for a failure.
            out = PatchOutcome(std::in_place_index<0>, std::string());
            break;
    }
    emu_lib::refresh(c.word);
    // Runs before the return, because the outcome becomes visible only afterwards. Failed changes
    // renew the lists too.
    checks().user_patches.put(c.word, read_user_patches(c.word));
    checks().libraries.forget_all();
    return out;
}

void forget_rom(const std::string& path) {
    kestrin::forget(path);
    Checks& c = checks();
    c.virus_roms.forget(path);
    // The path does not tell which kind it was asked under, so the keys of kinds 0 to 4 are all
    // dropped.
    for (std::uint8_t k = 0; k < 5; ++k) {
        gear::forget_rom(static_cast<gear::Gear>(k), path);
        c.gear_roms.forget(key(k, path));
        c.banks.forget(key(k, path));
    }
}

}  // namespace ui::emu
