// The Glimmerloom editor's own controls: glows, shaded discs, spaced text,
// the glowing knob and its row, choice chips, switches, gems, cards and
// the section header, with the arithmetic they rest on.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fx/glimmerloom/chain.hpp"
#include "ui/fx/glimmerloom/editor.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace glimmerloom_ui {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

// Segment counts depend on this pointer: segs_turn asks the zoom-aware helper when it is set and
// falls back to plain arithmetic when it is null. Each thread has its own copy.
thread_local gui::Context* CTX = nullptr;

namespace {
constexpr float GLX_TAU = 6.2831853f;
// Clamping comes before the cast because converting a double outside 0 to 255 to a byte is
// undefined.
std::uint8_t cap255(double v) { return std::uint8_t(std::clamp(v, 0.0, 255.0)); }
}  // namespace

// Moves each channel the share f of its way to 255, so 90 with f 0.45 becomes 164. The result is
// opaque whatever alpha came in.
Rgba lighten(Rgba c, float f) {
    auto ch = [&](std::uint8_t v) { return cap255(std::trunc(double(v) + (255.0 - v) * double(f))); };
    return {ch(c.r), ch(c.g), ch(c.b), 255};
}
// The same blend as lighten, but toward the dark violet 40, 24, 80 and with the alpha kept. A red
// of 200 with f 0.5 becomes 120.
Rgba toward_night(Rgba c, float f) {
    auto ch = [&](std::uint8_t v, double to) { return cap255(std::trunc(double(v) + (to - double(v)) * double(f))); };
    return {ch(c.r, 40), ch(c.g, 24), ch(c.b, 80), c.a};
}
Rgba with_alpha(Rgba c, int alpha) { return {c.r, c.g, c.b, std::uint8_t(std::clamp(alpha, 0, 255))}; }

unsigned segs_turn(unsigned minimum, float radius, float fraction) {
    if (CTX) return zoom::segments(CTX->input().pixels_per_point, minimum, radius, fraction);
    // Without a context, one segment per unit of arc length: radius 20 over a full turn gives 125.
    // The minimum must not exceed 360, or the clamp has crossed bounds.
    const double n = std::trunc(double(radius) * double(GLX_TAU) * double(fraction));
    return unsigned(std::clamp(n, double(minimum), 360.0));
}

namespace {
// A triangle fan: the centre vertex at `at` in `inner`, s + 1 rim vertices in `outer`.
gui::Mesh fan(Vec2 at, std::uint32_t inner, Vec2 centre, float radius, std::uint32_t outer) {
    gui::Mesh m;
    // The floor of 3 holds whatever segs_turn returns, so the division by s below is never by
    // zero.
    const unsigned s = std::max(3u, segs_turn(24, radius, 1.0f));
    m.vertices.reserve(s + 2);
    m.vertices.push_back({at, {}, inner});
    // The loop runs through j == s, which repeats the first rim position. The last triangle can
    // then close the circle without wrapping its index: 24 segments need 26 vertices and 24
    // triangles.
    for (unsigned j = 0; j <= s; ++j) {
        const float a = GLX_TAU * float(j) / float(s);
        m.vertices.push_back({{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)}, {}, outer});
    }
    for (std::uint32_t k = 1; k <= s; ++k) m.add_triangle(0, k, k + 1);
    return m;
}
}  // namespace

gui::Mesh glow_mesh(Rgba colour, Vec2 centre, float radius, float strength) {
    // Written as negated comparisons so that a NaN radius or strength also ends in the empty mesh.
    if (!(radius >= 1.0f) || !(strength > 0.002f)) return {};
    const int a = int(std::trunc(std::clamp(strength, 0.0f, 1.0f) * 255.0f));
    // The rim colour 0 is fully transparent, so the glow fades out evenly from the centre to the
    // radius.
    return fan(centre, gui::premultiplied(with_alpha(colour, a)), centre, radius, 0);
}

void glow(const gui::Painter& p, Rgba colour, Vec2 centre, float radius, float strength) {
    gui::Mesh m = glow_mesh(colour, centre, radius, strength);
    if (!m.vertices.empty()) p.mesh(std::move(m));
}

// The offset is a fraction of the radius and moves only the bright centre vertex, not the rim:
// {-0.25, -0.35} at radius 20 puts it 5 left and 7 up. Keep its length below 1, or triangles reach
// outside the circle. Colours are premultiplied here, so pass them with straight alpha.
void disc(const gui::Painter& p, Rgba centre_colour, Rgba rim, Vec2 centre, float radius, Vec2 offset) {
    p.mesh(fan(centre + offset * radius, gui::premultiplied(centre_colour), centre, radius, gui::premultiplied(rim)));
}

Rect spaced(const gui::Painter& p, gui::Context& ctx, bool centred, std::string_view text, float size, Rgba colour, float x,
            float y, float spacing) {
    // The text is drawn left-aligned in every case, so centring needs the full width, letter
    // spacing included, before x can be shifted by half of it.
    const float w = skin::spaced_width(ctx, text, size, spacing, "glx");
    // The height comes from a fixed sample, so the returned rectangle is equally tall for any
    // text, even an empty one. y is its vertical middle.
    const float h = studio::measure(ctx, "Ag", "glx", size).y;
    if (centred) x -= w / 2;
    const studio::Canvas cv{p, ctx, device::plain_theme()};
    if (!text.empty()) skin::spaced_font(cv, {x, y}, {studio::HAlign::Left, studio::VAlign::Center}, text, "glx", size, spacing,
                                         [colour] { return colour; });
    return {{x, y - h / 2}, {x + w, y + h / 2}};
}

Vec2 glx_text(const gui::Painter& p, gui::Context& ctx, Vec2 at, int h, int v, std::string_view text, float size, Rgba colour) {
    const studio::Canvas cv{p, ctx, device::plain_theme()};
    constexpr studio::HAlign HS[] = {studio::HAlign::Left, studio::HAlign::Center, studio::HAlign::Right};
    constexpr studio::VAlign VS[] = {studio::VAlign::Top, studio::VAlign::Center, studio::VAlign::Bottom};
    // h and v run 0, 1, 2 for left, centre, right and top, centre, bottom. Other numbers are
    // clamped to the nearest end rather than read past the tables.
    return studio::text(cv, at, {HS[std::clamp(h, 0, 2)], VS[std::clamp(v, 0, 2)]}, text, "glx", size, colour);
}

double anim_time(gui::Ui& ui, std::uint64_t key) { return fxui::picture_time(ui, key); }

// ------------------------------------------------------------ arithmetic

std::string short_name(std::string_view name) {
    // At most one prefix is cut, and its trailing space must match too: "LFO 1 Rate" gives "Rate",
    // while "Driver" stays whole.
    for (std::string_view pre : {"Drive ", "Amp ", "Pitch ", "Mod ", "Delay ", "Verb ", "Loop ", "LFO 1 ", "LFO 2 ", "Lo-Fi ", "Odd "})
        if (name.rfind(pre, 0) == 0) return std::string(name.substr(pre.size()));
    return std::string(name);
}

// The inverse of knob_value. The result is not clamped, so a value outside the row's range can
// land outside 0 to 1; callers that draw or drag clamp it themselves.
double knob_position(std::size_t n, float v) {
    const glimmerloom::Param& row = glimmerloom::PARAMS[n];
    // Equal ratios take equal travel: with lo 20 and hi 20000, the value 200 sits at one third.
    // The value is raised to lo first, which keeps zero and negatives out of the logarithm; lo
    // itself must be above zero.
    if (row.log) return std::log(std::max(double(v), double(row.lo)) / row.lo) / std::log(double(row.hi) / row.lo);
    return (double(v) - row.lo) / (double(row.hi) - row.lo);
}

float knob_value(std::size_t n, double position) {
    const glimmerloom::Param& row = glimmerloom::PARAMS[n];
    const double p = std::clamp(position, 0.0, 1.0);
    if (row.log) return float(row.lo * std::pow(double(row.hi) / row.lo, p));
    return float(row.lo + (double(row.hi) - row.lo) * p);
}

// Drags are added in position space, so a logarithmic row moves by ratios. The full range takes
// 190 units, and upward movement, a negative dy, raises the value: 19 up from 0.5 on a linear 0 to
// 1 row gives 0.6, or 0.512 with Shift. The starting position is clamped first, so an out-of-range
// value responds at once.
float dragged(std::size_t n, float v, float dy, bool shift) {
    const double k = shift ? 0.12 : 1.0;
    return knob_value(n, std::clamp(knob_position(n, v), 0.0, 1.0) + k * (double(dy) / -190.0));
}

ChipGrid chip_grid(int first, int end) {
    const int c = end > first ? end - first : 0;
    // An empty or reversed range counts as one chip, so neither the division below nor those in
    // chips_in can meet a zero.
    const int m = std::max(c, 1);
    // Up to nine chips share one row; more are split over two, the first taking the odd one.
    // Eleven give 6 per row and 2 rows.
    const int l = m - (c > 9 ? m / 2 : 0);
    return {l, (m + l - 1) / l};
}

int chip_of(float v, std::size_t n) {
    // At least 1, because count - 1 is unsigned and would wrap round for a row without texts.
    const std::size_t count = std::max<std::size_t>(glimmerloom::PARAMS[n].texts.size(), 1);
    return int(glimmerloom::choice(v, count - 1));
}

float level(const glimmerloom::Status& st, std::string_view node) {
    // The output level stands for any node name not matched below.
    float v = st.output;
    if (node == "IN" || node == "LOOP") v = st.input;
    else if (node == "DRIVE" || node == "AMP") v = st.drive;
    else if (node == "PITCH" || node == "MOD") v = st.modulation;
    else if (node == "DELAY") v = st.delay;
    else if (node == "ODD" || node == "VERB") v = st.reverb;
    // The square root lifts quiet signals: 0.05 shows as about 0.33, and the meter is full from
    // about 0.455 on. Negative input is raised to zero before the root.
    return std::min(std::sqrt(2.2f * std::max(v, 0.0f)), 1.0f);
}

// Accepts plain digits with one optional leading plus. Null, empty text, a lone plus or any other
// character gives 0, and numbers above 10 give 10: "+3" is 3, "12" is 10, "-1" is 0.
int page_from_env(const char* text) {
    if (!text) return 0;
    std::string_view s(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return 0;
    unsigned long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return 0;
        const unsigned d = unsigned(c - '0');
        // Tested before the multiplication, since afterwards the wrapped value could no longer be
        // told from a real one.
        if (v > (~0ull - d) / 10) return 0;  // past 64 bits
        v = v * 10 + d;
    }
    return int(std::min<unsigned long long>(v, 10));
}

// ------------------------------------------------------------ widgets

void knob(gui::Ui& ui, gui::Id id, float& value, std::size_t n, std::string_view label, Rgba accent, Flags& flags,
          float cell_width, float r) {
    if (n >= glimmerloom::PARAM_COUNT) return;
    const glimmerloom::Param& row = glimmerloom::PARAMS[n];
    // The 38 beyond the dial holds the margin above it and the two text lines, centred 16 and 29
    // below 2 * r.
    const gui::Response resp = ui.allocate(id, {cell_width, 2 * r + 38}, gui::Sense::ClickAndDrag);
    gui::Context& ctx = ui.ctx();
    if (resp.dragged) {
        value = dragged(n, value, resp.drag_delta.y, (ctx.input().mods & gui::Shift) != 0);
        flags.changed = true;
    }
    if (resp.double_clicked) {
        // Handled after the drag, so the default wins if both arrive in one frame.
        value = row.def;
        flags.changed = flags.finished = true;
    }
    if (resp.drag_stopped) flags.finished = true;
    const float H = float(std::clamp(knob_position(n, value), 0.0, 1.0));
    // The origin of the lit arc. A linear range that crosses zero starts at its zero, so -12 to 24
    // gives one third; other rows start at the left end.
    const float C = row.lo < 0 && row.hi > 0 && !row.log ? std::clamp(-row.lo / (row.hi - row.lo), 0.0f, 1.0f) : 0.0f;
    const float F = resp.rect.center().x, G = resp.rect.min.y + r + 6;
    const bool active = resp.hovered || resp.dragged;
    const gui::Painter& p = ui.painter();
    // The halo strengthens with the distance from the origin, not with the raw value, so a
    // two-sided knob is dimmest at zero.
    glow(p, accent, {F, G}, 2 * r, 0.06f + 0.16f * std::abs(H - C) + (active ? 0.06f : 0.0f));
    disc(p, {0, 0, 0, 89}, {0, 0, 0, 0}, {F, G + 1.5f}, r + 1, {});
    const float k = active ? 0.12f : 0.05f;
    const Rgba body{cap255(std::trunc(68 + 187 * k)), cap255(std::trunc(56 + 199 * k)), cap255(std::trunc(112 + 143 * k)), 255};
    disc(p, body, {20, 15, 40, 255}, {F, G}, r, {-0.25f, -0.35f});
    p.circle_stroke({F, G}, r, {1.0f, {255, 255, 255, 25}});
    // Maps 0 to 1 onto a 270 degree sweep. With y growing downward it starts at the lower left,
    // passes the top at 0.5 and ends at the lower right. The pointer angle further down uses the
    // same two constants, so change them together.
    auto arc = [&](float t0, float t1, unsigned segs) {
        std::vector<Vec2> pts;
        pts.reserve(segs + 1);
        for (unsigned j = 0; j <= segs; ++j) {
            const float t = t0 + (t1 - t0) * float(j) / float(segs);
            const float a = 2.3561945f + 4.712389f * t;
            pts.push_back({F + (r + 5) * std::cos(a), G + (r + 5) * std::sin(a)});
        }
        return pts;
    };
    p.polyline(arc(0, 1, std::max(2u, segs_turn(2, r + 5, 0.75f))), {2.4f, {255, 255, 255, 20}});
    if (std::abs(H - C) > 0.002f) {
        const auto pts = arc(std::min(C, H), std::max(C, H), std::max(2u, segs_turn(2, r + 5, 0.75f * std::abs(H - C))));
        p.polyline(pts, {7.0f, with_alpha(accent, 40)});
        p.polyline(pts, {2.4f, accent});
    }
    const float a = 2.3561945f + 4.712389f * H;
    const Vec2 tip{F + (r - 5.5f) * std::cos(a), G + (r - 5.5f) * std::sin(a)};
    p.line({F + 0.25f * r * std::cos(a), G + 0.25f * r * std::sin(a)}, tip, {1.2f, {238, 232, 255, 89}});
    glow(p, accent, tip, 6, 0.8f);
    p.circle_filled(tip, 2, {255, 255, 255, 255});
    glow(p, accent, {F + (r + 5) * std::cos(a), G + (r + 5) * std::sin(a)}, 5, 0.7f);
    std::string upper(label);
    // The unsigned char cast matters: toupper is undefined for negative values, which bytes of
    // non-ASCII text can be where char is signed.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    spaced(p, ctx, true, upper, 8.5f, active ? BRIGHT : SOFT, F, resp.rect.min.y + 2 * r + 16, 1.2f);
    const std::string shown = glimmerloom::show(n, value);
    glx_text(p, ctx, {F, resp.rect.min.y + 2 * r + 29}, 1, 1, shown, 10.0f, active ? accent : DIM);
    if (resp.hovered || resp.dragged) ctx.set_cursor(gui::Cursor::Hand);
    ctx.hover_text(resp, std::string(label) + ": " + shown + "  \u00B7  double-click resets, Shift drags fine");
}

void knobs(gui::Ui& ui, std::uint64_t key, EditorValues& values, std::initializer_list<std::size_t> list, Rgba accent,
           bool full_names, float radius, Flags& flags, std::string_view tag, float min_column) {
    // Columns share the width evenly but never shrink below the dial plus 22 or min_column, so a
    // long list in a narrow panel can run wider than the space available.
    const float col = std::max({ui.available().x / float(std::max<std::size_t>(list.size(), 1)), 2 * radius + 22, min_column});
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 0;
        for (std::size_t n : list) {
            const std::string label = full_names ? glimmerloom::PARAMS[n].name : short_name(glimmerloom::PARAMS[n].name);
            knob(row, device::key(key, tag, std::uint64_t(n)), values[n], n, label, accent, flags, col, radius);
        }
    });
}

void chips_in(gui::Ui& ui, std::uint64_t key, EditorValues& values, std::size_t n, Rgba accent, Flags& flags, int first, int end,
              float width) {
    const std::size_t texts = glimmerloom::PARAMS[n].texts.size();
    const int cur = chip_of(values[n], n);
    const ChipGrid g = chip_grid(first, end);
    const Rect area = ui.allocate_space({width, float(g.rows) * 24 + float(g.rows - 1) * 6});
    // Gaps of 6 are taken out before sharing: 330 wide with 6 per row leaves 50 for each chip.
    const float wc = (width - float(g.per_row - 1) * 6) / float(g.per_row);
    const gui::Painter& p = ui.painter();
    for (int k = first; k < end; ++k) {
        // The slot stays blank when there is no text for it; the grid is sized from first and end
        // alone.
        if (std::size_t(k) >= texts) continue;
        const int col = (k - first) % g.per_row, row = (k - first) / g.per_row;
        const Rect r = Rect::from_size({area.min.x + float(col) * (wc + 6), area.min.y + float(row) * 30}, {wc, 24});
        const gui::Response resp = ui.interact(device::key(key, "glxc", std::uint64_t(n), std::uint64_t(k)), r, gui::Sense::Click);
        const bool sel = k == cur;
        if (sel) {
            glow(p, accent, r.center(), 26.4f, 0.16f);
            p.rect_filled(r, pill_ends(24), with_alpha(toward_night(accent, 0.45f), 140));
            p.rect_stroke(r, pill_ends(24), {1.2f, with_alpha(accent, 229)});
        } else {
            p.rect_filled(r, pill_ends(24), {255, 255, 255, std::uint8_t(resp.hovered ? 17 : 8)});
            p.rect_stroke(r, pill_ends(24), {1.0f, {255, 255, 255, 25}});
        }
        // a name wider than a narrow chip ends in an ellipsis rather than spilling over
        const std::string text = studio::fit(ui.ctx(), glimmerloom::PARAMS[n].texts[std::size_t(k)], "glx", 10.5f, wc - 8);
        glx_text(p, ui.ctx(), r.center(), 1, 1, text, 10.5f,
                 sel ? Rgba{255, 255, 255, 255} : resp.hovered ? BRIGHT : SOFT);
        if (resp.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
        if (text != glimmerloom::PARAMS[n].texts[std::size_t(k)]) ui.ctx().hover_text(resp, glimmerloom::PARAMS[n].texts[std::size_t(k)]);
        // A click on the chip already selected is ignored, so it reports no finished edit.
        if (resp.clicked && !sel) {
            values[n] = float(k);
            flags.finished = true;
        }
    }
}

namespace {
// The pill of a switch or gem: true when clicked.
bool pill(gui::Ui& ui, gui::Id id, bool on, std::string_view label, Rgba accent) {
    gui::Context& ctx = ui.ctx();
    const float lw = studio::measure(ctx, label, "glx", 10.5f).x;
    const gui::Response r = ui.allocate(id, {lw + 40, 20}, gui::Sense::Click);
    const gui::Painter& p = ui.painter();
    const float left = r.rect.min.x, cy = r.rect.center().y;
    const Rect pill{{left, cy - 7}, {left + 28, cy + 7}};
    if (on) {
        p.rect_filled(pill, pill_ends(14), with_alpha(accent, 76));
        p.rect_stroke(pill, pill_ends(14), {1.0f, with_alpha(accent, 216)});
        glow(p, accent, {left + 21, cy}, 12, 0.6f);
    } else {
        p.rect_filled(pill, pill_ends(14), {255, 255, 255, 15});
        p.rect_stroke(pill, pill_ends(14), {1.0f, {255, 255, 255, 40}});
    }
    p.circle_filled({on ? left + 21 : left + 7, cy}, 4.6f, on ? lighten(accent, 0.45f) : Rgba{90, 82, 120, 255});
    glx_text(p, ctx, {left + 35, cy}, 0, 1, label, 10.5f, on || r.hovered ? BRIGHT : SOFT);
    if (r.hovered) ctx.set_cursor(gui::Cursor::Hand);
    return r.clicked;
}
}  // namespace

void switch_in(gui::Ui& ui, std::uint64_t key, EditorValues& values, std::size_t n, std::string_view label, Rgba accent,
               Flags& flags) {
    const bool on = glimmerloom::is_on(values[n]);
    if (pill(ui, device::key(key, "glxg", std::uint64_t(n)), on, label, accent)) {
        // Writes exactly 0 or 1, and reports through switched, not through changed or finished.
        values[n] = on ? 0.0f : 1.0f;
        flags.switched = true;
    }
}

// Flips the caller's flag itself and returns true only in the frame of the click; no Flags are
// touched, so passing the change on is up to the caller.
bool gem(gui::Ui& ui, gui::Id id, bool& on, std::string_view text, Rgba accent) {
    if (!pill(ui, id, on, text, accent)) return false;
    on = !on;
    return true;
}

void section_header(gui::Ui& ui, std::string_view title, Rgba accent, const std::function<void(gui::Ui&)>& right) {
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 0;
        const Rect lamp = row.allocate_space({12, 18});
        glow(row.painter(), accent, lamp.center(), 9, 0.55f);
        row.painter().circle_filled(lamp.center(), 2.6f, lighten(accent, 0.4f));
        std::string upper(title);
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        const Rect t = spaced(row.painter(), row.ctx(), false, upper, 10.5f, BRIGHT, row.cursor().x + 2, lamp.center().y, 2.4f);
        // spaced only paints, so the room is claimed here: 2 for the inset before the title and 12
        // as a gap after it.
        row.allocate_space({t.width() + 14, 18});
        if (right) row.right_to_left([&](gui::Ui& r) { right(r); });
    });
}

void card_background(const gui::Painter& p, const Rect& R, Rgba accent) {
    p.rect_filled({{R.min.x, R.min.y + 3}, {R.max.x, R.max.y + 3}}, gui::Corners::same(16), {0, 0, 0, 45});
    p.rect_filled(R, gui::Corners::same(16), {60, 44, 112, 56});
    // The two bands overlap, so the top 22 are tinted twice and the next 18 once, a stepped sheen.
    // Both are cut to the card's height.
    for (float band : {40.0f, 22.0f})
        p.rect_filled({R.min, {R.max.x, R.min.y + std::min(band, R.height())}}, {16, 16, 0, 0}, with_alpha(accent, 5));
    p.rect_stroke(R, gui::Corners::same(16), {1.0f, with_alpha(lighten(accent, 0.5f), 40)});
    p.line({R.min.x + 18, R.min.y + 0.5f}, {R.max.x - 18, R.min.y + 0.5f}, {1.0f, {255, 255, 255, 35}});
}

Rect card(gui::Ui& ui, std::string_view key, Rgba accent, float width, float height, const std::function<void(gui::Ui&)>& content) {
    // the content is recorded first and painted over the background, which needs its size
    gui::RecordingSink rec;
    const Vec2 at = ui.cursor();
    gui::Style style = ui.style();
    style.spacing = {8, 8};
    // The inner area is given at least 4000 of height so content can run past the requested one;
    // its painter writes to the recording, not to the screen. The content function must not be
    // empty, since calling an empty std::function throws.
    gui::Ui inner(ui.ctx(), ui.painter().to(rec), {{at.x + 16, at.y + 12}, {at.x + width - 16, at.y + std::max(height, 4000.0f)}},
                  ui.id().with(key), style);
    content(inner);
    const Rect used = inner.min_rect();
    // The card grows to the lowest content plus a margin of 12: with height 100 and content ending
    // 130 below the top, it becomes 142. Without content the requested height stands.
    const float h = std::max(height, used.empty() ? 0.0f : used.max.y - at.y + 12);
    const Rect R{at, {at.x + width, at.y + h}};
    card_background(ui.painter(), R, accent);
    ui.painter().replay(rec);
    // The outer layout advances only now, when the final height is known.
    ui.allocate_space(R.size());
    return R;
}

}  // namespace glimmerloom_ui
