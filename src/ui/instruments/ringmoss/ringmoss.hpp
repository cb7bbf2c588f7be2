// The Ringmoss editor: the library bar and sound browser over the club
// panel, a night club of twelve neon-edged sections under an animated stage
// (LED wall, beams, mirror ball, lasers, dance floor and a neon sign) that
// follows the running sound. The panel draws its own knobs, choice pills,
// switches and envelope pictures, edits parameters by their index, and keeps
// a small animation record per track.
//
// GUI thread only: everything runs inside the frame being laid out; the
// running engine's display slots are read as a copy (`ringmoss::shown`).
// The pure helpers (palette, hash, point lists, control table) may run on
// any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "instruments/ringmoss/params.hpp"
#include "ui/gui/ui.hpp"
#include "ui/kit/sound_menu.hpp"

namespace app {
class App;
}

namespace ringmoss_ui {

// The sound menu of Ringmoss's user sound library.
const sound_menu::Kind& sounds();

// ------------------------------------------------------------ colours

// Red, green and blue on 0..255 (fractions kept until painted).
struct Rgb {
    float r = 0, g = 0, b = 0;
};
Rgb lighten(Rgb c, float k);
Rgb darken(Rgb c, float k);
Rgb times(Rgb c, float f);
// The five club colours blended at p in [0, 5), and at a phase t (wrapped into [0, 1)).
Rgb palette_at(float p);
Rgb palette_phase(float t);
inline constexpr std::array<Rgb, 5> PALETTE{{{206, 68, 146}, {92, 186, 232}, {242, 214, 58}, {128, 78, 162}, {228, 82, 56}}};

// The stage hash: a 32-bit seed to a number in [0, 1).
float hash01(std::uint32_t seed);

// ------------------------------------------------------------ point lists

// Points j = first..last of an elliptical arc of `segments` parts from
// `start` to `end` degrees (y grows downward, so angles run clockwise).
std::vector<gui::Vec2> arc_points(float cx, float cy, float rx, float ry, float start, float end, std::int32_t segments,
                                  std::int32_t first, std::int32_t last);
// n + 1 points of two cycles of oscillator 1 (with oscillator 2 at ratio r2
// and the sub) shaped by drive and grit across `r`.
std::vector<gui::Vec2> wave_points(const ringmoss::RingmossParams& p, const gui::Rect& r, std::int32_t n, std::int32_t w1,
                                   std::int32_t w2, float r2);
// The panel's preview: 64 segments, the waves and the tuning of oscillator 2
// taken from the record.
std::vector<gui::Vec2> wave_preview(const ringmoss::RingmossParams& p, const gui::Rect& r);

// ------------------------------------------------------------ control table

// The knob's short label of a parameter (its display name when it has none).
const char* short_label(std::size_t index);
// The tooltip's second line; empty for a parameter without one.
const char* description(std::size_t index);
// Where a control sits: the section (0..11, rows of four) and whether it
// is a knob of the section's row.
struct Control {
    std::size_t section;
    std::size_t index;
    bool knob;
};
// Every control in the panel's order (the LFO's first knob counted for
// both of its parameters).
const std::vector<Control>& controls();
struct Section {
    const char* title;
    Rgb accent;
    float weight;
};
inline constexpr std::size_t section_count = 12;
const std::array<Section, section_count>& sections();
// The gate patterns' steps, step 0 in the highest bit.
inline constexpr std::array<std::uint16_t, 8> GATE_MASKS{0xFFFF, 0x3333, 0xB6B6, 0xDDDD, 0xFFAA, 0xCCCC, 0x88AF, 0xBBBB};
// The running step of the gate display at a beat position.
int gate_step(float gate_rate, float beat);
// Lit segments of a meter of `count` over 36 dB.
int lit_segments(float value, int count);

// ------------------------------------------------------------ widgets

// The control under the pointer: its parameter and where its tooltip stands.
struct Hover {
    std::size_t index = 0;
    gui::Vec2 anchor;
};
using HoverSlot = std::optional<Hover>;

// What every widget of the panel shares in a frame.
struct Look {
    Rgb accent;
    float pulse = 0.55f;
    std::uint64_t salt = 0;
};
struct Flags {
    bool& changed;
    bool& committed;
    HoverSlot& hover;
};

// Knob position 0..1 of a value of parameter `index`, and the value at a position.
float knob_position(std::size_t index, float value);
float knob_value(std::size_t index, float position);

void section(gui::Ui& ui, const Look& look, const std::vector<std::size_t>& indices, const gui::Rect& r,
             ringmoss::RingmossParams& p, Flags f);
void pills(gui::Ui& ui, const Look& look, const gui::Rect& r, ringmoss::RingmossParams& p, std::size_t index, Flags f);
void toggle(gui::Ui& ui, const Look& look, const gui::Rect& r, ringmoss::RingmossParams& p, std::size_t index,
            const char* label, Flags f);
void env_view(gui::Ui& ui, const gui::Rect& r, float attack, float decay, float sustain, float release, Rgb accent);

// The widths of the four envelope segments (attack, decay, sustain, release).
std::array<float, 4> env_widths(float attack, float decay, float release);

// ------------------------------------------------------------ the panel

// The panel's memory per track.
struct Anim {
    std::vector<float> bars;
    std::vector<float> lights;
    double last_time = 0;
    float flash = 0;
    float last_beat = 0;
    float phase_a = 0, phase_b = 0, phase_c = 0;
};

// The panel's size for the room it is given (the fixed layout: 900 x 558).
struct Layout {
    float width = 0, height = 0, row = 0, stage = 0;
};
Layout layout(gui::Vec2 room, bool fixed);
// Where a track's panel lay in its last frame (the area's points) and its stage's height.
struct Placed {
    gui::Rect panel;
    float stage = 0;
};
std::optional<Placed> placed(const gui::Context& ctx, std::uint64_t track);

// The stage over `r`, updating the memory.
void draw_stage(gui::Ui& ui, const gui::Rect& r, const ringmoss::RingmossParams& p, const ringmoss::Shown& s, Anim& m,
                float now, float dt, float level, float beat);
// A line of capitals as a neon sign: letters `size` high from the pen at `at`.
void neon_text(const gui::Painter& painter, std::string_view text, gui::Vec2 at, float size, Rgb colour, float brightness,
               float now, std::uint32_t seed);

// Where a tooltip of `size` floats above `anchor`: centred on it, held 6
// points inside the panel `P`.
gui::Rect tooltip_box(gui::Vec2 anchor, gui::Vec2 size, const gui::Rect& P);

// The club panel of one track.
void club(gui::Ui& ui, ringmoss::RingmossParams& p, std::uint64_t track, bool& changed, bool& committed, bool fixed);

// The editor: library bar, browser and panel. `status` gets its messages;
// `fixed` lays the panel out at 900 x 558 whatever the room (the app's form
// passes it while the editor is drawn in a floating window).
void editor(gui::Ui& ui, std::string& status, ringmoss::RingmossParams& p, std::uint64_t track, bool& changed,
            bool& committed, bool fixed = false);
void editor(app::App& a, gui::Ui& ui, ringmoss::RingmossParams& p, std::uint64_t track, bool& changed, bool& committed);

// Plays `keys` on a synthesizer of its own for `seconds`, which leaves the
// display slots as a busy sound leaves them (scripted pictures, benchmarks).
void play_chord(const ringmoss::RingmossParams& p, const std::vector<int>& keys, double seconds);
// The scripted scene: the editor on a sound of its own at a fixed moment,
// at rest or while a chord plays.
void gallery(gui::Ui& ui, app::App& a, bool playing);

}  // namespace ringmoss_ui
