// The device frame: panel, header, finish chooser and its list, content.
#include <algorithm>
#include <cmath>

#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/text.hpp"

namespace device {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

namespace {

Rgba black(std::uint8_t a) { return {0, 0, 0, a}; }

// The finish list's state: one popup for every chooser of the window.
struct ListState {
    // Kept in the context's memory under list_id(), so it lasts from frame to frame.
    // theme_chooser() sets the opening, the owner and the anchor; list_popup() records where the
    // list was drawn; device() handles the closing.
    bool open = false;
    // The left button's state when the owning frame was last drawn with the list open; device()
    // compares it with the present state to notice a release.
    bool was_down = false;
    Rect anchor;       // the key that opened it, in its layer's points
    Rect list_screen;  // where the list was drawn, in screen points
    gui::Id owner;     // the frame whose chooser opened it
};
// The frame being drawn (for the chooser to name the list's owner).
thread_local gui::Id FRAME_NOW;
// Built from the root id and not from any Ui's id, so choosers in different frames reach the same
// ListState.
gui::Id list_id() { return gui::Id::root().with("finish-list"); }

// A colour moved toward the accent by t, rounded, opaque.
Rgba toward(Rgba c, Rgba accent, float t) {
    auto ch = [&](std::uint8_t a, std::uint8_t b) {
        return std::uint8_t(std::min(255.0f, std::round(float(a) + (float(b) - float(a)) * t)));
    };
    return {ch(c.r, accent.r), ch(c.g, accent.g), ch(c.b, accent.b), 255};
}

// `end` is the width of the cheek strips at both sides. The panel gradient is inset by it whether
// or not the finish has cheeks, so the middle part has the same size for every finish.
void swatch(const gui::Painter& p, gui::Context& ctx, const skin::Finish& f, float x, float y, float w, float h, float end) {
    if (f.cheeks) {
        p.rect_filled({{x, y}, {x + end, y + h}}, gui::Corners::same(2), f.cheek_tint);
        p.rect_filled({{x + w - end, y}, {x + w, y + h}}, gui::Corners::same(2), f.cheek_tint);
    }
    skin::vgrad(p, {{x + end, y}, {x + w - end, y + h}}, f.panel_top, f.panel_bottom);
    p.circle_filled({x + w / 2.0f, y + h / 2.0f}, 0.22f * h, f.accent);
    p.rect_stroke({{x, y}, {x + w, y + h}}, gui::Corners::same(2), {1.0f, black(120)});
    (void)ctx;
}

// The shadow is a slightly larger disc moved 0.8 points down, so it must be painted first. The
// head's bright centre is moved up and to the left while its rim stays put, which makes it look
// lit from the upper left.
void screw(const gui::Painter& p, gui::Context& ctx, Vec2 at) {
    skin::radial(p, ctx, {at.x, at.y + 0.8f}, 5.0f, black(90), {0, 0, 0, 0});
    skin::radial(p, ctx, at, 3.8f, theme::rgba(0xCDCDCD), theme::rgba(0x606060), {-1.0f, -1.2f});
    p.circle_stroke(at, 3.8f, {0.6f, black(120)});
    const gui::Stroke s{0.9f, theme::rgba(0x3C3C3C)};
    p.line({at.x - 2, at.y}, {at.x + 2, at.y}, s);
    p.line({at.x, at.y - 2}, {at.x, at.y + 2}, s);
}

void white_line(const gui::Painter& p, Vec2 a, Vec2 b, std::uint8_t alpha) {
    studio::pm_line(p, a, b, 1.0f, studio::white_linear(float(alpha) / 255.0f));
}

// Draws the open finish list below its key and handles its clicks.
void list_popup(gui::Ui& ui, gui::Id frame) {
    gui::Context& ctx = ui.ctx();
    ListState& st = ctx.data<ListState>(list_id());
    // Every device() call ends up here, but only the frame whose chooser opened the list goes on,
    // so the list is drawn once however many editors the window shows.
    if (!st.open || !(st.owner == frame)) return;
    const gui::Painter& p = ui.painter();
    // below the key, moved in from the edges of what the editor may paint
    // (above the key when there is no room below)
    const Vec2 size{finish_list_width(ctx) + 12.0f, 8 * 36.0f + 7 * 4.0f + 12.0f};
    // The clip rectangle is taken back through the painter's transform, so that it can be compared
    // with the anchor, which is in the layer's points.
    const Rect room{p.transform().invert(p.clip().min), p.transform().invert(p.clip().max)};
    Vec2 at{st.anchor.min.x, st.anchor.max.y + 4.0f};
    // Example: a key from y = 78 to 100 puts the list at 104, ending at 432. If the room ends at
    // 400, it moves above the key to 78 - 4 - 328 = -254, and the limit below brings it to the
    // room's top. The outer max wins, so in a room smaller than the list the top left corner stays
    // visible and the far edges are cut.
    if (at.y + size.y > room.max.y) at.y = st.anchor.min.y - 4.0f - size.y;
    at.x = std::max(room.min.x, std::min(at.x, room.max.x - size.x));
    at.y = std::max(room.min.y, std::min(at.y, room.max.y - size.y));
    const Rect outer = Rect::from_size(at, size);
    const theme::Theme& th = plain_theme();
    p.rect_filled(outer, gui::Corners::same(6), theme::grey(th, 2));
    p.rect_stroke(outer, gui::Corners::same(6), {1.0f, theme::grey(th, 4)});
    gui::Ui list(ctx, p, outer.shrink(6.0f), list_id(), theme::style(th));
    list.style().spacing = {4, 4};
    finish_list(list);
    // Kept in screen points for the next frame: device() needs the area before it draws the
    // content, when this frame's list has not been placed yet.
    st.list_screen = p.transform().apply(outer);
}

}  // namespace

// One id serves three purposes: the key of the stored PanelSize, the parent of the "body-w" entry
// and the owner's name in ListState. Frames in Uis with the same id would therefore share all
// three.
gui::Id frame_id(const gui::Ui& ui) { return ui.id().with("fvx-panel-size"); }

// 52 is where finish_list() starts its text and 8 is the margin to the right of it. A text 210
// points wide needs 52 + 210 + 8 = 270; narrower ones leave the minimum of 250. Changing the
// text's offset or font sizes in finish_list() means changing them here too.
float finish_list_width(gui::Context& ctx) {
    float w = 250.0f;
    for (const auto& f : skin::FINISHES) {
        w = std::max(w, 52.0f + studio::measure(ctx, f.name, "proportional", 12.0f).x + 8.0f);
        w = std::max(w, 52.0f + studio::measure(ctx, f.description, "proportional", 9.5f).x + 8.0f);
    }
    return std::ceil(w);
}

// Uses find() and treats a missing entry as closed, so it can be asked before any chooser has been
// drawn.
bool finish_list_open(gui::Context& ctx) {
    const ListState* st = ctx.find<ListState>(list_id());
    return st && st->open;
}

void close_finish_list(gui::Context& ctx) { ctx.data<ListState>(list_id()).open = false; }

// Paints from back to front: shadow, face, grain, header shade and edge lines, the two cheeks,
// then the screws. `r` includes the cheeks, each `m` wide, and `h` is the header's height measured
// from the top of `r`. The shadow reaches 7 points below `r`, so it falls outside the size given.
void panel(const gui::Painter& p, gui::Context& ctx, const Rect& r, float h, float m) {
    const skin::Finish& f = skin::current();
    const bool light = f.light;
    const float left = r.min.x, top = r.min.y, right = r.max.x, bottom = r.max.y;
    const float fl = left + m, fr = right - m;
    p.rect_filled({{left, top + 7}, {right, bottom + 7}}, gui::Corners::same(12), black(100));
    const Rect face{{fl, top}, {fr, bottom}};
    skin::vgrad(p, face, f.panel_top, f.panel_bottom);
    const gui::TextureId grain = skin::grain(ctx);
    // The lower bound keeps the texture coordinates from collapsing to a single point at a tiny or
    // zero scale.
    const float s = std::max(zoom::SCALE, 0.05f);
    // The coordinates come from the position in the layer, not from the rectangle's size, so the
    // grain is never stretched and runs on unbroken from face to cheeks. At scale 2, x = 128 gives
    // 128 * 2 / 256 = 1, one full repeat. Values beyond 1 rely on the texture repeating.
    auto grain_over = [&](const Rect& a, std::uint8_t alpha) {
        p.image(grain, a, {255, 255, 255, alpha},
                {{a.min.x * s / 256.0f, a.min.y * s / 256.0f}, {a.max.x * s / 256.0f, a.max.y * s / 256.0f}});
    };
    grain_over(face, light ? 60 : 34);
    p.rect_filled({{fl, top}, {fr, top + h}}, {}, black(light ? 24 : 64));
    p.line({fl, top + h}, {fr, top + h}, {1.0f, black(150)});
    white_line(p, {fl, top + h + 1}, {fr, top + h + 1}, light ? 150 : 24);
    white_line(p, {fl, top + 0.5f}, {fr, top + 0.5f}, light ? 170 : 30);
    p.line({fl, bottom - 0.5f}, {fr, bottom - 0.5f}, {1.0f, black(160)});
    // The wood is asked for only when the finish has cheeks, since the first request is what
    // computes the texture.
    const gui::TextureId wood = f.cheeks ? skin::wood(ctx) : 0;
    for (int side = 0; side < 2; ++side) {
        const Rect cheek = side == 0 ? Rect{{left, top}, {fl, bottom}} : Rect{{fr, top}, {right, bottom}};
        const float cw = cheek.width();
        if (f.cheeks) {
            const gui::Corners c = side == 0 ? gui::Corners{7, 0, 0, 7} : gui::Corners{0, 7, 7, 0};
            p.rect_filled(cheek, c, f.cheek_fill);
            // The sides start at different places in the wood so that they don't look like copies.
            // A cheek 30 points wide spans 30 / 96 * 1.3, about 0.41, of the texture: roughly 0.05
            // to 0.46 on the left and 0.41 to 0.82 on the right. The coordinates are fractions, so
            // they hold for every texture size k.
            const float u0 = side == 0 ? 0.05f : 0.41f;
            p.image(wood, {{cheek.min.x, cheek.min.y + 0.5f}, {cheek.max.x, cheek.max.y - 0.5f}}, f.cheek_tint,
                    {{u0, 0}, {u0 + cw / 96.0f * 1.3f, r.height() / 768.0f}});
        } else {
            // Without wood the cheek is a grey gradient, darker at the panel's outer edge; the
            // colours swap on the right side to mirror the left.
            const Rgba outer = theme::rgba(0x4E4E4E), inner = theme::rgba(0xA0A0A0);
            if (side == 0) skin::hgrad(p, cheek, outer, inner);
            else skin::hgrad(p, cheek, inner, outer);
            grain_over(cheek, 60);
        }
        // Each cheek is darkened along its outer and its inner edge. The strip's width is held to
        // the cheek's own width, so a very narrow cheek doesn't get shading on the face or outside
        // the panel.
        const float e = std::min(8.0f, cw);
        if (side == 0) {
            skin::hgrad(p, {{left, top}, {left + e, bottom}}, black(130), {0, 0, 0, 0});
            skin::hgrad(p, {{fl - e, top}, {fl, bottom}}, {0, 0, 0, 0}, black(120));
        } else {
            skin::hgrad(p, {{right - e, top}, {right, bottom}}, {0, 0, 0, 0}, black(130));
            skin::hgrad(p, {{fr, top}, {fr + e, bottom}}, black(120), {0, 0, 0, 0});
        }
        skin::vgrad(p, {cheek.min, {cheek.max.x, std::min(top + 22.0f, bottom)}}, {96, 96, 96, 30}, {0, 0, 0, 0});
    }
    for (Vec2 at : {Vec2{fl + 11, top + 11}, Vec2{fr - 11, top + 11}, Vec2{fl + 11, bottom - 11}, Vec2{fr - 11, bottom - 11}})
        screw(p, ctx, at);
}

// Has to run inside device(), which sets FRAME_NOW, the name the list's owner is known by. Only
// the key is drawn here; the list itself is painted by device() after the content, so that it lies
// on top.
void theme_chooser(gui::Ui& ui) {
    gui::Context& ctx = ui.ctx();
    const gui::Response r = ui.allocate(ui.unique_id().with("finish-key"), {76.0f, 22.0f}, gui::Sense::Click);
    const studio::Canvas cv{ui.painter(), ctx, plain_theme()};
    skin::key(cv, r.rect, false, r.hovered);
    const skin::Finish& f = skin::current();
    swatch(ui.painter(), ctx, f, r.rect.min.x + 5, r.rect.min.y + 5, 20, 12, 5);
    studio::text(cv, {r.rect.min.x + 31, r.rect.center().y}, {HAlign::Left, VAlign::Center}, "Finish", "proportional", 10.0f,
                 KEY_PRINT);
    if (r.hovered) ctx.set_cursor(gui::Cursor::Hand);
    ListState& st = ctx.data<ListState>(list_id());
    if (r.clicked) {
        // A click closes the list only if this frame owns it. If another frame's list is open, it
        // stays open and moves to this key.
        st.open = !(st.open && st.owner == FRAME_NOW);
        st.owner = FRAME_NOW;
        st.anchor = r.rect;
        // Forgets a press noted while another frame owned the list. Otherwise the end of this same
        // device() call would see that press followed by a release and close the list just opened
        // here.
        st.was_down = false;
    } else if (st.open && st.owner == FRAME_NOW) {
        // The layout may move while the list is open, so the anchor is renewed each time and the
        // list follows its key.
        st.anchor = r.rect;
    }
}

void finish_list(gui::Ui& ui) {
    gui::Context& ctx = ui.ctx();
    const studio::Canvas cv{ui.painter(), ctx, plain_theme()};
    const std::uint8_t cur = skin::THEME;
    for (std::uint8_t i = 0; i < 8; ++i) {
        // The row ids come from list_id() and the index, so they don't depend on which editor
        // shows the list.
        const gui::Response r = ui.allocate(list_id().with(std::uint64_t(i)), {250.0f, 36.0f}, gui::Sense::Click);
        const float x0 = r.rect.min.x, y0 = r.rect.min.y;
        // a white wash of linear opacity 22/255 on the current finish, 12/255 under the pointer
        if (i == cur || r.hovered)
            ui.painter().rect_filled_premultiplied(r.rect, gui::Corners::same(4),
                                                   studio::white_linear((i == cur ? 22.0f : 12.0f) / 255.0f));
        const skin::Finish& f = skin::FINISHES[i];
        swatch(ui.painter(), ctx, f, x0 + 6, y0 + 8, 36, 20, 5);
        studio::text(cv, {x0 + 52, y0 + 11}, {HAlign::Left, VAlign::Center}, f.name, "proportional", 12.0f, ui.style().text);
        studio::text(cv, {x0 + 52, y0 + 26}, {HAlign::Left, VAlign::Center}, f.description, "proportional", 9.5f,
                     ui.style().weak_text);
        if (r.hovered) ctx.set_cursor(gui::Cursor::Hand);
        bool activated = r.clicked;
        // A focused row can also be picked with Enter or Space; both ways lead to the same code
        // below.
        if (r.has_focus)
            for (const auto& k : ctx.input().keys)
                if (k.down && (k.key == gui::Key::Enter || k.key == gui::Key::Space)) activated = true;
        if (activated) {
            // Only notes the wish: skin::THEME stays as it is until the owner collects the index
            // through take_asked(), so the rest of this frame is drawn in one finish.
            skin::ASKED = i;
            close_finish_list(ctx);
        }
    }
}

void skin_inks(gui::Style& s) {
    s.widget_text = Rgba{0xE8, 0xE2, 0xD4, 255};
    s.text = skin::current().faint_print;
    s.weak_text = skin::FAINT();
}

// Sets the colours from the current finish, light finishes getting slightly lighter grounds. The
// idle ground must be set before the active one, which is mixed from it: for opaque colours, 46
// and an accent channel of 246 give 46 + 200 * 0.35 = 116.
void skin_visuals(gui::Ui& ui) {
    const skin::Finish& f = skin::current();
    gui::Style& s = ui.style();
    const std::uint8_t idle = f.light ? 56 : 46, hover = f.light ? 70 : 60;
    s.widget = {idle, idle, idle, 255};
    s.widget_hover = {hover, hover, hover, 255};
    s.widget_active = skin::lerp(s.widget, f.accent, 0.35f);
    s.widget_stroke = {0, 0, 0, 170};
    // the same dark outline hovered or not, whatever look the region had before
    s.widget_hover_stroke.reset();
    skin_inks(s);
    s.accent = f.accent;
    s.selection = skin::alpha(f.accent, 140);
    s.selection_text = f.accent;
    // the darkest ground, behind text fields
    s.field = f.screen_bg;
    s.rounding = 3;
}

void skinned_header(gui::Ui& row, const Header& h, gui::Id frame) {
    gui::Context& ctx = row.ctx();
    const skin::Finish& f = skin::current();
    const studio::Canvas cv{row.painter(), ctx, plain_theme()};
    // Read before any space is allocated, because the rectangles placed by hand further down are
    // measured from the row's top.
    const float top = row.cursor().y;
    row.add_space(4);
    // a long name widens its block rather than running under what follows
    const float name_w = skin::spaced_width(ctx, kit::upper(h.name), 21.0f, 5.0f) + 12.0f;
    const Rect block = h.fixed_title ? row.allocate_space({178.0f, 46.0f}) : row.allocate_space({std::max(178.0f, name_w), 58});
    const float x = block.min.x, y = top + 6;
    const Rgba print = f.print, faint = f.faint_print;
    skin::spaced_font(cv, {x, y + 18}, {HAlign::Left, VAlign::Center}, kit::upper(h.name), "proportional", 21.0f, 5.0f,
                      [&] { return print; });
    skin::spaced_font(cv, {x + 1, y + 37}, {HAlign::Left, VAlign::Center}, kit::upper(h.tagline), "proportional", 7.5f, 2.4f,
                      [&] { return faint; });
    row.add_space(10);
    if (h.extras) {
        const Rect used = row.part({{row.cursor().x, top + 18}, {row.max_rect().max.x, top + 58}}, gui::Dir::Right, h.extras);
        // part() only reports what the extras covered; this takes that width from the row so that
        // the chooser comes after them. Extras that drew nothing take no room.
        if (!used.empty()) row.allocate_space({used.max.x - row.cursor().x, 58});
    } else if (!h.detail.empty()) {
        const Vec2 ts = studio::measure(ctx, h.detail, "proportional", 12.0f);
        const Rect r = row.allocate_space({ts.x, 58});
        studio::text(cv, {r.min.x, top + 29}, {HAlign::Left, VAlign::Center}, h.detail, "proportional", 12.0f, print);
    }
    const float* remembered = ctx.find<float>(frame.with("body-w"));
    // The body is laid out after the header, so its width is the one skinned_content() stored in
    // an earlier frame, or 0 the first time.
    const float W = remembered ? *remembered : 0.0f;
    const float L = row.max_rect().min.x, X = row.cursor().x;
    // Reaches from the cursor to the body's right edge: with L = 44, W = 600 and X = 300 it is 344
    // wide and ends at 644. The chooser is laid out from that end leftward. The minimum of 120
    // leaves room for its 76 point key when the body is narrow or not yet measured.
    const float width = std::max(L + W - X, 120.0f);
    const Rect area = row.allocate_space({width, 58});
    row.part({{area.min.x, top + 18}, {area.max.x, top + 40}}, gui::Dir::Left, [](gui::Ui& a) { theme_chooser(a); });
}

void plain_header(gui::Ui& row, const Header& h) {
    gui::Context& ctx = row.ctx();
    const studio::Canvas cv{row.painter(), ctx, plain_theme()};
    // 36 points high, or as high as the extras of the last frame and 7
    // points below them, the badge and the names centred on it
    float& band = ctx.data<float>(row.id().with("plain-header-band"));
    if (band < 36) band = 36;
    const float high = band;
    // The extras go on a line of their own under the badge and the names
    // when, where they began and as wide as they were the frame before, they
    // would run past the row's end or the visible part's (a narrow window, a
    // large interface size); the names then stay centred on their own line.
    gui::Vec2& extras = ctx.data<gui::Vec2>(row.id().with("plain-header-extras"));  // start from the left, width
    const gui::Painter& pa = row.painter();
    const float left = row.cursor().x;
    const float right = std::min(row.max_rect().max.x, pa.transform().invert(pa.clip().max).x);
    // A width of 0 means not measured yet, so the extras start on the shared line and can move
    // down only in a later frame.
    const bool below = h.wrap_extras && h.extras && extras.y > 0 && left + extras.x + extras.y > right;
    const float top = row.cursor().y, cy = below ? top + 18 : top + high / 2;
    const Rect badge = row.allocate_space({22, high});
    const Rect sq{{badge.min.x, cy - 11}, {badge.min.x + 22, cy + 11}};
    row.painter().rect_filled(sq, gui::Corners::same(5), h.accent);
    studio::text(cv, sq.center(), {HAlign::Center, VAlign::Center}, h.badge, "proportional", 13.0f, on_accent());
    auto label = [&](std::string_view s, float size, Rgba c) {
        const Vec2 ts = studio::measure(ctx, s, "proportional", size);
        const Rect r = row.allocate_space({ts.x, high});
        studio::text(cv, {r.min.x, cy}, {HAlign::Left, VAlign::Center}, s, "proportional", size, c);
    };
    label(h.name, 15.5f, bright_text());
    label(h.tagline, 11.0f, dim_text());
    row.add_space(14);
    if (h.extras) {
        const float from = below ? left : row.cursor().x;
        const float y = below ? top + 36 : top + 7;
        const Rect used = row.part({{from, y}, {row.max_rect().max.x, std::max(top + high, y)}}, gui::Dir::Right, h.extras);
        // On their own line the extras may end to the left of the cursor, hence the lower bound of
        // 0: the row grows only by what sticks out beyond the names.
        if (!used.empty()) row.allocate_space({std::max(0.0f, used.max.x - row.cursor().x), high});
        // Left alone while the extras are on their own line, where they start at `left`. Example:
        // left 10, start 300, width 250 and right 500 give 560, so they move down. Storing a start
        // of 0 there would give 260 in the next frame, move them up again, and the header would
        // flip between the two layouts.
        if (!below) extras.x = from - left;
        extras.y = used.empty() ? 0.0f : used.width();
        // another frame only when the extras are to move to or from their own line
        if (h.wrap_extras && (extras.y > 0 && left + extras.x + extras.y > right) != below) ctx.request_repaint();
        // Extras ending 50 points below the top want a band of 57. The new height takes effect in
        // the next frame, hence the repaint, and differences up to half a point are ignored so
        // that rounding doesn't keep the window redrawing.
        const float wanted = std::max(36.0f, used.empty() ? 0.0f : used.max.y + 7 - top);
        if (std::fabs(wanted - band) > 0.5f) {
            band = wanted;
            ctx.request_repaint();
        }
    } else if (!h.detail.empty()) {
        label(h.detail, 12.0f, bright_text());
    }
}

// Lays out the header and then the body, and stores the body's width for the next frame's header
// to align the chooser with. Returns the y at which the panel's header shade should end, 5 points
// below the header row.
float skinned_content(gui::Ui& ui, const Header& h, gui::Id frame, const Content& body) {
    gui::Context& ctx = ui.ctx();
    ui.style().spacing = {8, 8};
    const Rect head = ui.horizontal([&](gui::Ui& row) { skinned_header(row, h, frame); });
    const float B = head.max.y;
    const Rect used = ui.vertical([&](gui::Ui& b) { body(b); });
    const float w = used.empty() ? 0.0f : used.width();
    float& r = ctx.data<float>(frame.with("body-w"));
    if (std::fabs(w - r) > 0.5f) {
        r = w;
        ctx.request_repaint();
    }
    return B + 5.0f;
}

void plain_content(gui::Ui& ui, const Header& h, const Content& body) {
    // The coloured band must lie under the header but takes its width from the finished body.
    // Everything is therefore recorded first, the band is painted, and the recording is replayed
    // over it.
    gui::RecordingSink slot;
    gui::Style style = ui.style();
    style.spacing = {8, 8};
    gui::Ui c(ui.ctx(), ui.painter().to(slot), {ui.cursor(), ui.max_rect().max}, ui.id(), style);
    c.scrolls_with(ui);
    const Rect head = c.horizontal([&](gui::Ui& row) { plain_header(row, h); });
    body(c);
    const Rect used = c.min_rect();
    const float L = used.min.x, R = used.max.x;
    const Rgba base = shade(28);
    ui.painter().rect_filled({{L - 10, head.min.y}, {R + 10, head.max.y}}, {8, 8, 0, 0}, toward(base, h.accent, 0.1f));
    ui.painter().line({L - 10, head.max.y}, {R + 10, head.max.y}, {1.0f, toward(shade(54), h.accent, 0.35f)});
    ui.painter().replay(std::move(slot));
    if (!used.empty()) ui.allocate_space({used.max.x - ui.cursor().x, used.max.y - ui.cursor().y});
}

// Draws one editor in its frame. The skinned look paints the panel first, at the size remembered
// from an earlier frame; the two plain looks record the content, paint a box of the right size and
// replay the content over it. The finish list comes last in every case.
void device(gui::Ui& ui, const Header& h, const Content& body) {
    gui::Context& ctx = ui.ctx();
    // while the finish list is open, what lies under it takes no pointer
    ListState& st = ctx.data<ListState>(list_id());
    const bool list_was_open = st.open;
    const Rect under = st.open ? st.list_screen : Rect::nothing();
    const auto keep_blocked = ctx.blocked;
    // The filter that was in force is still asked as well, so an outer one keeps working. The
    // lambda refers to the local copy `keep_blocked`, so it must be taken out again before this
    // function returns.
    if (list_was_open)
        ctx.blocked = [&keep_blocked, under](Vec2 p) { return under.contains(p) || (keep_blocked && keep_blocked(p)); };
    const Vec2 at = ui.cursor();
    // Saved and put back at the end, so that a device drawn inside another one's body leaves the
    // outer one its own name.
    const gui::Id keep_frame = FRAME_NOW;
    FRAME_NOW = frame_id(ui);
    if (skin::ON) {
        const skin::Finish& f = skin::current();
        const float m = f.cheeks ? 30.0f : 14.0f;
        const gui::Id fid = frame_id(ui);
        PanelSize ps;
        if (const PanelSize* have = ctx.find<PanelSize>(fid)) ps = *have;
        panel(ui.painter(), ctx, Rect::from_size(at, {ps.width, ps.height}), ps.header, m);
        // Side margin of the content: 30 + 14 = 44 with cheeks, 14 + 14 = 28 without.
        const float side = std::clamp(m + 14.0f, -128.0f, 127.0f);
        float header_y = at.y;
        const Rect used = ui.part({{at.x + side, at.y + 6}, {ui.max_rect().max.x - side, ui.max_rect().max.y}}, gui::Dir::Down,
                                  [&](gui::Ui& c) {
                                      skin_visuals(c);
                                      header_y = skinned_content(c, h, fid, body);
                                  });
        const Rect content = used.empty() ? Rect{{at.x + side, at.y + 6}, {at.x + side, at.y + 6}} : used;
        const Rect outer{at, {content.max.x + side, content.max.y + 18}};
        ui.allocate_space(outer.size());
        const PanelSize now{outer.width(), outer.height(), header_y - at.y};
        const float moved = std::hypot(now.width - ps.width, now.height - ps.height);
        // The panel painted above had the old size. A change of more than half a point is stored
        // and another frame requested, which then paints it to fit; smaller ones are dropped, so
        // the redrawing comes to rest.
        if (moved > 0.5f || std::fabs(now.header - ps.header) > 0.5f) {
            ctx.data<PanelSize>(fid) = now;
            ctx.request_repaint();
        }
    } else if (h.one_panel) {
        gui::RecordingSink slot;
        gui::Style style = ui.style();
        style.spacing = {8, 8};
        gui::Ui c(ctx, ui.painter().to(slot), {{at.x + 10, at.y}, {ui.max_rect().max.x - 10, ui.max_rect().max.y}}, ui.id(),
                  style);
        c.scrolls_with(ui);
        c.horizontal([&](gui::Ui& row) { plain_header(row, h); });
        body(c);
        const Rect used = c.min_rect().empty() ? Rect{{at.x + 10, at.y}, {at.x + 10, at.y}} : c.min_rect();
        // 10 points beyond them at the sides and below, so that no box sits on the edge
        const Rect back{{used.min.x - 10, used.min.y}, {used.max.x + 10, used.max.y + 10}};
        ui.painter().rect_filled(back, gui::Corners::same(8), toward(shade(28), h.accent, 0.1f));
        ui.painter().rect_stroke(back, gui::Corners::same(8), {1.0f, toward(shade(54), h.accent, 0.35f)});
        ui.painter().replay(std::move(slot));
        ui.allocate_space({back.max.x - ui.cursor().x, back.max.y - ui.cursor().y});
    } else {
        gui::RecordingSink slot;
        gui::Ui c(ctx, ui.painter().to(slot), {{at.x + 10, at.y}, {ui.max_rect().max.x - 10, ui.max_rect().max.y}}, ui.id(),
                  ui.style());
        c.scrolls_with(ui);
        // plain_content() replays its own recording into this slot, so the final order is this
        // box, then the header band, then header and body.
        plain_content(c, h, body);
        const Rect used = c.min_rect().empty() ? Rect{{at.x + 10, at.y}, {at.x + 10, at.y}} : c.min_rect();
        const Rect outer{at, {used.max.x + 10, used.max.y + 10}};
        ui.painter().rect_filled(outer, gui::Corners::same(8), shade(28));
        ui.painter().rect_stroke(outer, gui::Corners::same(8), {1.0f, shade(54)});
        ui.painter().replay(std::move(slot));
        ui.allocate_space(outer.size());
    }
    // Must come before list_popup(): the blocked area is the list's own, and its rows would get no
    // pointer either.
    ctx.blocked = keep_blocked;
    // the list shows over the editor whose chooser opened it; any click closes it
    list_popup(ui, FRAME_NOW);
    ListState& now = ctx.data<ListState>(list_id());
    // Only the owner keeps track of the button; with several frames in a window, another one could
    // overwrite `was_down` before the owner had seen the release.
    if (now.owner == FRAME_NOW) {
        const bool down = ctx.input().down[0];
        // The list closes on the release, not the press, and after list_popup() has run, so a
        // click on a row is handled first. `list_was_open` keeps the click that opened the list
        // from closing it in the same call.
        if (list_was_open && now.open && now.was_down && !down) now.open = false;
        now.was_down = now.open && down;
    }
    FRAME_NOW = keep_frame;
}

}  // namespace device
