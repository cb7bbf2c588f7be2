// The Glimmerloom editor's pages: the eleven page bodies with their live
// displays (loop strip, modulation scope, echo strip), the signature row's
// Glimmer and Looper cards with the looper's transport, the Odd Spaces
// picker with its preview, and the impulse-response row with its menu.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "fx/glimmerloom/chain.hpp"
#include "fx/glimmerloom/space_ir.hpp"
#include "soundfont/text.hpp"
#include "ui/fx/glimmerloom/editor.hpp"
#include "ui/gui/menu.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace glimmerloom_ui {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

// The format has to take exactly one double. snprintf cuts the text at 63 characters, so a huge
// number comes out shortened and cannot run past the buffer.
std::string printf_text(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// A strip of `height` across the available width, filled dark and rounded.
Rect strip(gui::Ui& ui, float height) {
    const Rect r = ui.allocate_space({ui.available().x, height});
    ui.painter().rect_filled(r, pill_ends(2 * std::round(height / 2)), {0, 0, 0, 63});
    return r;
}

// The picture comes from the status kept under `key`, not from the settings. Lanes and playhead
// show while recording (mode 1) or once the loop has a length; otherwise the strip stays dark with
// the text "no loop".
void loop_strip(gui::Ui& ui, std::uint64_t key) {
    const Rect r = strip(ui, 46);
    const glimmerloom::Status st = glimmerloom::status_of(key);
    const gui::Painter& p = ui.painter();
    if (st.loop_mode == 1 || st.loop_seconds > 0) {
        // Mode 1 is drawn red, mode 3 amber and the others pink. looper_body gives its Rec and Dub
        // buttons the same red and amber, so a change here belongs there too.
        const Rgba K = st.loop_mode == 1 ? Rgba{255, 96, 116, 255} : st.loop_mode == 3 ? Rgba{255, 200, 100, 255} : Rgba{255, 130, 160, 255};
        // At least one lane is drawn even with a layer count of 0, which also keeps the divisions
        // by D below valid. More than eight layers look like eight.
        const int D = int(std::clamp<std::uint32_t>(st.loop_layers, 1, 8));
        const float x0 = r.min.x + 16, x1 = r.max.x - 16, y0 = r.min.y + 13.8f, y1 = r.max.y - 13.8f, gspan = y1 - y0;
        for (int k = 0; k < D; ++k) {
            // Each lane sits in the middle of its share of the height. The strip is 46 high, so
            // gspan is 18.4, and two layers lie 4.6 and 13.8 below y0.
            const float y = y0 + gspan * (float(k) + 0.5f) / float(D);
            // Lanes get fainter as they multiply: one layer has an alpha of 0.68 (173 of 255),
            // eight have about 0.24 (61).
            p.line({x0, y}, {x1, y}, {2.0f, with_alpha(K, int(std::trunc(std::clamp(0.5f / float(D) + 0.18f, 0.0f, 1.0f) * 255)))});
        }
        // The playhead is pinned to the right end while recording, and loop_position is not used.
        // In other modes the position, as a fraction of the loop, is spread over the width between
        // the insets.
        const float x = x0 + (x1 - x0) * (st.loop_mode == 1 ? 1.0f : st.loop_position);
        glow(p, K, {x, r.center().y}, 16, 0.7f);
        p.line({x, y0 - 4}, {x, y1 + 4}, {1.6f, {255, 255, 255, 255}});
    }
    glx_text(p, ui.ctx(), {r.max.x - 14, r.center().y}, 2, 1,
             st.loop_seconds > 0 ? printf_text("%.1f s", double(st.loop_seconds)) : std::string("no loop"), 9.5f, SOFT);
}

// Two cycles of a sine, shifted by the running phase in the status and scaled by value 35. Depth
// and wave name come from the settings, so the strip follows an edit even when the phase stands
// still.
void mod_scope(gui::Ui& ui, std::uint64_t key, const EditorValues& v) {
    const Rect r = strip(ui, 34);
    const float phi = glimmerloom::status_of(key).mod_phase, d = std::clamp(v[35], 0.0f, 1.0f);
    std::vector<Vec2> pts;
    pts.reserve(301);
    for (int j = 0; j <= 300; ++j) {
        const float t = float(j) / 300.0f;
        // At full depth the swing is 34 * 0.36, about 12 points either side of the centre, which
        // stays inside the strip's half height of 17. The factor is minus two pi because y grows
        // downwards: at phase 0 the curve first goes up.
        pts.push_back({r.min.x + 12 + t * (r.width() - 24), r.center().y + 34 * d * std::sin((2 * t + phi) * -6.2831853f) * 0.36f});
    }
    // The same points are drawn twice, first wide and faint as a halo, then thin and solid. In the
    // other order the halo would tint the line.
    ui.painter().polyline(pts, {5.0f, {140, 160, 255, 38}});
    ui.painter().polyline(pts, {1.6f, {140, 160, 255, 255}});
    glx_text(ui.painter(), ui.ctx(), {r.max.x - 14, r.center().y}, 2, 1,
             glimmerloom::PARAMS[33].texts[glimmerloom::choice(v[33], 8)], 9.5f, SOFT);
}

// Draws one dot for each entry that echoes() returns, so timing, feedback and the cut-off are
// decided there. The text at the right is the spacing of the echoes, as given by echo_ms().
void echo_strip(gui::Ui& ui, const EditorValues& v, double tempo) {
    const Rect r = strip(ui, 30);
    const gui::Painter& p = ui.painter();
    // The last choice of value 41 gives every second dot a paler tint, beginning with the second
    // echo. With the other choices the dots share one colour.
    const bool ping = glimmerloom::choice(v[41], 4) == 4;
    int i = 0;
    for (const auto& [ms, R] : echoes(v, tempo)) {
        const Rgba c = ping && i % 2 == 1 ? Rgba{192, 243, 213, 255} : Rgba{150, 235, 185, 255};
        // The width stands for 4000 ms, so an echo at 500 ms lies an eighth of the way along.
        // echoes() returns no time of 4000 or more, which keeps the dots inside the right inset.
        const float x = r.min.x + 12 + (r.width() - 24) * float(ms / 4000.0);
        glow(p, c, {x, r.center().y}, 8 * float(R) + 4, 0.7f * float(R));
        // Size and opacity follow the level but do not reach zero: level 1 gives radius 3.4 and
        // alpha 255, level 0.5 gives 2.3 and 191. Quiet echoes stay visible this way.
        p.circle_filled({x, r.center().y}, 2.2f * float(R) + 1.2f, with_alpha(c, int(std::trunc(std::clamp(0.5 * R + 0.5, 0.0, 1.0) * 255))));
        ++i;
    }
    glx_text(p, ui.ctx(), {r.max.x - 14, r.center().y}, 2, 1, echo_text(echo_ms(v, tempo)), 9.5f, SOFT);
}

void group_label(gui::Ui& ui, std::string_view text) {
    const Vec2 sz = studio::measure(ui.ctx(), text, "glx", 9.5f);
    const Rect r = ui.allocate_space({sz.x, sz.y});
    glx_text(ui.painter(), ui.ctx(), r.min, 0, 0, text, 9.5f, SOFT);
}

// The synthesised spaces' preview profiles: attack, bump, decay, ripple.
constexpr float PROFILES[12][4] = {
    {0, 0, 0.15f, 0},     {0, 0, 0.5f, 0},    {0, 0, 0.45f, 0.4f}, {0.02f, 0.05f, 0.8f, 0}, {0, 0, 0.5f, 0.9f}, {0, 0.25f, 0.9f, 0},
    {0, 0, 0.55f, 0.8f},  {0, 0.08f, 0.95f, 0.5f}, {0, 0, 0.2f, 0}, {0, 0, 0.5f, 0.7f}, {0, 1, 0.3f, 0},      {0, 0, 0.8f, 0.6f},
};

// Both chip rows set value 89, so they form one choice split over two groups: 0 to 11 are the
// synthesised spaces, 12 to 19 the recorded canyons. The preview branches on the same border of
// 12, which has to move with the rows and PROFILES.
void odd_spaces_body(gui::Ui& ui, std::uint64_t key, EditorValues& values, Flags& flags, Rgba accent) {
    const float W = ui.available().x;
    group_label(ui, "OBJECTS & PLACES");
    chips_in(ui, key, values, 89, accent, flags, 0, 12, W);
    group_label(ui, "DESERT CANYONS (RECORDED)");
    chips_in(ui, key, values, 89, accent, flags, 12, 20, W);
    const gui::Response sr = ui.allocate(device::key(key, "glx-odd-preview"), {W, 40}, gui::Sense::Hover);
    const Rect R = sr.rect;
    const gui::Painter& p = ui.painter();
    p.rect_filled(R, pill_ends(40), {0, 0, 0, 63});
    const int space = odd_space(values[89]);
    // The floor of 0.25 matters to both preview functions, which divide by L. A length of 0 would
    // break their curves.
    const float L = std::clamp(values[91], 0.25f, 1.0f);
    const auto pts = space < 12 ? object_preview_points(space, L, R)
                                : canyon_preview_points(glimmerloom_odd::canyon_shape(unsigned(std::min(space - 12, 7))), L, R);
    p.polyline(pts, {5.0f, with_alpha(accent, 38)});
    p.polyline(pts, {1.6f, accent});
    glx_text(p, ui.ctx(), {R.max.x - 14, R.min.y + 6}, 2, 0, glimmerloom::PARAMS[89].texts[std::size_t(space)], 9.5f, SOFT);
    knobs(ui, key, values, {90, 91, 92, 93, 94, 95}, accent, false, 18, flags);
}

// The button in ir_row opens the menu under this id and gui::menu draws it under the same one, so
// both have to ask here. The insert's key keeps the menus of two open editors apart.
gui::Id ir_menu_id(std::uint64_t key) { return device::key(key, "glx-ir-menu"); }

// The look of the impulse-response row's drop-down: a violet panel with a
// shadow and lines 22 points high.
gui::MenuLook ir_menu_look() {
    gui::MenuLook look;
    look.width = 280;
    look.pad = 4;
    look.row = 22;
    look.ground = [](gui::Ui& ui, const Rect& r) {
        const gui::Painter& p = ui.painter();
        // The shadow is the panel's own rectangle moved 3 points down. It is painted first so that
        // the panel covers all but its lower edge.
        p.rect_filled({{r.min.x, r.min.y + 3}, {r.max.x, r.max.y + 3}}, gui::Corners::same(10), {0, 0, 0, 90});
        p.rect_filled(r, gui::Corners::same(10), {26, 18, 52, 250});
        p.rect_stroke(r, gui::Corners::same(10), {1.0f, {186, 150, 255, 90}});
    };
    look.entry = [](gui::Ui& ui, const Rect& e, std::string_view label, bool lit, bool, bool selected) {
        // The file in use is marked more strongly (30) than the line that is lit (16), and keeps
        // that strength when it is both.
        if (selected || lit) ui.painter().rect_filled(e, gui::Corners::same(6), {255, 255, 255, std::uint8_t(selected ? 30 : 16)});
        glx_text(ui.painter(), ui.ctx(), {e.min.x + 8, e.center().y}, 0, 1, std::string(label), 10.5f, BRIGHT);
    };
    return look;
}

// Draws the button, then the state text, then the menu, and carries out the choice at the end. The
// button therefore still shows the old file name in the frame in which a new file is picked.
void ir_row(gui::Ui& ui, const PageInputs& in, EditorValues& values, Flags& flags) {
    gui::Context& ctx = ui.ctx();
    // `params` is dereferenced without a test. page_body checks it before calling, and another
    // caller would have to do the same.
    glimmerloom::GlimmerloomParams& params = *in.params;
    const gui::Id id = ir_menu_id(in.key);
    ui.horizontal([&](gui::Ui& row) {
        const std::string text = ir_button_text(params.ir_file);
        const Vec2 sz = studio::measure(ctx, text, "glx", 11);
        const gui::Response b = row.allocate(device::key(in.key, "glx-ir-button"), {sz.x + 16, 24}, gui::Sense::Click);
        row.painter().rect_filled(b.rect, pill_ends(24), {255, 255, 255, std::uint8_t(b.hovered || gui::menu_is_open(ctx, id) ? 20 : 10)});
        glx_text(row.painter(), ctx, {b.rect.min.x + 8, b.rect.center().y}, 0, 1, text, 11, BRIGHT);
        if (b.hovered) ctx.set_cursor(gui::Cursor::Hand);
        // (a click on the button while the menu shows is a press outside it, which closes it)
        if (b.clicked && !gui::menu_is_open(ctx, id)) {
            // The button's rectangle goes through the painter's transform before it is handed
            // over, so the menu is placed where the button really appears if the editor is drawn
            // moved or scaled.
            gui::open_menu_under(ctx, id, row.painter().transform().apply(b.rect), false);
            ctx.drop_focus();
        }
        // Holding the state to 3 keeps the index inside the four entries of STATE. Larger codes
        // then read like 3, as they do in the default case of ir_state_text.
        const std::uint8_t st = std::min<std::uint8_t>(in.ir_state, 3);
        constexpr Rgba STATE[] = {{130, 235, 160, 255}, {240, 210, 110, 255}, {255, 120, 130, 255}, {164, 152, 210, 255}};
        const Vec2 ls = studio::measure(ctx, ir_state_text(st), "glx", 10.5f);
        const Rect l = row.allocate_space({ls.x, 24});
        glx_text(row.painter(), ctx, {l.min.x, l.center().y}, 0, 1, ir_state_text(st), 10.5f, STATE[st]);
    });
    // the menu under the button, on the layer above the panels: the recent
    // files, then the file dialog's line; it has the keyboard while it shows
    const std::vector<std::string> none;
    // A null list counts as an empty one. `none` is declared first because the reference may be
    // bound to it and must stay valid until the menu has been drawn.
    const std::vector<std::string>& recent = in.recent ? *in.recent : none;
    std::optional<std::string> picked;
    // The menu's callback just notes what was chosen. Acting on it after the menu keeps
    // params.ir_file unchanged while the loop below compares it with each recent file.
    bool ask = false;
    gui::menu(ui, id, ir_menu_look(), [&](gui::Menu& m) {
        gui::Ui& level = m.ui();
        level.style().spacing.y = 0;
        if (!recent.empty()) {
            const Rect head = level.allocate_space({level.available().x, 18});
            glx_text(level.painter(), ctx, {head.min.x + 6, head.min.y + 9}, 0, 1, "Recent", 10,
                     theme::grey(device::THEME ? *device::THEME : device::plain_theme(), 10));
            for (const std::string& path : recent) {
                // The comparison is made on paths, not on text, so spellings that differ in
                // doubled separators still match. The file system is not asked, so two different
                // routes to one file count as different.
                const bool sel = params.ir_file && std::filesystem::path(*params.ir_file) == std::filesystem::path(path);
                if (m.item(ir_display_name(path), true, path, sel)) picked = path;
            }
            const Rect gap = level.allocate_space({level.available().x, 9});
            level.painter().line({gap.min.x + 4, gap.min.y + 4}, {gap.max.x - 4, gap.min.y + 4}, {1.0f, {255, 255, 255, 30}});
        }
        if (m.item("Load IR file\u2026")) ask = true;
    });
    // The flag is raised here but not lowered, so the caller has to start it at false. A null
    // pointer means that nobody wants the request.
    if (ask && in.ask_file) *in.ask_file = true;
    if (picked) pick_ir(params, values, *picked, flags);
}

}  // namespace

// ------------------------------------------------------------ the arithmetic of the displays

std::string looper_status(int state, float seconds, std::uint32_t layers) {
    // Recording is tested first, because a take in progress may already have a length and would
    // otherwise be described as a finished loop. State 1 at 2.5 seconds reads "recording  2.5 s".
    if (state == 1) return "recording  " + printf_text("%.1f", double(seconds)) + " s";
    if (seconds > 0) {
        // A loop with a layer count of 0 is still announced as "1 layer". Eight seconds with three
        // layers read "8.0 s loop" and "3 layers".
        const std::uint32_t n = std::max<std::uint32_t>(layers, 1);
        return printf_text("%.1f", double(seconds)) + " s loop  \u00B7  " + std::to_string(n) + " layer" + (layers > 1 ? "s" : "");
    }
    return "empty: press Rec to start a loop";
}

// The 32 covers the five gaps of 6 points between the six buttons, with 2 to spare. An available
// width of 392 gives 60 per button; from 536 upwards the width stays at 84, and from 212 downwards
// at 30.
float transport_width(float available) { return std::clamp((available - 32) / 6, 30.0f, 84.0f); }

// Returns whether the button is lit and whether it can be pressed. Play, Dub and Clear are open
// during the first recording too, before any loop has a length, while Stop needs a loop and Undo a
// second layer. Undo and Clear are never lit, since no state belongs to them.
Transport transport_state(int button, int state, bool has_loop, std::uint32_t layers) {
    switch (button) {
        case 0: return {state == 1, true};
        case 1: return {state == 2, has_loop || state == 1};
        case 2: return {state == 3, has_loop || state == 1};
        case 3: return {state == 4, has_loop};
        case 4: return {false, layers > 1};
        default: return {false, has_loop || state == 1};
    }
}

// Turns a press into setting values; whether the press was allowed has been decided in
// transport_button. Rec pressed while recording goes on to state 2, otherwise it starts state 1.
void transport_click(int button, int state, EditorValues& v) {
    switch (button) {
        case 0: v[72] = state == 1 ? 2.0f : 1.0f; break;
        case 1: v[72] = 2; break;
        case 2: v[72] = 3; break;
        case 3: v[72] = 4; break;
        // Undo has no on or off position. The value flips between 0 and 1, so that two presses in
        // a row each leave a changed value; Clear does the same with value 79 and also sets the
        // state to 0.
        case 4: v[78] = v[78] < 0.5f ? 1.0f : 0.0f; break;
        default:
            v[79] = v[79] < 0.5f ? 1.0f : 0.0f;
            v[72] = 0;
            break;
    }
}

// Without sync the time is value 42, in milliseconds. With sync it is the length of a beat times a
// factor: at 120 beats a minute, choice 3 gives 500 * 0.667 = 333.5 ms. The tempo is held to at
// least 20, so a tempo of 0 does not divide by zero.
double echo_ms(const EditorValues& v, double tempo) {
    if (!glimmerloom::is_on(v[43])) return double(v[42]);
    constexpr double F[] = {2.0, 1.5, 1.0, 0.667, 0.75, 0.5, 0.333, 0.25};
    return 60000.0 / std::max(tempo, 20.0) * F[glimmerloom::choice(v[44], 7)];
}

// Returns pairs of time in milliseconds and level, the first at full level. With 500 ms and a
// feedback of 0.5 the levels run 1, 0.5, 0.25, 0.125, 0.0625, 0.03125; the next would be under
// 0.02, so six echoes come back. A feedback of 0 leaves one.
std::vector<std::pair<double, double>> echoes(const EditorValues& v, double tempo) {
    std::vector<std::pair<double, double>> out;
    const double c = echo_ms(v, tempo);
    // Written as a negation so that a NaN is turned away together with zero and negative times.
    // Without this test a time of 0 would stack forty echoes on one spot.
    if (!(c > 0) || c >= 4000) return out;
    double S = c, R = 1;
    const double fb = std::clamp(double(v[45]), 0.0, 0.95);
    // Three limits end the list: forty entries, the 4000 ms that echo_strip shows, and the level.
    // The count matters for short times with strong feedback: at 10 ms and 0.95 the list ends at
    // 400 ms, long before the level has died away.
    while (out.size() < 40) {
        out.emplace_back(S, R);
        S += c;
        if (S >= 4000) break;
        R *= fb;
        if (R <= 0.02) break;
    }
    return out;
}

std::string echo_text(double ms) { return ms >= 1000 ? printf_text("%.2f s", ms / 1000) : printf_text("%.0f ms", ms); }

int odd_space(float v) { return int(glimmerloom::choice(v, 19)); }

// The curve is a product of a quick onset, an early swell (bump) and an exponential decay, with
// dips cut in by the ripple. L has to be above zero, since it scales the decay and stands in a
// divisor. The 0.004 added to the attack does the same job for the spaces whose attack is 0.
std::vector<Vec2> object_preview_points(int space, float L, const Rect& R) {
    const float* pr = PROFILES[std::clamp(space, 0, 11)];
    const float attack = pr[0], bump = pr[1], decay = pr[2], ripple = pr[3];
    std::vector<Vec2> pts;
    pts.reserve(121);
    for (int j = 0; j <= 120; ++j) {
        const double f = j / 120.0;
        double e;
        // A bump of 1 marks the reversed shape: a cubic rise followed by a sudden end. With L at
        // 1, the level is 0.125 at f = 0.45, reaches 1 at 0.9 and is 0 after that.
        if (bump >= 1) e = f <= 0.9 * L ? std::pow(std::min(f / (0.9 * L), 1.0), 3.0) : 0.0;
        else
            e = (1 - std::exp(-(f + 0.001) / (attack + 0.004))) * (1 + 2 * bump * std::min(f / 0.2, 1.0) * std::exp(-f / 0.3)) *
                std::exp(-f / (0.35 * decay * L));
        // The fourth power narrows the dips, about fourteen across the width. At a ripple of 0.9
        // the deepest one leaves 55 percent of the level.
        e = std::clamp(e * (1 - 0.5 * ripple * std::pow(0.5 + 0.5 * std::sin(90 * f), 4.0)), 0.0, 1.0);
        pts.push_back({R.min.x + 14 + float(f) * (R.width() - 28), R.max.y - 6 - 28 * float(e)});
    }
    return pts;
}

// Maps the shape's values from -60 to 0 onto heights from 0 to 1. A shorter length tilts the curve
// down and cuts it off: at L = 0.5 the tail is 60, so 30 is taken off halfway along, and points
// beyond the square root of L, about 0.71, lie on the floor. At L = 1 the shape is shown as it is.
std::vector<Vec2> canyon_preview_points(const std::array<float, 120>& c, float L, const Rect& R) {
    const double tail = L < 0.999f ? 60.0 * (1.0 / L - 1.0) : 0.0;
    std::vector<Vec2> pts;
    pts.reserve(120);
    for (int j = 0; j < 120; ++j) {
        const double f = j / 119.0;
        const double e = f > std::sqrt(double(L)) ? 0.0 : std::clamp((double(c[std::size_t(j)]) - tail * f + 60) / 60, 0.0, 1.0);
        pts.push_back({R.min.x + 14 + float(f) * (R.width() - 28), R.max.y - 6 - 28 * float(e)});
    }
    return pts;
}

std::string ir_display_name(const std::string& path) {
    const std::filesystem::path p(path);
    // A path that ends in a separator, or in a dot name, has no name to show. The empty result
    // makes ir_button_text fall back to "No IR loaded".
    if (!p.has_filename() || p.filename() == "." || p.filename() == "..") return {};
    // The last extension alone is dropped, so "room.close.wav" becomes "room.close". File names
    // need not be valid UTF-8, hence the lossy conversion before the text is drawn.
    return sftext::utf8_lossy(p.stem().string());
}

std::string ir_button_text(const std::optional<std::string>& path) {
    const std::string name = path ? ir_display_name(*path) : std::string();
    return "IR: " + (name.empty() ? std::string("No IR loaded") : name) + "  \u25BE";
}

const char* ir_state_text(std::uint8_t state) {
    switch (state) {
        case 0: return "loaded";
        case 1: return "loading\u2026";
        case 2: return "could not be read: playing without it";
        default: return "pick a cabinet impulse response (WAV, AIFF or FLAC)";
    }
}

// The cabinet choice is set in the record and in the working values, because panel() copies the
// working values over the record's fields at the end of the frame and an old value 20 would win.
// The path is no number and goes straight into the record. Choice 4 is also what makes page_body
// show the impulse-response row.
void pick_ir(glimmerloom::GlimmerloomParams& params, EditorValues& values, const std::string& path, Flags& flags) {
    params.ir_file = path;
    params.cab = 4.0f;
    values[20] = 4.0f;
    flags.finished = true;
}

// ------------------------------------------------------------ the looper card

namespace {

void transport_button(gui::Ui& ui, std::uint64_t key, float b, int index, const char* label, Rgba colour, Transport t, bool& clicked) {
    // A disabled button still senses hovering, so its name can be shown as hover text, but it does
    // not take clicks.
    const gui::Response r = ui.allocate(device::key(key, "glx-transport", std::uint64_t(index)), {b, 30},
                                        t.enabled ? gui::Sense::Click : gui::Sense::Hover);
    const gui::Painter& p = ui.painter();
    const Rect R = r.rect;
    if (t.lit) {
        glow(p, colour, R.center(), 0.8f * b, 0.35f);
        p.rect_filled(R, pill_ends(30), with_alpha(colour, 102));
    } else {
        p.rect_filled(R, pill_ends(30), {255, 255, 255, std::uint8_t(t.enabled && r.hovered ? 22 : 10)});
    }
    p.rect_stroke(R, pill_ends(30), {1.1f, with_alpha(colour, t.enabled ? (t.lit ? 255 : 140) : 45)});
    // Above 54 points the icon moves left to make room for the label; the test before the label
    // further down must use the same limit. On narrower buttons the icon is centred and the name
    // appears just as hover text.
    const Vec2 c = b > 54 ? Vec2{R.min.x + 16, R.center().y} : R.center();
    const Rgba ic = t.enabled ? (t.lit ? Rgba{255, 255, 255, 255} : colour) : with_alpha(colour, 76);
    switch (index) {
        case 0: p.circle_filled(c, 4.5f, ic); break;
        case 1: p.convex({c + Vec2{-3.5f, -5}, c + Vec2{5, 0}, c + Vec2{-3.5f, 5}}, ic); break;
        case 2:
            p.circle_stroke(c, 4.5f, {1.6f, ic});
            p.circle_filled(c, 1.8f, ic);
            break;
        case 3: p.rect_filled({c - Vec2{4, 4}, c + Vec2{4, 4}}, gui::Corners::same(2), ic); break;
        case 4: {
            std::vector<Vec2> arc;
            for (int j = 0; j <= 48; ++j) {
                // The arc runs from 36 to 270 degrees. The sine is subtracted because y grows
                // downwards, which makes it go from the upper right over the top and the left side
                // to the bottom.
                const float a = 0.2f * 3.1415927f + 1.3f * 3.1415927f * float(j) / 48.0f;
                arc.push_back({c.x + 4.5f * std::cos(a), c.y - 4.5f * std::sin(a)});
            }
            p.polyline(arc, {1.6f, ic});
            break;
        }
        default:
            p.line(c + Vec2{-4, -4}, c + Vec2{4, 4}, {1.6f, ic});
            p.line(c + Vec2{-4, 4}, c + Vec2{4, -4}, {1.6f, ic});
            break;
    }
    if (b > 54)
        glx_text(p, ui.ctx(), {R.min.x + 28, R.center().y}, 0, 1, label, 10.5f,
                 t.lit ? Rgba{255, 255, 255, 255} : t.enabled ? BRIGHT : Rgba{164, 152, 210, 114});
    if (r.hovered && t.enabled) ui.ctx().set_cursor(gui::Cursor::Hand);
    ui.ctx().hover_text(r, label);
    // Assigned in either case, so a value left over from an earlier button is overwritten.
    clicked = r.clicked && t.enabled;
}

}  // namespace

void looper_body(gui::Ui& ui, std::uint64_t key, EditorValues& values, Flags& flags) {
    const glimmerloom::Status st = glimmerloom::status_of(key);
    // The transport state is read from the settings, whereas the loop's length and layers come
    // from the status. It is read once, before the buttons: after a click, the buttons and the
    // status text still show the old state until the next frame.
    const int state = int(glimmerloom::choice(values[72], 4));
    const bool has_loop = st.loop_seconds > 0;
    struct Button {
        const char* label;
        Rgba colour;
    };
    // The position in this table is the button number that transport_state, transport_click and
    // the icons in transport_button switch on. Reordering it means changing those three as well.
    constexpr Button BUTTONS[] = {{"Rec", {255, 96, 116, 255}},   {"Play", {130, 245, 170, 255}}, {"Dub", {255, 200, 100, 255}},
                                  {"Stop", {210, 205, 235, 255}}, {"Undo", {186, 150, 255, 255}}, {"Clear", {190, 180, 220, 255}}};
    const float bw = transport_width(ui.available().x);
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 6;
        for (int i = 0; i < 6; ++i) {
            bool clicked = false;
            transport_button(row, key, bw, i, BUTTONS[i].label, BUTTONS[i].colour, transport_state(i, state, has_loop, st.loop_layers), clicked);
            if (clicked) {
                transport_click(i, state, values);
                flags.finished = true;
            }
        }
    });
    const std::string status = looper_status(state, st.loop_seconds, st.loop_layers);
    const Vec2 sz = studio::measure(ui.ctx(), status, "glx", 10);
    const Rect r = ui.allocate_space({sz.x, sz.y});
    glx_text(ui.painter(), ui.ctx(), r.min, 0, 0, status, 10, DIM);
    chips_in(ui, key, values, 75, {255, 130, 160, 255}, flags, 0, 4, ui.available().x);
    knobs(ui, key, values, {73, 76, 77}, {255, 130, 160, 255}, false, 14, flags, "looper", std::max(ui.available().x / 3, 50.0f));
}

void signature_row(gui::Ui& ui, std::uint64_t key, EditorValues& values, Flags& flags, float width) {
    const float gw = (width - 12) * 0.42f, lw = (width - 12) * 0.58f;
    constexpr Rgba VIOLET{186, 150, 255, 255}, PINK{255, 130, 160, 255};
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 12;
        card(row, "glx-glimmer-card", VIOLET, gw, 236, [&](gui::Ui& c) {
            section_header(c, "Glimmer", VIOLET);
            // The layout puts its own spacing between items, so adding 6 minus that spacing leaves
            // a gap of exactly 6. With a spacing of 12 this adds -6 and pulls the next item up.
            c.add_space(6 - c.style().spacing.y);
            chips(c, key, values, 2, VIOLET, flags, c.available().x);
            c.add_space(4 - c.style().spacing.y);
            const float W = c.available().x;
            c.horizontal([&](gui::Ui& k) {
                // The four knobs take 0.29 + 0.29 + 0.21 + 0.21 of the width, which is all of it.
                // Any spacing between them would push the last one out of the card.
                k.style().spacing.x = 0;
                knob(k, device::key(key, "big", std::uint64_t(0)), values[0], 0, glimmerloom::PARAMS[0].name, VIOLET, flags, 0.29f * W, 27);
                knob(k, device::key(key, "big", std::uint64_t(1)), values[1], 1, "Shuttle", {255, 140, 200, 255}, flags, 0.29f * W, 27);
                k.vertical([&](gui::Ui& col) {
                    col.add_space(12);
                    col.horizontal([&](gui::Ui& two) {
                        two.style().spacing.x = 0;
                        // Values 55 and 47 also have knobs on the Reverb and Delay pages. The
                        // "glimmer" in the key keeps these widgets apart from those, while both
                        // pairs edit the same values.
                        knob(two, device::key(key, "glimmer", std::uint64_t(55)), values[55], 55, "Verb Mix", {210, 160, 255, 255}, flags,
                             0.21f * W, 15);
                        knob(two, device::key(key, "glimmer", std::uint64_t(47)), values[47], 47, "Delay Mix", {150, 235, 185, 255}, flags,
                             0.21f * W, 15);
                    });
                });
            });
        });
        // The gem works on a bool and the setting is a float, so the state is copied out, compared
        // after the card and written back if it changed. The chips on the Looper page set the same
        // value 74.
        bool place = glimmerloom::is_on(values[74]);
        const bool was = place;
        card(row, "glx-looper-card", PINK, lw, 236, [&](gui::Ui& c) {
            section_header(c, "Looper", PINK, [&](gui::Ui& right) {
                gem(right, device::key(key, "place"), place, place ? "After the effects" : "Before the effects", PINK);
            });
            c.add_space(6 - c.style().spacing.y);
            looper_body(c, key, values, flags);
        });
        if (place != was) {
            values[74] = place ? 1.0f : 0.0f;
            flags.finished = true;
        }
    });
}

// ------------------------------------------------------------ the page bodies

void page_body(gui::Ui& ui, int page, const PageInputs& in, EditorValues& v, EditorValues& copy, Flags& flags) {
    const PageRecord& pg = PAGES[std::size_t(std::clamp(page, 0, 10))];
    const Rgba a = pg.colour;
    const std::uint64_t key = in.key;
    struct Sw {
        std::size_t n;
        const char* label;
    };
    auto head = [&](std::initializer_list<Sw> switches) {
        const std::vector<Sw> list(switches);
        // A page without switches passes an empty function. The lambda refers to the local `list`,
        // so section_header has to call it before head() returns.
        section_header(ui, pg.title, a, list.empty() ? std::function<void(gui::Ui&)>() : [&](gui::Ui& right) {
            for (const Sw& s : list) switch_in(right, key, copy, s.n, s.label, a, flags);
        });
        ui.add_space(6 - ui.style().spacing.y);
    };
    const float W = ui.available().x;
    switch (page) {
        case 0:
            head({});
            knobs(ui, key, v, {3, 4, 5, 6, 7}, a, true, 19, flags);
            break;
        case 1:
            head({});
            chips(ui, key, v, 74, a, flags, W / 2);
            loop_strip(ui, key);
            break;
        case 2:
            head({{8, "On"}});
            chips(ui, key, v, 9, a, flags, W);
            knobs(ui, key, v, {10, 11, 12, 63}, a, false, 19, flags);
            break;
        case 3:
            head({});
            chips(ui, key, v, 13, a, flags, W);
            knobs(ui, key, v, {14, 15, 16, 17, 18, 19}, a, false, 18, flags);
            chips(ui, key, v, 20, a, flags, W);
            knobs(ui, key, v, {21, 22, 23}, a, false, 16, flags);
            // The row shows for the cabinet choice that pick_ir sets. Testing `params` here is
            // what allows ir_row to dereference it.
            if (chip_of(v[20], 20) >= 4 && in.params) ir_row(ui, in, v, flags);
            break;
        case 4:
            head({{80, "On"}});
            chips(ui, key, v, 81, a, flags, W);
            chips(ui, key, v, 87, a, flags, W * 0.4f);
            knobs(ui, key, v, {82, 83, 84, 85, 86}, a, false, 18, flags);
            break;
        case 5:
            head({{24, "Pitch on"}});
            chips(ui, key, v, 25, a, flags, W);
            knobs(ui, key, v, {26, 27, 28, 29, 30, 31}, a, false, 18, flags);
            break;
        case 6:
            head({{32, "On"}, {38, "Sync"}});
            chips(ui, key, v, 33, a, flags, W);
            mod_scope(ui, key, v);
            knobs(ui, key, v, {34, 35, 36, 37, 62, 39}, a, false, 18, flags);
            break;
        case 7: {
            head({{40, "On"}, {43, "Sync"}});
            chips(ui, key, v, 41, a, flags, W);
            // Sync is read from `v`, so a click on the switch above changes the layout in the next
            // frame. With sync on, the note chips replace the knob of value 42, which echo_ms
            // ignores in that case.
            const bool synced = glimmerloom::is_on(v[43]);
            if (synced) chips(ui, key, v, 44, a, flags, W);
            echo_strip(ui, v, in.tempo);
            if (synced) knobs(ui, key, v, {45, 46, 60, 61, 47}, a, false, 18, flags);
            else knobs(ui, key, v, {42, 45, 46, 60, 61, 47}, a, false, 18, flags);
            break;
        }
        case 8:
            head({{48, "On"}});
            chips(ui, key, v, 49, a, flags, W);
            chips(ui, key, v, 56, a, flags, W);
            knobs(ui, key, v, {50, 51, 52, 53, 54, 55, 57, 58}, a, false, 17, flags);
            break;
        case 9:
            head({{88, "On"}});
            odd_spaces_body(ui, key, v, flags, a);
            break;
        default: {
            head({{59, "Freeze the reverb"}});
            const float cw = (W - 18) / 2;
            float h = 0;
            for (int col = 0; col < 2; ++col) {
                // Each oscillator owns four values in a row: 64 to 67 for the first, 68 to 71 for
                // the second. Within a group come two chip choices, then two knobs.
                const std::size_t b = 64 + 4 * std::size_t(col);
                const Vec2 at = ui.cursor() + Vec2{float(col) * (cw + 18), 0};
                const Rect used = ui.part(Rect::from_size(at, {cw, 2000}), gui::Dir::Down, [&](gui::Ui& c) {
                    const char* label = col == 0 ? "LFO 1" : "LFO 2";
                    const Vec2 sz = studio::measure(c.ctx(), label, "glx", 11);
                    const Rect lr = c.allocate_space(sz);
                    glx_text(c.painter(), c.ctx(), lr.min, 0, 0, label, 11, BRIGHT);
                    chips(c, key, v, b, a, flags, cw);
                    chips(c, key, v, b + 1, a, flags, cw * 0.6f);
                    knobs(c, key, v, {b + 2, b + 3}, a, false, 17, flags);
                });
                if (!used.empty()) h = std::max(h, used.max.y - at.y);
            }
            // Both columns are placed from one cursor position, with height to spare. Claiming the
            // taller one's height afterwards lets the card enclose them.
            ui.allocate_space({W, h});
            break;
        }
    }
}

}  // namespace glimmerloom_ui
