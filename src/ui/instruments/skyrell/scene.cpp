/*
 * Paints an animated night landscape in which the stars, moon, cabin, ripples and ice floe are the
 * sound's controls. The entry point picks a size, reserves the rectangle and builds a per-frame
 * object that holds the geometry, the clock and one snapshot of the engine's shown state. Its
 * passes then run from back to front: curtain memory, landscape, reflections, gestures, controls,
 * titles, hover card and frame. Earlier passes fill in the lit curtains, the moon's position and
 * the hovered item that later ones read, so their order matters. Between frames only the curtains,
 * the clock and the placed rectangle are kept, in the context's memory by track.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "instruments/skyrell/engine.hpp"
#include "ui/instruments/ringmoss/draw.hpp"
#include "ui/instruments/skyrell/skyrell.hpp"

namespace skyrell_ui {

using gui::Rect;
using gui::Vec2;
using ringmoss_ui::draw::Glow;
using studio::HAlign;
using studio::VAlign;

namespace {

constexpr float PI = 3.14159265f;
// The waterline as a fraction of the scene's height. Curtains, mountains, water and reflections
// all measure from it, and it must stay below the feet of the ridges, which `ridge` puts at up to
// 0.628.
constexpr float HORIZON = 0.63f;

// Channels run from 0 to 255 as floats and may go beyond while colours are mixed and scaled; `ch`
// brings them back into range on packing.
struct C3 {
    float r = 0, g = 0, b = 0;
};
C3 operator*(C3 c, float f) { return {c.r * f, c.g * f, c.b * f}; }
C3 toward(C3 a, C3 b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
// The comparison is false for NaN as well, so a broken value becomes 0 instead of an undefined
// conversion. 300 becomes 255, and fractions are cut off.
std::uint8_t ch(float v) { return v > 0 ? std::uint8_t(std::min(v, 255.0f)) : 0; }
// Opaque, additive (alpha 0) and stored premultiplied colours as meshes carry them.
std::uint32_t solid(C3 c) { return ch(c.r) | std::uint32_t(ch(c.g)) << 8 | std::uint32_t(ch(c.b)) << 16 | 0xFF000000u; }
std::uint32_t light(C3 c) { return ch(c.r) | std::uint32_t(ch(c.g)) << 8 | std::uint32_t(ch(c.b)) << 16; }
std::uint32_t stored(float r, float g, float b, float a) {
    return ch(r) | std::uint32_t(ch(g)) << 8 | std::uint32_t(ch(b)) << 16 | std::uint32_t(ch(a)) << 24;
}
// All four bytes are scaled together, alpha included, since the colour is premultiplied: scaling
// alpha alone would make it glow. At 0.5 a channel of 100 becomes 50 and an alpha of 255 becomes
// 127.
std::uint32_t faded(std::uint32_t c, float f) {
    const float k = std::clamp(f, 0.0f, 1.0f);
    auto at = [&](int s) { return std::uint32_t(float((c >> s) & 0xFF) * k) << s; };
    return at(0) | at(8) | at(16) | at(24);
}
// A straight-alpha colour for the painter's shapes and text, from a stored one.
gui::Rgba rgba(float r, float g, float b, float a = 255) {
    // Dividing by the alpha undoes the premultiplication: with alpha 200 the factor is 1.275, so
    // 170 becomes 216, and a channel above the alpha ends at 255. Alpha 0 gives factor 0 and
    // avoids the division.
    const float k = a > 0 ? 255 / a : 0;
    return {ch(r * k), ch(g * k), ch(b * k), ch(a)};
}
// Infinities and NaN become 0, so a broken parameter can't spread through the geometry built from
// it.
float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
// Eases from 0 to 1 with a flat slope at both ends. Callers clamp first, as the curve leaves the
// range outside 0..1: at 2 it gives -4.
float smooth(float x) { return x * x * (3 - 2 * x); }

// A mesh of (cols + 1) x (rows + 1) vertices from f(u, v) -> (position, colour).
template <class F>
void grid(gui::Mesh& m, int cols, int rows, F&& f) {
    // Indices count from the vertices already present, so a grid can be added to a mesh that holds
    // other shapes.
    const auto base = std::uint32_t(m.vertices.size());
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            const auto [pos, col] = f(float(c) / float(cols), float(r) / float(rows));
            m.vertices.push_back({pos, {}, col});
        }
    const auto W = std::uint32_t(cols + 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Vertices are stored row by row, W to a row, so adding W goes one row down. The two
            // triangles share the edge from B to Cc and together fill the cell.
            const std::uint32_t A = base + std::uint32_t(r) * W + std::uint32_t(c), B = A + 1, Cc = A + W, D = Cc + 1;
            m.add_triangle(A, B, Cc);
            m.add_triangle(B, Cc, D);
        }
}

unsigned ring_segments(gui::Ui& ui, float radius, float turns, unsigned minimum) {
    return zoom::segments(ui.ctx().input().pixels_per_point, minimum, radius, turns);
}

void disc(gui::Mesh& m, Vec2 c, float radius, std::uint32_t col, unsigned n = 16) {
    const auto base = std::uint32_t(m.vertices.size());
    m.vertices.push_back({c, {}, col});
    // The rim has n + 1 points, the last on top of the first, so the fan closes without wrapping
    // its indices.
    for (unsigned i = 0; i <= n; ++i) {
        const float a = 2 * PI * float(i) / float(n);
        m.vertices.push_back({{c.x + radius * std::cos(a), c.y + radius * std::sin(a)}, {}, col});
    }
    for (unsigned i = 1; i <= n; ++i) m.add_triangle(base, base + i, base + i + 1);
}

// A straight band from a to b, `width` wide, in one colour (no fringe).
void band(gui::Mesh& m, Vec2 a, Vec2 b, float width, std::uint32_t col) {
    const Vec2 d = b - a;
    // The floor keeps the division defined when both ends coincide; the band then has no area and
    // nothing shows.
    const float len = std::max(d.length(), 1e-6f);
    const Vec2 n{-d.y / len * width / 2, d.x / len * width / 2};
    const auto k = std::uint32_t(m.vertices.size());
    m.vertices.push_back({a + n, {}, col});
    m.vertices.push_back({b + n, {}, col});
    m.vertices.push_back({b - n, {}, col});
    m.vertices.push_back({a - n, {}, col});
    m.add_triangle(k, k + 1, k + 2);
    m.add_triangle(k, k + 2, k + 3);
}

void halo(gui::Ui& ui, const gui::Painter& p, C3 colour, Vec2 c, float radius, float strength) {
    // Halos too small or too faint to see cost no mesh.
    if (radius <= 0.5f || strength <= 0.002f) return;
    // At least 20 and at most 96 points go round, however large the halo or the display's scale,
    // which bounds the work per halo.
    const unsigned m = std::min(96u, std::max(20u, ring_segments(ui, radius, 1, 20)));
    const float fr[5] = {0, 0.15f, 0.35f, 0.6f, 1};
    gui::Mesh mesh;
    mesh.vertices.push_back({c, {}, light(colour * strength)});
    for (int k = 0; k < 5; ++k) {
        // Brightness falls with the square of the distance left to the rim: 0.35 of the way out it
        // is 0.65 * 0.65 = 0.42 of the strength. The outermost ring is 0, so the added light ends
        // without an edge.
        const std::uint32_t col = light(colour * std::max((1 - fr[k]) * (1 - fr[k]) * strength, 0.0f));
        for (unsigned j = 0; j < m; ++j) {
            const float a = 2 * PI * float(j) / float(m);
            mesh.vertices.push_back({{c.x + radius * fr[k] * std::cos(a), c.y + radius * fr[k] * std::sin(a)}, {}, col});
        }
    }
    for (unsigned j = 0; j < m; ++j) mesh.add_triangle(0, 1 + j, 1 + (j + 1) % m);
    for (unsigned k = 1; k < 5; ++k)
        for (unsigned j = 0; j < m; ++j) {
            // Vertex 0 is the centre and ring k starts at 1 + k * m. The remainder joins the last
            // point of a ring to its first, so unlike `disc` no point is repeated.
            const std::uint32_t i0 = 1 + (k - 1) * m + j, i1 = 1 + (k - 1) * m + (j + 1) % m, o0 = 1 + k * m + j, o1 = 1 + k * m + (j + 1) % m;
            mesh.add_triangle(i0, i1, o0);
            mesh.add_triangle(i1, o1, o0);
        }
    p.mesh(std::move(mesh));
}

// Shadowed text.
void label(gui::Ui& ui, const gui::Painter& p, Vec2 at, studio::Anchor anchor, std::string_view s, float size, gui::Rgba colour) {
    const gui::Rgba shade = rgba(2, 4, 12, 150);
    // Three dark copies, below and to either side, are drawn before the text itself to keep it
    // readable over bright parts of the scene.
    for (const Vec2 o : {Vec2{0, 1}, Vec2{1, 0.5f}, Vec2{-1, 0.5f}}) ringmoss_ui::draw::text(ui, p, at + o, anchor, s, size, shade);
    ringmoss_ui::draw::text(ui, p, at, anchor, s, size, colour);
}

// `kind` indexes the parameter table; the position is a fraction of the scene's width and height.
struct Star {
    std::size_t kind;
    float fx, fy;
};
// The order carries meaning: the first seven entries form the left constellation and the last
// seven the right, and neighbours within each are joined by a line. Kind 20 stands between 11 and
// 12 for that reason, so sorting by kind would redraw the figure.
constexpr Star STARS[14] = {{1, 0.055f, 0.205f}, {2, 0.115f, 0.125f}, {3, 0.175f, 0.185f}, {4, 0.24f, 0.095f},
                            {5, 0.30f, 0.165f},  {6, 0.36f, 0.085f},  {7, 0.42f, 0.19f},   {8, 0.575f, 0.10f},
                            {9, 0.635f, 0.19f},  {10, 0.70f, 0.11f},  {11, 0.765f, 0.205f}, {20, 0.825f, 0.12f},
                            {12, 0.885f, 0.20f}, {13, 0.945f, 0.105f}};
constexpr struct {
    std::size_t kind;
    float fx, fy;
    const char* label;
} RIPPLES[3] = {{16, 0.17f, 0.765f, "Echo"}, {17, 0.32f, 0.835f, "Distance"}, {18, 0.70f, 0.80f, "Depth"}};

// The texts are in the order of the parameter kinds, so a new parameter needs its line at the same
// index. Anything from 21 up gets the octave text, which the hover card asks for with 99.
const char* description(std::size_t kind) {
    static constexpr const char* D[21] = {
        "the moon: from dusk to midnight, deeper, starrier, more echo",
        "how bright the curtains of light are",
        "how deeply the light ripples (the mod wheel adds more)",
        "how fast the light ripples",
        "halos a fifth and octaves above, blooming in",
        "every partial wanders a little out of tune",
        "stretches the harmonics into bells and lets them ring away",
        "bell sparkles high above the notes",
        "breath of wind, swelling with the mod wheel",
        "how wide the light spreads in stereo",
        "the open air: a long, soft space",
        "how slowly a note rises",
        "how long a note glows after it is let go",
        "how much velocity changes level and brightness",
        "the cabin's warm light: low glow and gentle saturation",
        "ice crystals ringing at the note's harmonics",
        "the fjord answers from the mountains",
        "how far away the mountains are (echo time)",
        "how many times the echo comes back",
        "output level",
        "held notes fade away, for keys and plucks",
    };
    return kind < 21 ? D[kind] : "play the whole sky an octave up or down";
}

// It lies outside the parameter kinds 0 to 20, so it can't be mistaken for one, but it must be
// tested for before a hovered value is used as a table index.
constexpr std::uint64_t OCTAVE = 100;  // the hovered item of the octave buttons

// Geometry every part of a frame shares.
struct Geo {
    // The rectangle, its size, the text size `fs`, the scale `z` for ripples and ice, the moon's
    // radius `R`, the cabin's unit `S`, and the cabin's middle `xc` on the waterline `yg`.
    Rect r;
    float W, H, fs, z, R, S, xc, yg;
    Vec2 at(float fx, float fy) const { return {r.min.x + fx * W, r.min.y + fy * H}; }
};

Geo geometry(const Rect& r) {
    Geo g{r, r.width(), r.height(), 0, 0, 0, 0, 0, 0};
    g.fs = std::clamp(g.W / 118, 9.5f, 12.0f);
    g.z = std::clamp(g.W / 1200, 0.65f, 1.2f);
    g.R = std::clamp(0.045f * g.H, 13.0f, 28.0f);
    g.S = std::clamp(0.14f * g.H, 44.0f, 84.0f);
    g.yg = r.min.y + HORIZON * g.H;
    g.xc = r.min.x + 0.5f * g.W;
    return g;
}

// Night moves the moon from 0.12 to 0.88 of the width on an arc that peaks halfway, at 0.275 of
// the height for 0.5. `moon_path` repeats the formula for the dashed track; change both together
// or the moon leaves its path.
Vec2 moon_centre(const Geo& g, float night) {
    const float n = clamp01(night);
    return g.at(0.12f + 0.76f * n, 0.385f - 0.11f * std::sin(PI * n));
}
// Between 9 and 35 points before scaling, with a non-finite amount counting as 0.
float floe_radius(const Geo& g, float ice) { return g.z * (9 + 26 * (std::isfinite(ice) ? std::clamp(ice, 0.0f, 1.0f) : 0.0f)); }

// A lit curtain: its place as a fraction of the width, its brightness, and a phase that makes its
// folds differ from those of its neighbours.
struct Active {
    float x, level, seed;
};

// One curtain of light, mirrored in the water or not.
void curtain(gui::Ui& ui, const gui::Painter& p, const Geo& g, const Active& a, bool mirrored, float t, const skyrell::SkyrellParams& prm,
             float glow, float sh) {
    // A louder curtain is wider and taller: between level 0 and 1 the width goes from 0.09 to 0.16
    // of the scene and the top rises by 0.22 of its height. Above 1 only the brightness grows, up
    // to 1.2.
    const float b = std::min(a.level, 1.0f);
    const float wc = (0.09f + 0.07f * b) * g.W;
    // The foot lies 0.06 below the crest of the far ridge, but never under the waterline. The
    // mountains are painted later and cover it, so the light seems to come from behind them.
    const float y_lo = std::min(ridge(0, a.x) + 0.06f, HORIZON), y_hi = 0.05f + 0.22f * (1 - b) + 0.04f * std::sin(0.37f * a.seed);
    // The speed of the folds never reaches 0, so the light keeps drifting at the lowest setting
    // and with a non-finite one.
    const float sp = 0.4f + 0.6f * (std::isfinite(prm.pulse) ? std::clamp(prm.pulse, 0.03f, 3.0f) : 0.03f);
    const float q = 0.06f + 0.16f * clamp01(prm.ripple);
    const float L = (mirrored ? 0.28f : 1.0f) * std::min(a.level, 1.2f) * (0.55f + 0.7f * glow);
    // Shimmer shifts the two upper colours towards violet and red. The factors are clamped so that
    // the mixes stay between their end colours.
    const float m = 0.45f + 0.75f * sh, o = std::clamp(0.4f * m, 0.0f, 1.0f), m1 = std::clamp(m, 0.0f, 1.0f);
    const C3 c0{90, 255, 150}, c1{50, 235, 200}, c2{50 + 100 * o, 190 - 80 * o, 235 + 20 * o}, c3{60 + 155 * m1, 140 - 50 * m1, 255 - 15 * m1};
    gui::Mesh mesh;
    grid(mesh, 22, 9, [&](float u, float v) {
        float yf = y_lo + (y_hi - y_lo) * v;
        // Mirrors the height about the waterline: 0.43 becomes 2 * 0.63 - 0.43 = 0.83. Only the
        // mirrored curtain also wobbles sideways and flickers, through C and D.
        if (mirrored) yf = 2 * HORIZON - yf;
        const float yp = g.r.min.y + g.H * yf;
        const float C = mirrored ? 3 * std::sin(1.5f * t + 0.2f * yp) : 0.0f;
        const float D = mirrored ? 0.6f + 0.4f * std::sin(2 * t + 0.25f * yp) : 1.0f;
        const float Wh = std::sin(0.9f * t * sp + 13 * u + 3 * a.seed), Wi = std::sin(31 * u - 1.7f * t * sp + a.seed);
        const float Wj = std::sin(5 * u + 0.5f * t * sp + a.seed), Wk = std::sin(4 * v + 0.8f * t * sp + 2 * a.seed);
        const float xp = g.r.min.x + a.x * g.W + (u - 0.5f) * wc + wc * (q * Wj * (0.35f + 0.65f * v) + 0.05f * Wk) + C;
        const float one = 1 - v;
        // The brightness is a product of falloffs that reach 0 at the foot, at the top and at both
        // sides, so the added light has no visible border. The inner `max` is needed because the
        // sine at u = 1 can come out slightly below 0, and a negative base with the power 1.3
        // would give NaN.
        const float I = std::max(0.95f * D * (0.55f + 0.7f * std::pow(one, 4.0f)) * std::pow(one, 0.9f) * smooth(std::clamp(v / 0.05f, 0.0f, 1.0f)) *
                                     std::pow(std::max(std::sin(PI * u), 0.0f), 1.3f) * (0.5f + 0.5f * std::pow((Wh + 1) / 2, 2.0f) + 0.25f * std::max(Wi, 0.0f)) * L,
                                 0.0f);
        // Four colours are blended over the height, with stops at 0, 0.2, 0.55 and 1. At v = 0.1
        // the colour is halfway from the first to the second.
        C3 col = v < 0.2f ? toward(c0, c1, v / 0.2f) : v < 0.55f ? toward(c1, c2, (v - 0.2f) / 0.35f) : toward(c2, c3, (v - 0.55f) / 0.45f);
        return std::pair{Vec2{xp, yp}, light(col * I)};
    });
    (void)ui;
    p.mesh(std::move(mesh));
}

}  // namespace

// ------------------------------------------------------------ shared functions

float hash01(std::uint32_t n) {
    // The same number gives the same result in every run, which keeps stars and flakes in place
    // between frames. Unsigned overflow wraps by definition. The last step leaves 24 bits, which a
    // float holds exactly, so the result is at least 0 and below 1.
    std::uint32_t v = n * 0x9E3779B9u ^ 0x85EBCA6Bu;
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    return float((v >> 8) ^ (v >> 24)) / 16777216.0f;
}

// Gives the crest of range k, 0 being the farthest, as a fraction of the height; smaller means
// higher on the screen. It depends on nothing but its arguments, so outline, mesh, reflection and
// star test agree on the same mountains.
float ridge(int k, float x) {
    // One minus the absolute sine makes sharp peaks between 0 and 1, and larger exponents make
    // them narrower. The four weights add up to 1, so M stays within 0..1 as well.
    auto P = [](float a, float e) { return std::pow(1 - std::fabs(std::sin(a)), e); };
    const float offs[3] = {1.3f, 4.1f, 7.7f};
    const float o = offs[std::clamp(k, 0, 2)];
    const float a1 = 5.1f * x + 0.7f, a2 = 11.3f * x + 2.1f, a3 = 27 * x + 0.4f, a4 = 57 * x + 1.1f;
    const float M = 0.5f * P(a1 + o, 1.6f) + 0.3f * P(a2 + o, 2.2f) + 0.15f * P(a3 + o, 2.5f) + 0.05f * P(a4 + o, 3);
    if (k <= 0) return 0.49f - 0.16f * M * (0.75f + 0.25f * std::sin(2.3f * x + 0.5f));
    if (k == 1) {
        // The middle range is low in the centre and climbs towards both sides. Between x 0.36 and
        // 0.66 both terms are 0 and only 0.035 remains, leaving room for the cabin and the light;
        // the `max` also keeps a negative base away from the power.
        const float d = 0.035f + 0.24f * (std::pow(std::max(1 - x / 0.36f, 0.0f), 1.3f) + std::pow(std::max((x - 0.66f) / 0.34f, 0.0f), 1.3f));
        return 0.615f - d * (0.8f + 0.4f * M);
    }
    const float d = 0.008f + 0.09f * (std::pow(std::max(1 - x / 0.2f, 0.0f), 1.2f) + std::pow(std::max((x - 0.82f) / 0.18f, 0.0f), 1.2f));
    return 0.628f - d * (0.7f + 0.6f * M);
}

// Maps a value to 0..1 along its control's travel, by ratio for logarithmic parameters and by
// difference otherwise. With a range of 1 to 100 and a logarithmic scale, 10 gives 0.5. Such a
// parameter needs a low end above 0. Values below it count as the low end, and non-finite ones
// give 0.
float normalised(std::size_t kind, float v) {
    const skyrell::ParamSpec& s = skyrell::PARAMS[std::min<std::size_t>(kind, 20)];
    if (!std::isfinite(v)) return 0;
    const float n = s.log ? std::log(std::max(v, s.low) / s.low) / std::log(s.high / s.low) : (v - s.low) / (s.high - s.low);
    return std::clamp(n, 0.0f, 1.0f);
}

// The inverse of `normalised`: for the range 1 to 100, 0.5 gives 10 again. The fraction isn't
// clamped here, so callers pass 0..1.
float value_at(std::size_t kind, float n) {
    const skyrell::ParamSpec& s = skyrell::PARAMS[std::min<std::size_t>(kind, 20)];
    return s.log ? s.low * std::pow(s.high / s.low, n) : s.low + n * (s.high - s.low);
}

// A floating window ignores the room and gets 800 by 368. Otherwise the width follows the room and
// the height is 0.46 of it, reduced to fit but never under 320: room 1000 by 400 gives 1000 by 400
// instead of 460. Non-finite room counts as 800 wide and without a limit below.
Vec2 scene_size(Vec2 room, bool floating) {
    const float W = std::clamp(floating ? 800.0f : (std::isfinite(room.x) ? room.x : 800.0f), 420.0f, 1500.0f);
    const float below = floating ? INFINITY : (std::isfinite(room.y) ? room.y : INFINITY);
    const float H = std::clamp(std::min(0.46f * W, std::max(320.0f, below)), 320.0f, 600.0f);
    return {W, H};
}

// Returns one target for each kind from 0 to 20, in points on the screen. The moon's moves with
// the night value, so the list is valid only for the parameters it was made from. The moon is also
// the only one dragged sideways.
std::vector<Target> targets(const Rect& r, const skyrell::SkyrellParams& p) {
    const Geo g = geometry(r);
    std::vector<Target> out;
    for (const Star& s : STARS) {
        // The target's centre is 5 points below the star, so that it takes in the name printed
        // underneath.
        const Vec2 c = g.at(s.fx, s.fy) + Vec2{0, 5};
        out.push_back({s.kind, {{c.x - 18, c.y - 19}, {c.x + 18, c.y + 19}}, false});
    }
    const Vec2 m = moon_centre(g, p.night);
    out.push_back({0, {{m.x - 1.3f * g.R, m.y - 1.3f * g.R}, {m.x + 1.3f * g.R, m.y + 1.3f * g.R}}, true});
    out.push_back({14, {{g.xc - 0.759f * g.S, g.yg - 1.1f * g.S}, {g.xc + 0.759f * g.S, g.yg + 4}}, false});
    for (const auto& rp : RIPPLES) {
        const Vec2 c = g.at(rp.fx, rp.fy);
        out.push_back({rp.kind, {{c.x - 60 * g.z, c.y - 23}, {c.x + 60 * g.z, c.y + 23}}, false});
    }
    const Vec2 ice = g.at(0.845f, 0.755f);
    out.push_back({15, {{ice.x - 40 * g.z, ice.y - 23}, {ice.x + 40 * g.z, ice.y + 23}}, false});
    out.push_back({19, {{r.max.x - 130, r.max.y - 21}, {r.max.x - 18, r.max.y - 3}}, false});
    return out;
}

std::vector<Vec2> ridge_points(const Rect& r, int k) {
    std::vector<Vec2> out;
    // The 141 points match the 140 columns of the mountain meshes, so the outline runs exactly
    // through the top vertices of the mesh.
    out.reserve(141);
    for (int i = 0; i <= 140; ++i) out.push_back({r.min.x + r.width() * float(i) / 140, r.min.y + r.height() * ridge(k, float(i) / 140)});
    return out;
}

std::vector<Vec2> moon_path(const Rect& r) {
    std::vector<Vec2> out;
    out.reserve(41);
    for (int i = 0; i <= 40; ++i) {
        const float s = float(i) / 40;
        out.push_back({r.min.x + r.width() * (0.12f + 0.76f * s), r.min.y + r.height() * (0.385f - 0.11f * std::sin(PI * s))});
    }
    return out;
}

// Seven corners on a flat ellipse, each pulled in by up to a quarter. The amounts come from fixed
// hash indices, so the floe keeps its shape while its size changes.
std::vector<Vec2> floe_points(Vec2 c, float r) {
    std::vector<Vec2> out;
    for (std::uint32_t k = 0; k < 7; ++k) {
        const float a = 2 * PI * float(k) / 7 + 0.3f, j = 0.75f + 0.25f * hash01(k + 40);
        out.push_back({c.x + 1.6f * r * j * std::cos(a), c.y + 0.45f * r * j * std::sin(a)});
    }
    return out;
}

// Accepts only a whole decimal number with an optional plus sign: "+14" gives 14, while null, "",
// "+", "-1" and "3a" give nothing.
std::optional<std::uint64_t> hover_override(const char* text) {
    if (!text) return std::nullopt;
    std::string_view s(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = std::uint64_t(c - '0');
        // Tested before multiplying, so a number too large for 64 bits is refused instead of
        // wrapping round to a small, valid-looking kind.
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Returns where `scene` last put this track's picture, or nothing while it hasn't been drawn in
// this context.
std::optional<Rect> placed(const gui::Context& ctx, std::uint64_t track) {
    const Rect* r = ctx.find<Rect>(gui::Id::root().with("skx-scene").with(track));
    return r ? std::optional<Rect>(*r) : std::nullopt;
}

namespace {

// One frame of the scene: the room it fills, the geometry and the sound's
// state that its layers share, and what the gestures leave for the layers
// drawn over them (the hovered item). The passes run in the order they are
// declared.
struct Scene {
    // Only these four members are given when the object is made. The ones below are initialised
    // from them and from each other in the order of declaration, so `moving` must stay after
    // `snap` and `remembered`, and `now` after `moving`.
    gui::Ui& ui;
    skyrell::SkyrellParams& p;
    std::uint64_t track;
    Rect r;

    gui::Context& ctx = ui.ctx();
    const gui::Painter pt = ui.painter().with_clip(r);
    const Geo g = geometry(r);
    const float W = g.W, H = g.H, left = r.min.x, top = r.min.y, right = r.max.x, bottom = r.max.y;
    // Taken once per frame, so that all layers show the same moment of the engine.
    const skyrell::Shown snap = skyrell::shown();
    const gui::Id mem_id = gui::Id::root().with("skx-curtains").with(track);
    const Curtains remembered = curtains_or_fresh(ctx.find<Curtains>(mem_id));
    // the night moves while a voice sounds and while its curtain fades
    const bool moving =
        std::any_of(snap.voices.begin(), snap.voices.end(), [](const auto& v) { return v.note >= 0 && v.level > 0.001f; }) ||
        std::any_of(remembered.slots.begin(), remembered.slots.end(), [](const Curtains::Slot& s) { return s.brightness > 0.004f; });
    const double now = ringmoss_ui::draw::scene_time(ctx, mem_id.with("clock"), moving);
    // Wrapping at 10000 s before the conversion keeps enough precision in the float for smooth
    // motion, however long the clock has run.
    const float t = float(std::fmod(now, 10000.0));
    const float n = clamp01(p.night), glow = clamp01(p.glow), sh = clamp01(p.shimmer), cab = clamp01(p.cabin);
    const C3 tops[3] = {{58, 80, 128}, {30, 56, 88}, {20, 40, 62}}, lows[3] = {{30, 46, 84}, {18, 34, 58}, {12, 24, 40}};
    const gui::Rgba dim = rgba(170, 195, 225, 200);

    // Filled by `remember_curtains`, which therefore has to run before the layers that draw
    // curtains or light the mountains with them.
    std::vector<Active> active = {};  // the curtains lit now
    float sum = 0;                    // their brightness together
    Vec2 moon = {};
    std::vector<Target> list = {};    // the controls' targets
    // Set by `gestures`; the controls, titles and hover card drawn after it read it to light up
    // the item.
    std::optional<std::uint64_t> hovered = {};
    std::optional<Vec2> octave_anchor = {};

    bool is(std::uint64_t k) const { return hovered && *hovered == k; }

    // The curtains follow the sounding voices: each slot brightens toward its
    // voice's level and fades once it stops.
    void remember_curtains() {
        Curtains mem = remembered;
        {
            // The step is held between 0 and 0.2 s, so a clock that goes back changes nothing and
            // a long pause doesn't finish a fade in one jump.
            const float dt = float(std::clamp(now - mem.time, 0.0, 0.2));
            mem.time = now;
            // Exponentials make the fade independent of the frame rate. For a step of 0.033 s a
            // silent slot keeps 0.92 of its brightness, while a sounding one covers 0.21 of the
            // way to its level, so curtains light up faster than they die.
            const float slow = std::exp(-2.5f * dt), fast = 1 - std::exp(-7 * dt);
            for (std::size_t i = 0; i < mem.slots.size(); ++i) {
                Curtains::Slot& s = mem.slots[i];
                // Slots and voices are paired by index, so the snapshot must have at least as many
                // voices as there are slots.
                const auto& v = snap.voices[i];
                if (v.note < 0) {
                    s.brightness *= slow;
                    continue;
                }
                // A slot takes a new place and pattern only when it is nearly dark or its note has
                // changed. Striking the same note again while it glows keeps its curtain where and
                // as it is.
                if (s.brightness < 0.01f || std::fabs(s.note - float(v.note)) > 0.5f) {
                    s.note = float(v.note);
                    s.offset = 100 * hash01(std::uint32_t(std::floor(3 * now)) + 7 * std::uint32_t(v.note));
                }
                s.brightness += fast * (std::min(v.level, 1.2f) - s.brightness);
            }
            ctx.data<Curtains>(mem_id) = mem;
        }
        for (const auto& s : mem.slots)
            if (s.brightness > 0.004f && s.note >= 0) {
                // Notes 28 to 100 spread over 0.07 to 0.93 of the width, and lower or higher ones
                // stay at the edge: 64 gives (64 - 28) / 72 = 0.5 and lands in the middle.
                active.push_back({0.07f + 0.86f * std::clamp((s.note - 28) / 72, 0.0f, 1.0f), s.brightness, s.offset});
                sum += s.brightness;
            }
    }

    // The sky, its stars and curtains, the moon, the mountains and the water.
    void landscape() {
        // 1. sky
        {
            gui::Mesh m;
            const C3 c0{22 - 17 * n, 26 - 18 * n, 62 - 40 * n}, c1{44 - 30 * n, 52 - 30 * n, 102 - 50 * n}, c2{92 - 62 * n, 86 - 42 * n, 132 - 48 * n};
            grid(m, 1, 6, [&](float u, float v) {
                const C3 c = v < 0.55f ? toward(c0, c1, v / 0.55f) : toward(c1, c2, (v - 0.55f) / 0.45f);
                return std::pair{Vec2{left + u * W, top + HORIZON * v * H}, solid(c)};
            });
            pt.mesh(std::move(m));
        }
        // 2. background stars
        {
            gui::Mesh m;
            for (std::uint32_t i = 0; i < 170; ++i) {
                const float x = hash01(3 * i + 1), y = hash01(3 * i + 2), w = hash01(3 * i + 3);
                // Squaring crowds the stars towards the top of the sky. Those that would touch a
                // ridge are skipped, since the mountains' crests would cut them in half.
                const float yf = 0.55f * y * y;
                if (yf > std::min({ridge(0, x), ridge(1, x), ridge(2, x)}) - 0.012f) continue;
                // Each star twinkles at its own speed and phase, and the whole field goes from
                // 0.45 of its light at dusk to full at midnight.
                const float b = (0.25f + 0.75f * w) * (0.55f + 0.45f * std::sin((0.6f + 2.2f * w) * t + float(i))) * (0.45f + 0.55f * n);
                disc(m, g.at(x, yf), 0.5f + 1.1f * w * w, light(C3{210, 225, 255} * b), 8);
            }
            pt.mesh(std::move(m));
        }
        // 3. curtains
        const float A = std::clamp(1 - sum, 0.0f, 1.0f) * (0.12f + 0.12f * glow);
        // Two faint curtains keep the silent sky alive and give way to the played ones. With glow
        // 0.5 their strength is 0.18 in silence, 0.09 when the played brightness adds up to 0.5,
        // and 0 from 1 on.
        if (A > 0.01f) {
            curtain(ui, pt, g, {0.3f + 0.04f * std::sin(0.05f * t), A, 3}, false, t, p, glow, sh);
            curtain(ui, pt, g, {0.72f + 0.03f * std::sin(0.04f * t + 1), 0.8f * A, 11}, false, t, p, glow, sh);
        }
        for (const Active& a : active) curtain(ui, pt, g, a, false, t, p, glow, sh);
        // 4. sparkles
        for (const auto& s : snap.stars) {
            const float l = s.brightness;
            if (l < 0.01f) continue;
            const Vec2 c = g.at(0.05f + 0.9f * s.x, 0.4f - 0.32f * s.y);
            halo(ui, pt, {140, 200, 255}, c, 2.2f * (9 * l + 2), 0.7f * l);
            gui::Mesh m;
            const float a = 1.6f * (9 * l + 2);
            band(m, c - Vec2{a, 0}, c + Vec2{a, 0}, 1, light(C3{220, 240, 255} * l));
            band(m, c - Vec2{0, a}, c + Vec2{0, a}, 1, light(C3{220, 240, 255} * l));
            disc(m, c, l + 1.2f, light(C3{255, 255, 255} * l), 10);
            pt.mesh(std::move(m));
        }
        // 5. moon
        moon = moon_centre(g, p.night);
        // The halos are added before the disc, which then covers their bright centres. The
        // mountains come later, so a low moon can stand partly behind a crest.
        halo(ui, pt, {255, 232, 180}, moon, 6 * g.R, 0.45f + 0.2f * n);
        halo(ui, pt, {255, 240, 210}, moon, 1.9f * g.R, 0.35f);
        pt.circle_filled(moon, g.R, rgba(250, 236, 196));
        for (const auto& [dx, dy, rr] : {std::tuple{-0.30f, -0.20f, 0.22f}, std::tuple{0.25f, 0.15f, 0.16f}, std::tuple{0.05f, 0.42f, 0.12f},
                                         std::tuple{0.38f, -0.30f, 0.10f}})
            pt.circle_filled(moon + Vec2{g.R * dx, g.R * dy}, g.R * rr, rgba(234, 218, 176));
        // 6. mountains
        const float glow_factor[3] = {0.6f, 0.4f, 0.25f}, snow_factor[3] = {0.75f, 0.35f, 0};
        const C3 snow{205, 222, 242};
        for (int k = 0; k < 3; ++k) {
            gui::Mesh m;
            grid(m, 140, 6, [&](float u, float v) {
                // Squaring v packs the rows near the crest, where snow and curtain light change
                // fastest: with the crest at 0.43, half of the rows lie above 0.48. The last row
                // ends on the waterline.
                const float f = ridge(k, u), mm = f + v * v * (HORIZON - f);
                C3 c = toward(tops[k], lows[k], std::clamp(v, 0.0f, 1.0f));
                if (snow_factor[k] > 0) {
                    // Snow needs a high crest and lies only just below it: none where the crest is
                    // at 0.47 or lower on the screen, full at 0.37, and gone 0.035 further down
                    // the slope.
                    const float s = snow_factor[k] * smooth(std::clamp((0.47f - f) / 0.1f, 0.0f, 1.0f)) * smooth(std::clamp((0.035f - (mm - f)) / 0.035f, 0.0f, 1.0f));
                    c = toward(c, snow, s);
                }
                float hsum = 0;
                // Each curtain lights the crests around it with a bell curve; 0.1 of the width
                // away, 0.37 of its level is left. The sum is capped at 1.5 below, so a chord
                // can't wash the mountains out, and farther ranges catch more than near ones.
                for (const Active& a : active) hsum += a.level * std::exp(-((u - a.x) / 0.1f) * ((u - a.x) / 0.1f));
                const float al = std::clamp((1 - v) * 0.4f * std::min(hsum, 1.5f) * glow_factor[k], 0.0f, 1.0f);
                c = toward(c, {80, 235, 175}, al);
                return std::pair{Vec2{left + u * W, top + mm * H}, solid(c)};
            });
            pt.mesh(std::move(m));
            const C3 oc = k == 0 ? toward(tops[0], snow, 0.25f) : tops[k];
            const std::vector<Vec2> line = ridge_points(r, k);
            pt.polyline(line, {1.2f, rgba(oc.r, oc.g, oc.b)});
            pt.polyline(line, {1.2f, rgba(oc.r, oc.g, oc.b)});
        }
        // 7. water
        {
            gui::Mesh m;
            const float m6 = std::clamp(0.6f * n, 0.0f, 1.0f);
            const C3 h0{30 - 14 * m6, 44 - 18 * m6, 84 - 30 * m6};
            grid(m, 1, 4, [&](float u, float v) {
                const float q = std::pow(v, 0.7f);
                return std::pair{Vec2{left + u * W, top + (HORIZON + 0.37f * v) * H}, solid(toward(h0, {5, 9, 22}, q))};
            });
            pt.mesh(std::move(m));
        }
    }

    // What the water mirrors, and the snow and the cabin in front.
    void reflections() const {
        // 8. reflections of the curtains
        for (const Active& a : active) curtain(ui, pt, g, a, true, t, p, glow, sh);
        // 9. moon glade
        {
            gui::Mesh m;
            for (int i = 0; i < 14; ++i) {
                const float f = float(i) / 14;
                const float y = top + (0.65f + 0.34f * f) * H, cx = moon.x + 4 * std::sin(0.9f * t + float(i));
                // The width swings between 0 and its full value, never negative, so the streaks
                // open and close like light on small waves. They narrow and fade towards the
                // viewer.
                const float half = (1.4f - 0.6f * f) * g.R * (0.5f + 0.5f * std::sin(1.3f * t + 1.7f * float(i)));
                band(m, {cx - half, y}, {cx + half, y}, 1.3f, light(C3{255, 230, 180} * std::max((1 - f) * 0.32f * (0.5f + 0.5f * n), 0.0f)));
            }
            pt.mesh(std::move(m));
        }
        // 10. mountain reflections
        for (int k = 0; k < 3; ++k) {
            gui::Mesh m;
            grid(m, 140, 5, [&](float u, float v) {
                // The reflection starts at the waterline and is pressed to 0.92 of the mountain's
                // height: a crest at 0.43 is mirrored at 0.814.
                const float f = ridge(k, u), rf = HORIZON + 0.92f * (HORIZON - f) * v;
                C3 c = toward(lows[k], tops[k], std::clamp(v, 0.0f, 1.0f));
                c = toward(c, {8, 14, 32}, std::clamp(0.45f + 0.2f * v, 0.0f, 1.0f));
                // The sideways sway grows with v and is 0 at the waterline, which keeps the
                // reflection attached to its mountain there. Opacity falls from 0.9 to 0.45 away
                // from the shore.
                return std::pair{Vec2{left + u * W + 2 * v * std::sin(0.45f * rf + 1.2f * t), top + rf * H},
                                 faded(solid(c), std::clamp(0.9f - 0.45f * v, 0.0f, 1.0f))};
            });
            pt.mesh(std::move(m));
        }
        // 11. horizon
        pt.line({left, g.yg}, {right, g.yg}, {1, rgba(40, 70, 100, 120)});
        // 12. water shimmer
        {
            gui::Mesh m;
            for (int i = 0; i < 6; ++i) {
                const float a = (0.17f - 0.025f * float(i)) * (0.92f + 0.08f * std::sin(0.7f * t + float(i)));
                const float y = top + (0.665f + 0.03f * float(i)) * H;
                band(m, {left + (0.5f - a) * W, y}, {left + (0.5f + a) * W, y}, 1.6f, light(C3{70, 190, 210} * std::max(0.22f - 0.03f * float(i), 0.0f)));
            }
            pt.mesh(std::move(m));
        }
        // 13. snow
        {
            const float wind = clamp01(p.wind);
            // The setting decides how many flakes there are and how fast they drift, 35 of them at
            // 0.5, while the engine's shown wind decides how bright they are.
            const int flakes = int(wind * 70);
            gui::Mesh m;
            const std::uint32_t col = faded(stored(175, 188, 205, 255), std::clamp(0.45f + 0.4f * snap.wind, 0.0f, 1.0f));
            for (int j = 0; j < flakes; ++j) {
                const auto uj = std::uint32_t(j);
                // A flake's start and size come from its index, so raising the wind adds flakes
                // without replacing the ones already falling.
                const float x0 = hash01(101 + 5 * uj), rr = hash01(102 + 5 * uj), y0 = hash01(103 + 5 * uj);
                auto frac = [](float v) { return v - std::floor(v); };
                // Keeping only the fraction brings a flake that leaves on one side back in on the
                // other.
                const float x = left + W * frac(x0 + (wind + 0.4f) * (0.012f + 0.03f * rr) * t);
                const float y = top + 0.97f * H * frac(y0 + (0.02f + 0.02f * rr) * t);
                disc(m, {x, y}, 0.7f + 0.9f * rr, col, 8);
            }
            pt.mesh(std::move(m));
        }
        // 14. cabin
        {
            // The cabin is built in units of S around its middle on the waterline, in painting
            // order: light on the water, walls and roof, chimney, planks, windows, door, smoke.
            const float S = g.S, xc = g.xc, yg = g.yg, nh = std::clamp(0.5f * n, 0.0f, 1.0f);
            gui::Mesh m;
            for (int j = 0; j < 10; ++j) {
                const float f = float(j) / 10, y = yg + 4 + 1.3f * S * f;
                const float half = 0.322f * S * (1 - 0.5f * f) * (0.6f + 0.4f * std::sin(2.3f * float(j) + 1.7f * t));
                band(m, {xc - half, y}, {xc + half, y}, 1.4f, light(C3{255, 186, 96} * std::max((0.12f + 0.55f * cab) * (1 - f), 0.0f)));
            }
            pt.mesh(std::move(m));
            gui::Mesh walls;
            const std::uint32_t wt = solid({66 - 18 * nh, 160 - 38 * nh, 192 - 36 * nh}), wb = solid({28, 70, 100});
            grid(walls, 1, 1, [&](float u, float v) {
                // With one cell, v is either 0 or 1, so this picks the colour of the upper or
                // lower pair of corners and the blend between them fills the wall.
                return std::pair{Vec2{xc - 0.575f * S + u * 1.15f * S, yg - 0.55f * S + v * 0.55f * S}, v < 0.5f ? wt : wb};
            });
            const C3 apex{92 - 22 * nh, 196 - 46 * nh, 214 - 34 * nh};
            const std::uint32_t ac = solid(apex), cc = solid(toward(apex, {36, 90, 122}, 0.8f));
            // The roof goes into the mesh that already holds the walls' four vertices, so its
            // indices start there. Being later in the mesh, it covers the top of the walls.
            const auto k = std::uint32_t(walls.vertices.size());
            walls.vertices.push_back({{xc, yg - 1.08f * S}, {}, ac});
            walls.vertices.push_back({{xc - 0.736f * S, yg - 0.5f * S}, {}, cc});
            walls.vertices.push_back({{xc + 0.736f * S, yg - 0.5f * S}, {}, cc});
            walls.add_triangle(k, k + 1, k + 2);
            pt.mesh(std::move(walls));
            pt.rect_filled({{xc + 0.253f * S, yg - S}, {xc + 0.3795f * S, yg - 0.72f * S}}, gui::Corners::same(1), rgba(40, 96, 126));
            for (float y = yg - 0.47f * S; y < yg - 2; y += 0.085f * S)
                pt.line({xc - 0.575f * S + 1, y}, {xc + 0.575f * S - 1, y}, {1, rgba(18, 50, 72, 140)});
            const float w = std::clamp(0.45f + 0.55f * cab, 0.0f, 1.0f);
            const gui::Rgba pane = rgba(40 + 215 * w, 46 + 140 * w, 58 + 38 * w);
            for (const float dx : {-0.345f * S, 0.345f * S}) {
                const Vec2 c{xc + dx, yg - 0.3f * S};
                // The glow comes before its pane, so the window stays a sharp shape on top of it.
                // Both its radius and its strength grow with the cabin's setting.
                halo(ui, pt, {255, 186, 96}, c, S * (0.35f + 0.9f * cab), 0.3f + 0.6f * cab);
                pt.rect_filled({{c.x - 0.1f * S, c.y - 0.09f * S}, {c.x + 0.1f * S, c.y + 0.09f * S}}, gui::Corners::same(2), pane);
                pt.line({c.x, c.y - 0.09f * S}, {c.x, c.y + 0.09f * S}, {1, rgba(30, 60, 80)});
            }
            halo(ui, pt, {255, 186, 96}, {xc, yg - 0.78f * S}, S * (0.3f + 0.7f * cab), 0.25f + 0.5f * cab);
            pt.circle_filled({xc, yg - 0.78f * S}, 0.075f * S, pane);
            // The radius is about half the door's width, which rounds its top into an arch; at S =
            // 84 it is 8.
            const float rd = std::min(std::round(0.1f * S), 255.0f);
            pt.rect_filled({{xc - 0.1f * S, yg - 0.36f * S}, {xc + 0.1f * S, yg}}, {rd, rd, 0, 0}, rgba(16, 36, 52));
            gui::Mesh smoke;
            for (int kk = 0; kk < 8; ++kk) {
                // Eight puffs follow one another an eighth of a cycle apart, and one rises for 1 /
                // 0.12 = 8.3 s. Their opacity is 0 at both ends of the cycle, so the jump back to
                // the chimney isn't seen.
                const float pp = std::fmod(0.125f * float(kk) + 0.12f * t, 1.0f);
                const Vec2 c{xc + 0.31625f * S + 0.6f * S * pp + 4 * std::sin(0.5f * t + 9 * pp), yg - S - 1.6f * S * pp};
                disc(smoke, c, 2 + 0.22f * S * pp, faded(stored(150, 165, 190, 255), (0.05f + 0.25f * cab) * (1 - pp) * smooth(std::clamp(pp / 0.1f, 0.0f, 1.0f))), 16);
            }
            pt.mesh(std::move(smoke));
        }
    }

    // The controls' targets and the octave buttons: a drag or double click
    // changes a value; the hovered one is kept for the layers over them.
    void gestures(bool& changed, bool& committed) {
        // Computed once, before the values change, so the whole pass and the hover card work with
        // the same rectangles.
        list = targets(r, p);
        bool pointer = false;
        for (const Target& tg : list) {
            const gui::Response resp = ui.interact(ui.id().with("skx-ctl").with(track).with(tg.kind), tg.rect, gui::Sense::ClickAndDrag);
            // A dragged control keeps its cursor and highlight when the pointer leaves its target
            // during the drag.
            if (!(resp.hovered || resp.dragged)) continue;
            ctx.set_cursor(tg.horizontal ? gui::Cursor::ResizeH : gui::Cursor::ResizeV);
            hovered = tg.kind;
            pointer = true;
            float& v = p.number(std::size_t(tg.kind));
            // A reset is complete at once, so it reports both a change and a commit. It goes
            // before the drag test, so movement in the same frame can't alter the default again.
            if (resp.double_clicked) {
                v = skyrell::PARAMS[tg.kind].def;
                changed = committed = true;
            } else if (resp.dragged) {
                // The moon's travel is 0.76 of the width, the length of its path, so it stays
                // under the pointer. For the others 220 points upwards cover the whole range,
                // negative because y grows downwards: 22 points up add 0.1, or 0.02 with shift
                // held.
                float step = tg.horizontal ? resp.drag_delta.x / (0.76f * W) : resp.drag_delta.y / -220.0f;
                if (ctx.input().mods & gui::Shift) step *= 0.2f;
                if (step != 0) {
                    // The step is applied to the normalised position and mapped back, so on a
                    // logarithmic parameter equal movements give equal ratios, and the clamp keeps
                    // the value in range.
                    v = value_at(std::size_t(tg.kind), std::clamp(normalised(std::size_t(tg.kind), v) + step, 0.0f, 1.0f));
                    changed = true;
                }
            }
            if (resp.drag_stopped) committed = true;
        }
        // the octave buttons
        for (const int delta : {-1, 1}) {
            // The two centres lie 44 points either side of the octave text, which `titles` puts
            // 194 from the right edge; move all three together.
            const Vec2 c{right - (delta < 0 ? 238.0f : 150.0f), bottom - 12};
            const Rect b{{c.x - 8, c.y - 9}, {c.x + 8, c.y + 9}};
            const gui::Response resp = ui.interact(ui.id().with("skx-oct").with(track).with(std::uint64_t(std::int64_t(delta))), b, gui::Sense::Click);
            if (resp.clicked) {
                p.octave = std::clamp(p.octave + delta, -3, 3);
                changed = committed = true;
            }
            if (resp.hovered) {
                hovered = OCTAVE;
                pointer = true;
                octave_anchor = Vec2{c.x, b.min.y};
            }
            label(ui, pt, c, {HAlign::Center, VAlign::Center}, delta < 0 ? "\u2212" : "+", g.fs + 3, resp.hovered ? rgba(255, 255, 255) : dim);
        }
        // The environment can name a hovered control for pictures taken without a pointer. A real
        // pointer over a control or button wins, and a number that matches no target changes
        // nothing.
        if (!pointer)
            if (const auto k = hover_override(std::getenv("TDL_SKXHOVER")))
                for (const Target& tg : list)
                    if (tg.kind == *k) hovered = tg.kind;
    }

    // The controls drawn over the scene: constellations and stars, the moon's
    // path, the names, the ripples and the ice floe.
    void controls() const {
        // constellations and stars
        {
            gui::Mesh m;
            // Each side joins its own seven stars with six lines: entries 0 to 6, then 7 to 13.
            // None runs from 6 to 7, which would cross the sky between the constellations.
            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < 6; ++i) {
                    const Star& a = STARS[side * 7 + i];
                    const Star& b = STARS[side * 7 + i + 1];
                    band(m, g.at(a.fx, a.fy), g.at(b.fx, b.fy), 1, stored(120, 150, 200, 42));
                }
            pt.mesh(std::move(m));
        }
        for (int i = 0; i < 14; ++i) {
            const Star& s = STARS[i];
            const Vec2 c = g.at(s.fx, s.fy);
            // The normalised value is shown three ways, by the size and strength of the halo, by
            // the core's radius and by the arc around the star.
            const float v = normalised(s.kind, p.number(s.kind));
            const bool lit = is(s.kind);
            halo(ui, pt, {150, 205, 255}, c, 7 + 16 * v, (0.25f + 0.6f * v) * (0.85f + 0.15f * std::sin(2.1f * float(i) + 1.7f * t)));
            pt.circle_filled(c, 1.2f + 1.4f * v, rgba(255, 255, 255));
            pt.circle_stroke(c, 10.5f, {1, rgba(110, 140, 190, lit ? 70.0f : 34.0f)});
            if (v > 0.004f) {
                const unsigned mm = std::max(2u, ring_segments(ui, 10.5f, v, 2));
                std::vector<Vec2> arc;
                for (unsigned k = 0; k <= mm; ++k) {
                    // The arc starts at the top and runs clockwise, since y grows downwards: a
                    // value of 0.25 ends at the right, and 1 closes the circle.
                    const float a = -PI / 2 + 2 * PI * v * float(k) / float(mm);
                    arc.push_back({c.x + 10.5f * std::cos(a), c.y + 10.5f * std::sin(a)});
                }
                pt.polyline(arc, {lit ? 2.0f : 1.4f, rgba(150, 225, 255, lit ? 240.0f : 170.0f)});
            }
            ringmoss_ui::draw::text(ui, pt, {c.x, c.y + 13.5f}, {HAlign::Center, VAlign::Top}, skyrell::PARAMS[s.kind].name, g.fs,
                                    rgba(160, 185, 220, lit ? 255.0f : 175.0f));
        }
        if (is(0)) {
            const std::vector<Vec2> path = moon_path(r);
            // dashes 4 long with gaps of 5 along the path
            float carry = 0;
            bool on = true;
            for (std::size_t i = 0; i + 1 < path.size(); ++i) {
                Vec2 a = path[i];
                const Vec2 b = path[i + 1];
                float len = (b - a).length();
                while (len > 0) {
                    const float seg = std::min((on ? 4.0f : 5.0f) - carry, len);
                    const Vec2 e = a + (b - a) * (seg / len);
                    if (on) pt.line(a, e, {1, rgba(200, 190, 150, 90)});
                    carry += seg;
                    len -= seg;
                    a = e;
                    // The small tolerance ends a dash that rounding has left a hair short, which
                    // would otherwise go on in tiny steps.
                    if (carry >= (on ? 4.0f : 5.0f) - 1e-4f) {
                        carry = 0;
                        on = !on;
                    }
                }
            }
        }
        auto plate = [&](Vec2 centre, float width) {
            pt.rect_filled({{centre.x - width / 2, centre.y - 0.725f * g.fs}, {centre.x + width / 2, centre.y + 0.725f * g.fs}}, gui::Corners::same(6),
                           rgba(6, 10, 26, 150));
        };
        plate({moon.x, moon.y + g.R + 5 + 0.62f * g.fs}, 3.6f * g.fs);
        ringmoss_ui::draw::text(ui, pt, {moon.x, moon.y + g.R + 5}, {HAlign::Center, VAlign::Top}, "Night", g.fs, rgba(225, 210, 170, is(0) ? 255.0f : 190.0f));
        plate({g.xc, g.yg + 3 + 0.62f * g.fs}, 3.8f * g.fs);
        ringmoss_ui::draw::text(ui, pt, {g.xc, g.yg + 3}, {HAlign::Center, VAlign::Top}, "Cabin", g.fs, rgba(230, 190, 130, is(14) ? 255.0f : 170.0f));
        // ripples
        {
            // Waves run faster for shorter echoes: a time of 0.55 s gives one cycle per second.
            // The clamp also keeps the divisor away from 0.
            const float o = 0.55f / (std::isfinite(p.echo_time) ? std::clamp(p.echo_time, 0.12f, 1.6f) : 0.12f);
            const float B = 0.6f * snap.echo + 0.5f + 0.5f * clamp01(p.echo);
            for (const auto& rp : RIPPLES) {
                const Vec2 c = g.at(rp.fx, rp.fy);
                const float v = normalised(rp.kind, p.number(rp.kind)), F = 0.15f + 0.55f * v;
                const bool lit = is(rp.kind);
                Glow gl(pt);
                const float mult[4] = {0.8f, 0.9f, 1.0f, 1.1f}, off[4] = {0, 0.25f, 0.5f, 0.75f};
                for (int k = 0; k < 4; ++k) {
                    // Four waves start a quarter of a cycle apart and move at slightly different
                    // speeds. Each widens as its phase goes from 0 to 1 and has faded to nothing
                    // when it starts again from the centre.
                    const float ph0 = rp.fx + o * t * mult[k] + off[k], ph = ph0 - std::floor(ph0);
                    const float rx = g.z * ((0.35f + 0.65f * v) * 50 * ph + 8);
                    const float a = std::max(B * F * (1 - ph), 0.0f);
                    std::vector<Vec2> e;
                    for (int j = 0; j <= 48; ++j) e.push_back({c.x + rx * std::cos(2 * PI * float(j) / 48), c.y + 0.28f * rx * std::sin(2 * PI * float(j) / 48)});
                    gl.paint().polyline(e, {1, rgba(130 * a, 210 * a, 235 * a)});
                }
                gl.flush();
                // The steady ring shows the value itself, between 6 and 54 points wide from the
                // centre before scaling, while the moving waves only hint at it.
                const float vx = g.z * (6 + 48 * v);
                std::vector<Vec2> e;
                for (int j = 0; j <= 48; ++j) e.push_back({c.x + vx * std::cos(2 * PI * float(j) / 48), c.y + 0.28f * vx * std::sin(2 * PI * float(j) / 48)});
                pt.polyline(e, {lit ? 1.8f : 1.2f, rgba(150, 220, 245, lit ? 230.0f : 130.0f)});
                pt.circle_filled(c, 1.6f, rgba(200, 235, 250, 200));
                ringmoss_ui::draw::text(ui, pt, {c.x, c.y + 3.92f * g.z + 12}, {HAlign::Center, VAlign::Top}, rp.label, g.fs,
                                        rgba(140, 200, 225, lit ? 255.0f : 165.0f));
            }
        }
        // the ice floe
        {
            const Vec2 c = g.at(0.845f, 0.755f);
            const float ri = floe_radius(g, p.ice);
            const std::vector<Vec2> P = floe_points(c, ri);
            std::vector<Vec2> refl, side;
            for (const Vec2 q : P) {
                // The absolute distance puts all corners below the floe's middle, stretched by
                // 1.6. The edge, drawn 3 points lower than the top, then gives the ice its
                // thickness.
                refl.push_back({q.x, c.y + 1.6f * std::fabs(q.y - c.y) + 3});
                side.push_back({q.x, q.y + 3});
            }
            std::vector<Vec2> hull = refl;  // the mirrored outline, filled as its own polygon
            pt.convex(hull, rgba(30, 50, 70, 70));
            pt.convex(side, rgba(110, 160, 190));
            pt.convex(P, rgba(196, 228, 244));
            pt.polyline(P, {1, rgba(230, 246, 255)}, true);
            const float b = std::clamp((0.4f + 0.6f * snap.ice) * (0.6f + 0.4f * std::sin(2.3f * t)), 0.0f, 1.0f);
            const Vec2 gl{c.x + 0.5f * ri, c.y - 0.12f * ri};
            gui::Mesh m;
            band(m, gl - Vec2{5, 0}, gl + Vec2{5, 0}, 1, light(C3{255, 255, 255} * b));
            band(m, gl - Vec2{0, 5}, gl + Vec2{0, 5}, 1, light(C3{255, 255, 255} * b));
            pt.mesh(std::move(m));
            ringmoss_ui::draw::text(ui, pt, {c.x, c.y + 0.45f * ri + 8}, {HAlign::Center, VAlign::Top}, "Ice", g.fs, rgba(170, 215, 235, is(15) ? 255.0f : 170.0f));
        }
    }

    // The title, the help, the octave and the volume along the bottom.
    void titles() const {
        label(ui, pt, {left + 16, bottom - 12}, {HAlign::Left, VAlign::Center}, "S K Y R E L L", 13, rgba(190, 215, 240, 190));
        // The help line needs the room: it is left out in narrow scenes, where it would run into
        // the octave and volume texts.
        if (W > 760)
            ringmoss_ui::draw::text(ui, pt, {left + 128, bottom - 12}, {HAlign::Left, VAlign::Center},
                                    "drag a star, the moon, the cabin, a ripple or the ice up and down \u00B7 double-click resets \u00B7 shift is fine",
                                    0.92f * g.fs, rgba(120, 145, 180, 150));
        char oct[24];
        std::snprintf(oct, sizeof oct, "Octave %+d", p.octave);
        label(ui, pt, {right - 194, bottom - 12}, {HAlign::Center, VAlign::Center}, oct, g.fs, dim);
        label(ui, pt, {right - 74, bottom - 12}, {HAlign::Center, VAlign::Center}, "Volume " + skyrell::show(19, p.volume_db), g.fs,
              is(19) ? rgba(255, 255, 255) : dim);
    }

    // The hovered control's name, value and description.
    void hover_card() const {
        if (hovered) {
            std::string title, desc;
            Vec2 anchor;
            // The octave has no entry in the parameter table, so it is handled before the table is
            // indexed with the hovered kind.
            if (*hovered == OCTAVE) {
                title = "Octave";
                desc = description(99);
                anchor = octave_anchor.value_or(Vec2{right - 194, bottom - 21});
            } else {
                const std::size_t k = std::size_t(*hovered);
                title = std::string(skyrell::PARAMS[k].name) + "  " + skyrell::show(k, p.number(k));
                desc = description(k);
                for (const Target& tg : list)
                    if (tg.kind == *hovered) anchor = {tg.rect.center().x, tg.rect.min.y};
            }
            const Vec2 s1 = ringmoss_ui::draw::measure(ui, title, 13), s2 = ringmoss_ui::draw::measure(ui, desc, 10.5f);
            const float w = std::max(s1.x, s2.x) + 20, h = s1.y + s2.y + 12;
            // Stars are near the top edge, so their card opens below: 44 points from the target's
            // top clears its 38 and leaves a gap of 6. Other cards open above and are held 4
            // points inside the scene.
            const bool star = *hovered != OCTAVE && ((*hovered >= 1 && *hovered <= 13) || *hovered == 20);
            float ctop = star ? anchor.y + 44 : anchor.y - h - 6;
            if (!star && ctop < top + 4) ctop = top + 4;
            float cl = anchor.x - w / 2;
            // The right limit is applied first and the left one last, so a card wider than the
            // scene still shows the beginning of its text.
            cl = std::min(cl, right - 6 - w);
            cl = std::max(cl, left + 6);
            const Rect card{{cl, ctop}, {cl + w, ctop + h}};
            pt.rect_filled(card, gui::Corners::same(8), rgba(8, 14, 32, 225));
            pt.rect_stroke(card, gui::Corners::same(8), {1, rgba(110, 200, 220, 160)});
            ringmoss_ui::draw::text(ui, pt, {card.min.x + 10, card.min.y + 5}, {HAlign::Left, VAlign::Top}, title, 13, rgba(235, 245, 255));
            ringmoss_ui::draw::text(ui, pt, {card.min.x + 10, card.min.y + 21}, {HAlign::Left, VAlign::Top}, desc, 10.5f, rgba(150, 180, 215));
        }
    }

    // The corner masks and the frame.
    void frame() const {
        {
            const gui::Rgba bg = ui.style().panel;
            const std::uint32_t col = gui::premultiplied(bg);
            const Vec2 corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
            const Vec2 centres[4] = {{left + 14, top + 14}, {right - 14, top + 14}, {right - 14, bottom - 14}, {left + 14, bottom - 14}};
            // The angles are in the order of the corners, and each quarter circle faces its own
            // corner. The fan from the corner point covers only what lies outside the rounding, in
            // the panel's colour, so the square picture appears to have round corners.
            const float starts[4] = {PI, 1.5f * PI, 0, 0.5f * PI};
            gui::Mesh m;
            for (int k = 0; k < 4; ++k) {
                const auto base = std::uint32_t(m.vertices.size());
                m.vertices.push_back({corners[k], {}, col});
                for (int j = 0; j <= 8; ++j) {
                    const float a = starts[k] + float(j) * (PI / 2) / 8;
                    m.vertices.push_back({{centres[k].x + 14 * std::cos(a), centres[k].y + 14 * std::sin(a)}, {}, col});
                }
                for (std::uint32_t j = 1; j <= 8; ++j) m.add_triangle(base, base + j, base + j + 1);
            }
            pt.mesh(std::move(m));
            auto inset = [&](float d) { return Rect{{left + d, top + d}, {right - d, bottom - d}}; };
            pt.rect_stroke(inset(0.5f), gui::Corners::same(14), {3, rgba(30, 36, 50)});
            pt.rect_stroke(inset(2.5f), gui::Corners::same(12), {1.5f, rgba(130, 142, 166)});
            pt.rect_stroke(inset(4), gui::Corners::same(11), {1, rgba(220, 230, 245, 110)});
        }
    }
};

}  // namespace

// ------------------------------------------------------------ the scene

void scene(gui::Ui& ui, skyrell::SkyrellParams& p, std::uint64_t track, bool& changed, bool& committed, bool floating) {
    gui::Context& ctx = ui.ctx();
    const Vec2 cur = ui.cursor();
    // the room is what can be seen: in a scroll area, its viewport
    const Rect clip = ringmoss_ui::draw::layer_clip(ui);
    // The scene leaves 10 points free to the right and below. The viewport counts rather than the
    // content's size, as a scroll area may offer height without end.
    const Vec2 room{std::min(ui.available().x, clip.max.x - cur.x - 10), clip.max.y - cur.y - 10};
    const Vec2 size = scene_size(room, floating);
    const Rect r = ui.allocate_space(size);
    ctx.data<Rect>(gui::Id::root().with("skx-scene").with(track)) = r;
    // Built after the space is reserved, because the geometry and the clipping painter are made
    // from the rectangle.
    Scene s{ui, p, track, r};
    s.remember_curtains();
    s.landscape();
    s.reflections();
    // The landscape is already painted here, so a dragged value shows in the sky and water on the
    // next frame, while the controls drawn after this use it at once.
    s.gestures(changed, committed);
    s.controls();
    s.titles();
    s.hover_card();
    s.frame();
    // Asks for about 30 frames a second only while a voice sounds or a curtain still glows; a
    // silent scene requests no frames of its own.
    if (s.moving) ctx.request_repaint_after(0.033);
}

}  // namespace skyrell_ui
