#include <vector>

#include "app/app.hpp"
#include "instruments/ringmoss/engine.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "ui/instruments/ringmoss/ringmoss.hpp"
#include "ui/instruments/scripted.hpp"
#include "ui/kit/finish.hpp"

namespace ringmoss_ui {

void play_chord(const ringmoss::RingmossParams& p, const std::vector<int>& keys, double seconds) {
    ringmoss::RingmossState state(48000);
    const std::vector<midi::Ev> on = instrument_ui::struck(keys);
    instrument_ui::run_blocks(seconds, [&](std::size_t b, float* left, float* right, std::size_t n) {
        state.process(std::int64_t(b * n), true, p, b == 0 ? on.data() : nullptr, b == 0 ? on.size() : 0, left, n, right, n, 128.0);
    });
}

void gallery(gui::Ui& ui, app::App& a, bool playing) {
    // a busy sound at a fixed moment, so that the scene is the same in every run
    std::optional<ringmoss::RingmossParams>& p = ui.ctx().data<std::optional<ringmoss::RingmossParams>>(gui::Id::root().with("rgm-gallery"));
    if (!p) {
        p = ringmoss::first();
        if (playing) {
            p->hype = 0.7f;
            p->gate = 0.6f;
            p->gate_pattern = 2;
            play_chord(*p, {48, 60, 64, 67, 72}, 1.3);
        }
    }
    bool changed = false, committed = false;
    instrument_ui::at_moment(ui.ctx(), 20.0, [&] { skin::with([&] { editor(a, ui, *p, 1, changed, committed); }); });
}

}  // namespace ringmoss_ui
