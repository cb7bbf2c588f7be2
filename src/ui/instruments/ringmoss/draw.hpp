// What the Ringmoss panel's painters share: colours made into the painter's
// form, light that adds to what lies below (shapes drawn through a
// recording and emitted with their alpha cleared, so the premultiplied
// blend adds them), text in the proportional font, and arcs.
//
// GUI thread only (the painter's thread); painting allocates meshes.
#pragma once

#include <string_view>
#include <vector>

#include "ui/instruments/ringmoss/ringmoss.hpp"
#include "ui/studio.hpp"

namespace ringmoss_ui::draw {

using gui::Rect;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

inline constexpr float PI = 3.14159265f;
inline constexpr float ARC_START = 2.356194f;
inline constexpr float ARC_SWEEP = 4.712389f;

gui::Rgba opaque(Rgb c);
gui::Rgba rgb(int r, int g, int b);

// Shapes drawn into `paint` add their light to what lies below.
class Glow {
public:
    explicit Glow(const gui::Painter& target) : target_(target), painter_(target.to(rec_)) {}
    ~Glow() { flush(); }
    Glow(const Glow&) = delete;
    Glow& operator=(const Glow&) = delete;
    const gui::Painter& paint() const { return painter_; }
    // Emits what was drawn so far.
    void flush();

private:
    const gui::Painter& target_;
    gui::RecordingSink rec_;
    gui::Painter painter_;
};

// One glow shape: black is left out.
template <class F>
void glow(const gui::Painter& p, Rgb c, F&& f) {
    const gui::Rgba o = opaque(c);
    if (o.r == 0 && o.g == 0 && o.b == 0) return;
    Glow g(p);
    f(g.paint(), o);
}

// Text with its anchor; its size.
Vec2 text(gui::Ui& ui, const gui::Painter& p, Vec2 at, studio::Anchor anchor, std::string_view s, float size, gui::Rgba colour);
Vec2 measure(gui::Ui& ui, std::string_view s, float size);
// The painter's clip in the area's own points.
Rect layer_clip(gui::Ui& ui);
// The clock of a scene kept under `id`: the frame's time less the time it
// stood still (frames drawn while not `moving`), so that a scene at rest
// stands still and runs on from there when it moves again.
double scene_time(gui::Context& ctx, gui::Id id, bool moving);

// The point of fraction f on a knob's sweep (135 degrees clockwise over 270).
Vec2 sweep_point(Vec2 centre, float radius, float f);
// The open line of a knob's sweep from f0 to f1.
std::vector<Vec2> sweep(gui::Ui& ui, Vec2 centre, float radius, float f0, float f1);

}  // namespace ringmoss_ui::draw
