// The live screen driven headless, shared by its tests: the toolkit's rig
// with a GUI-layer context, its fonts and the toolkit's popups over it, the keys and text of the next frame, where a
// patch's colour bar was painted, where the footswitch rows lie, and the demo song with its show in Live
// Mode.
//
// Test thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/demo.hpp"
#include "edit/live_cmd.hpp"
#include "live_state.hpp"
#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/live_screen.hpp"

namespace liverig {

struct Live : screen::Rig {
    gui::Context ctx;
    gui::RecordingSink sink;
    gui::Output out;
    std::vector<gui::KeyEvent> keys;
    std::string typed;
    gui::Vec2 wheel;  // turned in the next frame
    // with the program's fonts, so that texts take their widths; the
    // toolkit's popups keep the pointer from what lies under them, as in
    // the program's window
    Live() : Rig({700, 700}) {
        ctx.fonts().add_defaults();
        ctx.blocked = [this](gui::Vec2) { return kit.wants_pointer(); };
    }
    // One frame of the live screen; `also` draws after it in the same frame.
    template <class Also>
    void frame(app::App& a, Also&& also) {
        gui::Input in = input();
        in.keys = std::exchange(keys, {});
        in.text = std::exchange(typed, {});
        in.wheel = std::exchange(wheel, {});
        out = layer_frame(ctx, sink, in, [&](gui::Ui& ui) {
            live::screen(a, ui, TH, &kit);
            also(ui);
        });
    }
    void frame(app::App& a) {
        frame(a, [](gui::Ui&) {});
    }
    // Where the setlist column painted a patch's colour bar in the last frame.
    std::optional<gui::Rect> bar_of(const live::LivePatch& p) const {
        const std::uint32_t c = gui::premultiplied({p.color[0], p.color[1], p.color[2], 255});
        gui::Rect r = gui::Rect::nothing();
        bool found = false;
        for (const auto& e : sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (v.color == c && v.pos.x < 300) {
                    r = found ? r.unite(gui::Rect{v.pos, v.pos}) : gui::Rect{v.pos, v.pos};
                    found = true;
                }
        return found ? std::optional{r} : std::nullopt;
    }
    // The footswitch rows' number fields in a frame drawn now (the library
    // column's 70 x 24 point fields, top down: Next patch first). Each row's
    // Learn button begins 6 points right of its field.
    std::vector<gui::Rect> footswitch_fields(app::App& a) {
        std::vector<gui::Context::Interaction> seen;
        ctx.interactions = &seen;
        frame(a);
        ctx.interactions = nullptr;
        std::vector<gui::Rect> out;
        for (const auto& i : seen)
            if (std::fabs(i.rect.width() - 70) < 0.01f && std::fabs(i.rect.height() - 24) < 0.01f && i.rect.min.x > 1480 - 270)
                out.push_back(i.rect);
        std::sort(out.begin(), out.end(), [](const gui::Rect& x, const gui::Rect& y) { return x.min.y < y.min.y; });
        return out;
    }
};

// The demo song with its show, in Live Mode, recorded as the history's last state.
struct Show {
    livefix::Fresh fresh;
    nullapp::Scope scope;
    app::App a;
    explicit Show(const std::string& tag) : scope(tag), a(scope.quiet()) {
        a.session.replace_project(demo::project(48000));
        live::demo_set(a.session);
        live::set_on(a.session, true);
        a.session.commit();  // the show is the state undo goes back to
    }
};

inline std::string current_name(const app::App& a) {
    const auto* p = a.project.live.current ? live::patch(a.project.live, *a.project.live.current) : nullptr;
    return p ? p->name : "";
}

}  // namespace liverig
