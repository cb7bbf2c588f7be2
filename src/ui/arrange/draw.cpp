// Drawing of the lanes: rows, grid, loop band, clips with their notes or
// waveforms, folder rows, ghosts of moved clips, range, rubber band, insert
// marker and playhead.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "edit/clips.hpp"
#include "engine/clips.hpp"
#include "model/takes.hpp"
#include "ui/arrange/view.hpp"
#include "ui/studio.hpp"

namespace ui::arrange {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

constexpr Rgba WHITE{255, 255, 255, 255}, BLACK{0, 0, 0, 255};

Rgba with_alpha(Rgba c, std::uint8_t a) { return {c.r, c.g, c.b, a}; }

// Adds a filled axis-aligned rectangle to a mesh.
void quad(gui::Mesh& m, float x0, float y0, float x1, float y1, std::uint32_t col) {
    // Indices count from the vertices already in the mesh, so many quads can be appended to one
    // mesh and painted in a single call. `col` is stored as it comes; the callers pass it
    // premultiplied.
    const auto i = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.push_back({{x0, y0}, {}, col});
    m.vertices.push_back({{x1, y0}, {}, col});
    m.vertices.push_back({{x1, y1}, {}, col});
    m.vertices.push_back({{x0, y1}, {}, col});
    m.add_triangle(i, i + 1, i + 2);
    m.add_triangle(i, i + 2, i + 3);
}

// The waveform of an audio clip, one bar a point column, from the overview
// peaks (or the samples themselves when a column covers fewer than 256).
void waveform(const app::App& a, const Lanes& g, const gui::Painter& p, const Rect& r, float area_top, float area_bottom,
              const model::Clip& c, Rgba colour, float wave_zoom) {
    const model::AudioRef audio = a.project.clip_audio(c);
    if (!audio || audio->lanes() == 0) return;
    const std::int64_t frames = static_cast<std::int64_t>(audio->frames());
    const auto& peaks = audio->peaks;
    const float A = area_bottom - area_top;
    const float mid = (area_top + area_bottom) * 0.5f;
    // Half-height of a full-scale sample: an area 50 points high gives 24 at zoom 1, so a peak of
    // 0.5 reaches 12 points above the middle. Zooms below 1 count as 1; larger ones may overshoot
    // and are cut at the area's edges further down.
    const float s = 0.48f * A * std::max(wave_zoom, 1.0f);
    // A gain of -96 dB or less counts as silence; otherwise decibels become a factor, such as
    // about 0.5 for -6 dB.
    const float gain = c.gain_db <= -96.0f ? 0.0f : std::pow(10.0f, c.gain_db / 20.0f);
    const float from = std::floor(std::max(r.min.x, g.rect.min.x));
    const float to = std::ceil(std::min(r.max.x, g.rect.max.x));
    // A clip wholly outside the lanes ends here. The sizes reserved below are cast to unsigned, so
    // a negative width must not get past this line.
    if (!(to > from)) return;
    gui::Mesh m;
    m.vertices.reserve(std::size_t(to - from) * 4);
    m.indices.reserve(std::size_t(to - from) * 6);
    const std::uint32_t col = gui::premultiplied(colour, p.opacity());
    // Added to a song position this gives a position in the clip's source. With start 1000 and
    // offset 200 the shift is -800, so song frame 1000 reads source frame 200.
    const std::int64_t shift = sat::sub(c.offset, c.start);
    const warp::Warp* w = c.warp ? &*c.warp : nullptr;
    const std::uint32_t rate = std::max<std::uint32_t>(a.project.sample_rate, 1);
    std::int64_t t = g.at(from);
    for (float x = from; x < to; x += 1.0f) {
        // The next column's left edge is carried over as the following `t`, so neighbouring
        // columns meet without gaps or overlap. When zoomed in so far that both edges fall on the
        // same frame, `t + 1` still leaves one frame to read.
        const std::int64_t tn = g.at(x + 1.0f);
        std::int64_t s0 = sat::add(shift, t), s1 = sat::add(shift, std::max(t + 1, tn));
        // Place within the clip, for the fades only. It is taken before `t` moves on and before a
        // warp replaces the source range, so fades follow song time and not the warped audio.
        const std::int64_t pos = std::clamp<std::int64_t>(sat::sub(t, c.start), 0, std::max<std::int64_t>(c.len, 0));
        t = tn;
        if (w) {
            // a warped clip: the column shows the audio from the first
            // position in its range that the warp maps to the source (probed
            // in eight steps or so), as long as the range
            const std::int64_t n = s1 - s0, step = std::max<std::int64_t>(n / 8 - 1, 0) + 1;
            // The step is n / 8 but at least 1: a column of 800 frames is probed every 100, one of
            // 5 frames at each frame. Probing stops at the first hit, and a column without a hit
            // stays empty; `t` has already advanced, so skipping it does not shift the rest.
            std::optional<std::int64_t> src;
            for (std::int64_t q = s0; q < s1 && !src; q = sat::add(q, step))
                if (const auto hit = w->read(q, frames, rate)) src = hit->first;
            if (!src) continue;
            s0 = *src;
            s1 = sat::add(*src, n);
        }
        // Columns that lie before the source's first frame or past its last collapse to an empty
        // range here and draw nothing. The clamp also keeps the sample and block indices below
        // within bounds.
        s0 = std::clamp<std::int64_t>(s0, 0, frames);
        s1 = std::clamp<std::int64_t>(s1, 0, frames);
        if (s1 <= s0) continue;
        // Both extremes start at 0, so a bar reaches the centre line even where the samples are
        // all on one side of it.
        float lo = 0, hi = 0;
        if (s1 - s0 < 256 || peaks.empty()) {
            for (std::size_t ch = 0; ch < audio->lanes(); ++ch)
                for (std::int64_t i = s0; i < s1; ++i) {
                    lo = std::min(lo, audio->at(ch, std::size_t(i)));
                    hi = std::max(hi, audio->at(ch, std::size_t(i)));
                }
        } else {
            // The range is widened to whole 256-frame blocks. Frames 300 to 900 give b0 = 1 and b1
            // = 1155 / 256 = 4, so blocks 1, 2 and 3 are read, covering frames 256 to 1023. The
            // upper end is held to the number of peaks there are.
            const std::size_t b0 = std::size_t(s0 / 256);
            const std::size_t b1 = std::min(peaks.size(), std::size_t((s1 + 255) / 256));
            for (std::size_t b = b0; b < b1; ++b) {
                lo = std::min(lo, peaks[b].first);
                hi = std::max(hi, peaks[b].second);
            }
        }
        float k = gain;
        // Fades are linear in this picture: 100 frames into a fade of 400 scales the bar by 0.25.
        // Where a fade-in and a fade-out overlap, both factors apply.
        if (c.fade_in > 0 && pos < c.fade_in) k *= float(pos) / float(c.fade_in);
        if (c.fade_out > 0 && pos > c.len - c.fade_out) k *= float(c.len - pos) / float(c.fade_out);
        // The scaled peak is limited to full scale before the zoom in `s` is applied, then the bar
        // is cut at the area's edges. The bottom lies at least one point under the top, so silence
        // shows as a thin line.
        const float top = std::max(mid - s * std::min(hi * k, 1.0f), area_top);
        const float bottom = std::max(std::min(mid - s * std::max(lo * k, -1.0f), area_bottom), top + 1.0f);
        quad(m, x, top, x + 1.0f, bottom, col);
    }
    if (!m.indices.empty()) p.mesh(std::move(m));
}

// A warped clip's slice starts as short ticks at the clip's foot, where
// playback starts each slice (the warp's own place-to-position mapping); a
// tick closer than 3 points to the one before is left out.
void slice_ticks(const Lanes& g, const gui::Painter& p, const Rect& r, const model::Clip& c, Rgba colour) {
    const warp::Warp& w = *c.warp;
    // The song position where the clip's place 0 would fall; adding a place to it is the reverse
    // of the `shift` used for the waveforms.
    const std::int64_t origin = sat::sub(c.start, c.offset);
    const warp::Warp::Positions at = w.positions();
    // Far enough left that the first visible tick passes the 3-point spacing test.
    float last = -1e30f;
    for (std::size_t i = 0; i < w.slice_count(); ++i) {
        const std::int64_t song = sat::add(origin, at(w.place(i)));
        // Both ends are excluded, so a slice that begins exactly at the clip's edge gets no tick
        // there. Ticks outside the lanes are passed over without touching `last`, so they cannot
        // crowd out a visible one.
        if (song <= c.start || song >= c.end()) continue;
        const float x = g.x_of(song);
        if (x < g.rect.min.x || x > g.rect.max.x || x < last + 3) continue;
        last = x;
        p.line({x, r.max.y - 6}, {x, r.max.y - 1}, {1, colour});
    }
}

// The smallest and largest value of the audio's 256-frame overview blocks
// over [s0, s1) (0 when it has none there).
std::pair<float, float> block_peaks(const model::Audio& au, std::int64_t s0, std::int64_t s1) {
    // The result brackets zero, because both values start there. Callers can therefore use it
    // directly as the reach below and above a centre line.
    float lo = 0, hi = 0;
    const auto& peaks = au.peaks;
    // Negative positions are raised to 0 before the cast to an unsigned index, where they would
    // turn into huge numbers. The range rounds outwards to whole blocks: [10, 20) reads all of
    // block 0, so close-up columns within one block come out equally high.
    const std::size_t b0 = std::size_t(std::max<std::int64_t>(s0, 0) / 256);
    const std::size_t b1 = std::min(peaks.size(), std::size_t((std::max<std::int64_t>(s1, 0) + 255) / 256));
    for (std::size_t b = b0; b < b1; ++b) {
        lo = std::min(lo, peaks[b].first);
        hi = std::max(hi, peaks[b].second);
    }
    return {lo, hi};
}

// Looks up the decoded audio of one take. Null means the take number is past the clip's list, or
// its source has no decoded audio; a non-null result therefore also tells the caller that
// `c.takes[take]` exists. The pointer is borrowed from the project's table and must not be kept
// beyond the entry's life there.
const model::Audio* take_audio(const app::App& a, const model::Clip& c, std::uint64_t take) {
    if (take >= c.takes.size()) return nullptr;
    const auto it = a.project.decoded_audio.find(c.takes[take].source);
    return it == a.project.decoded_audio.end() || !it->second ? nullptr : it->second.get();
}

// A comped clip's waveform: each point column from the take the comp plays
// there, from the overview peaks; a thin line where each later segment starts.
void comp_waveform(const app::App& a, const Lanes& g, const gui::Painter& p, const Rect& r, float name_bottom, float area_top,
                   float area_bottom, const model::Clip& c, Rgba colour) {
    const float A = area_bottom - area_top, mid = (area_top + area_bottom) * 0.5f;
    // The right edge is not rounded up here and the loop includes it, so the last column may stick
    // out by a fraction; the painter passed in by draw_clip is already clipped to the content
    // area.
    const float from = std::floor(std::max(r.min.x, g.rect.min.x)), to = std::min(r.max.x, g.rect.max.x);
    gui::Mesh m;
    const std::uint32_t col = gui::premultiplied(colour, p.opacity());
    const std::int64_t shift = sat::sub(c.offset, c.start);
    std::int64_t t = g.at(from);
    for (float x = from; x <= to; x += 1.0f) {
        const std::int64_t tn = g.at(x + 1.0f);
        // Both are places on the clip's own timeline, the one on which the comp's segments and the
        // takes' `at` are measured, not frames of a particular take.
        const std::int64_t pos = sat::add(shift, t), next = sat::add(shift, tn);
        t = tn;
        const std::uint64_t take = takes::active_take(c.comp, pos);
        const model::Audio* au = take_audio(a, c, take);
        // A gap in the picture stands for a take without decoded audio. Indexing `c.takes` below
        // relies on this check.
        if (!au) continue;
        const std::int64_t frames = std::int64_t(au->frames());
        const std::int64_t at = c.takes[take].at;
        // Subtracting the take's own start turns the place into a frame of that take: with `at`
        // 500, place 800 reads frame 300. Places before 500 clamp to an empty range and draw
        // nothing.
        const std::int64_t s0 = std::clamp<std::int64_t>(pos - at, 0, frames);
        const std::int64_t s1 = std::clamp<std::int64_t>(std::max(pos - at + 1, next - at), 0, frames);
        if (s1 <= s0) continue;
        const auto [lo, hi] = block_peaks(*au, s0, s1);
        // A full-scale peak reaches 0.48 of the area's height from the middle. The height comes
        // from the take's overview alone, and a take with no blocks there still gets a one-point
        // line.
        const float top = mid - 0.48f * A * std::min(hi, 1.0f);
        quad(m, x, top, x + 1.0f, std::max(mid - 0.48f * A * std::max(lo, -1.0f), top + 1.0f), col);
    }
    if (!m.indices.empty()) p.mesh(std::move(m));
    if (c.comp.size() > 1)
        for (std::size_t k = 1; k < c.comp.size(); ++k) {
            const float x = g.x_of(sat::sub(c.comp[k].at, shift));
            if (x > r.min.x && x < r.max.x) p.line({x, name_bottom}, {x, r.max.y}, {1, {160, 160, 160, 90}});
        }
}

// The lanes of an open take folder under its clip (`x0`..`x1`, the lane's
// top `y`): each take's mini waveform, lit where the comp plays it, and its name.
void take_lanes(const app::App& a, const Lanes& g, const gui::Painter& p, gui::Context& ctx, const theme::Theme& t, float x0, float x1,
                float y, const model::Clip& c, Rgba colour) {
    const studio::Canvas cv{p, ctx, t};
    const std::int64_t shift = sat::sub(c.offset, c.start);
    for (std::size_t i = 0; i < c.takes.size(); ++i) {
        // Lane i starts below the band that track_clips leaves for the clip itself, so both must
        // use TAKE_BAND. The one-point inset above and below keeps neighbouring lanes visibly
        // apart.
        const float top = y + TAKE_BAND + TAKE_LANE_H * float(i) + 1, bottom = top + TAKE_LANE_H - 2;
        if (top > g.rect.max.y || bottom < g.rect.min.y) continue;
        p.rect_filled({{x0, top}, {x1, bottom}}, gui::Corners::same(2), theme::mix(theme::grey(t, 0), colour, 0.12f));
        const float centre = (top + bottom) * 0.5f, lh = bottom - top;
        if (const model::Audio* au = take_audio(a, c, i)) {
            const std::int64_t at = c.takes[i].at, frames = std::int64_t(au->frames());
            // Where the take's audio runs out in the song. The column loop stops there, so a short
            // take in a long clip costs no empty columns.
            const float end_x = g.x_of(sat::sub(sat::add(at, frames), shift));
            const std::uint32_t lit = gui::premultiplied(theme::mix(colour, WHITE, 0.45f), p.opacity());
            const std::uint32_t dim = gui::premultiplied(theme::mix(colour, theme::grey(t, 0), 0.55f), p.opacity());
            gui::Mesh m;
            // Must be the same left edge as the loop's first `cx`, since `tt` is carried from
            // column to column and would otherwise stay out of step with the drawing.
            std::int64_t tt = g.at(std::floor(std::max(x0, g.rect.min.x)));
            for (float cx = std::floor(std::max(x0, g.rect.min.x)); cx < std::min({x1, end_x, g.rect.max.x}); cx += 1.0f) {
                const std::int64_t tn = g.at(cx + 1.0f);
                const std::int64_t pos = sat::add(shift, tt), next = sat::add(shift, tn);
                tt = tn;
                const std::int64_t s0 = std::clamp<std::int64_t>(pos - at, 0, frames), s1 = std::clamp<std::int64_t>(std::max(pos - at + 1, next - at), 0, frames);
                if (s1 <= s0) continue;
                const auto [lo, hi] = block_peaks(*au, s0, s1);
                // The bar is symmetric, sized by whichever side is louder: values of -0.5 and 0.3
                // give 0.5, which in a lane 20 points high is 4.5 points either way, plus one
                // point so that silence remains visible.
                const float peak = std::min(std::max(std::abs(lo), std::abs(hi)), 1.0f);
                // Each column is lit or dimmed by the take the comp plays at its left edge, so a
                // segment boundary is shown to within one column.
                quad(m, cx, centre - 0.45f * lh * peak, cx + 1, centre + 0.45f * lh * peak + 1,
                     takes::active_take(c.comp, pos) == i ? lit : dim);
            }
            if (!m.indices.empty()) p.mesh(std::move(m));
        }
        // The name goes on after the waveform so that its dark backing covers the bars behind it.
        // It is drawn even when the take's audio could not be found.
        const std::string& name = c.takes[i].name;
        if (name.empty()) continue;
        const Vec2 size = studio::measure(ctx, name, "proportional", 9.5f);
        p.rect_filled({{x0 + 3, centre - size.y / 2 - 1}, {x0 + 3 + size.x + 6, centre + size.y / 2 + 1}}, gui::Corners::same(2), {0, 0, 0, 170});
        studio::text(cv, {x0 + 6, centre}, {studio::HAlign::Left, studio::VAlign::Center}, name, "proportional", 9.5f, theme::shade(t, 222));
    }
}

// Draws a MIDI clip's notes as bars, with pitch as height. The clip must have a note list with at
// least one note, which draw_clip checks first: the list is dereferenced at once, and the pitch
// search would end with its starting values reversed if it were empty.
void notes(const Lanes& g, const gui::Painter& p, const Rect& r, float area_top, float area_bottom, const model::Clip& c,
           Rgba colour) {
    const auto& list = *c.notes;
    int lo = 127, hi = 0;
    // The range comes from all the notes, including those the clip's edges cut off, so trimming
    // the clip does not move the remaining notes up or down.
    for (const auto& n : list) lo = std::min(lo, int(n.pitch)), hi = std::max(hi, int(n.pitch));
    const float A = area_bottom - area_top;
    // At least 12 rows are laid out, so a clip with one pitch does not become a single thick bar.
    // Pitches 48 to 72 give 25 rows.
    const float rows = float(std::max(hi - lo, 11) + 1);
    // Half the bar's height. The full height follows the row but stays between 1.5 and 6 points:
    // 48 points over 12 rows is 4, so `h` is 2.
    const float h = std::min(std::max(A / rows, 1.5f), 6.0f) / 2;
    const std::int64_t origin = sat::sub(c.start, c.offset);
    for (const auto& n : list) {
        const std::int64_t s = sat::add(origin, n.start), e = sat::add(s, n.len);
        // A note that only partly overlaps the clip is kept and cut to the clip's edges below; one
        // that merely touches an edge is dropped.
        if (e <= c.start || s >= c.end()) continue;
        const float x0 = g.x_of(std::max(c.start, s));
        // Leaving the loop here relies on the notes being in order of start; in an unordered list,
        // visible notes after this one would be lost.
        if (x0 > g.rect.max.x) break;
        // One point is taken off the right end so that back-to-back notes look separate, with a
        // minimum width of 1.5 points for very short ones.
        const float x1 = std::max(g.x_of(std::min(e, c.end())) - 1, x0 + 1.5f);
        if (x1 < g.rect.min.x) continue;
        // The lowest pitch sits in the bottom row, and the half centres the bar in its row.
        const float cy = area_bottom - A * (float(n.pitch - lo) + 0.5f) / rows;
        p.rect_filled({{x0, cy - h}, {x1, cy + h}}, gui::Corners::same(1), colour);
    }
    (void)r;
}

// The clip's gain line over its lane: +12 dB 18 points below the lane's
// top, -36 dB 4 points above its bottom; its points as dots.
void gain_line(const Lanes& g, const gui::Painter& painter, const Rect& lane, const model::Clip& c) {
    const float top = lane.min.y + 18, bottom = lane.max.y - 4, H = bottom - top;
    // A row too low for a readable line gets none; this also covers a negative height.
    if (H < 8) return;
    const Rgba yellow = Rgba::rgb(0xFF, 0xD6, 0x5A);
    // The scale spans 48 dB from the top down, so 0 dB lies a quarter of the way: with H = 80 it
    // is 20 points below `top`. Levels outside -36 to +12 dB are held at the nearest end.
    auto level = [&](float db) { return top + H * (12.0f - std::clamp(db, -36.0f, 12.0f)) / 48.0f; };
    const std::int64_t origin = sat::sub(c.start, c.offset);
    const float x0 = lane.min.x, x1 = lane.max.x;
    // The path starts and ends exactly on the clip's edges with the envelope's level there. Only
    // points strictly inside are added between them, so a point on an edge is not entered twice.
    std::vector<Vec2> path{{x0, level(model::env_db(c.env, c.offset))}};
    for (const auto& e : c.env)
        if (e.t > c.offset && e.t < sat::add(c.offset, c.len)) path.push_back({g.x_of(sat::add(origin, e.t)), level(e.db)});
    path.push_back({x1, level(model::env_db(c.env, sat::add(c.offset, c.len)))});
    // The line is clipped to the clip's width, but the dots below use the outer painter so that a
    // dot on the edge appears as a full circle. The one-point tolerance there lets such edge dots
    // through despite rounding.
    const gui::Painter p = painter.with_clip(Rect{{x0, lane.min.y}, {x1, lane.max.y}}.intersect(painter.clip()));
    p.polyline(path, {1.5f, yellow});
    for (const auto& e : c.env) {
        const float x = g.x_of(sat::add(origin, e.t));
        if (x >= x0 - 1 && x <= x1 + 1) painter.circle_filled({x, level(e.db)}, 3.5f, yellow);
    }
}

std::string db_text(float db) {
    // The sign is printed for positive values too: 3 becomes "+3.0 dB" and -1.25 keeps one
    // decimal. A result longer than the buffer would be cut, not overrun it.
    char b[32];
    std::snprintf(b, sizeof b, "%+.1f dB", double(db));
    return b;
}

}  // namespace

// Paints one clip into `r` from back to front: body, name strip, content, fades, outline and gain
// handle, so the order of the blocks decides what covers what. Both the clips in place and the
// ghosts of a move come through here; `look` carries what differs between them.
void draw_clip(const app::App& a, const Lanes& g, const gui::Painter& painter, gui::Context& ctx, const theme::Theme& t,
               const Rect& r, const model::Clip& c, model::Colour track_colour, const ClipLook& look) {
    // The ghost's opacity is set on the painter, so everything drawn through `p` fades alike.
    // Meshes take their colours premultiplied, which is why the helpers ask the painter for its
    // opacity themselves.
    const gui::Painter p = look.ghost ? painter.with_opacity(170.0f / 255.0f) : painter;
    const studio::Canvas cv{p, ctx, t};
    const bool finish = t.tone.hardware_look;
    const model::Colour cc = c.color.value_or(track_colour);
    // The clip's own colour wins over the track's. Its three bytes are packed as red, green, blue:
    // (255, 128, 0) becomes 0xFF8000.
    Rgba base = theme::rgb(t, theme::Rgb(cc[0]) << 16 | theme::Rgb(cc[1]) << 8 | cc[2]);
    const Rgba shade24 = theme::shade(t, 24);
    // Muting changes `base` before the other colours are mixed from it, so the body, strip,
    // content and outline all turn dull together.
    if (c.muted) base = theme::mix(base, theme::shade(t, 90), 0.75f);
    const Rgba fill = theme::mix(base, shade24, look.selected ? 0.48f : 0.62f);
    const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
    // The name strip takes 15 points, or the whole clip if it is lower than that. The content
    // height `A` can then be negative, which the A > 6 test before the content catches.
    const float yb = std::min(y0 + 15, y1);
    const float area_top = yb + 1, area_bottom = y1 - 1, A = area_bottom - area_top;
    if (finish) {
        if (!look.ghost) p.rect_filled({{x0, y0 + 1.5f}, {x1, y1 + 1.5f}}, gui::Corners::same(4), {0, 0, 0, 90});
        p.rect_filled(r, gui::Corners::same(4), fill);
        if ((y1 - 1) - yb > 2)
            studio::vgrad(p, {{x0 + 1, yb}, {x1 - 1, y1 - 1}},
                          look.selected ? theme::mix(base, shade24, 0.42f) : theme::mix(base, shade24, 0.56f),
                          look.selected ? theme::mix(base, BLACK, 0.62f) : theme::mix(base, BLACK, 0.72f));
        p.rect_filled({{x0, y0}, {x1, yb}}, {4, 4, 0, 0}, look.selected ? theme::mix(base, WHITE, 0.18f) : base);
        if (x1 - x0 > 2)
            studio::vgrad(p, {{x0 + 1, y0 + 1}, {x1 - 1, (y0 + yb) / 2}}, {255, 255, 255, std::uint8_t(look.ghost ? 20 : 46)},
                          {255, 255, 255, 0});
        p.line({x0 + 1, yb}, {x1 - 1, yb}, {1, {0, 0, 0, 90}});
    } else {
        p.rect_filled(r, gui::Corners::same(4), look.selected ? theme::mix(base, WHITE, 0.22f) : base);
        p.rect_stroke(r, gui::Corners::same(4), {1, theme::mix(base, BLACK, 0.45f)});
        if (look.selected) p.rect_stroke(r.shrink(-0.5f), gui::Corners::same(4), {1, {229, 229, 229, 200}});
    }
    // the name
    const model::AudioRef audio = c.is_midi() ? nullptr : a.project.clip_audio(c);
    if (x1 - x0 > 18) {
        // A non-MIDI clip without audio is marked as missing, and that mark takes precedence over
        // the muted one; only one suffix is shown.
        std::string name = c.name;
        if (!c.is_midi() && !audio) name += " (missing)";
        else if (c.muted) name += " (muted)";
        // Intersecting with the current clip area matters: a bare rectangle would let the name of
        // a half-scrolled clip spill outside the lanes.
        const gui::Painter clipped = p.with_clip(Rect{{x0 + 4, y0}, {x1 - 4, yb}}.intersect(p.clip()));
        studio::text({clipped, ctx, t}, {x0 + 5, (y0 + yb) / 2}, {studio::HAlign::Left, studio::VAlign::Center}, name,
                     "proportional", 10.5f, finish ? Rgba{20, 20, 22, 255} : WHITE);
    }
    // the content
    if (A > 6) {
        const gui::Painter inner = p.with_clip(Rect{{x0, area_top}, {x1, area_bottom}}.intersect(p.clip()));
        // The order of the cases matters: a clip with takes is drawn through its comp even when
        // the project also has audio for the clip, so the plain waveform and slice ticks are for
        // clips without takes.
        if (c.is_midi() && !c.notes->empty()) {
            notes(g, inner, r, area_top, area_bottom, c, theme::mix(base, WHITE, finish ? 0.45f : 0.62f));
        } else if (c.is_midi()) {
            // the hint is shown whole or not at all: a narrow clip leaves it out
            static constexpr const char* HINT = "double-click to add notes";
            if (A > 14 && studio::measure(ctx, HINT, "proportional", 9.5f).x <= x1 - x0 - 8)
                studio::text({inner, ctx, t}, {(x0 + x1) / 2, (area_top + area_bottom) / 2}, {studio::HAlign::Center, studio::VAlign::Center},
                             HINT, "proportional", 9.5f, theme::mix(base, WHITE, 0.3f));
        } else if (!c.takes.empty()) {
            comp_waveform(a, g, inner, r, yb, area_top, area_bottom, c, theme::mix(base, WHITE, 0.35f));
        } else if (audio) {
            const Rgba wave = finish ? theme::mix(base, WHITE, c.muted ? 0.2f : 0.35f) : theme::mix(base, BLACK, c.muted ? 0.35f : 0.55f);
            waveform(a, g, inner, r, area_top, area_bottom, c, wave, a.settings.wave_zoom);
            if (c.warp) slice_ticks(g, inner, r, c, theme::mix(base, WHITE, 0.7f));
        }
    }
    // fades
    const Rgba fade_col{196, 196, 196, 140};
    // Song positions where the fade-in ends and the fade-out begins. They are worked out even for
    // zero fades, because the handles of a selected clip use them: with no fade they coincide with
    // the clip's edges.
    const float fi = g.x_of(sat::add(c.start, c.fade_in)), fo = g.x_of(sat::sub(c.end(), c.fade_out));
    if (c.fade_in > 0) p.line({x0, y1}, {fi, yb}, {1, fade_col});
    if (c.fade_out > 0) p.line({fo, yb}, {x1, y1}, {1, fade_col});
    if (x1 - x0 > 30 && look.selected && !look.ghost)
        for (float x : {fi, fo}) {
            // Handles stay 4 points inside the clip, so a fade of zero length can still be seen
            // whole. The clamp needs its lower bound below the upper one, which the 30-point
            // minimum width ensures.
            const float cx = std::clamp(x, x0 + 4, x1 - 4);
            p.rect_filled({{cx - 3.5f, yb - 3.5f}, {cx + 3.5f, yb + 3.5f}}, gui::Corners::same(1), WHITE);
        }
    // gain label
    if (x1 - x0 > 70 && std::abs(c.gain_db) > 0.05f)
        studio::text(cv, {x1 - 5, (y0 + yb) / 2}, {studio::HAlign::Right, studio::VAlign::Center}, db_text(c.gain_db), "proportional",
                     9.5f, {20, 20, 22, 255});
    // outline
    if (look.selected) p.rect_stroke(r, gui::Corners::same(finish ? 4.0f : 3.0f), {1.5f, WHITE});
    else p.rect_stroke(r, gui::Corners::same(finish ? 4.0f : 3.0f), {1, theme::mix(base, shade24, 0.3f)});
    // the clip-gain handle
    if (!c.is_midi() && x1 - x0 >= 44 && y1 - y0 >= 33 && !look.ghost) {
        // The handle is centred 22 points below the clip's top, just under the 15-point name
        // strip; the size limits above leave room for it.
        const float cx = (x0 + x1) / 2, cy = y0 + 22;
        const bool inside = look.pointer && r.contains(*look.pointer);
        if (inside || look.selected || std::abs(c.gain_db) > 0.05f) {
            // The area that lights the handle is 18 by 12 points, larger than the 16 by 6 drawn.
            // The pointer may be absent, so it is tested before it is read.
            const bool lit = look.pointer && std::abs(look.pointer->x - cx) < 9 && std::abs(look.pointer->y - cy) < 6;
            p.rect_filled({{cx - 8, cy - 3}, {cx + 8, cy + 3}}, gui::Corners::same(3), lit ? WHITE : Rgba{213, 213, 213, 170});
            p.line({cx - 4, cy}, {cx + 4, cy}, {1, {30, 30, 34, 255}});
            // The value is also shown while the gain of a selected clip is dragged, so it does not
            // vanish as the drag passes through 0 dB.
            if (std::abs(c.gain_db) > 0.05f || lit || (look.gain_drag && look.selected))
                studio::text(cv, {cx + 12, cy}, {studio::HAlign::Left, studio::VAlign::Center}, db_text(c.gain_db), "proportional", 10,
                             WHITE);
        }
    }
}

// Draws bar, beat and quarter-beat lines between `top` and `bottom`, either through the lanes or,
// with `ruler` set, as numbered ticks. Spacing is chosen from the zoom so that lines thin out
// instead of merging; all of them go into one mesh painted at the end.
void draw_grid(const app::App& a, const Lanes& g, const gui::Painter& p, gui::Context& ctx, const theme::Theme& t, bool ruler,
               float top, float bottom) {
    const auto map = a.project.tempo_view();
    const double rate = g.rate;
    // The tempo at the left edge sets the density for the whole view. Only the density: each line
    // is placed through the tempo map. A view scrolled before the song's start uses the tempo at
    // 0.
    const double tempo = map.bpm_at(std::max(rate * g.scroll, 0.0));
    const double n = double(std::max<std::uint32_t>(a.project.beats_per_bar, 1));
    // Points per beat: a zoom of 100 points a second at 120 bpm gives 50. The lower limit on the
    // tempo prevents a division by zero.
    const double pb = g.zoom * 60.0 / std::max(tempo, 0.000001);
    // Bars are grouped in powers of two until a group is wide enough. With 5 points a beat and 4
    // beats a bar, a bar is 20 points: the lanes keep m = 1, while the ruler goes to 2 (40) and
    // then 4 (80) to fit its numbers. The limit of 1024 ends the doubling even at a zoom of 0.
    int m = 1;
    while (pb * n * m < (ruler ? 46.0 : 14.0) && m < 1024) m *= 2;
    // Beats are drawn only when each bar has its own line and a beat is at least 10 points wide.
    const bool beats = pb >= 10 && m == 1;
    const bool subs = !ruler && pb > 70;
    const double b0 = map.beat_at(rate * g.scroll);
    const double b1 = map.beat_at(rate * (g.scroll + (g.rect.max.x - g.rect.min.x) / g.zoom));
    // Rounded down to a multiple of `m`, so the same bars keep their lines while scrolling: with m
    // = 4, a view that begins in bar index 13 starts from 12. Bars before 0 are not drawn.
    const long first = long(m) * long(std::floor(std::max(std::floor(b0 / n), 0.0) / m));
    const long last = long(std::ceil(b1 / n)) + 1;
    const bool graphite = std::string_view(t.key) == "graphite";
    const Rgba g3 = theme::grey(t, 3), g6 = theme::grey(t, 6), g7 = theme::grey(t, 7);
    const Rgba sub = theme::mix(g7, g3, 0.5f);
    const studio::Canvas cv{p, ctx, t};
    // Going from beat to time to x for each line puts it in the right place even when the tempo
    // changes within the view.
    auto x_at = [&](double beat) { return g.x_of(tempo::round_frame(map.time_at(beat))); };
    gui::Mesh lines;
    // Rounding the centre and adding half a point to each side gives one-point lines of even
    // thickness whatever the scroll position.
    auto vline = [&](float x, float y0, float y1, Rgba c) { quad(lines, std::round(x) - 0.5f, y0, std::round(x) + 0.5f, y1, gui::premultiplied(c)); };
    for (long k = first; k <= last; k += m) {
        const float x = x_at(double(k) * n);
        if (x > g.rect.max.x + 1) break;
        char label[32];
        if (ruler) {
            // Bars are counted from 0 internally and labelled from 1.
            std::snprintf(label, sizeof label, "%ld", k + 1);
            if (graphite) {
                vline(x, top, bottom, theme::shade(t, 150));
                studio::text(cv, {x + 4, top - 1}, {}, label, "proportional", 11, theme::shade(t, 222));
            } else {
                vline(x, top + 2, bottom, theme::gc(t, 120, 120, 120));
                studio::text(cv, {x + 4, top - 1}, {}, label, "proportional", 10.5f, theme::gc(t, 214, 214, 214));
            }
        } else {
            vline(x, top, bottom, g6);
        }
        // When beats are hidden the loop still runs once, for the bar's own position; i = 0 adds
        // no beat line, as the bar line is already there.
        const int per = beats ? int(n) : 1;
        for (int i = 0; i < per; ++i) {
            const double beat = double(k) * n + i;
            if (i > 0) {
                const float bx = x_at(beat);
                if (ruler) {
                    vline(bx, bottom - 5, bottom, theme::shade(t, 100));
                    if (pb > 44) {
                        // Bar index 2 and beat index 1 read "3.2".
                        std::snprintf(label, sizeof label, "%ld.%d", k + 1, i + 1);
                        studio::text(cv, {bx + 3, top}, {}, label, "proportional", 9.5f, theme::shade(t, 100));
                    }
                } else {
                    vline(bx, top, bottom, g7);
                }
            }
            // Quarter-beat lines need more than 70 points a beat, which is wide enough that beats
            // are shown as well, so each beat in view gets its three.
            if (subs)
                for (double q : {0.25, 0.5, 0.75}) vline(x_at(beat + q), top, bottom, sub);
        }
    }
    if (!lines.indices.empty()) p.mesh(std::move(lines));
}

namespace {

// A folder's lane: its members' clips in miniature.
void folder_lane(const model::Project& pr, const theme::Theme& t, const Lanes& g, const gui::Painter& p, std::size_t i, float y,
                 float h) {
    const Rect lanes = g.rect;
    const model::Track& tr = pr.tracks[i];
    std::vector<std::size_t> members;
    // The search starts after the folder, so it relies on a folder standing before its members in
    // the track list.
    for (std::size_t j = i + 1; j < pr.tracks.size(); ++j) {
        std::optional<std::uint64_t> up = pr.tracks[j].parent;
        // Climbing the chain of parents finds members of nested folders too. The limit of 32 steps
        // ends the climb even if parent ids were to form a loop, and an unknown parent ends it as
        // well.
        for (int depth = 0; up && depth < 32; ++depth) {
            if (*up == tr.id) {
                members.push_back(j);
                break;
            }
            const model::Track* f = pr.track(*up);
            up = f ? f->parent : std::nullopt;
        }
    }
    const Rgba fc = theme::rgb(t, theme::Rgb(tr.color[0]) << 16 | theme::Rgb(tr.color[1]) << 8 | tr.color[2]);
    // a folder that sums into a bus edges its row with a touch of the accent
    const Rgba edge = tr.folder && tr.folder->bus ? theme::mix(fc, theme::accent(t), 0.2f) : fc;
    p.rect_filled({{lanes.min.x, y}, {lanes.max.x, y + h}}, {}, with_alpha(fc, 14));
    // The row's height less 8 points is shared among the members, within 2 to 10 points each: 60
    // points and 4 members would give 13, held to 10. An empty folder counts as one to avoid
    // dividing by zero.
    const float mh = std::clamp((h - 8) / float(std::max<std::size_t>(members.size(), 1)), 2.0f, 10.0f);
    // Members whose strip would come closer than 2 points to the row's foot are left out; in a row
    // of 60 points with 2-point strips, 27 fit.
    for (std::size_t k = 0; k < members.size() && y + 4 + mh * float(k) + mh <= y + h - 2; ++k) {
        const model::Track& mt = pr.tracks[members[k]];
        const Rgba mc = theme::rgb(t, theme::Rgb(mt.color[0]) << 16 | theme::Rgb(mt.color[1]) << 8 | mt.color[2]);
        for (const auto& c : mt.clips) {
            // Cutting to the lanes first lets one comparison drop clips that are out of view on
            // either side.
            const float l = std::max(g.x_of(c.start), lanes.min.x), r = std::min(g.x_of(c.end()), lanes.max.x);
            if (r <= l) continue;
            p.rect_filled({{l, y + 4 + mh * float(k)}, {r, y + 4 + mh * float(k) + mh - 1}}, gui::Corners::same(1), with_alpha(mc, 190));
        }
    }
    p.line({lanes.min.x, y + h - 0.5f}, {lanes.max.x, y + h - 0.5f}, {1, with_alpha(edge, 120)});
}

// A frozen track's clip: a pale blue wash and diagonal hatching, one line
// every 10 points going down-right at 45 degrees.
void frozen_hatch(const gui::Painter& p, const Rect& r) {
    if (r.max.x <= r.min.x || r.max.y <= r.min.y) return;
    p.rect_filled(r, gui::Corners::same(3), {140, 200, 255, 38});
    const Rgba line{170, 220, 255, 60};
    // Lines start at multiples of 10 on the screen and not at the clip's edge, so the hatching of
    // neighbouring clips lines up.
    for (float k = std::floor(r.min.x / 10) * 10; k < r.max.x; k += 10) {
        const float from = std::max(k, r.min.x), to = std::min(k + 8, r.max.x);
        if (to <= from) continue;
        p.line({from, r.min.y}, {to, r.min.y + (to - from)}, {1, line});
    }
}

// One track's clips (those being moved left out), with their take lanes, gain
// lines and crossfade marks.
void track_clips(const app::App& a, gui::Context& ctx, const theme::Theme& t, const Lanes& g, const gui::Painter& p,
                 const model::Track& tr, float y, float h, const ClipLook& hover) {
    const Rect lanes = g.rect;
    const model::Project& pr = a.project;
    const Drag& d = state(ctx).drag;
    // A copying drag leaves the originals in place, so only a plain move hides them; draw_lanes
    // draws the moved ones as ghosts later.
    const bool hide_moved = d.kind == Drag::Move && !d.copy;
    auto moving = [&](std::uint64_t id) {
        if (!hide_moved) return false;
        for (const auto& m : d.moved)
            if (m.second.id == id) return true;
        return false;
    };
    const std::int64_t t_left = g.at(lanes.min.x) - 1;
    // the first clip that ends right of the lanes' left edge (clips are sorted and do not overlap)
    auto it = std::partition_point(tr.clips.begin(), tr.clips.end(), [&](const model::Clip& c) { return c.end() < t_left; });
    for (; it != tr.clips.end(); ++it) {
        const model::Clip& c = *it;
        const float x0 = g.x_of(c.start);
        if (x0 > lanes.max.x) break;
        if (moving(c.id)) continue;
        // Even the shortest clip is 2 points wide, so it can still be seen when zoomed far out.
        const float x1 = std::max(g.x_of(c.end()), x0 + 2);
        if (x1 < lanes.min.x) continue;
        ClipLook look = hover;
        look.selected = std::find(a.selected_clips.begin(), a.selected_clips.end(), c.id) != a.selected_clips.end();
        const bool folder_open = take_folder_open(a, c);
        // With its take folder open, a clip shrinks to the band at the top of the row and
        // take_lanes fills the space underneath.
        const float band = folder_open ? std::min(h, TAKE_BAND) : h;
        draw_clip(a, g, p, ctx, t, {{x0, y + 1}, {x1, y + band - 1}}, c, tr.color, look);
        if (folder_open) {
            const model::Colour cc = c.color.value_or(tr.color);
            // Takes that do not fit the row's height are cut at its edge instead of running into
            // the next track.
            const gui::Painter lane = p.with_clip(Rect{{lanes.min.x, y}, {lanes.max.x, y + h}}.intersect(p.clip()));
            take_lanes(a, g, lane, ctx, t, x0, x1, y, c, theme::rgb(t, theme::Rgb(cc[0]) << 16 | theme::Rgb(cc[1]) << 8 | cc[2]));
        }
        if (a.gain_lines && !c.is_midi() && c.takes.empty()) gain_line(g, p, {{x0, y}, {x1, y + h}}, c);
        // The rectangle is cut to the visible lanes first, so the hatching loop runs over visible
        // points only, however long the clip is.
        if (tr.freeze) frozen_hatch(p, {{std::max(x0, lanes.min.x), std::max(y + 1, lanes.min.y)},
                                        {std::min(x1, lanes.max.x), std::min(y + band - 1, lanes.max.y)}});
        // the crossfade where it takes over from the clip before it
        if (it != tr.clips.begin())
            if (const auto j = engine::joint(pr, *(it - 1), c)) {
                // A joint whose lead and tail add up to less than one frame has nothing to cross,
                // so it gets only a faint dot. A real one gets a cross from `lead` frames before
                // the clip's start to `tail` frames after it.
                const bool real = j->lead + j->tail >= 1;
                const Rgba mark{255, 255, 255, std::uint8_t(real ? 200 : 70)};
                if (real) {
                    const float xa = g.x_of(c.start - j->lead), xb = g.x_of(c.start + j->tail);
                    p.line({xa, y + 2}, {xb, y + 15}, {1.2f, mark});
                    p.line({xa, y + 15}, {xb, y + 2}, {1.2f, mark});
                }
                p.circle_filled({x0, y + 5}, 2.5f, mark);
            }
    }
}

// The recording under way on an armed track's row.
// An audio track starts where the recorder placed its first frame (once it
// knows); its peaks are read only when their lock is free this frame (the
// input thread fills them and is never kept waiting).
void recording_lane(const app::App& a, gui::Context& ctx, const theme::Theme& t, const Lanes& g, const gui::Painter& p,
                    const model::Track& tr, float y, float h) {
    // A track with an instrument has no waveform to show, so it takes the plain start position and
    // gets just the coloured band.
    record::Recorder* rec = tr.instrument ? nullptr : a.recorder.get();
    std::int64_t s = a.rec_start;
    if (rec && rec->start.load() != record::NO_START) s = rec->start.load();
    // The end is held at or after the start, so a playhead that has not reached the start gives an
    // empty span and not a reversed one; the rectangle below is still at least 2 points wide.
    const std::int64_t e = std::max(s, a.shared->position.load());
    const Rect rr{{g.x_of(s), y + 2}, {std::max(g.x_of(e), g.x_of(s) + 2), y + h - 2}};
    p.rect_filled(rr, gui::Corners::same(3), with_alpha(theme::rgba(t.alert), 60));
    p.rect_stroke(rr, gui::Corners::same(3), {1, theme::rgba(t.alert)});
    if (rec) {
        // When the lock is taken, this frame shows the band without its waveform and a later frame
        // tries again.
        std::unique_lock lock(rec->overview_lock, std::try_to_lock);
        if (lock.owns_lock() && !rec->overview.empty()) {
            // Length of one overview block in song frames, converted from the device's rate: with
            // the device at 48000 and the song at 96000, a block covers twice as many song frames.
            // The rate is at least 1 to keep the division defined.
            const double block = double(record::OVERVIEW_BLOCK) / double(std::max<std::uint32_t>(rec->device_rate.load(), 1)) * double(g.rate);
            const float w = std::max(float(g.zoom * block / double(g.rate)), 1.0f), centre = y + h / 2, reach = 0.45f * (h - 4);
            const std::uint32_t col = gui::premultiplied(Rgba::rgb(0xFF, 0x96, 0x8C), p.opacity());
            gui::Mesh m;
            for (std::size_t i = 0; i < rec->overview.size(); ++i) {
                // Each block is placed from its index, not by adding up a rounded length, so long
                // recordings do not drift.
                const float x = g.x_of(sat::add(s, std::int64_t(std::llround(block * double(i)))));
                if (x > g.rect.max.x) break;
                if (x < g.rect.min.x) continue;
                const float v = std::clamp(rec->overview[i], 0.0f, 1.0f);
                quad(m, x, centre - reach * v, x + w, centre + reach * v, col);
            }
            // The mesh holds all that is needed by now, so the lock is given up before painting to
            // keep the input thread's wait for it short.
            lock.unlock();
            if (!m.indices.empty()) p.mesh(std::move(m));
        }
    }
    studio::text({p, ctx, t}, {rr.min.x + 5, y + 5}, {}, "Recording", "proportional", 10, WHITE);
}

// Ghosts of the clips being moved, on the rows they would land on.
void moved_ghosts(const app::App& a, gui::Context& ctx, const theme::Theme& t, const Lanes& g, const gui::Painter& p, const Rows& rows,
                  std::size_t n) {
    const model::Project& pr = a.project;
    const Drag& d = state(ctx).drag;
    for (const auto& [k, c] : d.moved) {
        // The landing row is the clip's old row plus the drag's row offset, held within the list:
        // row 1 moved by -3 lands on 0. This needs `n` to be at least 1, which draw_lanes checks,
        // as the clamp's bounds would otherwise be reversed.
        const std::size_t to = std::size_t(std::clamp<std::int64_t>(std::int64_t(k) + d.dk, 0, std::int64_t(n) - 1));
        if (to >= n) continue;
        float y = rows[to].first, h = rows[to].second;
        // A row without height cannot show a ghost, so the nearest row above that has some stands
        // in. The ghost is a narrower strip there: in a row at 100 and 60 high it starts at 121
        // and is 24 high.
        if (h <= 0) {
            std::size_t up = to;
            while (up > 0 && rows[up].second <= 0) --up;
            y = rows[up].first + rows[up].second * 0.35f;
            h = rows[up].second * 0.4f;
        }
        // Each ghost stops at the song's start on its own, so it is not drawn before frame 0.
        const std::int64_t start = std::max<std::int64_t>(sat::add(c.start, d.dt), 0);
        const float x0 = g.x_of(start);
        // Selected and ghost are both on; without a pointer or gain drag the ghost shows no hover
        // effects.
        draw_clip(a, g, p, ctx, t, {{x0, y + 1}, {std::max(g.x_of(sat::add(start, c.len)), x0 + 2), y + h - 1}}, c,
                  pr.tracks[to].color, {true, true, false, std::nullopt});
    }
}

// The range selection over the selected tracks' rows (all rows when none is).
void range_band(const app::App& a, const theme::Theme& t, const Lanes& g, const gui::Painter& p, const Rows& rows, std::size_t n) {
    const model::Project& pr = a.project;
    // The starting values are reversed on purpose: if they still are after the loop, no track is
    // selected and all rows are used. Otherwise one band runs from the first selected row to the
    // last, so rows 2 and 5 also cover 3 and 4. `n` must be at least 1, and the caller has checked
    // that the range is set.
    std::size_t lo = n, hi = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (std::find(a.selected_tracks.begin(), a.selected_tracks.end(), pr.tracks[i].id) != a.selected_tracks.end())
            lo = std::min(lo, i), hi = std::max(hi, i);
    if (lo > hi) lo = 0, hi = n - 1;
    const float xa = g.x_of(a.time_range->first), xb = g.x_of(a.time_range->second);
    const Rgba grey = theme::shade(t, 222);
    p.rect_filled({{xa, rows[lo].first}, {xb, rows[hi].first + rows[hi].second}}, {}, with_alpha(grey, 34));
    for (float x : {xa, xb}) p.line({x, rows[lo].first}, {x, rows[hi].first + rows[hi].second}, {1, with_alpha(grey, 170)});
}

}  // namespace

// Paints the whole lane area from back to front: row backgrounds, grid, loop band, clips and
// recordings, ghosts, range, rubber band, drop target, then the markers. Moving a step changes
// what covers what; the grid, for example, lies on the rows but under the clips.
void draw_lanes(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& g, const Rows& rows) {
    State& st = state(ui.ctx());
    const Rect lanes = g.rect;
    const gui::Painter p = ui.painter().with_clip(lanes.intersect(ui.painter().clip()));
    const model::Project& pr = a.project;
    // Rows and tracks are matched by index, so only as many as both lists have are drawn.
    const std::size_t n = std::min(rows.size(), pr.tracks.size());
    const float content = content_bottom(pr, rows, lanes.min.y);
    const Rgba line = theme::shade(t, 24);
    // row backgrounds
    for (std::size_t i = 0; i < n; ++i) {
        const auto [y, h] = rows[i];
        // Rows without height are hidden ones; they are skipped together with rows scrolled out of
        // view.
        if (h <= 0 || y > lanes.max.y || y + h < lanes.min.y) continue;
        Rgba bg = theme::grey(t, i % 2 ? 4 : 3);
        if (a.selected_track == pr.tracks[i].id) bg = theme::mix(theme::grey(t, 3), theme::accent(t), 0.03f);
        p.rect_filled({{lanes.min.x, y}, {lanes.max.x, y + h}}, {}, bg);
        p.line({lanes.min.x, y + h - 0.5f}, {lanes.max.x, y + h - 0.5f}, {1, line});
    }
    // The space below the last row is filled in one go, and the grid and loop band stop at the
    // same height.
    if (content < lanes.max.y) p.rect_filled({{lanes.min.x, content}, lanes.max}, {}, line);
    draw_grid(a, g, p, ui.ctx(), t, false, lanes.min.y, std::min(content, lanes.max.y));
    // the loop band
    if (pr.loop_start < pr.loop_end)
        p.rect_filled({{g.x_of(pr.loop_start), lanes.min.y}, {g.x_of(pr.loop_end), content}}, {},
                      pr.loop_on ? with_alpha(theme::accent(t), 6) : with_alpha(theme::shade(t, 222), 4));
    // the clips (those being moved follow the pointer as ghosts)
    const Drag& d = st.drag;
    const std::optional<Vec2> pointer = ui.ctx().input().pointer;
    // What all clips of this frame share; track_clips copies it and fills in the selection for
    // each clip.
    const ClipLook hover{false, false, d.kind == Drag::Gain, pointer};
    for (std::size_t i = 0; i < n; ++i) {
        const auto [y, h] = rows[i];
        if (h <= 0 || y > lanes.max.y || y + h < lanes.min.y) continue;
        const model::Track& tr = pr.tracks[i];
        if (tr.is_folder()) {
            folder_lane(pr, t, g, p, i, y, h);
            continue;
        }
        track_clips(a, ui.ctx(), t, g, p, tr, y, h, hover);
        // Drawn after the track's clips, so the take being recorded lies on top of what it passes
        // over.
        if (a.recording && tr.arm) recording_lane(a, ui.ctx(), t, g, p, tr, y, h);
    }
    if (d.kind == Drag::Move && n > 0) moved_ghosts(a, ui.ctx(), t, g, p, rows, n);
    if (a.time_range && a.time_range->first < a.time_range->second && n > 0) range_band(a, t, g, p, rows, n);
    // the rubber band
    if (d.kind == Drag::Marquee) {
        // Taking the smaller and larger of each coordinate lets the band be dragged in any
        // direction from where it began.
        const Rect band{{std::min(d.press_x, d.x), std::min(d.press_y, d.y)}, {std::max(d.press_x, d.x), std::max(d.press_y, d.y)}};
        p.rect_filled(band, {}, with_alpha(theme::accent(t), 22));
        p.rect_stroke(band, {}, {1, theme::accent(t)});
    }
    draw_drop_target(a, ui, t, g, rows, content);
    // insert marker and playhead
    const std::int64_t play = a.shared->position.load();
    // The play position is read once for both uses, so the comparison with the insert marker and
    // the playhead's line agree even though it may change meanwhile.
    const float mx = g.x_of(a.locator), px = g.x_of(play);
    // During playback the insert marker is left out while it is within a point of the playhead,
    // where the two lines would blur together.
    if (!a.shared->playing.load() || std::abs(mx - px) > 1)
        p.line({mx, lanes.min.y}, {mx, content}, {1, with_alpha(theme::shade(t, 222), 120)});
    // The wide, faint glow goes first so that the playhead's own line stays sharp on top. Both run
    // the full height of the lanes, whereas the insert marker ends with the rows.
    if (t.tone.hardware_look) p.line({px, lanes.min.y}, {px, lanes.max.y}, {5, with_alpha(theme::accent(t), 40)});
    p.line({px, lanes.min.y}, {px, lanes.max.y}, {1.5f, theme::playhead(t)});
}

}  // namespace ui::arrange
