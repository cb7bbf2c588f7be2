/*
 * Draws the editor for the one selected audio region and turns gestures on it into edits of its
 * warp record. Each frame, audio_editor copies the region into a Page, and the toolbar and the
 * warp view change that working copy; at the end of the frame the copy is stored if modified, and
 * then the gesture is closed if commit is set. What must outlive a frame (visible range, drag,
 * press point, menu slice) sits in the GUI context under keys made from the region's id. The view,
 * cuts and places count frames of the recording, while the region's offset and length count song
 * frames; ratio converts between them.
 */
#include "ui/arrange/audio_editor.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "arrange/warp_state.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/studio.hpp"

namespace ui::warp_ui {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

using Frames = std::vector<std::int64_t>;

// A drag on the warp view: a hit moved in time by its handle, or a cut
// moved in the wave (with the cut and the grab position when it began).
struct Drag {
    enum Kind : std::uint8_t { None, Handle, Cut };
    Kind kind = None;
    std::size_t slice = 0;
    std::int64_t cut0 = 0;
    double grab = 0;
};
// The grid choice, kept for every region alike.
struct GridChoice {
    int index = DEFAULT_GRID;
};
// The slice a secondary click was on, for the context menu.
struct MenuSlice {
    std::optional<std::size_t> slice;
};
using Range = std::pair<double, double>;

// The four keys differ in their tag and end in the region's id, so regions keep separate state and
// one region's four values never share an entry.
gui::Id view_key(std::uint64_t clip) { return gui::Id::root().with("warp-view").with(clip); }
gui::Id drag_key(std::uint64_t clip) { return gui::Id::root().with("warp-drag").with(clip); }
gui::Id menu_key(std::uint64_t clip) { return gui::Id::root().with("warp-editor-menu").with(clip); }
gui::Id press_key(std::uint64_t clip) { return gui::Id::root().with("warp-editor-press").with(clip); }

std::int64_t rnd(double v) { return std::llround(v); }

// Song frames per frame of the recording: divide a song position by it to reach the view's scale.
// With bpm 120 and tempo 60 it is 2, so song frame 96000 lies at 48000 in the view. A tempo of
// zero or less gives 1.
double ratio(const warp::Warp& w) { return w.tempo > 0 ? w.bpm / w.tempo : 1.0; }

// True only when there is one place per slice and at least one slice. Callers rely on both: they
// index places by slice number and take slice_count() - 1 without further checks.
bool explicit_places(const warp::Warp& w) { return w.places && w.slice_count() > 0 && w.places->size() == w.slice_count(); }

// Unchecked: the slice list must be set and i must lie below the slice count.
std::int64_t cut(const warp::Warp& w, std::size_t i) { return (*w.slices)[i]; }

// Slices whose hit plays away from its cut.
std::size_t moved(const warp::Warp& w) {
    if (!explicit_places(w)) return 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < w.slice_count(); ++i) n += (*w.places)[i] != cut(w, i);
    return n;
}

// The page's frame: the region, its audio and what the page derives from them.
struct Page {
    app::App& a;
    // A copy, because session calls made while the page is drawn may change the project. It
    // therefore shows the region as it was when the frame began.
    const model::Clip clip;
    // Shared ownership keeps the samples alive until the page is done with them.
    std::shared_ptr<const model::Audio> audio;
    std::int64_t source_len = 0;
    Rgba colour;
    double rate = 48000;
    warp::Warp w;          // the working copy
    bool modified = false;  // the copy is to be stored
    bool commit = false;    // and recorded as a step
};

// ------------------------------------------------------------ the two plain pages

const Rgba* caption_colour(const theme::Theme& t) {
    // The toolkit takes a pointer to the colour, so it needs storage that outlives this call.
    // Every call on the same thread overwrites it: use the pointer at once and do not keep it.
    static thread_local Rgba c;
    c = theme::shade(t, 100);
    return &c;
}

void caption(Toolkit& kit, const theme::Theme& t, const char* text) { kit.text(text, 10.5f, caption_colour(t)); }

void explanation(Toolkit& kit, const theme::Theme& t, const char* text) {
    const Rgba c = theme::shade(t, 150);
    kit.text(text, 0, &c);
}

// Runs a session command between the two selection transfers: the app's selection goes in first,
// so that the command sees it, and comes back afterwards, so that the app picks up what the
// command left selected.
void on_selection(app::App& a, void (app::Session::*f)(bool), bool on) {
    a.selection_to_session();
    (a.session.*f)(on);
    a.selection_from_session();
}

// Needs clip.stretch to be set, since it is read without a check. Edits go straight to the
// session, not through the page's modified and commit flags, which this page's path never reads.
void stretched_page(Page& pg, Toolkit& kit, const theme::Theme& t) {
    caption(kit, t, "STRETCH");
    explanation(kit, t,
                "This region is time-stretched to stay on the song's beats, through every tempo change. If it drifts, correct the "
                "tempo it was played at.");
    const Rgba lc = theme::shade(t, 150);
    kit.align_to_frame();
    kit.label("Played at", &lc);
    kit.same_line();
    float bpm = float(*pg.clip.stretch);
    const auto g = kit.drag_float("##played-at", bpm, 0.05f, 20, 400, "%.2f BPM", 110);
    // Every change during the drag is applied at once; only its end closes the gesture, so one
    // drag is one gesture however many values it passes through.
    if (g.changed) pg.a.session.set_stretch_bpm(pg.clip.id, bpm);
    if (g.ended) pg.a.session.end_value_gesture();
    kit.same_line();
    if (kit.button("Own tempo")) on_selection(pg.a, &app::Session::set_stretch_selected, false);
    kit.item_hover("Stop stretching: it plays at its own speed");
}

// Shown when the region has neither stretch nor warp. Both buttons act on the whole selection, and
// the page that matches the new state appears on the next frame, when a new Page is built.
void own_tempo_page(Page& pg, Toolkit& kit, const theme::Theme& t) {
    caption(kit, t, "AUDIO");
    explanation(kit, t,
                "This region plays at its own tempo. Slice it (drums) or stretch it (anything) to keep it in time with the song.");
    if (kit.button("Follow the song tempo (slice)")) on_selection(pg.a, &app::Session::set_warp_selected, true);
    kit.item_hover("Cut at its hits; each hit plays at its own speed. Best for drums");
    kit.same_line();
    if (kit.button("Stretch with the tempo")) on_selection(pg.a, &app::Session::set_stretch_selected, true);
    kit.item_hover("Time-stretched, the pitch kept. For anything: vocals, chords, bass, whole mixes");
}

// ------------------------------------------------------------ the warp page's toolbar

void toolbar(Page& pg, Toolkit& kit, const theme::Theme& t, int& grid) {
    const Rgba lc = theme::shade(t, 150);
    kit.align_to_frame();
    kit.text("WARP", 10.5f, caption_colour(t));
    kit.same_line();
    kit.space(6);
    kit.same_line();
    kit.label("Loop tempo", &lc);
    kit.same_line();
    float bpm = float(pg.w.bpm);
    const auto g = kit.drag_float("##loop-tempo", bpm, 0.05f, 40, 240, "%.2f BPM", 110);
    if (g.changed && bpm > 0) {
        // The session writes the new tempo into the project, not into pg.w. Without the copy back
        // below, a store later in this frame would restore the old tempo. The region is looked up
        // by id because pg.clip is only a copy.
        pg.a.session.retempo_warp_live(pg.clip.id, pg.source_len, bpm);
        // the record now holds the new tempo: keep working on it
        for (const auto& tr : pg.a.project.tracks)
            for (const auto& c : tr.clips)
                if (c.id == pg.clip.id && c.warp) pg.w = *c.warp;
    }
    // Only flagged here, so that the gesture is closed after the frame's store and not before it.
    if (g.ended) pg.commit = true;
    kit.same_line();
    kit.space(10);
    kit.same_line();
    kit.label("Grid", &lc);
    kit.same_line();
    std::vector<std::string> labels;
    for (const Grid& x : GRIDS) labels.emplace_back(x.label);
    kit.combo("warp-grid", grid, labels, 60);
    // Frames per beat at the loop's own tempo: at 48000 Hz and 120 BPM a beat is 24000 frames, and
    // a grid of one sixteenth is a step of 6000. It is computed after the tempo field so that a
    // change there already counts, and the lower bound avoids dividing by zero.
    const double beat = pg.rate * 60.0 / std::max(pg.w.bpm, 1e-6);
    const double step = beat / 4 * GRIDS[grid].sixteenths;
    kit.same_line();
    if (kit.button("Quantize")) {
        pg.w.quantize(step, 1.0);
        pg.modified = pg.commit = true;
    }
    kit.item_hover("Every marker onto the grid");
    kit.same_line();
    if (kit.button("Quantize 50%")) {
        pg.w.quantize(step, 0.5);
        pg.modified = pg.commit = true;
    }
    kit.item_hover("Every marker half way to the grid");
    kit.same_line();
    if (kit.button("Reset timing", moved(pg.w) > 0)) {
        // Without a places list every hit counts as playing at its cut, so moved() returns 0 and
        // this button is disabled again.
        pg.w.places = nullptr;
        pg.modified = pg.commit = true;
    }
    kit.item_hover("Every slice back where it was played");
    kit.same_line();
    if (kit.button("Detect again")) {
        // As with the tempo, the result lands in the project and is copied back, so the view below
        // shows the new cuts. Neither flag is set, as there is nothing of the working copy to
        // store.
        pg.a.session.detect_warp_again(pg.clip.id);
        for (const auto& tr : pg.a.project.tracks)
            for (const auto& c : tr.clips)
                if (c.id == pg.clip.id && c.warp) pg.w = *c.warp;
    }
    kit.item_hover("Cut the loop at its hits again (your markers are replaced)");
    kit.same_line();
    kit.space(10);
    kit.same_line();
    if (kit.button("Convert to Padmora")) pg.a.session.slices_to_padmora(pg.clip.id);
    kit.item_hover("A new Padmora track with every slice on its own pad, and a MIDI region that plays them");
    kit.same_line();
    if (kit.button("Own tempo")) on_selection(pg.a, &app::Session::set_warp_selected, false);
    kit.item_hover("Stop slicing this region: it plays at its own speed");
}

// ------------------------------------------------------------ the warp view

struct View {
    // Linear mapping between frames and screen x, with x() and pos() as inverses. For a range of 0
    // to 48000 on a rectangle from x 100 to 580, frame 12000 is at x 220. Both divide, so the
    // range must not be empty and the rectangle must have a width.
    Rect r;
    Range range;
    float x(double p) const { return r.min.x + float((p - range.first) / (range.second - range.first) * double(r.width())); }
    double pos(float x) const { return range.first + double(x - r.min.x) / double(r.width()) * (range.second - range.first); }
};

// The view range this frame: the stored one (or the whole material),
// zoomed by Ctrl and the wheel around the pointer or scrolled by the
// wheel while the pointer is over the view, held to the material.
Range steer(gui::Context& ctx, std::uint64_t id, double W, double rate, const Rect& r) {
    const Range* kept = ctx.find<Range>(view_key(id));
    Range v = kept ? *kept : Range{0, W};
    // The negated test also rejects a range holding NaN. A span over one and a half times the
    // material, left from when it was longer, goes back to the whole: with W 48000 that is
    // anything above 72000.
    if (!(v.second > v.first && v.second - v.first <= 1.5 * W)) v = {0, W};
    const gui::Input& in = ctx.input();
    if (in.pointer && ctx.pointer_over(r) && r.width() > 0) {
        const double span = v.second - v.first;
        const bool zooming = (in.mods & gui::Ctrl) && in.wheel.y != 0;
        if (zooming) {
            const double factor = std::pow(1.1, double(in.wheel.y));
            // The narrowest view is 20 ms of audio (960 frames at 48000 Hz), the widest 1.2 times
            // the material.
            const double next = std::clamp(span / factor, rate * 0.02, 1.2 * W);
            const double anchor = v.first + double(in.pointer->x - r.min.x) / double(r.width()) * span;
            // Keeps the frame under the pointer where it is. With a range of 0 to 48000 and the
            // pointer a quarter across, the anchor is 12000; zooming to a span of 24000 gives 6000
            // to 30000, where 12000 is again a quarter across.
            v.first = anchor - (anchor - v.first) / span * next;
            v.second = v.first + next;
        } else {
            // A horizontal wheel wins over a vertical one. The points are turned into frames by
            // the current scale, and the minus sign below makes a positive wheel value show
            // earlier material.
            const float s = (in.wheel.x != 0 ? in.wheel.x : in.wheel.y) * gui::Context::WHEEL_STEP;
            if (s != 0) {
                const double shift = -double(s) / double(r.width()) * span;
                v.first += shift;
                v.second += shift;
            }
        }
        // Moves the range back inside 0 to 1.1 W with its span kept. Only a span wider than 1.1 W
        // is cut: with W 48000, a span of 57600 becomes 0 to 52800.
        const double now = v.second - v.first;
        if (v.first < 0) v = {0, now};
        if (v.second > 1.1 * W) v = {std::max(1.1 * W - now, 0.0), 1.1 * W};
    }
    // Stored on every frame, moved or not, so view_range has an answer once the view has been
    // drawn.
    ctx.data<Range>(view_key(id)) = v;
    return v;
}

// The slice whose marker is nearest to x, closer than 6 points.
std::optional<std::size_t> nearest(const warp::Warp& w, const View& v, float x) {
    std::optional<std::size_t> best;
    float dist = 6;
    for (std::size_t i = 0; i < w.slice_count(); ++i) {
        const float d = std::abs(v.x(double(w.place(i))) - x);
        // The limit shrinks to the best distance so far. As the comparison is strict, the earlier
        // slice wins a tie and a marker exactly 6 points away is not taken.
        if (d < dist) best = i, dist = d;
    }
    return best;
}

void draw_grid(const Page& pg, const gui::Painter& p, const studio::Canvas& cv, const View& v, double step) {
    const double beat = pg.rate * 60.0 / std::max(pg.w.bpm, 1e-6);
    const std::int64_t bar = std::max<std::int64_t>(pg.a.project.beats_per_bar, 1);
    // Draws no grid for a step that is not positive, or when over 4000 lines would fall in view,
    // where they would merge and cost time.
    if (!(step > 0) || (v.range.second - v.range.first) / step > 4000) return;
    for (double k = std::floor(v.range.first / step);; k += 1) {
        const double at = k * step;
        if (at > v.range.second) break;
        const double q = at / beat;
        std::uint8_t alpha = 4;
        bool bar_line = false;
        std::int64_t b = 0;
        // Whole beats are found with a tolerance because k * step / beat is rarely exact in
        // floating point. With four beats to the bar, beat 8 is a bar line and is labelled 3.
        if (std::abs(q - std::round(q)) < 0.000001) {
            b = std::llround(q);
            bar_line = b % bar == 0;
            alpha = bar_line ? 34 : 12;
        }
        const float x = v.x(at);
        p.line({x, v.r.min.y + HANDLE_H}, {x, v.r.max.y}, {1, Rgba{255, 255, 255, alpha}});
        if (bar_line)
            studio::text(cv, {x + 3, v.r.min.y + 3}, {}, std::to_string(b / bar + 1), "proportional", 9, Rgba{255, 255, 255, 110});
    }
}

// Column by column, the slices' audio at the places they play.
void draw_wave(const Page& pg, const gui::Painter& p, const View& v) {
    const model::Audio& d = *pg.audio;
    const warp::Warp& w = pg.w;
    const std::size_t n = w.slice_count();
    const float centre = (v.r.min.y + HANDLE_H + v.r.max.y) / 2, h = (v.r.height() - HANDLE_H) * 0.45f;
    const double r = ratio(w);
    // The part of the recording the region plays, converted from song frames to the view's scale.
    const double used0 = double(pg.clip.offset) / r, used1 = double(pg.clip.offset + pg.clip.len) / r;
    const std::uint32_t inside = gui::premultiplied(pg.colour), outside = gui::premultiplied(pg.colour.alpha(70.0f / 255.0f));
    gui::Mesh m;
    for (std::size_t j = 0; j < n; ++j) {
        const std::int64_t c = cut(w, j), pl = w.place(j);
        const std::int64_t c1 = j + 1 < n ? cut(w, j + 1) : pg.source_len;
        // A slice sounds until its audio ends or the next hit starts, whichever is first. With
        // cuts at 0 and 12000, the first slice shows 10000 frames if the next hit is moved to
        // 10000; if it is moved to 15000, all 12000 are shown and a gap of 3000 follows.
        const std::int64_t count = std::max<std::int64_t>(j + 1 < n ? std::min(c1 - c, w.place(j + 1) - pl) : c1 - c, 0);
        const float x0 = std::max(v.x(double(pl)), v.r.min.x), x1 = std::min(v.x(double(pl + count)), v.r.max.x);
        for (float x = std::floor(x0); x < x1; x += 1) {
            const double P = v.pos(x);
            // View position to source frame: subtract the slice's place and add its cut. The
            // column was rounded down and may begin left of the slice, hence the lower bound of 0.
            const std::int64_t a0 = std::max<std::int64_t>(std::int64_t(P - double(pl) + double(c)), 0);
            const std::int64_t e0 = std::min<std::int64_t>(std::int64_t(v.pos(x + 1) - double(pl) + double(c)), c1);
            float lo = 0, hi = 0;
            if (a0 < e0) {
                // Bounds the work per column: 4800 frames are read in steps of 100, and fewer than
                // 96 are all read. When zoomed out, a short peak between two steps may not show.
                const std::int64_t stride = std::max<std::int64_t>((e0 - a0) / 48, 1);
                for (std::size_t ch = 0; ch < d.lanes(); ++ch)
                    for (std::int64_t i = a0; i < e0 && i < std::int64_t(d.frames()); i += stride) {
                        lo = std::min(lo, d.at(ch, std::size_t(i)));
                        hi = std::max(hi, d.at(ch, std::size_t(i)));
                    }
            }
            const std::uint32_t col = P < used0 || P >= used1 ? outside : inside;
            // The extra half point keeps a thin line visible where the audio is silent.
            const float y0 = centre - h * hi, y1 = centre - h * lo + 0.5f;
            // Taken before the four corners are added, so that both triangles refer to this
            // column's own vertices.
            const auto base = std::uint32_t(m.vertices.size());
            m.vertices.push_back({{x, y0}, {0, 0}, col});
            m.vertices.push_back({{x + 1, y0}, {0, 0}, col});
            m.vertices.push_back({{x + 1, y1}, {0, 0}, col});
            m.vertices.push_back({{x, y1}, {0, 0}, col});
            m.add_triangle(base, base + 1, base + 2);
            m.add_triangle(base, base + 2, base + 3);
        }
    }
    if (!m.indices.empty()) p.mesh(std::move(m));
    // Darkens what lies outside the region's part. The edges are held to the view, since either
    // end may be scrolled out of sight.
    const float xu0 = v.x(used0), xu1 = v.x(used1);
    const Rgba shade{0, 0, 0, 110};
    if (xu0 > v.r.min.x) p.rect_filled({v.r.min, {std::min(xu0, v.r.max.x), v.r.max.y}}, {}, shade);
    if (xu1 < v.r.max.x) p.rect_filled({{std::max(xu1, v.r.min.x), v.r.min.y}, v.r.max}, {}, shade);
}

void draw_markers(const Page& pg, const gui::Painter& p, const View& v, std::optional<std::size_t> lit) {
    const warp::Warp& w = pg.w;
    const bool expl = explicit_places(w);
    const float top = v.r.min.y;
    for (std::size_t i = 0; i < w.slice_count(); ++i) {
        const float x = v.x(double(w.place(i)));
        // The margin of 6 keeps a handle that is partly in view, as it reaches 5 points to each
        // side of its line.
        if (x < v.r.min.x - 6 || x > v.r.max.x + 6) continue;
        Rgba line{255, 255, 255, 24}, handle{255, 255, 255, 120};
        float width = 1;
        // The highlight comes first, so a moved slice loses its amber colour while it is hovered
        // or dragged.
        if (lit && *lit == i) {
            line = handle = Rgba{255, 255, 255, 255};
            width = 1.6f;
        } else if (expl && (*w.places)[i] != cut(w, i)) {
            line = handle = Rgba{255, 196, 70, 255};
        }
        p.line({x, top + HANDLE_H}, {x, v.r.max.y}, {width, line});
        p.convex({{x - 5, top + 3}, {x + 5, top + 3}, {x + 5, top + 11}, {x, top + 16}, {x - 5, top + 11}}, handle);
    }
}

// A cut moved to `to` (kept inside its neighbours); its hit moves with it.
void move_cut(Page& pg, std::size_t i, std::int64_t to) {
    warp::Warp& w = pg.w;
    const std::size_t n = w.slice_count();
    if (i >= n) return;
    // Works on copies, because the lists are shared and constant; new lists replace them at the
    // end. Places are written out for every slice, so the record has explicit places from here on.
    Frames cuts = *w.slices;
    Frames places = w.places_of(0, n);
    const std::int64_t lo = i == 0 ? 0 : cuts[i - 1] + 1;
    // Leaves at least one frame on each side: with cuts at 0, 1000 and 2000, moving the middle one
    // to 2500 gives 1999. Raising the upper bound to lo keeps the clamp valid when the neighbours
    // leave no room.
    const std::int64_t hi = std::max(i + 1 < n ? cuts[i + 1] - 1 : pg.source_len - 1, lo);
    const std::int64_t next = std::clamp(to, lo, hi);
    // The distance really moved, after clamping, so that the hit does not run ahead of its cut.
    const std::int64_t shift = next - cuts[i];
    cuts[i] = next;
    const std::int64_t plo = i == 0 ? 0 : places[i - 1] + 1;
    const std::int64_t place = places[i] + shift;
    // The hit stays after the previous one and before the next; the last hit has no upper limit.
    places[i] = i + 1 < n ? std::clamp(place, plo, std::max(places[i + 1] - 1, plo)) : std::max(place, plo);
    w.slices = std::make_shared<const Frames>(std::move(cuts));
    w.places = std::make_shared<const Frames>(std::move(places));
}

void warp_view(Page& pg, gui::Ui& ui, Toolkit& kit, const theme::Theme& t, const Rect& r, double step) {
    gui::Context& ctx = ui.ctx();
    const std::uint64_t id = pg.clip.id;
    const double r0 = ratio(pg.w);
    // How far the last hit plays from its cut. Adding it to the recording's length lets the view
    // reach the end of a last slice that was moved later: 96000 frames with a shift of 4800 give a
    // W of about 100800.
    const std::int64_t d = explicit_places(pg.w) ? pg.w.place(pg.w.slice_count() - 1) - cut(pg.w, pg.w.slice_count() - 1) : 0;
    const double S = std::max<double>(double(rnd(r0 * double(pg.source_len + d))), 1);
    const double W = std::max(S / r0, 1.0);
    const gui::Response resp = ui.interact(ui.make_id("warp-view").with(id), r, gui::Sense::ClickAndDrag);
    View v{r, steer(ctx, id, W, pg.rate, r)};
    Drag& drag = ctx.data<Drag>(drag_key(id));
    Vec2& press = ctx.data<Vec2>(press_key(id));
    const std::optional<Vec2> at = ctx.input().pointer;
    // Kept because the pointer has already travelled when a drag is recognised; the marker is
    // chosen by where the button went down.
    if (resp.pressed && at) press = *at;

    // drawing
    const gui::Painter p = ui.painter().with_clip(r.intersect(ui.painter().clip()));
    const studio::Canvas cv{p, ctx, t};
    p.rect_filled(r, gui::Corners::same(4), Rgba{14, 16, 20, 255});
    p.rect_filled({r.min, {r.max.x, r.min.y + HANDLE_H}}, gui::Corners::same(4), Rgba{24, 27, 33, 255});
    draw_grid(pg, p, cv, v, step);
    draw_wave(pg, p, v);
    if (pg.a.shared->playing.load()) {
        // Song position to position within the region's audio, then to the view's scale by r0.
        // With the region at 96000, offset 0 and ratio 2, song position 120000 gives q 24000 and
        // is drawn at 12000. The repaint request keeps the line moving.
        const std::int64_t q = pg.a.shared->position.load() - pg.clip.start + pg.clip.offset;
        if (q >= pg.clip.offset && q < pg.clip.offset + pg.clip.len) {
            const float x = v.x(double(q) / r0);
            p.line({x, r.min.y}, {x, r.max.y}, {1.5f, theme::accent(t)});
            ctx.request_repaint();
        }
    }
    const bool hovering = resp.hovered && at;
    std::optional<std::size_t> lit;
    // During a drag the grabbed slice stays lit even when the pointer is nearer to another marker.
    if (drag.kind != Drag::None) lit = drag.slice;
    else if (hovering) lit = nearest(pg.w, v, at->x);
    draw_markers(pg, p, v, lit);
    if (hovering && (drag.kind != Drag::None || nearest(pg.w, v, at->x))) ctx.set_cursor(gui::Cursor::ResizeH);

    // gestures
    if (resp.drag_started) {
        drag = {};
        if (const auto i = nearest(pg.w, v, press.x)) {
            // The height of the press decides: in the strip at the top the hit moves in time,
            // below it the cut moves through the audio.
            if (press.y < r.min.y + HANDLE_H) drag = {Drag::Handle, *i, 0, 0};
            else drag = {Drag::Cut, *i, cut(pg.w, *i), v.pos(press.x)};
        }
    }
    if (drag.kind != Drag::None && resp.dragged && at) {
        double P = v.pos(at->x);
        if (drag.kind == Drag::Handle) {
            // Handles snap to the nearest grid line unless Ctrl is held: with a step of 6000,
            // 13000 becomes 12000.
            if (!(ctx.input().mods & gui::Ctrl) && step > 0) P = step * std::round(P / step);
            if (drag.slice < pg.w.slice_count()) pg.w.move_place(drag.slice, rnd(P));
        } else {
            // Measured from the cut and pointer position at the start of the drag, not from the
            // last frame, so rounding and clamping do not add up. A cut at 1000 grabbed at 1010
            // and dragged to 1210 lands at 1200.
            move_cut(pg, drag.slice, drag.cut0 + rnd(P - drag.grab));
        }
        pg.modified = true;
    }
    if (resp.drag_stopped) {
        // Each frame of the drag is stored, but only its end commits, so the whole drag becomes
        // one step.
        if (drag.kind != Drag::None) pg.commit = true;
        drag = {};
    }
    if (resp.double_clicked && at) {
        if (const auto i = nearest(pg.w, v, at->x)) {
            // The first slice cannot be removed here or from the menu.
            if (*i != 0) {
                pg.w.remove_cut(*i);
                pg.modified = pg.commit = true;
            }
        } else {
            const std::int64_t P = rnd(v.pos(at->x));
            const std::size_t n = pg.w.slice_count();
            // Searches from the last slice back for the one playing at P and turns P into a source
            // frame: with a cut at 12000 played at 15000, a click at 16000 cuts at 13000. A click
            // in the gap after a slice's audio adds nothing. Only the first match is tried.
            for (std::size_t j = n; j-- > 0;) {
                if (pg.w.place(j) > P) continue;
                const std::int64_t next = cut(pg.w, j) + (P - pg.w.place(j));
                if (next < (j + 1 < n ? cut(pg.w, j + 1) : pg.source_len) && pg.w.add_cut(next)) pg.modified = pg.commit = true;
                break;
            }
        }
    }
    MenuSlice& remembered = ctx.data<MenuSlice>(menu_key(id));
    // Remembered at the click, because the pointer moves away from the marker while the menu is
    // open.
    if (resp.secondary_clicked) remembered.slice = at ? nearest(pg.w, v, at->x) : std::nullopt;
    if (kit.begin_menu("##warp-slice-menu", resp.secondary_clicked)) {
        // The index is checked again, as the slices may have changed since the click.
        if (const auto b = remembered.slice; b && *b < pg.w.slice_count()) {
            kit.label("Slice " + std::to_string(*b + 1), nullptr);
            if (kit.entry("Back where it was played", pg.w.place(*b) != cut(pg.w, *b), false, false, "")) {
                pg.w.move_place(*b, cut(pg.w, *b));
                pg.modified = pg.commit = true;
            }
            if (kit.entry("Remove this slice", *b != 0, false, false, "")) {
                pg.w.remove_cut(*b);
                pg.modified = pg.commit = true;
            }
        } else {
            kit.label("Double-click to cut a slice here", nullptr);
        }
        kit.end_menu();
    }
}

}  // namespace

std::string note(const warp::Warp& w) {
    const std::size_t m = moved(w);
    std::string s = std::to_string(w.slice_count()) + " slices";
    if (m > 0) s += ", " + std::to_string(m) + " moved";
    return s + " \u00B7 drag a handle at the top to move a hit in time, drag a marker in the wave to move its cut \u00B7 "
               "double-click to add or remove";
}

// In frames of the recording. Empty until the region's warp view has been drawn once; looking it
// up creates no entry.
std::optional<std::pair<double, double>> view_range(const gui::Context& ctx, std::uint64_t clip) {
    const Range* r = ctx.find<Range>(view_key(clip));
    if (!r) return std::nullopt;
    return *r;
}

namespace {

// The one selected audio region with its audio loaded (and its track), or nulls.
std::pair<const model::Clip*, const model::Track*> edited(const app::App& a) {
    // The pointers returned lead into the project's own lists, so they are good only until those
    // change. MIDI regions, regions with takes and regions whose audio is not decoded yield nulls.
    if (a.selected_clips.size() != 1) return {};
    const model::Clip* found = nullptr;
    const model::Track* owner = nullptr;
    for (const auto& tr : a.project.tracks)
        for (const auto& c : tr.clips)
            if (c.id == a.selected_clips[0]) found = &c, owner = &tr;
    if (!found || found->is_midi() || !found->takes.empty()) return {};
    const auto it = a.project.decoded_audio.find(found->source);
    if (it == a.project.decoded_audio.end() || !it->second) return {};
    return {found, owner};
}

}  // namespace

// Must agree with the layout in audio_editor: stretch is tested before warp, and the warp page
// adds up its margins, the 60-point head, the gap of 4 and the view.
float page_height(const app::App& a) {
    const model::Clip* c = edited(a).first;
    if (!c) return 0;
    if (c->stretch || !c->warp) return TEXT_PAGE_H;
    return 6 + 60 + 4 + VIEW_H + 6;
}

Drawn audio_editor(app::App& a, gui::Ui& ui, Toolkit& kit, const theme::Theme& t, const Rect& area) {
    const auto shown = edited(a);
    const model::Clip* found = shown.first;
    const model::Track* owner = shown.second;
    if (!found) return {};
    // The lookup needs no check, because edited has already found this entry and seen that it is
    // not null.
    const auto it = a.project.decoded_audio.find(found->source);
    const model::Colour cc = found->color.value_or(owner->color);
    // Packs the three colour bytes into one number, the first one highest: 16, 32, 48 become
    // 0x102030. The sample rate is raised to at least 1 so that lengths derived from it are not
    // zero.
    Page pg{a, *found, it->second, 0, theme::rgb(t, theme::Rgb(cc[0]) << 16 | theme::Rgb(cc[1]) << 8 | cc[2]),
            double(std::max<std::uint32_t>(a.project.sample_rate, 1)), found->warp.value_or(warp::Warp{})};
    pg.source_len = std::int64_t(pg.audio->frames());

    const float width = std::max(area.width() - 16, LEAST_W);
    const Rect body{{area.min.x + 8, area.min.y + 6}, {area.min.x + 8 + width, area.max.y - 6}};
    Drawn out{true, std::nullopt};
    if (pg.clip.stretch || !pg.clip.warp) {
        if (kit.begin_area("##audio-editor", body, theme::grey(t, 1))) {
            kit.push_spacing({6, 6});
            if (pg.clip.stretch) stretched_page(pg, kit, t);
            else own_tempo_page(pg, kit, t);
            kit.pop_spacing();
        }
        // Called whether or not begin_area returned true, so it must stay outside the if.
        kit.end_window();
        return out;
    }
    // the warp page: the toolbar and the note above, the view below
    int& grid = ui.ctx().data<GridChoice>(gui::Id::root().with("warp-editor-grid"), true).index;
    // The index comes from stored state and is used on GRIDS without a check, so it is held to the
    // four choices first.
    grid = std::clamp(grid, 0, 3);
    // in a short dock the page is cut off at the area's bottom
    const float bottom = std::max(body.max.y, body.min.y);
    const Rect head{body.min, {body.max.x, std::min(body.min.y + 60, bottom)}};
    const Rect view{{body.min.x, head.max.y + 4}, {body.max.x, std::min(head.max.y + 4 + VIEW_H, bottom)}};
    if (kit.begin_area("##audio-editor", head, theme::grey(t, 1))) {
        kit.push_spacing({6, 6});
        toolbar(pg, kit, t, grid);
        const Rgba nc = theme::shade(t, 100);
        kit.text(note(pg.w), 10.5f, &nc);
        kit.pop_spacing();
    }
    kit.end_window();
    // Computed anew from pg.w, since the toolbar may just have changed the tempo or the grid.
    const double beat = pg.rate * 60.0 / std::max(pg.w.bpm, 1e-6);
    // When the dock leaves no room below the handle strip, the view is neither drawn nor reported
    // to the caller.
    if (view.height() > HANDLE_H) {
        warp_view(pg, ui, kit, t, view, beat / 4 * GRIDS[grid].sixteenths);
        out.view = view;
    }
    // The store must come before the end of the gesture, so that the step recorded includes this
    // frame's last change.
    if (pg.modified) a.session.store_warp_live(pg.clip.id, pg.w, pg.source_len);
    if (pg.commit) a.session.end_value_gesture();
    return out;
}

}  // namespace ui::warp_ui
