/*
 * Lists the user presets and applies a chosen library key to a track's settings. scan() reads the
 * category folders and fills a cache shared by all callers, and deleting a preset drops that cache
 * so the next listing reads the disk. load_key() looks a preset id up in that list, or else splits
 * a file key into path, bank and program and consults the library only for a display name.
 */
#include "tutora/presets.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

#include "instruments/common/presets.hpp"
#include "json/json.hpp"
#include "soundfont/text.hpp"
#include "tutora/library.hpp"

namespace tutora_ui {

namespace fs = std::filesystem;

namespace {

presets::Fresh<Preset>& preset_cache() {
    static presets::Fresh<Preset> c;
    return c;
}

std::vector<Preset> scan() {
    std::vector<Preset> out;
    const auto categories =
        presets::listed(presets_dir(), [](const fs::directory_entry& e, std::error_code& ec) { return e.is_directory(ec); });
    for (const fs::path& folder : categories) {
        const std::string category = sftext::utf8_lossy(folder.filename().string());
        const auto files = presets::listed(
            folder, [](const fs::directory_entry& e, std::error_code&) { return e.path().extension() == ".json"; });
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            if (!in) continue;
            std::ostringstream text;
            text << in.rdbuf();
            if (!in.good() && !in.eof()) continue;
            if (!json::valid_utf8(text.str())) continue;
            Preset p;
            // A non-empty answer from from_json is a failure. The preset is dropped whole, so
            // partly filled params never reach the list.
            if (!tutora::from_json(text.str(), p.params).empty()) continue;
            p.category = category;
            p.name = sftext::utf8_lossy(file.stem().string());
            p.id = p.category + "/" + p.name;
            // The real path is kept beside the names because those went through utf8_lossy and may
            // no longer spell the file on disk.
            p.path = file;
            out.push_back(std::move(p));
        }
    }
    return out;
}

// A 16-bit decimal number, an optional "+" before it; 0 for anything else.
std::uint16_t number(std::string_view text) {
    // from_chars accepts no leading "+", so it is taken off first. "+12" gives 12, while "12x" and
    // "70000" both give 0.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty() || v > 65535) return 0;
    return static_cast<std::uint16_t>(v);
}

bool ends_sf2(std::string_view text) {
    if (text.size() < 4) return false;
    std::string tail(text.substr(text.size() - 4));
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".sf2";
}

}  // namespace

fs::path presets_dir() { return fs::path(presets::dir("Tutora")); }

std::vector<Preset> presets() {
    return preset_cache().get(scan);
}

void presets_refresh() {
    preset_cache().drop();
}

void delete_preset_file(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    // The cache is dropped even when the removal failed, so the next list shows what is really
    // there.
    presets_refresh();
}

bool load_key(tutora::TutoraParams& settings, const std::string& key) {
    constexpr std::string_view prefix = "preset:";
    if (key.size() >= prefix.size() && key.compare(0, prefix.size(), prefix) == 0) {
        const std::string id = key.substr(prefix.size());
        for (const Preset& p : presets()) {
            if (p.id != id) continue;
            // ks_seq has to outlive the whole-record copy below. If it was 4 and the preset file
            // holds 0, it ends as 5, so the load shows as a change.
            const std::uint32_t seq = settings.ks_seq;
            settings = p.params;
            settings.preset = p.id;
            settings.ks_seq = seq + 1;
            return true;
        }
        return false;
    }
    std::string path = key;
    std::uint16_t bank = 0, program = 0;
    // The text before the last "#" must end in ".sf2", so a "#" inside an ordinary file name does
    // not split it: "Kit#2.sfz" stays a whole path. "GM.sf2#0:24" becomes path "GM.sf2", bank 0,
    // program 24.
    if (const auto hash = key.rfind('#'); hash != std::string::npos && ends_sf2(std::string_view(key).substr(0, hash))) {
        path = key.substr(0, hash);
        const std::string_view rest = std::string_view(key).substr(hash + 1);
        // "#1" alone names bank 1, program 0.
        const auto colon = rest.find(':');
        bank = number(rest.substr(0, colon));
        if (colon != std::string_view::npos) program = number(rest.substr(colon + 1));
    }
    // The file's stem is the fallback name, kept when the library does not list the path.
    std::string name = sftext::utf8_lossy(fs::path(path).stem().string());
    if (const Entries list = library())
        for (const Entry& e : *list) {
            if (e.path.string() != path) continue;
            name = e.name;
            // A SoundFont key without "#" arrives here as bank 0, program 0, and takes that
            // preset's name if the file has one.
            for (const sf2::PresetInfo& info : e.presets)
                if (info.bank == bank && info.preset == program) {
                    name = info.name;
                    break;
                }
            break;
        }
    settings.path = path;
    settings.bank = bank;
    settings.program = program;
    settings.name = name;
    // These fields belong to what was loaded before and would otherwise carry over to the new
    // file.
    settings.zones.clear();
    settings.preset.clear();
    settings.ks_pick = -1;
    return true;
}

}  // namespace tutora_ui
