// The panel of a hosted plug-in effect: its name and maker, a button that
// opens the plug-in's own window when it has one, and its controls as rows
// of knobs read from and written to the running instance. When a gesture
// ends, the plug-in's state is taken into the insert's record, so the change
// is one undo step and is saved with the project.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "au/au.hpp"
#include "fx/insert.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba HST_HOSTED{0x96, 0xC8, 0x78, 255};
constexpr std::size_t PER_ROW = 6;

}  // namespace

void audio_unit_editor(gui::Ui& ui, Panel& p) {
    const auto rec = au::from_value(p.fx.settings_value());
    if (!rec) {
        frame(ui, p, [&](gui::Ui& body) {
            note(body, "The plug-in's saved reference does not read: it names no plug-in.", 700, 11, true);
        });
        return;
    }
    const std::shared_ptr<au::AuUnit> live = au::live(rec->uid);
    bool& no_window = ui.ctx().data<bool>(device::key(p.insert, "au-nowin"));
    const device::Header h{"U", "PLUG-IN", rec->code[0] == au::TYPE_INSTRUMENT ? "plug-in instrument" : "plug-in effect",
                           HST_HOSTED, rec->maker + " \u00B7 " + rec->name, {}};
    bool moved = false, ended = false;
    device::device(ui, h, [&](gui::Ui& body) {
        if (!live) {
            if (au::loading(rec->uid)) {
                ui.ctx().request_repaint_after(0.2);
                note(body, "Loading " + rec->name + "\u2026 some plug-ins take a few seconds to start.", 700, 11, true);
            } else {
                note(body, rec->name + " is not running: it may not be installed here, or it failed to load.", 700, 11,
                     true);
            }
            return;
        }
        if (device::button(body, "Open plug-in window").clicked && !au::open_window(rec->uid, rec->name)) no_window = true;
        if (no_window) note(body, "This plug-in has no window of its own here; use the knobs.", 700, 10.5f);
        const std::vector<au::Param>& params = live->params();
        if (params.empty()) {
            note(body, "No parameters to show.", 700, 11, true);
            return;
        }
        note(body, std::to_string(params.size()) + " parameters", 700, 10.5f);
        std::vector<float> values(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) values[i] = live->param(params[i].id);
        for (std::size_t first = 0; first < params.size(); first += PER_ROW) {
            std::vector<device::Dial> dials;
            for (std::size_t i = first; i < std::min(params.size(), first + PER_ROW); ++i) {
                const au::Param& prm = params[i];
                const float lo = std::min(prm.min, prm.max), hi = std::max(prm.max, prm.min + 1e-6f);
                values[i] = std::clamp(values[i], lo, hi);
                dials.push_back({prm.name, values[i],
                                 [unit = prm.unit](float v) {
                                     char b[48];
                                     std::snprintf(b, sizeof b, "%.3g", double(v));
                                     return unit.empty() ? std::string(b) : std::string(b) + " " + unit;
                                 },
                                 lo, hi, std::clamp(prm.def, lo, hi), false});
            }
            const std::size_t last = std::min(params.size(), first + PER_ROW);
            device::module(body, std::to_string(first + 1) + "\u2013" + std::to_string(last), HST_HOSTED,
                           96.0f * float(PER_ROW), 90, [&](gui::Ui&, gui::Ui& b) {
                               device::dials(b, device::key(p.insert, "au-row", std::uint64_t(first)), HST_HOSTED, moved,
                                             ended, std::span<device::Dial>(dials));
                           });
        }
        for (std::size_t i = 0; i < params.size(); ++i)
            if (values[i] != live->param(params[i].id)) live->set_param(params[i].id, values[i]);
    });
    // the plug-in's state goes into the record once the gesture ends
    if (ended) {
        std::string why;
        if (auto state = live ? live->capture(why) : std::nullopt) {
            au::AuParams next = *rec;
            next.state = std::move(*state);
            if (auto fx = insert::Fx::kept(p.fx.kind(), au::to_value(next))) {
                p.fx = std::move(*fx);
                p.changed = p.finished = true;
            }
        }
    }
}

}  // namespace fxui
