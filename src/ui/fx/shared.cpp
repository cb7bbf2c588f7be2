/*
 * Builds the parts the effect editors share: dials and whole panels made from an effect's
 * parameter table, and the small screens that picture its settings. `find` links the two worlds,
 * turning a row's name into a pointer to the live field plus the default taken from a new insert.
 * `knobs` and `rows_editor` make their controls from that, with `row_format` choosing the text, so
 * edits land directly in the record and are reported through the panel's flags. The screen
 * functions change no settings: they turn values into points inside a rectangle and paint them.
 */
#include "ui/fx/shared.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "base/params.hpp"
#include "base/params_gen.hpp"
#include "fx/registry.hpp"
#include "ui/fx/panels.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

// The pattern must take exactly one double, since nothing checks it against the argument. The
// result is cut to 63 characters, the buffer less its closing zero.
std::string text_of(const char* pattern, double v) {
    char b[64];
    std::snprintf(b, sizeof b, pattern, v);
    return b;
}

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The settings a new insert of the kind has: where a knob's double-click
// returns to. Kept per kind for the life of the program.
insert::Fx& fresh(std::string_view kind) {
    // The transparent comparison lets a `string_view` be looked up without building a string. Map
    // entries do not move when others are added, so the references returned stay valid. The map
    // has no lock, so this must stay on one thread.
    static std::map<std::string, insert::Fx, std::less<>> kept;
    auto it = kept.find(kind);
    // A kind that `of_kind` cannot make is kept as an empty insert, so the lookup is not tried
    // again and callers still get a reference.
    if (it == kept.end()) it = kept.emplace(std::string(kind), insert::Fx::of_kind(kind).value_or(insert::Fx{})).first;
    return it->second;
}

// The field a row names, for a band, and its value in a new insert.
struct Found {
    // Points into the kind's table; null when the lookup failed.
    const params_gen::Row* row = nullptr;
    // Points at the live field in the insert, as a number (`f`) or a switch (`b`), so writing
    // through it edits the effect. It is good only while the insert keeps its record.
    params::Slot slot;
    float def = 0;
};

// Walks the kind's table for the first row of that name, resolves its id to a field, and asks the
// field's accessor for a slot in the given insert and in a new one. A kind without a table, an
// unknown name or a field without an accessor gives an empty result, which callers notice by
// testing the slot.
Found find(insert::Fx& fx, std::string_view name, std::uint32_t element) {
    const insert::EffectKind* k = insert::effect_kind(fx.kind());
    if (!k || !k->params || !k->field) return {};
    const params_gen::Table& t = *k->params;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        if (t.rows[i].name != name) continue;
        // The id holds the element in its upper 16 bits and the row's place, counted from the
        // table's base, in the lower ones. Element 2 with base plus index 5 gives 2 x 65536 + 5 =
        // 131077.
        const auto f = params::resolve(t, (element << 16) | std::uint32_t(t.base + i));
        if (!f) return {};
        const insert::FieldAccess get = k->field(*f);
        if (!get) return {};
        // The default starts at the row's lowest value and stays there if the new insert has
        // neither a number nor a switch in this field.
        Found out{&t.rows[i], get(fx, f->element), t.rows[i].lo};
        const params::Slot d = get(fresh(fx.kind()), f->element);
        if (d.f) out.def = *d.f;
        else if (d.b) out.def = *d.b ? 1.0f : 0.0f;
        return out;
    }
    return {};
}

}  // namespace

// An unknown kind, or one without a table, gives an empty span, so callers can loop over the
// result without a test.
std::span<const params_gen::Row> kind_rows(std::string_view kind) {
    const insert::EffectKind* k = insert::effect_kind(kind);
    return k && k->params ? k->params->rows : std::span<const params_gen::Row>{};
}

// The first match wins, so the order matters: choices come before the unit endings, and the
// endings before the 0 to 1 range. A field ending in `_ms` that runs from 0 to 1 therefore reads
// in milliseconds, not percent.
device::Format row_format(const params_gen::Row& row) {
    if (!row.choices.empty()) {
        const auto choices = row.choices;
        return [choices](float v) {
            // The value is rounded to the nearest choice and held inside the list: with three
            // choices, 2.6 rounds to 3 and is held to index 2.
            const std::size_t i = std::size_t(std::clamp<long>(std::lround(v), 0, long(choices.size()) - 1));
            return std::string(choices[i]);
        };
    }
    const std::string_view p = row.path;
    if (ends_with(p, "_hz") || ends_with(p, ".hz")) return device::fmt::hz;
    if (ends_with(p, "_ms")) return fmt::ms;
    if (ends_with(p, "_db")) return fmt::db;
    if (ends_with(p, "_deg")) return degrees_text;
    if (row.lo == 0.0f && row.hi == 1.0f) return percent_text;
    return [](float v) { return text_of("%.2f", v); };
}

// Makes one dial for each listed row, using the row's own name, format and range where the list
// gives none. The dials write straight into the insert's fields.
void knobs(gui::Ui& ui, Panel& p, std::string_view section, gui::Rgba accent, std::initializer_list<Knob> list) {
    std::vector<device::Dial> dials;
    dials.reserve(list.size());
    for (const Knob& k : list) {
        const Found f = find(p.fx, k.row, k.element);
        // Rows that were not found, and rows whose field is a switch and not a number, are left
        // out, and the other dials are still drawn.
        if (!f.slot.f) continue;
        const params_gen::Row& r = *f.row;
        // The default is held to the row's range so that a double-click cannot leave it. A
        // logarithmic scale needs a lowest value above 0, so rows starting at 0 or below fall back
        // to a linear one.
        dials.push_back({k.label.empty() ? r.name : k.label, *f.slot.f, k.format ? k.format : row_format(r), r.lo, r.hi,
                         std::clamp(f.def, r.lo, r.hi), r.log && r.lo > 0});
    }
    if (!dials.empty())
        device::dials(ui, device::key(p.insert, section), accent, p.changed, p.finished, std::span<device::Dial>(dials));
}

// Makes a panel for a kind from its table alone. Each row becomes a switch, a drop-down or a dial
// according to its field, laid out six to a box and three boxes to a line. A kind without a table
// or field access draws nothing, not even the frame.
void rows_editor(gui::Ui& ui, Panel& p) {
    const insert::EffectKind* k = insert::effect_kind(p.fx.kind());
    if (!k || !k->params || !k->field) return;
    constexpr gui::Rgba ACCENT{0xB4, 0xC8, 0xDC, 255};
    const params_gen::Table& t = *k->params;
    // the record's own rows (bands and pads have their own editors)
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < t.rows.size(); ++i)
        if (t.rows[i].coll.empty()) rows.push_back(i);
    frame(ui, p, [&](gui::Ui& body) {
        const std::size_t per_box = 6, per_row = 3;
        // `first_box` counts boxes, not rows. With 20 rows the first line holds boxes 1–6, 7–12
        // and 13–18, and the second line a single box 19–20.
        for (std::size_t first_box = 0; first_box * per_box < rows.size(); first_box += per_row) {
            body.horizontal([&](gui::Ui& line) {
                for (std::size_t box = first_box; box < first_box + per_row && box * per_box < rows.size(); ++box) {
                    const std::size_t from = box * per_box, to = std::min(rows.size(), from + per_box);
                    device::module(line, std::to_string(from + 1) + "\u2013" + std::to_string(to), ACCENT, 340, 110,
                                   [&](gui::Ui&, gui::Ui& b) {
                                       // Dials are gathered while switches and drop-downs are
                                       // drawn as they come up, so the dials of a box stand
                                       // together after them.
                                       std::vector<device::Dial> dials;
                                       for (std::size_t j = from; j < to; ++j) {
                                           const params_gen::Row& r = t.rows[rows[j]];
                                           const Found f = find(p.fx, r.name, 0);
                                           if (f.slot.b) {
                                               if (device::toggle(b, device::key(p.insert, r.name), *f.slot.b, r.name,
                                                                  ACCENT))
                                                   clicked(p);
                                           } else if (f.slot.f && r.switch_) {
                                               // an on/off setting kept as a number
                                               bool on = *f.slot.f >= 0.5f;
                                               // The switch works on a local bool, and the number
                                               // is rewritten as exactly 0 or 1 only on a click. A
                                               // stored 0.7 shows as on and stays 0.7 until then.
                                               if (device::toggle(b, device::key(p.insert, r.name), on, r.name, ACCENT)) {
                                                   *f.slot.f = on ? 1.0f : 0.0f;
                                                   clicked(p);
                                               }
                                           } else if (f.slot.f && !r.choices.empty()) {
                                               // a choice kept as its index, picked from a drop-down
                                               const std::size_t n = r.choices.size();
                                               // The stored index is rounded and held inside the
                                               // list, because it picks from `items` below for the
                                               // button's text.
                                               const std::size_t i = std::size_t(
                                                   std::clamp<long>(std::lround(*f.slot.f), 0, long(n) - 1));
                                               const std::vector<std::string> items(r.choices.begin(), r.choices.end());
                                               if (const auto pick =
                                                       device::chooser(b, device::key(p.insert, r.name), i, items, 280,
                                                                       20.0f, std::string(r.name) + ": " + items[i])) {
                                                   *f.slot.f = float(*pick);
                                                   clicked(p);
                                               }
                                           } else if (f.slot.f) {
                                               dials.push_back({r.name, *f.slot.f, row_format(r), r.lo, r.hi,
                                                                std::clamp(f.def, r.lo, r.hi), r.log && r.lo > 0});
                                           }
                                       }
                                       // The key includes the box's first row, so that the dials
                                       // of different boxes do not share one key.
                                       if (!dials.empty())
                                           device::dials(b, device::key(p.insert, "rows", std::uint64_t(from)), ACCENT,
                                                         p.changed, p.finished, std::span<device::Dial>(dials));
                                   });
                }
            });
        }
    });
}

// ------------------------------------------------------------ screens

// The labels on the screens take the theme's text grey in either look, so
// that they read over the curve they sit on.
gui::Rgba screen_text() { return device::text(); }

// Maps +12 dB to the top edge and -30 dB to the bottom, 42 dB in all. 0 dB lies 12/42, or about 29
// %, down from the top, and levels beyond either end are held at the edge.
float response_y(const gui::Rect& plot, double db) {
    return plot.min.y + float((12.0 - std::clamp(db, -30.0, 12.0)) / 42.0) * plot.height();
}

void response(gui::Ui& ui, gui::Rgba colour, const std::function<double(double)>& magnitude, std::string_view label,
              float width, float height) {
    const device::Screen s = device::screen(ui, width, height);
    const gui::Rect r{{s.rect.min.x + 2, s.rect.min.y + 4}, {s.rect.max.x - 2, s.rect.max.y - 4}};
    const gui::Painter pp = ui.painter().with_clip(s.rect);
    const gui::Rgba c = skin::ON ? skin::current().screen : colour;
    // The faint line marks 0 dB and is drawn first, so that the curve covers it.
    pp.line({r.min.x, response_y(r, 0)}, {r.max.x, response_y(r, 0)}, {1.0f, gui::Rgba{255, 255, 255, 14}});
    std::vector<gui::Vec2> pts;
    const unsigned n = zoom::plot_points(ui.ctx().input().pixels_per_point, r.width());
    pts.reserve(std::size_t(n) + 1);
    // Runs to n inclusive, so both edges of the plot get a point.
    for (unsigned i = 0; i <= n; ++i) {
        const float x = r.min.x + r.width() * float(i) / float(n);
        // The floor of 1e-6 (-120 dB) keeps a gain of 0 away from the logarithm. It lies far below
        // the plot's -30 dB, so it does not show.
        const double db = 20.0 * std::log10(std::max(magnitude(eq_hz(r, x)), 1e-6));
        pts.push_back({x, response_y(r, db)});
    }
    device::curve(pp, pts, c, s.rect.max.y);
    if (!label.empty())
        studio::text({pp, ui.ctx(), device::plain_theme()}, {r.max.x - 2, r.min.y}, {studio::HAlign::Right, studio::VAlign::Top},
                     label, "proportional", 9.0f, screen_text());
}

// Draws two octaves from C, asking `lit` with the pitch class 0 to 11 alone, so both octaves light
// alike. Only the white keys of the first octave carry names.
void octave_keys(gui::Ui& ui, gui::Rgba colour, const std::function<bool(int)>& lit, bool names, float width,
                 float height) {
    static constexpr std::array<int, 7> WHITE{0, 2, 4, 5, 7, 9, 11};
    static constexpr std::array<const char*, 12> NAMES{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // the black keys sit on the white keys C, D, F, G and A, to their right
    static constexpr std::array<std::pair<int, int>, 5> BLACK{{{0, 1}, {1, 3}, {3, 6}, {4, 8}, {5, 10}}};
    const gui::Rect r = ui.allocate_space({width, height});
    const gui::Painter pp = ui.painter();
    const studio::Canvas cv{pp, ui.ctx(), device::plain_theme()};
    const gui::Rgba ivory{0xD6, 0xD6, 0xDC, 255}, ebony{0x24, 0x24, 0x2A, 255}, print{0x28, 0x28, 0x2E, 255};
    // Two octaves of seven white keys share the width; each is drawn one point narrower, which
    // leaves a gap between neighbours.
    const float w = width / 14.0f;
    for (int octave = 0; octave < 2; ++octave) {
        for (int i = 0; i < 7; ++i) {
            const int pc = WHITE[std::size_t(i)];
            const float x = r.min.x + w * float(7 * octave + i);
            const gui::Rect k{{x, r.min.y}, {x + w - 1, r.max.y}};
            pp.rect_filled(k, gui::Corners::same(2.0f), lit(pc) ? colour : ivory);
            if (names && octave == 0)
                studio::text(cv, {k.center().x, k.max.y - 2}, {studio::HAlign::Center, studio::VAlign::Bottom},
                             NAMES[std::size_t(pc)], "proportional", 8.0f, print);
        }
        // The black keys come after the white ones of their octave because they overlap them: each
        // runs from 0.66 to 1.28 key widths past the left edge of its white key. The last ends at
        // 6.28 widths, inside its octave, so the next octave's white keys do not paint over it.
        for (const auto& [slot, pc] : BLACK) {
            const float x = r.min.x + w * float(7 * octave + slot) + 0.66f * w;
            const gui::Rect k{{x, r.min.y}, {x + 0.62f * w, r.min.y + 0.6f * height}};
            pp.rect_filled(k, gui::Corners::same(2.0f), lit(pc) ? colour : ebony);
        }
    }
}

// Gives the moving pictures their clock. Once `hold_still` has stored its flag for the insert the
// time stays at 0, so the picture is the same on every frame. Both must use the same key.
double picture_time(gui::Ui& ui, std::uint64_t insert) {
    return ui.ctx().find<bool>(device::key(insert, "still")) ? 0.0 : ui.ctx().time();
}
void hold_still(gui::Context& ctx, std::uint64_t insert) { ctx.data<bool>(device::key(insert, "still")) = true; }

void rotors(gui::Ui& ui, gui::Rgba colour, float width, float height, double horn_hz, double drum_hz, double t, bool turning) {
    const device::Screen s = device::screen(ui, width, height);
    const gui::Rect r = s.rect;
    const gui::Painter pp = ui.painter().with_clip(r);
    const studio::Canvas cv{pp, ui.ctx(), device::plain_theme()};
    const gui::Rgba c = colour;
    const float y = r.center().y - 2, radius = 0.32f * r.height();
    // a quarter turn a second at a rate of 1 Hz, the drum the other way; the
    // horn's back reaches 40% of the circle, the swing flattened for depth
    auto rotor = [&](float at, double hz, double turn, float back, float thick, const char* name) {
        const gui::Vec2 centre{r.min.x + r.width() * at, y};
        // At 6 Hz the arm makes 6 x 0.25 = 1.5 turns a second. The angle depends on `t` alone and
        // not on earlier frames, so the same time gives the same picture.
        const double a = turn * t * hz * 2 * PI * 0.25;
        const float cx = float(std::cos(a)) * radius, sy = 0.45f * radius * float(std::sin(a));
        pp.circle_stroke(centre, radius, {1.0f, skin::alpha({255, 255, 255, 255}, 30)});
        pp.line({centre.x - back * cx, centre.y - back * sy}, {centre.x + cx, centre.y + sy}, {thick, c});
        pp.circle_filled(centre, 2.5f, c);
        // The label shows the size of the rate; its sign affects only the direction the arm turns.
        studio::text(cv, {centre.x, r.max.y - 2}, {studio::HAlign::Center, studio::VAlign::Bottom},
                     std::string(name) + text_of(" %.1f Hz", std::abs(hz)), "proportional", 8.5f, device::dim_text());
    };
    rotor(0.3f, horn_hz, 1.0, 0.4f, 3.0f, "HORN");
    rotor(0.7f, drum_hz, -1.0, 1.0f, 5.0f, "DRUM");
    // Asks for the next frame in 33 ms, about 30 a second, and only while something moves, so a
    // stopped speaker does not keep the window repainting.
    if (turning && (horn_hz != 0 || drum_hz != 0)) ui.ctx().request_repaint_after(0.033);
}

// Draws one sine per voice, each shifted by its share of `spread`: four voices at a spread of 1
// start 0, 0.25, 0.5 and 0.75 of a cycle apart from the first. At a spread of 0 they lie on top of
// each other.
void voices_scope(gui::Ui& ui, gui::Rgba colour, int voices, float width, float height, float depth, float spread) {
    static constexpr std::array<std::uint8_t, 4> ALPHA{220, 185, 150, 115};
    const device::Screen s = device::screen(ui, width, height);
    const gui::Rect r{{s.rect.min.x + 3, s.rect.min.y + 5}, {s.rect.max.x - 3, s.rect.max.y - 5}};
    const gui::Painter pp = ui.painter().with_clip(s.rect);
    const gui::Rgba c = colour;
    // At least one voice is drawn, which also keeps the division by `n` below valid.
    const int n = std::max(voices, 1);
    // one point per whole point of the width, two cycles across it
    const int w = std::max(1, int(r.width()));
    for (int v = 0; v < n; ++v) {
        std::vector<gui::Vec2> pts;
        pts.reserve(std::size_t(w) + 1);
        for (int i = 0; i <= w; ++i) {
            const double u = double(i) / w;
            const double y = std::sin(2 * PI * (2 * u + double(v) / n * spread));
            // Depth is held to at least 0.05, so that the trace still ripples when the effect's
            // depth is 0.
            pts.push_back({r.min.x + float(i), r.center().y - 0.45f * r.height() * std::max(depth, 0.05f) * float(y)});
        }
        // Voices after the fourth reuse the faintest strength, which keeps the index inside
        // `ALPHA`.
        pp.polyline(pts, {1.5f, skin::alpha(c, ALPHA[std::size_t(std::min(v, 3))])});
    }
}

// Samples one sine cycle across the width twice: smooth for the reference, and held in time and
// rounded in level for the crushed line. Both lists have a point at each whole step across, so
// they line up.
Staircase staircase_points(const gui::Rect& r, float bits, float rate_hz) {
    // The spacing between levels over the range -1 to 1. With 3 bits it is 2 / 4 = 0.5, so a sine
    // value of 0.6 becomes 1.2 steps, rounds to 1 and is drawn at 0.5.
    const double step = 2.0 / std::exp2(std::clamp(double(bits), 1.0, 24.0) - 1.0);
    // How many samples at 48 kHz each value is held for: 8000 Hz gives 6. It does not fall below
    // 1, so rates above 48 kHz look like 48 kHz, and the floor of 50 Hz prevents a division by 0.
    const double hold = std::max(48000.0 / std::max(double(rate_hz), 50.0), 1.0);  // samples
    const int w = std::max(1, int(r.width()));
    const float mid = r.center().y, swing = 0.42f * r.height();
    Staircase out;
    out.reference.reserve(std::size_t(w) + 1);
    out.crushed.reserve(std::size_t(w) + 1);
    for (int x = 0; x <= w; ++x) {
        const double u = double(x) / w;
        // The width stands for 240 samples, and the position is moved back to the start of its
        // hold. A hold of 6 makes 40 steps across. At 200 Hz and below the hold covers the whole
        // width, so the sine is caught only at 0 and the line is flat.
        const double held = std::floor(u * 240.0 / hold) * hold / 240.0;
        const double v = std::clamp(std::round(std::sin(2 * PI * held) / step) * step, -1.0, 1.0);
        out.reference.push_back({r.min.x + float(x), mid - swing * float(std::sin(2 * PI * u))});
        out.crushed.push_back({r.min.x + float(x), mid - swing * float(v)});
    }
    return out;
}

void staircase(gui::Ui& ui, gui::Rgba colour, float width, float height, float bits, float rate_hz) {
    const device::Screen s = device::screen(ui, width, height);
    const gui::Rect r{{s.rect.min.x + 3, s.rect.min.y + 5}, {s.rect.max.x - 3, s.rect.max.y - 5}};
    const gui::Painter pp = ui.painter().with_clip(s.rect);
    const gui::Rgba c = colour;
    const Staircase st = staircase_points(r, bits, rate_hz);
    // The faint smooth sine goes underneath, and the crushed line is drawn over it.
    pp.polyline(st.reference, {1.0f, skin::alpha({255, 255, 255, 255}, 28)});
    pp.polyline(st.crushed, {1.6f, c});
}

// Linear gain at `f` of a low cut and a high cut in series, each falling at 12 dB an octave. An
// edge at its end stop (10.5 Hz and below, 19999 Hz and above) is left out altogether.
double band_gain(float lo_hz, float hi_hz, double f) {
    double g = 1.0;
    if (lo_hz > 10.5f) {
        // The frequency ratio is squared here, so the gain at the edge itself is 1 / sqrt(2), or
        // -3 dB. An octave below it `u` is 0.25 and the gain about 0.24, or -12.3 dB.
        const double u = (f / lo_hz) * (f / lo_hz);
        g *= u / std::sqrt(u * u + 1.0);
    }
    if (hi_hz < 19999.0f) {
        const double v = (f / hi_hz) * (f / hi_hz);
        g /= std::sqrt(v * v + 1.0);
    }
    return g;
}

// Uses the same limits as `band_gain`, so "Off" is shown exactly when that edge does not shape the
// curve; change them together.
std::string band_label(float lo_hz, float hi_hz) {
    return (lo_hz <= 10.5f ? std::string("Off") : hz(lo_hz)) + " \u2013 " + (hi_hz >= 19999.0f ? std::string("Off") : hz(hi_hz));
}

void band_curve(gui::Ui& ui, float lo_hz, float hi_hz, gui::Rgba colour, float width, float height) {
    const device::Screen s = device::screen(ui, width, height);
    const gui::Rect r{{s.rect.min.x + 2, s.rect.min.y + 4}, {s.rect.max.x - 2, s.rect.max.y - 4}};
    const gui::Painter pp = ui.painter().with_clip(s.rect);
    const gui::Rgba c = skin::ON ? skin::current().screen : colour;
    const unsigned n = zoom::plot_points(ui.ctx().input().pixels_per_point, r.width());
    // Points are evenly spaced in the logarithm of frequency from 20 Hz to 20 kHz, so the middle
    // of the screen is about 632 Hz.
    const double lo = std::log(20.0), span = std::log(20000.0) - lo;
    std::vector<gui::Vec2> pts;
    pts.reserve(std::size_t(n) + 1);
    for (unsigned j = 0; j <= n; ++j) {
        const double u = double(j) / double(n);
        // This screen runs from +6 dB at the top to -36 dB at the bottom, unlike `response_y`, so
        // 0 dB lies one seventh of the way down.
        const double db = std::clamp(20.0 * std::log10(std::max(band_gain(lo_hz, hi_hz, std::exp(lo + span * u)), 1e-6)), -36.0, 6.0);
        pts.push_back({r.min.x + r.width() * float(u), r.min.y + float((6.0 - db) / 42.0) * r.height()});
    }
    device::curve(pp, pts, c, s.rect.max.y);
    studio::text({pp, ui.ctx(), device::plain_theme()}, {r.max.x - 2, r.min.y}, {studio::HAlign::Right, studio::VAlign::Top},
                 band_label(lo_hz, hi_hz), "proportional", 9.0f, screen_text());
}

void stereo_field(gui::Ui& ui, gui::Rgba colour, float width, float height, float stereo_width) {
    const device::Screen s = device::screen(ui, width, height);
    const gui::Rect r = s.rect;
    const gui::Painter pp = ui.painter().with_clip(r);
    const studio::Canvas cv{pp, ui.ctx(), device::plain_theme()};
    const float c = r.center().x, half = r.width() / 2 - 8;
    // A width of 2 (200 %) spreads the dots over the full half on each side and 1 over half of it.
    // At 0 they all fall on the centre line.
    const float spread = std::clamp(stereo_width / 2, 0.0f, 1.0f) * half;
    studio::text(cv, {c - half / 2, r.max.y - 3}, {studio::HAlign::Center, studio::VAlign::Bottom}, "L", "proportional",
                 8.5f, device::dim_text());
    studio::text(cv, {c + half / 2, r.max.y - 3}, {studio::HAlign::Center, studio::VAlign::Bottom}, "R", "proportional",
                 8.5f, device::dim_text());
    const gui::Rgba base = colour;
    for (int i = 0; i < 24; ++i) {
        const float u = float(i) / 23.0f * 2 - 1;
        // A fixed scatter in place of random numbers, so the dots do not jump between frames. The
        // remainder goes 0, 4, 8, 1, 5 and so on, taking 11 different heights before it repeats.
        const float y = (r.min.y + r.max.y) / 2 - 4 + (r.height() - 18) * (float((37 * i) % 11) / 11.0f - 0.5f);
        gui::Rgba dot = base;
        // Dots fade outwards, from a strength of nearly 220 at the middle to about 88 at the
        // sides.
        dot.a = std::uint8_t((1 - 0.6f * std::abs(u)) * 220);
        pp.circle_filled({c + spread * u, y}, 2, dot);
    }
    studio::text(cv, {r.max.x - 4, r.min.y + 3}, {studio::HAlign::Right, studio::VAlign::Top},
                 stereo_width < 0.02f ? std::string("mono") : text_of("%.0f%%", 100.0 * stereo_width), "proportional", 9,
                 device::shade(150));
}

// Plots `at` over `seconds`, from time 0 at the left edge. It should return 0 for the bottom and 1
// for the top; values beyond are held to the edges.
void sweep(gui::Ui& ui, gui::Rgba colour, float width, float height, double seconds,
           const std::function<double(double)>& at, std::optional<double> second) {
    const device::Screen s = device::screen(ui, width, height);
    const gui::Rect r = s.rect.shrink(4);
    const gui::Painter pp = ui.painter().with_clip(s.rect);
    const gui::Rgba c = colour;
    const int n = std::max(2, int(r.width()));
    auto line = [&](double shift, gui::Rgba col, float w) {
        std::vector<gui::Vec2> pts;
        pts.reserve(std::size_t(n) + 1);
        for (int i = 0; i <= n; ++i) {
            const double t = seconds * double(i) / double(n);
            const double v = std::clamp(at(t + shift), 0.0, 1.0);
            pts.push_back({r.min.x + r.width() * float(i) / float(n), r.max.y - float(v) * r.height()});
        }
        pp.polyline(pts, {w, col});
    };
    // Tests whether a second line was asked for, not whether its shift is 0. It is the same curve
    // read `*second` seconds later, drawn first so that the main line lies over it.
    if (second) {
        gui::Rgba faint = c;
        faint.a = 110;
        line(*second, faint, 1.2f);
    }
    line(0.0, c, 1.8f);
}

void note(gui::Ui& ui, std::string_view text, float width, float size, bool bright) {
    const gui::Rect at = ui.allocate_space({width, size + 6});
    const studio::Canvas cv{ui.painter(), ui.ctx(), device::plain_theme()};
    // With a skin on, its print colour replaces both shades and `bright` has no effect.
    const gui::Rgba colour = skin::ON ? skin::current().print : bright ? device::bright_text() : device::text();
    studio::text(cv, {at.min.x, at.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, text, "proportional",
                 size, colour);
}

// Breaks the text at spaces, adding words to a line until the next would pass `width`. Each
// finished line takes its own strip of the layout, `size` + 3 high, so the height used depends on
// the text. An empty text takes no space.
void wrapped(gui::Ui& ui, std::string_view s, float width, float size, gui::Rgba colour) {
    const gui::Rgba c = skin::ON ? skin::current().faint_print : colour;
    std::string line;
    auto flush = [&] {
        // Nothing is allocated for an empty line, so the closing call after the loop adds no blank
        // strip.
        if (line.empty()) return;
        const gui::Rect r = ui.allocate_space({width, size + 3});
        studio::text({ui.painter(), ui.ctx(), device::plain_theme()}, {r.min.x, r.center().y},
                     {studio::HAlign::Left, studio::VAlign::Center}, line, "proportional", size, c);
        line.clear();
    };
    std::size_t from = 0;
    while (from < s.size()) {
        const std::size_t sp = s.find(' ', from);
        const std::string_view word = s.substr(from, sp == std::string_view::npos ? std::string_view::npos : sp - from);
        const std::string tried = line.empty() ? std::string(word) : line + " " + std::string(word);
        // A word is moved to a new line only if the current one already holds something. A single
        // word wider than `width` therefore gets a line to itself and runs past the edge uncut.
        if (!line.empty() && studio::measure(ui.ctx(), tried, "proportional", size).x > width) {
            flush();
            line = std::string(word);
        } else {
            line = tried;
        }
        if (sp == std::string_view::npos) break;
        from = sp + 1;
    }
    // The last line has not been drawn when the loop ends, since lines are otherwise drawn only
    // when the next word does not fit.
    flush();
}

}  // namespace fxui
