/*
 * Draws the front panel of a hardware synth and turns pointer input on it into parameter edits
 * through `Host`. `show` keeps the zoom and scroll state, handles zooming and calls `draw`, which
 * paints from the chassis upward, lays the controls out in panel units and passes them one at a
 * time to `control`. `St` carries what must outlive a frame (last edit, drag remainder, held
 * button, group choices): `show` copies it out of the context, lends it to the calls below and
 * stores it back before returning. `Out` tells the caller what the frame's input did. Controls run
 * before the two popups, because a control asks for a popup by filling a `Menu` slot that the
 * popup code reads later in the same frame.
 */
#include "ui/kit/hwpanel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/text.hpp"
#include "ui/gui/text.hpp"
#include "ui/studio.hpp"

namespace hwpanel {

// The panel's width in a window of its own, in points.
constexpr float OWN_WINDOW_WIDTH = 1240;

namespace {

constexpr float PI = 3.14159265358979f;

// Screen y grows downward, so growing angles turn clockwise from the right: 135 degrees is lower
// left, 270 is straight up and 405 is lower right, which is the sweep of a knob.
float rad(float degrees) { return degrees * PI / 180.0f; }

// c × k on every channel, alpha included, rounded and held at 255.
Rgba times(Rgba c, float k) {
    // Alpha is scaled along with the colour, as premultiplied colours need: an opaque colour times
    // 0.4 has alpha 102. Only the upper end is held, so `k` must not be negative.
    auto ch = [k](std::uint8_t v) { return std::uint8_t(std::min(255.0f, std::round(float(v) * k))); };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}
// c × k on every channel as `times` does, then opaque.
Rgba solid(Rgba c, float k) {
    Rgba out = times(c, k);
    out.a = 255;
    return out;
}
// c × k on the colour only, opaque, rounded toward zero: the panel body's
// factors.
Rgba opaque(Rgba c, float k) {
    // Flooring gives other bytes than `times` does: 101 × 0.75 is 75 here and 76 there. A factor
    // above 1 saturates, so 200 × 1.4 gives 255.
    auto ch = [k](std::uint8_t v) { return std::uint8_t(std::min(255.0f, std::floor(float(v) * k))); };
    return {ch(c.r), ch(c.g), ch(c.b), 255};
}

gui::Rect box(const Gfx& g, float x0, float y0, float x1, float y1) { return {g.at(x0, y0), g.at(x1, y1)}; }
// A corner radius of `r` screen points as the rectangle shape takes it:
// whole points, none below 0, at most 255.
float whole_radius(float r) { return std::clamp(std::floor(r), 0.0f, 255.0f); }
// The radius is floored after scaling, so a radius of 3 at scale 1.25 (3.75) still draws as 3, and
// corners grow in whole steps as the panel is zoomed.
gui::Corners corners(float r) { return gui::Corners::same(whole_radius(r)); }

// A colour whose bytes are already premultiplied, packed as meshes carry it:
// the display's faint light has colour bytes above its alpha, which no
// straight-alpha colour gives.
std::uint32_t packed(Rgba c) {
    // Red sits in the lowest byte and alpha in the highest: {56, 56, 56, 10} packs to 0x0A383838.
    return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 | std::uint32_t(c.a) << 24;
}

// Panel colours are premultiplied as written (a dimmed colour is every byte
// scaled, a highlight may have colour bytes above its alpha): discs and lines
// drawn in them as they are.
void disc(const gui::Painter& p, Vec2 c, float r, Rgba colour) { p.circle_filled_premultiplied(c, r, packed(colour)); }
// The end points and `width` are already in the painter's points; callers multiply by the panel
// scale themselves.
void stroke(const gui::Painter& p, Vec2 a, Vec2 b, float width, Rgba colour) {
    p.polyline_premultiplied({a, b}, width, packed(colour));
}

// The variable's presence is what counts, not its value, and it is looked up at each call.
bool hidenames() { return std::getenv("TDL_HIDENAMES") != nullptr; }

// The selection of group `name`, 0 when none was made.
std::uint64_t selected(const St& st, const std::string& name) {
    // The stored index is returned as it is, even if the group now has fewer members, so the
    // callers hold it to the last member before indexing with it.
    for (const auto& [n, i] : st.groups)
        if (n == name) return i;
    return 0;
}

std::string upper(std::string s) {
    // The cast to unsigned char is required: `toupper` is undefined for negative values, which
    // bytes above 127 are where char is signed. Work is done byte by byte.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// For edits made in one step, such as a click or a double click. These report `done` alone, while
// a drag reports `changed` as it moves and `done` on release. Recording `st.last` makes the
// display show the edit for a while.
void set_value(Host& host, St& st, Out& out, const std::string& key, std::int32_t v, double time) {
    host.set(key, v);
    st.last = std::pair{key, time};
    out.done = true;
}

// A stepper's list of every value, open under the panel's id.
struct Menu {
    // An empty key means that nothing is open; closing a popup means assigning `Menu{}` to its
    // slot.
    std::string key;
    gui::Rect near;      // the button it opened from, the panel layer's points
    bool fresh = false;  // opened in this frame: the popup layer is still to open it
};

}  // namespace

// The painter's clip lies on the far side of its transform, so both corners go back through the
// inverse. The result can be intersected with rectangles given in the layer's own points, as
// `area` does for pointer targets.
gui::Rect layer_clip(const gui::Ui& ui) {
    const gui::Transform& t = ui.painter().transform();
    const gui::Rect c = ui.painter().clip();
    return {t.invert(c.min), t.invert(c.max)};
}

// Reads a pinch and a Ctrl + wheel turn over `view` and combines them into one factor, with the
// pointer's place in the layer's points. A missing pointer, an empty view or a pointer outside it
// returns before any factor is set.
ZoomGesture zoom_gesture(gui::Ui& ui, gui::Id view_id, const gui::Rect& view) {
    gui::Context& ctx = ui.ctx();
    const gui::Input& in = ctx.input();
    ZoomGesture g;
    if (!in.pointer || view.empty()) return g;
    g.at = ui.painter().transform().invert(*in.pointer);
    if (g.at.x < view.min.x || g.at.x > view.max.x || g.at.y < view.min.y || g.at.y > view.max.y) return g;
    // The horizontal zoom is used unless it is exactly 1, and then the vertical one is.
    g.factor = in.zoom.x != 1 ? in.zoom.x : in.zoom.y;
    // A pointer that is blocked here still gets the pinch factor; what is skipped is the claim on
    // the wheel and the wheel's share of the zoom.
    if (ctx.blocks(*in.pointer)) return g;
    ctx.claim_zoom_wheel(view_id);
    // A turn on either wheel axis enters this branch, but only the vertical amount feeds the
    // factor. The claim above comes before the question whether another view has the wheel.
    if ((in.mods & gui::Ctrl) && (in.wheel.x != 0 || in.wheel.y != 0) && !ctx.zoom_wheel_elsewhere(view_id)) {
        g.factor *= float(zoom::wheel_factor(double(in.wheel.y * gui::Context::WHEEL_STEP)));
        // The wheel is cleared once it has been used, so that whatever reads the input later in
        // the frame, such as the panel's own scroll area, does not scroll by the same turn. It
        // must come after the factor is computed.
        ctx.input_to_take().wheel = {};
    }
    return g;
}

// ------------------------------------------------------------ geometry

Vec2 footprint(const Control& c) {
    // Sizes in panel units, which the layout uses for spacing and the drawing methods for their
    // offsets. The per-row terms have to match those methods: options are 15 apart and group
    // members 38, so a `Choice` of 4 options is 4 × 15 + 16 = 76 high. Changing a spacing in one
    // place shifts drawings against their slots.
    const float n = float(c.options.size());
    switch (c.kind) {
        case Kind::Knob:
        case Kind::DualKnob: return {58, 64};
        case Kind::BigKnob:
        case Kind::RedKnob:
        case Kind::Rotary: return {74, 80};
        case Kind::Stepper: return {86, 50};
        case Kind::Choice: return {84, n * 15 + 16};
        case Kind::Fader: return {42, 118};
        case Kind::Gap: return {c.width, 10};
        case Kind::Group: return {50, float(c.members.size()) * 38};
        case Kind::HwRound: return {70, 70};
        case Kind::HwEncoder: return c.flag ? Vec2{74, 80} : Vec2{58, 64};
        case Kind::Cycle: return {96, n * 15 + 40};
        case Kind::Nudge: return {50, 40};
        case Kind::Leds: return {n * 26, 30};
        default: return {60, 40};  // Switch, Edit, HwButton, Pick, Page
    }
}

// Fills the placeholders in a control's key from the groups' current choices. With a variable `v`
// of text "a~b" and index 1, "{v}" becomes "a~b", "{v#}" becomes "1", "{v.0}" becomes "a" and
// "{v.1}" becomes "b". A placeholder that no variable matches stays in the key as written.
std::string resolve(const std::string& key, const std::vector<GroupVar>& vars) {
    if (key.find('{') == std::string::npos) return key;
    std::string out = key;
    // The search resumes behind the inserted text, so a replacement that contains its own
    // placeholder cannot loop for ever.
    auto replace = [&](const std::string& from, const std::string& to) {
        for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
            out.replace(at, from.size(), to);
    };
    // Variables are applied in order on the same string, so text put in by one variable can still
    // be expanded by a later one.
    for (const GroupVar& v : vars) {
        replace("{" + v.name + "}", v.text);
        replace("{" + v.name + "#}", std::to_string(v.index));
        std::size_t start = 0;
        for (std::size_t k = 0;; ++k) {
            const std::size_t end = v.text.find('~', start);
            // When no further "~" is found the length is npos, which makes `substr` take the rest.
            // An empty text still yields one piece, number 0, which is empty.
            replace("{" + v.name + "." + std::to_string(k) + "}", v.text.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return out;
}

// Spreads rows of controls over `r` with equal gaps, leaving `top` free above, and returns the
// upper left corner of each control. The pointers refer into `rows`, so the caller must keep
// `rows` alive and unchanged while using the result.
std::vector<std::pair<Vec2, const Control*>> place(const gui::Rect& r, const std::vector<std::vector<Control>>& rows,
                                                   float top) {
    std::vector<float> heights;
    float sum = 0;
    for (const auto& row : rows) {
        float h = 0;
        for (const Control& c : row) h = std::max(h, footprint(c).y);
        heights.push_back(h);
        sum += h;
    }
    // One more gap than rows, so there is space above the first and below the last, and no
    // division by zero for an empty list. A height of 150 with `top` 26 and a single row 64 high
    // leaves 54, hence two gaps of 27. Rows too tall for the space get a gap of 0 and run past the
    // bottom.
    const float g = std::max((r.max.y - 6 - (r.min.y + top) - sum) / float(rows.size() + 1), 0.0f);
    float y = r.min.y + top + g;
    std::vector<std::pair<Vec2, const Control*>> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        float widths = 0;
        for (const Control& c : rows[i]) widths += footprint(c).x;
        // The same scheme across, with 8 units kept free at both sides: two knobs 58 wide in a
        // width of 192 leave 60, so three gaps of 20, and they start at 28 and 106.
        const float d = std::max((r.max.x - 8 - (r.min.x + 8) - widths) / float(rows[i].size() + 1), 0.0f);
        float x = r.min.x + 8 + d;
        for (const Control& c : rows[i]) {
            const Vec2 f = footprint(c);
            // Controls lower than the row's tallest are centred on its height.
            out.push_back({{x, y + (heights[i] - f.y) * 0.5f}, &c});
            x += f.x + d;
        }
        y += heights[i] + g;
    }
    return out;
}

// The 0.01 of slack keeps a zoom that is nearly on a step from landing on that same step again.
// From 1.3, down gives 1.25 and up gives 1.5; from 1.25, up gives 1.5. Below the first step the
// answer is 1 and above the last it is 4.
float zoom_step(float zoom, int dir) {
    static constexpr float STEPS[] = {1, 1.25f, 1.5f, 2, 2.5f, 3, 4};
    if (dir < 0) {
        float best = 1;
        for (float s : STEPS)
            if (s < zoom - 0.01f) best = s;
        return best;
    }
    for (float s : STEPS)
        if (s > zoom + 0.01f) return s;
    return 4;
}

// Steps to the option `dir` places on, wrapping at both ends. A value that is not among the
// options goes to the first one whichever way it is stepped, and an empty list gives the value
// back.
std::int32_t cycle(const std::vector<Option>& options, std::int32_t value, int dir) {
    if (options.empty()) return value;
    const auto n = std::int64_t(options.size());
    // C++ keeps the sign in a remainder, hence the added `n`: with 3 options, stepping back from
    // index 0 gives ((-1 % 3) + 3) % 3 = 2.
    for (std::int64_t i = 0; i < n; ++i)
        if (options[std::size_t(i)].value == value) return options[std::size_t(((i + dir) % n + n) % n)].value;
    return options[0].value;
}

// Three characters for the seven-segment display: the value when there is one, otherwise the last
// three digits found in the program's text. 7 gives "  7", 1234 gives "234", "PROGRAM 001" gives
// "001", and text without digits gives three blanks.
std::string digits_text(std::optional<std::int32_t> value, const std::string& program) {
    std::string t;
    if (value) {
        t = std::to_string(*value);
    } else {
        // Walking from the end and inserting at the front keeps the digits in reading order; other
        // characters between them are skipped.
        for (auto it = program.rbegin(); it != program.rend() && t.size() < 3; ++it)
            if (*it >= '0' && *it <= '9') t.insert(t.begin(), *it);
    }
    if (t.size() > 3) t = t.substr(t.size() - 3);
    return std::string(3 - t.size(), ' ') + t;
}

// One bit per bar, in the order `seg_display` draws them: bit 0 top, 1 upper right, 2 lower right,
// 3 bottom, 4 lower left, 5 upper left, 6 middle. '1' is 6, that is 2 + 4, the two bars on the
// right. Characters without a shape give 0, a digit with no bar lit.
std::uint8_t segments(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    switch (c) {
        case '-': return 64;
        case '0': return 63;
        case '1': return 6;
        case '2': return 91;
        case '3': return 79;
        case '4': return 102;
        case '5': return 109;
        case '6': return 125;
        case '7': return 7;
        case '8': return 127;
        case '9': return 111;
        case 'A': return 119;
        case 'B': return 124;
        case 'C': return 57;
        case 'D': return 94;
        case 'E': return 121;
        case 'F': return 113;
        case 'L': return 56;
        case 'P': return 115;
        case 'U': return 62;
        default: return 0;
    }
}

// ------------------------------------------------------------ painting toolbox

void Gfx::vgrad(const gui::Painter& p, const gui::Rect& r, Rgba top, Rgba bottom) {
    // Two triangles whose upper corners carry `top` and lower corners `bottom`, so the colour runs
    // evenly between them. Both colours are taken as premultiplied, which makes {0, 0, 0, 0} a
    // clean fade to nothing. The corners are square, whatever shape lies beneath.
    gui::Mesh m;
    const std::uint32_t a = packed(top), b = packed(bottom);
    m.vertices = {{r.min, {}, a}, {{r.max.x, r.min.y}, {}, a}, {r.max, {}, b}, {{r.min.x, r.max.y}, {}, b}};
    m.indices = {0, 1, 2, 0, 2, 3};
    p.mesh(std::move(m));
}

// `colour` read as straight alpha, or as bytes already premultiplied.
static void text_in(const Gfx& g, std::string_view s, float size, Rgba colour, Vec2 at, Anchor a, const char* family,
                    bool premultiplied) {
    // Fonts come from the context, so without one no text is drawn.
    if (s.empty() || !g.ctx) return;
    const float ppp = g.ctx->input().pixels_per_point;
    const float zoom = g.painter.transform().scale;
    // Text is laid out at its final pixel size and its measure divided back to points for
    // anchoring. At 2 pixels per point and a layer zoom of 1.5, size 10 is laid out at 30, and a
    // result 90 wide counts as 30 points. Laying out in points and stretching afterwards would
    // blur the glyphs when zoomed.
    auto galley = g.ctx->fonts().layout(s, family, std::max(size, 1.0f) * ppp * zoom);
    const Vec2 dim = galley->size * (1.0f / (ppp * zoom));
    Vec2 top_left = at;
    switch (a) {
        case Anchor::CentreTop: top_left = {at.x - dim.x / 2, at.y}; break;
        case Anchor::LeftTop: break;
        case Anchor::LeftCentre: top_left = {at.x, at.y - dim.y / 2}; break;
        case Anchor::CentreCentre: top_left = {at.x - dim.x / 2, at.y - dim.y / 2}; break;
        case Anchor::RightCentre: top_left = {at.x - dim.x, at.y - dim.y / 2}; break;
    }
    // `packed` hands the bytes over as they are; the other branch takes the colour as straight
    // alpha. Mixing the two up would change the look of dimmed labels.
    if (premultiplied) gui::paint_galley_premultiplied(g.painter, top_left, *galley, packed(colour), ppp);
    else gui::paint_galley(g.painter, top_left, *galley, colour, ppp);
}

void text(const Gfx& g, std::string_view s, float size, Rgba colour, Vec2 at, Anchor a, const char* family) {
    text_in(g, s, size, colour, at, a, family, false);
}

// A panel colour's text (premultiplied, as a dimmed label is).
static void pm_text(const Gfx& g, std::string_view s, float size, Rgba colour, Vec2 at, Anchor a) {
    text_in(g, s, size, colour, at, a, "proportional", true);
}

// Takes panel units, unlike `button`. The layers go down in order: halo when lit, dark ring, lens,
// then a small highlight towards the upper left, where the panel's light comes from.
void led(const Gfx& g, const Face& f, bool lit, float x, float y) {
    const Vec2 c = g.at(x, y);
    const float s = g.scale;
    const Vec2 hi{c.x - 0.9f * s, c.y - 0.9f * s};
    if (lit) {
        // Scaling every byte by 0.22 dims the lamp's colour and its coverage together, which is
        // right for a premultiplied disc.
        disc(g.painter, c, 7 * s, times(f.led_on, 0.22f));
        g.painter.circle_filled(c, 4 * s, {20, 18, 16, 255});
        g.painter.circle_filled(c, 3.2f * s, f.led_on);
        disc(g.painter, hi, 1.2f * s, {213, 213, 213, 170});
    } else {
        g.painter.circle_filled(c, 4 * s, {20, 18, 16, 255});
        g.painter.circle_filled(c, 3.2f * s, f.led_off);
        disc(g.painter, hi, 1.0f * s, {110, 110, 110, 40});
    }
}

namespace {

// A picture over the square of half side `half` around `c`, turned by `degrees`.
void sprite(const gui::Painter& p, gui::TextureId tex, Vec2 c, float half, float degrees, Rgba tint) {
    // Unturned pictures take the plain image path; only turned ones need a mesh of their own.
    if (std::fabs(degrees) < 0.01f) {
        p.image(tex, {{c.x - half, c.y - half}, {c.x + half, c.y + half}}, tint);
        return;
    }
    const float a = rad(degrees), cs = std::cos(a), sn = std::sin(a);
    auto corner = [&](float dx, float dy) { return Vec2{c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs}; };
    // The mesh wants premultiplied vertex colours, while `image` above is given the same tint as
    // it stands.
    const std::uint32_t col = gui::premultiplied(tint);
    gui::Mesh m;
    m.texture = tex;
    m.vertices = {{corner(-half, -half), {0, 0}, col}, {corner(half, -half), {1, 0}, col},
                  {corner(half, half), {1, 1}, col}, {corner(-half, half), {0, 1}, col}};
    m.indices = {0, 1, 2, 0, 2, 3};
    p.mesh(std::move(m));
}

// A null result is normal: a face without a skin, or a panel without a context, is drawn from
// plain shapes instead, and callers test for it.
std::shared_ptr<const Skin> skin_of(const Gfx& g, const Face& f) {
    if (!f.skin || !g.ctx) return nullptr;
    return skin(*g.ctx, *f.skin);
}

}  // namespace

// Draws a knob pointing at `degrees`, either from the skin's pictures or from shapes. Centre and
// radius are in panel units. When `present` is false the knob is shown dimmed, as its parameter
// does not exist.
void knob_angle(const Gfx& g, const Face& f, std::pair<Rgba, Rgba> colours, bool present, float cx, float cy,
                float radius, float degrees) {
    const Vec2 c = g.at(cx, cy);
    const float s = g.scale, k = f.knob_size, R = radius;
    if (const auto sk = skin_of(g, f)) {
        std::pair<gui::TextureId, gui::TextureId> pair{sk->knob, sk->pointer};
        // The red pictures are chosen by colour, not by kind: a strong red with little green, such
        // as the {150, 18, 16} that `knob_control` passes for a `RedKnob`. For the small set, at
        // `knob_size` 1 a radius of 17 is below 21 and takes it, and a radius of 24 does not.
        if (colours.first.r > 100 && colours.first.g < 60 && sk->red) pair = *sk->red;
        else if (sk->small && 21 * k > R) pair = *sk->small;
        const float half = R * sk->sprite_scale * s;
        sprite(g.painter, pair.first, c, half, 0, {255, 255, 255, 255});
        // The pointer picture is unturned at 270 degrees, straight up, so the turn is measured
        // from there. The knob's body stays still, which keeps its painted light in place.
        sprite(g.painter, pair.second, c, half, degrees - 270, {255, 255, 255, 255});
        if (!present) g.painter.circle_filled(c, R * s, {0, 0, 0, 90});
        return;
    }
    // `C` is already in screen points while `R` is still in panel units; that is why the lines
    // below multiply `R` by `s` but not `C`.
    const float C = (R - 3.2f) * s;
    g.painter.circle_filled({c.x + 2 * s, c.y + 3.2f * s}, 1.02f * R * s, {0, 0, 0, 70});
    g.painter.circle_filled({c.x + s, c.y + 1.8f * s}, R * s, {0, 0, 0, 110});
    g.painter.circle_filled(c, R * s, f.cap);
    // The 36 ridges turn with the knob, but their brightness depends on the angle to a fixed light
    // at 225 degrees, the upper left. The shading therefore stays put while the ridges move
    // through it.
    for (int i = 0; i < 36; ++i) {
        const float a = rad(degrees + 10.0f * float(i));
        const float t = (0.5f + 0.5f * std::cos(a - rad(225))) * 0.6f;
        auto up = [&](std::uint8_t v) {
            // A ridge facing the light goes 0.6 of the way to 2.4 times the cap's colour: a
            // channel of 50 heads for 120 and ends near 92. On the far side `t` is 0 and the cap's
            // own colour remains.
            const float hi = std::min(2.4f * float(v), 255.0f);
            return std::uint8_t(float(v) + (hi - float(v)) * t);
        };
        const Rgba col{up(f.cap.r), up(f.cap.g), up(f.cap.b), 255};
        g.painter.line({c.x + std::cos(a) * (R - 2.4f) * s, c.y + std::sin(a) * (R - 2.4f) * s},
                       {c.x + std::cos(a) * (R - 0.4f) * s, c.y + std::sin(a) * (R - 0.4f) * s}, {0.9f * s, col});
    }
    g.painter.circle_filled(c, C + 0.8f * s, {0, 0, 0, 120});
    // Eight discs, shrinking from `C` to 0.45 `C` and sliding towards the upper left, blend from
    // the first colour to the second and together read as a rounded surface.
    for (int i = 0; i < 8; ++i) {
        const float t = float(i) / 7.0f;
        auto mix = [&](std::uint8_t a, std::uint8_t b) { return std::uint8_t(float(a) + t * (float(b) - float(a))); };
        const Rgba col{mix(colours.first.r, colours.second.r), mix(colours.first.g, colours.second.g),
                       mix(colours.first.b, colours.second.b), 255};
        g.painter.circle_filled({c.x - 0.2f * C * t, c.y - 0.26f * C * t}, C * (1 - 0.55f * t), col);
    }
    // The perceived brightness of the cap's lighter colour: bright caps get a stronger gloss,
    // since a faint white would not show on them.
    const float lum = (0.3f * colours.second.r + 0.59f * colours.second.g + 0.11f * colours.second.b) / 255.0f;
    std::vector<Vec2> ellipse;
    for (int i = 0; i < 20; ++i) {
        const float a = 2 * PI * float(i) / 20.0f;
        ellipse.push_back({c.x - 0.32f * C + std::cos(a) * 0.34f * C, c.y - 0.42f * C + std::sin(a) * 0.18f * C});
    }
    g.painter.convex(ellipse, {255, 255, 255, std::uint8_t(lum > 0.6f ? 90 : 45)});
    const float a = rad(degrees);
    const Rgba ptr = present ? f.pointer : times(f.pointer, 0.4f);
    stroke(g.painter, {c.x + std::cos(a) * 0.15f * C, c.y + std::sin(a) * 0.15f * C},
           {c.x + std::cos(a) * (R - 1) * s, c.y + std::sin(a) * (R - 1) * s}, 2.4f * s, ptr);
    disc(g.painter, {c.x + std::cos(a) * 0.8f * C, c.y + std::sin(a) * 0.8f * C}, 1.6f * s, ptr);
}

// `cx` and `cy` are in the painter's points, so callers pass them through `g.at` first; `led` and
// `screw` take panel units instead. Pressed wins over hovered where both are true.
void button(const Gfx& g, const Face& f, bool lit, bool pressed, bool hovered, bool with_led, float cx, float cy) {
    const float s = g.scale;
    const Vec2 c{cx, cy};
    if (const auto sk = skin_of(g, f)) {
        // Half the side of the key's picture, which is square; skins with narrow keys use 13 in
        // place of 14.
        const float half = sk->sprite_scale * sk->key_scale * (sk->narrow_keys ? 13.0f : 14.0f) * s;
        // At rest the picture is tinted slightly darker, so that hovering can brighten it by
        // dropping the tint.
        const Rgba tint = hovered && !pressed ? Rgba{255, 255, 255, 255} : Rgba{238, 238, 238, 255};
        sprite(g.painter, pressed ? sk->key_down : sk->key, c, half, 0, tint);
        if (with_led) {
            const float k = sk->key_scale;
            const Vec2 l{cx + 19 * k * s, cy - 9 * k * s};
            const Rgba body = lit ? f.led_on : f.led_off;
            if (lit) disc(g.painter, l, 7 * s, times(f.led_on, 0.22f));
            g.painter.circle_filled(l, 4 * s, {20, 18, 16, 255});
            g.painter.circle_filled(l, 3.2f * s, body);
            disc(g.painter, {l.x - 0.9f * s, l.y - 0.9f * s}, 1.1f * s, lit ? Rgba{213, 213, 213, 170} : Rgba{110, 110, 110, 40});
        }
        return;
    }
    Rgba body = f.button;
    if (pressed) body = solid(body, 0.8f);
    else if (hovered) body = solid(body, 1.15f);
    const gui::Rect r{{cx - 14 * s, cy - 7 * s}, {cx + 14 * s, cy + 7 * s}};
    const auto round = corners(3 * s);
    // The flat style carries a round lamp in its middle and ends here; the shaded style below has
    // a bar for a lamp.
    if (f.button_alt) {
        g.painter.rect_filled({{r.min.x + 0.8f * s, r.min.y + 1.8f * s}, {r.max.x + 0.8f * s, r.max.y + 1.8f * s}}, round,
                              {0, 0, 0, 130});
        g.painter.rect_filled(r, round, body);
        g.painter.rect_stroke_premultiplied(r, round, 0.7f * s, packed(times(body, 0.7f)));
        if (with_led) {
            if (lit) disc(g.painter, c, 7 * s, times(f.led_on, 0.3f));
            g.painter.circle_filled(c, 2.6f * s, lit ? f.led_on : f.led_off);
        }
        return;
    }
    g.painter.rect_filled({{r.min.x + 0.8f * s, r.min.y + 1.8f * s}, {r.max.x + 0.8f * s, r.max.y + 1.8f * s}}, round,
                          {0, 0, 0, 140});
    // `times` scales alpha too, so the lower edge of an opaque button has alpha 204 and lets a
    // little of the shadow drawn before it through.
    Gfx::vgrad(g.painter, r, times(body, 1.2f), times(body, 0.8f));
    g.painter.line({r.min.x + 2 * s, r.min.y + 1.2f * s}, {r.max.x - 2 * s, r.min.y + 1.2f * s},
                   {0.8f * s, {255, 255, 255, std::uint8_t(pressed ? 20 : 60)}});
    g.painter.rect_stroke(r, round, {0.7f * s, opaque(body, 0.5f)});
    if (with_led) {
        const gui::Rect l{{cx - 6 * s, cy - 2 * s}, {cx + 6 * s, cy + 2 * s}};
        if (lit)
            g.painter.rect_filled_premultiplied({{l.min.x - s, l.min.y - s}, {l.max.x + s, l.max.y + s}}, {},
                                                packed(times(f.led_on, 0.3f)));
        g.painter.rect_filled(l, {}, lit ? f.led_on : f.led_off);
    }
}

// Drawn from the bottom up: a shadow set low, the head, a lighter disc moved to the upper left,
// then the crossed slots.
void screw(const Gfx& g, Rgba colour, float x, float y) {
    const float s = g.scale, r = 4.2f * s;
    const Vec2 c = g.at(x, y);
    g.painter.circle_filled({c.x + 0.4f * s, c.y + 0.8f * s}, r, {0, 0, 0, 120});
    g.painter.circle_filled(c, r, opaque(colour, 0.75f));
    g.painter.circle_filled({c.x - 0.8f * s, c.y - 0.8f * s}, 0.7f * r, opaque(colour, 1.1f));
    g.painter.line({c.x - 0.6f * r, c.y}, {c.x + 0.6f * r, c.y}, {s, {0, 0, 0, 150}});
    g.painter.line({c.x, c.y - 0.6f * r}, {c.x, c.y + 0.6f * r}, {s, {0, 0, 0, 150}});
}

// A disc of light that is strongest in the middle and fades to nothing at `radius`. It is a fan of
// triangles, and the fade comes from blending between the vertex colours.
void Deco::glow(Rgba colour, float cx, float cy, float radius, float strength) const {
    const float ppp = ctx ? ctx->input().pixels_per_point : 1.0f;
    const int n = int(zoom::segments(ppp, 24, radius * scale, 1.0f));
    // `strength` is limited to 0 to 1 and scales the colour's own alpha, so a colour that is
    // already translucent glows less.
    const auto a = std::uint8_t(std::min(255.0f, std::floor(std::clamp(strength, 0.0f, 1.0f) * float(colour.a))));
    gui::Mesh m;
    m.vertices.push_back({at(cx, cy), {}, gui::premultiplied({colour.r, colour.g, colour.b, a})});
    // `n` + 1 points are placed on the rim, the last on top of the first. The triangles can then
    // use `k` and `k + 1` throughout without wrapping the index.
    for (int i = 0; i <= n; ++i) {
        const float t = 2 * PI * float(i) / float(n);
        m.vertices.push_back({at(cx + std::cos(t) * radius, cy + std::sin(t) * radius), {}, 0});
    }
    for (int k = 1; k <= n; ++k) m.add_triangle(0, std::uint32_t(k), std::uint32_t(k + 1));
    painter.mesh(std::move(m));
}

// Draws a ring segment between two angles given in radians, 0 pointing up and growing clockwise,
// which differs from the degrees used for knobs. `colour_at` receives the fraction of the way
// along the arc, 0 to 1, and not the angle.
void Deco::arc(const std::function<Rgba(float)>& colour_at, float cx, float cy, float radius, float width, float start,
               float end) const {
    const float r1 = radius - width / 2, r2 = radius + width / 2;
    const float ppp = ctx ? ctx->input().pixels_per_point : 1.0f;
    const int n = int(zoom::segments(ppp, 8, r2 * scale, (end - start) / (2 * PI)));
    gui::Mesh m;
    for (int i = 0; i <= n; ++i) {
        const float t = float(i) / float(n), a = start + (end - start) * t;
        const std::uint32_t col = gui::premultiplied(colour_at(t));
        // Vertices go in pairs, the inner one at 2k and the outer at 2k + 1. The two triangles
        // below join pair `k` to the next pair, and this order must stay for them to meet.
        m.vertices.push_back({at(cx + r1 * std::sin(a), cy - r1 * std::cos(a)), {}, col});
        m.vertices.push_back({at(cx + r2 * std::sin(a), cy - r2 * std::cos(a)), {}, col});
    }
    for (int k = 0; k < n; ++k) {
        const auto c = std::uint32_t(2 * k);
        m.add_triangle(c, c + 1, c + 3);
        m.add_triangle(c, c + 3, c + 2);
    }
    painter.mesh(std::move(m));
}

// Repaints a piece of the panel's surface. The texture is sampled by the rectangle's place on the
// whole panel, so 100 to 200 on a panel 1000 wide uses 0.1 to 0.2 of the picture, and neighbouring
// pieces continue each other.
void Deco::paint(const gui::Rect& r, Rgba tint) const {
    const gui::Rect screen{at(r.min.x, r.min.y), at(r.max.x, r.max.y)};
    if (face && face->skin && ctx) {
        const auto sk = skin(*ctx, *face->skin);
        painter.image(sk->paint, screen, tint,
                      {{r.min.x / size.x, r.min.y / size.y}, {r.max.x / size.x, r.max.y / size.y}});
    } else {
        painter.rect_filled(screen, {}, tint);
    }
}

// Pictures are loaded on first use and kept in the context's texture store under a prefixed name.
// A name that gives no picture draws nothing and is tried again at the next call.
void Deco::picture(const std::string& name, const gui::Rect& r, const gui::Rect& uv, Rgba tint) const {
    if (!ctx) return;
    gui::TextureId id = ctx->textures().id("hwpanel/deco/" + name);
    if (!id) {
        auto p = hwpanel::picture(name);
        if (!p) return;
        // a decoration's uv may run past the picture: it goes on mirrored, without seams
        id = ctx->textures().set("hwpanel/deco/" + name, p->width, p->height, std::move(p->pixels), true, gui::Wrap::Mirror);
    }
    painter.image(id, {at(r.min.x, r.min.y), at(r.max.x, r.max.y)}, tint, uv);
}

// ------------------------------------------------------------ input

void turn(gui::Ui& ui, const gui::Response& r, St& st, Host& host, const std::string& key, const PVal& p, float length,
          double time, Out& out) {
    // `st.acc` holds the part of a step left over from the drag so far, and the panel has one for
    // all controls. Without this reset, a remainder from the previous drag would move the next
    // control early.
    if (r.drag_started) st.acc = 0;
    if (r.dragged) {
        // A drag of `length` points upward covers the whole range; sideways movement counts for
        // 0.3 of that. Range 0 to 127 with `length` 160: 16 points up give 12.7, so 12 steps are
        // applied and 0.7 waits. A range of one value counts as 1 here, and the clamp below then
        // holds the value.
        const float span = float(std::max(p.max - p.min, 1));
        float d = (r.drag_delta.x * 0.3f - r.drag_delta.y) / std::max(length, 40.0f) * span;
        if (ui.ctx().input().mods & gui::Shift) d *= 0.2f;
        st.acc += d;
        // Truncation goes towards zero, so both directions need a full step before the value
        // moves. The whole part is taken off even when the value is already at its end, so turning
        // back responds without first undoing the overshoot.
        const float whole = std::trunc(st.acc);
        if (whole != 0) {
            st.acc -= whole;
            const std::int32_t next = std::clamp(std::int32_t(std::int64_t(p.value) + std::int64_t(whole)), p.min, p.max);
            if (next != p.value) {
                host.set(key, next);
                out.changed = true;
            }
        }
        // Refreshed on every dragged frame, even when the value did not move, so the display keeps
        // showing the parameter for as long as the knob is being dragged.
        st.last = std::pair{key, time};
    }
    // Reported for any drag that ends, including one that changed nothing.
    if (r.drag_stopped) out.done = true;
    if (r.double_clicked) set_value(host, st, out, key, p.base, time);
    if (r.hovered) {
        // Read again because `p` was taken before this frame's edit and would make the hover text
        // lag behind the knob.
        const auto now = host.param(key);
        ui.ctx().hover_text(r, host.name(key) + ": " + host.text(key, now ? now->value : p.value));
    }
}

namespace {

// Pointer targets are cut to the visible part of the layer, so a control scrolled out of view
// cannot be hit through whatever is shown there.
gui::Response area(gui::Ui& ui, gui::Id id, const gui::Rect& r, gui::Sense sense) {
    return ui.interact(id, r.intersect(layer_clip(ui)), sense);
}

// The value's place in its range, 0 to 1. A missing parameter gives 0, and a range of one value
// divides by 1 and also gives 0.
float fraction(const std::optional<PVal>& p) {
    if (!p) return 0;
    return std::clamp(float(p->value - p->min) / float(std::max(p->max - p->min, 1)), 0.0f, 1.0f);
}

// The knob kinds: scale, knob, label, and the drag.
void knob_control(gui::Ui& ui, const Gfx& g, gui::Id cid, St& st, const Face& f, Host& host, const std::string& key,
                  const std::string& alt, Vec2 pos, double time, const Control& c, Out& out) {
    // With Alt held, a dual knob shows and edits its second parameter. This is decided anew in
    // each frame, so pressing Alt in the middle of a drag moves the rest of that drag to the other
    // one.
    const bool alt_held = c.kind == Kind::DualKnob && !alt.empty() && (ui.ctx().input().mods & gui::Alt);
    const std::string& editing = alt_held ? alt : key;
    const auto p = host.param(editing);
    const float k = f.knob_size;
    const bool big = c.kind != Kind::Knob && c.kind != Kind::DualKnob;
    const float R = (big ? 24.0f : 17.0f) * k;
    const Vec2 fp = footprint(c);
    const float cx = pos.x + fp.x / 2, cy = pos.y + R + 5;
    const float s = g.scale;
    const Rgba dim = times(f.label, 0.4f);
    // A collar takes the place of the scale dots. A `Rotary` without a collar gets no dots either,
    // since it has a lamp for each value.
    if (f.collar) {
        g.painter.circle_filled(g.at(cx, cy), (1.32f * R + 4) * s, *f.collar);
        g.painter.circle_stroke_premultiplied(g.at(cx, cy), (1.32f * R + 4) * s, 0.8f * s, packed(times(*f.collar, 0.75f)));
    } else if (c.kind != Kind::Rotary) {
        for (int i = 0; i <= 10; ++i) {
            const float a = rad(135.0f + 27.0f * float(i));
            // Eleven dots 27 degrees apart run from 135 to 405. The two ends are larger, and so is
            // the middle one if the parameter is centred, which marks its neutral place at 270.
            const bool large = i == 0 || i == 10 || (i == 5 && p && p->centred);
            disc(g.painter, g.at(cx + std::cos(a) * (1.06f * R + 5), cy + std::sin(a) * (1.06f * R + 5)),
                 (large ? 1.3f : 0.9f) * s, p ? f.scale_dot : times(f.scale_dot, 0.4f));
        }
    }
    const auto colours = c.kind == Kind::RedKnob ? std::pair<Rgba, Rgba>{{150, 18, 16, 255}, {250, 70, 50, 255}}
                                                 : std::pair<Rgba, Rgba>{f.knob_cap, f.knob_pointer};
    // The range is spread over 270 degrees, so half way points straight up: 135 + 135 = 270. A
    // missing parameter rests at the lower left.
    knob_angle(g, f, colours, p.has_value(), cx, cy, R, 135.0f + 270.0f * fraction(p));
    const float label_px = std::max(8.5f * f.label_size * s, 4.0f);
    if (c.kind == Kind::Rotary && p) {
        for (std::int32_t v = p->min; v <= p->max; ++v) {
            // The guard avoids dividing by zero: the lamp of a one-value range is placed in the
            // middle of the sweep.
            const float t = p->max == p->min ? 0.5f : float(v - p->min) / float(p->max - p->min);
            const float a = rad(135.0f + 270.0f * t);
            const bool on = v == p->value;
            g.painter.circle_filled(g.at(cx + std::cos(a) * (1.08f * R + 5), cy + std::sin(a) * (1.08f * R + 5)), 2.4f * s,
                                    on ? f.led_on : f.led_off);
            const Vec2 at = g.at(cx + std::cos(a) * (1.16f * R + 13), cy + std::sin(a) * (1.16f * R + 13));
            // Labels run away from the knob: on the right they start at their point, on the left
            // they end there, and near the top or bottom they are centred on it.
            const Anchor an = std::cos(a) > 0.3f ? Anchor::LeftCentre : std::cos(a) < -0.3f ? Anchor::RightCentre
                                                                                             : Anchor::CentreCentre;
            pm_text(g, host.text(key, v), std::max(7.5f * s, 4.0f), on ? f.label : times(f.label, 0.6f), at, an);
        }
    }
    if (c.kind == Kind::DualKnob) {
        pm_text(g, c.label, label_px, alt_held ? times(f.label, 0.55f) : (p ? f.label : dim), g.at(cx, cy + 1.12f * R + 6),
                Anchor::CentreTop);
        pm_text(g, c.alt_label, label_px, alt_held ? f.label : times(f.label, 0.55f), g.at(cx, cy + 1.12f * R + 15.5f),
                Anchor::CentreTop);
    } else {
        pm_text(g, c.label, label_px, p ? f.label : dim, g.at(cx, cy + 1.12f * R + 7), Anchor::CentreTop);
    }
    // The pointer target is a square around the knob with 3 points to spare on each side. That
    // margin does not grow with the scale.
    const float side = 2 * R * s + 6;
    const Vec2 centre = g.at(cx, cy);
    const gui::Response r =
        area(ui, cid, {{centre.x - side / 2, centre.y - side / 2}, {centre.x + side / 2, centre.y + side / 2}},
             gui::Sense::ClickAndDrag);
    // Everything up to here is also done for a missing parameter, so the knob appears dimmed and
    // keeps its place but cannot be edited.
    if (!p) return;
    turn(ui, r, st, host, editing, *p, 160, time, out);
    // Made after `turn`, so the longer text with both parameters comes from values read after this
    // frame's edit. If the other parameter is missing, its name stands alone.
    if (c.kind == Kind::DualKnob && r.hovered && !alt.empty()) {
        const std::string& other = alt_held ? key : alt;
        const auto q = host.param(other);
        // the option key is named as this system's keyboards print it: Alt
        std::string tip = host.name(editing) + ": " + host.text(editing, host.param(editing).value_or(*p).value) +
                          "\nAlt-drag: " + host.name(other) + " " + (q ? host.text(other, q->value) : std::string());
        ui.ctx().hover_text(r, tip);
    }
}

// A control at its place on the panel, over one frame: what the drawing of
// each kind shares.
struct PlacedControl {
    // The control's id is made from its place: whole x in the upper 32 bits, whole y in the lower.
    // It stays the same from frame to frame while the layout does, but two controls on the same
    // whole point would share one id, and moving a control gives it a new one.
    PlacedControl(gui::Ui& ui_, const Gfx& g_, gui::Id id_, St& st_, const Face& f_, Host& host_, const std::vector<GroupVar>& groups,
                  Vec2 pos_, double time_, const Control& c_, Out& out_)
        : ui(ui_),
          g(g_),
          id(id_),
          st(st_),
          f(f_),
          host(host_),
          pos(pos_),
          time(time_),
          c(c_),
          out(out_),
          fp(footprint(c)),
          cid(id.with((std::uint64_t(std::uint32_t(std::int32_t(pos.x))) << 32) | std::uint32_t(std::int32_t(pos.y)))),
          key(resolve(c.key, groups)),
          s(g.scale),
          cx(pos.x + fp.x / 2),
          label_px(std::max(8.5f * f.label_size * s, 4.0f)),
          down(ui.ctx().input().down[0]) {}

    // a push button at panel point (bx, by), its area `w` × 18 units
    gui::Response push(gui::Id bid, float bx, float by, bool lit, bool with_led, bool held = false, float w = 32) const {
        // The key looks pressed while the pointer is on it with the main button down; `held` keeps
        // it down even when the pointer has left. The target is in panel units until `g.at`, while
        // `button` needs the converted centre.
        const gui::Rect r{g.at(bx - w / 2, by - 9), g.at(bx + w / 2, by + 9)};
        const gui::Response resp = area(ui, bid, r, gui::Sense::Click);
        const Vec2 at = g.at(bx, by);
        button(g, f, lit, held || (resp.hovered && down), resp.hovered, with_led, at.x, at.y);
        return resp;
    }
    void caption(float y) const { text(g, c.label, label_px, f.label, g.at(cx, y), Anchor::CentreTop); }

    void draw_fader() const;
    void draw_on_off() const;
    void draw_stepper() const;
    void draw_choice() const;
    void draw_cycle() const;
    void draw_nudge() const;
    void draw_leds() const;
    void draw_group() const;
    void draw_edit() const;
    void draw_hardware_button() const;
    void draw_hardware_encoder() const;
    void draw_pick() const;
    void draw_page() const;

    // Members are initialised in the order they are declared here: `cid` needs `id` and `pos`,
    // `cx` needs `fp`, and `label_px` needs `f` and `s`. Moving a declaration can make another one
    // read a member that is not set yet. The references must outlive the object, which `control`
    // ensures by using it within one call.
    gui::Ui& ui;
    const Gfx& g;
    const gui::Id id;
    St& st;
    const Face& f;
    Host& host;
    const Vec2 pos;
    const double time;
    const Control& c;
    Out& out;
    const Vec2 fp;
    const gui::Id cid;
    const std::string key;
    const float s, cx, label_px;
    const bool down;  // the main button is held
};

// A fader: its slot, scale and cap; the cap drags.
void PlacedControl::draw_fader() const {
    const auto p = host.param(key);
    // With a footprint 118 high the slot is 118 - 22 - 6 = 90 long; the 22 below it are for the
    // label.
    const float top = pos.y + 6, bottom = pos.y + fp.y - 22, length = bottom - top;
    g.painter.rect_filled(box(g, cx - 3, top, cx + 3, bottom), corners(2 * s), {6, 6, 8, 255});
    g.painter.rect_stroke_premultiplied(box(g, cx - 3, top, cx + 3, bottom), corners(2 * s), 0.6f * s,
                                        packed({104, 104, 104, 35}));
    for (int i = 0; i <= 10; ++i) {
        const float y = top + length * float(i) / 10.0f;
        g.painter.line(g.at(cx - 13, y), g.at(cx - 7, y), {(i % 5 == 0 ? 1.1f : 0.7f) * s, f.scale_dot});
    }
    // The largest value is at the top. A missing parameter leaves the cap at the bottom.
    const float capy = bottom - length * fraction(p);
    const auto sk = skin_of(g, f);
    // A skin may come without a fader picture, and then the cap is drawn from shapes.
    if (sk && sk->fader) {
        sprite(g.painter, *sk->fader, g.at(cx, capy), 11 * sk->sprite_scale * s, 0, {255, 255, 255, 255});
    } else {
        const gui::Rect cap = box(g, cx - 11, capy - 8, cx + 11, capy + 8);
        g.painter.rect_filled({{cap.min.x + 1.2f * s, cap.min.y + 2.4f * s}, {cap.max.x + 1.2f * s, cap.max.y + 2.4f * s}},
                              corners(2 * s), {0, 0, 0, 120});
        Gfx::vgrad(g.painter, {cap.min, {cap.max.x, cap.center().y}}, times(f.knob_pointer, 1.05f), f.knob_cap);
        Gfx::vgrad(g.painter, {{cap.min.x, cap.center().y}, cap.max}, f.knob_cap, times(f.knob_pointer, 0.8f));
        g.painter.rect_stroke(cap, corners(2 * s), {0.6f * s, {0, 0, 0, 160}});
        g.painter.line(g.at(cx - 10, capy), g.at(cx + 10, capy), {1.8f * s, f.pointer});
    }
    pm_text(g, c.label, label_px, f.label, g.at(cx, bottom + 6), Anchor::CentreTop);
    // The target is the cap at its current place, so pressing on the empty slot does not make the
    // value jump.
    const gui::Response r = area(ui, cid, box(g, cx - 14, capy - 8, cx + 14, capy + 8), gui::Sense::ClickAndDrag);
    // The slot's length on screen is given as the drag's full range, which makes the cap keep pace
    // with the pointer. `turn` uses at least 40 points, so on a very small panel the cap moves
    // more slowly.
    if (p) turn(ui, r, st, host, key, *p, length * s, time, out);
}

// A switch: a lit button that turns the setting on and off.
void PlacedControl::draw_on_off() const {
    const auto p = host.param(key);
    const gui::Response r = push(cid, cx, pos.y + 12, p && p->value > p->min, true);
    caption(pos.y + 22);
    // Any value above the minimum counts as on. Switching on gives the minimum plus 1, so a
    // parameter of 0 to 127 that stood at 64 goes to 0 on one click and to 1 on the next. The
    // limit at the maximum covers a range of one value.
    if (r.clicked && p) set_value(host, st, out, key, p->value > p->min ? p->min : std::min(p->min + 1, p->max), time);
}

// A stepper: the value in a window over a button that steps it; a right-click lists them all.
void PlacedControl::draw_stepper() const {
    const auto p = host.param(key);
    const gui::Rect win = box(g, pos.x + 4, pos.y + 2, pos.x + fp.x - 4, pos.y + 18);
    g.painter.rect_filled({{win.min.x - s, win.min.y - s}, {win.max.x + s, win.max.y + s}}, corners(2 * s),
                          {10, 10, 12, 255});
    g.painter.rect_filled_premultiplied(win, corners(2 * s), packed(times(f.screen, 0.92f)));
    std::string shown = p ? host.text(key, p->value) : std::string();
    // The cut is by characters, so that a long value stays within the window.
    shown = text::first_chars(shown, 12);
    text(g, shown, std::max(8.5f * s, 4.0f), f.screen_text, win.center(), Anchor::CentreCentre);
    const auto sk = skin_of(g, f);
    // A skin's key can be taller than the drawn button, so the button's centre moves down by that
    // key's size to stay clear of the window. Without a skin `b` is 0 and the centre is 30 units
    // down.
    const float b = sk ? sk->key_scale * sk->sprite_scale * 0.8f * (sk->narrow_keys ? 13.0f : 14.0f) : 0.0f;
    const float by = std::max(pos.y + 30, pos.y + 20.5f + b);
    const gui::Rect br{g.at(cx - 15, by - 8), g.at(cx + 15, by + 8)};
    const gui::Response r = area(ui, cid, br, gui::Sense::Click);
    const Vec2 bc = g.at(cx, by);
    button(g, f, false, r.hovered && down, r.hovered, false, bc.x, bc.y);
    caption(by + 9);
    // The window has an id of its own, because it reacts to hovering separately from the button
    // below it.
    const gui::Response tip = area(ui, cid.with("tip"), win, gui::Sense::Hover);
    if (p) {
        if (tip.hovered)
            ui.ctx().hover_text(tip, host.name(key) + ": " + host.text(key, p->value) +
                                         ". Click for the next, right-click for all");
        // After the maximum comes the minimum again; this goes through the numbers of the range
        // and needs no option list.
        if (r.clicked) set_value(host, st, out, key, p->value >= p->max ? p->min : p->value + 1, time);
        // The slot belongs to the panel's id and not to this control's, so a panel has one such
        // menu at a time. `stepper_menu` reads it after the controls have been drawn.
        if (r.secondary_clicked) ui.ctx().data<Menu>(id.with("menu")) = Menu{key, br, true};
    }
}

// A choice: one lamp and label for each option.
void PlacedControl::draw_choice() const {
    const auto p = host.param(key);
    text(g, c.label, label_px, f.title, g.at(pos.x + 6, pos.y), Anchor::LeftTop);
    for (std::size_t i = 0; i < c.options.size(); ++i) {
        const float y = pos.y + 22 + 15 * float(i);
        const gui::Response r =
            area(ui, cid.with(std::uint64_t(i)), box(g, pos.x + 2, y - 7, pos.x + fp.x, y + 7), gui::Sense::Click);
        // A value that matches none of the options leaves all the lamps dark.
        const bool on = p && p->value == c.options[i].value;
        led(g, f, on, pos.x + 10, y);
        pm_text(g, c.options[i].label, label_px, on || r.hovered ? f.label : times(f.label, 0.72f), g.at(pos.x + 18, y),
                Anchor::LeftCentre);
        // Clicking the option that is already set is ignored, so no edit is reported for it.
        if (r.clicked && p && !on) set_value(host, st, out, key, c.options[i].value, time);
    }
}

// A cycle: the options in a column of lamps over a button that steps through them.
void PlacedControl::draw_cycle() const {
    const auto p = host.param(key);
    const float n = float(c.options.size());
    for (std::size_t i = 0; i < c.options.size(); ++i) {
        const float y = pos.y + 8 + 15 * float(i);
        const bool on = p && p->value == c.options[i].value;
        pm_text(g, c.options[i].label, std::max(8 * f.label_size * s, 4.0f), on ? f.label : times(f.label, 0.75f),
                g.at(pos.x + 62, y), Anchor::RightCentre);
        led(g, f, on, pos.x + 70, y);
    }
    // The button follows the last option, so with 3 options it sits 59 units down. This offset and
    // the 40 spare units in the footprint belong together.
    const float by = pos.y + 15 * n + 14;
    const gui::Response r = push(cid, pos.x + 70, by, false, false);
    if (!c.label.empty()) text(g, c.label, label_px, f.label, g.at(pos.x + 70, by + 10), Anchor::CentreTop);
    if (p) {
        // A left click steps forward and a right click back, both wrapping. If the value is none
        // of the options, either click goes to the first.
        if (r.clicked) set_value(host, st, out, key, cycle(c.options, p->value, 1), time);
        if (r.secondary_clicked) set_value(host, st, out, key, cycle(c.options, p->value, -1), time);
        if (r.hovered)
            ui.ctx().hover_text(r, host.name(key) + ": " + host.text(key, p->value) +
                                       ". Click for the next, right-click for the previous");
    }
}

// A nudge: a button that moves the setting by a fixed step.
void PlacedControl::draw_nudge() const {
    const auto p = host.param(key);
    const gui::Response r = push(cid, cx, pos.y + 12, false, false);
    caption(pos.y + 22);
    if (r.clicked && p) {
        // `c.aux` is the step and may be negative. At the end of the range the clamp gives back
        // the current value, and then no edit is reported.
        const std::int32_t next = std::clamp(p->value + c.aux, p->min, p->max);
        if (next != p->value) set_value(host, st, out, key, next, time);
    }
}

// A row of lamps showing the setting.
void PlacedControl::draw_leds() const {
    // For showing only: it takes no pointer input, so the setting has to be changed by another
    // control.
    const auto p = host.param(key);
    for (std::size_t i = 0; i < c.options.size(); ++i) {
        const float x = pos.x + 13 + 26 * float(i);
        text(g, c.options[i].label, std::max(7.5f * f.label_size * s, 4.0f), f.label, g.at(x, pos.y + 6),
             Anchor::CentreCentre);
        led(g, f, p && p->value == c.options[i].value, x, pos.y + 20);
    }
}

// A group: the buttons that pick which of its members the panel shows.
void PlacedControl::draw_group() const {
    if (c.members.empty()) return;
    // Held to the last member, as the remembered choice may come from a longer list. The empty
    // case has to return first, since size - 1 would wrap around.
    const std::uint64_t sel = std::min<std::uint64_t>(selected(st, c.label), c.members.size() - 1);
    for (std::size_t i = 0; i < c.members.size(); ++i) {
        const float y = pos.y + 19 + 38 * float(i);
        // a member's button takes the pointer over 30 × 18 units
        const gui::Response r = push(cid.with(std::uint64_t(i)), pos.x + 18, y, false, false, false, 30);
        led(g, f, i == sel, pos.x + 40, y);
        text(g, c.members[i].label, label_px, f.label, g.at(pos.x + 48, y), Anchor::LeftCentre);
        if (r.clicked) {
            // A group gets an entry at its first click; until then it counts as showing member 0.
            // `sel` was read before the click and `draw` has already worked out the keys, so the
            // lamps and the other controls follow in the next frame.
            auto it = std::find_if(st.groups.begin(), st.groups.end(), [&](const auto& e) { return e.first == c.label; });
            if (it == st.groups.end()) st.groups.push_back({c.label, i});
            else it->second = i;
        }
    }
}

// An edit button: opens the window of every setting of its key.
void PlacedControl::draw_edit() const {
    const gui::Response r = push(cid, cx, pos.y + 12, false, false);
    caption(pos.y + 22);
    if (r.hovered) ui.ctx().hover_text(r, "Edit: every " + key + " setting");
    if (r.clicked) {
        // A click with this key already in the slot empties it, and another key's button takes the
        // slot over. The slot is separate from the stepper's, so either can be asked for on its
        // own.
        auto& open = ui.ctx().data<Menu>(id.with("edit"));
        open = open.key == key ? Menu{} : Menu{key, r.rect, true};
    }
}

// One of the synth's own buttons, square or round, held while pressed.
void PlacedControl::draw_hardware_button() const {
    // `st.held` is a flag and the button's number, so the key that was pressed stays down while
    // the pointer wanders off it.
    const bool held = st.held.first && st.held.second == c.aux;
    gui::Response r;
    if (c.kind == Kind::HwButton) {
        r = push(cid, cx, pos.y + 12, false, false, held);
        if (c.led >= 0) led(g, f, host.led(unsigned(c.led)), cx + 22, pos.y + 4);
        // A "|" in the label puts the two halves to the left and right of the button in place of a
        // caption below it.
        if (const auto bar = c.label.find('|'); bar != std::string::npos) {
            text(g, c.label.substr(0, bar), label_px, f.label, g.at(cx - 20, pos.y + 12), Anchor::RightCentre);
            text(g, c.label.substr(bar + 1), label_px, f.label, g.at(cx + 20, pos.y + 12), Anchor::LeftCentre);
        } else {
            caption(pos.y + 22);
        }
    } else {
        // The radius is at least 26, so a face with small knobs does not shrink this button.
        const float Q = 26 * std::max(f.knob_size, 1.0f), cy = pos.y + fp.y / 2;
        r = area(ui, cid, box(g, cx - Q, cy - Q, cx + Q, cy + Q), gui::Sense::Click);
        const bool pressed = held || (r.hovered && down);
        const Vec2 c0 = g.at(cx, cy);
        const auto sk = skin_of(g, f);
        if (sk && sk->play) {
            // the look's own key picture, sunk and shaded while pressed
            const Vec2 at{c0.x, c0.y + (pressed ? 0.8f * s : 0.0f)};
            sprite(g.painter, *sk->play, at, 1.45f * Q * s, 0,
                   pressed ? Rgba{205, 205, 205, 255} : Rgba{255, 255, 255, 255});
        } else {
            g.painter.circle_filled({c0.x + 2 * s, c0.y + 3.5f * s}, Q * s, {0, 0, 0, 110});
            g.painter.circle_filled(c0, Q * s, {40, 8, 6, 255});
            const Rgba hi = pressed ? Rgba{210, 40, 30, 255} : Rgba{255, 80, 60, 255};
            const Rgba lo = pressed ? Rgba{140, 14, 12, 255} : Rgba{170, 18, 14, 255};
            // As with the knob's cap, shrinking discs that drift to the upper left give a domed
            // look, here from dark to bright red.
            for (int i = 0; i < 8; ++i) {
                const float t = float(i) / 7.0f;
                auto mix = [&](std::uint8_t a, std::uint8_t b) { return std::uint8_t(float(a) + t * (float(b) - float(a))); };
                g.painter.circle_filled({c0.x - 0.25f * Q * s * t, c0.y - 0.3f * Q * s * t}, Q * s * (0.92f - 0.5f * t),
                                        {mix(lo.r, hi.r), mix(lo.g, hi.g), mix(lo.b, hi.b), 255});
            }
        }
        if (c.led >= 0) led(g, f, host.led(unsigned(c.led)), cx + 0.95f * Q + 6, cy + 0.85f * Q);
        text(g, c.label, label_px, f.label, g.at(cx, cy + 1.25f * Q + 6), Anchor::CentreTop);
    }
    // The press is sent once, and just for one button at a time. The release is not sent here:
    // `draw` sends it when the main button comes up, wherever the pointer is by then.
    if (r.pressed && !st.held.first) {
        host.hw_button(c.aux, 1);
        st.held = {1, c.aux};
    }
    if (r.hovered) {
        std::string shown = c.label;
        // The search goes on 3 characters later, the length of " / ", so "A|B" becomes "A / B" and
        // the inserted text is not searched again.
        for (std::size_t at = shown.find('|'); at != std::string::npos; at = shown.find('|', at + 3))
            shown.replace(at, 1, " / ");
        ui.ctx().hover_text(r, "The synth's own " + shown + " button");
    }
}

// The synth's own encoder: a drag turns it by steps.
void PlacedControl::draw_hardware_encoder() const {
    const float R = (c.flag ? 24.0f : 17.0f) * f.knob_size, cy = pos.y + R + 5;
    // An encoder has no value to read back, so its position is kept in `st`, found by its number
    // and started at 0. It runs without limits.
    auto it = std::find_if(st.encoders.begin(), st.encoders.end(), [&](const auto& e) { return e.first == c.aux; });
    if (it == st.encoders.end()) {
        st.encoders.push_back({c.aux, 0.0f});
        // `push_back` may move the list's storage, so the iterator has to be taken again.
        it = st.encoders.end() - 1;
    }
    const gui::Response r = area(ui, cid, box(g, cx - R, cy - R, cx + R, cy + R), gui::Sense::ClickAndDrag);
    if (r.dragged) {
        const float before = it->second;
        // Seven points of upward drag make one step, and sideways movement counts for 0.3 of that.
        it->second += (r.drag_delta.x * 0.3f - r.drag_delta.y) / 7.0f;
        // Comparing the two floors sends a step when a whole number is crossed and keeps the rest:
        // 0.8 to 1.1 sends 1, and 0.1 to -0.2 sends -1. Small movements therefore add up and are
        // not lost.
        const auto steps = std::int32_t(std::floor(it->second) - std::floor(before));
        if (steps != 0) host.hw_encoder(c.aux, steps);
    }
    // The drawn knob turns 15 degrees per step, starting from straight up. The remainder keeps the
    // angle within one turn.
    knob_angle(g, f, {f.knob_cap, f.knob_pointer}, true, cx, cy, R, std::fmod(it->second * 15.0f + 270.0f, 360.0f));
    text(g, c.label, label_px, f.label, g.at(cx, cy + 1.12f * R + 7), Anchor::CentreTop);
    if (r.hovered) ui.ctx().hover_text(r, "The synth's own " + c.label + " encoder: drag to turn");
}

// A program button of the group of eight shown.
void PlacedControl::draw_pick() const {
    const gui::Response r = push(cid, cx, pos.y + 12, false, false);
    caption(pos.y + 22);
    // `c.aux` counts from 0 while the hover text counts from 1.
    if (r.clicked) out.pick = c.aux;
    if (r.hovered) ui.ctx().hover_text(r, "Program " + std::to_string(c.aux + 1) + " of this group of eight");
}

// A button that moves the programs shown by a page.
void PlacedControl::draw_page() const {
    const gui::Response r = push(cid, cx, pos.y + 12, false, false);
    caption(pos.y + 22);
    if (r.clicked) out.page = c.aux;
    // The sign gives the direction and the text shows the amount without it: -8 reads "Back 8
    // programs".
    if (r.hovered)
        ui.ctx().hover_text(r, (c.aux < 0 ? "Back " + std::to_string(-c.aux) : "On " + std::to_string(c.aux)) + " programs");
}

}  // namespace


void control(gui::Ui& ui, const Gfx& g, gui::Id id, St& st, const Face& f, Host& host,
             const std::vector<GroupVar>& groups, Vec2 pos, double time, const Control& c, Out& out) {
    // Built for every kind, as it works out the id, the resolved key and the sizes. The knob kinds
    // are drawn by a free function that takes what it needs from here, with the second key
    // resolved as well.
    const PlacedControl pc(ui, g, id, st, f, host, groups, pos, time, c, out);
    switch (c.kind) {
        case Kind::Knob:
        case Kind::BigKnob:
        case Kind::RedKnob:
        case Kind::Rotary:
        case Kind::DualKnob:
            knob_control(ui, g, pc.cid, st, f, host, pc.key, resolve(c.alt_key, groups), pos, time, c, out);
            break;
        case Kind::Fader: pc.draw_fader(); break;
        case Kind::Switch: pc.draw_on_off(); break;
        case Kind::Stepper: pc.draw_stepper(); break;
        case Kind::Choice: pc.draw_choice(); break;
        case Kind::Cycle: pc.draw_cycle(); break;
        case Kind::Nudge: pc.draw_nudge(); break;
        case Kind::Leds: pc.draw_leds(); break;
        case Kind::Group: pc.draw_group(); break;
        case Kind::Edit: pc.draw_edit(); break;
        case Kind::HwButton:
        case Kind::HwRound: pc.draw_hardware_button(); break;
        case Kind::HwEncoder: pc.draw_hardware_encoder(); break;
        case Kind::Pick: pc.draw_pick(); break;
        case Kind::Page: pc.draw_page(); break;
        // A gap takes up room in the layout and draws nothing.
        case Kind::Gap: break;
    }
}

// ------------------------------------------------------------ the display

std::vector<std::vector<std::uint8_t>> text_rows(const std::vector<std::string>& lines, float w) {
    // A cell counts as 7.2 units wide with 10 kept for the margins: a width of 160 holds 20.
    // Longer lines are cut there and shorter ones stay short. A width under 10 gives no cells.
    const auto n = std::size_t(std::max(0.0f, (w - 10) / 7.2f));
    std::vector<std::vector<std::uint8_t>> rows;
    for (const std::string& l : lines) {
        std::vector<std::uint8_t> row;
        for (std::size_t i = 0; i < l.size() && row.size() < n;) {
            const auto b = static_cast<unsigned char>(l[i]);
            if (b < 128) {
                row.push_back(b);
                ++i;
                continue;
            }
            // a character of several UTF-8 bytes is one cell: "?"
            row.push_back(std::uint8_t('?'));
            ++i;
            while (i < l.size() && (static_cast<unsigned char>(l[i]) & 0xC0) == 0x80) ++i;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

using Rows = std::vector<std::vector<std::uint8_t>>;

void lcd_window(const Gfx& g, const Face& f, const gui::Rect& d, St& st, Host& host, const std::string& title,
                const std::string& program, double time) {
    const float w = d.width(), h = d.height();
    g.painter.rect_filled(box(g, d.min.x - 4, d.min.y - 4, d.max.x + 4, d.max.y + 4), corners(4 * g.scale),
                          {10, 10, 12, 255});
    g.painter.rect_filled(box(g, d.min.x, d.min.y, d.max.x, d.max.y), corners(2 * g.scale), f.screen);
    if (f.display_kind == 0)
        g.painter.rect_filled_premultiplied(box(g, d.min.x, d.min.y + 0.25f * h, d.max.x, d.min.y + 0.75f * h), {},
                                            packed({56, 56, 56, 10}));
    // Hidden names keep the instrument's LCD off the window, but an edit
    // still reads as it does on an instrument with an LCD.
    const auto host_lcd = host.lcd();
    const auto lcd = hidenames() ? std::nullopt : host_lcd;
    // With no edit yet, the age is made so large that every test for a recent one fails.
    const double age = st.last ? time - st.last->second : 1e9;
    // Reads `st.last` without a check, so the branches below test it before calling.
    auto edit_lines = [&]() {
        const std::string& k = st.last->first;
        const auto p = host.param(k);
        // This asks `host_lcd` and not `lcd`, so an edit looks the same with names hidden: name
        // above value on an instrument with an LCD, otherwise the title above both.
        if (host_lcd) return text_rows({host.name(k), p ? host.text(k, p->value) : std::string()}, w);
        return text_rows({title, p ? host.name(k) + " " + host.text(k, p->value) : std::string()}, w);
    };
    Rows rows;
    bool from_host = false;
    // What the display shows, in order: an edit less than 2 seconds old, then the instrument's
    // LCD, then title and program. Without an LCD the edit stays up to 2.5 seconds. With names
    // hidden, the LCD's text is passed over and the edit also stays for 2.5.
    if (hidenames()) {
        rows = st.last && age < 2.5 ? edit_lines() : text_rows({title, program}, w);
    } else if (st.last && age < 2.0) {
        rows = edit_lines();
    } else if (lcd) {
        from_host = true;
        // The LCD's text is one run of bytes, cut into rows of `cols`. Both ends are held to its
        // length, so a text that is too short gives short or empty rows and is not read past its
        // end.
        for (std::uint64_t k = 0; k < lcd->rows; ++k) {
            const std::size_t a = std::min<std::size_t>(k * lcd->cols, lcd->text.size());
            const std::size_t b = std::min<std::size_t>(a + lcd->cols, lcd->text.size());
            rows.emplace_back(lcd->text.begin() + std::ptrdiff_t(a), lcd->text.begin() + std::ptrdiff_t(b));
        }
    } else if (st.last && age < 2.5) {
        rows = edit_lines();
    } else {
        rows = text_rows({title, program}, w);
    }
    // Starting from the LCD's own column count keeps the cells from changing size when its rows
    // are short. At least one column and one row are assumed, so the divisions below are defined.
    std::size_t cols = from_host ? std::size_t(lcd->cols) : 1;
    for (const auto& r : rows) cols = std::max(cols, r.size());
    cols = std::max<std::size_t>(cols, 1);
    const float nrows = float(std::max<std::size_t>(rows.size(), 1));
    // Cells are at most 9 wide and at most 1.9 times as high as wide, and the block is centred. A
    // window of 196 × 50 with 20 columns and 2 rows: width min(9.2, 9) = 9, height min(20, 17.1) =
    // 17.1, and the text starts 6 + (184 - 180) / 2 = 8 from the left.
    const float kw = std::min((w - 12) / float(cols), 9.0f);
    const float kh = std::min((h - 10) / nrows, 1.9f * kw);
    const float left = d.min.x + 6 + ((w - 12) - float(cols) * kw) / 2;
    const float top = d.min.y + 5 + ((h - 10) - nrows * kh) / 2;
    const float px = std::max(0.78f * kh * g.scale, 4.0f);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t i = 0; i < cols; ++i) {
            const float x = left + float(i) * kw, y = top + float(r) * kh;
            // The cell's background is drawn before the check for the row's end, so this kind of
            // display shows its full grid, empty cells included.
            if (f.display_kind == 0)
                g.painter.rect_filled(box(g, x + 0.4f, y + 0.6f, x + kw - 0.6f, y + kh - 0.8f), {}, opaque(f.screen, 0.93f));
            if (i >= rows[r].size()) continue;
            const std::uint8_t b = rows[r][i];
            // From 16 up a byte is drawn as the character of that number, and those from 128 are
            // written as two UTF-8 bytes: 0xB0 becomes 0xC2 0xB0. Lower bytes are glyphs the
            // instrument defined itself and are drawn just for text that came from its LCD.
            if (b >= 16) {
                char utf8[3] = {};
                if (b < 128) utf8[0] = char(b);
                else {
                    utf8[0] = char(0xC0 | (b >> 6));
                    utf8[1] = char(0x80 | (b & 0x3F));
                }
                // This kind of display gets a faint second copy of the character, set slightly
                // lower and drawn first so that it lies behind.
                if (f.display_kind == 1)
                    text_in(g, utf8, px, times(f.screen_text, 0.3f), g.at(x + kw / 2, y + kh / 2 + 0.6f),
                            Anchor::CentreCentre, "monospace", true);
                text(g, utf8, px, f.screen_text, g.at(x + kw / 2, y + kh / 2), Anchor::CentreCentre, "monospace");
            } else if (from_host) {
                // A defined glyph is 5 dots wide and 8 high, a byte per line, with 0x10 as the
                // leftmost dot. There are 8 of them, and bytes 8 to 15 repeat 0 to 7, so the
                // highest index used is 7 × 8 + 7 = 63.
                const float pw = (kw - 1.2f) / 5, ph = (kh - 1.4f) / 8;
                for (int j = 0; j < 8; ++j)
                    for (int k = 0; k < 5; ++k)
                        if (lcd->cgram[std::size_t((b % 8) * 8 + j)] & (0x10 >> k))
                            g.painter.rect_filled(box(g, x + 0.4f + float(k) * pw, y + 0.6f + float(j) * ph,
                                                      x + 0.4f + float(k + 1) * pw - 0.25f, y + 0.6f + float(j + 1) * ph - 0.25f),
                                                  {}, f.screen_text);
            }
        }
    Gfx::vgrad(g.painter, box(g, d.min.x, d.min.y, d.max.x, d.min.y + 7), {0, 0, 0, 90}, {0, 0, 0, 0});
    {
        // The shade along the left edge fades sideways, which `vgrad` cannot do, so it has its own
        // mesh from dark to transparent.
        gui::Mesh m;
        const std::uint32_t dark = gui::premultiplied({0, 0, 0, 70});
        m.vertices = {{g.at(d.min.x, d.min.y), {}, dark}, {g.at(d.min.x + 6, d.min.y), {}, 0},
                      {g.at(d.min.x + 6, d.max.y), {}, 0}, {g.at(d.min.x, d.max.y), {}, dark}};
        m.indices = {0, 1, 2, 0, 2, 3};
        g.painter.mesh(std::move(m));
    }
    if (!(f.skin && *f.skin == "doriv")) {
        gui::Mesh m;
        // The colour bytes are far above the alpha of 9, so the slanted band adds light and hardly
        // covers the text below it.
        const std::uint32_t glare = packed({53, 53, 53, 9});
        m.vertices = {{g.at(d.min.x + 0.55f * w, d.min.y), {}, glare}, {g.at(d.min.x + 0.75f * w, d.min.y), {}, glare},
                      {g.at(d.min.x + 0.6f * w, d.max.y), {}, glare}, {g.at(d.min.x + 0.4f * w, d.max.y), {}, glare}};
        m.indices = {0, 1, 2, 0, 2, 3};
        g.painter.mesh(std::move(m));
    }
    g.painter.polyline_premultiplied({g.at(d.min.x - 4, d.max.y + 4.5f), g.at(d.max.x + 4, d.max.y + 4.5f)}, g.scale,
                                     packed({133, 133, 133, 60}));
    g.painter.rect_stroke(box(g, d.min.x, d.min.y, d.max.x, d.max.y), corners(2 * g.scale),
                          {1.2f * g.scale, {0, 0, 0, 110}});
}

void seg_display(const Gfx& g, const Face& f, const gui::Rect& d, St& st, Host& host, const std::string& program,
                 double time) {
    const float w = d.width(), h = d.height();
    g.painter.rect_filled(box(g, d.min.x - 5, d.min.y - 5, d.max.x + 5, d.max.y + 5), corners(3 * g.scale),
                          {8, 8, 10, 255});
    g.painter.rect_filled(box(g, d.min.x, d.min.y, d.max.x, d.max.y), corners(2 * g.scale), f.screen);
    std::optional<std::int32_t> value;
    // An edit is shown for 2 seconds, then the program's digits return. If the edited parameter
    // cannot be read, the digits go blank for that time, so that the program's number is not taken
    // for the value.
    bool recent = st.last && time - st.last->second < 2.0;
    if (recent)
        if (const auto p = host.param(st.last->first)) value = p->value;
    const std::string shown = recent && !value ? std::string("   ") : digits_text(value, program);
    // Digit height, pitch, digit width, bar thickness and slant, all from the display's size. Bars
    // are at least 2 units thick, so they stay visible on a small display.
    const float dh = 0.72f * h, p = (w - 12) / 3, wd = 0.62f * p, t = std::max(0.09f * h, 2.0f), S = 0.12f * dh;
    // Leans the digit to the right: a point at the top moves by the full `S` and one at the bottom
    // by nothing.
    auto sl = [&](float y) { return S * (1 - y / dh); };
    // An unlit bar is a tenth of the way from the screen's colour to the lit one, so the whole
    // figure 8 can be made out faintly.
    const Rgba unlit{std::uint8_t(f.screen.r + (f.screen_text.r - f.screen.r) * 0.1f),
                     std::uint8_t(f.screen.g + (f.screen_text.g - f.screen.g) * 0.1f),
                     std::uint8_t(f.screen.b + (f.screen_text.b - f.screen.b) * 0.1f), 255};
    for (int n = 0; n < 3; ++n) {
        const float X = d.min.x + 6 + float(n) * p + (p - wd) / 2, Y = d.min.y + (h - dh) / 2;
        const std::uint8_t lit = segments(shown[std::size_t(n)]);
        // The number of the bar is also its bit in the result of `segments`, so the cases below
        // and that table must be changed together.
        for (int seg = 0; seg < 7; ++seg) {
            std::vector<Vec2> pts;
            // A bar is a hexagon. Its tips start 0.6 of a thickness in from the ends and it is
            // full at one thickness, which leaves thin gaps where bars meet. `vert` is built the
            // same way.
            auto horiz = [&](float y) {
                pts = {{X + 0.6f * t + sl(y), Y + y},           {X + t + sl(y - t / 2), Y + y - t / 2},
                       {X + wd - t + sl(y - t / 2), Y + y - t / 2}, {X + wd - 0.6f * t + sl(y), Y + y},
                       {X + wd - t + sl(y + t / 2), Y + y + t / 2}, {X + t + sl(y + t / 2), Y + y + t / 2}};
            };
            auto vert = [&](float x, float y1, float y2) {
                pts = {{X + x + sl(y1 + 0.6f * t), Y + y1 + 0.6f * t}, {X + x + t / 2 + sl(y1 + t), Y + y1 + t},
                       {X + x + t / 2 + sl(y2 - t), Y + y2 - t},       {X + x + sl(y2 - 0.6f * t), Y + y2 - 0.6f * t},
                       {X + x - t / 2 + sl(y2 - t), Y + y2 - t},       {X + x - t / 2 + sl(y1 + t), Y + y1 + t}};
            };
            switch (seg) {
                case 0: horiz(t / 2); break;
                case 1: vert(wd - t / 2, 0, dh / 2); break;
                case 2: vert(wd - t / 2, dh / 2, dh); break;
                case 3: horiz(dh - t / 2); break;
                case 4: vert(t / 2, dh / 2, dh); break;
                case 5: vert(t / 2, 0, dh / 2); break;
                default: horiz(dh / 2); break;
            }
            std::vector<Vec2> screen;
            Vec2 mid;
            // Converts the outline to screen points and averages its six corners, so the glow sits
            // on the middle of the bar.
            for (const Vec2& q : pts) {
                screen.push_back(g.at(q.x, q.y));
                mid = mid + q * (1.0f / 6);
            }
            if (lit & (1 << seg)) {
                g.painter.circle_filled_premultiplied(g.at(mid.x, mid.y), 1.6f * t * g.scale, packed(times(f.screen_text, 0.12f)));
                g.painter.convex(screen, f.screen_text);
            } else {
                g.painter.convex(screen, unlit);
            }
        }
    }
    {
        gui::Mesh m;
        const gui::Rect r = box(g, d.min.x, d.min.y, d.max.x, d.min.y + 0.45f * h);
        const std::uint32_t top = packed({66, 66, 66, 14});
        m.vertices = {{r.min, {}, top}, {{r.max.x, r.min.y}, {}, top}, {r.max, {}, 0}, {{r.min.x, r.max.y}, {}, 0}};
        m.indices = {0, 1, 2, 0, 2, 3};
        g.painter.mesh(std::move(m));
    }
    g.painter.rect_stroke(box(g, d.min.x, d.min.y, d.max.x, d.max.y), corners(2 * g.scale), {g.scale, {0, 0, 0, 140}});
}

// `covered`: the rectangles the plates take (chassis points). A rack unit's
// mounting slot sits on bare chassis: one that a plate would cover, wholly
// or in part, is left out rather than peeking out from under it.
void chassis(const Gfx& g, const Face& f, const Skin* sk, Vec2 size, const std::vector<gui::Rect>& covered) {
    const float W = size.x, H = size.y, s = g.scale;
    // The comparisons are strict, so a plate that merely touches the slot's edge does not count as
    // covering it.
    auto bare = [&](float x0, float y0, float x1, float y1) {
        return std::none_of(covered.begin(), covered.end(), [&](const gui::Rect& r) {
            return x0 < r.max.x && x1 > r.min.x && y0 < r.max.y && y1 > r.min.y;
        });
    };
    const gui::Painter& p = g.painter;
    // Six translucent rectangles, each 2 units larger than the one before and shifted down a
    // little further. They overlap most near the panel, which makes the shadow darkest there and
    // soft at its edge.
    auto shadows = [&](float radius0) {
        for (int i = 1; i <= 6; ++i) {
            const float e = 2.0f * float(i);
            p.rect_filled(box(g, -e, -e + 0.8f * e, W + e, H + e + 0.8f * e), corners((radius0 + e - 2) * s),
                          {0, 0, 0, 14});
        }
    };
    auto line = [&](float x0, float y0, float x1, float y1, float w, Rgba c) { stroke(p, g.at(x0, y0), g.at(x1, y1), w * s, c); };
    const gui::Rect R = box(g, 0, 0, W, H);
    if (sk && f.rack) {
        shadows(6);
        // A skin's own panel picture is shown untinted; the general paint takes the face's tint.
        p.image(sk->panel ? *sk->panel : sk->paint, R, sk->panel ? Rgba{255, 255, 255, 255} : f.paint_tint);
        Gfx::vgrad(p, box(g, 0, 0, W, 26), {75, 75, 75, 18}, {0, 0, 0, 0});
        Gfx::vgrad(p, box(g, 0, H - 40, W, H), {0, 0, 0, 0}, {0, 0, 0, 22});
        line(1, 1, W - 1, 1, 1.6f, {182, 182, 182, 120});
        line(1, 1, 1, H - 1, 1.2f, {143, 143, 143, 70});
        line(W - 1, 1, W - 1, H - 1, 1.4f, {0, 0, 0, 90});
        line(1, H - 1, W - 1, H - 1, 2, {0, 0, 0, 120});
        p.rect_stroke(R, corners(2 * s), {s, {0, 0, 0, 140}}, gui::StrokeKind::Outside);
        for (float x : {44.0f, W - 44})
            for (float y : {0.17f * H, 0.66f * H}) {
                if (!bare(x - 15, y - 7.5f, x + 15, y + 8.8f)) continue;
                p.rect_filled(box(g, x - 15, y - 7.5f, x + 15, y + 7.5f), corners(7.5f * s), {14, 12, 10, 255});
                p.rect_filled(box(g, x - 13.5f, y - 3.8f, x + 13.5f, y + 8.2f), corners(6 * s), {34, 30, 24, 255});
                p.rect_stroke(box(g, x - 15, y - 7.5f, x + 15, y + 7.5f), corners(7.5f * s), {1.2f * s, {0, 0, 0, 130}});
                line(x - 10, y + 8.3f, x + 10, y + 8.3f, 1, {175, 175, 175, 110});
            }
    } else if (sk) {
        shadows(20);
        p.rect_filled(R, corners(18 * s), f.cheek);
        Gfx::vgrad(p, box(g, 0, 16, 12, H - 16), opaque(f.cheek, 1.4f), opaque(f.cheek, 0.75f));
        Gfx::vgrad(p, box(g, W - 12, 16, W, H - 16), opaque(f.cheek, 1.4f), opaque(f.cheek, 0.75f));
        // The picture is inset by the cheeks and edges, and the part of the texture used is inset
        // equally, so it lines up with plates that sample by panel position.
        p.image(sk->paint, box(g, 10, 6, W - 10, H - 4), f.paint_tint, {{10 / W, 6 / H}, {(W - 10) / W, (H - 4) / H}});
        Gfx::vgrad(p, box(g, 10, 6, W - 10, 30), {71, 71, 71, 16}, {0, 0, 0, 0});
        Gfx::vgrad(p, box(g, 10, H - 44, W - 10, H - 4), {0, 0, 0, 0}, {0, 0, 0, 26});
        line(11, 6.5f, W - 11, 6.5f, 1.4f, {160, 160, 160, 90});
        line(11, H - 4.5f, W - 11, H - 4.5f, 1.6f, {0, 0, 0, 110});
        for (const Vec2 at : {Vec2{24, 18}, Vec2{W - 24, 18}, Vec2{24, H - 16}, Vec2{W - 24, H - 16}}) screw(g, f.paint_tint, at.x, at.y);
    } else if (f.rack) {
        p.rect_filled(R, corners(6 * s), opaque(f.body_low, 0.9f));
        Gfx::vgrad(p, box(g, 2, 2, W - 2, H - 2), f.paint_tint, f.body_low);
        for (float x : {34.0f, W - 34})
            for (float y : {0.17f * H, 0.66f * H}) {
                if (!bare(x - 14, y - 8, x + 14, y + 8)) continue;
                p.rect_filled(box(g, x - 13, y - 7, x + 13, y + 7), corners(7 * s), {28, 24, 18, 255});
                p.rect_stroke(box(g, x - 13, y - 7, x + 13, y + 7), corners(7 * s), {s, opaque(f.paint_tint, 1.15f)},
                              gui::StrokeKind::Outside);
            }
        line(2, 3, W - 2, 3, 1.5f, {143, 143, 143, 70});
        line(2, H - 3, W - 2, H - 3, 2, {0, 0, 0, 60});
    } else {
        p.rect_filled(R, corners(18 * s), f.cheek);
        Gfx::vgrad(p, box(g, 10, 6, W - 10, H - 4), f.paint_tint, f.body_low);
        line(18, 7, W - 18, 7, 1.6f, f.rim);
        Gfx::vgrad(p, box(g, 0, 14, 10, H - 14), opaque(f.cheek, 1.35f), opaque(f.cheek, 0.8f));
        Gfx::vgrad(p, box(g, W - 10, 14, W, H - 14), opaque(f.cheek, 1.35f), opaque(f.cheek, 0.8f));
        for (const Vec2 at : {Vec2{22, 16}, Vec2{W - 22, 16}, Vec2{22, H - 14}, Vec2{W - 22, H - 14}}) screw(g, f.paint_tint, at.x, at.y);
    }
    if (f.brushed) {
        const int n = int(H / 3);
        for (int i = 0; i < n; ++i) {
            const float y = 8 + 3 * float(i) + 0.4f * float((37 * i) % 5);
            const int m = ((53 * i) % 9) * 3;
            // Dark and light lines take turns, the odd ones dark with an alpha of 6 to 30.
            if (i % 2) {
                line(12, y, W - 12, y, 0.5f, Rgba{0, 0, 0, std::uint8_t(m + 6)});
            } else {
                // white of this alpha in linear light: gamma-encoded, its colour above its
                // alpha, so the stripe brightens more than it covers
                const float a = float(m + 10) / 255.0f;
                const float e = a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, 1 / 2.4f) - 0.055f;
                const auto v = std::uint32_t(std::lround(std::clamp(e, 0.0f, 1.0f) * 255));
                p.rect_filled_premultiplied(box(g, 12, y - 0.25f, W - 12, y + 0.25f), {},
                                            v | v << 8 | v << 16 | std::uint32_t(m + 10) << 24);
            }
        }
    }
}

// A plate (nameplate or section) with its paint, tint and bevel; `inset` 3 or 2.
void plate(const Gfx& g, const Face& f, const Skin* sk, const gui::Rect& r, float inset, Rgba tint, Vec2 size,
           bool section) {
    const gui::Painter& p = g.painter;
    // The full rectangle is painted in the plate's colour first and the face on top is smaller by
    // `inset`, so a rim of that colour stays visible.
    p.rect_filled(box(g, r.min.x, r.min.y, r.max.x, r.max.y), corners(4 * g.scale), f.plate);
    const gui::Rect in{{r.min.x + inset, r.min.y + inset}, {r.max.x - inset, r.max.y - inset}};
    const gui::Rect ins = box(g, in.min.x, in.min.y, in.max.x, in.max.y);
    if (sk) {
        // Sampled by the plate's position over the panel's size, so the grain runs on from one
        // plate to the next.
        p.image(sk->paint, ins, tint, {{in.min.x / size.x, in.min.y / size.y}, {in.max.x / size.x, in.max.y / size.y}});
        Gfx::vgrad(p, box(g, in.min.x, (in.min.y + in.max.y) / 2, in.max.x, in.max.y), {0, 0, 0, 0}, {0, 0, 0, 30});
    } else if (section) {
        Gfx::vgrad(p, ins, opaque(tint, 1.04f), opaque(tint, 0.84f));
    } else {
        Gfx::vgrad(p, ins, tint, opaque(tint, 0.86f));
    }
    if (section) p.rect_stroke(ins, corners(3 * g.scale), {0.8f * g.scale, f.plate_line});
    const float b = section ? 2.5f : 3.0f;
    const gui::Rect v{{r.min.x + b, r.min.y + b}, {r.max.x - b, r.max.y - b}};
    const Rgba light{110, 110, 110, 40}, dark{0, 0, 0, 90};
    // Light strokes on the left and top and dark ones on the right and bottom make the plate look
    // raised under light from the upper left.
    stroke(p, g.at(v.min.x, v.max.y), g.at(v.min.x, v.min.y), g.scale, light);
    stroke(p, g.at(v.min.x, v.min.y), g.at(v.max.x, v.min.y), g.scale, light);
    stroke(p, g.at(v.max.x, v.min.y), g.at(v.max.x, v.max.y), g.scale, dark);
    stroke(p, g.at(v.max.x, v.max.y), g.at(v.min.x, v.max.y), g.scale, dark);
}

void section_title(const Gfx& g, const Face& f, const Section& sec) {
    const gui::Rect& r = sec.rect;
    const float s = g.scale, n = float(sec.title.size());
    if (sec.title.empty()) return;
    // The three title styles and the plain one differ in case as well: the band and bold styles
    // print in lower case, the other two as written.
    if (f.framed) {
        // printed three times a little apart: a bold title on its tab
        for (float dx : {0.0f, 0.6f, 1.2f})
            text(g, sec.title, std::max(14 * s, 4.0f), f.title, g.at(r.min.x + 12 + dx, r.min.y + 9), Anchor::LeftCentre);
        return;
    }
    if (f.title_band) {
        g.painter.rect_filled(box(g, r.min.x + 2, r.min.y + 2, r.max.x - 2, r.min.y + 22), {whole_radius(3 * s), whole_radius(3 * s), 0, 0}, *f.title_band);
        stroke(g.painter, g.at(r.min.x + 3, r.min.y + 3), g.at(r.max.x - 3, r.min.y + 3), 0.8f * s, {110, 110, 110, 40});
        text(g, lower(sec.title), std::max(12 * s, 4.0f), f.title, g.at(r.min.x + 12, r.min.y + 12), Anchor::LeftCentre);
    } else if (f.bold_titles) {
        for (float dx : {0.0f, 0.5f, 1.0f})
            text(g, lower(sec.title), std::max(17 * s, 4.0f), f.title, g.at(r.min.x + 14 + dx, r.min.y + 6), Anchor::LeftTop);
    } else {
        text(g, sec.title, std::max(11 * s, 4.0f), f.title, g.at(r.min.x + 12, r.min.y + 7), Anchor::LeftTop);
        // The rule beside a plain title starts where the text is estimated to end, at 7.4 units
        // per byte: a title of 4 letters puts it 18 + 29.6 = 47.6 from the left edge.
        stroke(g.painter, g.at(r.min.x + 18 + 7.4f * n, r.min.y + 14), g.at(r.max.x - 12, r.min.y + 14), 0.8f * s,
               times(f.title, 0.6f));
    }
}

// Whether the popup `pop` of the menu or window `m` shows in this frame: it
// opens in the frame `m` was asked for, and Escape or a press elsewhere
// closes it and clears `m`.
bool popup_shows(gui::Context& ctx, Menu& m, gui::Id pop) {
    if (m.key.empty()) return false;
    // The flag is cleared before anything else, so the popup is opened once. The checks below then
    // run in the same frame and find it open.
    if (m.fresh) {
        m.fresh = false;
        ctx.open_popup(pop);
        ctx.request_repaint();
    }
    bool escape = false;
    // Escape is looked at just while the popup is open, and its key events are then removed from
    // the input, so that one press does not also act on something behind the popup.
    if (ctx.popup_is_open(pop) && !ctx.dismissing()) {
        gui::Input& in = ctx.input_to_take();
        for (const gui::KeyEvent& k : in.keys) escape = escape || (k.down && k.key == gui::Key::Escape);
        std::erase_if(in.keys, [](const gui::KeyEvent& k) { return k.key == gui::Key::Escape; });
    }
    if (ctx.popup_is_open(pop) && !ctx.dismissing() && !escape) return true;
    if (ctx.popup_is_open(pop)) ctx.close_popup();
    // Emptying the slot is what ends it: if the key stayed, every later frame would come down here
    // again and ask for another repaint.
    m = {};
    ctx.request_repaint();
    return false;
}

// A stepper's menu of all its values, under its button on the popup layer
// (above every panel, unclipped): a click on a line sets it; Escape or a
// press elsewhere closes it.
void stepper_menu(gui::Ui& ui, gui::Id id, St& st, Host& host, double time, Out& out) {
    gui::Context& ctx = ui.ctx();
    // The slot that `draw_stepper` fills, so the names must match. This runs after the controls,
    // and a menu asked for in this frame appears at once.
    Menu& m = ctx.data<Menu>(id.with("menu"));
    const gui::Id pop = id.with("menu-pop");
    if (!popup_shows(ctx, m, pop)) return;
    const auto p = host.param(m.key);
    // The parameter can disappear while its menu is open, and then the menu closes without an
    // edit.
    if (!p) {
        ctx.close_popup();
        m = {};
        return;
    }
    const float row = 18, width = 180;
    // 18 a line and 8 for the margins, up to 360: a range of 0 to 7 gives 152, while 0 to 127
    // stops at 360 and scrolls.
    const float height = std::min(360.0f, row * float(p->max - p->min + 1) + 8);
    const gui::Rect near = ui.painter().transform().apply(m.near);
    const Vec2 screen = ctx.input().screen;
    // under the button, or above it when the screen has no room below
    const bool up = near.max.y + 2 + height > screen.y && near.min.y - 2 - height >= 0;
    // Kept within the screen from side to side. The inner `max` keeps the upper limit from falling
    // below 0 on a screen narrower than the menu, as `clamp` needs its limits in order.
    const float x = std::clamp(near.min.x, 0.0f, std::max(0.0f, screen.x - width));
    const gui::Rect r = up ? gui::Rect{{x, near.min.y - 2 - height}, {x + width, near.min.y - 2}}
                           : gui::Rect{{x, near.max.y + 2}, {x + width, near.max.y + 2 + height}};
    const gui::Painter pp = ctx.popup_painter(ui.painter());
    ctx.cover(r);
    // Everything up to the matching `popup_scope(false)` belongs to the popup, so a return added
    // in between would leave the scope switched on for the rest of the frame.
    ctx.popup_scope(true);
    pp.rect_filled(r, corners(4), {28, 29, 32, 250});
    pp.rect_stroke(r, corners(4), {1, {0, 0, 0, 200}});
    bool picked = false;
    gui::Ui over(ctx, pp.with_clip(r), r, id.with("menu-area"), ui.style());
    over.scroll_area(r.shrink(4), "list", gui::Vertical, [&](gui::Ui& l) {
        l.style().text_size = 12;
        for (std::int32_t v = p->min; v <= p->max; ++v)
            if (l.selectable(host.text(m.key, v), v == p->value).clicked) {
                // The menu is not closed here, since the lines still to come in this pass read
                // `m.key`; `picked` puts that off until the list is finished.
                set_value(host, st, out, m.key, v, time);
                picked = true;
            }
    });
    ctx.popup_scope(false);
    if (picked) {
        ctx.close_popup();
        m = {};
        ctx.request_repaint();
    }
}

// The window of every parameter of an Edit control's group, under its
// button: each a bar dragged sideways over its range.
void edit_window(gui::Ui& ui, gui::Id id, St& st, Host& host, double time, Out& out) {
    gui::Context& ctx = ui.ctx();
    // The slot that the Edit buttons fill. Beyond the look of its popup, this window differs from
    // the stepper's menu in staying open after an edit.
    Menu& m = ctx.data<Menu>(id.with("edit"));
    if (!popup_shows(ctx, m, id.with("edit-pop"))) return;
    struct Row {
        std::string key, name;
        PVal p;
    };
    std::vector<Row> rows;
    const std::vector<std::string> keys = host.keys_in(m.key);
    // Keys without a parameter are left out. The group's text is taken off the front of the name,
    // so "LFO Rate" in group "LFO" reads "Rate". The test for an empty group text is needed
    // because an empty prefix matches every time and the loop would not end.
    for (const std::string& k : keys)
        if (const auto p = host.param(k)) {
            // the name without the group's text in front of it
            std::string name = host.name(k);
            while (!m.key.empty() && name.rfind(m.key, 0) == 0) name.erase(0, m.key.size());
            rows.push_back({k, text::trim(name), *p});
        }
    gui::Style style = ui.style();
    style.text_size = 12;
    const std::string heading = upper(m.key);
    // the names' column as wide as the widest name, the window as wide as
    // the names and the bars need; its list as high as its rows, up to 420
    const float line = 22, bar_width = 150, gap = style.spacing.x;
    // This `Ui` serves to measure text before the window's size is known. Its area is made huge so
    // that the size of the window does not enter into the result.
    const gui::Ui measure(ctx, ui.painter(), {{0, 0}, {1e6f, 1e6f}}, id.with("edit-measure"), style);
    float names = 120;
    for (const Row& row : rows) names = std::max(names, std::ceil(measure.text_size(row.name).x) + 4);
    const float width = std::max(300.0f, 8 + names + gap + bar_width + 16);
    const float head = measure.text_size(heading).y + style.spacing.y;
    // Three cases: a group without keys has one line of text saying so, keys without any parameter
    // take no height, and otherwise the rows are added up with one spacing fewer than rows.
    const float list = keys.empty() ? measure.text_size("E").y
                     : rows.empty() ? 0.0f
                                    : std::min(420.0f, (line - 4 + style.spacing.y) * float(rows.size()) - style.spacing.y);
    // under its button on the popup layer, within the screen
    const gui::Rect near = ui.painter().transform().apply(m.near);
    const Vec2 screen = ctx.input().screen;
    // Moved left when it would pass the screen's right edge, but not beyond the left edge. It
    // opens below the button whatever the room there.
    const float x0 = std::max(0.0f, std::min(near.min.x, screen.x - width));
    const gui::Rect r{{x0, near.max.y + 2}, {x0 + width, near.max.y + 2 + 8 + head + list + 8}};
    const gui::Painter pp = ctx.popup_painter(ui.painter());
    ctx.cover(r);
    ctx.popup_scope(true);
    pp.rect_filled(r, corners(4), {28, 29, 32, 250});
    pp.rect_stroke(r, corners(4), {1, {0, 0, 0, 200}});
    gui::Ui over(ctx, pp.with_clip(r), r.shrink(8), id.with("edit-area"), style);
    over.label(heading);
    if (keys.empty()) {
        over.weak("Edited on the synth's own menus.");
    } else if (!rows.empty()) {
        over.scroll_area({over.cursor(), {r.max.x - 8, r.max.y - 8}}, "list", gui::Vertical, [&](gui::Ui& l) {
            for (const Row& row : rows) {
                l.horizontal([&](gui::Ui& h) {
                    const gui::Rect name = h.allocate_space({names, line - 4});
                    h.text_at({name.min.x, name.min.y + 2}, row.name, h.style().text);
                    const gui::Rect bar = h.allocate_space({bar_width, line - 6});
                    // The id comes from the panel and the parameter's key, so a bar stays the same
                    // one for a drag even if rows are added or change places.
                    const gui::Response resp = h.interact(id.with("edit-bar").with(row.key), bar, gui::Sense::ClickAndDrag);
                    const float f = std::clamp(float(row.p.value - row.p.min) / float(std::max(row.p.max - row.p.min, 1)), 0.0f, 1.0f);
                    h.painter().rect_filled(bar, corners(3), {16, 16, 18, 255});
                    h.painter().rect_filled({bar.min, {bar.min.x + bar.width() * f, bar.max.y}}, corners(3),
                                            resp.dragged ? h.style().accent : h.style().widget_active);
                    const std::string shown = host.text(row.key, row.p.value);
                    h.text_at({bar.min.x + 6, bar.min.y + 1}, shown, h.style().text);
                    // Uses the same remainder as the knobs do, which works because a new drag
                    // resets it. The bar's width covers the whole range, so the filled part
                    // follows the pointer; Shift has no effect here.
                    if (resp.drag_started) st.acc = 0;
                    if (resp.dragged) {
                        st.acc += resp.drag_delta.x / bar.width() * float(std::max(row.p.max - row.p.min, 1));
                        const float whole = std::trunc(st.acc);
                        if (whole != 0) {
                            st.acc -= whole;
                            // `row.p` was read at the start of this function, so the bar shows the
                            // new value from the next frame on.
                            const auto v = std::clamp(std::int32_t(float(row.p.value) + whole), row.p.min, row.p.max);
                            if (v != row.p.value) {
                                host.set(row.key, v);
                                out.changed = true;
                                st.last = std::pair{row.key, time};
                            }
                        }
                    }
                    if (resp.drag_stopped) out.done = true;
                    // a click without a drag puts the value where the bar was clicked
                    if (resp.clicked && ctx.input().pointer) {
                        const Vec2 at = h.painter().transform().invert(*ctx.input().pointer);
                        const float t = std::clamp((at.x - bar.min.x) / std::max(bar.width(), 1.0f), 0.0f, 1.0f);
                        // Rounded to the nearest value: a click in the middle of the bar over 0 to
                        // 127 gives 63.5 and so 64.
                        const auto v = std::clamp(row.p.min + std::int32_t(std::lround(t * float(row.p.max - row.p.min))),
                                                  row.p.min, row.p.max);
                        if (v != row.p.value) {
                            host.set(row.key, v);
                            out.changed = true;
                            st.last = std::pair{row.key, time};
                            // A click is a whole edit, so it reports both `changed` and `done`,
                            // and nothing at all if the value stays the same.
                            out.done = true;
                        }
                    }
                });
            }
        });
    }
    ctx.popup_scope(false);
}

}  // namespace

// Paints one frame of the panel at `width` and handles its input. The order is what stacks the
// layers: chassis, side plate, `layout.under`, sections, `layout.deco`, display, controls, popups.
void draw(gui::Ui& ui, gui::Id id, St& st, const Face& face, const Layout& layout, Host& host, const std::string& title,
          const std::string& program, float width, Out& out) {
    const Vec2 size = layout.size;
    const float scale = width / size.x;
    const gui::Rect R = ui.allocate_space({size.x * scale, size.y * scale});
    gui::Context& ctx = ui.ctx();
    const Gfx rg{ui.painter().with_clip(R), R.min, scale, &ctx};
    // `rg` has its origin at the panel's corner and serves the chassis; `g` is shifted so that
    // layout coordinates can be used directly. With an offset of 100, layout x = 100 falls on the
    // panel's left edge at any scale.
    const Gfx g{rg.painter, {R.min.x - layout.offset.x * scale, R.min.y - layout.offset.y * scale}, scale, &ctx};
    const double time = ctx.input().time;
    const auto sk = face.skin ? skin(ctx, *face.skin) : nullptr;
    std::vector<gui::Rect> plates;
    const Vec2 o = layout.offset;
    // Plates are given in layout coordinates and `chassis` works from the panel's corner, so the
    // offset is taken off.
    auto cover = [&](const gui::Rect& r) { plates.push_back({r.min - o, r.max - o}); };
    // A layout without a display of its own gets the side plate, with the name, two program
    // buttons and the display on it. The same test is repeated below for painting it and for
    // placing the side rows, and the three must agree.
    if (!layout.display) cover(layout.side_rect);
    for (const Section& sec : layout.sections) cover(sec.rect);
    chassis(rg, face, sk.get(), size, plates);
    gui::Rect display;
    if (!layout.display) {
        const gui::Rect& sr = layout.side_rect;
        const float cx = (sr.min.x + sr.max.x) / 2;
        plate(g, face, sk.get(), sr, 3, face.plate_tint, size, false);
        text(g, face.name, std::max(22 * scale, 4.0f), face.name_colour, g.at(cx, sr.min.y + 14), Anchor::CentreTop);
        text(g, face.subtitle, std::max(8 * scale, 4.0f), face.subtitle_colour, g.at(cx, sr.min.y + 42), Anchor::CentreTop);
        for (int i = 0; i < 2; ++i) {
            const float bx = i == 0 ? cx - 34 : cx + 34;
            const gui::Response r = ui.interact(id.with("prog").with(std::uint64_t(i)),
                                                box(g, bx - 24, sr.min.y + 125, bx + 24, sr.min.y + 143).intersect(layer_clip(ui)),
                                                gui::Sense::Click);
            const Vec2 c = g.at(bx, sr.min.y + 134);
            button(g, face, false, r.hovered && ctx.input().down[0], r.hovered, false, c.x, c.y);
            text(g, i == 0 ? "\u25C0 prog" : "prog \u25B6", std::max(8 * scale, 4.0f), face.label, g.at(bx, sr.min.y + 146),
                 Anchor::CentreTop);
            if (r.clicked) out.page = i == 0 ? -1 : 1;
        }
        display = {{sr.min.x + 14, sr.min.y + 62}, {sr.max.x - 14, sr.min.y + 112}};
    } else {
        display = *layout.display;
    }
    const Deco deco{g.painter, &face, g.origin, scale, size, &ctx};
    if (layout.under) layout.under(deco);
    for (const Section& sec : layout.sections) {
        const gui::Rect& r = sec.rect;
        if (face.framed) {
            g.painter.rect_stroke(box(g, r.min.x, r.min.y + 9, r.max.x, r.max.y), corners(3 * scale),
                                  {2.2f * scale, face.title}, gui::StrokeKind::Middle);
            // The tab covers part of the frame's upper edge, so the title appears to interrupt the
            // line. Its width is estimated from the title's length in bytes.
            g.painter.rect_filled(box(g, r.min.x + 6, r.min.y, r.min.x + 20 + 9.6f * float(sec.title.size()), r.min.y + 18),
                                  corners(2 * scale), opaque(face.paint_tint, 0.98f));
        } else {
            plate(g, face, sk.get(), r, 2, sec.flag ? face.plate_tint_alt : face.plate_tint, size, true);
        }
        section_title(g, face, sec);
    }
    if (layout.deco) layout.deco(deco);
    if (face.display_kind == 2) seg_display(g, face, display, st, host, program, time);
    else lcd_window(g, face, display, st, host, title, program, time);

    // the controls: the side rows, the sections' rows, then the placed ones
    std::vector<std::pair<Vec2, const Control*>> placed;
    if (!layout.display) {
        const gui::Rect& sr = layout.side_rect;
        // The side rows start 156 units down, below the name, display and program buttons.
        placed = place({{sr.min.x, sr.min.y + 156}, sr.max}, layout.side, 0);
    }
    for (const Section& sec : layout.sections) {
        // The 26 units on top are for the section's title.
        auto in = place(sec.rect, sec.rows, 26);
        placed.insert(placed.end(), in.begin(), in.end());
    }
    // These controls are given by their centre, while everything else here works with the upper
    // left corner. `c` is bound by reference, so the stored pointer leads into `layout`.
    for (const auto& [centre, c] : layout.controls) placed.push_back({centre - footprint(c) * 0.5f, &c});
    std::vector<GroupVar> vars;
    // The groups' choices are gathered before any control is drawn, because a control can depend
    // on a group that comes later in the list. The group's label becomes the name of the variable
    // in other controls' keys.
    for (const auto& [at, c] : placed)
        if (c->kind == Kind::Group && !c->members.empty()) {
            const std::uint64_t i = std::min<std::uint64_t>(selected(st, c->label), c->members.size() - 1);
            vars.push_back({c->label, c->members[i].value, i});
        }
    // A full copy, so that changing the two colours does not touch the caller's face.
    Face outside = face;
    // what lies outside every section is printed on the chassis: its titles
    // and captions take the face's colour for it
    if (face.outside_title) outside.title = outside.label = *face.outside_title;
    for (const auto& [at, c] : placed) {
        const Vec2 centre = at + footprint(*c) * 0.5f;
        // Judged by the control's centre, so one that overlaps a section's edge belongs to the
        // side its centre is on.
        const bool inside = std::any_of(layout.sections.begin(), layout.sections.end(), [&](const Section& sec) {
            return centre.x >= sec.rect.min.x && centre.x <= sec.rect.max.x && centre.y >= sec.rect.min.y &&
                   centre.y <= sec.rect.max.y;
        });
        control(ui, g, id, st, inside ? face : outside, host, vars, at, time, *c, out);
    }
    // After all the controls, so that a menu they ask for opens in this frame.
    stepper_menu(ui, id, st, host, time, out);
    edit_window(ui, id, st, host, time, out);

    // Sends the release for the button pressed in `draw_hardware_button`. It stands outside the
    // controls, so the instrument gets it even if the pointer has left the button in the meantime.
    if (st.held.first && !ctx.input().down[0]) {
        host.hw_button(st.held.second, 0);
        st.held = {0, 0};
    }
    // Without input the screen would not be redrawn, so repaints are asked for while an edit is
    // showing or an LCD may change. The 2.6 seconds go just past the longest time an edit stays,
    // 2.5, so the frame that removes it is still drawn.
    if ((st.last && time - st.last->second < 2.6) || host.lcd()) ctx.request_repaint_after(0.12);
}

// Runs the whole panel for one frame. `st` is a copy of the stored state, so each way out of this
// function has to write it back, or the frame's zoom, drag and button state are lost.
Out show(gui::Ui& ui, std::uint64_t key, std::string_view tag, const Face& face, const Layout& layout, Host& host,
         std::string title, std::string program) {
    Out out;
    if (hidenames()) {
        title = face.name;
        program = "PROGRAM 001";
    }
    // Built from the root and not from `ui`, so the state depends on `tag` and `key` alone, and
    // the panel finds it again from another place in the interface.
    const gui::Id id = gui::Id::root().with(tag).with(key);
    St st = ui.ctx().data<St>(id.with("st"));
    // Written as a negated range so that a NaN, which fails every comparison, is also reset to 1.
    if (!(st.zoom >= 1 && st.zoom <= 4)) st.zoom = 1;
    const float zoom_before = st.zoom;
    // a zoom moves the offset from where the view is headed: a jump still
    // pending counts as done
    auto offset_now = [&] { return st.jump ? st.jump_to : st.offset; };
    // Zooms about the middle of the view. With the view 800 wide, an offset of 200 and zoom going
    // from 1 to 1.5, the new offset is 200 + (200 + 400) × 0.5 = 500: the point in the middle was
    // at 600, is now at 900, and 500 + 400 is 900 again.
    auto apply_zoom = [&](float f) {
        f = std::clamp(f, 1.0f, 4.0f);
        const float old = std::max(st.zoom, 1.0f);
        if (std::fabs(f - old) < 0.0001f) return;
        const gui::Rect view = st.view.value_or(gui::Rect{});
        const Vec2 o = offset_now();
        st.jump = 1;
        st.jump_to = {std::max(o.x + (o.x + view.width() / 2) * (f / old - 1), 0.0f),
                      std::max(o.y + (o.y + view.height() / 2) * (f / old - 1), 0.0f)};
        st.zoom = f;
    };
    ui.horizontal([&](gui::Ui& row) {
        row.style().text_size = 11;
        row.label("Zoom");
        const gui::Response minus = row.button("\u2212");
        row.ctx().hover_text(minus, "Zoom out");
        // The buttons go along the fixed steps, while a pinch or the wheel can leave the zoom
        // anywhere between 1 and 4.
        if (minus.clicked) apply_zoom(zoom_step(st.zoom, -1));
        char pct[16];
        std::snprintf(pct, sizeof pct, "%g%%", double(st.zoom) * 100.0);
        const gui::Response fit = row.button(pct);
        row.ctx().hover_text(fit, "Zoom (pinch or Ctrl-scroll over the panel). Click to fit the width");
        if (fit.clicked) apply_zoom(1);
        const gui::Response plus = row.button("+");
        row.ctx().hover_text(plus, "Zoom in");
        if (plus.clicked) apply_zoom(zoom_step(st.zoom, 1));
    });
    // a pinch or Ctrl + wheel over the panel zooms around the pointer: the point under it stays put
    const gui::Id scroll = ui.make_id(std::to_string(id.value));
    if (const ZoomGesture z = zoom_gesture(ui, scroll, st.view.value_or(gui::Rect{})); z.factor != 1) {
        const gui::Rect& v = *st.view;
        const float old = std::max(st.zoom, 1.0f);
        const float next = std::clamp(st.zoom * z.factor, 1.0f, 4.0f);
        if (std::fabs(next - old) >= 0.0001f) {
            const Vec2 o = offset_now();
            st.jump = 1;
            // The same sum with the pointer in place of the middle: 100 inside the view at an
            // offset of 50, going from 1 to 2, gives 50 + 150 = 200, and the point at 150, now at
            // 300, is still 100 inside. Offsets below 0 are cut off, so near the start the point
            // can drift.
            st.jump_to = {std::max(o.x + (z.at.x - v.min.x + o.x) * (next / old - 1), 0.0f),
                          std::max(o.y + (z.at.y - v.min.y + o.y) * (next / old - 1), 0.0f)};
            st.zoom = next;
        }
    }
    // in the main window the panel fits the width and scrolls; in a window
    // of its own it is drawn whole at a fixed width, which the window takes
    const bool main = ui.ctx().main_window();
    // Takes the smaller of the room the layout offers and the room really visible, less 4, but at
    // least 400 points; a narrower window then has to clip the rest.
    float W = main ? std::max(std::min(ui.available().x, layer_clip(ui).max.x - ui.cursor().x - 4), 400.0f) : OWN_WINDOW_WIDTH;
    bool given = false;
    if (const char* e = std::getenv("TDL_PANELW")) {
        char* end = nullptr;
        const float v = std::strtof(e, &end);
        // Taken just when the whole text is a number: `end != e` rules out text that does not
        // start with one, and the check for the closing zero rules out anything after it.
        if (end != e && *end == 0) {
            W = v;
            given = true;
        }
    }
    const float height = W * st.zoom * layout.size.y / layout.size.x;
    // A width from the environment sends even a separate window through the scroll area below.
    // Without one, such a window draws the panel directly, so there is nothing to scroll and the
    // pending jump and offset are cleared.
    if (!main && !given) {
        st.jump = 0;
        const Vec2 at = ui.cursor();
        draw(ui, id, st, face, layout, host, title, program, W * st.zoom, out);
        // The view is kept at its unzoomed size, though the panel was drawn at `W` × zoom.
        st.view = gui::Rect{at, {at.x + W, at.y + W * layout.size.y / layout.size.x}};
        st.offset = {};
        ui.ctx().data<St>(id.with("st")) = st;
        return out;
    }
    // 12 points more than the panel, as far as there is room: 24 points are left below it, but the
    // area is at least 240 high, even if that runs past the bottom.
    const gui::Rect area = ui.allocate_space({W, std::min(height + 12, std::max(ui.available().y - 24, 240.0f))});
    // the scroll area holds its offset within the content it measured last,
    // so a jump waits for the frame after a zoom, when the content has its new size
    if (st.jump && st.zoom == zoom_before) {
        ui.ctx().scroll_to(scroll, st.jump_to);
        st.jump = 0;
    } else if (st.jump) {
        // The frame that changed the zoom keeps the jump and asks for another frame, in which the
        // zoom has not changed and the jump is carried out.
        ui.ctx().request_repaint();
    }
    ui.scroll_area(area, std::to_string(id.value), gui::BothAxes, [&](gui::Ui& inner) {
        draw(inner, id, st, face, layout, host, title, program, W * st.zoom, out);
    });
    st.view = area;
    // Read after the area has run, so the next frame's zoom starts from where the user has really
    // scrolled to and not from the offset that was asked for.
    if (const gui::ScrollState* ss = ui.ctx().scroll_state(ui.make_id(std::to_string(id.value)))) st.offset = ss->offset;
    ui.ctx().data<St>(id.with("st")) = st;
    return out;
}

}  // namespace hwpanel
