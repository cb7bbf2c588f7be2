// The painter: shapes tessellated into triangle meshes with a one-pixel
// anti-aliasing fringe, emitted to a sink with their clip rectangle and
// texture. Colours are premultiplied; 32-bit indices are kept whole here and
// split by the sink that needs smaller ones.
//
// The thread that draws (the GUI thread, or a headless render in tests);
// allocates the meshes it emits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/gui/geom.hpp"

namespace gui {

// 0 is the plain white texel; other ids are textures registered by name.
using TextureId = std::uint64_t;

struct Vertex {
    Vec2 pos;
    Vec2 uv;
    std::uint32_t color = 0;  // premultiplied
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    TextureId texture = 0;
    void clear() {
        vertices.clear();
        indices.clear();
    }
    void add_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }
};

// Where painted meshes go.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void mesh(const Mesh& m, const Rect& clip) = 0;
    // A mesh the caller no longer needs: a sink that keeps meshes may take it whole.
    virtual void take(Mesh&& m, const Rect& clip) { mesh(m, clip); }
};

// Keeps every mesh it gets (tests, benchmarks).
class RecordingSink final : public Sink {
public:
    struct Entry {
        Mesh mesh;
        Rect clip;
    };
    void mesh(const Mesh& m, const Rect& clip) override { entries.push_back({m, clip}); }
    void take(Mesh&& m, const Rect& clip) override { entries.push_back({std::move(m), clip}); }
    std::vector<Entry> entries;
    Rect bounds() const;  // of every vertex
    std::size_t triangles() const;
};

// How this thread's painters turn a straight-alpha colour into the
// premultiplied form meshes carry (red in the low byte); null: each sRGB
// channel scaled by the alpha. A look whose colours are premultiplied in
// linear light sets it for as long as it draws (and puts it back).
using Premultiply = std::uint32_t (*)(Rgba);
extern thread_local Premultiply PREMULTIPLY;
// A straight-alpha colour as this thread's painters emit it, at `opacity`
// (the premultiplied colour scaled by it).
std::uint32_t painted(Rgba c, float opacity = 1.0f);

enum class StrokeKind : std::uint8_t { Inside, Middle, Outside };

struct Stroke {
    float width = 0;
    Rgba color;
    bool visible() const { return width > 0 && color.a > 0; }
};

// Corner radii: top-left, top-right, bottom-right, bottom-left.
struct Corners {
    float nw = 0, ne = 0, se = 0, sw = 0;
    static Corners same(float r) { return {r, r, r, r}; }
};

// The shadow a window or a popup casts: moved by `offset`, grown by
// `spread`, its edge fading out over `blur` points (half inside the grown
// rectangle, half outside); no blur gives a hard-edged copy.
struct Shadow {
    Vec2 offset;
    float blur = 0;
    float spread = 0;
    Rgba color{0, 0, 0, 0};
    bool visible() const { return color.a > 0; }
};

class Painter {
public:
    explicit Painter(Sink& sink, Rect clip = Rect::everything()) : sink_(&sink), clip_(clip) {}

    // A painter for the same sink with a narrower clip, a layer transform or opacity.
    Painter with_clip(const Rect& r) const;
    Painter with_transform(const Transform& t) const;
    Painter with_opacity(float o) const;
    // The same painter writing to another sink: what is drawn through it
    // can be put under shapes drawn later (see `replay`).
    Painter to(Sink& sink) const;
    // The same sink with no clip, transform or opacity.
    Painter unmoved() const { return Painter(*sink_); }
    // Emits meshes recorded through `to` to this painter's sink as they were
    // recorded (already transformed, clipped and faded).
    void replay(const RecordingSink& recorded) const;
    // The same, handing the meshes over (`recorded` is left empty).
    void replay(RecordingSink&& recorded) const;
    const Rect& clip() const { return clip_; }
    const Transform& transform() const { return xf_; }
    float opacity() const { return opacity_; }

    void rect_filled(const Rect& r, Corners c, Rgba fill) const;
    // The same with a colour already premultiplied (red in the low byte),
    // for light that no straight-alpha colour gives.
    void rect_filled_premultiplied(const Rect& r, Corners c, std::uint32_t fill) const;
    void rect_stroke(const Rect& r, Corners c, Stroke s, StrokeKind kind = StrokeKind::Inside) const;
    // The same in a colour already premultiplied.
    void rect_stroke_premultiplied(const Rect& r, Corners c, float width, std::uint32_t color,
                                   StrokeKind kind = StrokeKind::Inside) const;
    void circle_filled(Vec2 center, float radius, Rgba fill) const;
    // The same with a colour already premultiplied.
    void circle_filled_premultiplied(Vec2 center, float radius, std::uint32_t fill) const;
    void circle_stroke(Vec2 center, float radius, Stroke s) const;
    // The same in a colour already premultiplied.
    void circle_stroke_premultiplied(Vec2 center, float radius, float width, std::uint32_t color) const;
    void line(Vec2 a, Vec2 b, Stroke s) const;
    void polyline(const std::vector<Vec2>& points, Stroke s, bool closed = false) const;
    // The same in a colour already premultiplied (nothing for width 0 or a
    // fully transparent colour).
    void polyline_premultiplied(const std::vector<Vec2>& points, float width, std::uint32_t color, bool closed = false) const;
    // A convex polygon, filled.
    void convex(const std::vector<Vec2>& points, Rgba fill) const;
    // A textured rectangle (uv from 0,0 to 1,1 unless given).
    void image(TextureId tex, const Rect& r, Rgba tint = {255, 255, 255, 255}, Rect uv = {{0, 0}, {1, 1}}) const;
    // The shadow of the rectangle `r` with corners `c`, painted before it.
    void shadow(const Rect& r, Corners c, const Shadow& s) const;
    // A mesh as it is (positions are transformed, colours take the opacity).
    void mesh(Mesh m) const;

    // The outline of a rounded rectangle as points, clockwise from the top left.
    static void rounded_path(std::vector<Vec2>& out, const Rect& r, Corners c, float pixels_per_point = 1.0f);

private:
    void fill_path(const std::vector<Vec2>& path, std::uint32_t color) const;
    void stroke_path(const std::vector<Vec2>& path, float width, std::uint32_t color, bool closed) const;
    void emit(Mesh& m) const;
    Sink* sink_;
    Rect clip_;
    Transform xf_;
    float opacity_ = 1.0f;
};

}  // namespace gui
