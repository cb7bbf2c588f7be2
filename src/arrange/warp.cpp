/*
 * Turns a position on a clip's timeline into the source frame heard there and its gain, using a
 * list of cuts and a list of places that run in parallel. Playback and note export both take a
 * slice's effective place, scale it by the tempo ratio through one mapping, and compare the
 * resulting starts. The edits expand the effective places into a full list, change that copy, and
 * swap in new shared lists, so holders of the old ones see no change. JSON reading goes through a
 * record of plain vectors, while writing describes the warp record directly.
 */
#include "arrange/warp.hpp"
#include "base/sat.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "json/codec.hpp"

namespace warp {

namespace {

// Copies of a clip usually share their lists, so equal pointers settle the comparison before any
// contents are walked.
bool same_list(const FrameList& a, const FrameList& b) {
    const bool ea = !a || a->empty();
    const bool eb = !b || b->empty();
    if (ea || eb) return ea == eb;
    return a == b || *a == *b;
}

// The file form read into plain lists first: a list member given as null is
// refused like any other value of the wrong type, and the lists are then
// moved into new shared holders.
struct WarpFile {
    static constexpr const char* json_name = "Warp";
    double bpm = 0.0;
    double tempo = 0.0;
    std::vector<std::int64_t> slices;
    std::vector<std::int64_t> places;
};

// The constraint admits both the const and the mutable record, so this one description fits
// either.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, WarpFile>
void describe(V& v, S& s) {
    v.req("bpm", s.bpm);
    v.req("tempo", s.tempo);
    v.req("slices", s.slices);
    v.def("places", s.places, std::vector<std::int64_t>{});
}

// Built once, on first use, and shared from then on.
const FrameList& empty_list() {
    static const FrameList none = std::make_shared<const std::vector<std::int64_t>>();
    return none;
}

constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();
// Highest place a slice may have.
constexpr std::int64_t place_limit = (std::int64_t{1} << 61) - 1;
// Playback starts are kept within this range so that differences of two of
// them cannot overflow, whatever the record holds.
constexpr std::int64_t start_limit = std::int64_t{1} << 62;

}  // namespace

std::optional<std::pair<std::int64_t, float>> Warp::read(std::int64_t pos, std::int64_t limit,
                                                         std::uint32_t sample_rate) const {
    // The search below needs starts that do not decrease from slice to slice. It finds the slice
    // playing at `pos`, and the distances to its neighbours then decide how long it sounds and
    // where it fades.
    const std::size_t n = slice_count();
    if (pos < 0 || n == 0) return std::nullopt;
    // where slice `i` starts sounding on the source timeline
    const auto start = [this, at = positions()](std::size_t i) { return at(place(i)); };
    // A count above zero implies that the list pointer is not null.
    const std::vector<std::int64_t>& cut = *slices;

    // Number of slices that have started by `pos`.
    std::size_t lo = 0, hi = n;
    // Of several slices starting on the same frame the last one wins: with starts 0, 100, 100 and
    // `pos` 100, `lo` ends at 3 and slice 2 is read.
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (start(mid) > pos)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo == 0) return std::nullopt;

    const std::size_t j = lo - 1;
    const std::int64_t pj = start(j);
    const std::int64_t k = sat::sub(pos, pj);
    const bool last = j + 1 == n;

    std::int64_t playable = 0;
    bool seamless = false;
    if (last) {
        // With no next slice to stop it, the last one runs until the source ends.
        playable = std::min(sat::sub(limit, cut[j]), sat::sub(place_limit, pj));
    } else {
        // `lp` is the room on the timeline up to the next start, `ls` the source length up to the
        // next cut. With cuts 0 and 1000, a next start of 1500 plays 1000 frames and leaves 500
        // silent, while one of 800 stops the slice after 800.
        const std::int64_t lp = sat::sub(start(j + 1), pj);
        const std::int64_t ls = sat::sub(cut[j + 1], cut[j]);
        const std::int64_t d = sat::sub(lp, ls);
        // Rounded starts can miss the cut spacing by a frame or so. Within two frames the join
        // counts as continuous and the slice fills the whole room, which avoids a tiny gap and
        // needless fades.
        seamless = d >= -2 && d <= 2;
        playable = seamless ? lp : std::min(ls, lp);
    }
    if (k >= playable) return std::nullopt;
    const std::int64_t src = sat::add(cut[j], k);
    // A cut before the source's start would read before its first frame.
    if (src >= limit || src < 0) return std::nullopt;

    float gain = 1.0f;
    if (!last && !seamless) {
        // Widened before the multiplication so that a high rate cannot overflow. At 48000 Hz this
        // is 192 frames, and a slice shorter than 384 fades over its second half. The floor of 1
        // below keeps the divisor from being zero.
        std::int64_t fade = std::min(static_cast<std::int64_t>(sample_rate) * 4 / 1000, playable / 2);
        if (fade < 1) fade = 1;
        const std::int64_t remaining = playable - k;
        if (remaining < fade) gain = static_cast<float>(static_cast<double>(remaining) / static_cast<double>(fade));
    }
    // The same two-frame test as at the end of the previous slice, so both sides of a join agree
    // on whether it fades. The gain climbs from 1/25 at `k` 0 to 24/25 at `k` 23, and multiplies
    // any fade-out already applied to a short slice.
    if (j > 0 && k <= 23) {
        const std::int64_t lp = sat::sub(pj, start(j - 1));
        const std::int64_t ls = sat::sub(cut[j], cut[j - 1]);
        const std::int64_t d = sat::sub(lp, ls);
        if (d < -2 || d > 2) gain *= static_cast<float>(k + 1) / 25.0f;
    }
    return std::pair{src, gain};
}

Warp::Positions Warp::positions() const {
    Positions m;
    // A NaN tempo fails this test too. With `bpm` 120 and `tempo` 60 the ratio is 2, so place 1000
    // plays at 2000.
    if (tempo > 0.0) {
        const double r = bpm / tempo;
        // A tempo pair that gives no usable ratio plays the places as they are.
        if (std::isfinite(r)) {
            m.ratio_ = r;
            m.scaled_ = true;
        }
    }
    return m;
}

std::int64_t Warp::Positions::operator()(std::int64_t place) const {
    double x = scaled_ ? std::round(static_cast<double>(place) * ratio_) : static_cast<double>(place);
    // Written as a negation so that NaN is caught as well as values too large. Clamping has to
    // come before the cast, since converting an out-of-range double to an integer is undefined.
    if (!(x < static_cast<double>(start_limit))) x = static_cast<double>(start_limit);
    if (x < -static_cast<double>(start_limit)) x = -static_cast<double>(start_limit);
    return static_cast<std::int64_t>(x);
}

std::int64_t Warp::place(std::size_t i) const {
    if (i >= slice_count()) return 0;
    // A list of the wrong length is ignored as a whole, never matched up in part.
    if (places && places->size() == slices->size()) return (*places)[i];
    return (*slices)[i];
}

std::vector<std::int64_t> Warp::places_of(std::size_t first, std::size_t end) const {
    std::vector<std::int64_t> out;
    end = std::min(end, slice_count());
    if (first >= end) return out;
    out.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) out.push_back(place(i));
    return out;
}

namespace {
FrameList share(std::vector<std::int64_t> v) { return std::make_shared<const std::vector<std::int64_t>>(std::move(v)); }

// Halves round away from zero and NaN gives 0. The bounds lie just inside the 64-bit range, so the
// final cast is always representable.
std::int64_t round_away(double x) {
    if (!(x == x)) return 0;
    if (x >= 9.2e18) return i64_max;
    if (x <= -9.2e18) return i64_min;
    return static_cast<std::int64_t>(std::round(x));
}
}  // namespace

void Warp::move_place(std::size_t i, std::int64_t target) {
    std::vector<std::int64_t> p = places_of(0, slice_count());
    const std::size_t n = p.size();
    if (i >= n) return;
    const std::int64_t lower = i == 0 ? 0 : sat::add(p[i - 1], 1);
    const std::int64_t upper = i + 1 == n ? place_limit : sat::sub(p[i + 1], 1);
    // Places 0, 1000, 2000 with slice 1 sent to 2500 give 1999. If the neighbours leave no room,
    // `upper` falls below `lower`, and the inner maximum keeps the bounds valid for clamp.
    p[i] = std::clamp(target, lower, std::max(lower, upper));
    places = share(std::move(p));
}

bool Warp::add_cut(std::int64_t at) {
    const std::size_t n = slice_count();
    if (at < 1 || n == 0) return false;
    const std::vector<std::int64_t>& cut = *slices;
    // The binary search needs the cuts in ascending order.
    const auto below = std::lower_bound(cut.begin(), cut.end(), at);
    if (below != cut.end() && *below == at) return false;
    const auto i = static_cast<std::size_t>(below - cut.begin());
    // The new cut would come before the first one, so there is no slice to split.
    if (i == 0) return false;
    // The new slice sits as far after its predecessor's place as its cut is after that cut. With
    // cuts 0 and 1000 and places 0 and 300, a cut at 400 would get place 400, beyond the next
    // slice, and is refused.
    const std::int64_t new_place = sat::add(place(i - 1), sat::sub(at, cut[i - 1]));
    const std::int64_t next = i < n ? place(i) : place_limit;
    if (!(new_place < next)) return false;
    // Both copies are taken before either member is replaced: `cut` refers into the list that
    // `slices` holds, and the effective places depend on both lists.
    std::vector<std::int64_t> c = cut;
    std::vector<std::int64_t> p = places_of(0, n);
    c.insert(c.begin() + static_cast<std::ptrdiff_t>(i), at);
    p.insert(p.begin() + static_cast<std::ptrdiff_t>(i), new_place);
    slices = share(std::move(c));
    places = share(std::move(p));
    return true;
}

void Warp::remove_cut(std::size_t i) {
    const std::size_t n = slice_count();
    // The slice before the removed one takes over its stretch of source and keeps its own place.
    if (i == 0 || i >= n) return;
    std::vector<std::int64_t> c = *slices;
    std::vector<std::int64_t> p = places_of(0, n);
    c.erase(c.begin() + static_cast<std::ptrdiff_t>(i));
    p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
    slices = share(std::move(c));
    places = share(std::move(p));
}

void Warp::quantize(double grid, double strength) {
    if (!(grid > 0.0) || slice_count() == 0) return;
    std::vector<std::int64_t> p = places_of(0, slice_count());
    // The grid is anchored at the first place as it was, even when the line below raises that
    // place to 0.
    const std::int64_t base = p[0];
    p[0] = std::max<std::int64_t>(base, 0);
    for (std::size_t i = 1; i < p.size(); ++i) {
        const double d = static_cast<double>(sat::sub(p[i], base));
        // With base 100, grid 480 and a place of 700, `d` is 600 and `target` 480; at strength 0.5
        // the place moves to 640.
        const double target = static_cast<double>(round_away(d / grid)) * grid;
        const std::int64_t moved = sat::add(base, round_away(d + strength * (target - d)));
        // Measured against the neighbour already moved, so places that land on the same grid line
        // end up one unit apart.
        p[i] = std::max(moved, sat::add(p[i - 1], 1));
    }
    places = share(std::move(p));
}

std::vector<midi::Note> Warp::slice_notes(std::int64_t source_len, std::int64_t offset, std::int64_t len,
                                         std::uint8_t first_pitch, std::size_t max_count) const {
    std::vector<midi::Note> out;
    const std::size_t n = std::min(slice_count(), max_count);
    if (n == 0) return out;
    const Positions at = positions();
    const auto start = [this, &at](std::size_t i) { return at(place(i)); };
    const double r = at.scaled_ ? at.ratio_ : 1.0;
    const std::int64_t win_end = sat::add(offset, len);
    const std::size_t last = slice_count() - 1;
    // Where the material ends on the timeline: the last slice's place plus the source left after
    // its cut, scaled like the starts. A source of 10000 with last cut 8000 at place 9000 ends at
    // 11000 for ratio 1.
    const std::int64_t material = std::max<std::int64_t>(
        round_away(r * static_cast<double>(sat::add(source_len, sat::sub(place(last), (*slices)[last])))), 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t p = start(i);
        // A slice that began before the window gets no note, even if it would still sound inside
        // it.
        if (p < offset || p >= win_end) continue;
        const std::int64_t end = std::min(i + 1 < n ? start(i + 1) : material, win_end);
        // Scaling can round two starts to the same frame, which would leave a note without length.
        if (end <= p) continue;
        out.push_back(midi::Note{static_cast<std::uint8_t>(first_pitch + static_cast<unsigned>(i)), 100,
                                 sat::sub(p, offset), sat::sub(end, p)});
    }
    return out;
}

bool Warp::operator==(const Warp& o) const {
    return bpm == o.bpm && tempo == o.tempo && same_list(slices, o.slices) && same_list(places, o.places);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Warp>
void describe(V& v, S& s) {
    v.req("bpm", s.bpm);
    v.req("tempo", s.tempo);
    v.req("slices", s.slices);
    v.skip("places", s.places, FrameList{});
}

void json_write(json::Out& o, const Warp& v) {
    // The copy duplicates only list pointers, and the caller's record stays as it was.
    if (!v.slices) {
        // A null list is written as an empty one.
        Warp w = v;
        w.slices = empty_list();
        json::write_record(o, w);
        return;
    }
    json::write_record(o, v);
}

void json_read(json::In& in, Warp& v) {
    // `v` is assigned only after the whole record has been read.
    WarpFile f;
    json::read_record(in, f);
    v.bpm = f.bpm;
    v.tempo = f.tempo;
    v.slices = std::make_shared<const std::vector<std::int64_t>>(std::move(f.slices));
    // An empty list becomes a null pointer, the form in which the cuts themselves serve as places.
    if (f.places.empty())
        v.places.reset();
    else
        v.places = std::make_shared<const std::vector<std::int64_t>>(std::move(f.places));
}

}  // namespace warp
