// The panel of a hosted plug-in, effect or instrument: its name and maker, a
// button that opens the plug-in's own window when it has one, and its
// parameters as a grid of sliders, two a row, narrowed by a typed filter,
// read from and written to the running instance. When a gesture ends, the
// plug-in's state is handed back for its record (an effect's here, an
// instrument's by the instrument panel), so the change is one undo step and
// is saved with the project.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "au/au.hpp"
#include "fx/insert.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba HST_HOSTED{0x96, 0xC8, 0x78, 255};
constexpr float NAME_W = 130, SLIDER_W = 200, ROW_H = 22, GAP_X = 12, GAP_Y = 4;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

gui::Rgba name_print() { return skin::ON ? skin::current().print : device::shade(222); }

// One parameter's slider: a drag moves it by the distance dragged (Shift
// finer), the wheel by 2 % of its range a step, a double-click puts its
// default back; the value and unit are written on it. True when it moved.
bool slider(gui::Ui& ui, gui::Id id, float& value, float lo, float hi, float def, const std::string& text,
            bool& released) {
    const gui::Rect r = ui.allocate_space({SLIDER_W, ROW_H});
    const gui::Rect bar{{r.min.x, r.min.y + 3}, {r.max.x, r.max.y - 3}};
    const gui::Response resp = ui.interact(id, r, gui::Sense::ClickAndDrag);
    gui::Context& ctx = ui.ctx();
    const float span = hi - lo, before = value;
    if (resp.double_clicked) {
        value = def;
        released = true;
    } else if (resp.dragged && resp.drag_delta.x != 0) {
        const float fine = (ctx.input().mods & gui::Shift) ? 0.1f : 1.0f;
        value = std::clamp(value + fine * resp.drag_delta.x / bar.width() * span, lo, hi);
    }
    if (resp.drag_stopped) released = true;
    if (resp.hovered || resp.dragged) ctx.set_cursor(gui::Cursor::ResizeH);
    if (resp.hovered) {
        if (const float w = ctx.input().wheel.y; w != 0 && ctx.wheel_target(id)) {
            value = std::clamp(value + 0.02f * w * span, lo, hi);
            released = true;
        }
        ctx.claim_wheel(id);
    }
    const gui::Painter& pp = ui.painter();
    const gui::Rgba accent = skin::ON ? skin::current().accent : HST_HOSTED;
    const gui::Rgba ground = skin::ON ? skin::current().screen_bg : device::shade(resp.hovered ? 46 : 36);
    pp.rect_filled(bar, gui::Corners::same(3), ground);
    const float f = span > 0 ? std::clamp((value - lo) / span, 0.0f, 1.0f) : 0.0f;
    if (bar.width() * f >= 1.0f)
        pp.rect_filled({bar.min, {bar.min.x + bar.width() * f, bar.max.y}}, gui::Corners::same(3), skin::alpha(accent, 150));
    studio::text({pp, ctx, device::plain_theme()}, bar.center(), {studio::HAlign::Center, studio::VAlign::Center}, text,
                 "proportional", 10.0f, skin::ON ? skin::current().screen : device::shade(230));
    return value != before;
}

}  // namespace

gui::Id plugin_view_hidden(std::uint64_t insert) { return gui::Id::root().with("au-view-hidden").with(insert); }
gui::Id plugin_view_wanted(std::uint64_t insert) { return gui::Id::root().with("au-want-view").with(insert); }
gui::Id plugin_no_window(std::uint64_t insert) { return gui::Id::root().with("au-nowin").with(insert); }

bool parameter_shown(std::string_view name, std::string_view filter) {
    return filter.empty() || lower(name).find(lower(filter)) != std::string::npos;
}

std::string parameter_text(float v, std::string_view unit) {
    char b[48];
    std::snprintf(b, sizeof b, "%.3g", double(v));
    return unit.empty() ? std::string(b) : std::string(b) + " " + std::string(unit);
}

void audio_unit_editor(gui::Ui& ui, Panel& p) {
    const auto rec = au::from_value(p.fx.settings_value());
    if (!rec) {
        frame(ui, p, [&](gui::Ui& body) {
            note(body, "The plug-in's saved reference does not read: it names no plug-in.", 700, 11, true);
        });
        return;
    }
    std::string state;
    if (!hosted_panel(ui, p.insert, *rec, state)) return;
    // the plug-in's state goes into the record once the gesture ends
    au::AuParams next = *rec;
    next.state = std::move(state);
    if (auto fx = insert::Fx::kept(p.fx.kind(), au::to_value(next))) {
        p.fx = std::move(*fx);
        p.changed = p.finished = true;
    }
}

bool hosted_panel(gui::Ui& ui, std::uint64_t key, const au::AuParams& rec, std::string& state) {
    const std::shared_ptr<au::AuUnit> live = au::live(rec.uid);
    gui::Context& ctx = ui.ctx();
    bool& no_window = ctx.data<bool>(plugin_no_window(key));
    std::string& filter = ctx.data<std::string>(device::key(key, "au-filter"));
    const std::string detail = rec.maker + " \u00B7 " + rec.name;
    const auto header = [&](gui::Ui& row) {
        note(row, detail, studio::measure(row.ctx(), detail, "proportional", 12.0f).x + 4, 12.0f, true);
        row.add_space(10);
        if (!live) return;
        // in a floating window that shows these controls in place of the plug-in's view: that view again
        const bool hidden = ctx.data<bool>(plugin_view_hidden(key));
        const gui::Response open = device::button(row, hidden ? "Show plug-in view" : "Open plug-in window");
        row.ctx().hover_text(open, "The plug-in's own controls");
        if (open.clicked) {
            if (hidden) ctx.data<bool>(plugin_view_wanted(key)) = true;
            else if (!au::open_window(rec.uid, rec.name)) no_window = true;
        }
    };
    const device::Header h{"U", "AUDIO UNIT", rec.code[0] == au::TYPE_INSTRUMENT ? "plug-in instrument" : "plug-in effect",
                           HST_HOSTED, detail, header};
    bool ended = false;
    device::device(ui, h, [&](gui::Ui& body) {
        if (!live) {
            if (au::loading(rec.uid)) {
                ctx.request_repaint_after(0.2);
                note(body, "Loading " + rec.name + "\u2026 some plug-ins take a few seconds to start.", 700, 11, true);
            } else {
                note(body,
                     rec.name +
                         " is not running: it may not be installed here, or it failed to load"
                         " (see File > Show crash logs).",
                     700, 11, true);
            }
            return;
        }
        if (no_window) note(body, "This plug-in has no window of its own here; use the sliders.", 700, 10.5f);
        const std::vector<au::Param>& params = live->params();
        if (params.empty()) {
            note(body, "No parameters to show.", 700, 11, true);
            return;
        }
        body.horizontal([&](gui::Ui& row) {
            note(row, std::to_string(params.size()) + " parameters", 110, 10.5f);
            gui::TextFieldOptions o;
            o.width = 180;
            o.placeholder = "Find a parameter";
            row.text_field("au-filter-field", filter, o);
        });
        std::vector<std::size_t> shown;
        for (std::size_t i = 0; i < params.size(); ++i)
            if (parameter_shown(params[i].name, filter)) shown.push_back(i);
        // two parameters a row, the rows in a scroll area at most 220 points high
        const float width = 2 * (NAME_W + SLIDER_W) + 3 * GAP_X;
        const float rows = float((shown.size() + 1) / 2);
        const float height = std::clamp(rows * (ROW_H + GAP_Y), 64.0f, 220.0f);
        const gui::Rect area = body.allocate_space({width, height});
        body.scroll_area(area, "au-params", gui::Vertical, [&](gui::Ui& grid) {
            grid.style().spacing = {GAP_X, GAP_Y};
            for (std::size_t k = 0; k < shown.size(); k += 2) {
                grid.horizontal([&](gui::Ui& line) {
                    for (std::size_t j = k; j < std::min(shown.size(), k + 2); ++j) {
                        const au::Param& prm = params[shown[j]];
                        const gui::Rect name = line.allocate_space({NAME_W, ROW_H});
                        studio::text({line.painter(), ctx, device::plain_theme()}, {name.min.x, name.center().y},
                                     {studio::HAlign::Left, studio::VAlign::Center}, prm.name, "proportional", 10.5f, name_print());
                        const float lo = std::min(prm.min, prm.max), hi = std::max(prm.max, prm.min + 1e-6f);
                        float value = std::clamp(live->param(prm.id), lo, hi);
                        if (slider(line, device::key(key, "au-grid", std::uint64_t(prm.id)), value, lo, hi,
                                   std::clamp(prm.def, lo, hi), parameter_text(value, prm.unit), ended))
                            live->set_param(prm.id, value);
                    }
                });
            }
        });
    });
    if (!ended || !live) return false;
    std::string why;
    auto captured = live->capture(why);
    if (!captured) return false;
    state = std::move(*captured);
    return true;
}

}  // namespace fxui
