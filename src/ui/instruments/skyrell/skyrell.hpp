// The Skyrell editor: the library bar and sound browser over an illustrated
// northern night above a fjord, in which every sound parameter is an object
// dragged up or down (fourteen stars, the cabin, three ripples, the ice
// floe, the volume) or sideways (the moon). Each sounding voice raises an
// aurora curtain over the mountains; bell sparkles, snow, echoes and ice
// follow the engine's display snapshot.
//
// GUI thread only: everything runs inside the frame being laid out; the
// engine's snapshot is read as a copy (`skyrell::shown`). The pure helpers
// (hash, ridges, point lists, value mapping) may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "instruments/skyrell/params.hpp"
#include "ui/gui/ui.hpp"
#include "ui/kit/sound_menu.hpp"

namespace app {
class App;
}

namespace skyrell_ui {

// The sound menu of Skyrell's user sound library.
const sound_menu::Kind& sounds();

// A 32-bit number to a fraction in [0, 1), the scene's every fixed random number.
float hash01(std::uint32_t n);
// The silhouette of mountain layer k (0 far, 1 middle, 2 shore) at x in
// 0..1, as a fraction of the height from the top.
float ridge(int k, float x);

// A parameter's place on its object's travel (0..1; a value that is not
// finite counts as 0) and the value at a place.
float normalised(std::size_t kind, float value);
float value_at(std::size_t kind, float n);

// The scene's size for the room it is given (floating: 800 wide).
gui::Vec2 scene_size(gui::Vec2 room, bool floating);

// One object the pointer can take, built every frame.
struct Target {
    std::uint64_t kind = 0;
    gui::Rect rect;
    bool horizontal = false;
};
// Every target of a scene over `r` for a record, in the order they take the pointer.
std::vector<Target> targets(const gui::Rect& r, const skyrell::SkyrellParams& p);

// Point lists of the painting.
std::vector<gui::Vec2> ridge_points(const gui::Rect& r, int k);
std::vector<gui::Vec2> moon_path(const gui::Rect& r);
std::vector<gui::Vec2> floe_points(gui::Vec2 centre, float radius);

// The kind a scripted picture shows hovered ("TDL_SKXHOVER"): a decimal
// number with an optional "+"; none for anything else.
std::optional<std::uint64_t> hover_override(const char* text);

// Where a track's scene lay in its last frame (the area's points).
std::optional<gui::Rect> placed(const gui::Context& ctx, std::uint64_t track);

// The night scene of one track.
void scene(gui::Ui& ui, skyrell::SkyrellParams& p, std::uint64_t track, bool& changed, bool& committed, bool floating);

// The editor: library bar, browser and scene. `status` gets its messages;
// `floating` makes the scene 800 points wide whatever the room (the app's
// form passes it while the editor is drawn in a floating window).
void editor(gui::Ui& ui, std::string& status, skyrell::SkyrellParams& p, std::uint64_t track, bool& changed, bool& committed,
            bool floating = false);
void editor(app::App& a, gui::Ui& ui, skyrell::SkyrellParams& p, std::uint64_t track, bool& changed, bool& committed);

// Plays `keys` on a pad of its own for `seconds`, which leaves the display
// snapshot as a sounding pad leaves it (scripted pictures, benchmarks).
void play_chord(const skyrell::SkyrellParams& p, const std::vector<int>& keys, double seconds);
// The scripted scene: the editor on a sound of its own at a fixed moment,
// at rest or while a chord plays.
void gallery(gui::Ui& ui, app::App& a, bool playing);

}  // namespace skyrell_ui
