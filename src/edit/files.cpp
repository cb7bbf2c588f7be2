/*
 * Opens, starts and saves projects. Loading parses the project file, decodes its audio as one
 * batch and returns a LoadedProject that also lists what was missing, unreadable or unknown,
 * without touching the session. Session::apply_loaded then puts that result in place, either as
 * the opened song or as a new one made from a template. New, loaded and saved projects each record
 * the edit count and fingerprint that stand for the saved state.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>
#include <sys/stat.h>

#include <sndfile.h>

#include "edit/decode.hpp"
#include "edit/peak_file.hpp"
#include "edit/session.hpp"
#include "edit/names.hpp"
#include "instruments/padmora/kind.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/plyra/kind.hpp"
#include "instruments/plyra/params.hpp"
#include "json/file.hpp"
#include "json/json.hpp"
#include "model/fingerprint.hpp"
#include "model/project_file.hpp"

namespace app {

std::optional<std::string> file_stem(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.empty() || name == "..") return std::nullopt;
    const auto dot = name.rfind('.');
    // Only the last extension is cut, and a leading dot is not one: "a.tar.gz" gives "a.tar" and
    // ".take" stays whole. A path ending in a slash has no file name and gives nothing.
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string valid_utf8(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Zero marks a byte that cannot start a sequence, such as a stray continuation byte.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
        // The bit patterns alone would let an overlong form such as C0 80 through, so
        // json::valid_utf8 has the last word on longer sequences.
        if (ok && n > 1 && json::valid_utf8(std::string_view(s).substr(i, n))) {
            out.append(s, i, n);
            i += n;
        } else if (ok && n == 1) {
            out.push_back(s[i++]);
        } else {
            // Only one byte is skipped, so reading resumes at the next possible start. A cut-off
            // E2 82 at the end therefore becomes two replacement characters.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

namespace {

// Regions of a file may overlap: the later-starting one keeps the overlap.
void repair_regions(model::Project& p) {
    for (auto& t : p.tracks) {
        // The clips are taken out and inserted again one by one in order of start, so each insert
        // meets only clips that start no later. The sort is stable, so of two clips with the same
        // start the one later in the file goes in last.
        std::vector<model::Clip> clips = std::move(t.clips);
        t.clips.clear();
        std::stable_sort(clips.begin(), clips.end(),
                         [](const model::Clip& a, const model::Clip& b) { return a.start < b.start; });
        for (auto& c : clips) t.insert(std::move(c), p.next_id);
    }
}

// The sources some clip stretches: stretching reads decoded lists.
std::unordered_set<std::uint64_t> stretched(const model::Project& p) {
    std::unordered_set<std::uint64_t> out;
    for (const auto& t : p.tracks)
        for (const auto& c : t.clips)
            if (c.stretch) out.insert(c.source);
    return out;
}

// For each source with a path, in order: whether `in_place` holds for it.
template <class InPlace>
std::vector<bool> each_file(const model::Project& p, InPlace in_place) {
    // The result is matched to the file list by position, so this has to skip the same sources as
    // the loop in load that collects the files.
    std::vector<bool> out;
    for (const auto& s : p.sources)
        if (!s.path.empty()) out.push_back(in_place(s.id));
    return out;
}

// For each source with a path, in order: whether a render may read its
// audio in place. Stretching reads decoded lists, and instruments read
// sources of their own choosing as decoded lists.
std::vector<bool> readable_in_place(const model::Project& p) {
    // One instrument anywhere in the project turns reading in place off for every source.
    const bool instruments =
        std::any_of(p.tracks.begin(), p.tracks.end(), [](const model::Track& t) { return t.instrument.has_value(); });
    const std::unordered_set<std::uint64_t> decoded = stretched(p);
    return each_file(p, [&](std::uint64_t id) { return !instruments && !decoded.contains(id); });
}

// The same for the window: a source is read in place when audio clips,
// takes or frozen prints play it, no clip stretches it and no sampler or
// drum kit plays it (their players read decoded lists).
std::vector<bool> readable_in_window(const model::Project& p) {
    // A source that nothing plays is not read in place either, and being in the decoded set
    // outweighs being played: a file used by both a clip and a drum pad is decoded.
    std::unordered_set<std::uint64_t> played, decoded = stretched(p);
    for (const auto& t : p.tracks) {
        if (t.instrument) {
            if (const auto* one = t.instrument->record<sampler::SamplerParams>(); one && one->source)
                decoded.insert(*one->source);
            if (const auto* kit = t.instrument->record<sampler::KitParams>())
                for (const auto& pad : kit->pads)
                    if (pad.source) decoded.insert(*pad.source);
        }
        if (t.freeze) played.insert(t.freeze->source);
        for (const auto& c : t.clips) {
            if (c.is_midi()) continue;
            played.insert(c.source);
            for (const auto& k : c.takes) played.insert(k.source);
        }
    }
    return each_file(p, [&](std::uint64_t id) { return played.contains(id) && !decoded.contains(id); });
}

// A relative source path is resolved against `base`. `in_place` is set for a render, which chooses
// by readable_in_place and gets neither peaks nor converted copies. If the project file cannot be
// loaded, only the error is filled in; audio that fails does not stop the project from opening.
LoadedProject load(const std::string& path, const std::filesystem::path& base, bool in_place) {
    LoadedProject out;
    auto loaded = project_file::load(path);
    if (!loaded.project) {
        out.error = loaded.error;
        return out;
    }
    model::Project p = std::move(*loaded.project);
    // Names each unknown kind once, however many inserts use it.
    auto unknown = [&](const model::Channel& ch) {
        for (const auto& ins : ch.inserts)
            if (ins.fx.is_unknown()) {
                const std::string kind(ins.fx.kind());
                if (std::find(out.unknown_effects.begin(), out.unknown_effects.end(), kind) == out.unknown_effects.end())
                    out.unknown_effects.push_back(kind);
            }
    };
    for (const auto& t : p.tracks) unknown(t.ch);
    for (const auto& b : p.buses) unknown(b.ch);
    unknown(p.master);
    // Every file is decoded first, several at once; the results are then
    // taken in the order of the sources.
    std::vector<std::string> files;
    for (const auto& s : p.sources)
        if (!s.path.empty()) files.push_back(s.path.front() == '/' ? s.path : (base / s.path).string());
    // Opened in the window, the waveforms' peaks are kept in files beside
    // the project, so that opening it again reads none of its audio, and
    // the files that cannot be read in place as they are get a converted
    // copy there that can.
    const std::string peaks = in_place ? std::string() : peak_file::folder(path, p.name);
    const std::string converted = in_place ? std::string() : converted_folder(path, p.name);
    auto decoded = decode_audio_all(files, p.sample_rate, kAudioFileCap,
                                    in_place ? readable_in_place(p) : readable_in_window(p), !in_place, peaks,
                                    converted);
    // Counts only sources that have a path, since the others have no entry in the batch. With a
    // path on the first and third of three sources, the third takes result 1.
    std::size_t next = 0;
    for (const auto& s : p.sources) {
        // Generated audio has no file to read back, so it is listed among the missing.
        if (s.path.empty()) {
            out.missing.push_back(s.name + " (generated)");
            continue;
        }
        const std::string& file = files[next];
        auto& audio = decoded[next++];
        if (!audio.audio) {
            std::error_code ec;
            // The error code form does not throw; a check that itself fails counts as the file
            // being missing.
            if (!std::filesystem::exists(file, ec)) {
                out.missing.push_back(s.name);
                continue;
            }
            // The file is there: say why it could not be read.
            std::string reason = audio.error;
            // The source's name is put in front below, so a leading "path: " is cut from the
            // reason.
            if (reason.rfind(file + ": ", 0) == 0) reason.erase(0, file.size() + 2);
            out.unreadable.push_back(s.name + " (" + (reason.empty() ? "not readable" : reason) + ")");
            continue;
        }
        // Sources that failed get no entry here but stay in the project's list, so their clips are
        // kept.
        p.decoded_audio[s.id] = std::move(audio.audio);
    }
    repair_regions(p);
    out.project = std::move(p);
    out.path = path;
    return out;
}

}  // namespace

LoadedProject load_project(const std::string& path) { return load(path, std::filesystem::path(path).parent_path(), false); }

// Resolves relative audio paths against `folder` instead of the project file's own folder.
LoadedProject load_project_from(const std::string& path, const std::string& folder) { return load(path, folder, false); }

std::string opened_status(const LoadedProject& loaded) {
    auto list = [](const std::vector<std::string>& names) {
        std::string out;
        for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
        return out;
    };
    // Inserts of a newer build's kinds: kept, but silent as effects.
    const std::string unknown =
        loaded.unknown_effects.empty()
            ? std::string()
            : "this build does not know the effect(s) " + list(loaded.unknown_effects) +
                  ", which pass the sound through unchanged and are saved as they were";
    // The clean wording needs every audio file present and read; unknown effects alone still give
    // "Opened" with the path, followed by a "but".
    if (loaded.missing.empty() && loaded.unreadable.empty())
        return "Opened " + loaded.path + (unknown.empty() ? "" : ", but " + unknown);
    std::string status = "Opened, but ";
    if (!loaded.missing.empty())
        status += std::to_string(loaded.missing.size()) + " file(s) are missing: " + list(loaded.missing);
    if (!loaded.unreadable.empty()) {
        if (!loaded.missing.empty()) status += "; ";
        status += std::to_string(loaded.unreadable.size()) + " file(s) could not be read: " + list(loaded.unreadable);
    }
    if (!unknown.empty()) status += "; " + unknown;
    return status;
}

LoadedProject load_project_to_render(const std::string& path) {
    return load(path, std::filesystem::path(path).parent_path(), true);
}

void Session::start_song(double bpm, std::uint32_t beats, const std::vector<SongTrack>& tracks) {
    new_blank();
    project.bpm = bpm;
    project.beats_per_bar = beats == 0 ? 1 : beats;
    // One bar is rounded to whole samples and then taken four times. At 48000 Hz, 120 bpm and 4
    // beats, a beat is 24000 samples, a bar 96000 and the loop ends at 384000.
    project.loop_end =
        std::llround(double(project.sample_rate) * 60.0 / bpm * double(project.beats_per_bar)) * 4;
    for (const SongTrack& t : tracks) {
        if (t.kind) add_kind(*t.kind);
        else add_track();
        // Relies on the track just added being the last in the list.
        if (!project.tracks.empty()) project.tracks.back().name = t.name;
    }
    // Whatever adding the tracks armed is undone first, so that only the first track is armed
    // through arm_new.
    for (auto& t : project.tracks) t.arm = false;
    want_input = false;
    if (!project.tracks.empty()) arm_new(project.tracks.front().id);
    // Made last, so the history begins with the finished song and not with the steps that built
    // it.
    history = History::make(project);
}

// Keeps only the sample rate of the old project. Selections, the open editor and the range are
// dropped because they refer to its contents; history, path and the saved marks are left alone
// here.
void Session::new_blank() {
    playing = false;
    play_pos = 0;
    project = model::Project::empty(project.sample_rate);
    tempo_origin_.reset();
    sel_clips.clear();
    sel_tracks.clear();
    locator = 0;
    scroll = 0;
    sel_track.reset();
    editor_track.reset();
    range.reset();
}

void Session::new_project() {
    new_blank();
    history = History::make(project);
    path.reset();
    replan = true;
    // From here the empty project counts as the saved state.
    saved_edits = edits;
    saved_print = fingerprint::autosave(project);
    status = "New project";
}

bool holds_generated_audio(const model::Project& p) {
    return std::any_of(p.sources.begin(), p.sources.end(), [](const model::Source& s) { return s.path.empty(); });
}

bool Session::save_to(const std::string& target) {
    // Set before writing so that the file carries its new name, and it stays changed when saving
    // fails. File names can hold any bytes, hence the conversion to valid UTF-8.
    if (auto stem = file_stem(target)) project.name = valid_utf8(*stem);
    // the file keeps the records of generated audio, never its sound
    const bool generated = holds_generated_audio(project);
    if (generated) status = GENERATED_NOTE;
    const std::string err = project_file::save(project, target);
    if (!err.empty()) {
        // A failed save leaves the path and the saved marks as they were.
        status = "Could not save: " + err;
        return false;
    }
    status = "Saved " + target;
    if (generated) status += std::string(". ") + GENERATED_NOTE;
    path = target;
    saved_edits = edits;
    saved_print = fingerprint::autosave(project);
    return true;
}

// Takes over a finished load. On failure the open project stays untouched and only the status and
// the busy count change.
void Session::apply_loaded(LoadedProject job) {
    if (busy > 0) --busy;
    if (!job.project) {
        status = job.error;
        return;
    }
    playing = false;
    play_pos = 0;
    const bool as_template = template_next;
    template_next = false;
    replace_project(std::move(*job.project));
    sel_clips.clear();
    sel_tracks.clear();
    range.reset();
    sel_track = project.tracks.empty() ? std::nullopt : std::optional<std::uint64_t>(project.tracks.front().id);
    if (as_template) {
        // Without a path, the new song is no longer tied to the template's file.
        path.reset();
        project.name = "Untitled";
        status = "New project from the template " + file_stem(job.path).value_or("");
        std::optional<std::uint64_t> first;
        for (auto& t : project.tracks) {
            // Arms the first track that is neither a folder nor an automation track. Other tracks
            // are disarmed unless several may be armed at once, in which case they keep the state
            // from the template.
            if (!first && !t.is_folder() && !t.automates) {
                first = t.id;
                t.arm = true;
            } else if (!multi_arm) {
                t.arm = false;
            }
        }
        if (first) sel_track = first;
        // Made again after the arming and renaming above, so the history starts from the project
        // as the user first sees it.
        history = History::make(project);
    } else {
        path = job.path;
        status = opened_status(job);
    }
    replan = true;
    saved_edits = edits;
    saved_print = fingerprint::autosave(project);
}

void Session::load_now(const std::string& file) {
    // Balances the decrement in apply_loaded; the load itself runs on the calling thread.
    ++busy;
    apply_loaded(load_project(file));
}

}  // namespace app
