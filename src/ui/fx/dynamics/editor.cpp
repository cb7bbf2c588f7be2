// The limiter's editor: its knobs, the character chooser, and the meters
// the running effect publishes.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "fx/dynamics/comp.hpp"
#include "fx/dynamics/limiter_params.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

// Each frame limiter_editor takes one snapshot of the insert's published meters, adds it to a
// short history held in the UI context, then lays out controls that write straight into the
// effect's LimiterParams. Edits are reported through two flags on the panel: changed while a value
// moves and finished when a step is complete. The helpers turn the snapshot into text, bars and
// points, and meters_screen puts them together as five readout columns with a graph beside them.
// Reduction is in dB at or below zero, and the graph's loudness scale runs from -40 at the bottom
// to 0 at the top.
constexpr gui::Rgba LIMIT{0xFF, 0x78, 0x96, 255};

}  // namespace

// The slot is the insert number modulo the table size, so several inserts can map to one slot. The
// upper 32 bits of the word name the insert that wrote it, and they must equal the low 32 bits of
// this one. On a zero word or another insert's tag the result is returned with live false and no
// reading filled in, so callers test live before trusting a loudness.
LimiterMeters limiter_meters(std::uint64_t insert) {
    LimiterMeters m;
    const std::uint64_t word = insert::INSERT_GR[insert % insert::INSERT_GR.size()].load(std::memory_order_relaxed);
    m.live = word != 0 && (word >> 32) == (insert & 0xFFFFFFFFu);
    if (!m.live) return m;
    m.gr = insert::insert_gr(insert);
    const auto& b = insert::INSERT_BANDS[insert % insert::INSERT_BANDS.size()];
    // The order of the four bands is fixed by whoever publishes them: momentary, short term,
    // integrated, true peak. The loads are relaxed, which is enough for a display but does not
    // promise that all four come from the same moment.
    m.momentary = b[0].load(std::memory_order_relaxed);
    m.short_term = b[1].load(std::memory_order_relaxed);
    m.integrated = b[2].load(std::memory_order_relaxed);
    m.true_peak = b[3].load(std::memory_order_relaxed);
    return m;
}

void gr_bar(gui::Ui& ui, gui::Rgba colour, float width, float gr_db) {
    const gui::Rect r = ui.allocate_space({width, 14});
    const gui::Painter& pp = ui.painter();
    pp.rect_filled(r, gui::Corners::same(3), device::shade(24));
    // Full scale is 24 dB of reduction: -6 dB gives 0.25, and anything above zero clamps to an
    // empty bar.
    const float f = std::clamp(gr_db / -24.0f, 0.0f, 1.0f);
    // The fill is anchored at the right edge and grows leftwards, leaving the text at the left on
    // the dark ground until the reduction is large.
    if (f > 0) pp.rect_filled({{r.max.x - r.width() * f, r.min.y}, r.max}, gui::Corners::same(3), colour);
    // A reduction smaller than 0.05 dB is printed as a plain 0.0, since %.1f would turn -0.04 into
    // "-0.0".
    studio::text({pp, ui.ctx(), device::plain_theme()}, {r.min.x + 5, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center},
                 text_of("GR %.1f dB", std::fabs(gr_db) < 0.05f ? 0.0 : double(gr_db)), "proportional", 9.5f, device::shade(222));
}

std::string integrated_text(const LimiterMeters& m, float target) {
    // Written as a negated comparison so that a NaN also counts as no reading. The empty string
    // tells meters_screen to draw nothing. With -16.5 measured and a target of -14 the text is
    // "-2.5 LU from target".
    if (!m.live || !(m.integrated > -69.0f)) return {};
    return text_of("%+.1f LU from target", m.integrated - target);
}

// The five strings must stay in the order of the cols table in meters_screen, which pairs them by
// index. Loudness at or below -69 shows a dash, as does a meter that is not live. True peak needs
// a live meter but has no floor, and the reduction is printed in either case.
std::array<std::string, 5> limiter_readouts(const LimiterMeters& m) {
    const auto lufs = [&](float v) { return m.live && v > -69.0f ? text_of("%.1f", v) : std::string("\u2013"); };
    return {lufs(m.momentary), lufs(m.short_term), lufs(m.integrated), m.live ? text_of("%.1f", m.true_peak) : std::string("\u2013"),
            text_of("%.1f", std::fabs(m.gr) < 0.05f ? 0.0 : double(m.gr))};
}

// Below 0.05 the number would round to "0.0 dB", so the word replaces it.
std::string knee_text(float v) { return v < 0.05f ? std::string("hard") : text_of("%.1f dB", v); }

namespace limiter {

// Turns the loudness half of the history into a polyline inside area. n is the length used to
// align the entries, and the caller passes the history's own size.
std::vector<gui::Vec2> meter_points(const std::vector<std::pair<float, float>>& hist, const gui::Rect& area, std::size_t n) {
    std::vector<gui::Vec2> line;
    line.reserve(4);
    // At least 2, so a lone entry lands at 238/239 of the width instead of past the right edge.
    const float N = float(std::max<std::size_t>(n, 2)), h = area.height();
    for (std::size_t i = 0; i < hist.size(); ++i) {
        const float L = hist[i].second;
        // Entries at or below -60, and NaN, are left out, so the line joins the neighbours on
        // either side directly. Those between -60 and -40 are kept and lie on the bottom edge.
        if (!(L > -60.0f)) continue;
        // The graph has 240 places and the newest entry sits at the right edge. With 60 entries
        // the first is at 180/239 of the width and the last at 239/239, so a short history fills
        // in from the right.
        const float x = area.min.x + area.width() * (float(i) + 240.0f - N) / 239.0f;
        // y grows downwards, hence the subtraction from the bottom: -14 gives 26/40, or 0.65 of
        // the height up.
        line.push_back({x, area.max.y - h * std::clamp((L + 40.0f) / 40.0f, 0.0f, 1.0f)});
    }
    return line;
}

}  // namespace limiter

namespace {

constexpr gui::Rgba RED{255, 90, 90, 255};

// A rectangle's outline `width` wide inside its edge, corners rounded by
// `radius`, in a premultiplied colour: one mesh, so that no corner is
// painted twice.
void pm_outline(const gui::Painter& p, const gui::Rect& r, float radius, float width, studio::Packed colour) {
    const auto ring = [&](float inset) {
        std::vector<gui::Vec2> pts;
        const float rad = std::max(radius - inset, 0.0f);
        // Arc centres in clockwise order from the top right. Both rings use the same centres, so
        // the inner arc runs parallel to the outer one.
        const gui::Vec2 c[4] = {{r.max.x - radius, r.min.y + radius},
                                {r.max.x - radius, r.max.y - radius},
                                {r.min.x + radius, r.max.y - radius},
                                {r.min.x + radius, r.min.y + radius}};
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j <= 4; ++j) {
                // Each corner sweeps a quarter turn in four steps of 22.5 degrees, starting
                // straight up for the first. That makes 20 points a ring, and the straight sides
                // come from joining one corner's last point to the next one's first.
                const float a = float(M_PI) * (-0.5f + 0.5f * float(k) + 0.125f * float(j));
                pts.push_back({c[k].x + rad * std::cos(a), c[k].y + rad * std::sin(a)});
            }
        return pts;
    };
    const std::vector<gui::Vec2> out = ring(0), in = ring(width);
    gui::Mesh m;
    const auto n = std::uint32_t(out.size());
    // Outer and inner points alternate, so point i of the outer ring is vertex 2i and its inner
    // partner is 2i + 1. The triangle indices below depend on this.
    for (std::uint32_t i = 0; i < n; ++i) {
        m.vertices.push_back({out[i], {0, 0}, colour});
        m.vertices.push_back({in[i], {0, 0}, colour});
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        // The wrap to 0 closes the ring between the last point and the first.
        const std::uint32_t j = (i + 1) % n;
        m.add_triangle(2 * i, 2 * j, 2 * i + 1);
        m.add_triangle(2 * j, 2 * j + 1, 2 * i + 1);
    }
    p.mesh(std::move(m));
}

// The loudness readouts and the recent past of the reduction and the
// momentary loudness against the target.
void meters_screen(gui::Ui& b, const fx_master::LimiterParams& l, const LimiterMeters& m,
                   const std::vector<std::pair<float, float>>& hist, float width) {
    const device::Screen s = device::screen(b, width, 104);
    const gui::Painter pp = b.painter().with_clip(s.rect);
    const studio::Canvas cv{pp, b.ctx(), device::plain_theme()};
    const float x0 = s.rect.min.x, y0 = s.rect.min.y, x1 = s.rect.max.x, y1 = s.rect.max.y;
    const std::array<std::string, 5> values = limiter_readouts(m);
    static constexpr std::array<std::array<const char*, 2>, 5> cols{
        {{"MOMENTARY", "LUFS"}, {"SHORT TERM", "LUFS"}, {"INTEGRATED", "LUFS"}, {"TRUE PEAK", "dBTP"}, {"REDUCTION", "dB"}}};
    const studio::Anchor left{studio::HAlign::Left, studio::VAlign::Center};
    for (std::size_t k = 0; k < cols.size(); ++k) {
        const float x = x0 + 12 + 84 * float(k);
        gui::Rgba value = device::bright_text();
        // Only the integrated value is coloured: green within 1 LU of the target, orange when
        // louder by more than that. A quieter one keeps the normal text colour.
        if (k == 2 && m.live && m.integrated > -69.0f) {
            const float off = m.integrated - l.target_lufs;
            if (std::fabs(off) <= 1.0f) value = {120, 220, 140, 255};
            else if (off > 1.0f) value = {255, 120, 90, 255};
        }
        studio::text(cv, {x, y0 + 14}, left, cols[k][0], "monospace", 8.5f, device::dim_text());
        studio::text(cv, {x, y0 + 40}, left, values[k], "monospace", k == 2 ? 22.0f : 17.0f, value);
        studio::text(cv, {x, y0 + 62}, left, cols[k][1], "monospace", 8.0f, device::dim_text());
    }
    // The offset of 168 is two columns of 84, which puts this line under the integrated readout.
    if (const std::string off = integrated_text(m, l.target_lufs); !off.empty())
        studio::text(cv, {x0 + 12 + 168, y0 + 82}, left, off, "proportional", 10, device::dim_text());
    // The graph begins where a sixth column would: 12 + 5 * 84 = 432.
    const float left_x = x0 + 432, top = y0 + 8, right = x1 - 8, bottom = y1 - 8;
    if (right - left_x <= 40 || hist.empty()) return;
    // the outline and the target line are faint light: premultiplied, brighter than their alpha
    pm_outline(pp, {{left_x, top}, {right, bottom}}, 2, 1, studio::pm(79, 79, 79, 20));
    const float n = float(std::max<std::size_t>(hist.size(), 2));
    for (std::size_t i = 0; i < hist.size(); ++i) {
        // The same mapping as in meter_points; change both together, or the reduction bars and the
        // loudness line drift apart in time.
        const float x = left_x + (right - left_x) * (float(i) + 240.0f - n) / 239.0f;
        // Reduction hangs from the top with 12 dB as the full height, so -6 dB reaches halfway. A
        // positive value counts as none.
        const float d = std::min(hist[i].first <= 0 ? -hist[i].first : 0.0f, 12.0f);
        const float len = (bottom - top) * d / 12.0f;
        if (len > 0.5f) pp.line({x, top}, {x, top + len}, {1.5f, skin::alpha(RED, 150)});
    }
    const std::vector<gui::Vec2> line = limiter::meter_points(hist, {{left_x, top}, {right, bottom}}, hist.size());
    if (line.size() >= 2) pp.polyline(line, {1.3f, LIMIT});
    // The target uses the same -40 to 0 scale as the loudness line, so the two can be compared by
    // height.
    const float ty = bottom - (bottom - top) * std::clamp((l.target_lufs + 40.0f) / 40.0f, 0.0f, 1.0f);
    studio::pm_line(pp, {left_x, ty}, {right, ty}, 1.0f, studio::pm(133, 133, 133, 60));
}

}  // namespace

void limiter_editor(gui::Ui& ui, Panel& p) {
    // Null when the panel's effect does not hold limiter parameters; nothing is drawn then.
    fx_master::LimiterParams* l = p.fx.get<fx_master::LimiterParams>();
    if (!l) return;
    static constexpr std::array<fx_master::LimitCharacter, 4> CHARS{
        fx_master::LimitCharacter::Clean, fx_master::LimitCharacter::Auto, fx_master::LimitCharacter::Smooth,
        fx_master::LimitCharacter::Loud};
    static constexpr std::array<fx_master::LimitDither, 4> DITHERS{fx_master::LimitDither::Off, fx_master::LimitDither::Bits24,
                                                                   fx_master::LimitDither::Bits16,
                                                                   fx_master::LimitDither::Bits16Shaped};
    static constexpr std::array<const char*, 4> DITHER_TEXTS{"Off", "24", "16", "16 NS"};
    constexpr gui::Rgba CYAN{70, 210, 240, 255}, PURPLE{175, 120, 255, 255};
    // Read once, so the reduction bar, the history entry and the readouts of a frame agree.
    const LimiterMeters m = limiter_meters(p.insert);
    // the recent past, one entry each 50 ms while the insert plays; a stopped one keeps its own
    auto& hist = ui.ctx().data<std::vector<std::pair<float, float>>>(device::key(p.insert, "lim-hist"));
    double& last = ui.ctx().data<double>(device::key(p.insert, "lim-hist").with("t"));
    if (m.live) {
        const double now = ui.ctx().time();
        if (now - last > 0.05) {
            hist.emplace_back(m.gr, m.momentary);
            // Drops the oldest entries. The graph's x mapping relies on this limit: with more than
            // 240 the first ones would fall left of its area. At one entry each 50 ms that is
            // about 12 seconds.
            if (hist.size() > 240) hist.erase(hist.begin(), hist.begin() + std::ptrdiff_t(hist.size() - 240));
            last = now;
        }
        // Asks for another frame even without input, so that sampling goes on while the insert is
        // live.
        ui.ctx().request_repaint_after(0.05);
    }
    const device::Format percent = percent_text;
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "LOUDNESS", LIMIT, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                if (device::toggle(b, device::key(p.insert, "tp"), l->true_peak, "True peak", LIMIT)) p.finished = true;
                bool pick = false;
                // The control writes the choice into the parameters, so the old value is kept to
                // tell a real change from a click on the current one.
                const fx_master::LimitCharacter was = l->character;
                device::segmented(b, device::key(p.insert, "char"), l->character, std::span<const fx_master::LimitCharacter>(CHARS),
                                  [](fx_master::LimitCharacter k) { return fx_master::limit_character_names[std::size_t(k)]; },
                                  nullptr, LIMIT, 240, pick);
                if (l->character != was) p.finished = true;
                gr_bar(b, RED, 240, m.gr);
                b.add_space(2);
                device::dials(b, device::key(p.insert, "l"), LIMIT, p.changed, p.finished,
                              {{"Gain", l->gain_db, signed_db_text, 0, 24, 0, false},
                               {"Ceiling", l->ceiling_db, tenth_db_text, -12, 0, -1, false},
                               {"Release", l->release_ms, ms, 1, 1000, 120, true},
                               {"Look-ahead", l->lookahead_ms, tenth_ms_text, 0.5f, 10, 2, false}});
            });
            device::module(row, "COLOUR", CYAN, 208, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Before the limiter: attacks, weight, glue and tilt");
                b.add_space(40);
                device::dials(b, device::key(p.insert, "c"), CYAN, p.changed, p.finished,
                              {{"Punch", l->punch, percent, 0, 1, 0, false},
                               {"Warmth", l->warmth, percent, 0, 1, 0, false},
                               {"Glue", l->glue, percent, 0, 1, 0, false},
                               {"Tone", l->tone_db, signed_db_text, -6, 6, 0, false}});
            });
            device::module(row, "STEREO", PURPLE, 160, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Width, and the bass kept in the middle");
                b.add_space(40);
                device::dials(b, device::key(p.insert, "s"), PURPLE, p.changed, p.finished,
                              {{"Width", l->width, percent, 0, 2, 1, false},
                               {"Mono bass", l->mono_bass_hz, hz_or_off, 0, 300, 0, false},
                               {"Link", l->link, percent, 0, 1, 1, false}});
            });
            device::module(row, "OUTPUT", LIMIT, 160, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Dither (bits) and the knee");
                bool pick = false;
                const fx_master::LimitDither was = l->dither;
                device::segmented(b, device::key(p.insert, "dither"), l->dither, std::span<const fx_master::LimitDither>(DITHERS),
                                  [](fx_master::LimitDither d) { return DITHER_TEXTS[std::size_t(d) % DITHER_TEXTS.size()]; },
                                  nullptr, LIMIT, 144, pick);
                if (l->dither != was) p.finished = true;
                b.add_space(22);
                device::dials(b, device::key(p.insert, "o"), LIMIT, p.changed, p.finished,
                              {{"Knee", l->knee_db, knee_text, 0, 6, 1, false}});
            });
        });
        device::module(body, "METERS", LIMIT, 808, 150, [&](gui::Ui& head, gui::Ui& b) {
            const gui::Response reset = device::button(head, "Reset");
            head.ctx().hover_text(reset, "Start the integrated loudness again");
            if (reset.clicked) {
                // The request is a counter in the parameters, not a flag, so each click gives a
                // new value and nothing has to be set back here. The history graph is left as it
                // is.
                ++l->lufs_reset;
                clicked(p);
            }
            // the target, a tenth of an LU a point of drag, -30 to -5 LUFS
            // live while it moves, one undo step when the drag ends
            bool ended = false;
            if (device::drag_value(head, device::key(p.insert, "target"), l->target_lufs, -30.0f, -5.0f, 0.1f,
                                   [](float v) { return text_of("%.1f LUFS target", double(v)); }, 130, &ended))
                p.changed = true;
            if (ended) p.finished = true;
            // Drawn after the drag control, so the target line and the colour of the integrated
            // value follow a drag in the same frame.
            meters_screen(b, *l, m, hist, 792);
        });
    });
}

}  // namespace fxui
