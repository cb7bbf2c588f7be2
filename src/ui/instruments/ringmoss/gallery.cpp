/*
 * Plays a chord through a short-lived synthesizer, and feeds a scripted scene with a parameter
 * record whose maker runs that chord first when the scene is to look busy, so that the editor
 * finds the display data the chord left.
 */
#include <vector>

#include "app/app.hpp"
#include "instruments/ringmoss/engine.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "ui/instruments/ringmoss/ringmoss.hpp"
#include "ui/instruments/scripted.hpp"

namespace ringmoss_ui {

void play_chord(const ringmoss::RingmossParams& p, const std::vector<int>& keys, double seconds) {
    ringmoss::RingmossState state(48000);
    instrument_ui::play_struck(keys, seconds,
                               [&](const midi::Ev* ev, std::size_t count, std::size_t b, float* left, float* right, std::size_t n) {
                                   // The position passed is the block number times the block
                                   // length: with 512 frames, block 3 starts at frame 1536.
                                   state.process(std::int64_t(b * n), true, p, ev, count, left, n, right, n, 128.0);
                               });
}

void gallery(gui::Ui& ui, app::App& a, bool playing) {
    // a busy sound at a fixed moment, so that the scene is the same in every run
    const auto make = [playing] {
        ringmoss::RingmossParams p = ringmoss::first();
        if (playing) {
            p.hype = 0.7f;
            p.gate = 0.6f;
            p.gate_pattern = 2;
            play_chord(p, {48, 60, 64, 67, 72}, 1.3);
        }
        return p;
    };
    instrument_ui::scene<ringmoss::RingmossParams>(ui, "rgm-gallery", make, [&](ringmoss::RingmossParams& p) {
        // The editor needs both flags, but they end with this call; an edit stays in `p` alone.
        bool changed = false, committed = false;
        editor(a, ui, p, 1, changed, committed);
    }, /*skinned=*/false);
}

}  // namespace ringmoss_ui
