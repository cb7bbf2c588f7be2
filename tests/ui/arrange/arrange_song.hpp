// The small song the arrangement's gesture tests start from: two audio
// tracks at 120 BPM and 48 kHz, a 2-second clip "Take" from 1 s on the
// first, shown at 100 points a second from the song's start; and the view
// over it, 1200 x 600 points, snapping to the beat, run through the harness.
//
// Test thread only.
#pragma once

#include <cstdint>
#include <utility>

#include "../gui/harness.hpp"
#include "app/app.hpp"
#include "null_app.hpp"
#include "slate_theme.hpp"
#include "ui/arrange/view.hpp"
#include "support/project_setup.hpp"

namespace arrange_song {

// Sets the song up and commits it; the clip's id.
inline std::uint64_t two_tracks(app::App& a) {
    setup::project(a).add_track();
    setup::project(a).add_track();
    setup::project(a).sample_rate = 48000;
    setup::project(a).bpm = 120;
    model::Clip c;
    c.id = setup::project(a).take_id();
    c.name = "Take";
    c.start = 48000;
    c.len = 96000;
    const std::uint64_t id = c.id;
    setup::project(a).tracks[0].insert(std::move(c), setup::project(a).next_id);
    a.zoom = 100;
    a.scroll = 0;
    setup::commit(a);
    return id;
}

struct View {
    nullapp::Scope s;
    std::unique_ptr<app::App> a;
    harness::Harness h;
    std::uint64_t clip = 0;

    explicit View(const char* tag) : s{tag}, a(std::make_unique<app::App>(s.quiet())) {
        h.in.screen = {1200, 600};
        clip = two_tracks(*a);
        a->session.snap = app::Snap::Beat;
    }
    void draw(gui::Ui& ui) { ui::arrange::show(*a, ui, TH, {{0, 0}, {1200, 600}}); }
    void frame() {
        h.frame([&](gui::Ui& ui) { draw(ui); });
    }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
    // A drag or a click with the modifiers held.
    void drag(gui::Vec2 from, gui::Vec2 to, std::uint8_t mods = gui::NoMods, int steps = 6) {
        h.in.mods = mods;
        h.drag(from, to, [&](gui::Ui& ui) { draw(ui); }, steps);
        h.in.mods = gui::NoMods;
    }
    void click(gui::Vec2 p, std::uint8_t mods = gui::NoMods) {
        h.in.mods = mods;
        h.click(p, [&](gui::Ui& ui) { draw(ui); });
        h.in.mods = gui::NoMods;
    }
};

}  // namespace arrange_song
