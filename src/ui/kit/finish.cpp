/*
 * Holds the panel finishes and the colour and gradient helpers that paint with them, along with
 * the neutral theme greys used where no finish applies. The chosen finish is a number in THEME,
 * set by `setup` and read through `current`, so a change shows the next time something is drawn.
 * Colours pass through `packed`, which premultiplies them before they reach a mesh. The selection
 * variables are thread_local: each thread has its own, and a choice made on one is not seen on
 * another.
 */
#include "ui/kit/finish.hpp"

#include <cmath>
#include <limits>

namespace skin {

namespace {

constexpr gui::Rgba hex(std::uint32_t c) {
    return {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), 255};
}
constexpr gui::Rgba CLEAR{0, 0, 0, 0};

// The premultiplication of unmultiplied components in linear light, by
// alpha (row) and channel value (column).
struct Premultiply {
    std::array<std::uint8_t, 256 * 256> t{};
    Premultiply() {
        for (int a = 0; a < 256; ++a)
            for (int v = 0; v < 256; ++v) t[std::size_t(a) * 256 + std::size_t(v)] = compute(std::uint8_t(v), std::uint8_t(a));
    }
    // Decodes the sRGB value to linear light, scales it by alpha and encodes it again, with the
    // curve's constants scaled to 0..255. White at alpha 128 gives 188 rather than the 128 of a
    // plain multiplication, because the scaling happens in linear light.
    static std::uint8_t compute(std::uint8_t v, std::uint8_t a) {
        const float l = v < 11 ? float(v) / 3294.6f : std::pow((float(v) + 14.025f) / 269.025f, 2.4f);
        const float lp = l * float(a) / 255.0f;
        float out;
        if (lp <= 0) out = 0;
        else if (lp <= 0.0031308f) out = std::floor(3294.6f * lp + 0.5f);
        else if (lp > 1) out = 255;
        else out = std::floor(269.025f * std::pow(lp, 1.0f / 2.4f) - 14.025f + 0.5f);
        return std::uint8_t(std::clamp(out, 0.0f, 255.0f));
    }
};

// Built on first use, so a thread that draws only opaque or fully clear colours never pays for it.
const Premultiply& table() {
    static const Premultiply t;  // thread-safe one-time initialisation
    return t;
}

gui::Vertex vertex(gui::Vec2 p, studio::Packed c) { return {p, {0, 0}, c}; }

}  // namespace

// The position in this table is the finish's number, used by THEME, by `setup` and by the fallback
// of `index_of`. Reordering the entries would change what a stored number selects, and renaming
// one would make its stored name fall back to entry 1.
const std::array<Finish, 8> FINISHES{{
    {"Walnut & Charcoal", "Dark panel, cream print, amber screens", hex(0x2A2825), hex(0x1C1B19), hex(0xECE2CD),
     hex(0x968E7E), hex(0xECE2CD), hex(0xFF8034), hex(0xFFB856), hex(0x0E0C09), true, hex(0x7A4E2E), hex(0x462816), false,
     true},
    {"Rosewood & Silver", "Brushed aluminium, black print, blue screens", hex(0xCECCC6), hex(0xB0AEA8), hex(0x1A1A1C),
     hex(0x565658), hex(0x1E1E20), hex(0xDE4026), hex(0x64BAFF), hex(0x070B14), true, hex(0x683022), hex(0x361610), true,
     false},
    {"Midnight", "Blue-black anodised, cyan light", hex(0x1E222C), hex(0x12151C), hex(0xDEE8F4), hex(0x808C9E),
     hex(0xC8D6E8), hex(0x46C4FF), hex(0x6EDCFF), hex(0x060A10), false, CLEAR, CLEAR, false, true},
    {"Ebony & Cream", "Vintage cream panel, ebony cheeks, orange", hex(0xE6DECA), hex(0xD0C6B0), hex(0x28201A),
     hex(0x6E6254), hex(0x342A22), hex(0xE8601E), hex(0xFFAA46), hex(0x100C08), true, hex(0x382A22), hex(0x18110D), true,
     false},
    {"Teak & Graphite", "Graphite panel, teak cheeks, ice-blue screens", hex(0x3A3C3E), hex(0x26282A), hex(0xE6E6E2),
     hex(0x929496), hex(0xDCDEE0), hex(0xFF963C), hex(0x78C8FF), hex(0x060A10), true, hex(0x966234), hex(0x543218), false,
     true},
    {"Oak & Ivory", "Ivory panel, light oak cheeks, blue screens", hex(0xECE8DC), hex(0xD6D0C2), hex(0x22201E),
     hex(0x68625A), hex(0x2C2824), hex(0xD64828), hex(0x6EBEFF), hex(0x080C14), true, hex(0xB89260), hex(0x745430), true,
     false},
    {"Mahogany & Brass", "Oxblood panel, mahogany cheeks, brass print", hex(0x34221E), hex(0x201512), hex(0xECCE96),
     hex(0xA08862), hex(0xE2C48C), hex(0xFFBA46), hex(0x82C8FF), hex(0x080A10), true, hex(0x843622), hex(0x44160E), false,
     true},
    {"Maple & Black", "Matte black panel, pale maple cheeks, blue screens", hex(0x1A1A1C), hex(0x0E0E0F), hex(0xF0F0EC),
     hex(0x8C8C8A), hex(0xE6E6E2), hex(0xFF4C3C), hex(0x5AB4FF), hex(0x04080E), true, hex(0xD4B88C), hex(0x96744C), false,
     true},
}};

thread_local bool ON = false;
thread_local std::uint8_t THEME = 1;
// A finish number waiting to be collected by `take_asked`, or empty when there is none.
thread_local std::optional<std::uint8_t> ASKED;

// Numbers above 7 select the last finish, which keeps the lookup inside the table of eight.
const Finish& current() { return FINISHES[std::min<std::uint8_t>(THEME, 7)]; }

// The match is exact, including case; an unknown or empty name gives entry 1, the same as THEME's
// initial value.
std::uint8_t index_of(std::string_view name) {
    for (std::size_t i = 0; i < FINISHES.size(); ++i)
        if (name == FINISHES[i].name) return std::uint8_t(i);
    return 1;
}

studio::Packed packed(gui::Rgba c) {
    // Clear and opaque colours need no scaling and skip the table.
    if (c.a == 0) return 0;
    if (c.a == 255) return studio::pm(c.r, c.g, c.b, 255);
    const auto& t = table().t;
    const std::size_t row = std::size_t(c.a) * 256;
    return studio::pm(t[row + c.r], t[row + c.g], t[row + c.b], c.a);
}

// Alpha 0 gives CLEAR, with the colour components dropped as well, so every fully transparent
// result is the same value.
gui::Rgba alpha(gui::Rgba c, std::uint8_t a) { return a == 0 ? CLEAR : gui::Rgba{c.r, c.g, c.b, a}; }

gui::Rgba FAINT() { return alpha(current().faint_print, 140); }

gui::Rgba line(std::uint8_t a) { return alpha(current().line, a); }

// Mixes the packed, premultiplied channels, so a fully transparent end brings no hue of its own. A
// channel going from 100 to 200 at t = 0.35 becomes 135; t outside 0..1 is held to the nearer end.
gui::Rgba lerp(gui::Rgba from, gui::Rgba to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const studio::Packed a = packed(from), b = packed(to);
    auto ch = [&](int shift) {
        const float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
        return std::uint8_t(std::min(255.0f, std::round(x + (y - x) * t)));
    };
    const gui::Rgba out{ch(0), ch(8), ch(16), ch(24)};
    return out.a == 0 ? CLEAR : out;
}

void vgrad(const gui::Painter& p, const gui::Rect& r, gui::Rgba top, gui::Rgba bottom) {
    const studio::Packed a = packed(top), b = packed(bottom);
    gui::Mesh m;
    // Corners run from top left to top right, bottom right and bottom left. The two triangles
    // share the diagonal from corner 0 to corner 2, so this order and the indices below must
    // change together.
    m.vertices = {vertex(r.min, a), vertex({r.max.x, r.min.y}, a), vertex(r.max, b), vertex({r.min.x, r.max.y}, b)};
    m.add_triangle(0, 1, 2);
    m.add_triangle(0, 2, 3);
    p.mesh(std::move(m));
}

void hgrad(const gui::Painter& p, const gui::Rect& r, gui::Rgba left, gui::Rgba right) {
    const studio::Packed a = packed(left), b = packed(right);
    gui::Mesh m;
    // Same corner order as in `vgrad`, but here corners 0 and 3 form the left edge and carry its
    // colour.
    m.vertices = {vertex(r.min, a), vertex({r.max.x, r.min.y}, b), vertex(r.max, b), vertex({r.min.x, r.max.y}, a)};
    m.add_triangle(0, 1, 2);
    m.add_triangle(0, 2, 3);
    p.mesh(std::move(m));
}

unsigned radial_segments(float ppp, float radius) { return zoom::segments(ppp, 24, radius, 1.0f); }

// A fan of triangles from the centre to the rim. `offset` moves only the inner point, which shifts
// the highlight while the outline stays a circle around `c`.
void radial(const gui::Painter& p, gui::Context& ctx, gui::Vec2 c, float radius, gui::Rgba inner, gui::Rgba rim,
            gui::Vec2 offset) {
    // the editor's zoom is counted by the segment rule itself
    const unsigned n = radial_segments(ctx.input().pixels_per_point, radius);
    const studio::Packed in = packed(inner), out = packed(rim);
    gui::Mesh m;
    m.vertices.reserve(n + 2);
    m.indices.reserve(std::size_t(n) * 3);
    m.vertices.push_back(vertex(c + offset, in));
    // The loop includes n, so the last rim point repeats the first and closes the circle. With 24
    // segments that makes 1 + 25 = 26 vertices and 72 indices, as reserved above.
    for (unsigned j = 0; j <= n; ++j) {
        const float a = float(j) / float(n) * 6.2831855f;
        m.vertices.push_back(vertex({c.x + radius * std::cos(a), c.y + radius * std::sin(a)}, out));
    }
    for (unsigned k = 1; k <= n; ++k) m.add_triangle(0, k, k + 1);
    p.mesh(std::move(m));
}

// Picks the finish in order of precedence: a valid number in `env`, then a stored number of 2 or 3
// if no name is stored, then the stored name. Text in `env` that is not a plain number is ignored
// as a whole, and the stored values decide.
void setup(const char* env, std::string_view stored_name, std::uint8_t stored_number) {
    if (env) {
        std::string_view v = env;
        if (!v.empty() && v[0] == '+') v.remove_prefix(1);
        bool ok = !v.empty();
        std::uint64_t n = 0;
        for (char c : v) {
            if (c < '0' || c > '9') {
                ok = false;
                break;
            }
            const std::uint64_t d = std::uint64_t(c - '0');
            // Checked before multiplying, since unsigned arithmetic would wrap silently and a huge
            // number could come out as a small one.
            if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
                ok = false;
                break;
            }
            n = n * 10 + d;
        }
        if (ok) {
            // A valid number past the table still counts: "12" selects finish 7.
            THEME = std::uint8_t(std::min<std::uint64_t>(n, 7));
            return;
        }
    }
    if (stored_name.empty() && (stored_number == 2 || stored_number == 3)) {
        THEME = stored_number;
        return;
    }
    THEME = index_of(stored_name);
}

// Hands over the request once: it is cleared before returning, so a second call gives nothing
// until ASKED is set again.
std::optional<std::string> take_asked() {
    const auto a = ASKED;
    ASKED.reset();
    if (!a) return std::nullopt;
    return std::string(FINISHES[std::min<std::uint8_t>(*a, 7)].name);
}

}  // namespace skin

namespace device {

// Not owned: a theme set here must outlive its use. Null means the default below.
thread_local const theme::Theme* THEME = nullptr;

const theme::Theme& plain_theme() {
    if (THEME) return *THEME;
    // Looked up once and kept; without a theme named "slate" the first one in the list serves.
    static const std::size_t slate = theme::find("slate").value_or(0);
    return theme::THEMES[slate];
}

gui::Rgba shade(int level) { return theme::shade(plain_theme(), level); }
gui::Rgba bright_text() { return shade(222); }
gui::Rgba text() { return shade(150); }
gui::Rgba dim_text() { return shade(100); }
gui::Rgba on_accent() { return theme::rgba(plain_theme().on_accent); }

}  // namespace device
