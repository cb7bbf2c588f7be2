// The panel finishes of skinned editors: the eight finish records, the
// per-thread state that says whether the skinned look is in force and which
// finish is current, the colour rules every skinned widget uses, the
// gradient painters, the generated grain and wood textures, the switch that
// draws one editor skinned, and the plain look's theme.
//
// GUI thread only: the state is per thread (a render in a test thread has
// its own). The colour table behind `packed` is built once, thread-safely.
// Textures are computed on first use and kept in the context's memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/gui/ui.hpp"
#include "ui/studio.hpp"
#include "ui/themes.hpp"

namespace skin {

// The eight finishes, in chooser order.
extern const std::array<Finish, 8> FINISHES;

// The skinned look is in force (set only by `with`).
extern thread_local bool ON;
// Index of the current finish, always 0..7 (starts at 1).
extern thread_local std::uint8_t THEME;
// A finish picked in the chooser, waiting for its owner to store it.
extern thread_local std::optional<std::uint8_t> ASKED;

// The current finish: FINISHES[THEME], read at the moment of use.
const Finish& current();
// Index of the finish whose name is exactly `name`; 1 for anything else.
std::uint8_t index_of(std::string_view name);

// Premultiplied form of unmultiplied components (premultiplied in linear
// light, as the renderer blends), red in the low byte.
studio::Packed packed(gui::Rgba c);
// The current finish's faint print at alpha 140.
gui::Rgba FAINT();
// The current finish's line colour at `alpha` (transparent at 0).
gui::Rgba line(std::uint8_t alpha);
// A colour's red, green and blue with another alpha (transparent at 0).
gui::Rgba alpha(gui::Rgba c, std::uint8_t a);
// Both colours' stored (premultiplied) channels blended by t (held to
// 0..1), rounded, and taken as unmultiplied components again.
gui::Rgba lerp(gui::Rgba from, gui::Rgba to, float t);

// Gradients, each one mesh: top to bottom, left to right, centre to rim
// (the centre moved by `offset`, the rim not). Colours are unmultiplied.
void vgrad(const gui::Painter& p, const gui::Rect& r, gui::Rgba top, gui::Rgba bottom);
void hgrad(const gui::Painter& p, const gui::Rect& r, gui::Rgba left, gui::Rgba right);
void radial(const gui::Painter& p, gui::Context& ctx, gui::Vec2 centre, float radius, gui::Rgba inner, gui::Rgba rim,
            gui::Vec2 offset = {});
// The segment count `radial` uses.
unsigned radial_segments(float pixels_per_point, float radius);

// ---- generated textures (cached in the context's memory)
// Integer-hash noise in 0..1.
float hash(std::uint32_t h);
// Five octaves of value noise repeating every `period` units in x and y.
float fbm(std::int32_t period, std::int32_t seed, float x, float y);
// 256 x 256 white grain whose strength is in its alpha; tiles seamlessly.
gui::TextureId grain(gui::Context& ctx);
// Grey wood rings, 96k x 768k texels; k = 1, 2 or 4 by the effective pixels
// per point (zoom::SCALE x the display's).
gui::TextureId wood(gui::Context& ctx);
// The name and k the wood takes at `e` effective pixels per point.
std::pair<const char*, int> wood_size(float e);
// The texels, for tests and benchmarks (premultiplied, red low byte).
std::vector<std::uint32_t> grain_pixels();
std::vector<std::uint32_t> wood_pixels(int k);

// ---- the skinned editor switch
// Runs `body` with the skinned look on (the current finish in FINISH for the
// shared painters, and every straight-alpha colour painted premultiplied in
// linear light by `packed`), then puts the look, FINISH and the painters'
// premultiplication back as they were.
template <class F>
decltype(auto) with(F&& body) {
    struct Restore {
        bool on;
        Finish finish;
        gui::Premultiply premultiply;
        ~Restore() {
            ON = on;
            FINISH = finish;
            gui::PREMULTIPLY = premultiply;
        }
    } keep{ON, FINISH, gui::PREMULTIPLY};
    ON = true;
    FINISH = current();
    gui::PREMULTIPLY = &packed;
    return body();
}

// The finish set-up run before skinned editors: `env` is TDL_FVXTHEME (may
// be null), then the stored name, then the stored number 2 or 3.
void setup(const char* env, std::string_view stored_name, std::uint8_t stored_number);
// Takes the picked finish (clearing it) and gives the name to store.
std::optional<std::string> take_asked();

}  // namespace skin

namespace device {

// The print of key caps, and white.
inline constexpr gui::Rgba KEY_PRINT{0xE8, 0xE2, 0xD4, 255};
inline constexpr gui::Rgba WHITE{255, 255, 255, 255};

// The application theme of the plain look (the slate theme unless a host sets it).
extern thread_local const theme::Theme* THEME;
const theme::Theme& plain_theme();
// The plain theme's colour for grey level `level` of the dark design.
gui::Rgba shade(int level);
gui::Rgba bright_text();  // level 222
gui::Rgba text();         // level 150
gui::Rgba dim_text();     // level 100
gui::Rgba on_accent();

}  // namespace device
