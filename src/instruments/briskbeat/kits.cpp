/*
 * Lists, loads, compares, saves and deletes drum kits, with a string key as the link between a
 * list entry, a record and a kit file. A key that starts with the user prefix is turned into a
 * path below the folder; any other key is looked up among the factory kits. kit_list and save_kit
 * build user keys in the same form, load_key takes them apart again, and both edited and load_into
 * go through load_key. No state is kept between calls, so each call sees the folder as it is at
 * that moment.
 */
#include "instruments/briskbeat/kits.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "instruments/common/presets.hpp"
#include "json/file.hpp"

namespace briskbeat_ui {

namespace fs = std::filesystem;
using briskbeat::BriskParams;

namespace {

// Keys with this prefix go to the disk and never to the factory list, so a factory kit whose key
// began with it could not be loaded.
constexpr std::string_view user_prefix = "user:";

// File-system text as UTF-8, with bytes that are not valid UTF-8 replaced.
std::string utf8_of(const std::string& bytes) {
    // Bytes are taken one sequence at a time. E2 82 41 yields two replacement characters and then
    // "A": E2 lacks its third byte, 82 cannot start a sequence, and 41 is plain ASCII.
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte such as 0x82 matches no case and gets 0, which counts as invalid.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length test comes first, so the loop below and the checks on the second byte never
        // read past the end.
        bool ok = n > 0 && i + n <= bytes.size();
        for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 0x2;
        // C0 and C1 could only encode ASCII in two bytes, an overlong form that UTF-8 forbids.
        if (ok && n == 2) ok = c >= 0xC2;
        if (ok && n == 3) {
            const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
            // Excludes overlong forms (E0 followed by less than A0) and the surrogates U+D800 to
            // U+DFFF (ED followed by A0 or more).
            ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
        }
        if (ok && n == 4) {
            const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
            // Excludes overlong forms below U+10000 and values above U+10FFFF, the last being F4
            // 8F BF BF.
            ok = c <= 0xF4 && !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
        }
        if (!ok) {
            out += "\xEF\xBF\xBD";
            // Skips one byte and not the presumed length, so a valid character right after a
            // broken lead byte is kept.
            ++i;
            continue;
        }
        out.append(bytes, i, n);
        i += n;
    }
    return out;
}

// "." and ".." would lead out of the folder they are joined to.
bool leads_out(const std::string& part) { return part == "." || part == ".."; }

}  // namespace

std::string kit_folder() { return presets::dir("Briskbeat"); }

patchlib::Lib kit_list(std::span<const briskbeat_presets::Preset> factory, const std::string& folder) {
    patchlib::Lib lib;
    lib.kind = "Briskbeat";
    for (const char* g : genres) lib.categories.emplace_back(g);
    for (const briskbeat_presets::Preset& kit : factory) {
        patchlib::Entry e;
        // The same field that load_key compares, so the entry's key finds this kit again.
        e.key = kit.params.preset;
        e.category = kit.genre;
        e.name = kit.name;
        lib.entries.push_back(std::move(e));
    }
    const auto folders =
        presets::listed(folder, [](const fs::directory_entry& d, std::error_code& e) { return d.is_directory(e); });
    for (const fs::path& dir : folders) {
        const std::string category = utf8_of(dir.filename().string());
        const auto files = presets::listed(dir, [](const fs::directory_entry& d, std::error_code& e) {
            const std::string name = d.path().filename().string();
            const auto dot = name.rfind('.');
            // "Deep.json" and "a.b.json" pass; ".json" has its only dot at 0 and "Deep.JSON"
            // differs in case, so both are left out.
            return dot != std::string::npos && dot > 0 && name.substr(dot + 1) == "json" &&
                   !json::is_temporary_name(name) && !d.is_directory(e);
        });
        for (const fs::path& file : files) {
            // Done per file, so a folder without kits adds no category, and a user folder named
            // like a genre joins that genre.
            if (std::find(lib.categories.begin(), lib.categories.end(), category) == lib.categories.end())
                lib.categories.push_back(category);
            patchlib::Entry e;
            const std::string stem = utf8_of(file.stem().string());
            e.key = std::string(user_prefix) + category + "/" + stem;
            e.category = category;
            e.name = stem;
            e.tag = "MINE";
            e.file = file.string();
            lib.entries.push_back(std::move(e));
        }
    }
    return lib;
}

std::optional<BriskParams> load_key(std::string_view key, std::span<const briskbeat_presets::Preset> factory,
                                    const std::string& folder) {
    BriskParams kit;
    if (key.size() > 4 && key.starts_with(user_prefix)) {
        // "user:Techno/Deep" splits at the first slash into "Techno" and "Deep" and reads
        // <folder>/Techno/Deep.json.
        const std::string_view rest = key.substr(user_prefix.size());
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string category = presets::file_name(rest.substr(0, slash));
        const std::string name = presets::file_name(rest.substr(slash + 1));
        // Only the category needs this test: the name gets ".json" appended, so ".." becomes the
        // ordinary file name "...json".
        if (leads_out(category)) return std::nullopt;
        const fs::path path = fs::path(folder) / category / (name + ".json");
        const json::FileText f = json::read_file(path.string(), json::preset_file_cap);
        if (!f.ok || !briskbeat::parse_params(f.text, kit).empty()) return std::nullopt;
    } else {
        const auto it = std::find_if(factory.begin(), factory.end(),
                                     [&](const briskbeat_presets::Preset& k) { return k.params.preset == key; });
        if (it == factory.end()) return std::nullopt;
        kit = it->params;
    }
    // A file may hold lists of any count; after this, callers can index sixteen pads and lanes.
    kit.sane();
    // Replaces the key stored in the file, which is the one the record had before it was saved
    // (see save_kit).
    kit.preset = std::string(key);
    return kit;
}

bool edited(const BriskParams& record, std::span<const briskbeat_presets::Preset> factory, const std::string& folder) {
    if (record.preset.empty()) return false;
    // Loads the kit anew on each call, which for a user key means reading and parsing its file. If
    // the kit is gone, the answer is false.
    const auto kit = load_key(record.preset, factory, folder);
    return kit && !(*kit == record);
}

std::string shown_name(std::string_view key) {
    std::string_view rest = key;
    if (key.size() >= 5 && key.starts_with(user_prefix)) rest = key.substr(user_prefix.size());
    const auto slash = rest.rfind('/');
    return std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}

bool load_into(BriskParams& record, std::string_view key, std::span<const briskbeat_presets::Preset> factory,
               const std::string& folder) {
    auto kit = load_key(key, factory, folder);
    if (!kit) return false;
    // Set on the loaded kit before it replaces the record, so loading a kit neither starts nor
    // stops the sequencer.
    kit->seq.on = record.seq.on;
    record = std::move(*kit);
    return true;
}

Saved save_kit(BriskParams& record, std::string_view name, std::string_view category, const std::string& folder) {
    const std::string cat = presets::file_name(category);
    const std::string stem = presets::file_name(name);
    const std::string fail = "Could not save the kit: ";
    if (leads_out(cat))
        return {false, fail + "\"" + cat + "\" cannot name a category"};
    const fs::path dir = fs::path(folder) / cat;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return {false, fail + ec.message()};
    // The text is made before the record gets its new key. A failed write therefore leaves the
    // record untouched.
    std::string text = briskbeat::to_json(record, true);
    if (auto err = presets::write_file((dir / (stem + ".json")).string(), text)) return {false, fail + *err};
    // Built from the file-safe forms, which name the file on disk, while the status line shows the
    // name and category as given.
    record.preset = std::string(user_prefix) + cat + "/" + stem;
    return {true, "Saved Briskbeat kit " + std::string(name) + " in " + std::string(category)};
}

void delete_kit(const std::string& path) {
    // With an error code, remove reports a failure here and does not throw; a file already gone is
    // no error at all.
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace briskbeat_ui
