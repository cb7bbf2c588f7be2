/*
 * Switches audio regions between their own speed, stretching with the song tempo, and slices that
 * follow it. A clip is either stretched or warped, so switching one on for the selection first
 * switches the other off through the sibling method. The sliced flag remembers which stretched
 * clips had slices, and these are sliced again when the stretch goes. Each switch rescales offset,
 * length and fades between source frames and song frames while the clip's start is the fixed
 * point.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "arrange/stretch.hpp"
#include "edit/session.hpp"

namespace app {

namespace {

std::int64_t rnd(double v) { return tempo::round_frame(v); }

// The fade-in has priority and the fade-out gets what is left: with a length of 100, fades of 80
// and 50 become 80 and 20.
void clamp_fades(model::Clip& c) {
    c.fade_in = std::clamp<std::int64_t>(c.fade_in, 0, std::max<std::int64_t>(c.len, 0));
    c.fade_out = std::clamp<std::int64_t>(c.fade_out, 0, std::max<std::int64_t>(c.len - c.fade_in, 0));
}

// The clip follows the song tempo as material played at `v` BPM.
void stretch_geometry(const model::Project& p, model::Clip& c, double v) {
    // Expects offset, length and fades in source frames, so a clip that is already stretched must
    // go through stretch::to_plain first.
    const auto map = p.tempo_view();
    // Source frames per beat: 24000 for 120 BPM at 48000 Hz. The lower bound keeps a zero tempo
    // from dividing by zero.
    const double f = double(p.sample_rate) * 60.0 / std::max(v, 1e-6);
    const double x = map.beat_at(double(c.start));
    const std::int64_t old_len = c.len;
    // Offset and length become beats and then song frames through the tempo map, so tempo changes
    // under the clip count. With 120 BPM material in a steady 60 BPM song at 48000 Hz, a length of
    // 48000 is 2 beats and becomes 96000, and an offset of 24000 becomes 48000.
    c.offset = sat::sub(c.start, rnd(map.time_at(x - double(c.offset) / f)));
    const std::int64_t l = sat::sub(rnd(map.time_at(x + double(c.len) / f)), c.start);
    c.len = std::max<std::int64_t>(l, 1);
    // The fades grow by the same ratio as the length, 2 in that example, and are then kept inside
    // the clip.
    const double ratio = double(l) / double(std::max<std::int64_t>(old_len, 1));
    c.fade_in = std::clamp<std::int64_t>(rnd(ratio * double(c.fade_in)), 0, c.len);
    c.fade_out = std::clamp<std::int64_t>(rnd(ratio * double(c.fade_out)), 0, c.len - c.fade_in);
    c.stretch = v;
}

// Stable, so clips with the same start keep their order.
void sort_clips(model::Track& t) {
    std::stable_sort(t.clips.begin(), t.clips.end(),
                     [](const model::Clip& a, const model::Clip& b) { return a.start < b.start; });
}

bool usable_bpm(const std::optional<double>& b) { return b && std::isfinite(*b) && *b > 0; }

// Splits a path into its components, so that folders compare equal despite doubled separators.
std::vector<std::string> parts_of(const std::filesystem::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p) out.push_back(part.string());
    return out;
}

}  // namespace

void Session::set_stretch_selected(bool on) {
    std::set<std::uint64_t> warped;
    if (on) {
        // Noted before the warp is switched off, since afterwards nothing on the clip tells that
        // it was sliced.
        for (const auto& t : project.tracks)
            for (const auto& c : t.clips)
                if (sel_clips.count(c.id) && c.warp) warped.insert(c.id);
        if (!warped.empty()) set_warp_selected(false);
    }
    std::size_t changed = 0, guessed = 0;
    std::vector<std::uint64_t> again;
    const auto map = project.tempo_view();
    for (auto& t : project.tracks) {
        for (auto& c : t.clips) {
            // Clips that still have a warp at this point are left alone; set_warp_selected skips
            // those whose audio isn't decoded.
            if (!sel_clips.count(c.id) || c.notes || !c.takes.empty() || c.warp) continue;
            if (c.stretch.has_value() == on) continue;
            if (on) {
                const model::Source* src = project.source(c.source);
                std::optional<double> v;
                // The tempo comes from the source if it has a usable one, then from analysis of
                // the audio. Failing both, the song tempo at the clip's start is taken, which
                // leaves the length as it is, apart from rounding, while the tempo is steady.
                if (src && usable_bpm(src->bpm)) v = src->bpm;
                if (!v)
                    if (auto it = project.decoded_audio.find(c.source); it != project.decoded_audio.end() && it->second) {
                        const auto m = mono(*it->second);
                        if (auto a = warp::analyze(m.data(), m.size(), project.sample_rate, src ? src->path : "", true))
                            v = a->bpm;
                    }
                if (!v) {
                    v = map.bpm_at(double(c.start));
                    ++guessed;
                }
                stretch_geometry(project, c, *v);
                c.sliced = warped.count(c.id) > 0;
            } else {
                stretch::to_plain(project, c);
                if (c.sliced) {
                    c.sliced = false;
                    again.push_back(c.id);
                }
            }
            ++changed;
        }
        sort_clips(t);
    }
    if (!again.empty()) {
        // set_warp_selected works on the selection, so it is narrowed to the clips that had slices
        // and put back afterwards. That call makes the commit for its changes, hence the return
        // without one here.
        const auto kept = sel_clips;
        sel_clips = std::set<std::uint64_t>(again.begin(), again.end());
        set_warp_selected(true);
        sel_clips = kept;
        if (status.rfind("No steady", 0) != 0)
            status = std::to_string(again.size()) + " region(s) sliced again, following the song tempo";
        return;
    }
    if (changed == 0) {
        status = "Nothing to change";
        return;
    }
    commit();
    const std::string k = std::to_string(changed);
    if (!on) status = k + " region(s) play at their own speed";
    else if (guessed == 0) status = k + " region(s) stretch with the song's tempo";
    else
        status = k + " region(s) stretch with the song's tempo (" + std::to_string(guessed) +
                 " taken as played at the tempo where they start, so they sound as now and follow from here)";
}

void Session::set_stretch_bpm(std::uint64_t id, double bpm) {
    for (auto& t : project.tracks)
        for (auto& c : t.clips) {
            if (c.id != id) continue;
            // Written as a negation so that NaN is refused along with zero and negative values.
            if (!(bpm > 0) || !c.stretch) return;
            // Back to source frames first; otherwise each step of a drag would stretch the result
            // of the step before. The gesture is committed by end_value_gesture.
            stretch::to_plain(project, c);
            stretch_geometry(project, c, std::clamp(bpm, 20.0, 400.0));
            replan = true;
            value_gesture_ = true;
            return;
        }
}

void Session::set_warp_selected(bool on) {
    if (on) {
        bool stretched = false;
        for (const auto& t : project.tracks)
            for (const auto& c : t.clips) stretched |= sel_clips.count(c.id) && c.stretch;
        // Clips that had been sliced before their stretch come back from this call with a warp,
        // and the loop below then passes over them as already done.
        if (stretched) set_stretch_selected(false);
    }
    // Files lying directly in one of these folders are taken to be at the song tempo where the
    // clip starts. Subfolders don't count, as the parent path must match in full.
    std::vector<std::vector<std::string>> folders;
    if (!recordings.empty()) folders.push_back(parts_of(recordings));
    const char* home = std::getenv("HOME");
    folders.push_back(parts_of(std::filesystem::path(home ? home : "") / "Music" / "Tundrel Studio Pro" / "Recordings"));

    std::size_t changed = 0, guessed = 0;
    std::vector<std::string> failed;
    const auto map = project.tempo_view();
    for (auto& t : project.tracks) {
        for (auto& c : t.clips) {
            if (!sel_clips.count(c.id) || c.notes || !c.takes.empty() || c.stretch) continue;
            if (c.warp.has_value() == on) continue;
            const auto it = project.decoded_audio.find(c.source);
            if (it == project.decoded_audio.end() || !it->second) continue;
            const model::Audio& d = *it->second;
            const auto frames = std::int64_t(d.frames());
            const double s = map.bpm_at(double(c.start));
            const model::Source* src = project.source(c.source);
            const std::string path = src ? src->path : "";
            if (!on) {
                // Undoes the scaling with the tempo stored when the warp was made, not the map's
                // present one. For 90 BPM material warped at 120, r is 0.75, so a length of 72000
                // goes back to 96000.
                const double r = c.warp->tempo > 0 ? c.warp->bpm / c.warp->tempo : 1.0;
                const double q = 1.0 / r;
                c.warp.reset();
                c.offset = rnd(q * double(c.offset));
                c.len = std::clamp<std::int64_t>(rnd(q * double(c.len)), 1, std::max<std::int64_t>(frames - c.offset, 1));
                c.fade_in = rnd(q * double(c.fade_in));
                c.fade_out = rnd(q * double(c.fade_out));
            } else {
                double m = 0;
                std::vector<std::int64_t> cuts;
                bool from_analysis = false;
                const auto mix = mono(d);
                // The order matters: a tempo known from the source wins over the folder rule, and
                // analysis runs when neither applies. If analysis fails too, the song tempo is
                // used and the clip counts as guessed.
                if (src && usable_bpm(src->bpm)) {
                    m = *src->bpm;
                } else if (!path.empty() &&
                           std::find(folders.begin(), folders.end(),
                                     parts_of(std::filesystem::path(path).parent_path())) != folders.end()) {
                    m = s;
                } else if (auto a = warp::analyze(mix.data(), mix.size(), project.sample_rate, path, true)) {
                    m = a->bpm;
                    cuts = a->cuts;
                    from_analysis = true;
                } else {
                    ++guessed;
                    if (s > 0 && !mix.empty()) m = s;
                }
                // Analysis brings its own cuts; with a tempo from elsewhere they are found from
                // the hits in the audio.
                if (!from_analysis && m > 0 && !mix.empty())
                    cuts = warp::cuts(warp::hits(mix.data(), mix.size(), project.sample_rate), project.sample_rate);
                // Nothing on the clip has been changed yet, so one without cuts stays as it was
                // and is named in the status.
                if (cuts.empty()) {
                    failed.push_back(c.name);
                    continue;
                }
                warp::Warp w;
                w.slices = std::make_shared<const std::vector<std::int64_t>>(std::move(cuts));
                w.bpm = m;
                w.tempo = s;
                c.warp = std::move(w);
                // The cuts stay in source frames, while offset, length and fades are scaled to
                // song frames: at 90 BPM in a song at 120, a length of 96000 becomes 72000.
                const double r = s > 0 ? m / s : 1.0;
                c.offset = rnd(r * double(c.offset));
                // The source's whole length in song frames limits the clip, so it can't run past
                // the end of its audio. A negative offset counts as zero here.
                const std::int64_t total = std::max<std::int64_t>(rnd(r * double(frames)), 1);
                c.len = std::clamp<std::int64_t>(rnd(r * double(c.len)), 1,
                                                 std::max<std::int64_t>(total - std::max<std::int64_t>(c.offset, 0), 1));
                c.fade_in = rnd(r * double(c.fade_in));
                c.fade_out = rnd(r * double(c.fade_out));
            }
            clamp_fades(c);
            ++changed;
        }
        sort_clips(t);
    }
    if (changed > 0) commit();
    const std::string n = std::to_string(changed);
    // Failures are reported ahead of the successes, even when other clips were changed and
    // committed.
    if (!failed.empty()) {
        std::string list;
        for (const auto& f : failed) list += (list.empty() ? "" : ", ") + f;
        // set_stretch_selected looks for the opening words "No steady" to keep this message, so
        // both texts must change together.
        status = "No steady tempo found in " + list;
    } else if (changed == 0) {
        status = "Nothing to change";
    } else if (!on) {
        status = n + " region(s) play at their own tempo";
    } else if (guessed == 0) {
        status = n + " region(s) follow the song tempo";
    } else {
        char b[32];
        std::snprintf(b, sizeof b, "%.1f", project.bpm);
        status = n + " region(s) follow the song tempo (no steady tempo found in " + std::to_string(guessed) +
                 ": taken as played at " + b + " BPM)";
    }
}

}  // namespace app
