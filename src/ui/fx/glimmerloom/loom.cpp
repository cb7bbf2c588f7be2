// The signal loom: the chain's stages as glowing nodes in the order the
// audio flows, cables that brighten with the published levels, the Shuttle
// return, reverb shimmer and dust, the looper's ring, and the LEDs that
// switch stages in place.
#include <algorithm>
#include <cmath>

#include "fx/glimmerloom/chain.hpp"
#include "ui/fx/glimmerloom/editor.hpp"
#include "ui/kit/device.hpp"

namespace glimmerloom_ui {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

// Row n belongs to the n-th name of the N_ enum below, so rows and enum names must be added or
// moved together. The first field is the on/off parameter's index; -1 means the stage gets no LED.
// The label is also the key that level() looks the meter up by, so changing its text changes more
// than the picture.
const std::array<LoomNode, 11> LOOM_NODES{{
    {-1, "IN", 0, {160, 200, 225, 255}},
    {-1, "LOOP", 1, {255, 130, 160, 255}},
    {8, "DRIVE", 2, {255, 160, 100, 255}},
    {-1, "AMP", 3, {255, 206, 120, 255}},
    {80, "LO-FI", 4, {232, 190, 140, 255}},
    {24, "PITCH", 5, {120, 225, 245, 255}},
    {32, "MOD", 6, {140, 160, 255, 255}},
    {40, "DELAY", 7, {150, 235, 185, 255}},
    {48, "VERB", 8, {210, 160, 255, 255}},
    {88, "ODD", 9, {120, 240, 215, 255}},
    {-1, "OUT", 0, {235, 232, 250, 255}},
}};

namespace {
// Indices into LOOM_NODES. They also go into the widget ids, so a stage keeps its id when the
// order of the chain changes its place.
enum : int { N_IN, N_LOOP, N_DRIVE, N_AMP, N_LOFI, N_PITCH, N_MOD, N_DELAY, N_VERB, N_ODD, N_OUT };

// A hash without state: the same x gives the same number in every frame, so a spark keeps its
// place and speed with nothing stored. The two 16-bit halves are folded together, at most 65535,
// so the result runs from 0 to 1 with both ends included.
float loom_rand(std::uint32_t x) {
    std::uint32_t h = x ^ 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return float((h & 0xFFFFu) ^ (h >> 16)) / 65535.0f;
}
// Rounds down rather than toward zero, so negative input also lands in 0..1: -0.25 gives 0.75.
float frac(float v) { return v - std::floor(v); }
float clamp1(float v) { return std::clamp(v, 0.0f, 1.0f); }
// The channel sums are made as int, so 255 + 255 does not wrap before it is halved. The result is
// opaque whatever the two alphas are.
Rgba mix(Rgba a, Rgba b) { return {std::uint8_t((a.r + b.r) / 2), std::uint8_t((a.g + b.g) / 2), std::uint8_t((a.b + b.b) / 2), 255}; }
}  // namespace

// IN is always first and OUT last. LOOP, DRIVE, AMP, PITCH, MOD, DELAY and VERB are in every
// order, on or off, while LO-FI and ODD appear only while switched on, so the list has 9 to 11
// entries. The drawing code relies on this: it divides by the size less one and looks up MOD, VERB
// and PITCH without checking that they were found.
std::vector<int> loom_order(const glimmerloom::GlimmerloomParams& p) {
    using glimmerloom::choice;
    using glimmerloom::is_on;
    std::vector<int> out{N_IN};
    const bool loop_first = choice(p.loop_place, 1) == 0;
    const bool lofi = is_on(p.lofi_on), lofi_first = choice(p.lofi_place, 1) == 0;
    if (loop_first) out.push_back(N_LOOP);
    out.push_back(N_DRIVE);
    out.push_back(N_AMP);
    if (lofi && lofi_first) out.push_back(N_LOFI);
    out.push_back(N_PITCH);
    switch (choice(p.order, 2)) {
        case 0: out.insert(out.end(), {N_MOD, N_DELAY, N_VERB}); break;
        case 1: out.insert(out.end(), {N_DELAY, N_MOD, N_VERB}); break;
        default: out.insert(out.end(), {N_DELAY, N_VERB, N_MOD}); break;
    }
    if (is_on(p.odd_on)) out.push_back(N_ODD);
    if (lofi && !lofi_first) out.push_back(N_LOFI);
    if (!loop_first) out.push_back(N_LOOP);
    out.push_back(N_OUT);
    return out;
}

namespace {

// The loom over one frame: where it lies, the effect's order of stages with
// their places, whether each is on and how much sound runs through it.
struct Loom {
    // Members are initialised in the order they are declared, not the order written here. A must
    // therefore stay ahead of L, T, W and H, and params ahead of order, n and the vectors sized by
    // n. The clip reaches 4 points past the area on each side.
    Loom(gui::Ui& ui_, glimmerloom::GlimmerloomParams& params_, std::uint64_t key_, int page_, const Rect& area)
        : ui(ui_),
          params(params_),
          key(key_),
          page(page_),
          A(area),
          L(A.min.x),
          T(A.min.y),
          W(A.width()),
          H(A.height()),
          p(ui.painter().with_clip({{A.min.x - 4, A.min.y - 4}, {A.max.x + 4, A.max.y + 4}})),
          ctx(ui.ctx()),
          t(float(anim_time(ui, key))),
          st(glimmerloom::status_of(key)),
          g(clamp1(params.glimmer)) {}

    float val(std::size_t n) const { return glimmerloom::value(params, n); }
    // The -1 of a stage without a switch reads as off here, so place_nodes() tests sw before
    // asking.
    bool on(int n) const { return n >= 0 && glimmerloom::is_on(val(std::size_t(n))); }
    // Takes a place in the order, not a LOOM_NODES index. A switched-off stage shows 0 whatever
    // its meter says; a stage without a switch shows its meter even when inactive.
    float shown_level(std::size_t i) const { return LOOM_NODES[std::size_t(order[i])].sw >= 0 && !active[i] ? 0.0f : lvl[i]; }
    // The way back from a LOOM_NODES index to a place in this frame's order; empty for LO-FI or
    // ODD while they are off.
    std::optional<std::size_t> index_of(int node) const {
        for (std::size_t i = 0; i < n; ++i)
            if (order[i] == node) return i;
        return std::nullopt;
    }

    void ground() const;
    void place_nodes();
    void cables() const;
    void shuttle() const;
    void reverb_sparks() const;
    void pitch_sparks() const;
    void node(std::size_t i, LoomResult& res, bool& led_clicked);
    void loop_ring(Vec2 c) const;
    void led(std::size_t i, LoomResult& res, bool& led_clicked);

    static constexpr std::uint32_t G = 0x9E3779B9u;  // the sparks' hash step

    gui::Ui& ui;
    glimmerloom::GlimmerloomParams& params;
    const std::uint64_t key;
    const int page;
    const Rect A;
    const float L, T, W, H;
    const gui::Painter p;
    gui::Context& ctx;
    const float t;  // the animation's clock
    // A copy taken once, so the cables, nodes and ring of one frame are all drawn from the same
    // readings.
    const glimmerloom::Status st;
    const float g;  // the glimmer, 0..1
    // Worked out once, before any click is handled. An LED that switches LO-FI or ODD off changes
    // params in the middle of the node loop, but order, pos and active keep their old sizes until
    // the next frame builds a new Loom.
    const std::vector<int> order = loom_order(params);
    const std::size_t n = order.size();
    std::vector<Vec2> pos = std::vector<Vec2>(n);
    std::vector<bool> active = std::vector<bool>(n);
    std::vector<float> lvl = std::vector<float>(n);
};

// The loom's ground and its drifting aura.
void Loom::ground() const {
    p.rect_filled(A, gui::Corners::same(20), {6, 4, 18, 140});
    constexpr Rgba AURA[] = {{186, 150, 255, 255}, {120, 220, 240, 255}, {255, 140, 200, 255}, {120, 255, 210, 255}, {186, 150, 255, 255}};
    // The lights are spread from 12% to 88% of the width and each drifts 4% to either side. The
    // glimmer raises their radius from 90 to 120 and their strength from 0.05 to 0.21.
    for (int i = 0; i < 5; ++i)
        glow(p, AURA[i], {L + W * (0.12f + 0.19f * float(i) + 0.04f * std::sin(0.11f * t + float(i))), T + H * (0.42f + 0.12f * std::sin(1.7f * float(i) + 0.17f * t))},
             90 + 30 * g, 0.05f + 0.16f * g);
    p.rect_stroke(A, gui::Corners::same(20), {1.0f, {186, 150, 255, 40}});
}

// The stages along the arc, whether each is on and its level.
void Loom::place_nodes() {
    for (std::size_t i = 0; i < n; ++i) {
        const float f = float(i) / float(n - 1);
        // The sine is negative and y grows downward, so the middle of the arc stands 18 points
        // above its ends. With nine stages and a width of 904, the centres are (904 - 104) / 8 =
        // 100 points apart.
        pos[i] = {L + 52 + (W - 104) * f, T + 107.88f + 18 * std::sin(-3.1415927f * f)};
        const LoomNode& nd = LOOM_NODES[std::size_t(order[i])];
        // Stages without a switch count as active unless a rule below says otherwise, so IN and
        // OUT are always lit. AMP is lit by either of two parameters, a choice other than the
        // first or an amount above 0.01.
        bool a = true;
        if (nd.sw >= 0) a = on(nd.sw);
        else if (order[i] == N_LOOP) a = glimmerloom::choice(val(72), 4) != 0;
        else if (order[i] == N_AMP) a = glimmerloom::choice(val(13), 4) != 0 || val(22) > 0.01f;
        active[i] = a;
        lvl[i] = level(st, nd.label);
    }
}

// The cables between the stages, waving with the level that runs through
// them: the level published where the cable leaves, heard by the next stage
// whether or not the stage it leaves works on the sound.
void Loom::cables() const {
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const bool act = active[i + 1];
        const float lv = lvl[i];
        const Rgba col = mix(LOOM_NODES[std::size_t(order[i])].colour, LOOM_NODES[std::size_t(order[i + 1])].colour);
        for (int k = 0; k < 3; ++k) {
            // At level 0.5 the three strands get 0.475, 0.395 and 0.315. Toward an inactive stage
            // they get 0.08, 0 and a negative value held to 0, so just the first strand is drawn.
            const float alpha = clamp1((act ? 0.25f + 0.45f * lv : 0.08f) - 0.08f * float(k));
            const float sw = float(2 - k) * 0.6f + 1.1f;
            if (alpha <= 0) continue;
            std::vector<Vec2> pts;
            pts.reserve(85);
            const float amp = 9 * lv + 3 + 2 * float(k);
            // 85 points make 84 segments. The half sine over f is zero at both ends, so however
            // high the wave is, the strand still meets both stage centres.
            for (int j = 0; j <= 84; ++j) {
                const float f = float(j) / 84.0f;
                pts.push_back({pos[i].x + f * (pos[i + 1].x - pos[i].x),
                               pos[i].y + f * (pos[i + 1].y - pos[i].y) +
                                   amp * std::sin(3.1415927f * f) *
                                       std::sin(6.2831853f * f * (1.5f + 0.5f * float(k)) - t * (1.2f + 0.4f * float(k) + 2 * lv) + 2.1f * float(k))});
            }
            p.polyline(pts, {sw, col.alpha(alpha)});
        }
        // Where the white pulse is on its way to the next stage, from 0 to 1; louder sound moves
        // it faster. The 0.37 per cable keeps neighbours out of step, even with the clock held at
        // 0: cable 1 has its pulse at 0.37, cable 3 at 0.11.
        const float ph = frac(t * (0.35f + 0.8f * lv) + 0.37f * float(i));
        glow(p, {255, 255, 255, 255}, pos[i] + (pos[i + 1] - pos[i]) * ph, 6 + 6 * lv, 0.15f + 0.5f * lv);
    }
}

// The Shuttle's return, from OUT back to MOD.
void Loom::shuttle() const {
    // Written as a negated test so that a NaN also returns here.
    if (!(params.shuttle > 0.01f)) return;
    // The arch's height follows the raw value, while line width and opacity use the one held to
    // 0..1.
    const float s = params.shuttle, w = clamp1(s);
    // The lookup is not checked because loom_order() puts MOD in every order.
    const Vec2 a = pos[n - 1], b = pos[*index_of(N_MOD)];
    auto at = [&](int j) {
        const float f = float(j) / 120.0f;
        return Vec2{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y) + (54 + 20 * s) * std::sin(-3.1415927f * f)};
    };
    for (int j = 0; j < 40; ++j)
        if (int(std::floor(float(j) / 4.0f + 3 * t)) % 2 == 0)
            p.line(at(j), at(j + 1), {2 * w + 1, Rgba{186, 150, 255, 255}.alpha(clamp1(0.25f + 0.5f * w))});
}

// The reverb's sparks rising from its stage.
void Loom::reverb_sparks() const {
    if (!on(48)) return;
    const Vec2 c = pos[*index_of(N_VERB)];
    const std::size_t type = glimmerloom::choice(val(49), 7);
    // Types 5 and 6 take their spark amount from parameter 54; the others use 15% of parameter 55.
    const float amount = type == 5 || type == 6 ? clamp1(val(54)) : val(55) * 0.15f;
    // An amount of 0.5 and a glimmer of 0.5 give 23 + 10 = 33 sparks. With an amount of 0 the
    // glimmer alone still raises up to 20.
    const int count = int(46 * amount + 20 * g);
    // The inner max keeps a negative level out of the square root. The outer limits hold
    // brightness between 0.4, for a silent reverb, and 1, reached at a level of about 0.45.
    const float bright = 0.25f + 0.75f * std::max(std::min(std::sqrt(2.2f * std::max(st.reverb, 0.0f)), 1.0f), 0.2f);
    for (int j = 0; j < count; ++j) {
        // The product wraps as unsigned arithmetic, which is harmless for a hash input. Adding a
        // different constant for each property gives one spark unrelated numbers for its phase,
        // speed, place and size.
        const std::uint32_t jg = std::uint32_t(j) * G;
        const float ph = frac(loom_rand(jg) + t * (0.18f + 0.2f * loom_rand(jg + 0xE6D5C622u)));
        const Vec2 at{c.x + (loom_rand(0x9B571888u + jg) - 0.5f) * 90 + 10 * std::sin(0.7f * t + float(j)), c.y - 115.32f * ph};
        // The factor 4 ph (1 - ph) is 0 at both ends of the rise and 1 halfway, so a spark's jump
        // back to the bottom is not seen.
        p.circle_filled(at, 0.8f + 1.6f * loom_rand(0x6902A4CCu + jg), Rgba{232, 207, 255, 255}.alpha(clamp1(bright * 4 * ph * (1 - ph))));
    }
}

// The pitch shifter's sparks around its stage.
void Loom::pitch_sparks() const {
    if (!(val(30) > 0.01f)) return;
    const Vec2 c = pos[*index_of(N_PITCH)];
    // Cut to a whole number: 0.5 gives 15 sparks, and 0.02 passes the test above but gives none.
    const int count = int(30 * val(30));
    for (int j = 0; j < count; ++j) {
        const std::uint32_t jg = std::uint32_t(j) * G;
        const float ph = frac(loom_rand(0xE162C24Fu + jg) + t * (loom_rand(0x432B4896u + jg) + 0.5f));
        // A spark starts 14 points from the centre, under the disc of radius 18 that is drawn
        // later, and fades out by 40 while the whole ring slowly turns.
        const float ang = 6.2831853f * loom_rand(0x7F9A3C08u + jg) + 0.3f * t, d = 14 + 26 * ph;
        p.circle_filled({c.x + d * std::cos(ang), c.y + d * std::sin(ang)}, 1.0f, Rgba{120, 225, 245, 255}.alpha(clamp1(0.8f * (1 - ph))));
    }
}

// A stage: its disc and label, its switch, and a click that opens its page.
void Loom::node(std::size_t i, LoomResult& res, bool& led_clicked) {
    const LoomNode& nd = LOOM_NODES[std::size_t(order[i])];
    const Vec2 c = pos[i];
    const float lv = shown_level(i);
    const bool act = active[i];
    glow(p, nd.colour, c, 46.8f + 10 * lv, act ? 0.12f + 0.3f * lv : 0.03f);
    if (act) {
        const Rgba base{28, 20, 56, 255};
        // The rim goes 35% of the way from the dark base to the stage's colour: for a red of 255,
        // 28 + 0.35 x 227 gives 107.
        const Rgba rim{std::uint8_t(base.r + 0.35f * float(nd.colour.r - base.r)), std::uint8_t(base.g + 0.35f * float(nd.colour.g - base.g)),
                       std::uint8_t(base.b + 0.35f * float(nd.colour.b - base.b)), 255};
        disc(p, lighten(nd.colour, clamp1(0.25f + 0.3f * lv)), rim, c, 18, {-0.3f, -0.35f});
    } else {
        disc(p, {56, 50, 80, 255}, {22, 18, 36, 255}, c, 18, {-0.3f, -0.35f});
    }
    // IN and OUT both carry page 0, so on that page the node itself is compared; otherwise both
    // would be ringed.
    const bool selected = page == 0 ? order[i] == N_IN : nd.page == page;
    if (selected) {
        p.circle_stroke(c, 18, {2.2f, {255, 255, 255, 255}});
        glow(p, {255, 255, 255, 255}, c, 32, 0.1f);
    } else {
        p.circle_stroke(c, 18, {1.0f, with_alpha(nd.colour, act ? 178 : 76)});
    }
    glx_text(p, ctx, c, 1, 1, nd.label, 9, act ? Rgba{24, 16, 44, 255} : Rgba{238, 232, 255, 114});
    if (order[i] == N_LOOP) loop_ring(c);
    if (nd.sw >= 0) led(i, res, led_clicked);
    // the LED first: a press on it is its own, not the node's
    const gui::Response node = ui.interact(device::key(key, "glx-node", std::uint64_t(order[i])),
                                           Rect::from_size({c.x - 21.6f, c.y - 21.6f}, {43.2f, 43.2f}), gui::Sense::Click);
    if (node.hovered) ctx.set_cursor(gui::Cursor::Hand);
    // A click on IN or OUT gives page 0, which differs from an empty page, meaning no choice was
    // made.
    if (node.clicked) res.page = nd.page;
}

// The looper's ring: its mode's colour around the loop's position, with
// its length and layers.
void Loom::loop_ring(Vec2 c) const {
    const Rgba ring = st.loop_mode == 1   ? Rgba{255, 90, 110, 255}
                      : st.loop_mode == 2 ? Rgba{130, 245, 170, 255}
                      : st.loop_mode == 3 ? Rgba{255, 200, 100, 255}
                                          : Rgba{90, 90, 90, 255};
    // In mode 1 the arc sweeps by the animation's clock instead of the published position, and is
    // drawn even while the loop's length is still 0.
    const float progress = st.loop_mode == 1 ? frac(0.8f * t) : st.loop_position;
    if (st.loop_mode == 1 || st.loop_seconds > 0) {
        std::vector<Vec2> arc;
        for (int j = 0; j < 145; ++j) {
            // The arc starts at the top and, with y growing downward, runs clockwise: a progress
            // of 0.25 ends at the right.
            const float a = -1.5707964f + 6.2831853f * progress * float(j) / 144.0f;
            arc.push_back({c.x + 24 * std::cos(a), c.y + 24 * std::sin(a)});
        }
        p.polyline(arc, {2.5f, ring});
    }
    if (st.loop_seconds > 0) {
        char b[64];
        // A layer count of 0 is shown as 1 once the loop has a length.
        std::snprintf(b, sizeof b, "%.1f s \u00B7 %u", double(st.loop_seconds), std::max(st.loop_layers, 1u));
        glx_text(p, ctx, {c.x, c.y + 34}, 1, 1, b, 9, with_alpha(ring, 229));
    }
}

// A stage's switch.
void Loom::led(std::size_t i, LoomResult& res, bool& led_clicked) {
    const LoomNode& nd = LOOM_NODES[std::size_t(order[i])];
    const Vec2 c = pos[i];
    const bool act = active[i];
    // The centre is about 19.9 points from the stage's, just off the disc's edge of 18. The
    // 13-point press area is larger than the dot and lies wholly inside the node's own 43.2-point
    // square, which is why the two compete for a press.
    const Vec2 led{c.x + 14.04f, c.y - 14.04f};
    const gui::Response lr = ui.interact(device::key(key, "glx-led", std::uint64_t(order[i])),
                                         Rect::from_size({led.x - 6.5f, led.y - 6.5f}, {13, 13}), gui::Sense::Click);
    if (act) glow(p, nd.colour, led, 10, 0.6f);
    p.circle_filled(led, 4.2f, act ? lighten(nd.colour, 0.5f) : Rgba{52, 46, 72, 255});
    p.circle_stroke(led, 4.2f, {1.0f, {0, 0, 0, 102}});
    ctx.hover_text(lr, std::string(nd.label) + (act ? ": on (click to switch off)" : ": off (click to switch on)"));
    // The new value goes straight into the settings record, not into an EditorValues list, and is
    // the opposite of the state drawn this frame.
    if (lr.clicked) {
        *glimmerloom::field(params, std::size_t(nd.sw)) = act ? 0.0f : 1.0f;
        led_clicked = true;
        res.finished = true;
    }
}

}  // namespace

LoomResult loom(gui::Ui& ui, glimmerloom::GlimmerloomParams& params, std::uint64_t key, int page, float width) {
    LoomResult res;
    const gui::Response area = ui.allocate(device::key(key, "glx-loom"), {width, 186}, gui::Sense::Hover);
    Loom l(ui, params, key, page, area.rect);
    // Each call paints over the ones before it, so the cables and sparks go under the discs drawn
    // last. place_nodes() must run before the calls that follow it, since they read pos, active
    // and lvl.
    l.ground();
    l.place_nodes();
    l.cables();
    l.shuttle();
    l.reverb_sparks();
    l.pitch_sparks();
    bool led_clicked = false;
    for (std::size_t i = 0; i < l.n; ++i) l.node(i, res, led_clicked);
    // Cleared after the whole loop, so switching a stage does not also open a page, whichever node
    // reported one.
    if (led_clicked) res.page.reset();
    glx_text(l.p, l.ctx, {l.L + 18, l.T + 14}, 0, 0, params.detail(), 10.5f, {238, 232, 255, 140});
    // the loom moves while sound runs through it and while the loop records
    const glimmerloom::Status& st = l.st;
    const float heard = std::max({st.input, st.drive, st.modulation, st.delay, st.reverb, st.output, st.swell});
    // Asks for about 30 frames a second. In silence, outside mode 1, the loom asks for no further
    // frames, so its motion does not keep an idle window redrawing.
    if (heard > 1e-5f || st.loop_mode == 1) l.ctx.request_repaint_after(0.033);
    return res;
}

}  // namespace glimmerloom_ui
