// The Glimmerloom editor's frame: the night-sky background, the header with
// its logo and meters, the loom, the page tabs, the signature row and the
// page card, the page kept per insert, and the write-back of the working
// values into the settings record. And the editor as the insert windows
// call it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "fx/glimmerloom/chain.hpp"
#include "fx/insert.hpp"
#include "fx/space/insert.hpp"
#include "ui/fx/glimmerloom/editor.hpp"
#include "ui/fx/panels.hpp"
#include "ui/kit/device.hpp"

namespace glimmerloom_ui {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

// Each record holds the tab's label, the page's title and its colour. The position is the page
// number used in page_lit and page_body and in the page kept per insert, so a new order has to be
// carried through those as well.
const std::array<PageRecord, 11> PAGES{{
    {"Unit", "Input & Output", {160, 200, 225, 255}},
    {"Looper", "Looper", {255, 130, 160, 255}},
    {"Drive", "Drive", {255, 160, 100, 255}},
    {"Amp & Cab", "Amp & Cabinet", {255, 206, 120, 255}},
    {"Lo-Fi", "Lo-Fi", {232, 190, 140, 255}},
    {"Pitch & Dust", "Pitch, Swell & Dust", {120, 225, 245, 255}},
    {"Modulation", "Modulation", {140, 160, 255, 255}},
    {"Delay", "Delay", {150, 235, 185, 255}},
    {"Reverb", "Reverb", {210, 160, 255, 255}},
    {"Odd Spaces", "Odd Spaces", {120, 240, 215, 255}},
    {"LFOs", "LFOs", {186, 150, 255, 255}},
}};

// Decides which tabs carry a small lamp. Looper and amp count as active when their choice is not
// 0, most of the others by their on switch. The first and the last page have nothing to switch on
// here and stay dark.
bool page_lit(const EditorValues& v, int page) {
    using glimmerloom::is_on;
    switch (page) {
        case 1: return glimmerloom::choice(v[72], 4) != 0;
        case 2: return is_on(v[8]);
        case 3: return glimmerloom::choice(v[13], 4) != 0;
        case 4: return is_on(v[80]);
        // Pitch has a switch, but values 28 and 30 work without it, so either one above 0.01
        // lights the tab as well.
        case 5: return is_on(v[24]) || std::max(v[28], v[30]) > 0.01f;
        case 6: return is_on(v[32]);
        case 7: return is_on(v[40]);
        case 8: return is_on(v[48]);
        case 9: return is_on(v[88]);
        default: return false;
    }
}

// Gives the codes that ir_state_text puts into words: 0 loaded, 1 loading, 2 unreadable, 3 no
// file. An impulse that has been made is judged before the failure flag, and one without samples
// counts as unreadable. A file that is neither made nor failed is still loading.
std::uint8_t ir_state_of(bool has_file, bool made, bool empty, bool failed) {
    if (!has_file) return 3;
    if (made) return empty ? 2 : 0;
    return failed ? 2 : 1;
}

namespace {

constexpr std::uint64_t MEASURE_SALT = 0x5A17C0DE5A17C0DEull;

gui::Id page_id(std::uint64_t key) { return gui::Id::root().with("glx-page").with(key); }
gui::Id height_id(float w) { return gui::Id::root().with("glx-card-height").with(std::uint64_t(std::int64_t(std::lround(w)))); }

// The hash the stars and particles are drawn from.
float rand01(std::uint32_t x) {
    // The same input gives the same number from 0 to 1, so each star keeps its place from frame to
    // frame without being stored. The products wrap around, which is well defined for unsigned
    // numbers.
    std::uint32_t h = x ^ 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return float((h & 0xFFFFu) ^ (h >> 16)) / 65535.0f;
}

// Maps a 48 dB range onto 0 to 1: a level of 1.0 fills the meter, 0.1 (-20 dB) gives about 0.58,
// and anything under roughly 0.004 gives 0. The floor inside the logarithm handles silence.
float level_fraction(float v) { return std::clamp(20.0f * std::log10(std::max(v, 0.000001f)) / 48.0f + 1.0f, 0.0f, 1.0f); }

void background(const gui::Painter& p, const Rect& R, float glimmer, float t) {
    const gui::Painter c = p.with_clip(R);
    const float W = R.width(), H = R.height();
    c.rect_filled(R, gui::Corners::same(22), {12, 9, 32, 255});
    {
        gui::Mesh m;
        const float l = R.min.x + 10, r = R.max.x - 10, top = R.min.y + 1, bot = R.max.y - 1, mid = R.min.y + 0.45f * H;
        const std::uint32_t c0 = gui::premultiplied({12, 9, 32, 255}), c1 = gui::premultiplied({22, 13, 46, 255}),
                            c2 = gui::premultiplied({30, 15, 50, 255});
        m.vertices = {{{l, top}, {}, c0}, {{r, top}, {}, c0}, {{r, mid}, {}, c1}, {{l, mid}, {}, c1}, {{r, bot}, {}, c2}, {{l, bot}, {}, c2}};
        // Two bands of two triangles each share the vertices of the middle row, at 45 percent of
        // the height, so the colours run on without a seam.
        m.indices = {0, 1, 2, 0, 2, 3, 3, 2, 4, 3, 4, 5};
        c.mesh(std::move(m));
    }
    constexpr float CX[] = {0.15f, 0.40f, 0.65f, 0.90f};
    constexpr float DY[] = {0.6766239f, 0.6369970f, 0.4944404f, 0.6037422f};
    constexpr Rgba GC[] = {{186, 150, 255, 255}, {255, 140, 200, 255}, {120, 220, 240, 255}, {186, 150, 255, 255}};
    const float g = std::clamp(glimmer, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        glow(c, GC[i], {R.min.x + W * (CX[i] + 0.05f * std::sin(0.05f * t + 2.0f * float(i))), R.min.y + H * (DY[i] + 0.04f * std::cos(0.07f * t + float(i)))},
             0.28f * W, 0.05f + 0.04f * g);
    for (std::uint32_t i = 0; i < 90; ++i) {
        // Each star has its own seed, and a different offset for every property keeps position,
        // size, phase and speed unrelated. Time enters the opacity alone, between about 0.05 and
        // 0.16, so the stars twinkle but do not move.
        const std::uint32_t s = i * 0x9E3779B9u;
        const float r0 = rand01(s + 0xDAA66D2Bu), r1 = rand01(s + 0x5384540Fu);
        const float a = std::clamp(0.16f * (0.3f + 0.7f * (0.5f + 0.5f * std::sin(6.2831853f * r0 + t * (r1 + 0.5f)))), 0.0f, 1.0f);
        c.circle_filled({R.min.x + 8 + (W - 16) * rand01(s), R.min.y + 8 + (H - 16) * rand01(s + 0x6A7C00EFu)},
                        rand01(s + 0xCC623AF3u) + 0.6f, Rgba{255, 255, 255, 255}.alpha(a));
    }
    for (int k = 0; k < 3; ++k) {
        std::vector<Vec2> pts;
        pts.reserve(241);
        for (int j = 0; j <= 240; ++j) {
            const float f = float(j) / 240.0f;
            pts.push_back({R.min.x + 6 + f * (W - 12),
                           R.min.y + H * (0.25f + 0.28f * float(k)) +
                               22 * std::sin(6.2831853f * f * (1 + 0.4f * float(k)) + t * (0.12f + 0.05f * float(k)) + float(k))});
        }
        c.polyline(pts, {1.0f, with_alpha(GC[k], 17)});
    }
    c.rect_stroke(R, gui::Corners::same(22), {1.0f, {186, 150, 255, 56}});
}

void header(gui::Ui& ui, std::uint64_t key, float w, float t) {
    const Rect r = ui.allocate_space({w, 62});
    const gui::Painter& p = ui.painter();
    gui::Context& ctx = ui.ctx();
    const glimmerloom::Status st = glimmerloom::status_of(key);
    const float L = r.min.x, T = r.min.y, cy = r.center().y;
    const float out = level_fraction(st.output);
    glow(p, {255, 236, 200, 255}, {L + 30, cy}, 34 + 14 * out, 0.18f + 0.35f * out);
    disc(p, {255, 246, 226, 255}, {230, 214, 186, 255}, {L + 30, cy}, 15, {-0.2f, -0.2f});
    // A disc in the background's base colour covers part of the bright one and leaves a crescent.
    // The colour has to follow the fill in background().
    p.circle_filled({L + 36.5f, cy - 4}, 13, {12, 9, 32, 255});
    // Four faint copies, each shifted by 1.5 points, form a halo around the title, which is drawn
    // on top of them.
    for (Vec2 o : {Vec2{-1.5f, 0}, Vec2{1.5f, 0}, Vec2{0, -1.5f}, Vec2{0, 1.5f}})
        spaced(p, ctx, false, "Glimmerloom", 30, {186, 150, 255, 40}, L + 58 + o.x, cy - 5 + o.y, 3);
    const Rect title = spaced(p, ctx, false, "Glimmerloom", 30, {238, 232, 255, 255}, L + 58, cy - 5, 3);
    spaced(p, ctx, false, "GUITAR GLIMMERSCAPES", 8.5f, SOFT, L + 60, title.max.y + 6, 4);
    const float x0 = title.max.x + 24, x1 = r.max.x - 200;
    // The wave is left out when fewer than about 40 points remain between title and meters. Its
    // second sine brings it to zero at both ends.
    if (x1 > x0 + 40) {
        std::vector<Vec2> pts;
        for (int j = 0; j <= 180; ++j) {
            const float f = float(j) / 180.0f;
            pts.push_back({x0 + f * (x1 - x0), cy + 5 * std::sin(12.566371f * f + 0.8f * t) * std::sin(3.1415927f * f)});
        }
        p.polyline(pts, {1.2f, {255, 140, 200, 89}});
    }
    const float levels[] = {st.input, st.output};
    constexpr Rgba MC[] = {{120, 220, 240, 255}, {186, 150, 255, 255}};
    for (int i = 0; i < 2; ++i) {
        const Rect bar = Rect::from_size({r.max.x - 150, T + 20 + 18 * float(i)}, {150, 5});
        p.rect_filled(bar, pill_ends(5), {255, 255, 255, 17});
        const float k = level_fraction(levels[i]);
        // A bar is already full at a level of 1.0, so going over it can be shown by colour alone.
        const Rgba fill = levels[i] > 1.0f ? Rgba{255, 110, 120, 255} : MC[i];
        if (k > 0) p.rect_filled(Rect::from_size(bar.min, {150 * k, 5}), pill_ends(5), fill);
        if (k > 0.02f) glow(p, fill, {bar.min.x + 150 * k, bar.center().y}, 9, 0.6f);
        glx_text(p, ctx, {bar.min.x - 8, bar.center().y}, 2, 1, i == 0 ? "IN" : "OUT", 8.5f, SOFT);
    }
}

void tabs(gui::Ui& ui, std::uint64_t key, const EditorValues& v, int& page, float w) {
    const Rect r = ui.allocate_space({w, 28});
    // Eleven tabs leave ten gaps of 6 points, hence the 60: a width of 1160 gives tabs of 100.
    const float tw = (w - 60) / 11;
    const gui::Painter& p = ui.painter();
    for (int i = 0; i < 11; ++i) {
        const Rect tab{{r.min.x + float(i) * (tw + 6), r.min.y}, {r.min.x + float(i) * (tw + 6) + tw, r.max.y}};
        const gui::Response resp = ui.interact(device::key(key, "glx-tab", std::uint64_t(i)), tab, gui::Sense::Click);
        const PageRecord& pg = PAGES[std::size_t(i)];
        const bool sel = i == page;
        if (sel) {
            glow(p, pg.colour, tab.center(), 0.6f * tw, 0.14f);
            p.rect_filled(tab, pill_ends(28), with_alpha(toward_night(pg.colour, 0.45f), 140));
            p.rect_stroke(tab, pill_ends(28), {1.2f, with_alpha(pg.colour, 242)});
        } else {
            p.rect_filled(tab, pill_ends(28), {255, 255, 255, std::uint8_t(resp.hovered ? 20 : 10)});
            p.rect_stroke(tab, pill_ends(28), {1.0f, {255, 255, 255, 22}});
        }
        if (page_lit(v, i)) {
            glow(p, pg.colour, {tab.max.x - 9, tab.min.y + 8}, 7, 0.7f);
            p.circle_filled({tab.max.x - 9, tab.min.y + 8}, 2.4f, lighten(pg.colour, 0.4f));
        }
        glx_text(p, ui.ctx(), tab.center(), 1, 1, pg.label, 10.5f, sel ? Rgba{255, 255, 255, 255} : resp.hovered ? BRIGHT : SOFT);
        if (resp.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
        // The new page reaches page_card within the same frame, while the highlight, drawn from
        // the old number for the tabs before this one, catches up in the next.
        if (resp.clicked) page = i;
    }
}

// The card of a page: its body over the card background, at least `min_height` high.
float page_card(gui::Ui& ui, int page, const PageInputs& in, EditorValues& values, Flags& flags, float w, float min_height) {
    // The copy is taken before the body runs and goes out of date as soon as a knob moves. For
    // that reason the switch numbers alone are taken from it below; copying the whole array would
    // undo edits made to `values` in this frame.
    EditorValues copy = values;
    // Cleared first, so that the test after the card answers for this card's switches and not for
    // an earlier one's.
    flags.switched = false;
    const float h = std::max(min_height, 150.0f);
    const PageRecord& pg = PAGES[std::size_t(std::clamp(page, 0, 10))];
    const Rect R = card(ui, "glx-card", pg.colour, w, h, [&](gui::Ui& body) { page_body(body, page, in, values, copy, flags); });
    if (flags.switched) {
        for (std::size_t n : {8, 24, 32, 38, 40, 43, 48, 59, 80, 88}) values[n] = copy[n];
        flags.finished = true;
    }
    return R.height();
}

}  // namespace

// Reads the record into working values, lets the widgets edit those, and writes the differences
// back at the end. The order matters throughout: the loom edits the record itself, the tabs choose
// the page before its card is drawn, and the background waits until the height is known.
PanelResult panel(gui::Ui& ui, glimmerloom::GlimmerloomParams& params, std::uint64_t key, std::uint8_t ir_state,
                  const std::vector<std::string>& recent_ir_files, double tempo) {
    gui::Context& ctx = ui.ctx();
    // the context is the widgets' for this frame only: none is left behind for a later caller
    gui::Context* const outer = std::exchange(CTX, &ctx);
    int page = 0;
    // A page kept for this insert wins. The environment variable is consulted just on the first
    // showing, and the clamp afterwards covers a number outside the table from either source.
    if (const int* kept = ctx.find<int>(page_id(key))) page = *kept;
    else page = page_from_env(std::getenv("TDL_GLXPAGE"));
    page = std::clamp(page, 0, 10);
    const float width = std::clamp(ui.available().x, 640.0f, 1280.0f);
    const float w = width - 44;
    const float t = float(anim_time(ui, key));
    const Vec2 at = ui.cursor();

    PanelResult res;
    Flags flags;
    EditorValues values{};
    // The widgets are drawn into a recording, because the background lies beneath them but needs
    // their final height. It is painted first and the recording is replayed over it.
    gui::RecordingSink rec;
    gui::Style style = ui.style();
    style.spacing = {12, 12};
    gui::Ui body(ctx, ui.painter().to(rec), {{at.x + 22, at.y + 14}, {at.x + width - 22, at.y + 100000}}, ui.id().with("glx-panel"),
                 style);
    header(body, key, w, t);
    const LoomResult lr = loom(body, params, key, page, w);
    if (lr.page) page = *lr.page;
    if (lr.finished) flags.finished = true;
    // Read after the loom, which gets the record itself and may have changed it. Values read
    // earlier would differ from the record and be written back over the loom's edits.
    for (std::size_t n = 0; n < values.size(); ++n) values[n] = glimmerloom::value(params, n);
    tabs(body, key, values, page, w);
    signature_row(body, key, values, flags, w);
    PageInputs in{key, &params, ir_state, &recent_ir_files, tempo, &res.ask_file};
    const float* measured = ctx.find<float>(height_id(w));
    float card_h = measured ? *measured : 0.0f;
    if (!measured) {
        // every page drawn once out of sight, the tallest sets the card's height
        gui::RecordingSink thrown;
        // The trial run works on copies of the record, the values and the flags, so it cannot
        // change a setting or open the file dialog. The salted key and the far offset keep its
        // widgets apart from the visible ones and away from the pointer.
        for (int pg = 0; pg <= 10; ++pg) {
            glimmerloom::GlimmerloomParams p = params;
            EditorValues v = values;
            Flags f;
            bool ask = false;
            PageInputs mi{key ^ MEASURE_SALT, &p, ir_state, &recent_ir_files, tempo, &ask};
            gui::Ui m(ctx, ui.painter().to(thrown), Rect::from_size({at.x + 200000, at.y}, {w, 4000}),
                      ui.id().with("glx-measure").with(std::uint64_t(pg)), style);
            card_h = std::max(card_h, page_card(m, pg, mi, v, f, w, 0));
        }
        // Kept in the context, so the eleven trial pages are drawn once per width and not in every
        // frame. The result is a lower limit: page_card still reports a greater height if a body
        // outgrows it.
        ctx.data<float>(height_id(w)) = card_h;
    }
    page_card(body, page, in, values, flags, w, card_h);

    const Rect used = body.min_rect();
    const Rect R{at, {at.x + width, (used.empty() ? at.y : used.max.y) + 22}};
    background(ui.painter(), R, params.glimmer, t);
    ui.painter().replay(rec);
    ui.allocate_space(R.size());
    ctx.data<int>(page_id(key)) = page;
    // Numbers without a field in the record are skipped, and equal ones are left untouched.
    for (std::size_t n = 0; n < values.size(); ++n)
        if (float* f = glimmerloom::field(params, n); f && *f != values[n]) *f = values[n];
    res.changed = flags.changed;
    res.finished = flags.finished;
    CTX = outer;
    return res;
}

// Lays several pages out side by side and wraps to a new row when the next column would pass the
// right edge. With 1000 points and columns of 450 the cards start at 22 and 484, and the third
// goes below. Each row is as high as its tallest card, and there is no write-back of the values as
// in panel().
void page_cards(gui::Ui& ui, glimmerloom::GlimmerloomParams& params, std::uint64_t key, int first, int last, float column) {
    gui::Context& ctx = ui.ctx();
    gui::Context* const outer = std::exchange(CTX, &ctx);
    const Rect all = ui.max_rect();
    gui::RecordingSink rec;
    EditorValues values{};
    for (std::size_t n = 0; n < values.size(); ++n) values[n] = glimmerloom::value(params, n);
    const std::vector<std::string> none;
    float x = all.min.x + 22, y = all.min.y + 14, row = 0, bottom = y, right = x;
    for (int pg = first; pg <= last; ++pg) {
        if (x + column > all.max.x) x = all.min.x + 22, y += row + 12, row = 0;
        Flags f;
        bool ask = false;
        // The cards get fixed surroundings: no impulse file, no recent files and 120 beats a
        // minute. The displays then depend on the settings and the status alone.
        PageInputs in{key, &params, 3, &none, 120.0, &ask};
        gui::Ui c(ctx, ui.painter().to(rec), Rect::from_size({x, y}, {column, 4000}), ui.id().with("glx-cards").with(std::uint64_t(pg)),
                  {});
        c.style().spacing = {12, 12};
        const float h = page_card(c, pg, in, values, f, column, 0);
        row = std::max(row, h);
        bottom = std::max(bottom, y + h);
        right = std::max(right, x + column);
        x += column + 12;
    }
    const Rect R{all.min, {right + 22, bottom + 22}};
    background(ui.painter(), R, params.glimmer, float(anim_time(ui, key)));
    ui.painter().replay(rec);
    CTX = outer;
}

}  // namespace glimmerloom_ui

namespace fxui {

void glimmerloom_editor(gui::Ui& ui, Panel& panel) {
    auto* g = panel.fx.get<glimmerloom::GlimmerloomParams>();
    // An insert that holds another kind of effect yields null, and the panel is left untouched.
    if (!g) return;
    std::uint8_t state = 3;
    if (g->ir_file) {
        const insert::ImpulseSource src{*g->ir_file, 0};
        const std::uint32_t rate = std::uint32_t(panel.sample_rate);
        // Without an impulse store the lookup gives null and no failure is reported, so a chosen
        // file shows as loading.
        const insert::Impulse ir = panel.impulses ? panel.impulses->find(src, rate) : nullptr;
        // The test for no channels has to come first, since front() on an empty list is undefined.
        // An empty first channel counts as an empty impulse.
        const bool empty = ir && (ir->empty() || ir->front().empty());
        state = glimmerloom_ui::ir_state_of(true, ir != nullptr, empty, panel.impulses && panel.impulses->failed(src, rate));
    }
    static const std::vector<std::string> none;
    const auto r = glimmerloom_ui::panel(ui, *g, panel.insert, state, panel.recent_impulses ? *panel.recent_impulses : none, panel.tempo);
    // The flags are added to the ones already in the panel, so a change noted there before this
    // call is not lost.
    panel.changed |= r.changed;
    panel.finished |= r.finished;
    if (r.ask_file) panel.ask_impulse = true;
}

}  // namespace fxui
