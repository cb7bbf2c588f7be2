// Module boxes: titled boxes that share one height per row.
#include <cmath>

#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/text.hpp"

namespace device {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

// A row's shared height, learnt one pass late.
struct RowRecord {
    // The pass that last touched the record; a different current pass means a new round of
    // measuring has begun.
    std::uint64_t pass = 0;
    // The tallest need met so far in this pass. It becomes tallest_last when the next pass starts,
    // and that is the value boxes are sized with.
    float tallest_now = 0;
    float tallest_last = 0;
};

void arc(const gui::Painter& p, float cx, float cy, float a, gui::Stroke s) {
    const auto pts = corner_arc(cx, cy, 6.0f, a);
    p.polyline(std::vector<Vec2>(pts.begin(), pts.end()), s);
}

}  // namespace

// Six steps of 15 degrees make a quarter turn with both ends included, so the arc meets the
// straight edges beside it. With y pointing down the angle runs clockwise: starting at pi it goes
// from the left point to the top one.
std::array<Vec2, 7> corner_arc(float cx, float cy, float r, float a) {
    std::array<Vec2, 7> out;
    for (int k = 0; k < 7; ++k) {
        const float t = a + float(k) * (1.5707964f / 6.0f);
        out[std::size_t(k)] = {cx + r * std::cos(t), cy + r * std::sin(t)};
    }
    return out;
}

float row_width(std::span<const unsigned> counts) {
    // Without this return, size() - 1 would wrap round for an empty list.
    if (counts.empty()) return 0.0f;
    float w = 0;
    // A module of k columns is 48k + 16 wide, with gaps of 8 between modules: counts 3 and 2 give
    // 160 + 112 + 8 = 280.
    for (unsigned k : counts) w += 48.0f * float(k) + 16.0f;
    return w + 8.0f * float(counts.size() - 1);
}

void module(gui::Ui& ui, std::string_view title, Rgba accent, float width, float min_height, const Body& body) {
    gui::Context& ctx = ui.ctx();
    // Boxes drawn at the same height below the parent's top get the same key and so share one
    // record; rounding absorbs fractions of a pixel.
    const auto offset = std::int32_t(std::lround(ui.cursor().y - ui.max_rect().min.y));
    const gui::Id key = ui.unique_id().with("module-row").with(std::uint64_t(std::int64_t(offset)));
    RowRecord rec;
    if (const RowRecord* have = ctx.find<RowRecord>(key)) rec = *have;
    else rec.pass = ctx.pass();
    // The first box of the row in a new pass moves the finished measurement over; its neighbours
    // find the pass already current and leave it alone.
    if (rec.pass != ctx.pass()) {
        rec.tallest_last = rec.tallest_now;
        rec.tallest_now = 0;
        rec.pass = ctx.pass();
    }
    float height = min_height;
    if (!std::isnan(rec.tallest_last)) height = std::max(height, rec.tallest_last);
    const Rect box = ui.allocate_space({width, height});
    const float x0 = box.min.x, y0 = box.min.y, x1 = box.max.x, y1 = box.max.y, H = y0 + 11.0f;
    const gui::Painter& p = ui.painter();
    const studio::Canvas cv{p, ctx, plain_theme()};
    const bool skinned = skin::ON;

    const float G = x0 + 0.5f, R = x1 - 0.5f;
    gui::Stroke edge;
    std::string upper_title;
    float title_w = 0;
    if (skinned) {
        const bool light = skin::current().light;
        edge = {1.0f, skin::line(light ? 150 : 90)};
        upper_title = kit::upper(title);
        title_w = skin::spaced_width(ctx, upper_title, 9.0f, 2.2f);
        p.rect_filled({{G, H}, {R, y1}}, gui::Corners::same(6), {0, 0, 0, std::uint8_t(light ? 10 : 34)});
        p.line({G + 6, H}, {G + 8, H}, edge);
        p.line({G, H + 6}, {G, y1 - 6}, edge);
        p.line({R, H + 6}, {R, y1 - 6}, edge);
        p.line({G + 6, y1}, {R - 6, y1}, edge);
        arc(p, G + 6, H + 6, 3.1415927f, edge);
        arc(p, R - 6, H + 6, 4.712389f, edge);
        arc(p, R - 6, y1 - 6, 0.0f, edge);
        arc(p, G + 6, y1 - 6, 1.5707964f, edge);
        const Rgba print = skin::current().print;
        skin::spaced_font(cv, {G + 14, H}, {studio::HAlign::Left, studio::VAlign::Center}, upper_title, "proportional", 9.0f, 2.2f,
                          [&] { return print; });
    } else {
        p.rect_filled(box, gui::Corners::same(6), shade(36));
        p.rect_stroke(box, gui::Corners::same(6), {1.0f, shade(50)});
        p.rect_filled({{x0 + 8, H - 5}, {x0 + 11, H + 5}}, gui::Corners::same(1), accent);
        studio::text(cv, {x0 + 16, H}, {studio::HAlign::Left, studio::VAlign::Center}, title, "proportional", 10.5f, shade(207));
        p.line({x0 + 1, y0 + 22}, {x1 - 1, y0 + 22}, {1.0f, shade(50)});
    }

    Rect body_used = Rect::nothing();
    const Rect header_used = ui.part({{x0 + 40, y0 + 2}, {x1 - 6, y0 + 20}}, gui::Dir::Left, [&](gui::Ui& head) {
        head.style().spacing.x = 4;
        // switches, keys and choosers of any height sit on the title's middle
        head.centre_items_on(H);
        // The body's area ends by min_height, not by the shared height, so a tall neighbour does
        // not alter the space this body is offered. It is nested in the header's part because the
        // callback fills both at once.
        body_used = ui.part({{x0 + 8, y0 + 28}, {x1 - 8, y0 + min_height - 8}}, gui::Dir::Down, [&](gui::Ui& b) {
            b.style().spacing = {0, 6};
            body(head, b);
        });
    });

    // The 28 above the body and 8 below it make 36 for an empty one; a body ending 120 below the
    // box's top needs 128.
    const float needed = body_used.empty() ? 36.0f : body_used.max.y + 8.0f - y0;
    rec.tallest_now = std::max(rec.tallest_now, needed);
    ctx.data<RowRecord>(key) = rec;
    // This box was drawn too short, so another pass is requested, which will use the new height.
    if (needed > height + 0.5f) ctx.request_repaint();

    if (skinned) {
        const float E = G + 14 + title_w + 6, F = R - 6;
        const float a = header_used.min.x, b = header_used.max.x;
        // The top edge waits until now because its gap depends on how wide the header's widgets
        // turned out. With no widgets, or with widgets reaching back to the title, it runs
        // unbroken from the title to the right corner.
        if (!header_used.empty() && a > E && b - a > 1) {
            if (a - 6 > E) p.line({E, H}, {a - 6, H}, edge);
            if (F > b + 6) p.line({b + 6, H}, {F, H}, edge);
        } else {
            p.line({E, H}, {F, H}, edge);
        }
    }
}

}  // namespace device
