// The compressor's and the limiter's editors: their knobs, the character
// choosers, the static curve, and the meters the running effect publishes.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "fx/dynamics/comp.hpp"
#include "fx/dynamics/limiter_params.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "ui/fx/panels.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba COMP{0xFF, 0xB0, 0x40, 255};
constexpr gui::Rgba LIMIT{0xFF, 0x6A, 0x5A, 255};

constexpr std::array<comp::Mode, 6> COMP_MODES{comp::Mode::Clean, comp::Mode::Vca, comp::Mode::Bus,
                                          comp::Mode::Fet,   comp::Mode::Opto, comp::Mode::VariMu};
const char* mode_label(comp::Mode m) {
    static constexpr std::array<const char*, 6> names{"Clean", "VCA", "Bus", "FET", "Opto", "Vari-Mu"};
    return names[std::size_t(m) % names.size()];
}

// The static curve: output level against input level, -60..0 dB both ways.
void transfer(gui::Ui& b, const comp::Comp& c, gui::Rgba accent) {
    const device::Screen s = device::screen(b, 150, 150);
    const gui::Rect r = s.rect.shrink(3);
    const gui::Painter pp = b.painter().with_clip(s.rect);
    auto at = [&](double in, double out) {
        return gui::Vec2{r.min.x + float((in + 60.0) / 60.0) * r.width(), r.max.y - float((out + 60.0) / 60.0) * r.height()};
    };
    const gui::Rgba colour = skin::ON ? skin::current().screen : accent;
    pp.line(at(-60, -60), at(0, 0), {1.0f, device::shade(60)});
    std::vector<gui::Vec2> pts;
    for (int i = 0; i <= 60; ++i) {
        const double in = -60.0 + i;
        pts.push_back(at(in, std::max(-60.0, in + c.static_gr(in) + c.makeup_db)));
    }
    for (std::size_t i = 1; i < pts.size(); ++i) pp.line(pts[i - 1], pts[i], {2.0f, colour});
}

}  // namespace

void comp_editor(gui::Ui& ui, Panel& p) {
    comp::Comp* c = p.fx.get<comp::Comp>();
    if (!c) return;
    frame(ui, p, "C", "dynamics processor", COMP, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "Compressor", COMP, 420, 170, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "comp-on"), c->on, "", COMP)) clicked(p);
                bool pick = false;
                device::segmented(b, device::key(p.insert, "comp-mode"), c->mode, std::span<const comp::Mode>(COMP_MODES),
                                  mode_label, nullptr, COMP, 404, pick);
                if (pick) clicked(p);
                device::dials(b, device::key(p.insert, "comp"), COMP, p.changed, p.finished,
                              {{"Threshold", c->threshold_db, fmt::db, -60, 0, -18, false},
                               {"Ratio", c->ratio, fmt::ratio, 1, 30, 3, true},
                               {"Knee", c->knee_db, fmt::db, 0, 24, 6, false},
                               {"Attack", c->attack_ms, fmt::ms, 0.1f, 300, 10, true},
                               {"Release", c->release_ms, fmt::ms, 5, 3000, 120, true}});
            });
            device::module(row, "Output", COMP, 170, 170, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "comp-auto"), c->auto_gain, "AUTO", COMP)) clicked(p);
                device::dials(b, device::key(p.insert, "comp-out"), COMP, p.changed, p.finished,
                              {{"Makeup", c->makeup_db, fmt::db, -12, 24, 0, false},
                               {"Mix", c->mix, device::fmt::percent, 0, 1, 1, false}});
            });
            device::module(row, "Curve", COMP, 166, 170, [&](gui::Ui&, gui::Ui& b) { transfer(b, *c, COMP); });
            device::module(row, "GR", COMP, 60, 170, [&](gui::Ui&, gui::Ui& b) {
                gr_meter(b, shown_reduction(p.insert), 44, 130);
            });
        });
    });
}

void limiter_editor(gui::Ui& ui, Panel& p) {
    fx_master::LimiterParams* l = p.fx.get<fx_master::LimiterParams>();
    if (!l) return;
    static constexpr std::array<fx_master::LimitCharacter, 4> CHARS{
        fx_master::LimitCharacter::Clean, fx_master::LimitCharacter::Auto, fx_master::LimitCharacter::Smooth,
        fx_master::LimitCharacter::Loud};
    frame(ui, p, "L", "true-peak limiter", LIMIT, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "Limiter", LIMIT, 400, 170, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "lim-tp"), l->true_peak, "TRUE PEAK", LIMIT)) clicked(p);
                bool pick = false;
                device::segmented(b, device::key(p.insert, "lim-char"), l->character,
                                  std::span<const fx_master::LimitCharacter>(CHARS),
                                  [](fx_master::LimitCharacter k) { return fx_master::limit_character_names[std::size_t(k)]; },
                                  nullptr, LIMIT, 384, pick);
                if (pick) clicked(p);
                device::dials(b, device::key(p.insert, "lim"), LIMIT, p.changed, p.finished,
                              {{"Gain", l->gain_db, fmt::db, 0, 24, 0, false},
                               {"Ceiling", l->ceiling_db, fmt::db, -12, 0, -1, false},
                               {"Release", l->release_ms, fmt::ms, 1, 1000, 120, true},
                               {"Lookahead", l->lookahead_ms, fmt::ms, 0, 10, 2, false}});
            });
            device::module(row, "Loudness", LIMIT, 190, 170, [&](gui::Ui&, gui::Ui& b) {
                const auto& m = insert::INSERT_BANDS[p.insert % insert::INSERT_BANDS.size()];
                const std::array<std::pair<const char*, std::string>, 4> rows{
                    {{"Momentary", fmt::lufs(m[0].load(std::memory_order_relaxed))},
                     {"Short-term", fmt::lufs(m[1].load(std::memory_order_relaxed))},
                     {"Integrated", fmt::lufs(m[2].load(std::memory_order_relaxed))},
                     {"True peak", fmt::dbtp(m[3].load(std::memory_order_relaxed))}}};
                const studio::Canvas cv{b.painter(), b.ctx(), device::plain_theme()};
                for (const auto& [name, value] : rows) {
                    const gui::Rect r = b.allocate_space({174, 18});
                    studio::text(cv, {r.min.x, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, name,
                                 "proportional", 11, device::text());
                    studio::text(cv, {r.max.x, r.center().y}, {studio::HAlign::Right, studio::VAlign::Center}, value,
                                 "proportional", 11, device::bright_text());
                }
                device::dials(b, device::key(p.insert, "lim-target"), LIMIT, p.changed, p.finished,
                              {{"Target", l->target_lufs, fmt::lufs, -30, -6, -14, false}});
            });
            device::module(row, "GR", LIMIT, 60, 170, [&](gui::Ui&, gui::Ui& b) {
                gr_meter(b, shown_reduction(p.insert), 44, 130);
            });
        });
    });
}

}  // namespace fxui
