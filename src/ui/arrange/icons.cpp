/*
 * Draws the track icons from lines, discs and polygons on a small grid that scales with the tile,
 * and runs the button and popup that change a track's icon. icon_button paints the icon and, on a
 * click, fills or empties the single Picker slot in the gui context. icon_pickers reads that slot
 * on its own call, draws the grid of kinds and commits a pick to the session. Because the slot is
 * shared, opening a picker on another icon replaces the one that was open.
 */
#include "ui/arrange/icons.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ui/arrange/menus.hpp"
#include "ui/imgui_glue.hpp"

namespace ui::arrange {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using trackicon::TrackIcon;

namespace {

// Radii become whole numbers of at most 255: 3.6 gives 4 and 300 gives 255.
float round_radius(float r) { return std::min(std::round(r), 255.0f); }

// Points of the 10 x 10 design grid, centred on the icon.
struct Grid {
    // Held by reference, so a Grid must not outlive the painter it was made with; draw_icon builds
    // one per call.
    const gui::Painter& p;
    Vec2 c;
    // The length of one grid unit. Coordinates count from the centre, so the 10 x 10 grid runs
    // from -5 to 5 and negative y is up.
    float u;
    Rgba white{255, 255, 255, 255};
    Rgba tile;
    // The lower limits keep strokes visible on small icons. On a 20-point tile a unit is 1.24, so
    // thick is 1.116, while thin would be 0.744 and is raised to 0.8.
    float thick() const { return std::max(0.9f * u, 1.0f); }
    float thin() const { return std::max(0.6f * u, 0.8f); }
    Vec2 at(float x, float y) const { return {c.x + x * u, c.y + y * u}; }
    void line(float x0, float y0, float x1, float y1, float w) const { p.line(at(x0, y0), at(x1, y1), {w, white}); }
    void disc(float x, float y, float r) const { p.circle_filled(at(x, y), r * u, white); }
    void ring(float x, float y, float r) const { p.circle_stroke(at(x, y), r * u, {thin(), white}); }
    // Takes 32 steps of 11.25 degrees and does not repeat the first point at the end, which is why
    // ellipse_line asks for a closed polyline.
    std::vector<Vec2> ellipse(float x, float y, float rx, float ry) const {
        std::vector<Vec2> pts;
        for (int k = 0; k < 32; ++k) {
            const float a = float(k) * 6.2831853f / 32.0f;
            pts.push_back(at(x + rx * std::cos(a), y + ry * std::sin(a)));
        }
        return pts;
    }
    void ellipse_fill(float x, float y, float rx, float ry) const { p.convex(ellipse(x, y, rx, ry), white); }
    void ellipse_line(float x, float y, float rx, float ry) const { p.polyline(ellipse(x, y, rx, ry), {thin(), white}, true); }
    // The radius is in grid units like the corners, and is scaled before it is rounded.
    void box(float x0, float y0, float x1, float y1, float radius, Rgba fill) const {
        p.rect_filled({at(x0, y0), at(x1, y1)}, gui::Corners::same(round_radius(radius * u)), fill);
    }
    // The stroke lies inside the rectangle, so the line's width does not make the shape larger
    // than its coordinates.
    void outline(float x0, float y0, float x1, float y1, float radius) const {
        p.rect_stroke({at(x0, y0), at(x1, y1)}, gui::Corners::same(round_radius(radius * u)), {thin(), white},
                      gui::StrokeKind::Inside);
    }
    // The points must go round a convex shape in order, because they are filled as one convex
    // polygon.
    void poly(std::initializer_list<std::pair<float, float>> pts) const {
        std::vector<Vec2> v;
        for (const auto& [x, y] : pts) v.push_back(at(x, y));
        p.convex(v, white);
    }
};

// A five-key keyboard across the rectangle's width, rows t to b.
void keyboard(const Grid& g, const Rect& r, float t, float b) {
    // The width comes from the tile and not from the grid: 16% is left free on each side, so a
    // 50-point tile has keys across 34 points, 6.8 for each.
    const float L = r.min.x + 0.16f * r.width(), R = r.max.x - 0.16f * r.width();
    const float pitch = (R - L) / 5.0f;
    // Rows are given from 0 at the top of the grid to 10 at its bottom; taking off 5 turns them
    // into offsets from the centre.
    const float top = g.c.y + (t - 5.0f) * g.u, bottom = g.c.y + (b - 5.0f) * g.u;
    // Only the lower corners of the white keys are rounded, by half a unit cut down to a whole
    // number. On small icons that is 0 and the keys stay square.
    const float low = std::min(std::trunc(g.u / 2.0f), 255.0f);
    for (int i = 0; i < 5; ++i)
        g.p.rect_filled({{L + float(i) * pitch + g.u / 4, top}, {L + float(i + 1) * pitch - g.u / 4, bottom}}, {0, 0, low, low},
                        g.white);
    // Black keys sit on the borders after the first, second and fourth white key, as between C and
    // G, where E and F have none between them. They are painted in the tile's colour, so they look
    // cut out and have to come after the white keys.
    for (float k : {1.0f, 2.0f, 4.0f}) {
        const float cx = L + k * pitch, half = 0.32f * pitch;
        g.p.rect_filled({{cx - half, top}, {cx + half, top + 0.6f * (bottom - top)}}, gui::Corners::same(round_radius(0.2f * g.u)),
                        g.tile);
    }
}

// A full grid unit wide, with no lower limit like the one in thick().
void neck(const Grid& g, float x0, float y0, float x1, float y1) { g.p.line(g.at(x0, y0), g.at(x1, y1), {g.u, g.white}); }

}  // namespace

void draw_icon(const gui::Painter& p, const Rect& r, TrackIcon kind, Rgba tile) {
    const float W = r.width(), H = r.height();
    // The corners take 18% of the height but at least 2 points: a 30-point tile gives 5.4, rounded
    // to 5.
    p.rect_filled(r, gui::Corners::same(round_radius(std::max(0.18f * H, 2.0f))), tile);
    // The shorter side sets the scale, so the pictogram keeps its proportions on a wide tile. Ten
    // units fill 62% of that side: a 34 x 30 cell gives a unit of 1.86 and a pictogram 18.6 points
    // across.
    const Grid g{p, r.center(), std::min(H, W) * 0.62f / 10.0f, {255, 255, 255, 255}, tile};
    switch (kind) {
        case TrackIcon::Note:
            g.disc(-2.4f, 3, 1.5f);
            g.disc(2.6f, 2, 1.5f);
            g.line(-1.1f, 3, -1.1f, -3.4f, g.thick());
            g.line(3.9f, 2, 3.9f, -4.4f, g.thick());
            // The beam is a slanted band 1.8 units deep whose upper edge meets the tops of both
            // stems, at -3.4 and -4.4.
            g.poly({{-1.1f, -3.4f}, {3.9f, -4.4f}, {3.9f, -2.6f}, {-1.1f, -1.6f}});
            break;
        case TrackIcon::Wave: {
            // Half the height of each bar. The bars are mirrored about the centre line, one unit
            // apart from -4 to 4.
            static constexpr float half[9] = {0.75f, 1.75f, 3, 4.5f, 2.5f, 3.75f, 1.5f, 2.75f, 1};
            for (int i = 0; i < 9; ++i) g.line(float(i - 4), -half[i], float(i - 4), half[i], g.thick());
            break;
        }
        case TrackIcon::Keys: keyboard(g, r, 0.6f, 9.4f); break;
        case TrackIcon::Synth: {
            // Unit vectors for the three knob pointers. At a length of 1.1 they end just inside
            // the ring's radius of 1.2, and their negative y makes them point up.
            static constexpr float dirs[3][2] = {{0.62161f, -0.78333f}, {-0.02920f, -0.99957f}, {-0.66628f, -0.74571f}};
            for (int i = 0; i < 3; ++i) {
                const float x = float(i - 1) * 3.0f;
                g.ring(x, -2.4f, 1.2f);
                g.line(x, -2.4f, x + 1.1f * dirs[i][0], -2.4f + 1.1f * dirs[i][1], g.thin());
            }
            g.outline(-4.5f, 0.2f, 4.5f, 4.0f, 0.4f);
            // Six lines divide the 9-unit body into seven equal keys.
            for (int k = 1; k <= 6; ++k) {
                const float x = -4.5f + 9.0f * float(k) / 7.0f;
                g.line(x, 0.2f, x, 4.0f, g.thin());
            }
            break;
        }
        case TrackIcon::Drums:
            g.ellipse_line(0, -0.2f, 4, 1.3f);
            g.line(-4, -0.2f, -4, 3.2f, g.thin());
            g.line(4, -0.2f, 4, 3.2f, g.thin());
            g.ellipse_line(0, 3.2f, 4, 1.2f);
            g.line(-3.5f, -4.4f, 1, -1.6f, g.thick());
            g.line(3.5f, -4.4f, -1, -1.6f, g.thick());
            break;
        case TrackIcon::Pads:
            // Squares of 2.4 at steps of 3 leave gaps of 0.6, and the last one ends at 1.8 + 2.4 =
            // 4.2, which matches the start at -4.2.
            for (float y : {-4.2f, -1.2f, 1.8f})
                for (float x : {-4.2f, -1.2f, 1.8f}) g.box(x, y, x + 2.4f, y + 2.4f, 0.4f, g.white);
            break;
        case TrackIcon::Bass:
        // Both instruments share the body. The head has the same shape in both, and the bass
        // carries it 0.7 further right and 0.9 higher on a longer neck.
        case TrackIcon::Guitar: {
            g.disc(-2.4f, 2.6f, 2.4f);
            g.disc(-0.6f, 1.0f, 1.8f);
            if (kind == TrackIcon::Bass) {
                neck(g, -1.8f, 2.0f, 4.3f, -4.7f);
                g.poly({{3.7f, -5.1f}, {5.2f, -5.6f}, {4.9f, -4.1f}, {3.9f, -4.1f}});
            } else {
                neck(g, -1.8f, 2.0f, 3.6f, -3.8f);
                g.poly({{3.0f, -4.2f}, {4.5f, -4.7f}, {4.2f, -3.2f}, {3.2f, -3.2f}});
            }
            break;
        }
        case TrackIcon::Mic: {
            g.box(-2, -4.6f, 2, 1.0f, 2, g.white);
            g.line(-3.2f, -0.5f, -3.2f, 0.5f, g.thin());
            g.line(3.2f, -0.5f, 3.2f, 0.5f, g.thin());
            std::vector<Vec2> arc;
            // The arc comes in grid units, so each point still goes through at(). The polyline
            // stays open, unlike the ellipses.
            for (const auto& q : trackicon::mic_arc({0, 0.5f}, 1.0f)) arc.push_back(g.at(q.x, q.y));
            p.polyline(arc, {g.thin(), g.white});
            g.line(0, 2.9f, 0, 4.4f, g.thin());
            g.line(-1.6f, 4.4f, 1.6f, 4.4f, g.thin());
            break;
        }
        case TrackIcon::Strings:
            g.ellipse_fill(-0.4f, -1.4f, 1.7f, 1.6f);
            g.ellipse_fill(-0.4f, 2.0f, 2.2f, 2.0f);
            g.line(-0.4f, -3.0f, -0.4f, -4.8f, g.thick());
            g.line(-4.2f, 3.8f, 4.2f, -2.8f, g.thin());
            break;
        case TrackIcon::Brass:
            g.line(-4.5f, 0, 0.5f, 0, g.thick());
            g.poly({{0, -0.8f}, {4.5f, -3.4f}, {4.5f, 3.4f}, {0, 0.8f}});
            g.box(-2.8f, -2, -2, 0, 0, g.white);
            g.box(-1.4f, -2, -0.6f, 0, 0, g.white);
            break;
        case TrackIcon::Pad:
            for (const auto& wave : trackicon::pad_waves()) {
                std::vector<Vec2> pts;
                // These points are measured from the grid's corner, so 5 is taken off both
                // coordinates to centre them.
                for (const auto& q : wave) pts.push_back(g.at(q.x - 5, q.y - 5));
                p.polyline(pts, {g.thin(), g.white});
            }
            break;
        case TrackIcon::Organ:
            // Two keyboards of 4.2 units each, with 1.2 units between them.
            keyboard(g, r, 0.2f, 4.4f);
            keyboard(g, r, 5.6f, 9.8f);
            break;
        case TrackIcon::Sampler: {
            g.outline(-4.5f, -4, 4.5f, 4, 0.8f);
            static constexpr float xs[5] = {-3, -1.8f, -0.6f, 0.6f, 1.8f}, half[5] = {1, 2.25f, 1.5f, 2.75f, 1.25f};
            for (int i = 0; i < 5; ++i) g.line(xs[i], -half[i], xs[i], half[i], g.thin());
            g.poly({{2.2f, -1.4f}, {3.6f, 0}, {2.2f, 1.4f}});
            break;
        }
        case TrackIcon::Fx: {
            // The height of each fader's cap on its track; the box around it reaches 0.65 units up
            // and down.
            static constexpr float knob_y[3] = {-2, 1.5f, -0.5f};
            for (int i = 0; i < 3; ++i) {
                const float x = float(i - 1) * 3.0f;
                g.line(x, -4.2f, x, 4.2f, g.thin());
                g.box(x - 1.1f, knob_y[i] - 0.65f, x + 1.1f, knob_y[i] + 0.65f, 0.3f, g.white);
            }
            break;
        }
        case TrackIcon::Bus:
            g.line(-4.2f, -3, 0, 0, g.thick());
            g.line(-4.2f, 3, 0, 0, g.thick());
            g.line(0, 0, 3.6f, 0, g.thick());
            g.poly({{3, -1.8f}, {4.8f, 0}, {3, 1.8f}});
            break;
        case TrackIcon::Master: {
            static constexpr float xs[5] = {-3.2f, -1.6f, 0, 1.6f, 3.2f}, half[5] = {1, 2.5f, 4, 2.75f, 1.5f};
            // Bars of 1.1 units at steps of 1.6 leave half a unit between them. The width has no
            // lower limit, so the gaps keep their share at small sizes.
            for (int i = 0; i < 5; ++i) p.line(g.at(xs[i], -half[i]), g.at(xs[i], half[i]), {1.1f * g.u, g.white});
            break;
        }
    }
}

// A track's own icon wins. Otherwise the kind of its instrument decides, and a track without an
// instrument is still looked up, with an empty kind.
TrackIcon shown_icon(const model::Track& t) {
    if (t.icon) return *t.icon;
    return model::automatic_icon(t.instrument ? std::string_view(t.instrument->kind()) : std::string_view());
}

namespace {

struct Picker {
    // Track and salt together name one button. The same track can show its icon in two places, and
    // each needs its own popup id and its own toggling.
    std::uint64_t track = 0;
    std::string salt;
    Vec2 at;
    bool fresh = false;
};
std::optional<Picker>& picker(gui::Context& ctx) {
    return ctx.data<std::optional<Picker>>(gui::Id::root().with("track-icon-pick"), true);
}

}  // namespace

bool picker_open(gui::Context& ctx) { return picker(ctx).has_value(); }

namespace {

// Moves each channel 15% of the way to white and keeps the alpha: 100 becomes 123, and 255 stays
// as it is.
Rgba lighter(Rgba c) {
    auto ch = [](std::uint8_t v) { return std::uint8_t(std::min(255.0, std::round((255.0 - v) * 0.15 + v))); };
    return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

// Packs the three bytes as red, green, blue from high to low, the form theme::rgb takes: 255, 128,
// 0 becomes 0xFF8000.
Rgba tile_of(const theme::Theme& t, const model::Colour& c) {
    return theme::rgb(t, (std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | c[2]);
}

}  // namespace

bool icon_button(app::App& a, gui::Ui& ui, const theme::Theme& t, const Rect& r, std::size_t index, const std::string& salt) {
    if (index >= a.project.tracks.size()) return false;
    const model::Track& tr = a.project.tracks[index];
    const TrackIcon kind = shown_icon(tr);
    // The id is made from the track's id and not from its index, so hover and click state stay
    // with the track when the order changes.
    const gui::Response resp =
        ui.interact(gui::Id::root().with("track-icon").with(tr.id).with(salt), r, gui::Sense::Click);
    const Rgba tile = tile_of(t, tr.color);
    draw_icon(ui.painter(), r, kind, resp.hovered ? lighter(tile) : tile);
    ui.ctx().hover_text(resp, std::string(trackicon::display_name(kind)) + " (click to change)");
    if (resp.clicked) {
        auto& open = picker(ui.ctx());
        // A second click on the same button closes its picker. A click on another button, even one
        // for the same track, moves the picker there, 2 points below the icon.
        if (open && open->track == tr.id && open->salt == salt) open.reset();
        else open = Picker{tr.id, salt, {r.min.x, r.max.y + 2}, true};
    }
    return false;
}

bool icon_pickers(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t) {
    auto& open = picker(ctx);
    if (!open) return false;
    // A copy, because the slot is emptied once a kind is chosen, while the track's id is still
    // needed for the commit at the end.
    const Picker pk = *open;
    const model::Track* tr = a.project.track(pk.track);
    // The track may have been deleted while its picker was open; the picker then goes away with
    // it.
    if (!tr) {
        open.reset();
        return false;
    }
    // Two levels tell three cases apart: outer empty means nothing was picked, outer set with an
    // empty inner means automatic, and both set means a kind.
    std::optional<std::optional<TrackIcon>> chosen;
    const std::string id = "track-icon-pick-" + std::to_string(pk.track) + "-" + pk.salt;
    if (kit.begin_popup(id, pk.at, pk.fresh)) {
        kit.reserve_width(220);
        // The typed empty optional sets the outer level with nothing inside. A plain nullopt would
        // clear the outer level, and the pick would be lost.
        if (kit.entry("Automatic (from the instrument)", true, !tr->icon, false, {})) chosen = std::optional<TrackIcon>{};
        kit.separator();
        const Rgba tile = tile_of(t, tr->color);
        const Rgba grey = theme::shade(t, 40);
        kit.push_spacing({4, 4});  // the cells sit 4 points apart both ways
        for (std::size_t i = 0; i < std::size(PICKER_ORDER); ++i) {
            const TrackIcon k = PICKER_ORDER[i];
            // Starts a new row after every fifth cell, so the fifteen kinds fill three rows.
            if (i % 5 != 0) kit.same_line();
            // Compares with the track's own icon only, so no cell is marked while the icon is
            // automatic.
            const bool current = tr->icon == k;
            const bool hit = kit.painted("icon-grid-" + std::to_string(i), {34, 30},
                                         [&](const gui::Painter& p, const Rect& cell, bool over) {
                                             // The current kind has the full track colour, the one
                                             // under the pointer is halfway to it, and the rest
                                             // are grey.
                                             const Rgba c = current ? tile : over ? theme::mix(grey, tile, 0.5f) : grey;
                                             draw_icon(p, cell, k, c);
                                         },
                                         trackicon::display_name(k));
            if (hit) chosen = k;
        }
        kit.pop_spacing();
        // The popup is closed from inside, before end_popup; the slot is emptied afterwards, so
        // the next frame does not draw it again.
        if (chosen) kit.close_menu();
        kit.end_popup();
        open->fresh = false;
        if (chosen) open.reset();
    } else if (!pk.fresh) {
        // The popup was dismissed without a pick. A picker in its first frame is kept instead and
        // only loses its fresh mark.
        open.reset();
    } else {
        open->fresh = false;
    }
    if (!chosen) return false;
    // Unwraps the outer level. What is left may be empty, and that is how the session is told to
    // go back to the automatic icon.
    const auto icon = *chosen;
    with_session(a, [&](app::Session& s) { s.set_track_icon(pk.track, icon); });
    return true;
}

}  // namespace ui::arrange
