// Automation lanes as commands: lanes added, switched, retargeted and
// removed; points and patterns edited by the lane gestures (live, recorded
// once when the gesture ends) and by the lane menu (one step each). A track
// in a group that links automation carries every edit of a lane's points
// and patterns over to the group's other tracks at once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "autorec/catalogue.hpp"
#include "edit/session.hpp"

namespace app {

namespace {

// The pointer reaches into the track's own lane vector, so adding or removing a lane makes it
// stale. Null means that either the track or the lane is unknown.
automation::Lane* lane_of(model::Project& p, std::uint64_t track, std::uint64_t lane) {
    model::Track* t = p.track(track);
    if (!t) return nullptr;
    for (auto& l : t->auto_)
        if (l.id == lane) return &l;
    return nullptr;
}

// Runs `change` on the lane; when it reports a change, the track's group
// follows (when it links automation). False when nothing changed.
template <class F>
bool edit_lane(model::Project& p, std::uint64_t track, std::uint64_t lane, F&& change) {
    // `change` edits the lane in place, so it must return false before it touches anything: an
    // edit made ahead of a false result would stay on this track without reaching the group.
    const int pos = p.track_index(track);
    automation::Lane* l = lane_of(p, track, lane);
    if (pos < 0 || !l) return false;
    // The whole lane list is copied before the edit, because afterwards the old state is gone and
    // sync_group_automation is given it along with the track's position.
    const std::vector<automation::Lane> before = p.tracks[std::size_t(pos)].auto_;
    if (!change(*l)) return false;
    p.sync_group_automation(std::size_t(pos), before);
    return true;
}

automation::Pattern* pattern_of(automation::Lane& l, std::uint64_t id) {
    for (auto& x : l.patterns)
        if (x.id == id) return &x;
    return nullptr;
}

// At 48000 Hz and 120 bpm a beat is 48000 * 60 / 120 = 24000 samples. The floor on the tempo keeps
// a bpm of zero from dividing by zero.
double samples_per_beat(const model::Project& p) { return double(p.sample_rate) * 60.0 / std::max(p.bpm, 1e-6); }

}  // namespace

// Adds the lane without looking for another on the same target; add_first_free_lane does that
// search before it calls here. The lane goes onto this track alone, since edit_lane and its group
// step are not used.
std::optional<std::uint64_t> Session::add_auto_lane(std::uint64_t track, const automation::Target& target,
                                                    std::optional<params::Info> info) {
    const auto pos = project.track_index(track);
    if (pos < 0) return std::nullopt;
    sync_auto_channel(std::size_t(pos));
    model::Track& t = project.tracks[std::size_t(pos)];
    automation::Lane l;
    l.id = project.take_id();
    l.target = target;
    l.info = std::move(info);
    l.on = true;
    t.auto_.push_back(std::move(l));
    t.auto_open = true;
    replan = true;
    commit();
    return t.auto_.back().id;
}

std::optional<std::uint64_t> Session::add_first_free_lane(std::uint64_t track) {
    const auto pos = project.track_index(track);
    if (pos < 0) return std::nullopt;
    // an automation row offers the settings its node has now (sends added since)
    sync_auto_channel(std::size_t(pos));
    const model::Track* t = &project.tracks[std::size_t(pos)];
    // Takes the first choice that no lane of the track targets, in the order the choices come.
    // Lanes that are switched off count as taken too: with lanes on the first two choices, the
    // third is added.
    for (const automation::Choice& c : automation::choices(project, *t)) {
        const bool taken = std::any_of(t->auto_.begin(), t->auto_.end(),
                                       [&](const automation::Lane& l) { return l.target == c.target; });
        if (!taken) return add_auto_lane(track, c.target, c.info);
    }
    // With every choice taken, a volume lane is added all the same, even if that makes a second
    // one.
    return add_auto_lane(track, automation::Volume{}, std::nullopt);
}

void Session::set_lane_on(std::uint64_t track, std::uint64_t lane, bool on) {
    automation::Lane* l = lane_of(project, track, lane);
    // A switch already in the wanted position ends here, so that repeating the command records no
    // step.
    if (!l || l->on == on) return;
    l->on = on;
    replan = true;
    commit();
}

// Only the target and its info change. The points and patterns stay as they are, so the same 0 to
// 1 values then apply to the new target.
void Session::set_lane_target(std::uint64_t track, std::uint64_t lane, const automation::Target& target,
                              std::optional<params::Info> info) {
    automation::Lane* l = lane_of(project, track, lane);
    if (!l) return;
    l->target = target;
    l->info = std::move(info);
    replan = true;
    commit();
}

void Session::remove_auto_lane(std::uint64_t track, std::uint64_t lane) {
    model::Track* t = project.track(track);
    if (!t) return;
    const auto n = std::erase_if(t->auto_, [&](const automation::Lane& l) { return l.id == lane; });
    if (n == 0) return;
    // The automation area closes together with the last lane; add_auto_lane opens it again.
    if (t->auto_.empty()) t->auto_open = false;
    replan = true;
    commit();
}

// Returns the place of the point in the time-ordered list, for the drag that may follow. It stays
// empty when the value is not finite or the lane is not found, as `change` then never runs. With
// points at 100 and 200, adding at 150 gives index 1 and a third point; adding at 200 also gives
// index 1 but only changes that point's value.
std::optional<std::size_t> Session::auto_point_add(std::uint64_t track, std::uint64_t lane, std::int64_t t, float v) {
    std::optional<std::size_t> index;
    if (!std::isfinite(v)) return index;
    edit_lane(project, track, lane, [&](automation::Lane& l) {
        t = std::max<std::int64_t>(t, 0);
        const auto at = std::lower_bound(l.points.begin(), l.points.end(), t,
                                         [](const automation::Point& q, std::int64_t x) { return q.t < x; });
        // Taken before the insert, which invalidates `at`. The new point goes in front of `at`, so
        // the index fits both an insert and an overwrite.
        index = std::size_t(at - l.points.begin());
        if (at != l.points.end() && at->t == t) at->v = std::clamp(v, 0.0f, 1.0f);
        else l.points.insert(at, automation::Point{t, std::clamp(v, 0.0f, 1.0f), 0.0f});
        return true;
    });
    if (index) {
        // There is no commit in the live edits: the flag marks a change that is still to be
        // recorded, while replan lets it be heard now.
        value_gesture_ = true;
        replan = true;
    }
    return index;
}

// Keeps the point strictly between its neighbours, so that the list stays sorted and `index` names
// the same point throughout a drag. With neighbours at 100 and 200 the time is held to 101..199,
// and a drag to 250 stops at 199.
void Session::auto_point_live(std::uint64_t track, std::uint64_t lane, std::size_t index, std::int64_t t, float v) {
    if (!std::isfinite(v)) return;
    const bool changed = edit_lane(project, track, lane, [&](automation::Lane& l) {
        if (index >= l.points.size()) return false;
        const std::int64_t lo = index > 0 ? l.points[index - 1].t + 1 : 0;
        const std::int64_t hi = index + 1 < l.points.size() ? l.points[index + 1].t - 1 : std::numeric_limits<std::int64_t>::max();
        // std::clamp needs its lower bound to be no higher than its upper one. Neighbours at 100
        // and 101 would give 101 and 100, so the upper bound is raised to 101.
        l.points[index].t = std::clamp(std::max<std::int64_t>(t, 0), lo, std::max(lo, hi));
        l.points[index].v = std::clamp(v, 0.0f, 1.0f);
        return true;
    });
    if (changed) {
        value_gesture_ = true;
        replan = true;
    }
}

void Session::auto_curve_live(std::uint64_t track, std::uint64_t lane, std::size_t index, float curve) {
    if (!std::isfinite(curve)) return;
    const bool changed = edit_lane(project, track, lane, [&](automation::Lane& l) {
        // The curve belongs to the stretch from this point to the next, so the last point is
        // refused. Writing the test as index + 1 also covers an empty list.
        if (index + 1 >= l.points.size()) return false;
        l.points[index].curve = std::clamp(curve, -1.0f, 1.0f);
        return true;
    });
    if (changed) {
        value_gesture_ = true;
        replan = true;
    }
}

// Drawing replaces what the pointer passes over. Going from 100 to 400 removes points at 200 and
// 300, keeps the one at 100 and sets one at 400. Without `from`, as at the start of a stroke,
// nothing is removed.
void Session::auto_draw_live(std::uint64_t track, std::uint64_t lane, std::optional<std::int64_t> from, std::int64_t t, float v) {
    if (!std::isfinite(v)) return;
    t = std::max<std::int64_t>(t, 0);
    const bool changed = edit_lane(project, track, lane, [&](automation::Lane& l) {
        if (from) {
            // Ordering the two ends lets a stroke run backwards. Both comparisons below are
            // strict, so the point set by the previous call survives.
            const std::int64_t lo = std::min(*from, t), hi = std::max(*from, t);
            std::erase_if(l.points, [&](const automation::Point& q) { return q.t > lo && q.t < hi; });
        }
        // The search has to follow the erase, which would invalidate an iterator found earlier.
        const auto at = std::lower_bound(l.points.begin(), l.points.end(), t,
                                         [](const automation::Point& q, std::int64_t x) { return q.t < x; });
        if (at != l.points.end() && at->t == t) at->v = std::clamp(v, 0.0f, 1.0f);
        else l.points.insert(at, automation::Point{t, std::clamp(v, 0.0f, 1.0f), 0.0f});
        return true;
    });
    if (changed) {
        value_gesture_ = true;
        replan = true;
    }
}

// Replaces the whole pattern that has the same id. An identical pattern counts as no change, so a
// pointer held still starts no gesture and causes no replan.
void Session::auto_pattern_live(std::uint64_t track, std::uint64_t lane, const automation::Pattern& p) {
    const bool changed = edit_lane(project, track, lane, [&](automation::Lane& l) {
        automation::Pattern* x = pattern_of(l, p.id);
        if (!x || *x == p) return false;
        *x = p;
        // The limits are applied to the stored copy: a pattern is at least one sample long and
        // starts no earlier than 0.
        x->len = std::max<std::int64_t>(x->len, 1);
        x->start = std::max<std::int64_t>(x->start, 0);
        return true;
    });
    if (changed) {
        value_gesture_ = true;
        replan = true;
    }
}

void Session::auto_point_delete(std::uint64_t track, std::uint64_t lane, std::size_t index) {
    const bool changed = edit_lane(project, track, lane, [&](automation::Lane& l) {
        if (index >= l.points.size()) return false;
        l.points.erase(l.points.begin() + std::ptrdiff_t(index));
        return true;
    });
    if (!changed) return;
    replan = true;
    commit();
}

void Session::straighten_auto_point(std::uint64_t track, std::uint64_t lane, std::size_t index) {
    const bool changed = edit_lane(project, track, lane, [&](automation::Lane& l) {
        // Zero is the straight curve and is stored exactly, so an exact comparison is enough to
        // keep a straight point from recording a step.
        if (index >= l.points.size() || l.points[index].curve == 0.0f) return false;
        l.points[index].curve = 0.0f;
        return true;
    });
    if (!changed) return;
    replan = true;
    commit();
}

void Session::clear_auto_lane(std::uint64_t track, std::uint64_t lane, bool patterns_too) {
    const bool changed = edit_lane(project, track, lane, [&](automation::Lane& l) {
        // What counts as empty depends on the request: a lane holding only patterns has nothing to
        // clear unless patterns_too is set, and then no step is recorded.
        if (l.points.empty() && (!patterns_too || l.patterns.empty())) return false;
        l.points.clear();
        if (patterns_too) l.patterns.clear();
        return true;
    });
    if (!changed) return;
    replan = true;
    commit();
}

std::optional<std::uint64_t> Session::insert_auto_pattern(std::uint64_t track, std::uint64_t lane, std::int64_t start,
                                                          std::int64_t end, automation::Shape shape) {
    start = std::max<std::int64_t>(start, 0);
    // Tested after start was raised to 0, so a span wholly before the beginning, such as -500 to
    // 0, is refused. Checking the lane here means that no id is used up for a pattern that cannot
    // be placed, and that the edit below is sure to run.
    if (end <= start || !lane_of(project, track, lane)) return std::nullopt;
    const std::uint64_t id = project.take_id();
    edit_lane(project, track, lane, [&](automation::Lane& l) {
        // The pattern swings around the value the points have at its start, or around the middle
        // when they give none.
        const auto centre = automation::points_value(l.points, start);
        // Patterns that overlap the new span are removed whole, not trimmed. Ends are exclusive:
        // for a new span 100..200, one at 0..100 stays and one at 150..250 goes.
        std::erase_if(l.patterns, [&](const automation::Pattern& q) { return q.start < end && q.start + q.len > start; });
        automation::Pattern p;
        p.id = id;
        p.start = start;
        p.len = end - start;
        p.shape = shape;
        p.cycle = 1.0;
        p.phase = 0.0f;
        p.depth = 0.6f;
        p.center = centre ? *centre : 0.5f;
        p.curve = 0.0f;
        p.random = 0.0f;
        // Derived from the id, so the seed stays fixed for this pattern and differs from another's
        // as long as the low 32 bits of their ids do.
        p.seed = std::uint32_t(id & 0xFFFFFFFFu);
        p.width = 0.5f;
        l.patterns.push_back(p);
        // The binary searches of the point gestures rely on time order. The sorts are stable, so
        // entries at equal times keep their order.
        std::stable_sort(l.points.begin(), l.points.end(), [](const auto& x, const auto& y) { return x.t < y.t; });
        std::stable_sort(l.patterns.begin(), l.patterns.end(), [](const auto& x, const auto& y) { return x.start < y.start; });
        return true;
    });
    replan = true;
    commit();
    return id;
}

void Session::delete_auto_pattern(std::uint64_t track, std::uint64_t lane, std::uint64_t pattern) {
    const bool changed = edit_lane(project, track, lane, [&](automation::Lane& l) {
        return std::erase_if(l.patterns, [&](const automation::Pattern& q) { return q.id == pattern; }) > 0;
    });
    if (!changed) return;
    replan = true;
    commit();
}

void Session::bake_auto_pattern(std::uint64_t track, std::uint64_t lane, std::uint64_t pattern) {
    const double spb = samples_per_beat(project);
    const bool changed = edit_lane(project, track, lane, [&](automation::Lane& l) {
        // The result of bake is not used, so an unknown pattern has to be caught here, or it would
        // be recorded as a step.
        if (!pattern_of(l, pattern)) return false;
        l.bake(pattern, spb);
        return true;
    });
    if (!changed) return;
    replan = true;
    commit();
}

}  // namespace app
