/*
 * Applies tempo edits to the project and moves the clips, locator and playhead along with them.
 * change_tempo_live may run many times in one gesture: the first call stores the state before the
 * edit in tempo_origin_, later calls measure from it, and end_tempo_change drops it and commits.
 * tap_tempo and set_tempo_map each make a whole edit and commit it themselves.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "edit/session.hpp"

namespace app {

namespace {

// The index of the point in effect at the beat; none: the base tempo.
std::optional<std::size_t> point_at(const std::vector<tempo::TempoPoint>& points, double beat) {
    // The last match in the list wins, which relies on the points being in beat order. With points
    // at beats 0 and 8, beat 7.5 gives index 0 and beat 8 gives index 1; the 1e-9 keeps a beat
    // that rounding left just short of 8 on the second point.
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].beat <= beat + 1e-9) found = i;
    return found;
}

double tempo_in_effect(const model::Project& p, std::int64_t pos) {
    const double beat = p.beat_at(pos);
    const auto i = point_at(p.tempo_map, beat);
    return i ? p.tempo_map[*i].bpm : p.bpm;
}

}  // namespace

void Session::change_tempo_live(const TempoChange& change) {
    if (!tempo_origin_) tempo_origin_ = std::make_unique<TempoOrigin>(TempoOrigin{project, locator, play_pos});
    // Copied before the edit, since the points are changed in place and the playhead still needs
    // the old map below.
    const std::vector<tempo::TempoPoint> prev_points = project.tempo_map;
    const tempo::Map prev{prev_points, double(project.sample_rate), project.bpm};

    auto& pts = project.tempo_map;
    using K = TempoChange::Kind;
    switch (change.kind) {
        case K::SetTempo:
            if (!change.index) {
                project.bpm = change.bpm;
            } else if (*change.index < pts.size()) {
                pts[*change.index].bpm = change.bpm;
                if (change.beat) pts[*change.index].beat = *change.beat;
            }
            break;
        case K::RemovePoint:
            if (change.index && *change.index < pts.size()) pts.erase(pts.begin() + std::ptrdiff_t(*change.index));
            break;
        case K::SetRamp:
            if (change.index && *change.index < pts.size()) {
                pts[*change.index].ramp = change.ramp;
                pts[*change.index].shape = change.shape;
            }
            break;
        case K::AddPoint: pts.push_back({change.beat.value_or(0.0), change.bpm, false, 0}); break;
        case K::ClearPoints: pts.clear(); break;
    }
    for (auto& p : pts) p.bpm = std::clamp(p.bpm, tempo::kMinBpm, tempo::kMaxBpm);
    // The finite test comes first because std::clamp hands a NaN straight through.
    project.bpm = std::isfinite(project.bpm) ? std::clamp(project.bpm, tempo::kMinBpm, tempo::kMaxBpm) : tempo::kMinBpm;
    tempo::tidy(pts);

    const TempoOrigin& o = *tempo_origin_;
    // Retiming from the stored project, not from the last step, keeps rounding from piling up over
    // a long drag.
    project.retime_from(o.project);
    const auto now = project.tempo_view();
    const auto then = o.project.tempo_view();
    locator = tempo::round_frame(now.time_at(then.beat_at(double(o.locator))));
    // While playing, the playhead has moved since the gesture began, so its beat comes from the
    // map in force just before this call. At 48000 Hz, beat 4 is frame 96000 at 120 BPM and frame
    // 192000 at 60.
    const double beat = playing ? prev.beat_at(double(play_pos)) : then.beat_at(double(o.play_pos));
    play_pos = std::max<std::int64_t>(tempo::round_frame(now.time_at(beat)), 0);
    replan = true;
}

void Session::set_tempo_live(double bpm) {
    TempoChange c;
    c.kind = TempoChange::Kind::SetTempo;
    c.bpm = bpm;
    c.index = point_at(project.tempo_map, project.beat_at(play_pos));
    change_tempo_live(c);
}

void Session::end_tempo_change() {
    if (!tempo_origin_) return;
    tempo_origin_.reset();
    commit();
}

void Session::tap_tempo(double now) {
    if (!taps_.empty() && now - taps_.back() > 2.0) taps_.clear();
    taps_.push_back(now);
    if (taps_.size() > 8) taps_.erase(taps_.begin());
    if (taps_.size() < 2) {
        status = "Tap tempo: keep tapping";
        return;
    }
    std::vector<double> gaps;
    for (std::size_t i = 1; i < taps_.size(); ++i) gaps.push_back(taps_[i] - taps_[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    // The middle gap shrugs off one late tap: gaps of 0.50, 0.52 and 0.90 s give 0.52, which is
    // 115.4 BPM after rounding to a tenth.
    const double gap = gaps[gaps.size() / 2];
    if (!(gap > 0)) return;
    const double bpm = std::round(std::clamp(60.0 / gap, tempo::kMinBpm, tempo::kMaxBpm) * 10.0) / 10.0;
    // A tempo already in effect makes no commit.
    if (std::fabs(bpm - tempo_in_effect(project, play_pos)) < 1e-9) return;
    set_tempo_live(bpm);
    tempo_origin_.reset();
    commit();
    char buf[48];
    std::snprintf(buf, sizeof buf, "Tap tempo: %.1f BPM", bpm);
    status = buf;
}

void Session::set_tempo_map(std::vector<tempo::TempoPoint> points) {
    const model::Project before = project;
    project.tempo_map = std::move(points);
    for (auto& p : project.tempo_map) p.bpm = std::clamp(p.bpm, 20.0, 300.0);
    project.bpm = std::clamp(project.bpm, 20.0, 300.0);
    tempo::tidy(project.tempo_map);
    project.retime_from(before);
    commit();
}

}  // namespace app
