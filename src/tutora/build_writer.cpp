// The SFZ file of an instrument built from a folder: it plays the
// recordings where they lie, named relative to the folder.

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "instruments/common/presets.hpp"
#include "instruments/tutora/sources.hpp"
#include "json/file.hpp"
#include "soundfont/sfz.hpp"
#include "soundfont/text.hpp"
#include "tutora/tutora_build.hpp"

namespace tutora_build {

namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& p) { return sftext::utf8_lossy(p.string()); }

// The file's path below the source folder, or its full path.
std::string sample_name(const fs::path& source, const fs::path& file) {
    std::string out = text_of(file);
    const fs::path rel = file.lexically_relative(source);
    if (!rel.empty() && *rel.begin() != ".." && *rel.begin() != ".") out = text_of(rel);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// The source folder as written: its full path, or when that is not UTF-8
// (which the file cannot hold) its path from the instrument's own folder
// where that one is, so that a library below such a folder still works.
std::string default_path(const fs::path& source, const fs::path& here) {
    const std::string full = source.string();
    if (sftext::is_utf8(full) || here.empty()) return text_of(source);
    const fs::path rel = source.lexically_relative(here);
    if (rel.empty() || !sftext::is_utf8(rel.string())) return text_of(source);
    return rel.string();
}

std::string n(std::uint8_t v) { return std::to_string(static_cast<int>(v)); }

// A text for a comment line: a line break in it would end the comment and
// let the rest read as opcodes.
std::string one_line(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    return s;
}

}  // namespace

std::string sfz_text(const fs::path& source, const std::vector<Found>& found, const std::vector<Zone>& zones,
                     const BuildSettings& s, const fs::path& here) {
    std::string t = "// " + one_line(s.name) + "\n";
    t += "// Built by Tutora (Tundrel Studio Pro) from " + one_line(text_of(source)) + "\n\n";
    t += "<control>\ndefault_path=" + default_path(source, here) + "/\n\n";
    char release[32];
    std::snprintf(release, sizeof release, "%.3f", static_cast<double>(std::max(s.release, 0.005f)));
    t += std::string("<global>\nampeg_release=") + release + "\n";
    if (s.one_per_key) t += "loop_mode=one_shot\npitch_keytrack=0\n";
    t += "\n";
    for (const Zone& z : zones) {
        if (z.found >= found.size()) continue;
        t += "<region> lokey=" + n(z.lokey) + " hikey=" + n(z.hikey) + " pitch_keycenter=" + n(z.pitch_keycenter) +
             " lovel=" + n(z.lovel) + " hivel=" + n(z.hivel);
        if (z.xfin_hivel > z.xfin_lovel) t += " xfin_lovel=" + n(z.xfin_lovel) + " xfin_hivel=" + n(z.xfin_hivel);
        if (z.xfout_hivel > z.xfout_lovel)
            t += " xfout_lovel=" + n(z.xfout_lovel) + " xfout_hivel=" + n(z.xfout_hivel);
        if (z.seq_length > 1) t += " seq_length=" + n(z.seq_length) + " seq_position=" + n(z.seq_position);
        t += " sample=" + sample_name(source, found[z.found].path) + "\n";
    }
    return t;
}

std::variant<fs::path, std::string> write(const fs::path& source, const std::vector<Found>& found,
                                          const std::vector<Zone>& zones, const BuildSettings& s,
                                          const fs::path& library) {
    if (zones.empty()) return std::string("No samples could be placed (no notes found)");
    const fs::path target = library / "My Instruments";
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return ec.message();
    const std::string base = presets::file_name(s.name);
    fs::path path = target / (base + ".sfz");
    for (unsigned k = 2; fs::exists(fs::symlink_status(path, ec)); ++k)
        path = target / (base + " " + std::to_string(k) + ".sfz");
    // Through a temporary file, so that a failed write leaves no half instrument behind.
    const json::Saved saved = json::save_file(path.string(), sfz_text(source, found, zones, s, target));
    if (!saved.error.empty()) return saved.error;
    // Recordings outside the library are read where they lie only from a
    // folder the studio has built from itself: the folder goes on that list.
    if (!sfz::inside(library, source)) {
        if (std::string why = tutora::record_source(source); !why.empty()) {
            fs::remove(path, ec);
            return why;
        }
    }
    return path;
}

}  // namespace tutora_build
