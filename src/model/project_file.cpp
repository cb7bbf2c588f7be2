/*
 * Turns a project into JSON text on disk and back, handing each failure on as a sentence to show.
 * Saving builds the whole text before any file is touched. Loading runs the other way: the file is
 * read under a size cap and checked for UTF-8, then load_text parses it, checks the version and
 * last the settings. The first check that fails ends the load, and a project is handed over only
 * when all have passed.
 */
#include "model/project_file.hpp"

#include <cmath>
#include <cstdio>

#include "base/tempo.hpp"
#include "json/file.hpp"
#include "json/json.hpp"

namespace project_file {

namespace {

// Uses %g, which keeps six significant digits and drops trailing zeros, so 120.0 reads "120" and
// 97.5 reads "97.5".
std::string number_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// What makes the project's settings unplayable, in a sentence; empty when
// they are all in range. The editors never write such values, so they come
// from damage or another program, and the project is refused rather than
// guessed at.
std::string settings_problem(const model::Project& p) {
    if (p.sample_rate < kMinSampleRate || p.sample_rate > kMaxSampleRate)
        return "This project's sample rate (" + std::to_string(p.sample_rate) +
               " Hz) is not one the studio can play (it takes " + std::to_string(kMinSampleRate) + " to " +
               std::to_string(kMaxSampleRate) + " Hz)";
    auto tempo_ok = [](double bpm) { return std::isfinite(bpm) && bpm >= tempo::kMinBpm && bpm <= tempo::kMaxBpm; };
    const std::string range = " (the studio takes " + number_text(tempo::kMinBpm) + " to " +
                              number_text(tempo::kMaxBpm) + " BPM)";
    if (!tempo_ok(p.bpm)) return "This project's tempo (" + number_text(p.bpm) + " BPM) is out of range" + range;
    // The base tempo alone is not enough: one bad point in the tempo map refuses the whole
    // project, and the first one found is the one named.
    for (const auto& pt : p.tempo_map)
        if (!tempo_ok(pt.bpm))
            return "A tempo change in this project (" + number_text(pt.bpm) + " BPM) is out of range" + range;
    if (p.beats_per_bar == 0 || p.beats_per_bar > kMaxBeatsPerBar)
        return "This project's bar length (" + std::to_string(p.beats_per_bar) + " beats) is out of range (1 to " +
               std::to_string(kMaxBeatsPerBar) + ")";
    return {};
}

}  // namespace

std::string write_file_atomic(const std::string& path, std::string_view bytes) {
    return json::save_file(path, bytes).error;
}

std::string save(const model::Project& p, const std::string& path) {
    std::string text;
    text.reserve(128);
    std::string err;
    // A failure here returns before the write, so the file already at the path is left as it was.
    if (!model::write_project_json_pretty(p, text, &err)) return err;
    return write_file_atomic(path, text);
}

Loaded load_text(std::string_view text) {
    Loaded out;
    auto r = model::parse_project(text);
    if (!r) {
        out.error = "Not a readable project: " + r.error;
        return out;
    }
    // Tested before the settings, so a version 2 file that parses is reported as newer even if its
    // tempo is also out of range.
    if (r.project->version > 1) {
        out.error = "This project was made by a newer version";
        return out;
    }
    if (std::string problem = settings_problem(*r.project); !problem.empty()) {
        out.error = "Not a readable project: " + problem;
        return out;
    }
    out.project = std::move(r.project);
    return out;
}

Loaded load(const std::string& path) {
    Loaded out;
    // What saves of this project cut short left beside it goes first.
    json::remove_stale_temporaries(path);
    json::FileText f = json::read_file(path, json::project_file_cap);
    // Folded into the read result so that both kinds of failure get the path prefix below; errors
    // from load_text carry no path.
    if (f.ok && !json::valid_utf8(f.text)) {
        f.ok = false;
        f.error = "File is not UTF-8 text";
    }
    if (!f.ok) {
        out.error = path + ": " + f.error;
        return out;
    }
    return load_text(f.text);
}

}  // namespace project_file
