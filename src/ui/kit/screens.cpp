// Screens, plots, filter responses and wave shapes.
#include <cmath>

#include "model/model.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"

namespace device {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

constexpr float TWO_PI = 6.2831855f;

// True for the all-zero colour, which the plots below read as no trace, giving its line a width of
// 0.
bool clear(Rgba c) { return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0; }

// A line with a soft glow, as lit traces on a screen.
void glow(const gui::Painter& p, const std::vector<Vec2>& pts, Rgba col, float w) {
    // Widest and faintest first, so the bright core lies on top: w = 1.4 draws strokes of 5.4, 3.2
    // and 1.4 points.
    p.polyline(pts, {w + 4.0f, skin::alpha(col, 26)});
    p.polyline(pts, {w + 1.8f, skin::alpha(col, 60)});
    if (w > 0) p.polyline(pts, {w, studio::lighten(col, 0.25f)});
}

// An id for a control of the layout at the cursor, stable from pass to pass.
gui::Id place_id(const gui::Ui& ui, std::string_view what) {
    // The offset from the layout's corner is used, so moving the whole layout does not alter this
    // part of the id. It is rounded to quarter points; x goes to the high 32 bits, y to the low.
    const Vec2 at = ui.cursor() - ui.max_rect().min;
    return ui.unique_id().with(what).with(std::uint64_t(std::lround(at.x * 4)) << 32 ^ std::uint64_t(std::lround(at.y * 4)));
}

// Two-pole denominator at normalised frequency x.
float D(float x, float q) { return std::max(std::sqrt((x / q) * (x / q) + (1 - x * x) * (1 - x * x)), 1e-6f); }

}  // namespace

Screen screen(gui::Ui& ui, float width, float height) {
    const gui::Id id = place_id(ui, "screen");
    const Rect r = ui.allocate_space({width, height});
    Screen s{r, ui.interact(id, r, gui::Sense::ClickAndDrag)};
    const auto& p = ui.painter();
    Rgba grid;
    if (skin::ON) {
        skin::well({p, ui.ctx(), plain_theme()}, r, 3);
        grid = skin::alpha(skin::current().screen, 16);
    } else {
        p.rect_filled(r, gui::Corners::same(4), shade(20));
        grid = shade(36);
    }
    const float W = r.width(), H = r.height();
    for (int k = 1; k <= 3; ++k) {
        const float y = r.min.y + H * float(k) / 4.0f;
        p.line({r.min.x + 1, y}, {r.max.x - 1, y}, {1.0f, grid});
    }
    for (int k = 1; k <= 7; ++k) {
        const float x = r.min.x + W * float(k) / 8.0f;
        p.line({x, r.min.y + 1}, {x, r.max.y - 1}, {1.0f, grid});
    }
    return s;
}

// Fills the area between the trace and base_y, then strokes the trace over it. With the skin on,
// colour and fill_alpha give way to the screen colour and an alpha of 28. Fewer than two points
// give no fill.
void curve(const gui::Painter& p, const std::vector<Vec2>& pts, Rgba colour, float base_y, int fill_alpha) {
    const bool skinned = skin::ON;
    if (skinned) colour = skin::current().screen;
    if (pts.size() >= 2) {
        const studio::Packed fill = skin::packed(skin::alpha(colour, skinned ? 28 : fill_alpha));
        gui::Mesh m;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const Vec2 a = pts[i], b = pts[i + 1];
            if (std::fabs(b.x - a.x) < 0.01f) continue;
            const auto n = std::uint32_t(m.vertices.size());
            m.vertices.push_back({a, {0, 0}, fill});
            m.vertices.push_back({b, {0, 0}, fill});
            m.vertices.push_back({{b.x, base_y}, {0, 0}, fill});
            m.vertices.push_back({{a.x, base_y}, {0, 0}, fill});
            m.add_triangle(n, n + 1, n + 2);
            m.add_triangle(n, n + 2, n + 3);
        }
        if (!m.vertices.empty()) p.mesh(std::move(m));
    }
    if (skinned) glow(p, pts, colour, 1.4f);
    else p.polyline(pts, {clear(colour) ? 0.0f : 1.6f, colour});
}

// The order of the 35 points matters, as envelope picks its dots by index: 0 start, 1 peak, 2 to
// 17 decay, 18 end of the hold, 19 to 34 release. Adding or dropping a point means changing those
// indices too.
std::vector<Vec2> envelope_points(const Rect& fr, float attack, float decay, float sustain, float release) {
    const float left = fr.min.x, right = fr.max.x, top = fr.min.y, bottom = fr.max.y, h = bottom - top;
    const float s = std::clamp(sustain, 0.0f, 1.0f);
    // Square roots keep short stages visible beside long ones: times of 0.01 and 1 get widths in
    // the ratio 0.1 to 1. Negative times count as 0.
    const float a = std::sqrt(std::max(attack, 0.0f)), d = std::sqrt(std::max(decay, 0.0f)), r = std::sqrt(std::max(release, 0.0f));
    // The hold has no time of its own, so it gets a constant share of 0.55; with all times at 0 it
    // fills the full width.
    const float scale = (right - left) / std::max(a + d + 0.55f + r, 0.001f);
    std::vector<Vec2> pts;
    pts.reserve(35);
    pts.push_back({left, bottom});
    const float xa = left + a * scale;
    pts.push_back({xa, top});
    for (int j = 1; j <= 16; ++j) {
        const float c = float(j) / 16.0f;
        // The factor (1 - c) brings the curve to exactly s at c = 1, where exp(-4.5) alone would
        // leave about 1 % of the drop and a step into the hold. For s = 0.5 the level halfway is
        // 0.5 + 0.5 x 0.5 x 0.105 = 0.526.
        const float level = std::clamp(s + (1 - c) * (1 - s) * std::exp(-4.5f * c), 0.0f, 1.0f);
        pts.push_back({xa + d * scale * c, bottom - h * level});
    }
    const float xs = xa + d * scale + 0.55f * scale;
    pts.push_back({xs, bottom - s * h});
    for (int j = 1; j <= 16; ++j) {
        const float c = float(j) / 16.0f;
        const float level = std::clamp((1 - c) * s * std::exp(-4.5f * c), 0.0f, 1.0f);
        pts.push_back({xs + r * scale * c, bottom - h * level});
    }
    return pts;
}

void envelope(gui::Ui& ui, Rgba colour, float width, float height, float attack, float decay, float sustain, float release) {
    const bool skinned = skin::ON;
    if (skinned) colour = skin::current().accent;
    const Screen sc = screen(ui, width, height);
    const gui::Painter p = ui.painter().with_clip(sc.rect);
    const Rect fr{{sc.rect.min.x + 6, sc.rect.min.y + 6}, {sc.rect.max.x - 6, sc.rect.max.y - 6}};
    const auto pts = envelope_points(fr, attack, decay, sustain, release);
    curve(p, pts, colour, fr.max.y);
    const float s = std::clamp(sustain, 0.0f, 1.0f), h = fr.height();
    const float xa = pts[1].x, xd = pts[17].x, xs = pts[18].x;
    const Rgba dot = skinned ? skin::lerp(skin::current().screen, WHITE, 0.4f) : colour;
    for (float x : {xa, xd, xs}) p.circle_filled({x, x == xa ? fr.min.y : fr.max.y - s * h}, 2.5f, dot);
}

void scope(gui::Ui& ui, Rgba colour, const std::function<float(float)>& f, float width, float height) {
    const bool skinned = skin::ON;
    if (skinned) colour = skin::current().accent;
    const Screen sc = screen(ui, width, height);
    const gui::Painter p = ui.painter().with_clip(sc.rect);
    const Rect in{{sc.rect.min.x + 4, sc.rect.min.y + 5}, {sc.rect.max.x - 4, sc.rect.max.y - 5}};
    const float cy = in.center().y;
    const unsigned n = zoom::plot_points(ui.ctx().input().pixels_per_point, in.width());
    std::vector<Vec2> pts;
    pts.reserve(n + 1);
    for (unsigned k = 0; k <= n; ++k) {
        const float t = float(k) / float(n);
        // An empty function plots as a flat line at 0. The limit of 1.2 lets some overshoot show:
        // in a screen 50 points high, 1 reaches 18 points from the middle and 1.2 reaches 21.6.
        const float v = std::clamp(f ? f(t) : 0.0f, -1.2f, 1.2f);
        pts.push_back({in.min.x + t * in.width(), cy - 0.45f * in.height() * v});
    }
    if (skinned) {
        const Rgba sc_col = skin::current().screen;
        p.line({in.min.x, cy}, {in.max.x, cy}, {1.0f, skin::alpha(sc_col, 30)});
        glow(p, pts, sc_col, 1.4f);
    } else {
        p.line({in.min.x, cy}, {in.max.x, cy}, {1.0f, theme::rgba(0x303037)});
        p.polyline(pts, {clear(colour) ? 0.0f : 1.6f, colour});
    }
}

// Draws columns one point wide, each spanning the lowest and highest value in its share of the
// audio. The stored peaks serve when there is at least one per column, else the first channel's
// samples; with no samples either, the result is a flat line one point high.
void overview(const gui::Painter& p, const Rect& r, const model::Audio& audio, Rgba colour) {
    const std::size_t N = std::max<std::size_t>(1, std::size_t(std::max(0.0f, r.width())));
    const float cy = r.center().y, half = 0.48f * r.height();
    const studio::Packed col = skin::packed(colour);
    gui::Mesh m;
    m.vertices.reserve(N * 4);
    m.indices.reserve(N * 6);
    const std::size_t P = audio.peaks.size();
    const bool peaks = P >= N;
    const std::vector<float>* samples = !peaks && !audio.channels.empty() && !audio.channels[0].empty() ? &audio.channels[0] : nullptr;
    for (std::size_t i = 0; i < N; ++i) {
        float lo = 0, hi = 0;
        bool flat = true;
        if (peaks || samples) {
            const std::size_t count = peaks ? P : samples->size();
            // Integer bounds share the values out without gaps: 10 values over 4 columns give 0-2,
            // 2-5, 5-7 and 7-10, the end excluded. With fewer samples than columns, start + 1
            // makes neighbours repeat a sample instead of getting an empty range.
            const std::size_t start = count * i / N;
            const std::size_t end = std::min(std::max(count * (i + 1) / N, start + 1), count);
            for (std::size_t k = start; k < end; ++k) {
                if (peaks) {
                    lo = std::min(lo, audio.peaks[k].first);
                    hi = std::max(hi, audio.peaks[k].second);
                } else {
                    lo = std::min(lo, (*samples)[k]);
                    hi = std::max(hi, (*samples)[k]);
                }
            }
            flat = false;
        }
        float y0, y1;
        if (flat) {
            y0 = cy;
            y1 = cy + 1.0f;
        } else {
            y0 = cy - half * std::min(hi, 1.0f);
            // Silence still shows, as a column is at least one point high.
            y1 = std::max(cy - half * std::max(lo, -1.0f), y0 + 1.0f);
        }
        const float x = r.min.x + float(i);
        const auto n = std::uint32_t(m.vertices.size());
        m.vertices.push_back({{x, y0}, {0, 0}, col});
        m.vertices.push_back({{x + 1, y0}, {0, 0}, col});
        m.vertices.push_back({{x + 1, y1}, {0, 0}, col});
        m.vertices.push_back({{x, y1}, {0, 0}, col});
        m.add_triangle(n, n + 1, n + 2);
        m.add_triangle(n, n + 2, n + 3);
    }
    p.mesh(std::move(m));
}

// Gives the response at f Hz in dB, limited to -36..24, the range filter_curve plots. D at x = 1
// is 1 / q, so dividing by it gives q there: type 1 at full resonance has q = 9.6, about 19.6 dB
// at the cutoff. Types above 7 share the comb.
float filter_level(std::uint8_t type, float cutoff, float resonance, float f) {
    const float res = std::clamp(resonance, 0.0f, 1.0f);
    const float q = 9.0f * std::pow(res, 1.5f) + 0.6f;
    const float gb = std::min(std::sqrt(q), 2.0f);
    const float ql = 12.0f * std::pow(res, 1.3f) + 0.55f;
    const float qa = 14.0f * std::pow(res, 1.2f) + 0.6f;
    const float qf = 1.0f / (0.32f - 0.27f * res);
    const float g = 0.53f * res + 0.45f;
    const float fc = std::max(cutoff, 1.0f), fc20 = std::max(cutoff, 20.0f);
    const float x = f / fc;
    float H;
    switch (type) {
        case 0: H = 1.0f / (D(x, q) * D(x, 0.707f)); break;
        case 1: H = 1.0f / D(x, q); break;
        case 2: H = gb * (x / q) / D(x, q); break;
        case 3: H = x * x / D(x, q); break;
        case 4: H = std::fabs(1 - x * x) / D(x, q); break;
        case 5: H = 1.0f / (D(x, ql) * D(x, 0.707f)); break;
        case 6: H = (0.6f + 0.4f * std::min(f / 140.0f, 1.0f)) / (D(x, qa) * std::sqrt(x * x + 1)); break;
        case 7: {
            static constexpr float ROWS[5][3] = {
                {800, 1150, 2900}, {400, 1700, 2600}, {300, 2200, 3000}, {450, 800, 2830}, {325, 700, 2530}};
            // The cutoff slides through the five rows on a log scale, 20 Hz at row 0 and 20 kHz at
            // row 4: about 632 Hz gives t = 2, the middle row.
            const float t = std::clamp(std::log2(cutoff / 20.0f) / std::log2(1000.0f), 0.0f, 1.0f) * 4.0f;
            // At t = 4, i + 1 would run off the table; with i held at 3, fr becomes 1 and the last
            // row results.
            const int i = std::min(int(std::floor(t)), 3);
            const float fr = t - float(i);
            float F[3];
            for (int c = 0; c < 3; ++c) F[c] = ROWS[i][c] + fr * (ROWS[i + 1][c] - ROWS[i][c]);
            auto B = [&](float y) { return (y / qf) / D(y, qf); };
            H = 2.4f * (B(f / F[0]) + 0.6f * B(f / F[1]) + 0.35f * B(f / F[2]));
            break;
        }
        default: {
            const float w = TWO_PI * f / fc20;
            // Peaks fall on multiples of the cutoff, where the divisor is 1 - g, and dips halfway
            // between, where it is 1 + g. At resonance 0, g = 0.45 gives 0 dB and about -8.4 dB;
            // at resonance 1 the peaks pass 24 dB and are cut there.
            H = 0.55f / std::max(std::sqrt((g * std::sin(w)) * (g * std::sin(w)) + (1 - g * std::cos(w)) * (1 - g * std::cos(w))),
                                 1e-6f);
        }
    }
    return std::clamp(20.0f * std::log10(std::max(H, 1e-6f)), -36.0f, 24.0f);
}

std::string cutoff_label(float cutoff) {
    char b[32];
    if (cutoff < 1000.0f) std::snprintf(b, sizeof b, "%.0f Hz", double(cutoff));
    else std::snprintf(b, sizeof b, "%.1f kHz", double(cutoff) / 1000.0);
    return b;
}

void filter_curve(gui::Ui& ui, std::uint8_t type, Rgba colour, float width, float cutoff, float resonance) {
    if (skin::ON) colour = skin::current().accent;
    const Screen sc = screen(ui, width, 46.0f);
    const gui::Painter p = ui.painter().with_clip(sc.rect);
    const float left = sc.rect.min.x + 2, right = sc.rect.max.x - 2, W = right - left;
    const float top = sc.rect.min.y + 4, bottom = sc.rect.max.y - 4, h = bottom - top;
    const unsigned n = zoom::plot_points(ui.ctx().input().pixels_per_point, W);
    std::vector<Vec2> pts;
    pts.reserve(n + 1);
    const float ln1000 = std::log(1000.0f), ln20 = std::log(20.0f);
    for (unsigned k = 0; k <= n; ++k) {
        // Equal steps in x are equal ratios in frequency, from 20 Hz at k = 0 to 20 kHz at k = n;
        // the middle is about 632 Hz.
        const float f = std::exp(float(k) * ln1000 / float(n) + ln20);
        const float level = filter_level(type, cutoff, resonance, f);
        // 24 dB lands on the top edge and -36 dB on the bottom, so 0 dB falls at 24 / 60 = 0.4 of
        // the height, where the reference line is drawn.
        pts.push_back({left + W * float(k) / float(n), top + h * (24.0f - level) / 60.0f});
    }
    p.line({left, top + 0.4f * h}, {right, top + 0.4f * h}, {1.0f, theme::rgba(0x303037)});
    curve(p, pts, colour, bottom + 4.0f);
    const float fc20 = std::max(cutoff, 20.0f);
    const float mx = left + W * (std::log(fc20) - ln20) / ln1000;
    p.line({mx, top}, {mx, bottom}, {1.0f, skin::alpha(colour, 90)});
    studio::text({p, ui.ctx(), plain_theme()}, {right - 2.0f, top}, {studio::HAlign::Right, studio::VAlign::Top},
                 cutoff_label(cutoff), "proportional", 9.0f, text());
}

// Takes any phase and drops whole turns, so -0.25 reads as 0.75; wave_icon relies on this for its
// negative shift. pw affects type 1 alone, held within 0.05 to 0.95 so that both levels remain.
float wave_value(std::uint8_t type, float phase, float pw) {
    float p = phase - std::trunc(phase);
    if (p < 0) p += 1.0f;
    // Adding 1 to a tiny negative phase can round to exactly 1, which is the start of the next
    // cycle.
    if (p >= 1.0f) p = 0.0f;
    switch (type) {
        case 0:
        case 4: return 2 * p - 1;
        case 1: return p < std::clamp(pw, 0.05f, 0.95f) ? 1.0f : -1.0f;
        case 2: return 1 - 4 * std::fabs(p - 0.5f);
        case 3: return std::sin(TWO_PI * p);
        case 5: return p < 0.5f ? 1.0f : -1.0f;
        case 6: {
            static constexpr float STEPS[8] = {0.6f, -0.4f, 0.9f, -0.8f, 0.1f, -0.2f, 0.75f, -0.6f};
            return STEPS[std::min(int(std::floor(8 * p)), 7)];
        }
        default: return 0.2f * (2 * p - 1) + 0.6f * std::sin(TWO_PI * p) + 0.3f * std::sin(3 * TWO_PI * p);
    }
}

void wave_icon(const gui::Painter& p, const Rect& r, std::uint8_t type, Rgba colour) {
    const float W = r.width(), H = r.height(), cy = r.center().y;
    const float stroke = clear(colour) ? 0.0f : 1.5f;
    auto line_at = [&](float shift, float w, Rgba c) {
        std::vector<Vec2> pts;
        pts.reserve(41);
        for (int j = 0; j <= 40; ++j) {
            const float ph = float(j) / 40.0f;
            pts.push_back({r.min.x + ph * W, cy - wave_value(type, ph + shift, 0.5f) * H / 2.0f});
        }
        p.polyline(pts, {w, c});
    };
    line_at(0.0f, stroke, colour);
    // Type 4 has the same ramp as type 0, so two fainter copies, 0.12 of a cycle to either side,
    // tell it apart.
    if (type == 4) {
        line_at(0.12f, 1.0f, skin::alpha(colour, 120));
        line_at(-0.12f, 1.0f, skin::alpha(colour, 120));
    } else if (type == 7) {
        // Two further traces, each 2 points more to the right and up, and each smaller and
        // fainter: amplitude 0.7 with harmonic 3, then 0.5 with harmonic 4.
        for (int m = 1; m <= 2; ++m) {
            std::vector<Vec2> pts;
            pts.reserve(41);
            for (int j = 0; j <= 40; ++j) {
                const float ph = float(j) / 40.0f;
                pts.push_back({r.min.x + ph * W + 2.0f * float(m),
                               cy - 2.0f * float(m) -
                                   0.4f * H * (std::sin(TWO_PI * ph) * (0.9f - 0.2f * float(m)) + 0.25f * std::sin(TWO_PI * float(m + 2) * ph))});
            }
            p.polyline(pts, {1.0f, skin::alpha(colour, m == 1 ? 90 : 50)});
        }
    }
}

}  // namespace device
