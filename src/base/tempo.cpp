#include "base/tempo.hpp"
#include "base/sat.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "json/codec.hpp"

template <>
struct json::RecordName<tempo::TempoPoint> {
    static constexpr const char* name = "TempoPoint";
};

namespace tempo {

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, TempoPoint>
void describe(V& v, S& s) {
    v.req("beat", s.beat);
    v.req("bpm", s.bpm);
    v.def("ramp", s.ramp, false);
    v.skip("shape", s.shape, 0);
}

void json_write(json::Out& o, const TempoPoint& v) { json::write_record(o, v); }
void json_read(json::In& in, TempoPoint& v) { json::read_record(in, v); }

namespace {

// A tempo as a divisor: never below kLeastBpm (NaN counts as kLeastBpm too).
double floored(double bpm) { return bpm > kLeastBpm ? bpm : kLeastBpm; }

// max that ignores a NaN first argument.
double fmax0(double a, double b) { return a > b ? a : b; }

// False for +inf and NaN, which the conversions answer with a fixed value.
bool usable_pos(double x) { return x < std::numeric_limits<double>::infinity(); }

// One linear piece of the tempo curve: the tempo goes from t0 to t1 linearly
// in beats over `len` beats, starting at beat `beat0` and frame `frame0`.
struct Piece {
    double beat0 = 0;
    double frame0 = 0;
    double t0 = 0;
    double t1 = 0;
    double len = 0;
    double frames = 0;  // length of the whole piece in frames
};

// How a piece is integrated.
enum class Kind { constant, ramp, endless, empty };

// The integration uses the tempos floored at kLeastBpm, so a list read from
// a file with a zero or negative tempo still gives finite positions. Tidied
// tempos (20..300) are never changed by this.
Kind kind_of(const Piece& p) {
    if (!std::isfinite(p.len)) return Kind::endless;
    if (std::fabs(floored(p.t1) - floored(p.t0)) <= kSameBpm) return Kind::constant;
    // A ramp over no beats (or so few that its slope is out of range) takes
    // no time. Only lists that were not tidied have these.
    if (!(p.len > 0)) return Kind::empty;
    if (!std::isfinite((floored(p.t1) - floored(p.t0)) / p.len)) return Kind::empty;
    return Kind::ramp;
}

double slope(const Piece& p) { return (floored(p.t1) - floored(p.t0)) / p.len; }

// Frames taken by the first `db` beats of a piece; K = frames per minute.
double frames_for(const Piece& p, double db, double K) {
    double t0 = floored(p.t0);
    if (kind_of(p) == Kind::ramp) {
        double k = slope(p);
        return (K / k) * std::log((t0 + db * k) / t0);
    }
    // Constant and endless pieces; an empty piece is only asked about just
    // before its zero-width place, which lies in the tempo before it.
    return db * K / t0;
}

// Frames of a whole piece.
double piece_frames(const Piece& p, double K) {
    switch (kind_of(p)) {
    case Kind::endless: return std::numeric_limits<double>::infinity();
    case Kind::empty: return 0;
    case Kind::constant:
    case Kind::ramp: break;
    }
    return frames_for(p, p.len, K);
}

// Beats reached `df` frames into a piece.
double beats_for(const Piece& p, double df, double K) {
    double t0 = floored(p.t0);
    if (kind_of(p) == Kind::ramp) {
        double k = slope(p);
        return (t0 * std::exp(df * k / K) - t0) / k;
    }
    return df / (K / t0);
}

// Tempo `db` beats into a piece, read from the tempos as they are.
double tempo_after_beats(const Piece& p, double db) {
    if (kind_of(p) != Kind::ramp) return p.t0;
    return p.t0 + db * (p.t1 - p.t0) / p.len;
}

double shape_curve(uint8_t shape, double u) {
    switch (shape) {
    case 1: return u * u;
    case 2: return 1 - (1 - u) * (1 - u);
    case 3: return u * u * (3 - 2 * u);
    default: return u;
    }
}

// State after the last point: where the final constant tempo starts.
struct Tail {
    double beat = 0;
    double frame = 0;
    double bpm = 0;
};

// Walks the pieces of the map in order. `visit(piece)` returns a result to
// stop the walk; otherwise the walk goes on and ends with the tail.
template <class Visit>
std::optional<double> walk(const Map& m, double K, Tail& tail, Visit&& visit) {
    double c = 0;       // segment start, beats
    double d = m.bpm;   // tempo at the segment start
    double e = 0;       // frames at the segment start
    for (const TempoPoint& P : m.points) {
        double h = fmax0(P.beat - c, 0.0);
        if (P.ramp && h > 0 && P.shape != 0) {
            double step = h / kRampSteps;
            double span = P.bpm - d;
            for (int j = 0; j < kRampSteps; ++j) {
                double u0 = std::min(double(j) / kRampSteps, 1.0);
                double u1 = std::min(double(j + 1) / kRampSteps, 1.0);
                Piece p;
                p.beat0 = c + h * j / kRampSteps;
                p.frame0 = e;
                p.t0 = d + span * shape_curve(P.shape, u0);
                p.t1 = d + span * shape_curve(P.shape, u1);
                p.len = step;
                p.frames = piece_frames(p, K);
                if (auto r = visit(p)) return r;
                e += p.frames;
            }
        } else {
            Piece p;
            p.beat0 = c;
            p.frame0 = e;
            p.t0 = d;
            p.t1 = P.ramp ? P.bpm : d;
            p.len = h;
            p.frames = piece_frames(p, K);
            if (auto r = visit(p)) return r;
            e += p.frames;
        }
        d = P.bpm;
        c = fmax0(P.beat, c);
    }
    tail = {c, e, d};
    return std::nullopt;
}

}  // namespace

double Map::beat_at(double x) const {
    double K = rate * 60;
    if (x <= 0 || points.empty()) return x / (K / floored(bpm));
    if (!usable_pos(x)) return 0;  // +inf or NaN
    Tail tail;
    auto hit = walk(*this, K, tail, [&](const Piece& p) -> std::optional<double> {
        if (p.frame0 + p.frames > x) return p.beat0 + beats_for(p, x - p.frame0, K);
        return std::nullopt;
    });
    if (hit) return *hit;
    return tail.beat + (x - tail.frame) / (K / floored(tail.bpm));
}

double Map::time_at(double b) const {
    double K = rate * 60;
    if (b <= 0 || points.empty()) return K / floored(bpm) * b;
    if (!usable_pos(b)) return 0;
    Tail tail;
    auto hit = walk(*this, K, tail, [&](const Piece& p) -> std::optional<double> {
        if (p.beat0 + p.len > b) return p.frame0 + frames_for(p, b - p.beat0, K);
        return std::nullopt;
    });
    if (hit) return *hit;
    return tail.frame + (b - tail.beat) * K / floored(tail.bpm);
}

int64_t Map::frame_at(double b) const { return round_frame(time_at(b)); }

double Map::bpm_at(double x) const {
    if (x <= 0 || points.empty() || !usable_pos(x)) return bpm;
    double K = rate * 60;
    Tail tail;
    auto hit = walk(*this, K, tail, [&](const Piece& p) -> std::optional<double> {
        if (p.frame0 + p.frames > x) {
            if (kind_of(p) != Kind::ramp) return p.t0;
            return tempo_after_beats(p, beats_for(p, x - p.frame0, K));
        }
        return std::nullopt;
    });
    return hit ? *hit : tail.bpm;
}

double Map::bpm_at_beat(double b) const {
    if (b <= 0 || points.empty() || !usable_pos(b)) return bpm;
    double K = rate * 60;
    Tail tail;
    auto hit = walk(*this, K, tail, [&](const Piece& p) -> std::optional<double> {
        if (p.beat0 + p.len > b) return tempo_after_beats(p, b - p.beat0);
        return std::nullopt;
    });
    return hit ? *hit : tail.bpm;
}

void tidy(std::vector<TempoPoint>& points) {
    std::erase_if(points, [](const TempoPoint& p) {
        return !std::isfinite(p.beat) || !(p.beat > kBeatEpsilon) || !std::isfinite(p.bpm);
    });
    for (TempoPoint& p : points) p.bpm = std::clamp(p.bpm, kMinBpm, kMaxBpm);
    // Every beat left is finite and positive, where `<` is the total order.
    std::stable_sort(points.begin(), points.end(),
                     [](const TempoPoint& a, const TempoPoint& b) { return a.beat < b.beat; });
    if (points.empty()) return;
    size_t kept = 1;
    for (size_t i = 1; i < points.size(); ++i) {
        if (points[i].beat - points[kept - 1].beat < kBeatEpsilon) continue;
        points[kept++] = points[i];
    }
    points.resize(kept);
}

int64_t round_frame(double x) {
    constexpr double lim = 9223372036854775808.0;  // 2^63
    if (std::isnan(x)) return 0;
    if (x >= lim) return std::numeric_limits<int64_t>::max();
    if (x < -lim) return std::numeric_limits<int64_t>::min();
    return std::llround(x);
}

bool Retime::usable() const { return from.bpm > 0 && to.bpm > 0; }

int64_t Retime::at(int64_t frame) const {
    return round_frame(to.time_at(from.beat_at(double(frame))));
}

int64_t Retime::length(int64_t start, int64_t len) const {
    return std::max<int64_t>(1, sat::sub(at(sat::add(start, len)), at(start)));
}

int64_t Retime::relative(int64_t origin, int64_t t) const {
    return sat::sub(at(sat::add(origin, t)), at(origin));
}

ClipTimes Retime::moved(const ClipTimes& old) const {
    ClipTimes n = old;
    n.start = at(old.start);
    return n;
}

ClipTimes Retime::kept_on_beats(const ClipTimes& old) const {
    ClipTimes n = old;
    n.start = at(old.start);
    n.offset = sat::sub(n.start, at(sat::sub(old.start, old.offset)));
    n.len = length(old.start, old.len);
    n.fade_in = std::max<int64_t>(0, sat::sub(at(sat::add(old.start, old.fade_in)), n.start));
    int64_t old_end = sat::add(old.start, old.len);
    n.fade_out = std::max<int64_t>(0, sat::sub(sat::add(n.start, n.len), at(sat::sub(old_end, old.fade_out))));
    return n;
}

WarpedTimes Retime::warped(const ClipTimes& old, double warp_tempo) const {
    WarpedTimes w;
    ClipTimes& n = w.times;
    n.start = at(old.start);
    double t = to.bpm_at(double(n.start));
    double r = t > 0 ? warp_tempo / t : 1.0;
    n.offset = round_frame(double(old.offset) * r);
    n.fade_in = std::max<int64_t>(0, round_frame(double(old.fade_in) * r));
    n.fade_out = std::max<int64_t>(0, round_frame(double(old.fade_out) * r));
    n.len = length(old.start, old.len);
    w.tempo = t;
    return w;
}

NoteTimes Retime::note(int64_t origin, const NoteTimes& old) const {
    int64_t at_note = sat::add(origin, old.start);
    return {sat::sub(at(at_note), at(origin)), length(at_note, old.len)};
}

void trim_overlaps(std::span<Fitting> clips) {
    std::vector<size_t> order;
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].plain) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return clips[a].now.start < clips[b].now.start; });
    for (size_t k = 1; k < order.size(); ++k) {
        Fitting& a = clips[order[k - 1]];
        const Fitting& b = clips[order[k]];
        if (!a.old || !b.old) continue;
        if (sat::add(a.old->start, a.old->len) > b.old->start) continue;  // overlapped before
        int64_t g = sat::sub(b.now.start, a.now.start);
        if (g > 0 && g < a.now.len) {
            a.now.len = g;
            a.now.fade_out = std::min(a.now.fade_out, g);
        }
    }
}

}  // namespace tempo
