/*
 * Turns the saved user patches of a kind and the names in its factory banks into one list of
 * entries with filter categories. User entries come first, then the programs bank by bank, keyed
 * by a unique bank label and a zero-based index, so a key can be split and its label resolved to a
 * bank again. Finished lists are kept per kind and bank set, and reused while both the user
 * version and the banks still match.
 */
#include "instruments/gear/patch_library.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>

#include "instruments/gear/user_patches.hpp"

namespace emu_lib {

namespace {

// The test for a string of nothing but blanks must come first, because substr from npos would
// throw.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

std::string three_digits(std::size_t n) {
    char b[24];
    std::snprintf(b, sizeof b, "%03zu", n);
    return b;
}

void add_once(std::vector<std::string>& list, const std::string& s) {
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
}

// The version and the banks are compared on lookup. A list that gets replaced lives on for as long
// as a caller holds it.
struct Built {
    std::uint64_t version = 0;
    std::vector<FactoryBank> banks;  // the banks it was built from
    std::shared_ptr<const patchlib::Lib> lib;
};
std::mutex LIBRARY_LOCK;
// Call with LIBRARY_LOCK held. The map is never destroyed, so it stays usable while other statics
// are torn down at exit.
std::map<std::string, Built>& built() {
    static auto* m = new std::map<std::string, Built>;
    return *m;
}

}  // namespace

const std::vector<std::string>& categories() {
    static const std::vector<std::string> C{"Bass", "Lead",     "Pad", "Keys",  "Pluck", "Strings", "Brass",
                                            "Bells", "Arp", "Sequence", "FX", "Drums", "Other"};
    return C;
}

std::vector<FactoryBank> factory_banks(const gear::PatchLib& list) {
    std::vector<FactoryBank> out;
    for (const auto& b : list.banks) {
        FactoryBank f{b.name, {}};
        for (const auto& p : b.patches) f.programs.push_back(p.name);
        out.push_back(std::move(f));
    }
    return out;
}

// Each label is checked against the labels already given, not just the names: "A", "A", "A (2)"
// become "A", "A (2)", "A (2) (2)".
std::vector<std::string> bank_cats(const std::vector<std::string>& names) {
    std::vector<std::string> labels;
    for (const std::string& n : names) {
        std::string label = n;
        for (int k = 2; std::find(labels.begin(), labels.end(), label) != labels.end(); ++k)
            label = n + " (" + std::to_string(k) + ")";
        labels.push_back(label);
    }
    return labels;
}

// Labels depend on order, so `names` must be in the order the keys were made from.
std::optional<std::size_t> bank_index(const std::vector<std::string>& names, std::string_view label) {
    const auto labels = bank_cats(names);
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == label) return i;
    return std::nullopt;
}

std::optional<std::pair<std::string, std::uint32_t>> parse_factory(std::string_view key) {
    if (key.substr(0, 2) != "f/") return std::nullopt;
    key.remove_prefix(2);
    // Split at the last slash, since a bank label may contain slashes itself: "f/A/B/12" gives
    // "A/B" and 12.
    const auto slash = key.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view number = key.substr(slash + 1);
    // from_chars takes no plus sign, so a single one is dropped here; "++5" is still refused.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    if (number.empty() || number.front() == '+' || number.front() == '-') return std::nullopt;
    std::uint32_t program = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), program);
    // Refuses an overflowing number and trailing characters such as "12a". Whether the bank has
    // such a program is left to the caller.
    if (r.ec != std::errc() || r.ptr != number.data() + number.size()) return std::nullopt;
    return std::make_pair(std::string(key.substr(0, slash)), program);
}

std::shared_ptr<const patchlib::Lib> library(const std::string& kind, const std::string& bank_set,
                                             const std::vector<FactoryBank>& banks) {
    const auto [users, version] = list(kind);
    const std::string key = kind + "|" + bank_set;
    {
        const std::lock_guard hold(LIBRARY_LOCK);
        if (auto it = built().find(key);
            it != built().end() && it->second.version == version && it->second.banks == banks)
            return it->second.lib;
    }
    auto lib = std::make_shared<patchlib::Lib>();
    lib->kind = kind;
    // The categories in use come in their fixed order; the loop after this one appends those
    // outside the fixed set as they turn up.
    for (const std::string& c : categories())
        for (const Saved& s : *users)
            if (s.patch.cat == c) {
                lib->categories.push_back(c);
                break;
            }
    for (const Saved& s : *users) add_once(lib->categories, s.patch.cat);
    for (const Saved& s : *users) {
        patchlib::Entry e;
        e.key = s.key;
        e.category = s.patch.cat;
        e.name = s.patch.name;
        e.detail = s.patch.edits.empty() ? "yours" : "yours \u00B7 " + std::to_string(s.patch.edits.size()) + " knobs";
        e.file = s.path;
        lib->entries.push_back(std::move(e));
    }
    std::vector<std::string> names;
    for (const auto& b : banks) names.push_back(b.name);
    const auto labels = bank_cats(names);
    for (std::size_t b = 0; b < banks.size(); ++b) {
        for (std::size_t p = 0; p < banks[b].programs.size(); ++p) {
            patchlib::Entry e;
            // The key counts from 0 and the shown number from 1: index 0 is shown as "001".
            e.key = "f/" + labels[b] + "/" + std::to_string(p);
            e.category = labels[b];
            e.name = trimmed(banks[b].programs[p]);
            if (e.name.empty()) e.name = "Program " + three_digits(p + 1);
            e.detail = three_digits(p + 1);
            lib->entries.push_back(std::move(e));
        }
        add_once(lib->categories, labels[b]);
    }
    std::shared_ptr<const patchlib::Lib> shared = std::move(lib);
    // The list was built without the lock, so two threads may build the same one; the later store
    // stays.
    const std::lock_guard hold(LIBRARY_LOCK);
    built()[key] = Built{version, banks, shared};
    return shared;
}

}  // namespace emu_lib
