/*
 * Connects the landscape scene to the shared instrument shell and provides the scripted picture of
 * it. The shell gets the status line, the user's sounds and the parameters, and calls back to draw
 * the scene in the region it hands over. The overload taking the application only supplies its
 * status text and the floating flag; the gallery goes through that overload too.
 */
#include <vector>

#include "app/app.hpp"
#include "instruments/skyrell/engine.hpp"
#include "instruments/skyrell/sounds.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/scripted.hpp"
#include "ui/instruments/skyrell/skyrell.hpp"
#include "ui/instruments/sound_shell.hpp"

namespace skyrell_ui {

namespace {
constexpr const char* CATEGORIES[] = {"Aurora Pads", "Starfields", "Fjord Echoes", "Ice Bells", "Winter Drones", "Cabin Keys", "Other"};
}  // namespace

void editor(gui::Ui& ui, std::string& status, skyrell::SkyrellParams& p, std::uint64_t track, bool& changed, bool& committed,
            bool floating) {
    // The record is built once and holds a view of the category table, which has static storage
    // and so outlives it. The default category repeats one of the table's entries; rename both
    // together.
    static const instrument_ui::ShellKind KIND{
        .browsing = "skx-browsing", .categories = CATEGORIES, .saved = "Saved Skyrell sound ", .default_category = "Aurora Pads"};
    instrument_ui::typed_shell(status, ui, track, KIND, skyrell_presets::user(), p, committed, sound_menu::menu_of<skyrell_ui::sounds>,
                               [&](gui::Ui& u) { scene(u, p, track, changed, committed, floating); });
}

void editor(app::App& a, gui::Ui& ui, skyrell::SkyrellParams& p, std::uint64_t track, bool& changed, bool& committed) {
    editor(ui, a.status, p, track, changed, committed, instrument_ui::FLOATING);
}

void play_chord(const skyrell::SkyrellParams& p, const std::vector<int>& keys, double seconds) {
    // The rate has to match the 48 kHz at which `play_struck` counts its blocks. For 2.5 s that is
    // 468 blocks of 256 frames, the fraction being dropped. The state is local and ends with the
    // call.
    skyrell::SkyrellState state(48000);
    instrument_ui::play_struck(keys, seconds,
                               [&](const midi::Ev* ev, std::size_t count, std::size_t, float* left, float* right, std::size_t n) {
                                   state.process(p, ev, count, left, n, right, n);
                               });
}

void gallery(gui::Ui& ui, app::App& a, bool playing) {
    // a busy sound at a fixed moment, so that the scene is the same in every run
    const auto make = [playing] {
        skyrell::SkyrellParams p = skyrell::first();
        if (playing) {
            p.wind = 0.6f;
            p.sparkle = 0.9f;
            p.bells = 0.5f;
            play_chord(p, {45, 57, 64, 69, 76}, 2.5);
        }
        return p;
    };
    // `make` runs only on the first frame under this id; later frames draw the kept record, edits
    // included.
    instrument_ui::scene<skyrell::SkyrellParams>(ui, "skx-gallery", make, [&](skyrell::SkyrellParams& p) {
        bool changed = false, committed = false;
        editor(a, ui, p, 1, changed, committed);
    });
}

}  // namespace skyrell_ui
