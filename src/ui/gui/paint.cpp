/*
 * Turns rectangles, circles, lines, images and shadows into triangle meshes and hands them to a
 * sink together with the painter's clip. Rectangles, circles and lines first become a list of
 * points, which fill_path or stroke_path moves through the transform, widens with a soft edge
 * along the normals from miters, and sends out through emit. Images, shadows and ready-made meshes
 * skip that path and build or adjust their triangles directly. The with_ methods return a changed
 * copy and leave the painter they are called on alone. Fills and strokes reuse one scratch area
 * per thread, so their mesh holds its contents only until the next shape.
 */
#include "ui/gui/paint.hpp"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float AA = 1.0f;  // width of the anti-aliasing fringe, in pixels

// A zero-length vector gives zero instead of dividing by zero; miters tests for that result.
Vec2 normalize(Vec2 v) {
    const float l = v.length();
    return l > 1e-12f ? Vec2{v.x / l, v.y / l} : Vec2{0, 0};
}

// Twice the signed area: positive when the path turns clockwise on screen (y down).
float area2(const std::vector<Vec2>& p) {
    float a = 0;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) a += (p[j].x * p[i].y) - (p[i].x * p[j].y);
    return a;
}

// Scales all four channels alike, as premultiplied colour needs. The factor must stay within 0 to
// 1: a larger one could push a channel past 255 and into its neighbour's bits. 0x80 at 0.5 becomes
// 0x40.
std::uint32_t with_alpha(std::uint32_t premul, float f) {
    auto ch = [&](int shift) { return static_cast<std::uint32_t>(std::lround(((premul >> shift) & 0xFF) * f)) << shift; };
    return ch(0) | ch(8) | ch(16) | ch(24);
}

// The room paths and meshes are built in, reused from call to call (each
// thread has its own, and a sink copies what it keeps), so that a shape
// costs no allocation once the room has grown.
struct Scratch {
    // Each buffer has one role, because they are in use at the same time: fill_path reads `path`
    // while it writes `points`, and miters fills `edge` on the way to `normals`. Sharing one
    // between two roles would overwrite input still being read.
    std::vector<Vec2> path, points, edge, normals;
    Mesh mesh;
};
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// Vertex normals of a path (the miter direction scaled so that edges keep
// their offset), for a closed or open path, into `out`.
void miters(const std::vector<Vec2>& p, bool closed, std::vector<Vec2>& out) {
    const std::size_t n = p.size();
    std::vector<Vec2>& edge = scratch().edge;
    edge.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Edge i runs from point i to the next. The last point of an open path has no next one, so
        // it takes the direction of the edge before it.
        const std::size_t j = i + 1 < n ? i + 1 : (closed ? 0 : i);
        const std::size_t k = i + 1 < n ? i : (i > 0 ? i - 1 : i);
        const Vec2 d = normalize(j != i ? p[j] - p[i] : p[i] - p[k]);
        edge[i] = {d.y, -d.x};
    }
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 a = edge[i];
        Vec2 b = i > 0 ? edge[i - 1] : (closed ? edge[n - 1] : edge[i]);
        Vec2 m = normalize(a + b);
        // Two edges that double back on each other cancel out and leave no direction between them,
        // so one edge's own normal is used.
        if (m == Vec2{0, 0}) m = a;
        const float dot = m.x * a.x + m.y * a.y;
        // Dividing by the cosine keeps both edges at their full offset: at a square corner dot is
        // about 0.707, the scale 1.414, and the result reaches one unit along each axis. Sharp
        // corners stop at 4 units, so that they don't grow into long spikes.
        const float scale = std::min(1.0f / std::max(dot, 0.25f), 4.0f);
        out[i] = m * scale;
    }
}

// The scratch mesh, emptied.
Mesh& fresh_mesh() {
    Mesh& m = scratch().mesh;
    m.clear();
    // Mesh::clear leaves the texture alone, so it is set back to the white texel here.
    m.texture = 0;
    return m;
}

}  // namespace

thread_local Premultiply PREMULTIPLY = nullptr;

std::uint32_t painted(Rgba c, float opacity) {
    // The hook takes no opacity, so with one set the opacity is applied to its result afterwards,
    // with negative values held at 0.
    if (!PREMULTIPLY) return premultiplied(c, opacity);
    const std::uint32_t pm = PREMULTIPLY(c);
    return opacity < 1.0f ? with_alpha(pm, std::max(opacity, 0.0f)) : pm;
}

// Covers the vertices as recorded, the transparent fringe included, and ignores the clips. An
// empty recording gives Rect::nothing().
Rect RecordingSink::bounds() const {
    Rect r = Rect::nothing();
    for (const auto& e : entries)
        for (const auto& v : e.mesh.vertices) r = r.unite({v.pos, v.pos});
    return r;
}

std::size_t RecordingSink::triangles() const {
    std::size_t n = 0;
    for (const auto& e : entries) n += e.mesh.indices.size() / 3;
    return n;
}

Painter Painter::with_clip(const Rect& r) const {
    Painter p = *this;
    // `r` is in this painter's own coordinates, while clip_ is kept in the sink's. A transform
    // added later therefore doesn't move a clip already set, and the order of with_clip and
    // with_transform matters.
    p.clip_ = clip_.intersect(xf_.apply(r));
    return p;
}

Painter Painter::with_transform(const Transform& t) const {
    Painter p = *this;
    p.xf_ = t.then(xf_);
    return p;
}

Painter Painter::to(Sink& sink) const {
    Painter p = *this;
    // Only the address is kept, so the sink must outlive this painter and its copies.
    p.sink_ = &sink;
    return p;
}

void Painter::replay(const RecordingSink& recorded) const {
    // Goes straight to the sink and not through emit, since the transform, clip and opacity are
    // already in the recorded meshes. The recording must not be this painter's own sink, or its
    // entries would grow while they are being walked.
    for (const auto& e : recorded.entries) sink_->mesh(e.mesh, e.clip);
}

void Painter::replay(RecordingSink&& recorded) const {
    for (auto& e : recorded.entries) sink_->take(std::move(e.mesh), e.clip);
    recorded.entries.clear();
}

Painter Painter::with_opacity(float o) const {
    Painter p = *this;
    // Opacities multiply, so 0.5 inside 0.5 gives 0.25. The clamp keeps the product from rising
    // above 1, which with_alpha relies on.
    p.opacity_ = opacity_ * std::clamp(o, 0.0f, 1.0f);
    return p;
}

void Painter::emit(Mesh& m) const {
    if (m.indices.empty() || clip_.empty()) return;
    // Uses mesh and not take, because `m` is often the scratch mesh and its storage has to stay
    // here for the next shape.
    sink_->mesh(m, clip_);
}

void Painter::rounded_path(std::vector<Vec2>& out, const Rect& r, Corners c, float ppp) {
    out.clear();
    // No radius may pass half the shorter side, or neighbouring arcs would overlap. A rectangle
    // with negative width or height gets square corners.
    const float limit = std::max(0.0f, std::min(r.width(), r.height()) * 0.5f);
    const float rad[4] = {std::clamp(c.nw, 0.0f, limit), std::clamp(c.ne, 0.0f, limit), std::clamp(c.se, 0.0f, limit),
                          std::clamp(c.sw, 0.0f, limit)};
    const Vec2 centers[4] = {{r.min.x + rad[0], r.min.y + rad[0]},
                             {r.max.x - rad[1], r.min.y + rad[1]},
                             {r.max.x - rad[2], r.max.y - rad[2]},
                             {r.min.x + rad[3], r.max.y - rad[3]}};
    // With y pointing down, PI points left and 1.5 PI up, so growing angles run clockwise and each
    // arc ends on the side where the next one starts.
    const float start[4] = {PI, 1.5f * PI, 0.0f, 0.5f * PI};
    for (int k = 0; k < 4; ++k) {
        if (rad[k] <= 0) {
            const Vec2 corner[4] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
            out.push_back(corner[k]);
            continue;
        }
        // The number of steps follows the radius in pixels, so corners stay smooth when scaled up:
        // radius 8 at scale 1 gives 4.8, so 5 steps and 6 points, both ends of the arc included.
        const int segs = std::clamp(static_cast<int>(std::ceil(rad[k] * ppp * 0.6f)), 2, 32);
        for (int i = 0; i <= segs; ++i) {
            const float a = start[k] + 0.5f * PI * static_cast<float>(i) / static_cast<float>(segs);
            out.push_back({centers[k].x + std::cos(a) * rad[k], centers[k].y + std::sin(a) * rad[k]});
        }
    }
}

void Painter::fill_path(const std::vector<Vec2>& in, std::uint32_t color) const {
    if (in.size() < 3 || (color >> 24) == 0) return;
    std::vector<Vec2>& p = scratch().points;
    p.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) p[i] = xf_.apply(in[i]);
    // Callers may pass either winding; the normals below point outwards only for a clockwise path.
    if (area2(p) < 0) std::reverse(p.begin(), p.end());
    // Outward normals: for a clockwise path (y down) the edge normal (dy, -dx) points out.
    std::vector<Vec2>& n = scratch().normals;
    miters(p, true, n);
    Mesh& m = fresh_mesh();
    const std::size_t count = p.size();
    m.vertices.reserve(count * 2);
    // A square needs 2 triangles inside and 8 in the fringe, so 6 + 24 = 30 indices.
    m.indices.reserve((count - 2) * 3 + count * 6);
    const std::uint32_t clear = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Each point becomes a pair, half a pixel inside in full colour and half a pixel outside
        // in none, so the colour is at half strength on the true edge. Even indices are inner
        // vertices, odd ones outer.
        m.vertices.push_back({p[i] - n[i] * (AA * 0.5f), {0, 0}, color});
        m.vertices.push_back({p[i] + n[i] * (AA * 0.5f), {0, 0}, clear});
    }
    // The inside is a fan from the first point, which fills correctly only when the path is
    // convex.
    for (std::uint32_t i = 2; i < count; ++i) m.add_triangle(0, (i - 1) * 2, i * 2);
    // One quad of fringe for each edge; starting j at the last point includes the edge that closes
    // the path.
    for (std::uint32_t i = 0, j = static_cast<std::uint32_t>(count) - 1; i < count; j = i++) {
        m.add_triangle(j * 2, i * 2, i * 2 + 1);
        m.add_triangle(j * 2, i * 2 + 1, j * 2 + 1);
    }
    emit(m);
}

void Painter::stroke_path(const std::vector<Vec2>& in, float width, std::uint32_t color, bool closed) const {
    if (in.size() < 2 || width <= 0 || (color >> 24) == 0) return;
    std::vector<Vec2>& p = scratch().points;
    p.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) p[i] = xf_.apply(in[i]);
    float w = width * xf_.scale;
    if (w < 1.0f) {  // thinner than a pixel: a one-pixel line, fainter
        // The fading happens before the width is raised: a width of 0.5 becomes one pixel at half
        // strength.
        color = with_alpha(color, w);
        w = 1.0f;
    }
    // Distances from the centre line to where the full colour ends and where it has faded out. A
    // width of 3 gives 1 and 2, so half strength falls at 1.5, the real edge.
    const float core = (w - AA) * 0.5f, edge = core + AA;
    std::vector<Vec2>& n = scratch().normals;
    miters(p, closed, n);
    Mesh& m = fresh_mesh();
    const std::size_t count = p.size();
    m.vertices.reserve(count * 4);
    m.indices.reserve(count * 18);
    // Four vertices across the line at each point: clear, colour, colour, clear. The three strips
    // between them are joined to the next point below.
    for (std::size_t i = 0; i < count; ++i) {
        m.vertices.push_back({p[i] + n[i] * edge, {0, 0}, 0});
        m.vertices.push_back({p[i] + n[i] * core, {0, 0}, color});
        m.vertices.push_back({p[i] - n[i] * core, {0, 0}, color});
        m.vertices.push_back({p[i] - n[i] * edge, {0, 0}, 0});
    }
    const std::size_t segs = closed ? count : count - 1;
    for (std::size_t s = 0; s < segs; ++s) {
        // The modulo joins the last point to the first in a closed path; an open one has a segment
        // fewer and gets no caps.
        const auto a = static_cast<std::uint32_t>(s * 4), b = static_cast<std::uint32_t>(((s + 1) % count) * 4);
        for (std::uint32_t k = 0; k < 3; ++k) {
            m.add_triangle(a + k, b + k, b + k + 1);
            m.add_triangle(a + k, b + k + 1, a + k + 1);
        }
    }
    emit(m);
}

void Painter::rect_filled(const Rect& r, Corners c, Rgba fill) const {
    std::vector<Vec2>& path = scratch().path;
    rounded_path(path, r, c, xf_.scale);
    fill_path(path, painted(fill, opacity_));
}

void Painter::rect_filled_premultiplied(const Rect& r, Corners c, std::uint32_t fill) const {
    std::vector<Vec2>& path = scratch().path;
    rounded_path(path, r, c, xf_.scale);
    fill_path(path, opacity_ < 1.0f ? with_alpha(fill, opacity_) : fill);
}

void Painter::rect_stroke(const Rect& r, Corners c, Stroke s, StrokeKind kind) const {
    if (!s.visible()) return;
    // Opacity is left at 1 here because the premultiplied form applies it; passing opacity_ would
    // fade the stroke twice.
    rect_stroke_premultiplied(r, c, s.width, painted(s.color, 1.0f), kind);
}

void Painter::rect_stroke_premultiplied(const Rect& r, Corners c, float width, std::uint32_t color, StrokeKind kind) const {
    if (width <= 0 || color == 0) return;
    // stroke_path centres the line on its path, so the path itself moves by half the width. Inside
    // with width 2 and radius 8 follows a path 1 further in with radius 7; Outside turns a square
    // corner into one of radius 1.
    const float d = kind == StrokeKind::Inside ? width * 0.5f : kind == StrokeKind::Outside ? -width * 0.5f : 0.0f;
    auto adj = [&](float v) { return std::max(0.0f, v - d); };
    std::vector<Vec2>& path = scratch().path;
    rounded_path(path, r.shrink(d), {adj(c.nw), adj(c.ne), adj(c.se), adj(c.sw)}, xf_.scale);
    stroke_path(path, width, opacity_ < 1.0f ? with_alpha(color, opacity_) : color, true);
}

namespace {
std::vector<Vec2> circle_path(Vec2 c, float r, float scale) {
    // A radius of 12 at scale 1 gives 14.4, so 15 points. The first point isn't repeated at the
    // end, since filling and closed strokes join the ends themselves.
    const int n = std::clamp(static_cast<int>(std::ceil(r * scale * 1.2f)), 8, 128);
    std::vector<Vec2> p(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float a = 2 * PI * static_cast<float>(i) / static_cast<float>(n);
        p[static_cast<std::size_t>(i)] = {c.x + std::cos(a) * r, c.y + std::sin(a) * r};
    }
    return p;
}
}  // namespace

void Painter::circle_filled(Vec2 center, float radius, Rgba fill) const {
    if (radius <= 0) return;
    fill_path(circle_path(center, radius, xf_.scale), painted(fill, opacity_));
}

void Painter::circle_filled_premultiplied(Vec2 center, float radius, std::uint32_t fill) const {
    if (radius <= 0) return;
    fill_path(circle_path(center, radius, xf_.scale), opacity_ < 1.0f ? with_alpha(fill, opacity_) : fill);
}

void Painter::circle_stroke(Vec2 center, float radius, Stroke s) const {
    if (radius <= 0 || !s.visible()) return;
    stroke_path(circle_path(center, radius, xf_.scale), s.width, painted(s.color, opacity_), true);
}

void Painter::circle_stroke_premultiplied(Vec2 center, float radius, float width, std::uint32_t color) const {
    if (radius <= 0 || width <= 0 || color == 0) return;
    stroke_path(circle_path(center, radius, xf_.scale), width, opacity_ < 1.0f ? with_alpha(color, opacity_) : color, true);
}

void Painter::line(Vec2 a, Vec2 b, Stroke s) const { polyline({a, b}, s, false); }

void Painter::polyline(const std::vector<Vec2>& points, Stroke s, bool closed) const {
    if (!s.visible()) return;
    stroke_path(points, s.width, painted(s.color, opacity_), closed);
}

void Painter::polyline_premultiplied(const std::vector<Vec2>& points, float width, std::uint32_t color, bool closed) const {
    if (width <= 0 || color == 0) return;
    stroke_path(points, width, opacity_ < 1.0f ? with_alpha(color, opacity_) : color, closed);
}

void Painter::convex(const std::vector<Vec2>& points, Rgba fill) const { fill_path(points, painted(fill, opacity_)); }

void Painter::image(TextureId tex, const Rect& r, Rgba tint, Rect uv) const {
    Mesh m;
    m.texture = tex;
    const std::uint32_t c = painted(tint, opacity_);
    // Transform and opacity are applied here and the mesh goes to emit; sending it through mesh()
    // would apply both a second time.
    const Rect s = xf_.apply(r);
    m.vertices = {{s.min, uv.min, c}, {{s.max.x, s.min.y}, {uv.max.x, uv.min.y}, c}, {s.max, uv.max, c}, {{s.min.x, s.max.y}, {uv.min.x, uv.max.y}, c}};
    m.indices = {0, 1, 2, 0, 2, 3};
    emit(m);
}

void Painter::mesh(Mesh m) const {
    for (auto& v : m.vertices) {
        v.pos = xf_.apply(v.pos);
        if (opacity_ < 1.0f) v.color = with_alpha(v.color, opacity_);
    }
    emit(m);
}

void Painter::shadow(const Rect& r, Corners c, const Shadow& s) const {
    if (!s.visible()) return;
    const Rect base{{r.min.x + s.offset.x - s.spread, r.min.y + s.offset.y - s.spread},
                    {r.max.x + s.offset.x + s.spread, r.max.y + s.offset.y + s.spread}};
    if (base.width() <= 0 || base.height() <= 0) return;
    const float h = std::max(s.blur, 0.0f) * 0.5f;
    if (h <= 0) {
        rect_filled(base, c, s.color);
        return;
    }
    // An inner outline in the full colour and an outer one, `blur` points
    // further out, fully transparent: both follow the same corner centres,
    // so their points pair up and the band between them is one strip.
    const float limit = std::min(base.width(), base.height()) * 0.5f;
    const float given[4] = {c.nw, c.ne, c.se, c.sw};
    const float start[4] = {PI, 1.5f * PI, 0.0f, 0.5f * PI};
    // One step count for all four corners, large enough for the widest arc. With limit 10, h 4 and
    // scale 1 it is 4.5, so 5.
    const int segs = std::clamp(static_cast<int>(std::ceil((h * 2 + limit) * xf_.scale * 0.25f)), 3, 24);
    Mesh m;
    // The painter's opacity isn't in this colour, because mesh() applies it at the end.
    const std::uint32_t full = premultiplied(s.color), none = 0;
    const Vec2 white{0, 0};
    for (int k = 0; k < 4; ++k) {
        // the corner's radius along the middle of the fading edge
        const float rad = std::min(std::max(given[k], h), limit);
        // Signs that lead from the corner into the rectangle.
        const float sx = k == 1 || k == 2 ? -1.0f : 1.0f, sy = k >= 2 ? -1.0f : 1.0f;
        const Vec2 corner{k == 1 || k == 2 ? base.max.x : base.min.x, k >= 2 ? base.max.y : base.min.y};
        const Vec2 centre{corner.x + sx * rad, corner.y + sy * rad};
        for (int i = 0; i <= segs; ++i) {
            const float a = start[k] + 0.5f * PI * static_cast<float>(i) / static_cast<float>(segs);
            const Vec2 d{std::cos(a), std::sin(a)};
            // With h 4, a corner of 10 fades from radius 6 to 14. A corner of 2 was raised to 4
            // and fades from 0 to 8, its inner arc shrinking to a point.
            const float in = std::max(rad - h, 0.0f), out = rad + h;
            m.vertices.push_back({{centre.x + d.x * in, centre.y + d.y * in}, white, full});
            m.vertices.push_back({{centre.x + d.x * out, centre.y + d.y * out}, white, none});
        }
    }
    const auto n = static_cast<std::uint32_t>(m.vertices.size() / 2);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Wraps round to join the last corner to the first. The fan skips the two edges that touch
        // its own starting point.
        const std::uint32_t j = (i + 1) % n;
        // the band
        m.add_triangle(2 * i, 2 * i + 1, 2 * j + 1);
        m.add_triangle(2 * i, 2 * j + 1, 2 * j);
        // the inside, a fan from the first inner point
        if (i > 0 && j > 0) m.add_triangle(0, 2 * i, 2 * j);
    }
    mesh(std::move(m));
}

}  // namespace gui
