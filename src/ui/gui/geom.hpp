// Points, rectangles, colours and the transform of scaled layers.
//
// Any thread; plain values and pure functions.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gui {

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2, Vec2) = default;
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Rect {
    Vec2 min, max;
    static Rect from_size(Vec2 at, Vec2 size) { return {at, at + size}; }
    static Rect nothing() { return {{INFINITY, INFINITY}, {-INFINITY, -INFINITY}}; }
    static Rect everything() { return {{-INFINITY, -INFINITY}, {INFINITY, INFINITY}}; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vec2 size() const { return {width(), height()}; }
    Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    bool contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
    bool empty() const { return !(max.x > min.x && max.y > min.y); }
    Rect intersect(const Rect& o) const {
        return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    }
    Rect unite(const Rect& o) const {
        return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)}, {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
    }
    Rect shrink(float d) const { return {{min.x + d, min.y + d}, {max.x - d, max.y - d}}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A colour with straight (not premultiplied) alpha, 8 bits a channel.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    static constexpr Rgba rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
    Rgba alpha(float f) const {
        return {r, g, b, static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * a))};
    }
    friend bool operator==(Rgba, Rgba) = default;
};

// The premultiplied form that meshes carry, packed as ImGui packs colours
// (red in the low byte).
inline std::uint32_t premultiplied(Rgba c, float opacity = 1.0f) {
    const float a = c.a / 255.0f * std::clamp(opacity, 0.0f, 1.0f);
    auto ch = [&](std::uint8_t v) { return static_cast<std::uint32_t>(std::lround(v * a)); };
    return ch(c.r) | ch(c.g) << 8 | ch(c.b) << 16 | static_cast<std::uint32_t>(std::lround(a * 255.0f)) << 24;
}

// Scale then offset: what a scaled layer applies to the shapes it emits
// (and, inverted, to the pointer).
struct Transform {
    float scale = 1.0f;
    Vec2 offset{};
    Vec2 apply(Vec2 p) const { return {p.x * scale + offset.x, p.y * scale + offset.y}; }
    Vec2 invert(Vec2 p) const { return {(p.x - offset.x) / scale, (p.y - offset.y) / scale}; }
    Rect apply(const Rect& r) const { return {apply(r.min), apply(r.max)}; }
    Transform then(const Transform& outer) const { return {scale * outer.scale, outer.apply(offset)}; }
    friend bool operator==(const Transform&, const Transform&) = default;
};

}  // namespace gui
