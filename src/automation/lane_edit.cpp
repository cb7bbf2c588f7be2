/*
 * Edits the points and patterns of a lane in place: bake() turns a pattern into points,
 * put_point() and thin() write and simplify breakpoints, and cut_patterns() clears patterns from a
 * range of frames. They share the rule that points ascend by time, which put_point() needs for its
 * binary search and thin() for finding its window. Positions are combined with saturating
 * arithmetic, so extreme values stay at the limits of the type.
 */
#include "automation/lane_edit.hpp"

#include "base/sat.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace automation {

void Lane::bake(std::uint64_t pattern_id, double spb) {
    const auto it = std::find_if(patterns.begin(), patterns.end(), [&](const Pattern& p) { return p.id == pattern_id; });
    if (it == patterns.end()) return;
    // A copy, because the erase below invalidates the iterator.
    const Pattern p = *it;
    patterns.erase(it);
    const std::int64_t end = sat::add(p.start, p.len);
    // The end frame is included although the pattern stops just before it, since the sampling
    // below puts its last point there.
    std::erase_if(points, [&](const Point& q) { return q.t >= p.start && q.t <= end; });

    const bool hard = p.shape == Shape::Square || p.shape == Shape::Steps;
    // Two samples per cycle for hard shapes, sixteen for the others: a one-beat cycle at 24000
    // frames per beat gives steps of 12000 or 1500.
    double step = p.cycle * spb / (hard ? 2.0 : 16.0);
    // Written as a negation so that NaN also becomes one frame, like zero and negative steps.
    if (!(step >= 1.0)) step = 1.0;
    const double count = std::ceil(static_cast<double>(p.len) / step);
    // A pattern longer than any song in frames is sampled no finer than a
    // million times, so a damaged file cannot exhaust memory.
    constexpr double max_count = 1.0e6;
    if (count >= 0.0) {
        if (count > max_count) step = static_cast<double>(p.len) / max_count;
        const auto n = static_cast<std::int64_t>(std::min(count, max_count));
        for (std::int64_t k = 0; k <= n; ++k) {
            // The last step usually overshoots and is pinned to the end: with len 5000 and step
            // 1500 there are four steps, and the fourth, at 6000, lands on 5000.
            const double off = std::trunc(step * static_cast<double>(k));
            const std::int64_t tk = off >= static_cast<double>(sat::sub(end, p.start))
                                        ? end
                                        : sat::add(p.start, static_cast<std::int64_t>(off));
            const std::int64_t before = sat::sub(tk, 1);
            // The old level one frame before the new one makes a jump instead of a ramp.
            if (hard && k > 0) points.push_back({before, p.value(std::max(before, p.start), spb), 0.0f});
            // The pattern doesn't cover its end frame, so the point there takes the value of the
            // frame before.
            points.push_back({tk, p.value(std::min(tk, sat::sub(end, 1)), spb), 0.0f});
        }
    }
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const Pattern& a, const Pattern& b) { return a.start < b.start; });
    // Needs the sort above. Of several points on one frame the first survives, and this applies to
    // the whole lane, not just the baked stretch.
    points.erase(std::unique(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.t == b.t; }),
                 points.end());
}

}  // namespace automation

namespace autorec {

using automation::Lane;
using automation::Pattern;
using automation::Point;

// Requires points ascending by t and keeps them so. A point already on the frame is overwritten,
// so no duplicate arises.
void put_point(Lane& lane, std::int64_t t, float v) {
    auto it = std::lower_bound(lane.points.begin(), lane.points.end(), t,
                               [](const Point& p, std::int64_t x) { return p.t < x; });
    if (it != lane.points.end() && it->t == t) {
        it->v = v;
        it->curve = 0.0f;
    } else {
        lane.points.insert(it, Point{t, v, 0.0f});
    }
}

// Drops points between a and b, both included, that lie close to a straight line between kept
// neighbours. This is the Ramer-Douglas-Peucker method with an explicit stack, measuring the
// difference in value only.
void thin(Lane& lane, std::int64_t a, std::int64_t b) {
    auto& pts = lane.points;
    const std::size_t c = static_cast<std::size_t>(
        std::find_if(pts.begin(), pts.end(), [&](const Point& p) { return p.t >= a; }) - pts.begin());
    const std::size_t d = static_cast<std::size_t>(
        std::find_if(pts.begin(), pts.end(), [&](const Point& p) { return p.t > b; }) - pts.begin());
    // With fewer than three points there is nothing between the ends to drop. This also catches a
    // reversed range, where d - c would wrap.
    if (d < c + 3) return;
    const std::size_t n = d - c;
    std::vector<char> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        if (j <= i + 1) continue;
        const Point& pi = pts[c + i];
        const Point& pj = pts[c + j];
        float dt = static_cast<float>(sat::sub(pj.t, pi.t));
        // Points sharing a frame would otherwise divide by zero.
        if (dt <= 1.0f) dt = 1.0f;
        float worst = -1.0f;
        std::size_t m = i;
        for (std::size_t k = i + 1; k < j; ++k) {
            const Point& pk = pts[c + k];
            const float dev = std::fabs(pk.v - (pi.v + (pj.v - pi.v) * (static_cast<float>(sat::sub(pk.t, pi.t)) / dt)));
            if (dev > worst) {
                worst = dev;
                m = k;
            }
        }
        // With values 0, 0.502 and 1 at frames 0, 100 and 200, the middle is 0.002 off the line
        // and goes; at 0.51 it would be 0.01 off and stay. m lies strictly between i and j, so
        // both halves shrink and the loop ends.
        if (worst > 0.003f) {
            keep[m] = 1;
            stack.push_back({i, m});
            stack.push_back({m, j});
        }
    }
    std::vector<Point> kept;
    for (std::size_t k = 0; k < n; ++k)
        if (keep[k]) kept.push_back(pts[c + k]);
    pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(c), pts.begin() + static_cast<std::ptrdiff_t>(d));
    pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(c), kept.begin(), kept.end());
}

// Clears frames from..to, both included. With 1000..1999, a pattern over 0..3999 becomes a head of
// 1000 frames that keeps its id and a tail at 2000 with a new one.
void cut_patterns(Lane& lane, std::int64_t from, std::int64_t to, double spb,
                  const std::function<std::uint64_t()>& next_id) {
    std::vector<Pattern> tails;
    std::vector<Pattern> kept;
    for (Pattern p : lane.patterns) {
        const std::int64_t e = sat::add(p.start, p.len);
        const std::int64_t after = sat::add(to, 1);
        // e is the first frame after the pattern, so one ending exactly at from is untouched.
        if (!(p.start <= to && e > from)) {
            kept.push_back(p);
            continue;
        }
        if (e > after) {
            const std::int64_t tail_len = e - after;
            const double cyc = std::max(p.cycle, 0.001) * spb;
            // Advances the phase by the cycles skipped, so the remainder starts at the same place
            // in its cycle: 2000 frames at 1500 per cycle add 1.333, and the floor leaves 0.333.
            double ph = static_cast<double>(p.phase) + static_cast<double>(sat::sub(after, p.start)) / cyc;
            ph -= std::floor(ph);
            if (p.start < from) {
                Pattern t = p;
                t.id = next_id();
                t.start = after;
                t.len = tail_len;
                t.phase = static_cast<float>(ph);
                p.len = sat::sub(from, p.start);
                kept.push_back(p);
                tails.push_back(t);
            } else {
                // Only the front is cut off, so the pattern keeps its id.
                p.start = after;
                p.len = tail_len;
                p.phase = static_cast<float>(ph);
                kept.push_back(p);
            }
        } else if (p.start < from) {
            p.len = sat::sub(from, p.start);
            kept.push_back(p);
        }  // else inside the range: removed
    }
    kept.insert(kept.end(), tails.begin(), tails.end());
    // Where patterns overlap the later one in the list wins, so the order matters; equal starts
    // keep their relative order.
    std::stable_sort(kept.begin(), kept.end(), [](const Pattern& a, const Pattern& b) { return a.start < b.start; });
    lane.patterns = std::move(kept);
}

}  // namespace autorec
