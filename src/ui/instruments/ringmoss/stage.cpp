/*
 * Draws the animated stage and its neon lettering. `draw_stage` builds one `Stage` per frame,
 * which holds the frame's geometry and the limited sound values, and runs its passes in a fixed
 * order from back to front, so that later ones cover or brighten earlier ones. The passes share
 * state through `Anim`: wall lights, floor tiles and phases are advanced here from frame to frame,
 * while the flash is only read. Solid parts go straight to the painter; light goes through `Glow`,
 * or through meshes whose colours have zero alpha, and so adds to what is already there.
 */
#include <algorithm>
#include <cmath>

#include "ui/instruments/ringmoss/draw.hpp"

namespace ringmoss_ui {

using namespace draw;

// ------------------------------------------------------------ neon lettering

namespace {

// A letter as pen strokes in units of its height: x counts from the pen, y from 0 at the top to 1
// at the foot. `advance` is the step to the next letter, before the gap of 0.1 that `neon_text`
// adds.
struct Glyph {
    std::vector<std::vector<Vec2>> strokes;
    float advance = 0.45f;
};

// Eighteen parts give 19 points, both ends included. With `b` below `a` the arc runs
// anticlockwise, which the S and the G use.
std::vector<Vec2> arc(float cx, float cy, float rx, float ry, float a, float b) { return arc_points(cx, cy, rx, ry, a, b, 18, 0, 18); }

// Works on its own copy of `a`. Nothing is merged, so a point where two parts meet stands in the
// list twice, which only adds a segment of no length.
std::vector<Vec2> joined(std::vector<Vec2> a, const std::vector<Vec2>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The glyphs are built on the first call and live as long as the program, so the pointer may be
// kept. A character without a drawing, such as a space or a small letter, gives null, and the
// caller must still move its pen.
const Glyph* glyph(char32_t c) {
    static const Glyph A{{{{0, 1}, {0.3f, 0}, {0.6f, 1}}, {{0.13f, 0.62f}, {0.47f, 0.62f}}}, 0.72f};
    static const Glyph E{{{{0.5f, 0}, {0, 0}, {0, 1}, {0.5f, 1}}, {{0, 0.5f}, {0.4f, 0.5f}}}, 0.62f};
    static const Glyph H{{{{0, 0}, {0, 1}}, {{0.56f, 0}, {0.56f, 1}}, {{0, 0.5f}, {0.56f, 0.5f}}}, 0.7f};
    static const Glyph I{{{{0, 0}, {0, 1}}}, 0.22f};
    static const Glyph N{{{{0, 1}, {0, 0}, {0.56f, 1}, {0.56f, 0}}}, 0.7f};
    // One stroke up the stem, round the bowl and back to the stem at 0.52. P and R share it, so it
    // has to be defined before both.
    static const std::vector<Vec2> bowl = joined(joined({{0, 1}, {0, 0}, {0.3f, 0}}, arc(0.3f, 0.26f, 0.26f, 0.26f, -90, 90)), {{0, 0.52f}});
    static const Glyph P{{bowl}, 0.66f};
    static const Glyph R{{bowl, {{0.28f, 0.52f}, {0.58f, 1}}}, 0.68f};
    // The upper arc ends at -270 degrees, the bottom of its ellipse at (0.3, 0.5), and the lower
    // one starts at -90, the top of its own at the same point. The two therefore read as one
    // unbroken tube.
    static const Glyph S{{joined(arc(0.3f, 0.25f, 0.27f, 0.25f, -20, -270), arc(0.3f, 0.75f, 0.28f, 0.25f, -90, 160))}, 0.66f};
    static const Glyph T{{{{0, 0}, {0.6f, 0}}, {{0.3f, 0}, {0.3f, 1}}}, 0.68f};
    static const Glyph Y{{{{0, 0}, {0.3f, 0.5f}, {0.6f, 0}}, {{0.3f, 0.5f}, {0.3f, 1}}}, 0.68f};
    static const Glyph Z{{{{0, 0}, {0.56f, 0}, {0, 1}, {0.56f, 1}}}, 0.68f};
    // the letters the title needs besides the table's
    static const Glyph G{{joined(arc(0.33f, 0.5f, 0.31f, 0.5f, -40, -330), {{0.62f, 0.56f}, {0.38f, 0.56f}})}, 0.74f};
    static const Glyph M{{{{0, 1}, {0, 0}, {0.35f, 0.6f}, {0.7f, 0}, {0.7f, 1}}}, 0.84f};
    static const Glyph O{{arc(0.36f, 0.5f, 0.34f, 0.5f, 0, 360)}, 0.76f};
    switch (c) {
        case 'A': return &A;
        case 'E': return &E;
        case 'G': return &G;
        case 'H': return &H;
        case 'I': return &I;
        case 'M': return &M;
        case 'N': return &N;
        case 'O': return &O;
        case 'P': return &P;
        case 'R': return &R;
        case 'S': return &S;
        case 'T': return &T;
        case 'Y': return &Y;
        case 'Z': return &Z;
        default: return nullptr;
    }
}

// The characters of UTF-8 text (a broken byte counts as one character).
std::vector<char32_t> chars(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte such as 0x80 matches no pattern and counts as one.
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // Longer characters are not decoded, since the glyph table holds plain capitals only; each
        // becomes a single placeholder and so takes one blank's width.
        out.push_back(n == 1 ? char32_t(b) : char32_t(0xFFFD));
        // A sequence cut off at the end of the text can carry `i` past the size; the loop's test
        // ends it there without reading further.
        i += n;
    }
    return out;
}

}  // namespace

// Places all strokes first, then paints plate, outline, halo and tube over the whole line. The
// plate needs the final pen position, and painting by layer keeps one letter's outline from
// covering its neighbour's light. `k` scales the plate and the halo but not the tube itself.
void neon_text(const gui::Painter& painter, std::string_view text, Vec2 at, float s, Rgb colour, float k, float now, std::uint32_t seed) {
    struct Placed {
        std::vector<Vec2> points;
        float flicker;
    };
    std::vector<Placed> strokes;
    float pen = at.x;
    std::uint32_t j = 0;
    for (char32_t c : chars(text)) {
        // The hash gives each letter a fixed offset in the flicker cycle, so that letters do not
        // dim together. At 0.7 cycles a second a cycle lasts about 1.43 s.
        const float h = hash01((j + seed) * 0x9e3779b9u);
        const float r = 9 * h + 0.7f * now;
        const auto tick = std::int64_t(std::trunc(40 * double(now)));
        // A letter may dim only in the first 2.5% of its cycle, about 36 ms. Within that window
        // the 40 Hz tick lights it again on every third step, which makes it stutter rather than
        // blink.
        const bool dim = r - std::floor(r) < 0.025f && (std::int64_t(j) + std::int64_t(seed) + tick) % 3 != 0;
        const float flicker = dim ? 0.25f : 1.0f;
        const Glyph* g = glyph(c);
        if (g)
            for (const auto& st : g->strokes) {
                Placed p{{}, flicker};
                p.points.reserve(st.size());
                for (const Vec2 q : st) p.points.push_back({pen + q.x * s, at.y + q.y * s});
                strokes.push_back(std::move(p));
            }
        // A blank at size 20 moves the pen by (0.45 + 0.1) * 20 = 11 points.
        pen += (g ? g->advance : 0.45f) * s + 0.1f * s;
        ++j;
    }
    const Rect back{{at.x - 0.4f * s, at.y - 0.35f * s}, {pen, at.y + 1.35f * s}};
    glow(painter, times(colour, std::clamp(0.05f * k, 0.0f, 1.0f)),
         [&](const gui::Painter& g, gui::Rgba c) { g.rect_filled(back, gui::Corners::same(std::min(std::round(0.6f * s), 255.0f)), c); });
    // The tube's width follows the letter size but stays at 1.6 points or more: size 44 gives 3.3,
    // while size 15 would give 1.125 and is held at 1.6.
    const float K = std::max(0.075f * s, 1.6f);
    // The dark outline goes down before any light, since drawn later it would cover the halo.
    for (const Placed& p : strokes) painter.polyline(p.points, {K + 1.5f, rgb(40, 30, 50)});
    {
        // The halo's layers overlap and add up, so brightness rises towards the tube. One `Glow`
        // collects them all and emits them when the block ends.
        Glow g(painter);
        const struct {
            float width, f;
        } layers[3] = {{7 * K, 0.05f}, {4 * K, 0.1f}, {2.2f * K, 0.22f}};
        for (const auto& l : layers)
            for (const Placed& p : strokes)
                g.paint().polyline(p.points, {l.width, opaque(times(colour, std::clamp(l.f * k * p.flicker, 0.0f, 1.0f)))});
        // The tube gets its full colour and a thinner, paler core on top. A dimmed letter keeps
        // 0.9 * 0.25 = 0.225 of its colour, so it still reads.
        for (const Placed& p : strokes) {
            g.paint().polyline(p.points, {K, opaque(times(colour, std::clamp(std::max(0.9f * p.flicker, 0.2f), 0.0f, 1.0f)))});
            g.paint().polyline(p.points, {0.4f * K, opaque(times(lighten(colour, 0.75f), std::clamp(0.9f * p.flicker, 0.0f, 1.0f)))});
        }
    }
}

// ------------------------------------------------------------ the stage

namespace {

std::uint32_t solid(Rgb c) { return gui::premultiplied(opaque(c)); }
// With the alpha byte cleared, the premultiplied blend keeps all of what lies below and adds this
// colour. Meshes coloured this way glow without going through a `Glow`.
std::uint32_t light(Rgb c) { return gui::premultiplied(opaque(c)) & 0x00FFFFFFu; }

// The corners must follow one another round the outline, because the two triangles share the
// diagonal from `a` to `c`. `k` is read before the vertices are added, so one mesh can hold many
// quads.
void quad(gui::Mesh& m, Vec2 a, Vec2 b, Vec2 c, Vec2 d, std::uint32_t ca, std::uint32_t cb, std::uint32_t cc, std::uint32_t cd) {
    const auto k = std::uint32_t(m.vertices.size());
    m.vertices.push_back({a, {}, ca});
    m.vertices.push_back({b, {}, cb});
    m.vertices.push_back({c, {}, cc});
    m.vertices.push_back({d, {}, cd});
    m.add_triangle(k, k + 1, k + 2);
    m.add_triangle(k, k + 2, k + 3);
}

// A filled ellipse as a fan.
void ellipse(const gui::Painter& p, Vec2 c, float rx, float ry, gui::Rgba col) {
    gui::Mesh m;
    const std::uint32_t pc = gui::premultiplied(col);
    m.vertices.push_back({c, {}, pc});
    constexpr int N = 28;
    // The rim's first point is added again as the last, so the final triangle closes the fan
    // without wrapping its index.
    for (int i = 0; i <= N; ++i) {
        const float a = 2 * PI * float(i) / N;
        m.vertices.push_back({{c.x + rx * std::cos(a), c.y + ry * std::sin(a)}, {}, pc});
    }
    for (int i = 1; i <= N; ++i) m.add_triangle(0, std::uint32_t(i), std::uint32_t(i + 1));
    p.mesh(std::move(m));
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

namespace {

// A sparkle on the mirror ball's lit side.
struct Glint {
    Vec2 at;
    // Already scaled by how far the facet faces the viewer, so glints fade towards the ball's rim.
    float strength;
    Rgb colour;
};

// The stage over one frame: its frame, the sound's level and hype, and the
// places the layers share; each layer is drawn by a pass of its own, from
// the back to the front.
struct Stage {
    // Members are initialised in the order they are declared, so `r` and `p` must stay declared
    // ahead of what is computed from them. `L` reaches 1 at a level of 0.625. A hype that is not
    // finite becomes 0, because a clamp lets NaN through and the laser count is converted to an
    // integer.
    Stage(const gui::Painter& painter, const Rect& frame, const ringmoss::RingmossParams& params, const ringmoss::Shown& shown, Anim& memory,
          float now_, float dt_, float level)
        : pt(painter),
          r(frame),
          p(params),
          s(shown),
          mem(memory),
          now(now_),
          dt(dt_),
          left(r.min.x),
          top(r.min.y),
          right(r.max.x),
          bottom(r.max.y),
          w(r.width()),
          h(r.height()),
          L(std::min(1.6f * level, 1.0f)),
          H(std::isfinite(p.hype) ? clamp01(p.hype) : 0.0f),
          cx(left + 0.5f * w),
          cy(top + 0.3f * h),
          R(0.19f * h),
          y0(top + 0.035f * h),
          bf(s.beat_phase) {}

    Vec2 at(float a, float b) const { return Vec2{left + a * w, top + b * h}; }

    void sky() const;
    void wall_lights();
    void wall() const;
    void truss() const;
    float phases();
    void beams() const;
    void specks(float spin) const;
    void lasers() const;
    void ball_hanger() const;
    std::vector<Glint> ball_facets() const;
    void ball_shine(const std::vector<Glint>& glints) const;
    void dance_floor();
    void haze() const;
    void sign() const;
    void beat_lamps(float beat) const;
    void chips(gui::Ui& ui) const;
    void meters() const;
    void flash_wash() const;
    void frame() const;

    const gui::Painter pt;
    const Rect r;
    // Only references are kept to the parameters, the sound's values and the memory, so a `Stage`
    // must not outlive the call it is built in.
    const ringmoss::RingmossParams& p;
    const ringmoss::Shown& s;
    Anim& mem;
    const float now, dt;
    const float left, top, right, bottom, w, h;
    const float L, H;                // the level and the hype, 0..1
    const float cx, cy, R, y0, bf;  // the ball's centre and radius, the truss's foot, the beat's phase
};

// Neighbouring bands use the same colour at their shared edge, so the gradient has no visible
// step. This opaque pass covers the whole frame and must come first.
void Stage::sky() const {
    gui::Mesh m;
    const float stops[4] = {0, 0.55f, 0.7f, 1};
    const Rgb cols[4] = {{26, 6, 44}, {12, 4, 26}, {6, 2, 14}, {2, 1, 6}};
    for (int b = 0; b < 3; ++b)
        quad(m, at(0, stops[b]), at(1, stops[b]), at(1, stops[b + 1]), at(0, stops[b + 1]), solid(cols[b]), solid(cols[b]),
             solid(cols[b + 1]), solid(cols[b + 1]));
    pt.mesh(std::move(m));
}

// The wall's lights follow the voices' notes, with a slow shimmer.
void Stage::wall_lights() {
    // An empty or wrongly sized memory starts again with every column dark; `wall` then indexes
    // all 40 without a check.
    if (mem.lights.size() != 40) mem.lights.assign(40, 0.0f);
    float target[40] = {};
    for (const auto& v : s.voices) {
        // Written as a negated comparison so that a NaN level is skipped as well.
        if (v.note < 0 || !(v.level >= 0.003f)) continue;
        const float n = float(std::clamp(v.note - 24, 0, 83));
        // Note 60 gives n = 36 and q = 36 / 84 * 40, about 17.1, so the light is centred near
        // column 17. Three columns away it has fallen to exp(-0.5), about 0.61.
        const float q = n / 84 * 40, lv = std::min(v.level, 1.0f);
        for (int i = 0; i < 40; ++i) target[i] = std::max(target[i], lv * std::exp(-(float(i) - q) * (float(i) - q) / 18));
    }
    for (int i = 0; i < 40; ++i) {
        // The shimmer adds at most 0.35 * L and sinks to half of that over each beat, so a silent
        // wall goes dark.
        const float t = std::min(0.8f * target[i] + (0.5f + 0.5f * std::sin(0.7f * float(i) + 2.3f * now)) * 0.35f * L * (1 - 0.5f * bf), 1.0f);
        float& l = mem.lights[std::size_t(i)];
        // Lights rise fast and fall slowly. The exponentials make the pace independent of the
        // frame rate: at 1/60 s a rise closes about 34% of the gap, and a `dt` of 0 changes
        // nothing.
        l = t > l ? l + (t - l) * (1 - std::exp(-25 * dt)) : l * std::exp(-2.2f * dt);
    }
}

void Stage::wall() const {
    Glow g(pt);
    for (int i = 0; i < 40; ++i) {
        const float x0 = left + w * (0.2f + 0.015f * float(i) + 0.00225f), x1 = left + w * (0.2f + 0.015f * float(i + 1) - 0.00225f);
        // The column is a bar of 14 cells filled from below: a light of 0.5 lights 7. Unlit cells
        // keep a faint 0.035, so the grid stays visible.
        const int lit = int(std::lround(14 * mem.lights[std::size_t(i)]));
        for (int j = 0; j < 14; ++j) {
            const float yb = top + h * (0.69f - 0.025f * float(j));
            const Rgb c = palette_phase(0.45f * float(j) / 14 + 0.55f + 0.02f * now);
            const float f = j < lit ? clamp01(0.28f + 0.2f * L) : 0.035f;
            g.paint().rect_filled({{x0, yb - 0.0175f * h}, {x1, yb}}, gui::Corners::same(1), opaque(times(c, f)));
        }
    }
}

void Stage::truss() const {
    pt.rect_filled({{left, top}, {right, y0}}, {}, rgb(30, 26, 40));
    for (int k = 0; k < 48; ++k) pt.line({left + w * float(k) / 48, top}, {left + w * float(k + 1) / 48, y0}, {1, rgb(70, 64, 90)});
    pt.line({left, y0}, {right, y0}, {1.5f, rgb(110, 100, 130)});
}

// The phases the ball, the beams and the lasers turn by; the ball's spin.
float Stage::phases() {
    // Louder sound and more hype turn the ball faster, from 0.35 to 1.45 radians a second. The
    // speed is returned because `specks` derives its trails from it.
    const float spin = 0.35f + 0.5f * L + 0.6f * H;
    // The wrap is at a thousand full turns, so the ball and its specks do not jump when it
    // happens, while the value stays small enough for a float to resolve small steps.
    mem.phase_a = std::fmod(mem.phase_a + spin * dt, 6283.186f);
    mem.phase_b = std::fmod(mem.phase_b + (L + 0.6f) * dt, 10000.0f);
    mem.phase_c = std::fmod(mem.phase_c + (H + 0.8f) * dt, 10000.0f);
    return spin;
}

void Stage::beams() const {
    const Rgb beam_cols[6] = {PALETTE[0], PALETTE[1], PALETTE[2], PALETTE[3], PALETTE[4], PALETTE[1]};
    for (int k = 0; k < 6; ++k) {
        const float fx = 0.06f + 0.88f * float(k) / 5;
        const Vec2 o{left + w * fx, y0};
        const float I = (0.1f + 0.4f * L + 0.35f * mem.flash) * (0.6f + 0.4f * (0.5f + 0.5f * std::sin(1.3f * now + float(k))));
        const float tilt = fx < 0.5f ? -0.15f : 0.15f, sp = 0.06f + 0.03f * H, reach = 1.25f * h;
        const Rgb c = beam_cols[k];
        gui::Mesh m;
        float dirs[6];
        for (int j = 0; j < 6; ++j) {
            // Each beam is six copies, copy j standing where the beam was 0.05 * j / 6 s ago at
            // the present speed. The factor (L + 0.6) must match the rate in `phases`, or the blur
            // would have the wrong length.
            const float a = PI / 2 + tilt + 0.55f * std::sin(1.7f * float(k) + (0.35f + 0.15f * float(k)) * (mem.phase_b - (L + 0.6f) * 0.05f * float(j) / 6));
            dirs[j] = a;
            const auto base = std::uint32_t(m.vertices.size());
            m.vertices.push_back({o, {}, light(times(c, clamp01(I * 2 * (1 - float(j) / 6) / 7)))});
            m.vertices.push_back({o + Vec2{std::cos(a - sp), std::sin(a - sp)} * reach, {}, 0});
            m.vertices.push_back({o + Vec2{std::cos(a + sp), std::sin(a + sp)} * reach, {}, 0});
            m.add_triangle(base, base + 1, base + 2);
        }
        pt.mesh(std::move(m));
        // Two of the six copies are enough to mark where the beam meets the floor.
        for (int j : {0, 3}) {
            const float d = (top + 0.7f * h + 14 - y0) / std::max(std::sin(dirs[j]), 0.2f);
            const Vec2 hit = o + Vec2{std::cos(dirs[j]), std::sin(dirs[j])} * d;
            if (hit.x > left && hit.x < right)
                glow(pt, times(c, clamp01(0.45f * I)), [&](const gui::Painter& g, gui::Rgba col) { ellipse(g, hit, 300 * sp + 26, 6, col); });
        }
        glow(pt, times(c, clamp01(0.5f + 0.5f * I)), [&](const gui::Painter& g, gui::Rgba col) { g.circle_filled({o.x, y0 + 3}, 5, col); });
    }
}

// The specks thrown by the ball.
void Stage::specks(float spin) const {
    Glow g(pt);
    for (std::uint32_t k = 0; k < 90; ++k) {
        // Everything about a speck comes from hashes of its number, so it keeps its place, size
        // and colour between frames without stored state.
        const float theta = 2 * PI * hash01(0x9e3779b9u + k * 0xdaa66d2bu);
        const float v = hash01(0x3c6ef372u + k * 0xdaa66d2bu) - 0.5f;
        const float cph = hash01(k * 0x08d12e65u), z = hash01(k * 0x5384540fu);
        // `phi2` is the speck's angle 0.045 s earlier at the present spin; the line from there to
        // the head is its motion trail.
        const float phi = mem.phase_a + theta, phi2 = mem.phase_a - 0.045f * spin + theta;
        const float yy = 0.3f + 1.32f * v;
        // Specks on the far side of the turn or off the stage are dropped. Testing both ends keeps
        // a trail from being drawn when half of it is hidden.
        if (std::cos(phi) < -0.2f || std::cos(phi2) < -0.2f || yy < 0 || yy > 0.98f) continue;
        const Vec2 head = at(0.5f + 0.48f * std::sin(phi) * (1 + 0.6f * std::fabs(v)), yy);
        const Vec2 tail = at(0.5f + 0.48f * std::sin(phi2) * (1 + 0.6f * std::fabs(v)), yy);
        const Rgb C = palette_phase(cph + 0.05f * now);
        const float tw = 0.5f + 0.5f * std::sin(3 * now + float(k)), f = std::max(std::cos(phi), 0.2f);
        const float q = 1.2f + 2.2f * z * (0.6f + 0.4f * std::max(std::cos(phi), 0.0f));
        g.paint().line(tail, head, {4 * q, opaque(times(C, clamp01((0.05f + 0.09f * L) * tw)))});
        g.paint().line(tail, head, {1.6f * q, opaque(times(lighten(C, 0.5f), clamp01((0.18f + 0.4f * L) * tw * f)))});
        g.paint().circle_filled(head, q, opaque(times(lighten(C, 0.6f), clamp01((0.2f + 0.4f * L) * tw * f))));
    }
}

void Stage::lasers() const {
    if (H <= 0.02f) return;
    // From 3 beams at low hype to 13 at full hype. There are always at least three, so the
    // division by n - 1 below is sound.
    const int n = int(std::floor(10 * H)) + 3;
    const Vec2 src{cx, top + 0.72f * h};
    const float g = H * (0.45f + 0.55f * L);
    Glow gl(pt);
    for (int i = 0; i < n; ++i) {
        const float u = float(i) / float(n - 1) - 0.5f;
        const Rgb c = i % 2 == 0 ? PALETTE[0] : PALETTE[1];
        for (int j = 0; j <= 5; ++j) {
            const float ph = mem.phase_c - (H + 0.8f) * 0.05f * float(j) / 6;
            // Copy 0 is the beam itself at full strength and the other five are its fading trail.
            // The wide halo uses the blur weight 2 / 7 for copy 0 too, so that the halos together
            // add up to 0.24 * g.
            const float e = j == 0 ? 1.0f : 2 * (1 - float(j) / 6) / 7;
            const float wide = j == 0 ? 0.24f * g * 2 / 7 : 0.24f * g * e;
            // The fan opens round straight up. At full hype the outermost beams swing between
            // about 0.23 and 1.15 radians from it.
            const float a = -PI / 2 + (1.1f + 1.2f * H) * u * (0.6f + 0.4f * std::sin(ph + 0.4f * float(i)));
            const Vec2 end = src + Vec2{std::cos(a), std::sin(a)} * (1.4f * h);
            gl.paint().line(src, end, {5, opaque(times(c, clamp01(wide)))});
            gl.paint().line(src, end, {1.3f, opaque(times(lighten(c, 0.4f), clamp01(0.9f * g * e)))});
        }
    }
    gl.paint().circle_filled(src, 7, opaque(times(PALETTE[1], std::min(0.5f * H, 1.0f))));
}

// The mirror ball's chain, its halo and its shadow.
void Stage::ball_hanger() const {
    pt.line({cx, y0}, {cx, cy - 1.08f * R}, {1.6f, rgb(150, 140, 165)});
    for (int k = 0; k < 5; ++k) pt.circle_stroke({cx, y0 + (cy - 1.08f * R - y0) * (float(k) + 0.5f) / 6}, 1.6f, {1, rgb(170, 160, 185)});
    {
        const Rgb B = palette_phase(0.04f * now);
        const float e = L + 0.5f + mem.flash;
        // The block ends here on purpose before the dark discs: the halo is emitted first, and the
        // ball's body then covers its middle.
        Glow g(pt);
        g.paint().circle_filled({cx, cy}, 2.8f * R, opaque(times(B, clamp01(0.04f * e))));
        g.paint().circle_filled({cx, cy}, 1.9f * R, opaque(times(B, clamp01(0.08f * e))));
        g.paint().circle_filled({cx, cy}, 1.3f * R, opaque(times(B, clamp01(0.14f * e))));
    }
    pt.circle_filled({cx + 0.06f * R, cy + 0.08f * R}, 1.02f * R, {0, 0, 0, 140});
    pt.circle_filled({cx, cy}, R, rgb(16, 12, 24));
}

// The ball's facets; the glints its lit side throws.
std::vector<Glint> Stage::ball_facets() const {
    std::vector<Glint> glints;
    gui::Mesh m;
    // Room for the visible facets: the rows hold about 413 in all, roughly half face the viewer,
    // and each takes four vertices.
    m.vertices.reserve(900);
    for (int b = 0; b < 18; ++b) {
        const float la0 = -PI / 2 + PI * float(b) / 18, la1 = -PI / 2 + PI * float(b + 1) / 18, mid = (la0 + la1) / 2;
        // Rows get fewer facets towards the poles, so that facets stay about equally wide: 36 next
        // to the equator, and 4 at the poles, where rounding would give 3.
        const int nb = std::max(int(std::lround(36 * std::cos(mid))), 4);
        const float shift = b % 2 ? 0.5f : 0.0f;
        const float inset_lat = 0.13f * (la1 - la0);
        for (int t = 0; t < nb; ++t) {
            const float lo0 = mem.phase_a + 2 * PI * (float(t) + shift) / float(nb);
            const float lo1 = mem.phase_a + 2 * PI * (float(t) + 1 + shift) / float(nb);
            const float lam = (lo0 + lo1) / 2;
            const float nx = std::cos(mid) * std::sin(lam), ny = std::sin(mid), nz = std::cos(mid) * std::cos(lam);
            // Facets turned away are skipped. This also keeps `nz` positive for the fractional
            // power below.
            if (nz <= 0) continue;
            const float inset_lon = 0.13f * (lo1 - lo0);
            const float a0 = la0 + inset_lat, a1 = la1 - inset_lat, o0 = lo0 + inset_lon, o1 = lo1 - inset_lon;
            auto pos = [&](float lat, float lon) { return Vec2{cx + R * std::cos(lat) * std::sin(lon), cy + R * std::sin(lat)}; };
            const auto ub = std::uint32_t(b), ut = std::uint32_t(t);
            // Hashed by row and place in the row, not by angle, so each facet keeps its tint and
            // sparkle timing while the ball turns.
            const float h1 = hash01(ub * 0xf3051f19u + ut * 0x9e3779b9u), h2 = hash01(ub * 0xd90f5d4bu + ut * 0xdaa66d2bu);
            // The normal against a unit vector pointing to a light at the upper left in front of
            // the ball; y grows downward, so the negative y part means above.
            const float dif = std::max(-0.4504281f * nx - 0.6005709f * ny + 0.6606279f * nz, 0.0f);
            const float spec = std::pow(dif, 24.0f);
            const float bl = 0.35f + 0.65f * dif;
            const Rgb base{120 * bl, 118 * bl, 135 * bl};
            const Rgb T = palette_phase(0.4f + 0.8f * nz + 0.6f * ny * nz + 0.35f * h1);
            const float mix = clamp01(0.35f + 0.35f * L);
            Rgb c{base.r + (T.r - base.r) * mix, base.g + (T.g - base.g) * mix, base.b + (T.b - base.b) * mix};
            const float ph = h2 + (h1 + 0.6f) * (0.5f + 0.9f * L) * now;
            // The share of facets sparkling at one time grows from about 3.5% in silence to 9.5%
            // at full level.
            const bool sparkle = ph - std::floor(ph) < 0.035f + 0.06f * L;
            const float hl = std::min(0.9f * spec + (sparkle ? 0.75f : 0.0f), 1.0f);
            c = lighten(c, hl);
            c = times(c, std::pow(nz, 0.6f));
            const std::uint32_t lo = solid(c), hi = solid(lighten(c, 0.18f));
            // Latitude `a0` is the upper edge on the screen, so the lighter colour goes there and
            // gives each facet a slight bevel.
            quad(m, pos(a0, o0), pos(a0, o1), pos(a1, o1), pos(a1, o0), hi, hi, lo, lo);
            // Strong highlights throw white glints and sparkling facets throw their own tint;
            // `ball_shine` draws them later, above the finished ball.
            if (spec > 0.55f || sparkle)
                glints.push_back({{cx + R * nx, cy + R * ny}, nz * std::min(spec + (sparkle ? 1.0f : 0.0f), 1.0f), sparkle ? T : Rgb{255, 255, 255}});
        }
    }
    pt.mesh(std::move(m));
    return glints;
}

void Stage::ball_shine(const std::vector<Glint>& glints) const {
    pt.circle_stroke({cx, cy}, R, {1.2f, rgb(40, 32, 54)});
    {
        Glow g(pt);
        g.paint().circle_filled({cx - 0.38f * R, cy - 0.42f * R}, 0.42f * R, opaque(times({255, 255, 255}, 0.06f)));
        for (const Glint& gl : glints) {
            // The arms grow with the glint's strength and the level: at strength 1 and full level
            // a = 0.38 * 1.2 * R, about 0.46 of the ball's radius.
            const float a = (0.16f + 0.22f * gl.strength) * R * (0.7f + 0.5f * L);
            const gui::Rgba arm = opaque(times(lighten(gl.colour, 0.5f), clamp01(0.9f * gl.strength)));
            g.paint().line({gl.at.x - a, gl.at.y}, {gl.at.x + a, gl.at.y}, {1.2f, arm});
            g.paint().line({gl.at.x, gl.at.y - a}, {gl.at.x, gl.at.y + a}, {1.2f, arm});
            const gui::Rgba diag = opaque(times(gl.colour, clamp01(0.5f * gl.strength)));
            const float d = 0.45f * a;
            g.paint().line({gl.at.x - d, gl.at.y - d}, {gl.at.x + d, gl.at.y + d}, {0.8f, diag});
            g.paint().line({gl.at.x - d, gl.at.y + d}, {gl.at.x + d, gl.at.y - d}, {0.8f, diag});
            g.paint().circle_filled(gl.at, 0.35f * a, opaque(times(gl.colour, clamp01(0.35f * gl.strength))));
        }
    }
}

void Stage::dance_floor() {
    // Five rows of 16 tiles, row 0 at the back; tile index is row * 16 + column.
    float target[80] = {};
    for (const auto& v : s.voices) {
        if (v.note < 0 || !(v.level >= 0.003f)) continue;
        const float n = float(std::clamp(v.note - 24, 0, 71));
        // Note 60 gives n = 36 and lands in column 8. The note lights its whole column, weaker row
        // by row towards the front.
        const int c = std::min(int(std::floor(n / 72 * 16)), 15);
        const float lv = std::min(1.4f * v.level, 1.0f);
        const float fr[5] = {1, 0.88f, 0.76f, 0.64f, 0.52f};
        for (int rr = 0; rr < 5; ++rr) target[rr * 16 + c] = std::max(target[rr * 16 + c], lv * fr[rr]);
    }
    const float kb = 0.45f * L * (1 - bf) * (1 - bf) * std::clamp(s.peak_right, 0.2f, 1.0f);
    // Negative counts are held at 0, and so is NaN, since `std::max` returns its first argument
    // when the comparison fails.
    const auto count = std::int64_t(std::max(0.0f, std::floor(s.beat_count)));
    for (int rr = 0; rr < 5; ++rr)
        for (int c = 0; c < 16; ++c)
            if ((count + rr + c) % 2 == 0) target[rr * 16 + c] = std::max(target[rr * 16 + c], kb);
    // The bars are not resized here: an empty memory draws no tiles, and more than 80 entries
    // would run past `target`.
    const std::size_t n = std::min<std::size_t>(mem.bars.size(), 80);
    for (std::size_t i = 0; i < n; ++i) {
        float& b = mem.bars[i];
        b = target[i] > b ? b + (target[i] - b) * (1 - std::exp(-30 * dt)) : b * std::exp(-3.5f * dt);
    }
    // Maps floor coordinates to the screen in perspective: u across, t from the far edge (0) to
    // the near one (1). The far edge spans 0.992 of the stage's width and the near edge 1.792, so
    // the front corners are cut by the clip.
    auto floor_at = [&](float u, float t) {
        const float f = 0.62f + 0.5f * t;
        return Vec2{left + w * (0.5f + 1.6f * f * (u - 0.5f)), top + h * (0.7f + 0.3f * t)};
    };
    gui::Mesh m;
    const Rgb dark{22, 12, 36};
    for (std::size_t i = 0; i < n; ++i) {
        const int rr = int(i / 16), c = int(i % 16);
        const float t0 = float(rr) / 5 + 0.016f, t1 = float(rr + 1) / 5 - 0.016f, u0 = float(c) / 16 + 0.005f, u1 = float(c + 1) / 16 - 0.005f;
        const Rgb F = palette_phase(0.85f * float(c) / 16 + 0.04f * now);
        const float k = clamp01(0.85f * mem.bars[i] + 0.15f);
        const std::uint32_t col = solid({dark.r + (F.r - dark.r) * k, dark.g + (F.g - dark.g) * k, dark.b + (F.b - dark.b) * k});
        quad(m, floor_at(u0, t0), floor_at(u1, t0), floor_at(u1, t1), floor_at(u0, t1), col, col, col, col);
    }
    pt.mesh(std::move(m));
    Glow g(pt);
    for (std::size_t i = 0; i < n; ++i) {
        // Only tiles brighter than 0.2 get a pool of light, drawn after the tile mesh so that it
        // adds to it.
        if (mem.bars[i] <= 0.2f) continue;
        const int rr = int(i / 16), c = int(i % 16);
        const Rgb F = palette_phase(0.85f * float(c) / 16 + 0.04f * now);
        ellipse(g.paint(), floor_at((float(c) + 0.5f) / 16, (float(rr) + 0.5f) / 5), (0.6f + 0.4f * float(rr) / 5) * w / 16, 10,
                opaque(times(F, std::min(0.12f * mem.bars[i], 1.0f))));
    }
}

void Stage::haze() const {
    gui::Mesh m;
    for (int k = 0; k < 12; ++k) {
        const float p0 = float(k) / 12, p1 = float(k + 1) / 12;
        auto col = [&](float q) {
            return light(times(palette_phase(0.6f * q + 0.75f + 0.03f * now), clamp01((0.05f + 0.1f * L) * (0.5f + 0.5f * std::sin(7 * q + 0.3f * now)))));
        };
        // The upper corners are 0 and the lower ones coloured, so the haze thickens downward.
        // Neighbouring strips compute the same colour at their shared edge and join smoothly.
        quad(m, at(p0, 0.54f), at(p1, 0.54f), at(p1, 0.76f), at(p0, 0.76f), 0, 0, col(p1), col(p0));
    }
    pt.mesh(std::move(m));
}

void Stage::sign() const {
    const float S = std::clamp(0.15f * h, 20.0f, 44.0f);
    // The two lines use different seeds, so their letters do not flicker in step.
    neon_text(pt, "RINGMOSS", {left + 0.045f * w, cy - S / 2}, S, {218.25f, 81, 159.5f}, 0.75f + 0.25f * mem.flash, now, 1);
    neon_text(pt, "PARTY SYNTHESIZER", {left + 0.045f * w + 3, cy + 0.82f * S}, 0.34f * S, PALETTE[1], 0.85f, now, 50);
}

void Stage::beat_lamps(float beat) const {
    const double fb = std::floor(double(beat));
    // The remainder of a negative number is negative in C++, so 4 is added before the second one:
    // beat -1 lights lamp 3, beat 5.7 lights lamp 1.
    const int lit = int(((std::int64_t(fb) % 4) + 4) % 4);
    for (int i = 0; i < 4; ++i) {
        const Vec2 c = at(0.84f + 0.03f * float(i), 0.1f);
        const Rgb col = i == 0 ? PALETTE[0] : PALETTE[1];
        if (i == lit && L > 0.01f) {
            pt.circle_filled(c, 5, opaque(lighten(col, 0.5f)));
            glow(pt, times(col, clamp01(0.35f * (1 - bf))), [&](const gui::Painter& g, gui::Rgba q) { g.circle_filled(c, 12, q); });
        } else {
            pt.circle_filled(c, 5, rgb(40, 26, 60));
        }
    }
}

void Stage::chips(gui::Ui& ui) const {
    struct Chip {
        const char* text;
        Rgb colour;
    };
    std::vector<Chip> chips;
    if (p.arp > 0.5f) chips.push_back({"ARP", PALETTE[0]});
    if (p.gate > 0.02f) chips.push_back({"GATE", PALETTE[2]});
    if (p.pump > 0.02f) chips.push_back({"PUMP", PALETTE[2]});
    if (H > 0.02f) chips.push_back({"HYPE", PALETTE[4]});
    float edge = right - 14;
    // Chips are laid out from the right edge leftward, so the list is walked backwards to read in
    // its own order from left to right.
    for (auto it = chips.rbegin(); it != chips.rend(); ++it) {
        const Vec2 ts = measure(ui, it->text, 10);
        const Rect chip{{edge - ts.x - 12, top + 0.17f * h}, {edge, top + 0.17f * h + ts.y + 4}};
        const Rect big{{chip.min.x - 2, chip.min.y - 2}, {chip.max.x + 2, chip.max.y + 2}};
        glow(pt, times(it->colour, clamp01(0.08f + 0.1f * L)), [&](const gui::Painter& g, gui::Rgba c) { g.rect_filled(big, gui::Corners::same(6), c); });
        glow(pt, times(it->colour, 0.9f), [&](const gui::Painter& g, gui::Rgba c) { g.rect_stroke(chip, gui::Corners::same(4), {1.3f, c}); });
        text(ui, pt, {chip.min.x + 6, chip.min.y + 2}, {studio::HAlign::Left, studio::VAlign::Top}, it->text, 10, opaque(lighten(it->colour, 0.5f)));
        edge = chip.min.x - 6;
    }
}

void Stage::meters() const {
    for (int side = 0; side < 2; ++side) {
        const float x0 = side == 0 ? left + 10 : right - 20;
        const int mlit = lit_segments(side == 0 ? s.pump_level : s.gate_gain, 14);
        for (int k = 0; k < 14; ++k) {
            const float ys = top + h * (0.92f - 0.045f * float(k));
            const Rect seg{{x0, ys}, {x0 + 10, ys + 0.032f * h}};
            if (k < mlit) {
                // The top two of the 14 segments are red; segment 0 is the lowest.
                const Rgb c = k >= 12 ? Rgb{228, 82, 56} : Rgb{242, 214, 58};
                pt.rect_filled(seg, gui::Corners::same(2), opaque(c));
                const Rect halo{{seg.min.x - 3, seg.min.y - 3}, {seg.max.x + 3, seg.max.y + 3}};
                glow(pt, times(c, 0.16f), [&](const gui::Painter& g, gui::Rgba q) { g.rect_filled(halo, gui::Corners::same(4), q); });
            } else {
                pt.rect_filled(seg, gui::Corners::same(2), rgb(26, 16, 40));
            }
        }
    }
}

void Stage::flash_wash() const {
    const float pump = std::isfinite(p.pump) ? clamp01(p.pump) : 0.0f;
    // The inner limit and `L` hold k to 0.5, so the wash adds at most 0.175 of its colour however
    // hard the sound hits.
    const float k = std::max(L, 0.2f) * std::min(0.5f * s.peak_left + 0.12f * mem.flash * pump, 0.5f);
    if (k > 0.01f)
        glow(pt, times({255, 230, 255}, std::min(0.35f * k, 1.0f)), [&](const gui::Painter& g, gui::Rgba c) { g.rect_filled(r, gui::Corners::same(14), c); });
}

void Stage::frame() const {
    glow(pt, times(palette_phase(0.05f * now), 0.7f), [&](const gui::Painter& g, gui::Rgba c) { g.rect_stroke(r, gui::Corners::same(14), {2, c}); });
    // Set 3 points outside the frame and 6 wide round its middle, this stroke reaches exactly 6
    // points out, the margin that `draw_stage` leaves in its clip.
    const Rect grown{{left - 3, top - 3}, {right + 3, bottom + 3}};
    glow(pt, times(palette_phase(0.05f * now + 0.3f), clamp01(0.12f + 0.2f * mem.flash)),
         [&](const gui::Painter& g, gui::Rgba c) { g.rect_stroke(grown, gui::Corners::same(16), {6, c}, gui::StrokeKind::Middle); });
}

}  // namespace

// The order of the passes is part of the picture. `wall_lights` must precede `wall`, and `phases`
// must precede the beams, specks, lasers and ball, or they would show the previous frame's state.
void draw_stage(gui::Ui& ui, const Rect& r, const ringmoss::RingmossParams& p, const ringmoss::Shown& s, Anim& mem, float now, float dt,
                float level, float beat) {
    // nothing of the stage spills past its frame's glow
    Stage stage(ui.painter().with_clip({{r.min.x - 6, r.min.y - 6}, {r.max.x + 6, r.max.y + 6}}), r, p, s, mem, now, dt, level);
    stage.sky();
    stage.wall_lights();
    stage.wall();
    stage.truss();
    const float spin = stage.phases();
    stage.beams();
    stage.specks(spin);
    stage.lasers();
    stage.ball_hanger();
    // The facets are painted while the argument is evaluated, so they already lie below the
    // outline and glints that `ball_shine` adds.
    stage.ball_shine(stage.ball_facets());
    stage.dance_floor();
    stage.haze();
    stage.sign();
    stage.beat_lamps(beat);
    stage.chips(ui);
    stage.meters();
    stage.flash_wash();
    stage.frame();
}

}  // namespace ringmoss_ui
