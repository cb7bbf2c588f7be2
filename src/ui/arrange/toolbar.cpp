// The arrangement's toolbar strip with its view controls at the right and
// their waveform-size and drag-mode menus, and the ruler cell's keys with
// the add-track menu.
#include "ui/arrange/toolbar.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/arrange/menu_entries.hpp"
#include "ui/arrange/view.hpp"
#include "ui/dialogs/files.hpp"
#include "ui/studio.hpp"

namespace ui::arrange {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using arrange_tools::DragMode;

namespace {

// Zoom is in horizontal units per second, as the arithmetic in zoom_keeping_playhead() shows. Both
// slider conversions and that function share these limits, and the logarithms need the lower one
// above zero.
constexpr double ZOOM_LO = 2, ZOOM_HI = 4000;
// The ends of the vertical zoom slider. A track's own height may lie outside them, which is why
// the slider clamps the knob it draws.
constexpr float HEIGHT_LO = 36, HEIGHT_HI = 320;
// Also the order of the entries in the drag-mode menu.
constexpr DragMode MODES[] = {DragMode::NoOverlap, DragMode::XFade, DragMode::ShuffleR, DragMode::ShuffleL};

// Opens one of the toolbar's menus below a control.
void open_below(gui::Ui& ui, MenuKind kind, const Rect& r) {
    // A scale of zero or less would send the menu to the window's corner or beyond, so it counts
    // as 1.
    const float ppp = ui.ctx().input().pixels_per_point > 0 ? ui.ctx().input().pixels_per_point : 1.0f;
    // The rectangle is in points while a request wants window pixels, hence the scaling. The menu
    // opens 2 points below the control's lower edge.
    ask_menu(state(ui.ctx()), {kind, 0, 0, 0.0, r.min.x * ppp, (r.max.y + 2) * ppp});
}

// A flat control of the strip: a text on a plate, lit when `on`.
gui::Response plate(gui::Ui& ui, const theme::Theme& t, const Rect& r, std::string_view id, std::string_view label, bool on,
                    float size, std::string_view hover, std::optional<Rgba> text_colour = std::nullopt) {
    const gui::Response resp = ui.interact(ui.make_id(id), r, gui::Sense::Click);
    const gui::Painter& p = ui.painter();
    // A lit plate looks the same hovered or not; only an unlit one brightens.
    const Rgba fill = on ? theme::accent(t) : theme::shade(t, resp.hovered ? 60 : 44);
    p.rect_filled(r, gui::Corners::same(4), fill);
    // A colour passed in wins even over the lit state's own text colour.
    const Rgba tc = text_colour ? *text_colour : on ? theme::rgba(t.on_accent) : theme::shade(t, 222);
    studio::text({p, ui.ctx(), t}, r.center(), {studio::HAlign::Center, studio::VAlign::Center}, label, "proportional", size, tc);
    if (!hover.empty()) ui.ctx().hover_text(resp, std::string(hover));
    return resp;
}

// Lets the callers size a plate from its label before drawing it; the padding is theirs to add.
float text_w(gui::Ui& ui, std::string_view s, float size) { return studio::measure(ui.ctx(), s, "proportional", size).x; }

// A slider without a number: a trough and a knob at `u` (0..1); the new
// value while it is pressed or dragged.
struct Slid {
    gui::Response resp;
    std::optional<double> value;
};
// Keeps no state: the caller passes the current position in and applies the returned value itself.
// An empty value means there was no input this frame, so the caller leaves its setting alone.
Slid slider(gui::Ui& ui, const theme::Theme& t, const Rect& r, std::string_view id, double u, std::string_view hover) {
    Slid s{ui.interact(ui.make_id(id), r, gui::Sense::ClickAndDrag), std::nullopt};
    const std::optional<Vec2> at = ui.ctx().input().pointer;
    // Leaves 6 at either end, the knob's radius, so the knob stays within the trough. A width of
    // 110 leaves 98 of travel, and a pointer 55 from the left edge gives (55 - 6) / 98 = 0.5. The
    // floor of 1 prevents a division by zero in a very narrow rectangle.
    const float inner = std::max(r.width() - 12, 1.0f);
    // A press or a plain click counts as well as a drag, so the knob jumps to wherever the trough
    // is hit.
    if (at && (s.resp.dragged || s.resp.clicked || s.resp.pressed))
        s.value = std::clamp(double(at->x - r.min.x - 6) / double(inner), 0.0, 1.0);
    // Draws the new value in the same frame, before the caller has stored it, so the knob does not
    // trail the pointer.
    const double shown = s.value.value_or(u);
    const gui::Painter& p = ui.painter();
    const float cy = r.center().y;
    p.rect_filled({{r.min.x, cy - 2}, {r.max.x, cy + 2}}, gui::Corners::same(2), theme::shade(t, 20));
    // The value passed in can fall outside 0..1, as with a mean track height below 36, so it is
    // clamped for drawing only.
    const float kx = r.min.x + 6 + inner * float(std::clamp(shown, 0.0, 1.0));
    p.rect_filled({{r.min.x, cy - 2}, {kx, cy + 2}}, gui::Corners::same(2), theme::mix(theme::accent(t), theme::shade(t, 20), 0.4f));
    p.circle_filled({kx, cy}, 6, theme::shade(t, s.resp.hovered || s.resp.dragged ? 222 : 180));
    ui.ctx().hover_text(s.resp, std::string(hover));
    return s;
}

}  // namespace

// The overview's height counts unless the setting turns the overview off.
float bands_height(const app::App& a) { return TOOLBAR_H + (a.settings.no_overview ? 0.0f : OVERVIEW_H); }

// The scale is logarithmic, so equal movements multiply the zoom by equal factors. Zoom 2 gives 0,
// 4000 gives 1, and about 89.4, the square root of 2 * 4000, gives 0.5. Clamping the zoom first
// keeps zero and negative values away from the logarithm.
double zoom_slider(double zoom) {
    return std::clamp((std::log(std::clamp(zoom, ZOOM_LO, ZOOM_HI)) - std::log(ZOOM_LO)) / std::log(ZOOM_HI / ZOOM_LO), 0.0, 1.0);
}

// The inverse of zoom_slider(). The clamp holds the result to the limits for a position outside
// 0..1 and for rounding at either end.
double zoom_from_slider(double u) {
    return std::clamp(std::exp(u * std::log(ZOOM_HI / ZOOM_LO) + std::log(ZOOM_LO)), ZOOM_LO, ZOOM_HI);
}

// Changes zoom and scroll together so that one point of the view keeps its place: the playhead if
// it is in view, otherwise the middle. At zoom 100, scroll 10 s and playhead 12 s, the playhead is
// 200 from the left; at zoom 200 the scroll becomes 10 + 2 - 1 = 11, and (12 - 11) * 200 is 200
// again.
void zoom_keeping_playhead(app::App& a, double zoom, float width) {
    const double z = a.zoom, z2 = std::clamp(zoom, ZOOM_LO, ZOOM_HI);
    const double W = std::max(double(width), 100.0);
    const double P = double(a.shared->position.load()) / double(std::max<std::uint32_t>(a.project.sample_rate, 1));
    double m = z * (P - a.scroll);
    // Written as a negated test so that a NaN also falls back to the middle.
    if (!(m >= 0 && m <= W)) m = W / 2;
    // Scroll cannot go below 0, so when zooming out near the song's start the kept point may move.
    a.scroll = std::max(a.scroll + m / z - m / z2, 0.0);
    a.zoom = z2;
}

// Tracks that automate others are left out, as they are when the height slider writes. With no
// other track the result is 76, which also avoids dividing by zero.
float mean_height(const model::Project& p) {
    double sum = 0;
    std::size_t n = 0;
    for (const model::Track& t : p.tracks)
        if (!t.automates) sum += t.height, ++n;
    return n == 0 ? 76.0f : float(sum / double(n));
}

std::string factor_text(float f) {
    char b[32];
    // Within 0.01 of a whole number the decimals are dropped: 2.004 reads "2" and 1.5 reads "1.5".
    if (std::abs(f - std::round(f)) < 0.01f) std::snprintf(b, sizeof b, "%d", int(std::lround(f)));
    else std::snprintf(b, sizeof b, "%.1f", double(f));
    return b;
}

Menu wave_size_menu(const app::App& a) {
    // A stored factor below 1 counts as 1, just as for the toolbar's label, so the label and the
    // marked entry agree.
    const float F = std::max(a.settings.wave_zoom, 1.0f);
    Menu m{entries::caption("Waveform size")};
    for (const float v : WAVE_SIZES) {
        Entry e = entries::button("\u00D7" + factor_text(v), [v](app::App& x) { x.settings.wave_zoom = v; });
        // Compared with a tolerance, since an exact comparison of floats could leave no entry
        // marked.
        e.selected = std::abs(F - v) < 0.01f;
        m.push_back(std::move(e));
    }
    return m;
}

// Gives the text for both the menu entry and the toolbar's plate. A value outside the enum falls
// through to an empty text.
const char* drag_mode_name(DragMode m) {
    switch (m) {
        case DragMode::NoOverlap: return "No Overlap";
        case DragMode::XFade: return "X-Fade";
        case DragMode::ShuffleR: return "Shuffle R";
        case DragMode::ShuffleL: return "Shuffle L";
    }
    return "";
}

const char* drag_mode_hover(DragMode m) {
    switch (m) {
        case DragMode::NoOverlap: return "A region dragged onto others replaces what it covers";
        case DragMode::XFade:
            return "A region dragged onto others replaces what it covers, and each overlap becomes a crossfade of that length";
        case DragMode::ShuffleR: return "Nothing is cut: the regions it would cover move later to make room";
        case DragMode::ShuffleL:
            return "Nothing is cut, and the region slides back to the end of the one before it, so they play one after another";
    }
    return "";
}

Menu drag_mode_menu(const app::App& a) {
    Menu m;
    for (const DragMode d : MODES) {
        // The mode is kept twice, in the settings and in the session, and both must be written
        // together. The mark below and the toolbar's label read the settings' copy.
        Entry e = entries::button(drag_mode_name(d), [d](app::App& x) { x.settings.drag_mode = x.session.drag_mode = d; },
                                  drag_mode_hover(d));
        e.selected = a.settings.drag_mode == d;
        m.push_back(std::move(e));
    }
    return m;
}

Menu add_track_menu(const app::App& a) { return menus::add_track_items(a, false); }

const char* click_sound_name(model::ClickSound s) {
    switch (s) {
        case model::ClickSound::Beep: return "Beep";
        case model::ClickSound::Wood: return "Woodblock";
        case model::ClickSound::Rim: return "Rim";
        case model::ClickSound::Hat: return "Hi-hat";
        case model::ClickSound::Cowbell: return "Cowbell";
    }
    return "";
}

Menu click_sound_menu(const app::App& a) {
    Menu m;
    for (const model::ClickSound s : {model::ClickSound::Beep, model::ClickSound::Wood, model::ClickSound::Rim, model::ClickSound::Hat,
                                      model::ClickSound::Cowbell}) {
        Entry e = entries::button(click_sound_name(s), [s](app::App& x) {
            // Edits a copy taken when the entry is picked, so the click's other options keep the
            // values they have by then.
            model::ClickTrack c = x.project.click;
            c.sound = s;
            x.session.set_click(c);
            // the sound already chosen records no step but still re-sends the plan
            x.session.replan = true;
        });
        e.selected = a.project.click.sound == s;
        m.push_back(std::move(e));
    }
    return m;
}

Menu click_options_menu(const app::App& a) {
    const model::ClickTrack& c = a.project.click;
    // The pointer to member lets one helper build the entries for both flags.
    auto flag = [](bool model::ClickTrack::*f, const char* label, bool on) {
        Entry e = entries::button(menus::check(on, label), [f](app::App& x) {
            model::ClickTrack k = x.project.click;
            // Flips the flag as it is at the moment of the pick, not as it was when the menu was
            // built. This matters because the entry stays open and can be picked repeatedly.
            k.*f = !(k.*f);
            x.session.set_click(k);
        });
        e.keep_open = true;
        return e;
    };
    Entry pan;
    pan.kind = Entry::Kind::Slider;
    pan.label = "Pan";
    pan.value = c.pan;
    pan.min = -1;
    pan.max = 1;
    pan.format = "%.2f";
    // Each movement of the slider applies the pan live; the call with ended set closes the gesture
    // after its last value has been applied.
    pan.slide = [](app::App& x, float v, bool ended) {
        x.session.click_pan_live(v);
        if (ended) x.session.end_value_gesture();
    };
    return {flag(&model::ClickTrack::accent, "Accent the first beat of the bar", c.accent),
            flag(&model::ClickTrack::record_only, "Only while recording", c.record_only), std::move(pan)};
}

// Lays out and handles the four keys, and returns whether the title's room was left free at the
// left.
bool ruler_cell(app::App& a, gui::Ui& ui, const theme::Theme& t, const Rect& inner) {
    const float cy = inner.center().y, h = 18;
    // These widths are handed out in turn by next(), so their order must match the order of the
    // keys below, and a new key needs an entry here and one more gap in the sum.
    const float widths[] = {text_w(ui, "+ Bus", 11) + 10, text_w(ui, "Tempo", 11) + 10, text_w(ui, "Gain", 11) + 10,
                            text_w(ui, "+ Track", 11) + 10};
    float row = 0;
    for (const float w : widths) row += w;
    row += 3 * CELL_GAP;
    // left to right after the title's room; a column too narrow for both keeps the keys
    const bool titled = inner.width() >= CELL_TITLE_W + CELL_GAP + row;
    // The values from before the keys run, compared at the end to tell whether a click changed
    // what the other parts of the view show.
    const bool tempo = a.show_tempo_track, gain = a.gain_lines;
    const std::size_t buses = a.project.buses.size();
    float x = inner.min.x + (titled ? CELL_TITLE_W + CELL_GAP : 0.0f);
    std::size_t k = 0;
    auto next = [&]() {
        const float w = widths[k++];
        const Rect r{{x, cy - h / 2}, {x + w, cy + h / 2}};
        x += w + CELL_GAP;
        return r;
    };
    if (plate(ui, t, next(), "arr-add-bus", "+ Bus", false, 11, "Add a bus (shows in the mixer)").clicked) {
        const std::uint64_t id = a.session.add_bus();
        // The new bus takes the focus, found by the id that add_bus() returned.
        a.focus = model::Node{model::NodeBus{id}};
    }
    if (plate(ui, t, next(), "arr-tempo", "Tempo", a.show_tempo_track, 11,
              "The tempo track: tempo changes and ramps over the song (Shift+Ctrl+T)")
            .clicked)
        a.show_tempo_track = !a.show_tempo_track;
    if (plate(ui, t, next(), "arr-gain", "Gain", a.gain_lines, 11,
              "Region gain lines (Shift+Ctrl+G): click a region to add a point, drag to move, Alt-click to remove")
            .clicked)
        a.gain_lines = !a.gain_lines;
    // Kept in a variable because the menu opens below this same rectangle.
    const Rect add = next();
    if (plate(ui, t, add, "arr-add-track", "+ Track", false, 11, {}).clicked) open_below(ui, MenuKind::AddTrack, add);
    // the keys run late in the frame: the bands and strips they change show in the next one
    if (a.show_tempo_track != tempo || a.gain_lines != gain || a.project.buses.size() != buses) ui.ctx().request_repaint();
    return titled;
}

// Fills the strip from right to left, with x as the right edge of the space still free. When the
// next control does not fit, the function returns, so a narrow window loses the leftmost controls
// first: the drag mode, then the waveform size, then both sliders together.
void toolbar(app::App& a, gui::Ui& ui, const theme::Theme& t, const Rect& bar, float lanes_left) {
    const float cy = bar.center().y, h = 18;
    float x = bar.min.x + 10;
    // the view controls, from the right edge leftwards, as many as fit
    const float left_end = x;
    x = bar.max.x - 10;
    // Takes a rectangle of the given width off the right of the free space and leaves a gap of 6:
    // with x at 500, a width of 90 covers 410..500 and x becomes 404.
    auto before = [&](float w) {
        const Rect r{{x - w, cy - h / 2}, {x, cy + h / 2}};
        x -= w + 6;
        return r;
    };
    auto fits = [&](float w) { return x - w >= left_end; };
    if (!fits(110 + 24 + 90 + 24)) return;
    // The width of the lanes, not of the whole bar, because zoom_keeping_playhead() measures the
    // playhead from the lanes' left edge.
    const float lanes_w = std::max(bar.max.x - lanes_left, 100.0f);
    const Slid zs = slider(ui, t, before(110), "arr-zoom", zoom_slider(a.zoom), "Horizontal zoom (also Ctrl+scroll, Ctrl+= and Ctrl+-)");
    if (zs.value) zoom_keeping_playhead(a, zoom_from_slider(*zs.value), lanes_w);
    const studio::Canvas cv{ui.painter(), ui.ctx(), t};
    // Stands to the left of the slider it belongs to because it is placed after it. It senses
    // hovering only, to show its text.
    auto glyph = [&](std::string_view s, std::string_view id, std::string_view hover) {
        const Rect r = before(14);
        studio::text(cv, r.center(), {studio::HAlign::Center, studio::VAlign::Center}, s, "proportional", 13, theme::shade(t, 150));
        ui.ctx().hover_text(ui.interact(ui.make_id(id), r, gui::Sense::Hover), std::string(hover));
        x -= 4;
    };
    glyph("\u2194", "arr-zoom-h", "Horizontal zoom");
    const float mean = mean_height(a.project);
    // The knob shows the mean height, so 178 stands at (178 - 36) / 284 = 0.5.
    const Slid hs = slider(ui, t, before(90), "arr-heights", (mean - HEIGHT_LO) / (HEIGHT_HI - HEIGHT_LO),
                           "Vertical zoom: the height of every track (pinch over the track list to zoom too)");
    if (hs.value) {
        // One height goes to every track that does not automate, so using the slider evens out
        // tracks that differed. Tracks already at that height are skipped.
        const float v = HEIGHT_LO + float(*hs.value) * (HEIGHT_HI - HEIGHT_LO);
        for (const model::Track& tr : a.project.tracks)
            if (!tr.automates && tr.height != v) a.session.track_height_live(tr.id, v);
    }
    // A plain click sets the heights too, so it has to close the gesture just as the release of a
    // drag does.
    if (hs.resp.drag_stopped || hs.resp.clicked) a.session.end_value_gesture();
    glyph("\u2195", "arr-zoom-v", "Vertical zoom");
    const float F = std::max(a.settings.wave_zoom, 1.0f);
    const std::string wave = "Wave \u00D7" + factor_text(F);
    // The plate's width follows its label, which changes with the factor, so it is measured each
    // time.
    if (!fits(text_w(ui, wave, 11) + 14)) return;
    const Rect wr = before(text_w(ui, wave, 11) + 14);
    if (plate(ui, t, wr, "arr-wave", wave, false, 11, "Waveform size: draws quiet audio taller (only the picture; the sound is unchanged)",
              F > 1 ? theme::accent(t) : theme::shade(t, 222))
            .clicked)
        open_below(ui, MenuKind::WaveSize, wr);
    x -= 4;
    // Tests the plate, the gap and the word "Drag" together, so the word is never cut off from its
    // plate.
    if (!fits(96 + 6 + text_w(ui, "Drag", 11))) return;
    const Rect dr = before(96);
    const std::string mode = std::string(drag_mode_name(a.settings.drag_mode)) + "  \u25BE";
    if (plate(ui, t, dr, "arr-drag-mode", mode, false, 11, drag_mode_hover(a.settings.drag_mode)).clicked)
        open_below(ui, MenuKind::DragMode, dr);
    const Rect lr = before(text_w(ui, "Drag", 11));
    studio::text(cv, {lr.min.x, cy}, {studio::HAlign::Left, studio::VAlign::Center}, "Drag", "proportional", 11, theme::shade(t, 150));
}

}  // namespace ui::arrange
