/*
 * Draws the "Choose a Project" window one frame at a time and turns its clicks into requests.
 * start_window moves the chooser out of the application, lets the passes of StartWindow draw from
 * it and change it, and hands it to start::finish together with the requests they gathered. The
 * passes run in a set order: page column, cards and details, bottom row, then the template menu
 * and the delete confirmation, so that a later pass sees what an earlier one changed in the same
 * frame. Card pictures and the menu's template outlast the frame in the chooser and in the GUI
 * context's data.
 */
#include "ui/start_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "ui/main_view.hpp"
#include "ui/studio.hpp"
#include "ui/thumbs.hpp"

namespace ui {

namespace {

// A card is 176 by 152 points. The picture takes the upper 112, and the 40 left under it hold the
// name, centred 15 points below the picture, and the subtitle, centred 32 points below it.
constexpr gui::Vec2 CARD{176, 152};
constexpr float PICTURE_H = 112;

using CardLanes = std::vector<std::vector<std::pair<float, float>>>;

// The placeholder patterns of the kinds (Recording, Songwriter, Electronic);
// songs and templates without a picture take the last.
const CardLanes& lanes(std::size_t pattern) {
    // Each pattern is a list of lanes, and each lane a list of (start, end) pairs given as
    // fractions of the drawing's width, so {0.35f, 1} is a block from 35% of the width to its
    // right end. Patterns may differ in their number of lanes, since start_card divides the height
    // by it.
    static const std::array<CardLanes, 3> PATTERNS{{
        {{{0, 0.7f}}, {{0.1f, 0.9f}}, {{0, 0.55f}}, {{0.25f, 1}}},
        {{{0, 1}}, {{0, 0.48f}, {0.52f, 1}}, {{0.15f, 0.8f}}, {{0.3f, 1}}, {{0, 0.3f}, {0.5f, 0.75f}}},
        {{{0, 0.3f}, {0.35f, 1}}, {{0, 0.65f}, {0.7f, 1}}, {{0.2f, 0.55f}}, {{0, 1}}},
    }};
    // A pattern number past the last one is held to 2, so a further kind would get the last
    // drawing instead of reading beyond the array.
    return PATTERNS[std::min<std::size_t>(pattern, 2)];
}

gui::Rgba with_alpha(gui::Rgba c, std::uint8_t a) { return {c.r, c.g, c.b, a}; }

// The text cut with "…" to fit the width.
std::string fit(gui::Ui& ui, const std::string& text, float width) {
    // Measures with the family and size now in the style, so set the text size before calling, as
    // start_card does.
    return studio::fit(ui.ctx(), text, ui.style().family, ui.style().text_size, width);
}

void text_centred(gui::Ui& ui, gui::Vec2 centre, const std::string& text, gui::Rgba color) {
    const gui::Vec2 s = ui.text_size(text);
    // The corner is rounded to whole points after centring, so the text can sit up to half a point
    // off the exact centre.
    ui.text_at({std::round(centre.x - s.x / 2), std::round(centre.y - s.y / 2)}, text, color);
}

// A selectable label of the page column.
bool page_label(gui::Ui& ui, const theme::Theme& t, const std::string& text, bool selected, std::string_view key) {
    // The id comes from the key and not from the text, because the labels carry counts that change
    // while the window is open.
    const gui::Response r = ui.allocate(ui.make_id(key), {166, 26}, gui::Sense::Click);
    if (selected) ui.painter().rect_filled(r.rect, gui::Corners::same(t.widget_radius), theme::accent(t));
    else if (r.hovered) ui.painter().rect_filled(r.rect, gui::Corners::same(t.widget_radius), theme::grey(t, 5));
    const gui::Vec2 s = ui.text_size(text);
    ui.text_at({r.rect.min.x + 8, std::round(r.rect.center().y - s.y / 2)}, text,
               selected ? theme::rgba(t.on_accent) : ui.style().text);
    return r.clicked;
}

// A number dragged sideways: `per_point` per point, held to [lo, hi].
bool drag_number(gui::Ui& ui, const theme::Theme& t, std::string_view key, double& value, double per_point, double lo,
                 double hi, const char* format) {
    // The value follows the sideways movement of this frame: at 0.5 per point a drag of 10 points
    // to the right takes 120 to 125. Once it is held at lo or hi, further dragging that way leaves
    // it equal and the result is false.
    const gui::Response r = ui.allocate(ui.make_id(key), {90, 22}, gui::Sense::Drag);
    bool changed = false;
    if (r.dragged && r.enabled && r.drag_delta.x != 0) {
        const double v = std::clamp(value + r.drag_delta.x * per_point, lo, hi);
        changed = v != value;
        value = v;
    }
    ui.painter().rect_filled(r.rect, gui::Corners::same(t.widget_radius),
                             r.hovered && r.enabled ? ui.style().widget_hover : ui.style().widget);
    char b[32];
    std::snprintf(b, sizeof b, format, value);
    text_centred(ui, r.rect.center(), b, ui.style().text);
    // The resize cursor and the hover colour both need the widget to be enabled, so a number
    // greyed out for a template doesn't look as if it could be dragged.
    if (r.hovered && r.enabled) ui.ctx().set_cursor(gui::Cursor::ResizeH);
    return changed;
}

// The picture of a song or template card: read once per opening of the
// start screen; the textures read are remembered so that they go when the
// screen closes or opens again.
std::optional<gui::TextureId> picture_of(start::Chooser& c, gui::Context& ctx, const std::string& path) {
    // A failed read is stored too, as an empty optional, so a song without a picture isn't looked
    // up on disk again in every frame. Only real textures go into the "start-thumbs" list, from
    // which start_window later removes them; a texture left out of that list would outlive the
    // window.
    auto it = c.thumbs.find(path);
    if (it == c.thumbs.end()) {
        const auto tex = start::load_thumb(ctx.textures(), path);
        it = c.thumbs.emplace(path, tex).first;
        if (tex) ctx.data<std::vector<gui::TextureId>>(gui::Id::root().with("start-thumbs")).push_back(*tex);
    }
    return it->second;
}

// Looks for a key press among this frame's input events, so a release of Escape doesn't count. The
// const_cast is there only to reach ctx(), and the input is just read.
bool escape_pressed(const gui::Ui& ui) {
    for (const auto& k : const_cast<gui::Ui&>(ui).ctx().input().keys)
        if (k.key == gui::Key::Escape && k.down) return true;
    return false;
}

}  // namespace

// The card's picture area has the aspect 176 / 112, about 1.57. A picture of 1600 x 900 (1.78) is
// wider, so it keeps its full height and the left 88% of its width; one of 800 x 800 (1.0) keeps
// its full width and the top 64%. A width or height of zero or less gives the whole texture and
// avoids the division.
gui::Rect card_uv(int width, int height) {
    if (width <= 0 || height <= 0) return {{0, 0}, {1, 1}};
    const float v = float(width) / float(height), a = CARD.x / PICTURE_H;
    if (v > a) return {{0, 0}, {a / v, 1}};
    return {{0, 0}, {1, v / a}};
}

gui::Response start_card(gui::Ui& ui, const theme::Theme& t, const std::string& name, const std::string& subtitle,
                         std::optional<std::size_t> kind, bool selected, const std::string& key,
                         std::optional<gui::TextureId> picture) {
    // Claims the full card, name and subtitle included, so a click on the text counts like one on
    // the picture. The caller acts on the returned response; nothing is picked here.
    const gui::Response r = ui.allocate(ui.make_id(key), CARD, gui::Sense::Click);
    const gui::Painter& p = ui.painter();
    const gui::Rect pic{r.rect.min, {r.rect.min.x + CARD.x, r.rect.min.y + PICTURE_H}};
    p.rect_filled(pic, gui::Corners::same(8), theme::shade(t, 52));
    const gui::Rect inner{{pic.min.x + 34, pic.min.y + 26}, {pic.max.x - 34, pic.max.y - 26}};
    const gui::Rgba ink{232, 232, 236, 255};
    // An id that the texture store doesn't resolve leaves tex null, and the card falls back to the
    // placeholder as if it had no picture.
    const gui::TextureData* tex = picture ? ui.ctx().textures().get(*picture) : nullptr;
    if (tex) {
        p.image(*picture, pic.shrink(1), {255, 255, 255, 255}, card_uv(tex->width, tex->height));
    } else if (kind && *kind == 0) {
        // Kind 0 is drawn as an empty frame without lanes. Taking it out here also keeps the
        // subtraction below from wrapping round at zero.
        p.rect_stroke(inner, gui::Corners::same(5), {1.5f, with_alpha(ink, 120)}, gui::StrokeKind::Middle);
    } else {
        // Kinds 1, 2 and 3 map to patterns 0, 1 and 2, and a card without a kind takes pattern 2.
        // The inner area is 108 by 60 points, so four lanes are 15 points high each and their
        // blocks 11, after the 2 points left free above and below.
        const CardLanes& l = lanes(kind ? *kind - 1 : 2);
        const float lane_h = inner.height() / static_cast<float>(l.size());
        for (std::size_t k = 0; k < l.size(); ++k)
            for (const auto& [s, e] : l[k]) {
                const float top = inner.min.y + lane_h * static_cast<float>(k);
                p.rect_filled({{inner.min.x + inner.width() * s, top + 2}, {inner.min.x + inner.width() * e - 3, top + lane_h - 2}},
                              gui::Corners::same(3), ink);
            }
    }
    // Kind cards get a round plus badge in the lower right corner of the picture, drawn after the
    // lanes so that it covers them.
    if (kind) {
        const gui::Vec2 c{pic.max.x - 26, pic.max.y - 24};
        p.circle_filled(c, 14, {130, 132, 140, 255});
        p.line({c.x - 7, c.y}, {c.x + 7, c.y}, {2.5f, {255, 255, 255, 255}});
        p.line({c.x, c.y - 7}, {c.x, c.y + 7}, {2.5f, {255, 255, 255, 255}});
    }
    // The border comes after everything inside the picture so that nothing paints over it.
    // Selection wins over hover, and a card that is neither still gets a thin edge.
    if (selected) p.rect_stroke(pic, gui::Corners::same(8), {3.0f, theme::accent(t)});
    else if (r.hovered) p.rect_stroke(pic, gui::Corners::same(8), {1.5f, with_alpha(theme::accent(t), 140)});
    else p.rect_stroke(pic, gui::Corners::same(8), {1.0f, theme::grey(t, 5)});  // the panels' border grey
    ui.scope([&](gui::Ui& s) {
        s.style().text_size = 12.5f;
        // 168 points leave 4 free at each side of the card. The cut has to follow the change of
        // text size above, because fit measures with the style of the scope.
        const std::string shown = fit(s, name, 168);
        const gui::Vec2 c{pic.center().x, pic.max.y + 15};
        // The accent pill is sized from the text as cut, 6 points wider at each side and 2 higher
        // above and below, and is painted first so that the name lies on top of it.
        if (selected) {
            const gui::Vec2 ts = s.text_size(shown);
            p.rect_filled({{c.x - ts.x / 2 - 6, c.y - ts.y / 2 - 2}, {c.x + ts.x / 2 + 6, c.y + ts.y / 2 + 2}},
                          gui::Corners::same(4), theme::accent(t));
        }
        text_centred(s, c, shown, selected ? theme::rgba(t.on_accent) : s.style().text);
        if (!subtitle.empty()) {
            s.style().text_size = 10.0f;
            text_centred(s, {pic.center().x, pic.max.y + 32}, subtitle, s.style().weak_text);
        }
    });
    return r;
}

namespace {

// The start window over one frame: the chooser it shows, the requests its
// widgets make, and the template menu it opens; each part of the window is
// drawn by a pass of its own.
struct StartWindow {
    // The struct lives for one frame and owns almost nothing: its references point to locals of
    // start_window, to the application and to the context's data. start_window fills it by
    // position, so a new or moved member has to be matched there.
    app::App& app;
    const theme::Theme& t;
    Toolkit& kit;
    start::Chooser& c;
    start::Requests& req;
    std::string& menu_for;  // the template whose menu is open (kept between frames)
    // Set by cards in the frame of the secondary click and read by template_menu later in the same
    // frame. It starts false every frame, so the menu is asked to open only once per click.
    bool menu_opens = false;
    const gui::Painter& p;
    gui::Rgba sep;

    void page_column(gui::Ui& u, const gui::Rect& band);
    void page_area(gui::Ui& u, const gui::Rect& band, float band_h);
    float autosave_offer(gui::Ui& pa, const gui::Rect& area);
    void cards(gui::Ui& pa, const gui::Rect& grid);
    void details(gui::Ui& pa, const gui::Rect& area, const gui::Rect& grid);
    void bottom_row(gui::Ui& u, const gui::Rect& content, const gui::Rect& band);
    void template_menu();
    void delete_confirmation(gui::Ui& ui);
};

void StartWindow::page_column(gui::Ui& u, const gui::Rect& band) {
    u.child({band.min, {band.min.x + 170, band.max.y}}, "pages", [&](gui::Ui& col) {
        col.style().text_size = 13;
        const std::string labels[3] = {"New Project", "Recent  (" + std::to_string(c.songs.size()) + ")",
                                       "My Templates  (" + std::to_string(c.templates.size()) + ")"};
        for (std::uint8_t i = 0; i < 3; ++i)
            if (page_label(col, t, labels[i], c.page == i, "page" + std::to_string(i))) {
                c.page = i;
                // The pick belongs to a page, so a page change puts it on that page's first entry;
                // otherwise Choose could act on a card that is no longer in view. A click on the
                // page already shown resets the pick as well.
                c.pick = start::first_pick(c, i);
            }
    });
    p.line({band.min.x + 176, band.min.y}, {band.min.x + 176, band.max.y}, {1, sep});
}

// The restore offer of an autosave, the page's cards and, on the New
// Project page, the details of the pick.
void StartWindow::page_area(gui::Ui& u, const gui::Rect& band, float band_h) {
    const gui::Rect area{{band.min.x + 188, band.min.y}, band.max};
    u.child(area, "page-area", [&](gui::Ui& pa) {
        const bool offer = !app.leftovers.empty();
        const float top = offer ? autosave_offer(pa, area) : area.min.y;
        // The cards get what the other parts leave: 150 points go to the details on the New
        // Project page, 12 elsewhere, and 46 to the offer (a box of 40 and a gap of 6). With a
        // band of 576 that is 426 without the offer and 380 with it. In a very short window the
        // cards keep 120, and the details, placed from the grid's bottom, move down.
        const float cards_h = std::max(band_h - (c.page == 0 ? 150.0f : 12.0f) - (offer ? 46.0f : 0.0f), 120.0f);
        const gui::Rect grid{{area.min.x, top}, {area.max.x, top + cards_h}};
        cards(pa, grid);
        if (c.page == 0) details(pa, area, grid);
    });
}

// The box offering the autosave of an earlier run; where the cards begin below it.
float StartWindow::autosave_offer(gui::Ui& pa, const gui::Rect& area) {
    // Needs at least one leftover, since the text reads front(); page_area checks that before
    // calling. Only the first leftover is offered in a frame, and both buttons just set a request
    // for start::finish to carry out.
    const gui::Rect box{{area.min.x, area.min.y}, {area.max.x, area.min.y + 40}};
    p.rect_filled(box, gui::Corners::same(6), with_alpha(theme::rgba(t.error), 28));
    p.rect_stroke(box, gui::Corners::same(6), {1.0f, with_alpha(theme::rgba(t.error), 120)});
    pa.child(box.shrink(8), "offer", [&](gui::Ui& o) {
        o.horizontal([&](gui::Ui& row) {
            row.vertical([&](gui::Ui& v) {
                v.add_space(3);
                v.label(start::offer_text(app.leftovers.front()));
            });
        });
    });
    // A second child over the same box lets the buttons run in from the right while the text runs
    // from the left. Discard is added first and so stands outermost.
    pa.child(box.shrink(8), "offer-buttons", [&](gui::Ui& o) {
        o.right_to_left([&](gui::Ui& row) {
            const auto d = row.button("Discard");
            row.ctx().hover_text(d, "Delete this autosave");
            if (d.clicked) req.discard = true;
            if (row.button("Restore").clicked) req.restore = true;
        });
    });
    return box.max.y + 6;
}

// The page's cards in a grid; each page keeps its own scroll position.
void StartWindow::cards(gui::Ui& pa, const gui::Rect& grid) {
    pa.scroll_area(grid, "cards" + std::to_string(c.page), gui::Vertical, [&](gui::Ui& g) {
        const gui::Vec2 origin = g.max_rect().min;
        // A row of n cards needs 176n points and 18 between neighbours, which is why 18 is added
        // to the width before dividing. At 764 points this gives 782 / 194, so 4 cards. At least
        // one is kept, because the placing below divides by this number.
        const int per_row = std::max(1, static_cast<int>((grid.width() + 18) / (CARD.x + 18)));
        int n = 0;
        auto place = [&](const std::string& name, const std::string& sub, std::optional<std::size_t> kind,
                         const start::Pick& pick, const std::string& hover, const std::string& key) {
            const float x = origin.x + static_cast<float>(n % per_row) * (CARD.x + 18);
            const float y = origin.y + static_cast<float>(n / per_row) * (CARD.y + 16);
            ++n;
            // The child carries the unique key, so each card inside it can use the same id "card".
            // The prefixes "kind", "t:" and "s:" keep built-in kinds, templates and songs apart.
            g.child(gui::Rect::from_size({x, y}, CARD), key, [&](gui::Ui& cu) {
                std::optional<gui::TextureId> picture;
                if (!kind) picture = picture_of(c, cu.ctx(), pick.path);
                const auto r = start_card(cu, t, name, sub, kind, pick.same(c.pick), "card", picture);
                if (!hover.empty()) cu.ctx().hover_text(r, hover);
                // A double click sets the pick as well as the choice, so the selection shown
                // agrees with what is being opened. A secondary click opens the menu for the card
                // without moving the pick.
                if (r.clicked || r.double_clicked) c.pick = pick;
                if (r.double_clicked) req.choice = pick;
                if (r.secondary_clicked && c.page == 2 && pick.what == start::Pick::What::Template) {
                    menu_for = pick.path;
                    menu_opens = true;
                }
            });
        };
        auto empty_text = [&](const char* text) {
            g.weak(text);
        };
        const auto& def = app.settings.default_template;
        // Compares through same_path and not as strings; without a default template set, no card
        // is marked.
        auto is_default = [&](const std::string& path) { return def && start::same_path(*def, path); };
        if (c.page == 0) {
            for (std::size_t i = 0; i < start::KINDS.size(); ++i)
                place(start::KINDS[i].name, i == 0 ? "" : "Template", i, start::Pick::of_kind(i),
                      start::KINDS[i].description, "kind" + std::to_string(i));
            for (const auto& e : c.templates)
                place(e.name, is_default(e.path) ? "My template \u00b7 default" : "My template", std::nullopt,
                      start::Pick::template_at(e.path), "", "t:" + e.path);
        } else if (c.page == 1) {
            if (c.songs.empty())
                empty_text("No songs yet. Saved songs show up here, with a picture of their arranger.");
            for (const auto& e : c.songs)
                place(e.name, start::ago(e.modified), std::nullopt, start::Pick::song(e.path), e.path, "s:" + e.path);
        } else {
            if (c.templates.empty())
                empty_text("No templates yet. File > Save as template\u2026 keeps a song's tracks (with or "
                           "without its regions) to start new songs from.");
            for (const auto& e : c.templates)
                place(e.name, is_default(e.path) ? "Default for new projects" : "", std::nullopt,
                      start::Pick::template_at(e.path), "", "t:" + e.path);
        }
    });
}

// Under the New Project page's cards: what the pick is, with the tempo and
// time signature of a new project.
void StartWindow::details(gui::Ui& pa, const gui::Rect& area, const gui::Rect& grid) {
    const float y = grid.max.y + 6;
    p.line({area.min.x, y}, {area.max.x, y}, {1, sep});
    pa.child({{area.min.x, y + 6}, area.max}, "details", [&](gui::Ui& d) {
        std::string detail;
        // A kind outside the table makes at() throw, so the pick has to hold a valid index. A pick
        // that is neither a kind nor a template leaves the description empty.
        if (c.pick.what == start::Pick::What::Kind) detail = start::KINDS.at(c.pick.kind).description;
        else if (c.pick.what == start::Pick::What::Template)
            detail = "From your template " + start::entry_of(c.pick.path).name;
        d.weak(detail);
        d.add_space(4);
        // the grid's first column is as wide as its longer label
        const float label_w = std::max(d.text_size("Tempo").x, d.text_size("Time signature").x);
        // Tempo and time signature apply only to the built-in kinds. For other picks they stay
        // visible but disabled, so the layout doesn't jump when the pick changes.
        d.disabled(c.pick.what != start::Pick::What::Kind, [&](gui::Ui& g) {
            g.horizontal([&](gui::Ui& row) {
                row.vertical([&](gui::Ui& v) {
                    v.add_space(3);
                    v.label("Tempo");
                });
                // Pads each label up to the wider one plus 10, so that both numbers begin at the
                // same x. With labels 40 and 90 points wide the gaps are 60 and 10, and both
                // numbers start at 100.
                row.add_space(10 + label_w - row.text_size("Tempo").x);
                drag_number(row, t, "bpm", c.bpm, 0.5, 30, 300, "%.1f BPM");
            });
            g.add_space(8);
            g.horizontal([&](gui::Ui& row) {
                row.vertical([&](gui::Ui& v) {
                    v.add_space(3);
                    v.label("Time signature");
                });
                row.add_space(10 + label_w - row.text_size("Time signature").x);
                double beats = c.beats;
                if (drag_number(row, t, "beats", beats, 0.25, 1, 16, "%.0f"))
                    c.beats = static_cast<std::uint32_t>(std::lround(beats));
                row.vertical([&](gui::Ui& v) {
                    v.add_space(3);
                    v.label("/ 4");
                });
            });
        });
        if (c.pick.what != start::Pick::What::Kind) {
            d.add_space(4);
            d.scope([&](gui::Ui& s) {
                s.style().text_size = 10.5f;
                s.weak("A template keeps its own tempo and time signature.");
            });
        }
    });
}

// Open an existing project on the left; Choose (or Open) and Cancel on the right.
void StartWindow::bottom_row(gui::Ui& u, const gui::Rect& content, const gui::Rect& band) {
    const float foot = band.max.y + 6;
    p.line({content.min.x, foot}, {content.max.x, foot}, {1, sep});
    u.child({{content.min.x, foot + 10}, content.max}, "open-other", [&](gui::Ui& b) {
        if (b.button("Open an existing project\u2026").clicked) req.open_other = true;
    });
    // Shares the strip with the child above, which fills it from the left. Here the row runs from
    // the right, so the main button, added first, is the outermost one.
    u.child({{content.min.x, foot + 10}, content.max}, "buttons", [&](gui::Ui& b) {
        b.right_to_left([&](gui::Ui& row) {
            row.scope([&](gui::Ui& s) {
                const std::string label = c.pick.what == start::Pick::What::Song ? "Open" : "Choose";
                // This button is allocated and painted by hand to get the accent colour. It is at
                // least 90 points wide and grows with its label plus 24, which keeps Choose and
                // Open the same size as long as both labels are short.
                const gui::Response r = s.allocate(s.make_id("primary"), {std::max(90.0f, s.text_size(label).x + 24), 24},
                                                   gui::Sense::Click);
                s.painter().rect_filled(r.rect, gui::Corners::same(t.widget_radius), theme::accent(t));
                text_centred(s, r.rect.center(), label, theme::rgba(t.on_accent));
                // The cards were handled earlier in this frame, so c.pick already includes a click
                // made in it.
                if (r.clicked) req.choice = c.pick;
            });
            if (row.button("Cancel").clicked) req.close = true;
            if (c.at_start)
                row.scope([&](gui::Ui& s) {
                    s.style().text_size = 10.5f;
                    s.vertical([&](gui::Ui& v) {
                        v.add_space(5);
                        v.weak("Turn this window off in Preferences, General");
                    });
                });
        });
    });
}

// The template menu of a card on the My Templates page.
void StartWindow::template_menu() {
    if (menu_for.empty()) return;
    // While the menu is open, menu_for names its template. As soon as begin_menu reports it
    // closed, the name is cleared, and the early return above skips the menu until the next
    // secondary click.
    if (kit.begin_menu("template-menu", menu_opens)) {
        const auto& def = app.settings.default_template;
        const bool is_default = def && start::same_path(*def, menu_for);
        if (kit.menu_item(is_default ? "Stop using for new projects" : "Use for new projects"))
            start::toggle_default(app, menu_for);
        if (kit.menu_item("Show in file manager")) start::reveal(menu_for);
        // Only records the wish. The template is deleted after a click on Delete in the
        // confirmation, which runs right after this pass.
        if (kit.menu_item("Delete template\u2026")) c.confirm_delete = menu_for;
        kit.end_menu();
    } else {
        menu_for.clear();
    }
}

// The delete confirmation: only its buttons close it.
void StartWindow::delete_confirmation(gui::Ui& ui) {
    if (!c.confirm_delete) return;
    if (!kit.begin_modal("confirm-delete-template", 360)) return;
    const gui::Rgba dim = ui.style().weak_text;
    kit.text("Delete the template " + start::entry_of(*c.confirm_delete).name + "?");
    kit.text("It goes to the Trash.", 0, &dim);
    kit.space(6);
    const bool del = kit.button("Delete");
    kit.same_line();
    const bool cancel = kit.button("Cancel");
    kit.end_modal(del || cancel);
    if (del) {
        // The deleted template's texture, if it had one, has to leave both the texture store and
        // the "start-thumbs" list. If its id stayed in the list, start_window would remove it a
        // second time when the window closes.
        if (const auto tex = start::delete_template(app, c, *c.confirm_delete)) {
            ui.ctx().textures().remove(*tex);
            auto& loaded = ui.ctx().data<std::vector<gui::TextureId>>(gui::Id::root().with("start-thumbs"));
            loaded.erase(std::remove(loaded.begin(), loaded.end(), *tex), loaded.end());
        }
    } else if (cancel) {
        c.confirm_delete.reset();
    }
}

}  // namespace

void start_window(app::App& app, gui::Ui& ui, const theme::Theme& t, Toolkit& kit) {
    // pictures of an earlier opening go (a fresh chooser reads them again)
    auto& loaded = ui.ctx().data<std::vector<gui::TextureId>>(gui::Id::root().with("start-thumbs"));
    // True when the window is closed or when a new chooser hasn't read a picture yet; in both
    // cases the listed ids belong to an earlier opening. This has to come before the return below,
    // or the textures would stay loaded after closing, and before the cards, which add new ids.
    if (!app.chooser || app.chooser->thumbs.empty()) {
        for (const gui::TextureId id : loaded) ui.ctx().textures().remove(id);
        loaded.clear();
    }
    if (!app.chooser) return;
    // From here until start::finish the application holds no chooser, so the passes work on c. An
    // early return in between would drop the chooser and with it close the window.
    start::Chooser c = std::move(*app.chooser);
    app.chooser.reset();
    start::Requests req;
    std::string& menu_for = ui.ctx().data<std::string>(gui::Id::root().with("start-template-menu"));
    const gui::Rect screen = ui.max_rect();
    const gui::Painter& p = ui.painter();
    StartWindow sw{app, t, kit, c, req, menu_for, false, p, theme::grey(t, 5)};

    // the backdrop (a click on it dismisses the window) dims the main window
    p.rect_filled(screen, {}, {0, 0, 0, 150});
    // The window is at most 980 by 700 and leaves at least 20 points of the screen at each side: a
    // screen of 1280 by 720 gives 980 by 680.
    const float w = std::min(screen.width() - 40, 980.0f), h = std::min(screen.height() - 40, 700.0f);
    const gui::Rect win = gui::Rect::from_size(screen.center() - gui::Vec2{w / 2, h / 2}, {w, h});
    // the project file dialog over the screen takes all input until it is answered
    const bool asking = c.asking_file;
    // Escape belongs to an open menu, confirmation or dialog first
    if (escape_pressed(ui) && !kit.popup_open() && !c.confirm_delete && !asking) req.close = true;
    p.rect_filled(win, gui::Corners::same(t.window_radius), theme::grey(t, 1));
    p.rect_stroke(win, gui::Corners::same(t.window_radius), {1.0f, theme::grey(t, 5)});
    const gui::Rect content = win.shrink(14);

    ui.child(content, "start", [&](gui::Ui& in) {
        in.disabled(asking, [&](gui::Ui& u) {
            u.scope([&](gui::Ui& s) {
                s.style().text_size = 15;
                s.label("Choose a Project");
            });
            const float title_bottom = u.cursor().y + 6;
            p.line({content.min.x, title_bottom}, {content.max.x, title_bottom}, {1, sw.sep});
            // 96 points of the content's height are set aside for the title above the band and the
            // button row below it, both placed relative to the band.
            const float band_top = title_bottom + 6, band_h = content.height() - 96;
            const gui::Rect band{{content.min.x, band_top}, {content.max.x, band_top + band_h}};
            sw.page_column(u, band);
            sw.page_area(u, band, band_h);
            sw.bottom_row(u, content, band);
        });
    });
    if (!asking) {
        // The backdrop takes the clicks that no widget of the window took: it
        // is asked last, so that the cards and buttons above it see theirs.
        const gui::Response backdrop = ui.interact(ui.make_id("start-backdrop"), screen, gui::Sense::Click);
        // A click on an empty spot inside the window also reaches the backdrop, so the position is
        // checked too and only one outside the window closes it.
        if (backdrop.clicked && !win.contains(ui.ctx().input().pointer.value_or(gui::Vec2{}))) req.close = true;
        // a project file dropped on the window opens it
        for (const auto& d : ui.ctx().input().drops)
            if (opens_project(d)) req.picked = d.paths[0];
    }
    // the file the project file dialog picked
    if (auto f = std::exchange(c.file_picked, std::nullopt)) req.picked = std::move(f);
    sw.template_menu();
    sw.delete_confirmation(ui);
    // The chooser is moved away here, and sw still refers to the emptied c, so no pass may run
    // after this line.
    start::finish(app, std::move(c), req);
}

void template_dialog(app::App& app, Toolkit& kit, const theme::Theme& t) {
    if (!app.template_form) return;
    // The form is taken out for the frame and passed to finish_template_dialog at the end, whether
    // or not a button was clicked. An early return in between would lose what was typed.
    start::TemplateForm form = std::move(*app.template_form);
    app.template_form.reset();
    const std::string target = start::template_path(form.name);
    std::error_code ec;
    // A blank name is ruled out before the disk is asked. The error code overload doesn't throw,
    // and a failed check counts as no existing template.
    const bool exists = !start::trimmed(form.name).empty() && std::filesystem::exists(target, ec);
    const std::size_t regions = start::region_count(app.project);
    bool save = false, cancel = false;
    if (kit.begin_modal_column("save-as-template", 420)) {
        kit.text("Save as template", 15);
        kit.space(6);
        kit.text_field("Name", form.name, 300);
        if (exists) {
            const gui::Rgba amber = theme::rgba(t.warn);
            kit.text("Replaces the template with this name.", 10.5f, &amber);
        }
        kit.space(6);
        // The two radio buttons share one flag. The second is drawn after the first has changed
        // it, so a click on the first shows the second as off at once.
        if (kit.radio("Tracks only: instruments, effects and mixer, no regions", !form.everything)) form.everything = false;
        if (kit.radio(start::everything_text(regions), form.everything)) form.everything = true;
        kit.space(4);
        kit.checkbox("Use it for every new project (File > New project)", form.use_for_new);
        kit.space(8);
        save = kit.button("Save template", !start::trimmed(form.name).empty());
        kit.same_line();
        cancel = kit.button("Cancel");
        kit.end_modal(save || cancel);
    }
    start::finish_template_dialog(app, std::move(form), save, cancel);
}

}  // namespace ui
