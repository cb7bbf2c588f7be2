/*
 * Brings audio files into the project by checking the target, decoding, and then placing a clip.
 * import() decides whether a file may go ahead, import_file() decodes and analyses from its
 * arguments alone, and apply_imported() adds the source and clip and commits. Each true result
 * from import() raises busy and apply_imported() lowers it, so an accepted file needs that last
 * call even when decoding failed. The batch methods return the accepted files with their targets
 * and leave the decoding to the caller, while import_now() runs all the steps in one go.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "edit/session.hpp"
#include "edit/values.hpp"
#include "instruments/tutora/kind.hpp"

namespace app {

namespace {

std::string one_decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

std::string lower_ext(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // of non-ASCII names can be. "Piano.SF2" gives ".sf2".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// The sentence for a file dropped on an instrument that makes its own sound:
// the kind's own words, or its shown name.
std::string refusal(const instrument::Instrument& inst) {
    const std::string tail = "; drop samples on an audio, Plyra or Padmora track";
    const instrument::InstrumentKind* k = inst.entry();
    if (k && k->own_sound) return k->own_sound + tail;
    return inst.name() + " makes its own sound" + tail;
}

}  // namespace

Imported import_file(const std::string& path, std::optional<ImportTarget> target, std::uint32_t rate, bool analyse) {
    Imported job;
    job.path = path;
    job.target = target;
    job.decoded = decode_audio(path, rate);
    // A failed decode skips the analysis and travels on in the job, where apply_imported() reports
    // its error.
    if (job.decoded.audio && analyse) {
        const auto m = mono(*job.decoded.audio);
        job.analysis = warp::analyze(m.data(), m.size(), rate, path, false);
    }
    return job;
}

// False means there is nothing to decode, not always a refusal: the file may have become a sample
// request or a Tutora setting. A target past the last track is accepted, because apply_imported()
// adds the missing tracks.
bool Session::import(const std::string& path, std::optional<ImportTarget> target, bool* analyse) {
    if (target && target->track < project.tracks.size()) {
        model::Track& t = project.tracks[target->track];
        if (t.is_folder()) {
            status = "That is a folder: drop the file on a track inside it";
            return false;
        }
        if (t.automates) {
            status = "That row is automation for a bus or the master: drop audio on a track";
            return false;
        }
        if (t.instrument) {
            const instrument::InstrumentKind* k = t.instrument->entry();
            if (k && k->takes_samples) {
                // The request names the track by id, not index, so it still fits if tracks move
                // before it is handled.
                sample_request = {t.id, path};
                return false;
            }
            if (k == &tutora::tutora_kind) {
                const std::string ext = lower_ext(path);
                if (ext != ".sfz" && ext != ".sf2") {
                    status = "Tutora plays SFZ and SoundFont instruments; drop a .sfz or .sf2 file on it";
                    return false;
                }
                auto& s = t.instrument->data.settings;
                // Settings of another shape are replaced by an empty object, so that the members
                // below have somewhere to go.
                if (s.kind != json::Value::Kind::Object) s = json::Value::object();
                set_member(s, "path", json_text(path));
                // Bank and program return to 0, since numbers picked in the former file need not
                // exist in this one.
                set_member(s, "bank", json_number(0));
                set_member(s, "program", json_number(0));
                const auto stem = std::filesystem::path(path).stem().string();
                json::Value name;
                if (!stem.empty()) name = json_text(stem);
                set_member(s, "name", std::move(name));
                commit();
                return false;
            }
            status = refusal(*t.instrument);
            return false;
        }
    }
    ++busy;
    status = "Importing " + std::filesystem::path(path).filename().string() + "\u2026";
    // Tempo analysis is asked for only when the file lands on a track and auto_warp is on.
    if (analyse) *analyse = target.has_value() && auto_warp;
    return true;
}

std::vector<std::pair<std::string, ImportTarget>> Session::import_onto(const std::vector<std::string>& files,
                                                                       std::size_t first, std::int64_t pos) {
    std::vector<std::pair<std::string, ImportTarget>> out;
    for (std::size_t k = 0; k < files.size(); ++k) {
        // Each file keeps the track its place in the list gives it, even if an earlier one was
        // refused: three files from track 4 with the second refused yield targets 4 and 6.
        const ImportTarget t{first + k, pos};
        if (import(files[k], t)) out.emplace_back(files[k], t);
    }
    return out;
}

std::vector<std::string> Session::audio_files(const std::vector<std::string>& paths) {
    std::vector<std::string> audio;
    for (const auto& p : paths)
        if (is_audio(p)) audio.push_back(p);
    // Other files in a mixed drop are left out without a message; the status changes only when no
    // audio remains.
    if (audio.empty()) status = "Not an audio file";
    return audio;
}

std::vector<std::pair<std::string, ImportTarget>> Session::import_many(const std::vector<std::string>& paths,
                                                                       std::size_t first, std::int64_t pos) {
    return import_onto(audio_files(paths), first, pos);
}

// Makes one new track per audio file and commits them before any decoding, so the tracks are
// recorded separately from the clips that follow. Dropping two files at 2 makes tracks 2 and 3,
// and the old track 2 becomes 4.
std::vector<std::pair<std::string, ImportTarget>> Session::import_between(const std::vector<std::string>& paths,
                                                                          std::size_t at, std::int64_t pos) {
    const auto audio = audio_files(paths);
    if (audio.empty()) return {};
    const std::size_t i = std::min(at, project.tracks.size());
    std::optional<std::uint64_t> parent;
    // New tracks join the folder of the track they push down, or of the last track when added at
    // the end.
    if (i < project.tracks.size()) parent = project.tracks[i].parent;
    else if (!project.tracks.empty()) parent = project.tracks.back().parent;
    std::vector<std::uint64_t> made;
    for (std::size_t k = 0; k < audio.size(); ++k) {
        const auto id = project.add_track();
        // add_track() puts the track at the back, so it is taken off there and inserted at its
        // place.
        model::Track t = std::move(project.tracks.back());
        project.tracks.pop_back();
        t.parent = parent;
        project.tracks.insert(project.tracks.begin() + std::ptrdiff_t(i + k), std::move(t));
        made.push_back(id);
    }
    sel_track = made.front();
    editor_track = made.front();
    commit();
    return import_onto(audio, i, pos);
}

void Session::apply_imported(Imported job) {
    if (busy > 0) --busy;
    // A failed file ends here with the project unchanged and no commit.
    if (!job.decoded.audio) {
        status = job.decoded.error;
        return;
    }
    const model::AudioRef audio = job.decoded.audio;
    const auto src = project.add_source(job.path, audio);
    const auto frames = std::int64_t(audio->frames());
    std::int64_t len = frames;
    std::optional<warp::Warp> w;
    std::string tail;
    if (job.analysis) {
        const double b = job.analysis->bpm, base = project.bpm;
        // The clip length is scaled so that the loop keeps its beats at the song's tempo: 48000
        // frames at 120 BPM in a 100 BPM song become 57600. A base tempo of 0 leaves the length
        // alone, and the result is at least one frame.
        const double ratio = base > 0 ? b / base : 1.0;
        len = std::max<std::int64_t>(std::llround(ratio * double(frames)), 1);
        warp::Warp wp;
        wp.bpm = b;
        wp.tempo = base;
        wp.slices = std::make_shared<const std::vector<std::int64_t>>(job.analysis->cuts);
        w = std::move(wp);
        tail = ", a " + one_decimal(b) + " BPM drum loop following the song's " + one_decimal(base) + " BPM in " +
               std::to_string(job.analysis->cuts.size()) + " slices";
    }
    // Without a target only the source is added. With one, tracks are added until its index
    // exists: target 5 in a project of three tracks adds three.
    if (job.target) {
        while (project.tracks.size() <= job.target->track) project.add_track();
        model::Track& t = project.tracks[job.target->track];
        model::Clip c;
        c.id = project.take_id();
        c.source = src;
        c.name = audio->name;
        c.start = job.target->pos;
        c.len = len;
        c.warp = w;
        // The id has to be read before the clip is moved away below.
        sel_clips = {c.id};
        t.insert(std::move(c), project.next_id);
        // The track takes the file's name only while it is still called "Audio ..." and holds no
        // clip from another source.
        const bool all_new = std::all_of(t.clips.begin(), t.clips.end(),
                                         [&](const model::Clip& x) { return x.source == src; });
        if (t.name.rfind("Audio ", 0) == 0 && all_new) t.name = audio->name;
    }
    commit();
    status = "Imported " + audio->name + " (" + one_decimal(double(frames) / double(project.sample_rate)) + " s" +
             tail + ")";
}

void Session::import_now(const std::string& path, std::optional<ImportTarget> target) {
    bool analyse = false;
    if (!import(path, target, &analyse)) return;
    apply_imported(import_file(path, target, project.sample_rate, analyse));
}

}  // namespace app
