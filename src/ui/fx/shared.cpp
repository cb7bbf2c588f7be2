#include "ui/fx/shared.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "base/params.hpp"
#include "base/params_gen.hpp"
#include "fx/registry.hpp"
#include "ui/fx/panels.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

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
    static std::map<std::string, insert::Fx, std::less<>> kept;
    auto it = kept.find(kind);
    if (it == kept.end()) it = kept.emplace(std::string(kind), insert::Fx::of_kind(kind).value_or(insert::Fx{})).first;
    return it->second;
}

// The field a row names, for a band, and its value in a new insert.
struct Found {
    const params_gen::Row* row = nullptr;
    params::Slot slot;
    float def = 0;
};

Found find(insert::Fx& fx, std::string_view name, std::uint32_t element) {
    const insert::EffectKind* k = insert::effect_kind(fx.kind());
    if (!k || !k->params || !k->field) return {};
    const params_gen::Table& t = *k->params;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        if (t.rows[i].name != name) continue;
        const auto f = params::resolve(t, (element << 16) | std::uint32_t(t.base + i));
        if (!f) return {};
        const insert::FieldAccess get = k->field(*f);
        if (!get) return {};
        Found out{&t.rows[i], get(fx, f->element), t.rows[i].lo};
        const params::Slot d = get(fresh(fx.kind()), f->element);
        if (d.f) out.def = *d.f;
        else if (d.b) out.def = *d.b ? 1.0f : 0.0f;
        return out;
    }
    return {};
}

}  // namespace

device::Format row_format(const params_gen::Row& row) {
    if (!row.choices.empty()) {
        const auto choices = row.choices;
        return [choices](float v) {
            const std::size_t i = std::size_t(std::clamp<long>(std::lround(v), 0, long(choices.size()) - 1));
            return std::string(choices[i]);
        };
    }
    const std::string_view p = row.path;
    if (ends_with(p, "_hz") || ends_with(p, ".hz")) return device::fmt::hz;
    if (ends_with(p, "_ms")) return fmt::ms;
    if (ends_with(p, "_db")) return fmt::db;
    if (ends_with(p, "_deg")) return [](float v) { return text_of("%.0f\u00B0", v); };
    if (row.lo == 0.0f && row.hi == 1.0f) return device::fmt::percent;
    return [](float v) { return text_of("%.2f", v); };
}

void knobs(gui::Ui& ui, Panel& p, std::string_view section, gui::Rgba accent, std::initializer_list<Knob> list) {
    std::vector<device::Dial> dials;
    dials.reserve(list.size());
    for (const Knob& k : list) {
        const Found f = find(p.fx, k.row, k.element);
        if (!f.slot.f) continue;
        const params_gen::Row& r = *f.row;
        dials.push_back({k.label.empty() ? r.name : k.label, *f.slot.f, k.format ? k.format : row_format(r), r.lo, r.hi,
                         std::clamp(f.def, r.lo, r.hi), r.log && r.lo > 0});
    }
    if (!dials.empty())
        device::dials(ui, device::key(p.insert, section), accent, p.changed, p.finished, std::span<device::Dial>(dials));
}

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
        for (std::size_t first_box = 0; first_box * per_box < rows.size(); first_box += per_row) {
            body.horizontal([&](gui::Ui& line) {
                for (std::size_t box = first_box; box < first_box + per_row && box * per_box < rows.size(); ++box) {
                    const std::size_t from = box * per_box, to = std::min(rows.size(), from + per_box);
                    device::module(line, std::to_string(from + 1) + "\u2013" + std::to_string(to), ACCENT, 340, 110,
                                   [&](gui::Ui&, gui::Ui& b) {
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
                                               if (device::toggle(b, device::key(p.insert, r.name), on, r.name, ACCENT)) {
                                                   *f.slot.f = on ? 1.0f : 0.0f;
                                                   clicked(p);
                                               }
                                           } else if (f.slot.f && !r.choices.empty()) {
                                               // a choice kept as its index
                                               const auto n = std::int32_t(r.choices.size());
                                               std::int32_t i = std::clamp<std::int32_t>(std::int32_t(std::lround(*f.slot.f)), 0, n - 1);
                                               if (device::stepper(b, device::key(p.insert, r.name), i, 0, n - 1,
                                                                   [&r](std::int32_t k) {
                                                                       return std::string(r.name) + ": " +
                                                                              std::string(r.choices[std::size_t(k)]);
                                                                   },
                                                                   280)) {
                                                   *f.slot.f = float(i);
                                                   clicked(p);
                                               }
                                           } else if (f.slot.f) {
                                               dials.push_back({r.name, *f.slot.f, row_format(r), r.lo, r.hi,
                                                                std::clamp(f.def, r.lo, r.hi), r.log && r.lo > 0});
                                           }
                                       }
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

std::vector<gui::Vec2> response_points(const gui::Rect& r, const std::function<double(double)>& db) {
    std::vector<gui::Vec2> pts;
    const int n = std::max(2, int(r.width()));
    pts.reserve(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float x = r.min.x + r.width() * float(i) / float(n);
        pts.push_back({x, eq_y(r, std::clamp(db(eq_hz(r, x)), -18.0, 18.0))});
    }
    return pts;
}

void response_screen(gui::Ui& ui, float width, float height, gui::Rgba colour,
                     const std::function<double(double)>& db) {
    const device::Screen s = device::screen(ui, width, height);
    const gui::Rect r = s.rect.shrink(2);
    const gui::Painter pp = ui.painter().with_clip(s.rect);
    const gui::Rgba c = skin::ON ? skin::current().screen : colour;
    pp.line({r.min.x, eq_y(r, 0)}, {r.max.x, eq_y(r, 0)}, {1.0f, device::shade(70)});
    device::curve(pp, response_points(r, db), c, eq_y(r, 0));
    const studio::Canvas cv{pp, ui.ctx(), device::plain_theme()};
    for (double hz : {100.0, 1000.0, 10000.0})
        studio::text(cv, {eq_x(r, hz) + 3, r.max.y - 2}, {studio::HAlign::Left, studio::VAlign::Bottom},
                     hz < 1000 ? "100" : hz < 10000 ? "1k" : "10k", "proportional", 8.5f, device::dim_text());
}

double band_db(double lo, double hi, double hz) {
    // second-order Butterworth magnitudes
    const double a = lo / hz, b = hz / hi;
    return -10.0 * std::log10(1.0 + a * a * a * a) - 10.0 * std::log10(1.0 + b * b * b * b);
}

void band_curve(gui::Ui& ui, float lo_hz, float hi_hz, gui::Rgba colour, float width, float height) {
    response_screen(ui, width, height, colour, [&](double hz) { return band_db(lo_hz, hi_hz, hz); });
}

void stereo_field(gui::Ui& ui, gui::Rgba colour, float width, float height, float stereo_width) {
    const device::Screen s = device::screen(ui, width, height);
    const gui::Rect r = s.rect;
    const gui::Painter pp = ui.painter().with_clip(r);
    const studio::Canvas cv{pp, ui.ctx(), device::plain_theme()};
    const float c = r.center().x, half = r.width() / 2 - 8;
    const float spread = std::clamp(stereo_width / 2, 0.0f, 1.0f) * half;
    studio::text(cv, {c - half / 2, r.max.y - 3}, {studio::HAlign::Center, studio::VAlign::Bottom}, "L", "proportional",
                 8.5f, device::dim_text());
    studio::text(cv, {c + half / 2, r.max.y - 3}, {studio::HAlign::Center, studio::VAlign::Bottom}, "R", "proportional",
                 8.5f, device::dim_text());
    const gui::Rgba base = skin::ON ? skin::current().screen : colour;
    for (int i = 0; i < 24; ++i) {
        const float u = float(i) / 23.0f * 2 - 1;
        const float y = (r.min.y + r.max.y) / 2 - 4 + (r.height() - 18) * (float((37 * i) % 11) / 11.0f - 0.5f);
        gui::Rgba dot = base;
        dot.a = std::uint8_t((1 - 0.6f * std::abs(u)) * 220);
        pp.circle_filled({c + spread * u, y}, 2, dot);
    }
    studio::text(cv, {r.max.x - 4, r.min.y + 3}, {studio::HAlign::Right, studio::VAlign::Top},
                 stereo_width < 0.02f ? std::string("mono") : text_of("%.0f%%", 100.0 * stereo_width), "proportional", 9,
                 device::shade(150));
}

void sweep(gui::Ui& ui, gui::Rgba colour, float width, float height, double seconds,
           const std::function<double(double)>& at, std::optional<double> second) {
    const device::Screen s = device::screen(ui, width, height);
    const gui::Rect r = s.rect.shrink(4);
    const gui::Painter pp = ui.painter().with_clip(s.rect);
    const gui::Rgba c = skin::ON ? skin::current().screen : colour;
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
    if (second) {
        gui::Rgba faint = c;
        faint.a = 110;
        line(*second, faint, 1.2f);
    }
    line(0.0, c, 1.8f);
}

void reduction_bars(gui::Ui& ui, gui::Rgba colour, float width, float height, std::span<const float> reduction,
                    std::span<const std::string> labels) {
    const device::Screen s = device::screen(ui, width, height);
    const gui::Rect r = s.rect.shrink(4);
    const gui::Painter pp = ui.painter().with_clip(s.rect);
    const studio::Canvas cv{pp, ui.ctx(), device::plain_theme()};
    const gui::Rgba c = skin::ON ? skin::current().screen : colour;
    const std::size_t n = std::max<std::size_t>(1, reduction.size());
    const float cell = r.width() / float(n), bar_h = r.height() - 28;
    for (std::size_t i = 0; i < reduction.size(); ++i) {
        const float x0 = r.min.x + cell * float(i) + 6, x1 = x0 + cell - 12;
        pp.rect_filled({{x0, r.min.y}, {x1, r.min.y + bar_h}}, {}, device::shade(28));
        const float f = std::clamp(reduction[i] / 24.0f, 0.0f, 1.0f);
        if (f > 0) pp.rect_filled({{x0, r.min.y}, {x1, r.min.y + bar_h * f}}, {}, c);
        const float cx = (x0 + x1) / 2;
        studio::text(cv, {cx, r.max.y - 14}, {studio::HAlign::Center, studio::VAlign::Bottom},
                     i < labels.size() ? labels[i] : std::string(), "proportional", 9, device::dim_text());
        studio::text(cv, {cx, r.max.y}, {studio::HAlign::Center, studio::VAlign::Bottom}, fmt::gr(reduction[i]),
                     "proportional", 9.5f, device::bright_text());
    }
}

void note(gui::Ui& ui, std::string_view text, float width, float size, bool bright) {
    const gui::Rect at = ui.allocate_space({width, size + 6});
    const studio::Canvas cv{ui.painter(), ui.ctx(), device::plain_theme()};
    const gui::Rgba colour = skin::ON ? skin::current().print : bright ? device::bright_text() : device::text();
    studio::text(cv, {at.min.x, at.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, text, "proportional",
                 size, colour);
}

void wrapped(gui::Ui& ui, std::string_view s, float width, float size, gui::Rgba c) {
    std::string line;
    auto flush = [&] {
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
        if (!line.empty() && studio::measure(ui.ctx(), tried, "proportional", size).x > width) {
            flush();
            line = std::string(word);
        } else {
            line = tried;
        }
        if (sp == std::string_view::npos) break;
        from = sp + 1;
    }
    flush();
}

}  // namespace fxui
