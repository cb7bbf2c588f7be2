/*
 * Sorts the sounds of the factory kits into category folders as symbolic links. ensure_in first
 * computes every link it wants, then compares that plan with a marker file and the links on disk,
 * and stops there when all is in place. Otherwise it removes the old links, makes the new ones and
 * writes the marker last. File system errors are passed over link by link, so one failure does not
 * stop the rest.
 */
#include "instruments/padmora/library.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <system_error>

#include "instruments/padmora/kits.hpp"
#include "instruments/common/sound_library.hpp"
#include "json/file.hpp"
#include "json/json.hpp"

namespace drum_library {

namespace fs = std::filesystem;

namespace {

struct Row {
    const char* folder;
    std::vector<std::string_view> words;
};

// The first row with a matching word wins, so the order matters: "Bass Drum" is a kick although
// "drum" and "bass" also occur further down, and "Reverse Snare" goes to FX. The words are
// searched in a lower-cased name and must be lower case themselves.
const std::vector<Row>& rows() {
    static const std::vector<Row> r{
        {"808s", {"808"}},
        {"FX", {"reverse", "fx", "pop", "noise", "sweep", "riser", "zap", "laser"}},
        {"Kicks", {"kick", "bass drum", "bd "}},
        {"Snares & Rims", {"snare", "rim", "side stick", "sidestick"}},
        {"Claps & Snaps", {"clap", "snap"}},
        {"Hi-Hats", {"hat"}},
        {"Cymbals", {"crash", "ride", "splash", "cymbal", "china"}},
        {"Toms", {"tom", "drum", "boom"}},
        {"Scratches", {"scratch"}},
        {"Vocals", {"shout", "vox", "mouth", "vocal", "voice"}},
        {"Hits & Stabs", {"orch", "stab", "hit"}},
        {"Shakers & Tambourines", {"shaker", "tambourine", "maracas", "cabasa"}},
        {"Congas & Bongos", {"conga", "bongo", "timbale", "tabla", "cuica"}},
        {"Bells & Blocks", {"bell", "triangle", "clave", "wood", "agogo", "block"}},
        {"Bass & Synth", {"bass", "saw", "sine", "square", "(c)"}},
    };
    return r;
}

// Replacing the slash keeps a name from adding a folder level: "Kick 1/2" becomes "Kick 1-2".
std::string cleaned(std::string s) {
    for (char& c : s)
        if (c == '/' || c == ':') c = '-';
    return kit_presets::trim_space(s);
}

// The extension as written, bytes that are not UTF-8 replaced; "wav" for none.
std::string extension_of(const fs::path& p) {
    const std::string e = p.extension().string();
    if (e.size() <= 1) return "wav";
    std::string out;
    for (char c : e.substr(1)) {
        if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
    }
    // An invalid extension keeps just its ASCII characters, followed by a single U+FFFD however
    // many bytes were bad.
    return json::valid_utf8(e.substr(1)) ? e.substr(1) : (out.empty() ? "\xEF\xBF\xBD" : out + "\xEF\xBF\xBD");
}

// symlink_status looks at the link and not at its target, so a dangling link counts as well.
bool is_link(const fs::path& p) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
}

}  // namespace

fs::path dir() { return kit_presets::user_dir().parent_path() / "Padmora Drum Samples"; }

std::string category(std::string_view pad_name) {
    const std::string name = sound_library::lower(pad_name);
    for (const Row& r : rows())
        for (std::string_view w : r.words)
            if (name.find(w) != std::string::npos) return r.folder;
    return "Percussion";
}

Made ensure_in(const fs::path& library, const fs::path& factory) {
    // The plan: one link per usable pad of every factory kit.
    std::vector<std::pair<fs::path, fs::path>> plan;
    std::set<fs::path> planned;
    for (const kit_presets::KitPreset& kit : kit_presets::read_kits_in(factory, true)) {
        for (const kit_presets::KitPad& pad : kit.pads) {
            std::error_code ec;
            if (!fs::is_regular_file(pad.path, ec)) continue;
            const std::string ext = extension_of(pad.path);
            const std::string label = cleaned(kit.name) + " - " + cleaned(pad.name);
            const fs::path folder = library / category(pad.name);
            fs::path link = folder / (label + "." + ext);
            // Equal names within a folder are numbered from 2: "Kit - Kick.wav", then "Kit - Kick
            // (2).wav". Names that differ in their extension do not collide.
            for (int n = 2; planned.count(link); ++n) link = folder / (label + " (" + std::to_string(n) + ")." + ext);
            planned.insert(link);
            plan.emplace_back(link, pad.path);
        }
    }
    // Holds the factory path and the number of links, so a moved program or a changed count of
    // usable pads causes a rebuild.
    const std::string marker_text = factory.string() + "\n" + std::to_string(plan.size()) + "\n";
    const fs::path marker = library / ".made-by-tundrel";

    // Up to date: the marker matches and every planned link reaches its file.
    {
        const json::FileText m = json::read_file(marker.string(), 1 << 20);
        bool whole = m.ok && m.text == marker_text;
        for (std::size_t i = 0; whole && i < plan.size(); ++i) {
            std::error_code ec;
            // exists follows the link, so a link whose target is gone counts as missing.
            whole = fs::exists(plan[i].first, ec);
        }
        if (whole) return {};
    }

    // Clean-up: the links in the category folders go, and folders left empty.
    // A folder that is itself a link is never entered, so nothing outside the
    // library is touched.
    std::error_code ec;
    for (fs::directory_iterator it(library, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path sub = it->path();
        std::error_code e2;
        if (is_link(sub) || !fs::is_directory(sub, e2)) continue;
        for (fs::directory_iterator jt(sub, e2), jend; !e2 && jt != jend; jt.increment(e2)) {
            std::error_code e3;
            // Removes the link, never its target. Ordinary files in a category folder stay, and
            // with them the folder.
            if (is_link(jt->path())) fs::remove(jt->path(), e3);
        }
        std::error_code e4;
        if (fs::is_empty(sub, e4) && !e4) fs::remove(sub, e4);
    }

    Made made{true, 0};
    for (const auto& [link, target] : plan) {
        std::error_code e;
        fs::create_directories(link.parent_path(), e);
        // A folder that could not be made shows up again as a failure of create_symlink, so its
        // own error is dropped.
        e.clear();
        fs::create_symlink(target, link, e);
        // When something else already has the name, create_symlink fails; the entry stays as it is
        // and is not counted.
        if (!e) ++made.sounds;
    }
    // Written after the links, so a first layout that is cut short has no marker and is done again
    // next time.
    std::ofstream(marker, std::ios::binary | std::ios::trunc) << marker_text;
    return made;
}

Made ensure() { return ensure_in(dir(), kit_presets::factory_dir()); }

void ensure_thread() {
    const Made m = ensure();
    if (m.rebuilt) std::fprintf(stderr, "Padmora Drum Samples: %zu sounds\n", m.sounds);
}

}  // namespace drum_library
