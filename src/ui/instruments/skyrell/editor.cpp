#include <vector>

#include "app/app.hpp"
#include "instruments/common/sound_kinds.hpp"
#include "instruments/skyrell/engine.hpp"
#include "ui/instruments/skyrell/skyrell.hpp"
#include "ui/instruments/sound_editor.hpp"
#include "ui/kit/finish.hpp"

namespace skyrell_ui {

namespace {
constexpr const char* CATEGORIES[] = {"Aurora Pads", "Starfields", "Fjord Echoes", "Ice Bells", "Winter Drones", "Cabin Keys", "Other"};
// A loaded sound keeps the track's volume.
void keep_volume(const skyrell::SkyrellParams& before, skyrell::SkyrellParams& loaded) { loaded.volume_db = before.volume_db; }
}  // namespace

void editor(gui::Ui& ui, std::string& status, skyrell::SkyrellParams& p, std::uint64_t track, bool& changed, bool& committed,
            bool floating) {
    const instrument_ui::SoundEditor<skyrell::SkyrellParams> e{
        skyrell_presets::user(), "skx-browsing", "Skyrell", CATEGORIES, "Aurora Pads", 340, skyrell_presets::menu, keep_volume};
    instrument_ui::sound_editor(ui, status, p, track, committed, e, [&](gui::Ui& u) { scene(u, p, track, changed, committed, floating); });
}

void editor(app::App& a, gui::Ui& ui, skyrell::SkyrellParams& p, std::uint64_t track, bool& changed, bool& committed) {
    editor(ui, a.status, p, track, changed, committed, false);
}

void play_chord(const skyrell::SkyrellParams& p, const std::vector<int>& keys, double seconds) {
    constexpr std::uint32_t RATE = 48000;
    constexpr std::size_t BLOCK = 256;
    skyrell::SkyrellState state(RATE);
    std::vector<float> left(BLOCK), right(BLOCK);
    std::vector<midi::Ev> on;
    for (int k : keys) on.push_back({midi::NOTE_ON, std::uint8_t(k), 110, 0, 0.0f, 0});
    const auto blocks = std::size_t(seconds * RATE / BLOCK);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        state.process(p, b == 0 ? on.data() : nullptr, b == 0 ? on.size() : 0, left.data(), BLOCK, right.data(), BLOCK);
    }
}

void gallery(gui::Ui& ui, app::App& a, bool playing) {
    gui::Context& ctx = ui.ctx();
    // a busy sound at a fixed moment, so that the scene is the same in every run
    struct Scene {
        skyrell::SkyrellParams p;
        bool played = false;
    };
    Scene& s = ctx.data<Scene>(gui::Id::root().with("skx-gallery"));
    if (!s.played) {
        s.p = skyrell::first();
        if (playing) {
            s.p.wind = 0.6f;
            s.p.sparkle = 0.9f;
            s.p.bells = 0.5f;
            play_chord(s.p, {45, 57, 64, 69, 76}, 2.5);
        }
        s.played = true;
    }
    const double real = ctx.input().time;
    ctx.input_to_take().time = 20.0;
    bool changed = false, committed = false;
    skin::with([&] { editor(a, ui, s.p, 1, changed, committed); });
    ctx.input_to_take().time = real;
}

}  // namespace skyrell_ui
