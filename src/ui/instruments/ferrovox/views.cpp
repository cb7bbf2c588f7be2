/*
 * Draws the small pictures of the Ferrovox pages from the current parameters: pitch wander, reverb
 * tail, output band, signal chain, unison fan, wavetable frames and mod envelope. Functions that
 * return points, levels or captions do the arithmetic without drawing, and the view functions map
 * their results into a screen or well. `mix_value` gives one sample of the oscillator mix and
 * draws nothing here. The views recompute their shapes on each call and leave the parameters
 * alone; `table_pick` is the one that writes a choice back to its caller.
 */
#include "ui/instruments/ferrovox/views.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include "instruments/ferrovox/wavetable.hpp"
#include "ui/instruments/ferrovox/pages.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace instrument_ui {

namespace {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

// `f` must hold exactly one conversion for a double; output past 47 characters is cut.
std::string view_printed(const char* f, double v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The area under a curve down to `base_y`, in one colour.
void fill_under(const gui::Painter& p, const std::vector<Vec2>& pts, Rgba colour, float base_y) {
    if (pts.size() < 2 || colour.a == 0) return;
    const studio::Packed fill = skin::packed(colour);
    gui::Mesh m;
    // Each segment gets four vertices of its own, the two curve points and their feet on `base_y`,
    // split into two triangles; `n` is read before the pushes because it is the index of the first
    // of them.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const Vec2 a = pts[i], b = pts[i + 1];
        const auto n = std::uint32_t(m.vertices.size());
        m.vertices.push_back({a, {0, 0}, fill});
        m.vertices.push_back({b, {0, 0}, fill});
        m.vertices.push_back({{b.x, base_y}, {0, 0}, fill});
        m.vertices.push_back({{a.x, base_y}, {0, 0}, fill});
        m.add_triangle(n, n + 1, n + 2);
        m.add_triangle(n, n + 2, n + 3);
    }
    p.mesh(std::move(m));
}

void small_text(gui::Ui& ui, Vec2 at, studio::Anchor anchor, std::string_view s, float size, Rgba colour) {
    studio::text(panel_canvas(ui), at, anchor, s, "proportional", size, colour);
}

}  // namespace

// ------------------------------------------------------------ pitch wander

std::vector<Vec2> wander_points(const Rect& plot, float jitter, float wobble, float drift) {
    // One point per whole unit of width, so a plot 200 wide yields 200 points.
    const int n = int(std::floor(plot.width()));
    if (n < 1) return {};
    // The generator restarts from the same seed on each call, so the curve stands still between
    // frames and changes only with the knobs and the plot. The seed must not be zero, since these
    // shifts would then return zero for ever.
    std::uint64_t x = 0x2545F4914F6CDD1Dull;
    const auto uniform = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The top 53 bits over 2^53 give a number from 0 up to but not including 1, exact in a
        // double.
        return double(x >> 11) / 9007199254740992.0;
    };
    const float mid = plot.center().y, H = plot.height();
    float target = 0, s = 0;
    int hold = 0;
    std::vector<Vec2> pts;
    pts.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        // A new target is drawn after 4 to 12 points, within 0.4 of the height either way at full
        // jitter. `s` then closes 35 % of the distance at each point, which rounds the steps off.
        if (hold == 0) {
            const double u1 = uniform(), u2 = uniform();
            target = float(2 * u1 - 1) * jitter * 0.4f;
            hold = int(std::floor(u2 * 9)) + 4;
        }
        --hold;
        s += (target - s) * 0.35f;
        // 4.8 pi across the plot is 2.4 full waves. Drift, in the next line, only shifts the whole
        // curve by a constant.
        const float wave = 0.3f * wobble * std::sin(4.8f * float(M_PI) * float(i) / float(n));
        pts.push_back({plot.min.x + float(i), mid - H * (0.072f * drift + wave + s)});
    }
    return pts;
}

void pitch_wander(gui::Ui& ui, Rgba colour, Vec2 size, float jitter, float wobble, float drift) {
    const Rect r = device::screen(ui, size.x, size.y).rect;
    const gui::Painter p = ui.painter().with_clip(r);
    const Rect plot{{r.min.x + 4, r.min.y + 6}, {r.max.x - 4, r.max.y - 6}};
    p.line({plot.min.x, plot.center().y}, {plot.max.x, plot.center().y}, {1.0f, Rgba{48, 48, 55, 255}});
    const std::vector<Vec2> pts = wander_points(plot, jitter, wobble, drift);
    if (pts.size() >= 2) p.polyline(pts, {1.7f, colour});
    small_text(ui, {r.min.x + 5, r.min.y + 3}, {HAlign::Left, VAlign::Top}, "pitch over 4 s", 9, device::shade(150));
}

// ------------------------------------------------------------ oscillator mix

float mix_value(const synth::SynthParams& p, float x) {
    // The first oscillator is read at twice `x`, while the sub is a square with one period per
    // unit of `x`. The second runs at the ratio of the two tunings, `fine` counting in hundredths
    // of a semitone: 12 semitones apart gives 2, so it is read at 4 * x.
    const synth::Osc &a = p.osc1, &b = p.osc2;
    const float o1 = osc_value(a, 2 * x);
    const float apart = (b.semi + b.fine / 100) - (a.semi + a.fine / 100);
    const float o2 = osc_value(b, 2 * x * std::exp2(apart / 12));
    const float q = x - std::floor(x) < 0.5f ? p.sub : -p.sub;
    // The noise is a hash of the step `x` falls in, 311 steps to the unit, so the same `x` gives
    // the same value in every frame and the drawn noise does not flicker.
    const float hash = std::sin(std::floor(311 * x) * 12.9898f) * 43758.547f;
    const float z = 2 * (hash - std::floor(hash)) - 1;
    // The ring term multiplies the oscillators before their levels, so it remains when both levels
    // are zero.
    const float sum = o1 * a.level + o2 * b.level + q + o1 * o2 * p.ring + z * p.noise;
    // Dividing by the sum of the levels keeps a full mix in range, while the floor of 1 leaves a
    // quiet one small: levels adding up to 2 halve the sum, levels adding up to 0.5 leave it as it
    // is.
    return sum / std::max(a.level + b.level + p.sub + p.ring + p.noise, 1.0f);
}

// ------------------------------------------------------------ reverb

const char* reverb_description(nebulo::Mode mode) {
    // Indexed by the mode's number, so the order must follow `nebulo::Mode`; a number past the end
    // takes the last text.
    static constexpr std::array<const char*, 8> TEXTS{"a tight, natural room",
                                                      "a big concert hall",
                                                      "dense and bright, a studio plate",
                                                      "the boing of a spring tank",
                                                      "a diffuse, drifting wash with no edges",
                                                      "the reverb swells up after each note",
                                                      "the tail climbs in pitch into a halo",
                                                      "notes fade into the reverb, no attack"};
    return TEXTS[std::min<std::size_t>(std::size_t(mode), 7)];
}

// Height of the reverb `t` seconds after the predelay: an onset rising to 1 times an exponential
// tail. The tail is down to a thousandth, -60 dB, when `t` equals the decay; with a decay of 2 s
// it is at 10^-1.5 = 0.032 after 1 s. Frozen, the tail stays at 1 and only the onset shows.
float reverb_level(const nebulo::Nebulo& n, float t) {
    // Written as a negation so that a NaN returns 0 as well as times within the predelay.
    if (!(t >= 0)) return 0;
    float onset;
    // At size 1 Bloom takes 0.4 + 0.35 = 0.75 s to open, and the power of 0.7 makes it rise
    // quickly at first. Swell climbs in a straight line over 0.9 s, the other modes within 20 ms.
    if (n.mode == nebulo::Mode::Bloom) onset = std::pow(std::min(t / (0.4f * n.size + 0.35f), 1.0f), 0.7f);
    else if (n.mode == nebulo::Mode::Swell) onset = std::min(t / 0.9f, 1.0f);
    else onset = std::min(t / 0.02f, 1.0f);
    const float tail = n.freeze ? 1.0f : std::pow(10.0f, -3.0f * t / std::max(n.decay, 0.1f));
    return std::clamp(onset * tail, 0.0f, 1.0f);
}

// The decay is left out when frozen because `reverb_level` ignores it then. The two escaped bytes
// are a middle dot in UTF-8; the space after them ends the escape, which would otherwise swallow a
// following hex digit.
std::string reverb_caption(const nebulo::Nebulo& n) {
    if (n.freeze) return "frozen: holds forever";
    return std::string(reverb_description(n.mode)) + "  \xC2\xB7  " + view_printed("%.1f", double(n.decay)) + " s";
}

// Seconds shown across the view, enough to see the tail pass its -60 dB point: a decay of 4 s and
// a predelay of 0.05 s give 5.25 s. Short reverbs share a 2 s span, so their lengths can be
// compared by eye.
float reverb_span(const nebulo::Nebulo& n) { return std::max(1.3f * n.decay + n.predelay, 2.0f); }

void reverb_view(gui::Ui& ui, const nebulo::Nebulo& n, Rgba colour, Vec2 size) {
    if (skin::ON) colour = skin::current().screen;
    const Rect r = device::screen(ui, size.x, size.y).rect;
    const gui::Painter p = ui.painter().with_clip(r);
    const float x0 = r.min.x + 4, x1 = r.max.x - 4, top = r.min.y + 5, bottom = r.max.y - 5, W = x1 - x0;
    const int count = int(std::floor(W));
    if (count >= 1) {
        const float span = reverb_span(n);
        std::vector<Vec2> pts;
        pts.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            // Time is counted from the end of the predelay, so the predelay appears as a flat
            // stretch at the left.
            const float t = span * float(i) / float(count) - n.predelay;
            pts.push_back({x0 + float(i), bottom - (bottom - top) * reverb_level(n, t)});
        }
        fill_under(p, pts, skin::alpha(colour, n.on ? 50 : 18), bottom);
        p.polyline(pts, {1.7f, n.on ? colour : device::shade(100)});
        if (n.on && n.mode == nebulo::Mode::Shimmer)
            for (int k = 0; k < 14; ++k) {
                // The dots climb from 0.2 to 0.85 of the height while crossing from 12 % to 90 %
                // of the width; they are decoration and do not follow the curve.
                const float level = std::min(0.2f + 0.05f * float(k), 0.9f);
                p.circle_filled({x0 + W * (0.12f + 0.06f * float(k)), bottom - (bottom - top) * level}, 1.6f, device::WHITE);
            }
    }
    small_text(ui, {r.max.x - 5, r.min.y + 3}, {HAlign::Right, VAlign::Top}, reverb_caption(n), 9, device::shade(150));
}

// ------------------------------------------------------------ output band

float band_db(float f, float low_cut, float high_cut) {
    // Each cut is the magnitude of a second-order filter with a Q of 0.707, so the level at the
    // cut itself is -3 dB. With a low cut of 100 Hz, 50 Hz gives B = 0.5 and 0.25 / 1.031 = 0.24,
    // about -12.3 dB. A low cut up to 21 Hz or a high cut from 19.5 kHz counts as open and leaves
    // its factor at 1.
    float low = 1, high = 1;
    if (low_cut > 21.0f) {
        const float B = f / std::max(low_cut, 1.0f);
        low = B * B / std::sqrt((B / 0.707f) * (B / 0.707f) + (1 - B * B) * (1 - B * B));
    }
    if (high_cut < 19500.0f) {
        const float v = f / std::max(high_cut, 1.0f);
        high = 1 / std::sqrt((v / 0.707f) * (v / 0.707f) + (1 - v * v) * (1 - v * v));
    }
    return std::clamp(20 * std::log10(std::max(low * high, 1e-6f)), -36.0f, 6.0f);
}

// A spread of 0 reads 100 %, 0.5 reads 160 % and 1 reads 220 %.
std::string band_caption(float spread) { return "width " + view_printed("%.0f", double(spread * 120 + 100)) + "%"; }

void band_view(gui::Ui& ui, Rgba colour, Vec2 size, float low_cut, float high_cut, float spread) {
    if (skin::ON) colour = skin::current().screen;
    const Rect r = device::screen(ui, size.x, size.y).rect;
    const gui::Painter p = ui.painter().with_clip(r);
    const float x0 = r.min.x + 2, g = r.width() - 4, top = r.min.y + 6, bottom = r.max.y - 6;
    const unsigned m = zoom::plot_points(ui.ctx().input().pixels_per_point, g);
    std::vector<Vec2> pts;
    pts.reserve(m + 1);
    for (unsigned k = 0; k <= m; ++k) {
        // Equal steps across the width are equal ratios of frequency: a third of the way along is
        // 200 Hz.
        const float u = float(k) / float(m);
        const float db = band_db(20 * std::pow(1000.0f, u), low_cut, high_cut);
        // The 42 dB from +6 at the top to -36 at the bottom match the clamp in `band_db`, so the
        // curve stays between the margins; 0 dB lies a seventh of the way down.
        pts.push_back({x0 + g * u, top + (bottom - top) * (6 - db) / 42});
    }
    fill_under(p, pts, skin::alpha(colour, 30), bottom);
    p.polyline(pts, {1.5f, colour});
    small_text(ui, {r.max.x - 5, r.min.y + 3}, {HAlign::Right, VAlign::Top}, band_caption(spread), 9, device::shade(150));
}

// ------------------------------------------------------------ signal chain

std::vector<ChainBlock> chain_blocks(const synth::SynthParams& p) {
    // Blocks come in signal order, the pedals in the order the parameters store them. Voices and
    // Output have no switch and are marked on.
    std::vector<ChainBlock> out;
    out.push_back({"Voices", {0xFF, 0x5C, 0xAA, 255}, true});
    for (const synthfx::Pedal& pd : p.pedals)
        out.push_back({PEDAL_FACTS[std::min<std::size_t>(std::size_t(pd.kind), PEDAL_FACTS.size() - 1)].name, pedal_colour(pd.kind), pd.on});
    out.push_back({"Nebulo", {0x78, 0xAA, 0xFF, 255}, p.nebulo.on});
    out.push_back({"Output", {0xE6, 0xE6, 0xF0, 255}, true});
    return out;
}

std::string chain_summary(const synth::SynthParams& p) {
    std::size_t on = 0;
    for (const synthfx::Pedal& pd : p.pedals) on += pd.on ? 1 : 0;
    return std::to_string(on) + " of " + std::to_string(p.pedals.size()) + " pedals on  \xC2\xB7  reverb " + (p.nebulo.on ? "on" : "off") +
           "  \xC2\xB7  FX amount " + view_printed("%.0f", double(p.out.amount * 100)) + "%";
}

void chain_view(gui::Ui& ui, const synth::SynthParams& p, Vec2 size) {
    const Rect r = ui.allocate_space(size);
    const gui::Painter& pt = ui.painter();
    const studio::Canvas cv = panel_canvas(ui);
    const bool skinned = skin::ON;
    // on a panel the small print takes the finish's print colours, which read on light and dark finishes alike
    const Rgba summary = skinned ? skin::lerp(skin::current().print, skin::current().faint_print, 0.35f) : device::shade(150);
    const Rgba hint = skinned ? skin::current().faint_print : device::shade(100);
    small_text(ui, r.min, {HAlign::Left, VAlign::Top}, chain_summary(p), 10, summary);
    const std::vector<ChainBlock> blocks = chain_blocks(p);
    // The gaps of 10 are taken off before the width is shared: six blocks in 650 points get (650 -
    // 50) / 6 = 100 each. There are at least three blocks even without pedals, so `N` is not zero.
    // `t` is the middle of the boxes, which run from 24 to 76.
    const float N = float(blocks.size()), w = (r.width() - 10 * (N - 1)) / N, t = r.min.y + 50;
    const Rgba arrow = skinned ? skin::current().faint_print : device::shade(150);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const ChainBlock& b = blocks[i];
        const Rect box{{r.min.x + (w + 10) * float(i), r.min.y + 24}, {r.min.x + (w + 10) * float(i) + w, r.min.y + 76}};
        std::string label = b.label;
        float text_size = 10;
        Rgba ink;
        if (skinned) {
            skin::key(cv, box, b.on, false);
            // The cast is needed because `toupper` is undefined for negative char values.
            for (char& c : label) c = char(std::toupper(static_cast<unsigned char>(c)));
            text_size = 8.5f;
            ink = b.on ? device::WHITE : Rgba{232, 226, 212, 255};
        } else {
            pt.rect_filled(box, gui::Corners::same(5), b.on ? theme::mix(device::shade(29), b.colour, 0.25f) : device::shade(29));
            pt.rect_stroke(box, gui::Corners::same(5), {1.0f, b.on ? b.colour : device::shade(54)});
            pt.circle_filled({box.min.x + 8, box.min.y + 8}, 3, b.on ? b.colour : Rgba{64, 64, 72, 255});
            ink = b.on ? device::shade(222) : device::shade(100);
        }
        // a name too long for a narrow block is cut rather than spilled over its neighbour
        const std::string shown = studio::fit(ui.ctx(), label, "proportional", text_size, std::max(w - 4, 1.0f));
        small_text(ui, {box.center().x, t + 4}, {HAlign::Center, VAlign::Center}, shown, text_size, ink);
        if (i + 1 < blocks.size()) {
            // Line and head stay within the gap of 10: the line ends at 8 and the tip at 9, one
            // point short of the next box.
            pt.line({box.max.x + 1, t}, {box.max.x + 8, t}, {skinned ? 1.2f : 1.5f, arrow});
            pt.convex({{box.max.x + 9, t}, {box.max.x + 5, t + 3}, {box.max.x + 5, t - 3}}, arrow);
        }
    }
    small_text(ui, {r.min.x, r.min.y + 86}, {HAlign::Left, VAlign::Top},
               "Pedals run left to right; reorder them with < and > on the Pedals page.", 10, hint);
}

// ------------------------------------------------------------ unison

std::vector<Vec2> unison_tips(const Rect& plot, int voices, float detune, float spread) {
    // Spreads the voices evenly from -1 to 1, so four of them sit at -1, -1/3, 1/3 and 1. The
    // first lands at the lower left and the last at the upper right, as `y` grows downwards. Fewer
    // than two voices give one point in the middle, which also avoids dividing by zero. Detune is
    // capped at 1 to keep the tips inside the plot's height.
    const Vec2 c = plot.center();
    if (voices < 2) return {c};
    std::vector<Vec2> out;
    out.reserve(std::size_t(voices));
    for (int i = 0; i < voices; ++i) {
        const float q = 2 * float(i) / float(voices - 1) - 1;
        out.push_back({c.x + plot.width() / 2 * q * spread, c.y - plot.height() / 2 * q * std::min(detune, 1.0f)});
    }
    return out;
}

void unison_view(gui::Ui& ui, int voices, Rgba colour, Vec2 size, float detune, float spread) {
    const Rect r = device::screen(ui, size.x, size.y).rect;
    const gui::Painter p = ui.painter().with_clip(r);
    const Rect plot{{r.min.x + 14, r.min.y + 8}, {r.max.x - 14, r.max.y - 8}};
    const float cx = plot.center().x, cy = plot.center().y;
    p.line({cx, plot.min.y}, {cx, plot.max.y}, {1.0f, Rgba{48, 48, 55, 255}});
    const Rgba stem{std::uint8_t(colour.r / 2), std::uint8_t(colour.g / 2), std::uint8_t(colour.b / 2), colour.a};
    const std::vector<Vec2> tips = unison_tips(plot, voices, detune, spread);
    for (const Vec2 tip : tips) {
        // Stems run from the centre line's level to each tip; a lone voice sits on that level and
        // has none.
        if (tips.size() > 1) p.line({tip.x, cy}, tip, {1.0f, stem});
        p.circle_filled(tip, 3, colour);
    }
    const int n = voices >= 2 ? voices : 1;
    small_text(ui, {r.min.x + 5, r.min.y + 3}, {HAlign::Left, VAlign::Top}, std::to_string(n) + (n >= 2 ? " voices" : " voice"), 9,
               device::shade(150));
    small_text(ui, {r.min.x + 5, r.max.y - 3}, {HAlign::Left, VAlign::Bottom}, "L", 9, device::shade(100));
    small_text(ui, {r.max.x - 5, r.max.y - 3}, {HAlign::Right, VAlign::Bottom}, "R", 9, device::shade(100));
}

// ------------------------------------------------------------ wavetable frames

int table_lit_curve(float pos) {
    // The comparisons are ordered so that a NaN position becomes 0 before it reaches `lround`.
    // With 24 curves a position of 0.5 gives 11.5, rounded away from zero to curve 12.
    const float q = pos > 0 ? (pos < 1 ? pos : 1.0f) : 0.0f;
    return int(std::lround(q * float(TABLE_CURVES - 1)));
}

std::vector<Vec2> table_curve(const Rect& r, std::uint8_t table, int i) {
    const std::vector<float>& store = wavetable::tables();
    const std::size_t t = std::min<std::size_t>(table, wavetable::TABLES - 1);
    const float x0 = r.min.x + 14, Wu = (r.max.x - 14) - x0, Wc = 0.78f * Wu;
    const float yb = r.max.y - 12, Hu = yb - (r.min.y + 12), Hc = 0.22f * Hu;
    // Each curve is set further right and higher than the one before, which makes the stack
    // recede. Curve 23 starts at 0.211 of the usable width and, being 0.78 wide, ends at 0.991,
    // still inside the margin.
    const float start = x0 + 0.22f * Wu * float(i) / 24, base = yb - Hc - 0.45f * Hu * float(i) / 24;
    // The curves are spread over frames 0 to 31 and blended between neighbours: curve 10 falls at
    // 13.48, so it is frame 13 with 48 % of the way to 14. Holding `f` at 30 lets curve 23 read
    // frame 31 as `f + 1` with a blend of 1 rather than reach past it.
    const float q = std::clamp(float(i) / 23, 0.0f, 1.0f) * 31;
    const std::size_t f = std::min<std::size_t>(std::size_t(std::floor(q)), 30);
    const float blend = q - float(f);
    const float* a = store.data() + wavetable::index(t, f, 2, 0);
    const float* b = store.data() + wavetable::index(t, f + 1, 2, 0);
    std::vector<Vec2> pts;
    pts.reserve(97);
    for (int j = 0; j <= 96; ++j) {
        const float u = float(j) / 96;
        // At the last point `u` is 1 and wraps to sample 0, so the curve ends on the value it
        // began with.
        const float y = (u - std::floor(u)) * float(wavetable::SIZE);
        const std::size_t s0 = std::size_t(y) % wavetable::SIZE, s1 = (s0 + 1) % wavetable::SIZE;
        const float frac = y - std::floor(y);
        const float va = a[s0] + frac * (a[s1] - a[s0]), vb = b[s0] + frac * (b[s1] - b[s0]);
        pts.push_back({start + Wc * u, base - Hc * (va + blend * (vb - va))});
    }
    return pts;
}

std::string table_caption(const synth::Osc& osc) {
    return std::string(WAVETABLE_NAMES[std::min<std::size_t>(osc.table, WAVETABLE_NAMES.size() - 1)]) + "  \xC2\xB7  frame " +
           std::to_string(table_lit_curve(osc.pos) + 1) + "/24";
}

void table_view(gui::Ui& ui, const Rect& r, const synth::Osc& osc) {
    const studio::Canvas cv = panel_canvas(ui);
    skin::well(cv, r, 4);
    const Rgba L = skin::current().screen;
    const gui::Painter p = ui.painter().with_clip(r);
    const studio::Canvas clipped{p, ui.ctx(), cv.theme};
    const bool playing = osc.wave == synth::Wave::Table;
    const int lit = table_lit_curve(osc.pos);
    // Drawn from the back forwards, so nearer curves cover those behind, the lit one included.
    for (int i = TABLE_CURVES - 1; i >= 0; --i) {
        const std::vector<Vec2> pts = table_curve(r, osc.table, i);
        if (playing && i == lit) {
            skin::glow_line(clipped, pts, L, 1.8f);
        } else {
            // Lines fade with depth: the front curve gets 160 / 2 = 80 as its alpha, the rearmost
            // 45 / 2, cut to 22.
            const float B = std::min((1 - float(i) / 24) * 120 + 40, 255.0f);
            p.polyline(pts, {0.8f, skin::alpha(L, std::uint8_t(B / 2))});
        }
    }
    small_text(ui, {r.max.x - 8, r.min.y + 8}, {HAlign::Right, VAlign::Top}, table_caption(osc), 9, skin::alpha(L, 170));
}

// ------------------------------------------------------------ wavetable chooser

gui::Id table_pick_key(gui::Id source) { return gui::Id::root().with("fvx-table").with(source.value); }

// `changed` is set on a pick and never cleared, so one flag can collect several controls. A table
// number past the last name shows that name but is not rewritten until something is picked.
void table_pick(gui::Ui& ui, gui::Id source, std::uint8_t& table, bool& changed) {
    static const std::vector<std::string> names(WAVETABLE_NAMES.begin(), WAVETABLE_NAMES.end());
    const gui::Id key = table_pick_key(source);
    // the face's room is taken first, so that the hover text knows where it
    // is in a row laid out from either side
    const Rect face = ui.allocate_space({86, 18});
    std::optional<std::size_t> pick;
    ui.part(face, gui::Dir::Right, [&](gui::Ui& u) {
        pick = device::chooser(u, key, std::min<std::size_t>(table, names.size() - 1), names, 86, 18);
    });
    ui.ctx().hover_text(ui.interact(key.with("hover"), face, gui::Sense::Hover), "The wavetable: the Pos knob moves through its frames");
    if (pick) {
        table = std::uint8_t(*pick);
        changed = true;
    }
}

void arrow_glyph(gui::Ui& ui) {
    const Vec2 c = ui.allocate_space({14, 16}).center();
    const Rgba colour = skin::alpha(skin::current().screen, 200);
    ui.painter().line({c.x - 5, c.y}, {c.x + 4, c.y}, {1.3f, colour});
    ui.painter().convex({{c.x + 6, c.y}, {c.x + 1.5f, c.y - 3.5f}, {c.x + 1.5f, c.y + 3.5f}}, colour);
}

// ------------------------------------------------------------ mod envelope

std::vector<Vec2> mod_env_shape(const synth::ModEnv& e) {
    // Bends a 0 to 1 ramp while keeping its ends: a curve of 0.5 turns 0.5 into 1 - 0.5^3 = 0.875,
    // a fast start, and -0.5 turns it into 0.125, a slow one. Attack, decay and release all use
    // it.
    const auto g = [c = e.curve](float u) {
        if (c > 0) return 1 - std::pow(1 - u, 1 + 4 * c);
        if (c < 0) return std::pow(u, 1 - 4 * c);
        return u;
    };
    const float h = e.delay + e.a + e.hold;
    // Sustain has no length of its own, so it is drawn as a quarter of the moving stages, and at
    // least 0.05 s: attack 0.1, decay 0.3 and release 0.4 give 0.2 s.
    const float sustain = 0.25f * std::max(e.a + e.d + e.r, 0.2f);
    const float end = h + e.d + sustain;
    std::vector<Vec2> pts;
    pts.reserve(76);
    pts.push_back({0, 0});
    pts.push_back({e.delay, 0});
    for (int k = 1; k <= 24; ++k) {
        const float u = float(k) / 24;
        pts.push_back({e.delay + e.a * u, g(u)});
    }
    pts.push_back({h, 1});
    for (int k = 1; k <= 24; ++k) {
        const float u = float(k) / 24;
        pts.push_back({h + e.d * u, 1 - (1 - e.s) * g(u)});
    }
    // The decay already ended on the sustain level, so this point draws the flat stretch up to the
    // release.
    pts.push_back({end, e.s});
    for (int k = 1; k <= 24; ++k) {
        const float u = float(k) / 24;
        pts.push_back({end + e.r * u, e.s * (1 - g(u))});
    }
    return pts;
}

void mod_env_view(gui::Ui& ui, const synth::ModEnv& e, Vec2 size) {
    const Rect r = ui.allocate_space(size);
    const studio::Canvas cv = panel_canvas(ui);
    skin::well(cv, r, 4);
    const Rgba L = skin::current().screen;
    const std::vector<Vec2> shape = mod_env_shape(e);
    // The whole envelope is stretched to the well's width, so the picture shows the proportions of
    // the stages and not their absolute length. `y0` is the lower edge, which turns the shape
    // upright.
    const float T = std::max(shape.back().x, 0.01f);
    const float x0 = r.min.x + 8, x1 = r.max.x - 8, y0 = r.max.y - 8, y1 = r.min.y + 8;
    std::vector<Vec2> pts;
    pts.reserve(shape.size());
    for (const Vec2 q : shape) pts.push_back({x0 + (x1 - x0) * q.x / T, y0 + (y1 - y0) * q.y});
    const gui::Painter p = ui.painter().with_clip(r);
    skin::glow_line({p, ui.ctx(), cv.theme}, pts, L, 1.5f);
}

}  // namespace instrument_ui
