#include <vector>

#include "app/app.hpp"
#include "instruments/ringmoss/engine.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "ui/instruments/ringmoss/ringmoss.hpp"
#include "ui/kit/finish.hpp"

namespace ringmoss_ui {

void play_chord(const ringmoss::RingmossParams& p, const std::vector<int>& keys, double seconds) {
    constexpr std::uint32_t RATE = 48000;
    constexpr std::size_t BLOCK = 256;
    ringmoss::RingmossState state(RATE);
    std::vector<float> left(BLOCK), right(BLOCK);
    std::vector<midi::Ev> on;
    for (int k : keys) on.push_back({midi::NOTE_ON, std::uint8_t(k), 110, 0, 0.0f, 0});
    const auto blocks = std::size_t(seconds * RATE / BLOCK);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        state.process(std::int64_t(b * BLOCK), true, p, b == 0 ? on.data() : nullptr, b == 0 ? on.size() : 0, left.data(), BLOCK,
                      right.data(), BLOCK, 128.0);
    }
}

void gallery(gui::Ui& ui, app::App& a, bool playing) {
    gui::Context& ctx = ui.ctx();
    // a busy sound at a fixed moment, so that the scene is the same in every run
    struct Scene {
        ringmoss::RingmossParams p;
        bool played = false;
    };
    Scene& s = ctx.data<Scene>(gui::Id::root().with("rgm-gallery"));
    if (!s.played) {
        s.p = ringmoss::first();
        if (playing) {
            s.p.hype = 0.7f;
            s.p.arp = 0;
            s.p.gate = 0.6f;
            s.p.gate_pattern = 2;
            play_chord(s.p, {48, 60, 64, 67, 72}, 1.3);
        }
        s.played = true;
    }
    const double real = ctx.input().time;
    ctx.input_to_take().time = 20.0;
    bool changed = false, committed = false;
    skin::with([&] { editor(a, ui, s.p, 1, changed, committed); });
    ctx.input_to_take().time = real;
}

}  // namespace ringmoss_ui
