// The pictures of the panel looks, generated here at their sizes: the
// paint (a fine painted grain every look tints), a rack unit's brushed
// panel, knob bodies and pointers, push buttons up and down, a fader cap
// and a round play key. Each is computed once, when a look first needs it.
#include <algorithm>
#include <cmath>
#include <map>

#include "ui/kit/hwpanel.hpp"

namespace hwpanel {

namespace art {

constexpr float PI = 3.14159265358979f;

float hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return float(x & 0xFFFFFF) / float(0xFFFFFF);
}
float cell(int x, int y, std::uint32_t seed) { return hash(std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y) * 0x85EBCA77u ^ seed); }
// Smooth value noise with cells `size` pixels wide.
float noise(float x, float y, float size, std::uint32_t seed) {
    const float fx = x / size, fy = y / size;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    float tx = fx - float(ix), ty = fy - float(iy);
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float a = cell(ix, iy, seed), b = cell(ix + 1, iy, seed), c = cell(ix, iy + 1, seed), d = cell(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

std::uint32_t pack(float r, float g, float b, float a = 1) {
    auto ch = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    a = std::clamp(a, 0.0f, 1.0f);
    return ch(r * a) | ch(g * a) << 8 | ch(b * a) << 16 | ch(a) << 24;
}

struct Rgbf {
    float r, g, b;
};
Rgbf rgb(int r, int g, int b) { return {float(r) / 255, float(g) / 255, float(b) / 255}; }
Rgbf mix(Rgbf a, Rgbf b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgbf scale(Rgbf a, float k) { return {a.r * k, a.g * k, a.b * k}; }

// Painted grain: near white, so a tint gives its own colour with a texture.
Picture paint(int w, int h) {
    Picture p{w, h, std::vector<std::uint32_t>(std::size_t(w) * std::size_t(h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // soft mottling, in steps of two levels so that the tinted paint stays smooth
            const float n = 0.7f * noise(float(x), float(y), 140, 11) + 0.3f * noise(float(x), float(y), 47, 12);
            const float v = std::round((0.88f + 0.12f * n) * 127.5f) / 127.5f;
            p.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = pack(v, v, v);
        }
    return p;
}

// Brushed metal: horizontal streaks over a soft top-to-bottom light.
Picture brushed(int w, int h) {
    Picture p{w, h, std::vector<std::uint32_t>(std::size_t(w) * std::size_t(h))};
    for (int y = 0; y < h; ++y) {
        const float light = 0.62f + 0.1f * (1 - float(y) / float(h));
        for (int x = 0; x < w; ++x) {
            // streaks along the rows, in steps of two levels so the picture stays light to keep
            const float streak = 0.6f * noise(float(x), float(y) * 12, 400, 21) + 0.4f * noise(float(x), float(y) * 12, 120, 22);
            const float v = std::round((light + 0.06f * (streak - 0.5f)) * 127.5f) / 127.5f;
            p.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = pack(v, v, v * 1.02f);
        }
    }
    return p;
}

// The colours of a look's knobs and keys.
struct Style {
    Rgbf knob_rim, knob_top, cap, pointer, key, key_edge;
    int ridges;  // knurl ridges round the skirt, 0 for a smooth one
    float body;  // the knob's radius as a share of half the picture
};
Style style_of(char look) {
    switch (look) {
        case 'j': return {rgb(40, 40, 44), rgb(120, 122, 130), rgb(178, 180, 188), rgb(255, 150, 40), rgb(70, 72, 78), rgb(30, 30, 34), 0, 1 / 1.8f};
        case 'n': return {rgb(22, 22, 26), rgb(70, 70, 78), rgb(48, 48, 54), rgb(245, 245, 250), rgb(200, 40, 44), rgb(90, 14, 16), 24, 1 / 1.8f};
        case 'v': return {rgb(14, 14, 16), rgb(58, 60, 66), rgb(30, 30, 34), rgb(250, 250, 252), rgb(120, 122, 130), rgb(40, 40, 46), 48, 1 / 1.8f};
        case 'd': return {rgb(60, 58, 54), rgb(214, 206, 190), rgb(236, 230, 216), rgb(30, 28, 26), rgb(210, 204, 190), rgb(90, 86, 78), 0, 1 / 1.25f};
        case 'r': return {rgb(90, 12, 10), rgb(240, 80, 60), rgb(200, 40, 30), rgb(255, 240, 230), rgb(200, 40, 30), rgb(90, 12, 10), 30, 1 / 1.45f};
        default: return {rgb(26, 26, 30), rgb(110, 112, 120), rgb(64, 64, 72), rgb(240, 240, 244), rgb(150, 152, 160), rgb(50, 50, 56), 30, 1 / 1.45f};
    }
}

// A knob body seen from above: shadow, knurled skirt, domed cap.
Picture knob(int size, const Style& s) {
    Picture p{size, size, std::vector<std::uint32_t>(std::size_t(size) * std::size_t(size))};
    const float half = float(size) / 2, R = half * s.body;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = float(x) + 0.5f - half, dy = float(y) + 0.5f - half;
            const float d = std::sqrt(dx * dx + dy * dy);
            std::uint32_t out = 0;
            // the soft shadow below and right of the knob
            const float sd = std::sqrt((dx - 0.06f * R) * (dx - 0.06f * R) + (dy - 0.12f * R) * (dy - 0.12f * R));
            const float shadow = std::clamp((1.18f * R - sd) / (0.3f * R), 0.0f, 1.0f) * 0.45f;
            if (d < R + 1) {
                const float edge = std::clamp(R + 0.5f - d, 0.0f, 1.0f);
                const float a = std::atan2(dy, dx);
                const float light = 0.5f + 0.5f * std::cos(a + 0.75f * PI);  // from the upper left
                Rgbf c;
                if (d > 0.72f * R) {
                    const float ridge = s.ridges ? 0.5f + 0.5f * std::cos(a * float(s.ridges)) : 0.5f;
                    c = mix(s.knob_rim, s.knob_top, 0.25f + 0.5f * light * (0.6f + 0.4f * ridge));
                } else {
                    const float dome = 1 - (d / (0.72f * R)) * (d / (0.72f * R));
                    c = mix(scale(s.cap, 0.8f), scale(s.cap, 1.25f), 0.4f * dome + 0.6f * light * (1 - d / (0.72f * R)));
                    if (std::fabs(d - 0.72f * R) < 1.5f) c = scale(c, 0.6f);
                }
                const float sa = shadow * (1 - edge);
                out = pack(c.r * edge, c.g * edge, c.b * edge, edge + sa);
                if (edge < 1 && edge + sa > 0) {
                    const float k = edge / (edge + sa);
                    out = pack(c.r * k, c.g * k, c.b * k, edge + sa);
                }
            } else if (shadow > 0) {
                out = pack(0, 0, 0, shadow);
            }
            p.pixels[std::size_t(y) * std::size_t(size) + std::size_t(x)] = out;
        }
    return p;
}

// A pointer line from near the centre to the rim, pointing up.
Picture pointer(int size, const Style& s) {
    Picture p{size, size, std::vector<std::uint32_t>(std::size_t(size) * std::size_t(size))};
    const float half = float(size) / 2, R = half * s.body;
    const float width = std::max(2.0f, 0.07f * R);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = float(x) + 0.5f - half, dy = float(y) + 0.5f - half;
            if (dy > -0.18f * R || dy < -0.95f * R) continue;
            const float a = std::clamp(width / 2 + 0.5f - std::fabs(dx), 0.0f, 1.0f) *
                            std::clamp(0.95f * R + dy, 0.0f, 1.0f);
            if (a > 0) p.pixels[std::size_t(y) * std::size_t(size) + std::size_t(x)] = pack(s.pointer.r, s.pointer.g, s.pointer.b, a);
        }
    return p;
}

// A rounded push button; pressed ones sit lower and darker.
Picture key(int size, const Style& s, bool down) {
    Picture p{size, size, std::vector<std::uint32_t>(std::size_t(size) * std::size_t(size))};
    const float half = float(size) / 2;
    const float hw = half * 0.6f, hh = half * 0.32f, r = half * 0.12f, drop = down ? half * 0.04f : 0.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = float(x) + 0.5f - half, dy = float(y) + 0.5f - half - drop;
            auto inside = [&](float ox, float oy) {
                const float qx = std::max(std::fabs(dx - ox) - (hw - r), 0.0f), qy = std::max(std::fabs(dy - oy) - (hh - r), 0.0f);
                return std::clamp(r + 0.5f - std::sqrt(qx * qx + qy * qy), 0.0f, 1.0f);
            };
            const float body = inside(0, 0);
            const float shadow = down ? 0.0f : inside(half * 0.02f, half * 0.08f) * 0.5f;
            if (body <= 0 && shadow <= 0) continue;
            const float t = (dy + hh) / (2 * hh);
            Rgbf c = mix(scale(s.key, down ? 1.0f : 1.25f), scale(s.key, down ? 0.6f : 0.8f), std::clamp(t, 0.0f, 1.0f));
            if (std::fabs(dx) > hw - 3 || std::fabs(dy) > hh - 3) c = mix(c, s.key_edge, 0.6f);
            const float a = body + shadow * (1 - body);
            const float k = a > 0 ? body / a : 0;
            p.pixels[std::size_t(y) * std::size_t(size) + std::size_t(x)] = pack(c.r * k, c.g * k, c.b * k, a);
        }
    return p;
}

// A fader cap seen from above: a ridged block with a white line.
Picture fader(int size) {
    Picture p{size, size, std::vector<std::uint32_t>(std::size_t(size) * std::size_t(size))};
    const float half = float(size) / 2, hw = half * 0.55f, hh = half * 0.4f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = float(x) + 0.5f - half, dy = float(y) + 0.5f - half;
            if (std::fabs(dx) > hw || std::fabs(dy) > hh) continue;
            const float t = (dy + hh) / (2 * hh);
            float v = 0.35f + 0.25f * std::fabs(std::sin(t * PI * 3));
            if (std::fabs(dy) < half * 0.03f) v = 0.95f;
            p.pixels[std::size_t(y) * std::size_t(size) + std::size_t(x)] = pack(v, v, v * 1.03f);
        }
    return p;
}

// The Doriv's face: dark blue metal with a recessed meter window and a
// lamp bezel where the meter and the lamp are printed over it.
Picture doriv_panel(int w, int h) {
    Picture p{w, h, std::vector<std::uint32_t>(std::size_t(w) * std::size_t(h))};
    const float k = float(w) / 1400.0f;  // pixels per panel unit
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = float(x) / k, v = float(y) / k;
            const float light = 0.16f + 0.04f * (1 - v / 601.0f);
            float r = light * 0.78f, g = light * 0.86f, b = light * 1.1f;
            // the meter window, a darker rounded field
            const float mx = std::max(std::fabs(u - 316) - 210, 0.0f), my = std::max(std::fabs(v - 300) - 130, 0.0f);
            const float meter = std::sqrt(mx * mx + my * my);
            if (meter < 20) {
                const float t = std::clamp(1 - meter / 20, 0.0f, 1.0f);
                r *= 1 - 0.55f * t;
                g *= 1 - 0.5f * t;
                b *= 1 - 0.4f * t;
            }
            // the lamp's bezel
            const float ld = std::sqrt((u - 636) * (u - 636) + (v - 281) * (v - 281));
            if (ld < 58 && ld > 50) r = g = b = 0.32f;
            else if (ld <= 50) r = g = b = 0.06f;
            // a rule under the title band
            if (std::fabs(v - 160) < 0.8f && u > 40 && u < 1360) r = g = b = 0.3f;
            const float streak = 0.012f * (noise(float(x), float(y) * 16, 300, 31) - 0.5f);
            auto q = [](float c) { return std::round(c * 127.5f) / 127.5f; };
            p.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = pack(q(r + streak), q(g + streak), q(b + streak));
        }
    return p;
}

}  // namespace art

std::optional<Picture> picture(std::string_view name) {
    using namespace art;
    if (name == "doriv-panel") return doriv_panel(2560, 1099);
    if (name == "paint") return paint(1600, 729);
    if (name == "q-panel") return brushed(2400, 1094);
    if (name == "j-fader") return fader(256);
    if (name == "q-play") return knob(384, style_of('r'));
    struct Sprite {
        const char* name;
        char look;
        int size;
        int what;  // 0 knob, 1 pointer, 2 key, 3 key down
    };
    static const Sprite SPRITES[] = {
        {"q-knob", 'q', 384, 0},  {"q-knob-ptr", 'q', 384, 1}, {"q-red", 'r', 384, 0},    {"q-red-ptr", 'r', 384, 1},
        {"q-key", 'q', 256, 2},   {"q-key-down", 'q', 256, 3}, {"j-knob", 'j', 384, 0},   {"j-ptr", 'j', 384, 1},
        {"j-key", 'j', 256, 2},   {"j-key-down", 'j', 256, 3}, {"n-knob", 'n', 384, 0},   {"n-ptr", 'n', 384, 1},
        {"n-key", 'n', 256, 2},   {"n-key-down", 'n', 256, 3}, {"v-knob", 'v', 384, 0},   {"v-ptr", 'v', 384, 1},
        {"v-key", 'v', 256, 2},   {"v-key-down", 'v', 256, 3}, {"d-knob", 'd', 512, 0},   {"d-ptr", 'd', 512, 1},
        {"d-knob-s", 'd', 384, 0}, {"d-ptr-s", 'd', 384, 1},   {"d-key", 'd', 192, 2},    {"d-key-down", 'd', 192, 3},
    };
    for (const Sprite& s : SPRITES)
        if (name == s.name) {
            const Style st = style_of(s.look);
            switch (s.what) {
                case 0: return knob(s.size, st);
                case 1: return pointer(s.size, st);
                case 2: return key(s.size, st, false);
                default: return key(s.size, st, true);
            }
        }
    return std::nullopt;
}

namespace {

gui::TextureId texture(gui::Context& ctx, const std::string& name) {
    if (const gui::TextureId id = ctx.textures().id("hwpanel/" + name)) return id;
    Picture p = *picture(name);
    // a sprite or the paint picture ends at its edge: nothing beyond it is sampled in
    return ctx.textures().set("hwpanel/" + name, p.width, p.height, std::move(p.pixels), true, gui::Wrap::Clamp);
}

}  // namespace

std::shared_ptr<const Skin> skin(gui::Context& ctx, const std::string& name) {
    const gui::Id id = gui::Id::root().with("hwpanel-skin").with(name);
    auto& kept = ctx.data<std::shared_ptr<const Skin>>(id, true);
    if (kept) return kept;
    auto s = std::make_shared<Skin>();
    s->paint = texture(ctx, "paint");
    auto four = [&](const char* k, const char* p, const char* key, const char* down) {
        s->knob = texture(ctx, k);
        s->pointer = texture(ctx, p);
        s->key = texture(ctx, key);
        s->key_down = texture(ctx, down);
    };
    if (name == "jp") {
        four("j-knob", "j-ptr", "j-key", "j-key-down");
        s->fader = texture(ctx, "j-fader");
        s->sprite_scale = 1.8f;
        s->narrow_keys = false;
    } else if (name == "nord" || name == "virus") {
        const bool n = name == "nord";
        four(n ? "n-knob" : "v-knob", n ? "n-ptr" : "v-ptr", n ? "n-key" : "v-key", n ? "n-key-down" : "v-key-down");
        s->sprite_scale = 1.8f;
        s->narrow_keys = false;
    } else if (name == "doriv") {
        four("d-knob", "d-ptr", "d-key", "d-key-down");
        s->small = std::pair{texture(ctx, "d-knob-s"), texture(ctx, "d-ptr-s")};
        s->sprite_scale = 1.25f;
        s->narrow_keys = false;
    } else {
        four("q-knob", "q-knob-ptr", "q-key", "q-key-down");
        s->red = std::pair{texture(ctx, "q-red"), texture(ctx, "q-red-ptr")};
        if (name == "q") {
            s->panel = texture(ctx, "q-panel");
            s->play = texture(ctx, "q-play");
        }
    }
    kept = s;
    return kept;
}

}  // namespace hwpanel
