/*
 * Changes the selected regions: splitting, duplicating, moving, transposing, quantizing and
 * joining them. The commands take copies from selected_clips or walk the tracks for ids in
 * sel_clips, change the project and end in one commit. nudge goes through move_clips, which leaves
 * the commit to its caller and puts each clip down with place, where the drag mode decides how
 * neighbours give way. A join that needs rendering writes its audio with write_wav_float before
 * any original region is removed.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include <sndfile.h>

#include "arrange/stretch.hpp"
#include "edit/names.hpp"
#include "edit/session.hpp"
#include "engine/clips.hpp"
#include "model/edit.hpp"

namespace app {

namespace {


bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trims white space (ASCII and the common Unicode spaces) at both ends.
std::string trim(const std::string& s) {
    // Gives the byte length of the one space character at the front, or 0 when there is none,
    // which ends the trimming loop below.
    auto space_at_front = [](std::string_view v) -> std::size_t {
        if (v.empty()) return 0;
        if (is_space(static_cast<unsigned char>(v[0]))) return 1;
        if (v.size() >= 2 && v.substr(0, 2) == "\xC2\x85") return 2;
        if (v.size() >= 2 && v.substr(0, 2) == "\xC2\xA0") return 2;
        if (v.size() >= 3 && (v.substr(0, 3) == "\xE3\x80\x80" || v.substr(0, 3) == "\xE2\x80\xA8" ||
                              v.substr(0, 3) == "\xE2\x80\xA9" || v.substr(0, 3) == "\xE2\x80\xAF" ||
                              v.substr(0, 3) == "\xE2\x81\x9F" || v.substr(0, 3) == "\xE1\x9A\x80"))
            return 3;
        if (v.size() >= 3 && v[0] == '\xE2' && v[1] == '\x80' && static_cast<unsigned char>(v[2]) >= 0x80 &&
            static_cast<unsigned char>(v[2]) <= 0x8A)
            return 3;
        return 0;
    };
    auto space_at_back = [](std::string_view v) -> std::size_t {
        if (v.empty()) return 0;
        if (is_space(static_cast<unsigned char>(v.back()))) return 1;
        // Whole sequences are compared, since a last byte alone proves nothing: à is C3 A0 and
        // ends in the same byte as the no-break space C2 A0.
        for (std::size_t n : {2u, 3u}) {
            if (v.size() < n) continue;
            const auto tail = v.substr(v.size() - n);
            if (n == 2 && (tail == "\xC2\x85" || tail == "\xC2\xA0")) return 2;
            if (n == 3 && (tail == "\xE3\x80\x80" || tail == "\xE2\x80\xA8" || tail == "\xE2\x80\xA9" ||
                           tail == "\xE2\x80\xAF" || tail == "\xE2\x81\x9F" || tail == "\xE1\x9A\x80" ||
                           (tail[0] == '\xE2' && tail[1] == '\x80' && static_cast<unsigned char>(tail[2]) >= 0x80 &&
                            static_cast<unsigned char>(tail[2]) <= 0x8A)))
                return 3;
        }
        return 0;
    };
    std::string_view v = s;
    while (std::size_t n = space_at_front(v)) v.remove_prefix(n);
    while (std::size_t n = space_at_back(v)) v.remove_suffix(n);
    return std::string(v);
}

// Old endings go before one is added, so joining a joined region again doesn't lengthen its name:
// "Bass join join" and "Bass join" both give "Bass join".
std::string join_name(const std::string& name) {
    std::string n = trim(name);
    const std::string tail = " join";
    while (n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0)
        n.resize(n.size() - tail.size());
    return n + " join";
}

std::string dashed(std::string s) {
    std::replace(s.begin(), s.end(), '/', '-');
    return s;
}

}  // namespace

std::string write_wav_float(const std::string& path, const std::vector<std::vector<float>>& channels,
                            std::uint32_t rate) {
    if (channels.empty()) return "no audio to write";
    const std::size_t frames = channels[0].size();
    for (const auto& c : channels)
        if (c.size() != frames) return "the channels differ in length";
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // The audio goes to a neighbouring name first, so a failed write leaves an existing file at
    // path as it was.
    const std::string tmp = path + ".tmp";
    SNDFILE* f = sf_open(tmp.c_str(), SFM_WRITE, &info);
    if (!f) return sf_strerror(nullptr);
    std::vector<float> block;
    constexpr std::size_t chunk = 4096;
    const std::size_t nch = channels.size();
    std::string error;
    // Works in blocks of up to 4096 frames, so 10000 frames go out as 4096, 4096 and 1808. The
    // first error ends the loop.
    for (std::size_t at = 0; at < frames && error.empty(); at += chunk) {
        const std::size_t n = std::min(chunk, frames - at);
        block.assign(n * nch, 0.0f);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < nch; ++c) block[i * nch + c] = channels[c][at + i];
        if (sf_writef_float(f, block.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n))
            error = sf_strerror(f);
    }
    if (error.empty()) sf_write_sync(f);
    if (sf_close(f) != 0 && error.empty()) error = "the file could not be closed";
    std::error_code ec;
    if (error.empty()) {
        std::filesystem::rename(tmp, path, ec);
        if (ec) error = ec.message();
    }
    if (!error.empty()) std::filesystem::remove(tmp, ec);
    return error;
}

void place(model::Track& track, model::Clip clip, arrange_tools::DragMode mode, std::uint64_t& next_id) {
    using arrange_tools::DragMode;
    // Both overlaps are measured before insert changes the track. A clip at 100..200 over
    // neighbours at 50..120 and 180..300 gives 20 frames before and 20 after; a neighbour that
    // spans the whole clip counts only up to the clip's end.
    if (mode == DragMode::XFade) {
        const std::int64_t s = clip.start, e = clip.end();
        std::int64_t before = 0, after = 0;
        for (const auto& c : track.clips) {
            if (c.start < s && c.end() > s) before = std::max(before, std::min(c.end(), e) - s);
            if (c.start > s && c.start < e && c.end() > e) after = std::max(after, e - c.start);
        }
        if (before > 1) clip.xfade = before;
        track.insert(std::move(clip), next_id);
        // The fade out of the placed clip is kept on the clip after it, which is found by its
        // start at e; when none starts there, no fade is set.
        if (after >= 2)
            for (auto& c : track.clips)
                if (c.start == e) {
                    c.xfade = after;
                    break;
                }
        return;
    }
    // Both shuffle modes make room instead of covering. A start strictly inside a region moves to
    // that region's end; otherwise ShuffleL closes the gap to the left, landing at the latest end
    // at or before the start, or at 0.
    if (mode == DragMode::ShuffleR || mode == DragMode::ShuffleL) {
        bool inside = false;
        for (const auto& c : track.clips)
            if (c.start < clip.start && clip.start < c.end()) {
                clip.start = c.end();
                inside = true;
                break;
            }
        if (!inside && mode == DragMode::ShuffleL) {
            std::int64_t best = 0;
            for (const auto& c : track.clips)
                if (c.end() <= clip.start) best = std::max(best, c.end());
            clip.start = best;
        }
        const model::Clip* first = nullptr;
        for (const auto& c : track.clips)
            if (c.start >= clip.start && (!first || c.start < first->start)) first = &c;
        if (first) {
            // Every region from the new start on moves by the same amount, which keeps the gaps
            // between them. A clip at 500..600 with the next region at 540 pushes by 60; when the
            // clip fits in the gap, nothing moves.
            const std::int64_t push = clip.end() - first->start;
            if (push > 0)
                for (auto& c : track.clips)
                    if (c.start >= clip.start) c.start = sat::add(c.start, push);
        }
    }
    track.insert(std::move(clip), next_id);
}

void Session::split_at_marker() {
    const std::int64_t t = locator;
    // Targets are listed before the first split, because splitting changes the clip lists being
    // walked. A marker exactly on a region's edge doesn't cut it.
    std::vector<std::pair<std::size_t, std::uint64_t>> targets;
    for (const auto& [pos, c] : selected_clips())
        if (c.start < t && t < c.end()) targets.emplace_back(pos, c.id);
    // Also reached with regions selected when the marker crosses none of them: the regions under
    // it on the selected track are cut instead.
    if (targets.empty() && sel_track) {
        const int i = project.track_index(*sel_track);
        if (i >= 0)
            for (const auto& c : project.tracks[std::size_t(i)].clips)
                if (c.start < t && t < c.end()) targets.emplace_back(std::size_t(i), c.id);
    }
    std::size_t count = 0;
    for (const auto& [pos, id] : targets)
        if (const auto right = project.tracks[pos].split(id, t, project.next_id)) {
            sel_clips.insert(*right);
            ++count;
        }
    if (count == 0) return;
    commit();
    status = "Split " + std::to_string(count) + " clip" + plural(count);
}

void Session::duplicate() {
    const auto sel = selected_clips();
    if (sel.empty()) return;
    std::int64_t lo = sel.front().second.start, hi = sel.front().second.end();
    for (const auto& [pos, c] : sel) {
        lo = std::min(lo, c.start);
        hi = std::max(hi, c.end());
    }
    const std::int64_t length = sat::sub(hi, lo);
    // The shift is at least the selection's length, so the copies clear the originals. With
    // one-beat snapping at a steady 120 BPM and 48000 Hz, 40000 frames round up to 48000, while
    // 30000 would round down to 24000 and so stays 30000.
    const std::int64_t shift = std::max(length, snap_t(length, false));
    sel_clips.clear();
    for (const auto& [pos, c] : sel) {
        model::Clip copy = c;
        copy.id = project.take_id();
        copy.start = sat::add(c.start, shift);
        sel_clips.insert(copy.id);
        project.tracks[pos].insert(std::move(copy), project.next_id);
    }
    locator = sat::add(lo, shift);
    commit();
}

void Session::nudge(int direction) {
    const auto sel = selected_clips();
    if (sel.empty()) return;
    const double beats = grid_beats().value_or(0.25);
    const double rate = double(project.sample_rate);
    const double tempo = project.tempo_view().bpm_at(double(play_pos));
    // A quarter beat at 120 BPM and 48000 Hz gives 0.25 * 48000 * 60 / 120 = 6000 frames. The
    // tempo is the one at the play position, and its lower bound prevents a division by 0.
    const std::int64_t step = tempo::round_frame(beats * rate * 60.0 / std::max(tempo, 0.000001));
    std::int64_t earliest = sel.front().second.start;
    for (const auto& [pos, c] : sel) earliest = std::min(earliest, c.start);
    // The whole selection stops when its earliest region reaches 0: with that one at 4000, a step
    // of -6000 becomes -4000 for all, so their spacing holds.
    const std::int64_t shift = std::max(tempo::round_frame(double(direction) * double(step)), -earliest);
    move_clips(sel, shift, 0, false);
    commit();
}

void Session::move_clips(const std::vector<std::pair<std::size_t, model::Clip>>& list, std::int64_t dt, int dk,
                         bool copy) {
    // The originals leave their tracks first, so that place doesn't treat a moved region as its
    // own neighbour. The list holds copies and still has all of them.
    if (!copy)
        for (const auto& [pos, c] : list)
            if (pos < project.tracks.size()) {
                const auto id = c.id;  // a copy: lambdas may not capture a structured binding (clang 14)
                std::erase_if(project.tracks[pos].clips, [&](const model::Clip& x) { return x.id == id; });
            }
    sel_clips.clear();
    if (list.empty() || project.tracks.empty()) return;
    const std::int64_t last = std::int64_t(project.tracks.size()) - 1;
    for (const auto& [pos, c] : list) {
        model::Clip moved = c;
        if (copy) moved.id = project.take_id();
        moved.start = std::max<std::int64_t>(sat::add(c.start, dt), 0);
        const auto target = std::size_t(std::clamp<std::int64_t>(std::int64_t(pos) + dk, 0, last));
        sel_clips.insert(moved.id);
        place(project.tracks[target], std::move(moved), drag_mode, project.next_id);
    }
}

void Session::transpose_selected(int n) {
    std::size_t count = 0;
    for (auto& t : project.tracks)
        for (auto& c : t.clips) {
            if (!sel_clips.count(c.id) || !c.notes) continue;
            // Note lists are shared with the undo history's copies, so the clip gets a new list
            // and the old one stays as it was.
            auto notes = *c.notes;
            // Pitches stop at the ends of the MIDI range, so the way back may differ: 125 up 5
            // gives 127, and down 5 again gives 122.
            for (auto& note : notes) note.pitch = std::uint8_t(std::clamp(int(note.pitch) + n, 0, 127));
            c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
            ++count;
        }
    if (count == 0) {
        status = "Select a MIDI clip to transpose";
        return;
    }
    char amount[16];
    std::snprintf(amount, sizeof amount, "%+d", n);
    status = "Transposed " + std::to_string(count) + " clip" + plural(count) + " by " + amount + " semitone" +
             (n == 1 || n == -1 ? "" : "s");
    commit();
}

void Session::quantize_selected(const std::string& label, double grid) {
    std::size_t count = 0;
    const auto map = project.tempo_view();
    for (auto& t : project.tracks)
        for (auto& c : t.clips) {
            if (!sel_clips.count(c.id) || !c.notes) continue;
            // The second argument is where the clip's material would begin in the song: a start of
            // 48000 with an offset of 12000 gives 36000. Notes thus meet the song's grid even in a
            // clip trimmed at its front.
            c.notes = std::make_shared<const std::vector<midi::Note>>(
                midi::quantize_in(*c.notes, sat::sub(c.start, c.offset), map, grid, q_strength, q_swing));
            ++count;
        }
    if (count == 0) {
        status = "Select a MIDI clip to quantize";
        return;
    }
    commit();
    char pct[32];
    std::snprintf(pct, sizeof pct, "%.0f", double(q_strength) * 100.0);
    status = "Quantized " + std::to_string(count) + " clip" + plural(count) + " to " + label + " at " + pct + "%";
}

void Session::join_selected(const std::string& recordings) {
    // Groups by track, in project order.
    std::vector<std::pair<std::size_t, std::vector<model::Clip>>> groups;
    // selected_clips lists by track position, so comparing with the last group is enough to keep a
    // track's regions together.
    for (auto& [pos, c] : selected_clips()) {
        if (groups.empty() || groups.back().first != pos) groups.emplace_back(pos, std::vector<model::Clip>{});
        groups.back().second.push_back(std::move(c));
    }
    std::erase_if(groups, [](const auto& g) { return g.second.size() < 2; });
    if (groups.empty()) {
        status = "Select two or more regions on a track to join them";
        return;
    }
    std::vector<std::string> errors;
    std::vector<std::uint64_t> joined_ids;
    std::size_t joined = 0, refused = 0;
    bool rendered_once = false;
    for (auto& [pos, clips] : groups) {
        std::stable_sort(clips.begin(), clips.end(),
                         [](const model::Clip& a, const model::Clip& b) { return a.start < b.start; });
        const std::uint64_t id = project.take_id();
        const auto plan = ::edit::join_plan(clips, id);
        model::Clip result;
        using Kind = ::edit::JoinPlan::Kind;
        if (plan.kind == Kind::Nothing) {
            ++refused;
            continue;
        }
        if (plan.kind == Kind::Render) {
            if (!rendered_once) {
                stretch::ensure_all(project);
                rendered_once = true;
            }
            auto [left, right] = engine::render_clips_span(project, clips, plan.start, plan.len);
            const std::string name = join_name(clips.front().name);
            std::error_code ec;
            std::filesystem::create_directories(recordings, ec);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            const std::string file = (std::filesystem::path(recordings) /
                                      (dashed(project.tracks[pos].name) + " " + dashed(name) + " " +
                                       std::to_string(std::max<long long>(ms, 0)) + ".wav"))
                                         .string();
            std::vector<std::vector<float>> channels{std::move(left), std::move(right)};
            const std::string err = write_wav_float(file, channels, project.sample_rate);
            // Nothing on this track has changed yet, so a failed write leaves its regions as they
            // were.
            if (!err.empty()) {
                errors.push_back(err);
                continue;
            }
            const auto src = project.add_source(
                file, std::make_shared<const model::Audio>(model::Audio::make(name, std::move(channels))));
            if (auto* s = project.source(src)) s->bpm = project.tempo_view().bpm_at(double(plan.start));
            result = clips.front();
            result.id = id;
            result.source = src;
            result.name = name;
            result.start = plan.start;
            // The new source begins at plan.start, so the clip reads it from 0; neutral gain and
            // fades play the rendered samples as they are.
            result.offset = 0;
            result.len = plan.len;
            result.gain_db = 0;
            result.muted = false;
            result.fade_in = result.fade_out = 0;
            result.takes.clear();
            result.comp.clear();
        } else {
            result = plan.clip;
        }
        auto& track = project.tracks[pos];
        // The originals go before the joined clip is inserted over their span, and their ids leave
        // the selection with them.
        std::set<std::uint64_t> ids;
        for (const auto& c : clips) ids.insert(c.id);
        std::erase_if(track.clips, [&](const model::Clip& c) { return ids.count(c.id) > 0; });
        for (auto i : ids) sel_clips.erase(i);
        joined_ids.push_back(result.id);
        track.insert(std::move(result), project.next_id);
        ++joined;
    }
    // A write error is what the status line reports even when other tracks were joined; those
    // still get their commit below.
    if (!errors.empty()) {
        std::string all;
        for (const auto& e : errors) all += (all.empty() ? "" : ", ") + e;
        status = "Could not write the joined audio: " + all;
    } else if (joined > 0) {
        status = "Joined into " + std::to_string(joined) + " region" + plural(joined) +
                 (refused > 0 ? " (audio and MIDI on one track were left alone)" : "");
    } else {
        status = "Audio and MIDI regions can't be joined together";
    }
    if (joined > 0) {
        sel_clips.insert(joined_ids.begin(), joined_ids.end());
        commit();
    }
}

}  // namespace app
